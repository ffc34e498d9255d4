// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/subtitle_converter.h"

#include <cmath>
#include <cstdlib>

namespace quorbel {
namespace {

// Fills one size class and sizes its three lane tables. The lane count rounds 384 over font size
// plus gap to the nearest whole number. With the old format's Big values, 35 + 7 = 42, and 384 /
// 42 = 9.14, which gives 9 lanes. The line slot count rounds 384 over the font size alone: 384 /
// 35 = 10.97, which gives 11.
void SetUpClass(SizeClass& sizeClass, const char* name, int fontSize, int spacing, int gap) {
    sizeClass.name = name;
    sizeClass.fontSize = fontSize;
    sizeClass.spacing = spacing;
    sizeClass.gap = gap;
    sizeClass.laneCount = TruncToInt(static_cast<double>(kScreenHeight) / (fontSize + gap) + 0.5);
    sizeClass.lineSlots = TruncToInt(static_cast<double>(kScreenHeight) / fontSize + 0.5);
    // A lane count of zero or less leaves the scroll and fixed tables empty, because a negative
    // int must not become a huge size_t.
    const size_t lanes = sizeClass.laneCount > 0 ? static_cast<size_t>(sizeClass.laneCount) : 0;
    sizeClass.scrollFree.assign(lanes, 0.0);
    sizeClass.scrollSpeed.assign(lanes, 0.0);
    sizeClass.fixedEnd.assign(lanes, 0.0);
}

}  // namespace

void SetUpConverter(SubtitleConverter& converter, CommentList& list, const std::string& basePath,
                    const ConversionOptions& options) {
    converter.options = options;
    // newFormat takes the three sizes, the gaps and the lane display time from the options.
    // Otherwise sizes 35, 24 and 14 with gaps 7, 11 and 7 are used whatever the options say, and
    // only the spacings come from the caller.
    const bool current = options.newFormat != 0;
    if (current) {
        SetUpClass(converter.classes[kBig], "Big", options.sizeBig, options.spacingBig, options.gapBig);
        SetUpClass(converter.classes[kMedium], "Medium", options.sizeMedium, options.spacingMedium, options.gapMedium);
        SetUpClass(converter.classes[kSmall], "Small", options.sizeSmall, options.spacingSmall, options.gapSmall);
        converter.scrollModeLimit = 4;
        converter.topMode = 5;
        converter.bottomMode = 4;
        converter.laneDisplayTime = options.displayTime;
    } else {
        // The old format's sizes are fixed whatever the caller passes.
        SetUpClass(converter.classes[kBig], "Big", 35, options.spacingBig, 7);
        SetUpClass(converter.classes[kMedium], "Medium", 24, options.spacingMedium, 11);
        SetUpClass(converter.classes[kSmall], "Small", 14, options.spacingSmall, 7);
        converter.scrollModeLimit = 2;
        converter.topMode = 3;
        converter.bottomMode = 2;
        converter.laneDisplayTime = 5.0;
    }
    // Only a pointer to the list is kept, so the list must stay alive as long as the converter
    // uses it.
    converter.list = &list;
    converter.basePath = basePath;
    converter.failure.clear();
    // Every record starts unplaced: at the entry x (trunc(0.7 × 512) = 358) with no right edge
    // yet.
    for (CommentRecord& record : list) {
        record.startX = kEntryX;
        record.endRight = 0;
    }
    converter.timeOrder.Reset(&list);
}

void TearDownConverter(SubtitleConverter& converter) {
    converter.output.Close();
    for (SizeClass& sizeClass : converter.classes) {
        // Swapping with an empty vector gives the memory back; clear would keep the capacity.
        std::vector<double>().swap(sizeClass.scrollFree);
        std::vector<double>().swap(sizeClass.scrollSpeed);
        std::vector<double>().swap(sizeClass.fixedEnd);
    }
}

// An exact font size wins first. Otherwise the nearest class wins, and the strict less-than keeps
// the earlier class on a tie. With the old sizes 35, 24 and 14, size 29 is 6 from Big and 5 from
// Medium, so it goes to Medium. Size 19 is 5 from both Medium and Small, so it also goes to
// Medium. Distances are taken in long long so that no int size overflows.
int ClassOf(const SubtitleConverter& converter, int size) {
    for (int c = kBig; c <= kSmall; ++c) {
        if (converter.classes[c].fontSize == size) {
            return c;
        }
    }
    int best = kBig;
    long long bestDistance = std::llabs(static_cast<long long>(size) - converter.classes[kBig].fontSize);
    for (int c = kMedium; c <= kSmall; ++c) {
        const long long distance = std::llabs(static_cast<long long>(size) - converter.classes[c].fontSize);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

int SpacingOf(const SubtitleConverter& converter, int size) {
    const int c = ClassOf(converter, size);
    // For example, size 19 matches no class and is below Medium's 24, so it gets spacing 0 even
    // though ClassOf maps it to Medium.
    if (converter.classes[c].fontSize != size && size < converter.classes[kMedium].fontSize) {
        return 0;
    }
    return converter.classes[c].spacing;
}

SizeGeometry LaneGeometry(const SubtitleConverter& converter, int size) {
    const SizeClass& sizeClass = converter.classes[ClassOf(converter, size)];
    if (sizeClass.fontSize == size) {
        return {sizeClass.laneCount, sizeClass.lineSlots};
    }
    // Sizes of no class add their letter spacing, not a gap, to the lane height. Size 19 with
    // spacing 0 gives 384 / 19 = 20.2, so 20 lanes and 20 line slots.
    const double lanes = static_cast<double>(kScreenHeight) / (static_cast<double>(size) + SpacingOf(converter, size));
    return {TruncToInt(lanes + 0.5), TruncToInt(static_cast<double>(kScreenHeight) / size + 0.5)};
}

}  // namespace quorbel
