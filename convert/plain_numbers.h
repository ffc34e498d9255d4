// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbers of a comment file, read with the C library's rules (CAtof, CAtoi) but without their general
// machinery for the plain forms that make up nearly every file: "12.345", "25", "16777215".
#include <string_view>

namespace quorbel {

// CAtof's result, bit for bit.
double ReadCDouble(std::u16string_view text);

// CAtoi's result.
int ReadCInt(std::u16string_view text);

}  // namespace quorbel
