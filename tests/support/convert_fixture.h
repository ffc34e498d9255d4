// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for the converter's tests: records built in place, a conversion into a temporary folder, and the
// written script read back as UTF-8 lines.
#include <string>
#include <vector>

#include "convert/comment_record.h"
#include "convert/conversion_options.h"
#include "convert/conversion_threads.h"
#include "convert/subtitle_converter.h"

namespace quorbel::testing {

// A comment as LoadComments would make it: a display time for every mode but static.
CommentRecord Comment(double playTime, std::u16string text, int mode = 1, int fontSize = 25, uint32_t colour = 0xFFFFFF,
                      double displayTime = 3.0);

// The UTF-16LE bytes (after FF FE) as UTF-8.
std::string ScriptText(const std::string& bytes);

// The "Dialogue:" lines of a script, without their CR LF.
std::vector<std::string> EventLines(const std::string& scriptText);

struct Conversion {
    int result = 0;
    std::string bytes;    // the file as written
    std::string failure;  // the reason when result is not 0
    std::vector<std::string> events;
};

// Converts the list into a temporary folder and reads the file back.
Conversion Convert(CommentList& list, const ConversionOptions& options = {});

// A converter set up for the list without output, for the lane and placement functions.
void SetUp(SubtitleConverter& converter, CommentList& list, const ConversionOptions& options = {});

// Converts as on a machine of one core while it lives.
class OneCore {
  public:
    OneCore() { AllowConversionThreads(false); }
    ~OneCore() { AllowConversionThreads(true); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
};

}  // namespace quorbel::testing
