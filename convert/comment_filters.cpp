// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/comment_filters.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/ssa_output.h"
#include "platform/cancel_flag.h"
#include "platform/file_read.h"
#include "text/encoding.h"

namespace quorbel {
namespace {

// ASCII letters folded to lower case: "LOL" is blocked by "lol"; other scripts compare as they are.
std::u16string Folded(std::u16string_view text) {
    // Only A to Z change, so surrogates and other scripts pass through untouched.
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return out;
}

// Word and pattern lists are short; a larger file is a mistake (or /dev/zero), not a list.
constexpr size_t kLargestListFile = size_t{16} << 20;

// The file's non-empty lines, without their line ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string* failure) {
    std::string bytes;
    // An empty problem string means the read succeeded within kLargestListFile bytes.
    const std::string problem = ReadRegularFile(path, kLargestListFile, bytes);
    if (!problem.empty()) {
        if (failure) {
            *failure = "cannot read " + path + ": " + problem;
        }
        return false;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        // With no line feed left, the whole rest is consumed; otherwise end + 1 also skips the
        // '\n'.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Trailing CR, spaces and tabs are trimmed, so "word \r" becomes "word"; leading
        // whitespace is kept.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        // The byte order mark is removed while no line has been kept yet; a line holding only the
        // mark becomes empty and is dropped.
        if (lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return true;
}

class Blocker {
  public:
    // An empty file name skips that filter. The first failure stops the load and writes its reason
    // into *failure.
    bool Load(const LayoutOptions& options, std::string* failure) {
        if (!options.blockWordsFile.empty()) {
            std::vector<std::string> lines;
            if (!ReadLines(options.blockWordsFile, lines, failure)) {
                return false;
            }
            for (const std::string& word : lines) {
                // Words are folded once here, so Blocks only has to fold the comment.
                words_.push_back(Folded(Utf8ToUtf16(word)));
            }
        }
        if (!options.blockRegexFile.empty()) {
            std::vector<std::string> lines;
            if (!ReadLines(options.blockRegexFile, lines, failure)) {
                return false;
            }
            RE2::Options re2;
            // Log errors are off so RE2 does not print rejected patterns; the error string reports
            // them instead.
            re2.set_log_errors(false);
            patterns_ = std::make_unique<RE2::Set>(re2, RE2::UNANCHORED);
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string error;
                // Add returns a negative index for a rejected pattern; the message counts lines
                // from 1.
                if (patterns_->Add(lines[i], &error) < 0) {
                    if (failure) {
                        *failure = options.blockRegexFile + " line " + std::to_string(i + 1) + ": " + error;
                    }
                    return false;
                }
            }
            // An empty pattern file leaves no set, so Any() stays false for it. A set must be
            // compiled before Match can be used.
            if (lines.empty()) {
                patterns_.reset();
            } else if (!patterns_->Compile()) {
                if (failure) {
                    *failure = options.blockRegexFile + ": the patterns need more memory than RE2 allows";
                }
                return false;
            }
        }
        return true;
    }

    // A word blocks when it appears anywhere in the folded text. Patterns run unanchored on the
    // UTF-8 form of the text.
    bool Blocks(std::u16string_view text) {
        if (!words_.empty()) {
            const std::u16string folded = Folded(text);
            for (const std::u16string& word : words_) {
                if (folded.find(word) != std::u16string::npos) {
                    return true;
                }
            }
        }
        if (patterns_) {
            return patterns_->Match(Utf16ToUtf8(text), nullptr);
        }
        return false;
    }

    bool Any() const { return !words_.empty() || patterns_ != nullptr; }

  private:
    std::vector<std::u16string> words_;
    std::unique_ptr<RE2::Set> patterns_;
};

}  // namespace

// The digits from to_string are ASCII, so widening each char is exact; a count of 12 gives "text
// ×12".
std::u16string WithRepeatCount(std::u16string_view text, size_t count) {
    std::u16string out(text);
    out += u" \u00D7";
    for (char c : std::to_string(count)) {
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

// Kept comments are compacted toward the front, with kept as the write index; the list is resized
// once at the end.
bool FilterComments(CommentList& list, const LayoutOptions& options, std::string* failure, FilterCounts* counts,
                    std::vector<size_t>* keptFrom) {
    Blocker blocker;
    if (!blocker.Load(options, failure)) {
        return false;
    }
    FilterCounts counted;
    if (keptFrom) {
        keptFrom->clear();
    }
    // The first comment of each run of repeats, by text, and how many it stands for.
    struct Run {
        size_t at;  // index among the kept comments
        double from;
        size_t count;
    };
    // Runs are keyed by the exact text, so merging is case-sensitive, unlike the word filter.
    std::unordered_map<std::u16string, Run> runs;
    std::vector<size_t> countsOfKept;
    // mergeRepeats is a window in playTime units; zero or less turns merging off.
    const bool merging = options.mergeRepeats > 0;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // The cancel flag is checked only once every 4096 comments, which keeps the check cheap.
        if ((i & 0xFFF) == 0 && CancelRequested()) {
            if (failure) {
                *failure = kConversionCancelled;
            }
            return false;
        }
        CommentRecord& record = list[i];
        if (blocker.Any() && blocker.Blocks(record.text)) {
            ++counted.blocked;
            continue;
        }
        if (merging) {
            // try_emplace leaves an existing run as it is and inserts a fresh one only for a new
            // text.
            auto [run, fresh] = runs.try_emplace(std::u16string(record.text), Run{kept, record.playTime, 1});
            // The window is measured from the run's first comment, not the latest repeat. With a
            // window of 5, repeats at 0, 3 and 6: the one at 3 merges, and the one at 6 starts a
            // new run.
            if (!fresh && record.playTime - run->second.from <= options.mergeRepeats) {
                ++run->second.count;
                ++countsOfKept[run->second.at];
                ++counted.merged;
                continue;
            }
            // A new text, or a repeat outside the window, starts a run at this comment, which is
            // kept with a count of 1.
            run->second = Run{kept, record.playTime, 1};
            countsOfKept.push_back(1);
        }
        // kept never exceeds i, so a move never overwrites a record that has not been read yet.
        if (kept != i) {
            list[kept] = std::move(record);
        }
        if (keptFrom) {
            keptFrom->push_back(i);
        }
        ++kept;
    }
    list.resize(kept);
    // The counts are appended only after the loop, so the map compared the raw texts. Three "hi"
    // comments within the window become one "hi ×3".
    for (size_t i = 0; i < countsOfKept.size(); ++i) {
        if (countsOfKept[i] > 1) {
            list[i].text = WithRepeatCount(list[i].text, countsOfKept[i]);
        }
    }
    if (counts) {
        *counts = counted;
    }
    return true;
}

}  // namespace quorbel
