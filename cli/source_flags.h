// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// quorbel-convert's flags for its inputs: merging several comment files into one subtitle, moving an input in time,
// writing the merged list as the site's XML, and statistics of where the comments are.
#include <string>
#include <utility>
#include <vector>

#include "cli/layout_flags.h"
#include "components/xml_combine.h"
#include "convert/conversion_options.h"

namespace quorbel {

// The help text of the flags, one flag a line.
extern const char kSourceFlagsHelp[];

struct SourceOptions {
    std::string mergeInto;                               // OUT.ssa: every FILE into one subtitle
    std::vector<std::pair<std::string, double>> shifts;  // FILE=SECONDS, as given
    bool keepDuplicates = false;
    std::string writeXml;  // OUT.xml: the (merged, filtered) comments in the site's attribute form
    bool stats = false;    // print where the comments are, write nothing

    // The seconds the file moves by: the last --shift that names it, else 0.
    double ShiftOf(const std::string& file) const;
    // Whether the run reads its inputs through RunSources instead of converting file by file.
    bool OwnRun() const { return !mergeInto.empty() || !writeXml.empty() || stats; }
};

// Reads the flag argv[i] (and its value, advancing i) into options. kBad sets problem to a message for the user.
FlagResult ParseSourceFlag(int argc, char** argv, int& i, SourceOptions& options, std::string& problem);

// "" when the options fit the files and the --output base, else the usage problem.
std::string CheckSourceOptions(const SourceOptions& options, const std::vector<std::string>& files,
                               const std::string& output);

// Lines for standard error about a file of another form than the site's that reading left comments out of, showed
// as another kind or stopped early in; "" when there is nothing to tell (always for the site's own form).
std::string DescribeReading(const std::string& file, const CommentFileStatus& status);

// Runs a merge, an XML copy or the statistics (OwnRun) over the files with the conversion's options and prints its
// lines; false when any input or output failed. Stops at the cancel flag.
bool RunSources(const SourceOptions& options, const std::vector<std::string>& files, const std::string& output,
                const ConversionOptions& conversion);

// Empty when the comment file can be read, else why not: the readers would take a missing file for an empty one.
std::string UnreadableReason(const std::string& path);

}  // namespace quorbel
