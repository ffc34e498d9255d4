// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/source_flags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>

#include "convert/comment_filters.h"
#include "convert/comment_list_conversion.h"
#include "convert/comment_record.h"
#include "convert/comment_sources.h"
#include "convert/comment_stats.h"
#include "platform/cancel_flag.h"

namespace quorbel {

// Wrapped descriptions are padded with spaces to the description column. A new flag needs the same
// two-space lead to keep the block aligned.
const char kSourceFlagsHelp[] =
    "  --merge-into OUT.ssa  convert every FILE, whatever its form, into the one subtitle file OUT.ssa\n"
    "  --shift FILE=S     move the comments of FILE by S seconds (negative: earlier; what falls\n"
    "                     before 0 is left out)\n"
    "  --keep-duplicates  merged: keep comments of different files with the same text within 1 s\n"
    "                     (by default shown once)\n"
    "  --write-xml OUT.xml  also write the (merged, filtered) comments in the site's attribute form\n"
    "  --stats            print for each FILE (and the merge) its comments by kind, those left out\n"
    "                     and why, and the busiest minutes; write no file\n";

namespace {

// This is the largest --shift allowed either way. The --shift error message repeats the number
// 360000, so the two must change together.
constexpr double kMostShift = 360000.0;  // 100 hours
// This is how many minutes BusiestLine asks BusiestMinutes for. Fewer may come back, and an empty
// result prints " none".
constexpr size_t kBusiestShown = 5;

// Flushing after each write keeps standard output in order with PrintErr's lines when both go to
// one terminal or file.
void PrintOut(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Standard output is flushed first, so results already buffered appear before the error line.
void PrintErr(const std::string& text) {
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
}

// The singular is used only for exactly 1: Count(0, ...) gives "0 comments" and Count(1, ...)
// gives "1 comment".
std::string Count(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "3 (missing field 2, command 1)" of the notes that leave comments out (or that change their kind).
std::string NoteList(const CommentNotes& notes, bool leftOut) {
    std::string out;
    // Every note kind is visited by index. Only kinds that match leftOut and have a nonzero count
    // are named, joined by ", ".
    for (size_t i = 0; i < kCommentNoteCount; ++i) {
        const auto note = static_cast<CommentNote>(i);
        if (NoteLeavesOut(note) == leftOut && notes[note] != 0) {
            out += (out.empty() ? "" : ", ") + std::string(CommentNoteText(note)) + " " + std::to_string(notes[note]);
        }
    }
    // The leading number comes from LeftOut() or Changed(), not from adding up the named entries.
    return std::to_string(leftOut ? notes.LeftOut() : notes.Changed()) + " (" + out + ")";
}

std::string MinuteName(int64_t minute) {
    // 48 bytes is more than enough for any 64-bit hour count followed by ":MM:00", so snprintf
    // does not truncate.
    char text[48];
    // An hour or more prints as H:MM:00, less as M:00. For example, 75 gives "1:15:00", -75 gives
    // "-1:15:00" and 5 gives "5:00". llabs keeps the sign on the hours only.
    if (minute >= 60 || minute <= -60) {
        std::snprintf(text, sizeof text, "%lld:%02lld:00", static_cast<long long>(minute / 60),
                      static_cast<long long>(std::llabs(minute % 60)));
    } else {
        std::snprintf(text, sizeof text, "%lld:00", static_cast<long long>(minute));
    }
    return text;
}

std::string KindsLine(const CommentList& list, bool newFormat) {
    const KindCounts kinds = CountKinds(list, newFormat);
    std::string line = Count(list.size(), "comment", "comments");
    std::string parts;
    const std::pair<size_t, const char*> named[] = {{kinds.scrolling, "scrolling"},
                                                    {kinds.top, "top"},
                                                    {kinds.bottom, "bottom"},
                                                    {kinds.fixed, "static"},
                                                    {kinds.other, "of no kind"}};
    // Kinds with a zero count are skipped. When every kind is zero only the total remains, as in
    // "0 comments".
    for (const auto& [count, name] : named) {
        if (count != 0) {
            parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + name;
        }
    }
    return parts.empty() ? line : line + ": " + parts;
}

// What the options leave out of the time-sorted list, which loses it: kinds turned off, blocked words and
// patterns, merged repeats. "" when nothing.
std::string LeftOutByOptions(CommentList& list, const ConversionOptions& options, std::string& failure) {
    // Kinds turned off are counted on the list as it stands, before any filter runs on it.
    const KindCounts kinds = CountKinds(list, options.newFormat != 0);
    std::vector<std::pair<size_t, std::string>> parts = {
        {options.convertScrolling ? 0 : kinds.scrolling, "scrolling turned off"},
        {options.convertTop ? 0 : kinds.top, "top turned off"},
        {options.convertBottom ? 0 : kinds.bottom, "bottom turned off"},
    };
    // FilterComments changes the list in place. That is why PrintStats takes its kinds and busiest
    // minutes before calling this.
    if (options.layout.FiltersOn()) {
        FilterCounts counts;
        // On failure the empty return says nothing by itself; the caller has to look at failure.
        if (!FilterComments(list, options.layout, &failure, &counts)) {
            return {};
        }
        parts.push_back({counts.blocked, "blocked"});
        parts.push_back({counts.merged, "merged repeats"});
    }
    size_t total = 0;
    std::string named;
    for (const auto& [count, name] : parts) {
        if (count != 0) {
            total += count;
            named += (named.empty() ? "" : ", ") + name + " " + std::to_string(count);
        }
    }
    // Only nonzero parts are added and named. For example, 3 blocked and 2 merged repeats give "5
    // (blocked 3, merged repeats 2)".
    return total == 0 ? std::string() : std::to_string(total) + " (" + named + ")";
}

std::string BusiestLine(const CommentList& list) {
    std::string line = "  busiest minutes:";
    const std::vector<BusyMinute> busiest = BusiestMinutes(list, kBusiestShown);
    for (size_t i = 0; i < busiest.size(); ++i) {
        line += (i == 0 ? " " : ", ") + MinuteName(busiest[i].minute) + " " + std::to_string(busiest[i].comments);
    }
    // An empty result still ends the line, with " none".
    return line + (busiest.empty() ? " none\n" : "\n");
}

// The statistics of one list: what reading it told, then what the options leave out of it. False when a filter
// file cannot be used.
bool PrintStats(const std::string& title, CommentList& list, const CommentFileStatus* status, size_t beforeStart,
                size_t duplicates, const ConversionOptions& options) {
    // Kinds are counted here, before LeftOutByOptions filters the list in place.
    std::string text = title + KindsLine(list, options.newFormat != 0) + "\n";
    if (status != nullptr) {
        if (status->notes.LeftOut() != 0) {
            text += "  left out on reading: " + NoteList(status->notes, true) + "\n";
        }
        if (status->notes.Changed() != 0) {
            text += "  shown as another kind: " + NoteList(status->notes, false) + "\n";
        }
        if (status->notes.OtherElements() != 0) {
            std::string names;
            for (const auto& [name, count] : status->notes.otherElements) {
                names += (names.empty() ? "" : ", ") + name + " " + std::to_string(count);
            }
            text +=
                "  other elements, not shown: " + std::to_string(status->notes.OtherElements()) + " (" + names + ")\n";
        }
        // This line is added only when at least one comment was counted before the break.
        if (!status->wellFormed && status->comments != 0) {
            text += "  the file is broken after its last comment counted here\n";
        }
    }
    if (beforeStart != 0) {
        text += "  moved before the start: " + std::to_string(beforeStart) + "\n";
    }
    if (duplicates != 0) {
        text += "  duplicates shown once: " + std::to_string(duplicates) + "\n";
    }
    // Built before LeftOutByOptions runs, because the filters change list. The busiest minutes
    // therefore describe the list before the options.
    const std::string busiest = BusiestLine(list);
    std::string failure;
    const std::string leftOut = LeftOutByOptions(list, options, failure);
    // On a filter failure the lines gathered so far still go to standard output, then the reason
    // goes to standard error, and false marks the run failed.
    if (!failure.empty()) {
        PrintOut(text);
        PrintErr("cannot use the filters: " + failure + "\n");
        return false;
    }
    if (!leftOut.empty()) {
        text += "  left out by the options: " + leftOut + "\n";
    }
    PrintOut(text + busiest);
    return true;
}

bool RunStats(const SourceOptions& options, const std::vector<std::string>& files,
              const ConversionOptions& conversion) {
    // allRead stays true only while every file is read and its statistics printed.
    bool allRead = true;
    CommentList list;
    for (const std::string& file : files) {
        // The cancel flag is checked before each file, so a cancel stops between files and the run
        // counts as failed.
        if (CancelRequested()) {
            return false;
        }
        // Unreadable files are reported and skipped, and the remaining files are still counted.
        if (const std::string unreadable = UnreadableReason(file); !unreadable.empty()) {
            PrintErr("cannot read " + file + ": " + unreadable + "\n");
            allRead = false;
            continue;
        }
        CommentFileStatus status;
        LoadCommentsInTimeOrder(file, list, conversion.displayTime, status);
        // A refusal, a cancel or an unknown form each count as a failure to convert this file; the
        // loop goes on with the next one.
        if (status.refusal != CommentFileRefusal::kNone || status.cancelled || status.form == CommentForm::kUnknown) {
            PrintErr("cannot convert " + file + ": " + DescribeCommentFile(status) + "\n");
            allRead = false;
            continue;
        }
        // The shift is applied to list. Its return is how many comments fell before 0, and those
        // are reported as moved before the start.
        const size_t beforeStart = ShiftComments(list, options.ShiftOf(file));
        const std::string title = file + ": " + CommentFormName(status.form) + ", ";
        // PrintStats is called before && allRead is tested, so every file's statistics print even
        // after an earlier failure.
        allRead = PrintStats(title, list, &status, beforeStart, 0, conversion) && allRead;
    }
    // Merged statistics need --merge-into and every file read; otherwise the per-file result is
    // returned.
    if (options.mergeInto.empty() || !allRead) {
        return allRead;
    }
    std::vector<CommentSource> sources;
    for (const std::string& file : files) {
        sources.push_back({file, options.ShiftOf(file)});
    }
    MergedComments merged;
    // The fourth argument is false here. RunMerge passes true only when --write-xml is given.
    if (!MergeSources(sources, conversion.displayTime, options.keepDuplicates, false, merged)) {
        return false;
    }
    // No single reading stands for the merge, so status is nullptr and beforeStart is 0;
    // duplicates comes from the merge.
    return PrintStats("merged: ", merged.list, nullptr, 0, merged.duplicates, conversion);
}

// Merges the files (or reads the one file) and writes the subtitle, and the XML when asked.
bool RunMerge(const SourceOptions& options, const std::vector<std::string>& files, const std::string& output,
              const ConversionOptions& conversion) {
    const bool merging = !options.mergeInto.empty();
    // With --merge-into the base is OUT.ssa without its last four characters, so "all.ssa" gives
    // "all". Otherwise the base is --output, else the first FILE. Messages name the base plus
    // ".ssa".
    std::string base =
        merging ? options.mergeInto.substr(0, options.mergeInto.size() - 4) : (output.empty() ? files.front() : output);
    bool allRead = true;
    std::vector<CommentSource> sources;
    // Every file is checked before any is merged, so all unreadable ones are reported in one run;
    // nothing is merged if one failed.
    for (const std::string& file : files) {
        if (const std::string unreadable = UnreadableReason(file); !unreadable.empty()) {
            PrintErr("cannot read " + file + ": " + unreadable + "\n");
            allRead = false;
        }
        sources.push_back({file, options.ShiftOf(file)});
    }
    if (!allRead) {
        return false;
    }
    MergedComments merged;
    const bool read =
        MergeSources(sources, conversion.displayTime, options.keepDuplicates, !options.writeXml.empty(), merged);
    // These lines print even when MergeSources failed, so the user sees which file caused it. The
    // loop pairs merged.sources[i] with files[i].
    for (size_t i = 0; i < merged.sources.size(); ++i) {
        const SourceOutcome& source = merged.sources[i];
        if (SourceFailed(source)) {
            PrintErr("cannot convert " + files[i] + ": " + DescribeCommentFile(source.status) + "\n");
            continue;
        }
        PrintErr(DescribeReading(files[i], source.status));
        if (source.beforeStart != 0) {
            PrintErr(files[i] + ": " + Count(source.beforeStart, "comment", "comments") +
                     " moved before the start and left out\n");
        }
        // Per-file counts are printed only when several files go into one subtitle.
        if (merging) {
            PrintOut(files[i] + ": " + Count(source.comments, "comment", "comments") + "\n");
        }
    }
    if (!read) {
        return false;
    }
    // The count is taken before the filters can shrink the list, so the final line reports the
    // comments read and merged.
    const size_t count = merged.list.size();
    std::vector<size_t> from;
    std::string failure;
    if (conversion.layout.FiltersOn()) {
        if (!FilterComments(merged.list, conversion.layout, &failure, nullptr, &from)) {
            PrintErr("cannot write " + base + ".ssa: " + failure + "\n");
            return false;
        }
    } else {
        // With no filters, each comment comes from its own position: for 3 comments, from is {0,
        // 1, 2}.
        from.resize(merged.list.size());
        std::iota(from.begin(), from.end(), size_t{0});
    }
    // A failed XML write is reported but the subtitle is still written; written carries that
    // failure into the result.
    bool written = true;
    if (!options.writeXml.empty()) {
        if (WriteCommentsAsSiteXml(options.writeXml, merged.list, from, merged.extras)) {
            PrintOut(Count(merged.list.size(), "comment", "comments") + " -> " + options.writeXml + "\n");
        } else {
            PrintErr("cannot write " + options.writeXml + "\n");
            written = false;
        }
    }
    // The filters have run: the conversion must not run them again on texts that carry their repeat counts.
    ConversionOptions once = conversion;
    once.layout.blockWordsFile.clear();
    once.layout.blockRegexFile.clear();
    once.layout.mergeRepeats = 0;
    // A conversion that fails while a cancel is pending is reported as cancelled, not as a write
    // error.
    if (const Outcome converted = ConvertCommentList(merged.list, base, once); !converted) {
        PrintErr(CancelRequested() ? "cannot convert " + base + ": cancelled\n"
                                   : "cannot write " + base + ".ssa: " + converted.Message() + "\n");
        return false;
    }
    // A single file names itself in the line. A merge prints the bare count, since OUT.ssa follows
    // it.
    std::string line =
        merging ? Count(count, "comment", "comments") : files.front() + ": " + Count(count, "comment", "comments");
    if (merged.duplicates != 0) {
        line += " (" + Count(merged.duplicates, "duplicate", "duplicates") + " shown once)";
    }
    PrintOut(line + " -> " + base + ".ssa\n");
    return written;
}

}  // namespace

// Every entry is scanned and a later match overwrites an earlier one, so --shift b.xml=1 --shift
// b.xml=-2 gives -2. Names are compared as written, so "b.xml" and "./b.xml" differ.
double SourceOptions::ShiftOf(const std::string& file) const {
    double seconds = 0;
    for (const auto& [name, shift] : shifts) {
        if (name == file) {
            seconds = shift;
        }
    }
    return seconds;
}

FlagResult ParseSourceFlag(int argc, char** argv, int& i, SourceOptions& options, std::string& problem) {
    const std::string_view flag = argv[i];
    if (flag == "--keep-duplicates") {
        options.keepDuplicates = true;
        return FlagResult::kTaken;
    }
    if (flag == "--stats") {
        options.stats = true;
        return FlagResult::kTaken;
    }
    // Any flag other than the two without a value and the three with one is left for the other
    // parsers.
    if (flag != "--merge-into" && flag != "--shift" && flag != "--write-xml") {
        return FlagResult::kNotMine;
    }
    // A value-taking flag given as the last argument is rejected before i moves.
    if (i + 1 >= argc) {
        problem = std::string(flag) + " needs a value";
        return FlagResult::kBad;
    }
    const std::string value = argv[++i];
    if (flag == "--merge-into") {
        // The name must be longer than ".ssa" itself, because RunMerge strips those four
        // characters to get the base. The match is case-sensitive, so "x.SSA" is refused.
        if (value.size() <= 4 || value.compare(value.size() - 4, 4, ".ssa") != 0) {
            problem = "--merge-into needs the name of a subtitle file ending in .ssa";
            return FlagResult::kBad;
        }
        options.mergeInto = value;
    } else if (flag == "--write-xml") {
        if (value.empty()) {
            problem = "--write-xml needs a file name";
            return FlagResult::kBad;
        }
        options.writeXml = value;
    } else {
        // The last "=" splits FILE from SECONDS, so a file name may itself hold "=": "a=b.xml=2.5"
        // shifts "a=b.xml" by 2.5.
        const size_t equals = value.rfind('=');
        double seconds = 0;
        const char* end = value.data() + value.size();
        // Without an "=", a failed result is built so that the single check below rejects it.
        const auto number = equals == std::string::npos
                                ? std::from_chars_result{value.data(), std::errc::invalid_argument}
                                : std::from_chars(value.data() + equals + 1, end, seconds);
        // The check rejects an empty FILE, text that is not a number, trailing characters such as
        // "2s", "inf" or "nan", and magnitudes over kMostShift. "b.xml=-2.5" passes; "b.xml="
        // fails because nothing is parsed.
        if (equals == 0 || equals == std::string::npos || number.ec != std::errc() || number.ptr != end ||
            !std::isfinite(seconds) || std::fabs(seconds) > kMostShift) {
            problem = "--shift needs FILE=SECONDS, as in b.xml=-2.5 (at most 360000 seconds either way)";
            return FlagResult::kBad;
        }
        options.shifts.emplace_back(value.substr(0, equals), seconds);
    }
    return FlagResult::kTaken;
}

std::string CheckSourceOptions(const SourceOptions& options, const std::vector<std::string>& files,
                               const std::string& output) {
    // The checks run in this order and the first problem found is returned. A --shift must name a
    // FILE exactly as it was given.
    for (const auto& [name, seconds] : options.shifts) {
        if (std::find(files.begin(), files.end(), name) == files.end()) {
            return "--shift names " + name + ", which is no FILE given";
        }
    }
    if (options.stats && (!options.writeXml.empty() || !output.empty())) {
        return "--stats writes no file: leave out --write-xml and --output";
    }
    if (!options.mergeInto.empty() && !output.empty()) {
        return "--merge-into names the subtitle file: leave out --output";
    }
    // Without a merge, an XML copy can come from only one file.
    if (!options.writeXml.empty() && options.mergeInto.empty() && files.size() > 1) {
        return "--write-xml takes one comment file, or --merge-into";
    }
    return {};
}

std::string DescribeReading(const std::string& file, const CommentFileStatus& status) {
    // Nothing is reported for the site's own form or for a file of unknown form.
    if (status.form == CommentForm::kSite || status.form == CommentForm::kUnknown) {
        return {};
    }
    std::string text;
    if (status.notes.LeftOut() != 0) {
        text += file + ": comments left out: " + NoteList(status.notes, true) + "\n";
    }
    if (status.notes.Changed() != 0) {
        text += file + ": comments shown as another kind: " + NoteList(status.notes, false) + "\n";
    }
    // The broken-file line appears only when the file was opened and its reading was neither
    // cancelled nor refused.
    if (status.opened && !status.wellFormed && !status.cancelled && status.refusal == CommentFileRefusal::kNone) {
        text += file + ": the file is broken after " + Count(status.comments, "comment", "comments") +
                "; the rest is left out\n";
    }
    return text;
}

bool RunSources(const SourceOptions& options, const std::vector<std::string>& files, const std::string& output,
                const ConversionOptions& conversion) {
    // --stats takes priority: with it, nothing is merged or written.
    return options.stats ? RunStats(options, files, conversion) : RunMerge(options, files, output, conversion);
}

std::string UnreadableReason(const std::string& path) {
    // The file is opened, not just tested, so errno is what a real read would meet. O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat info {};
    // On POSIX systems a folder opens for reading, so fstat is needed to tell it apart. If fstat
    // fails, the path counts as readable.
    const bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    return isFolder ? std::strerror(EISDIR) : std::string();
}

}  // namespace quorbel
