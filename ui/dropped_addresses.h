// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What of a drop on the window is a page address: a browser drops links, a text editor lines of text.
#include <QMimeData>
#include <string>
#include <vector>

namespace quorbel {

// The dropped links, else the dropped text's lines, that hold "http://", in order; empty when none does.
std::vector<std::string> DroppedAddresses(const QMimeData& data);

}  // namespace quorbel
