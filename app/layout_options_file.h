// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The converter's layout options as the options file keeps them: the layout and filter keys read with the
// converter's meaning, for the window, its workers and quorbel-get.
#include "convert/layout_options.h"
#include "platform/outcome.h"
#include "settings/layout_values.h"
#include "settings/options_store.h"

namespace quorbel {

// A stage or a choice for a full stage that the converter cannot read keeps its default.
LayoutOptions LayoutOptionsFrom(const LayoutValues& values);
LayoutValues LayoutValuesFrom(const LayoutOptions& options);

// The layout options of a file's keys; an absent or damaged key keeps its default.
LayoutOptions LoadLayoutOptions(const OptionsFile& file);
// Writes every layout option into the file, keeping its other keys.
void StoreLayoutOptions(const LayoutOptions& options, OptionsFile& file);

// The store's layout view, saved with the rest of the file or used for this run only.
LayoutOptions LayoutOptionsOf(const OptionsStore& store);
Outcome SaveLayoutOptions(OptionsStore& store, const LayoutOptions& options);
void UseLayoutOptions(OptionsStore& store, const LayoutOptions& options);

}  // namespace quorbel
