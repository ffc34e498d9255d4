// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a conversion takes from the settings record.
#include "convert/conversion_options.h"
#include "settings/app_settings.h"

namespace quorbel {

// The options of a conversion with these settings, for a comment file in the given format.
ConversionOptions ConversionOptionsFrom(const AppSettings& settings, int newFormat);

}  // namespace quorbel
