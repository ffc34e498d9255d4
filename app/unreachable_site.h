// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A first start against a site that is not there would only say, at the first download, that the page could not be
// resolved. The log says at once which address was tried and what to do about it.
#include "app/session.h"

namespace quorbel {

// On a worker at the window's start: when nothing answers at the settings' server address, the log shows it with
// how to start the demo site or change the address. Writes nothing when the site answers.
void ReportUnreachableSite(Session& session);

}  // namespace quorbel
