// SPDX-License-Identifier: GPL-3.0-or-later
// ASS and SSA scripts that converters wrote, read back into comments: each Dialogue line is one, its kind told by
// how it moves (along one row from right to left: scrolling) or where it stands (the upper or lower half of the
// stage), else by its style's name or alignment. Sizes are relative: the size most events have is the normal one.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/comment_form_fields.h"
#include "components/comment_forms_io.h"
#include "platform/cancel_flag.h"
#include "platform/file_owners.h"
#include "text/encoding.h"

namespace quorbel::comment_forms {
namespace {

// A longer line is no event a converter wrote; it is passed over without being held.
constexpr size_t kLongestLine = size_t{1} << 20;

// Chosen once from a byte-order mark at the start of the file; no mark, or the UTF-8 mark, means
// UTF-8.
enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

// The file's lines as UTF-8, without their line ends, each at most kLongestLine bytes (a longer one is cut there
// and marked).
class LineReader {
  public:
    // The descriptor is read one block of block_'s size at a time.
    explicit LineReader(int fd) : fd_(fd), block_(kBlockSize) {}

    // False at the end of the file (or a fault, or the cancel flag).
    bool Next(std::string& line, bool& cut) {
        // units_ gathers a UTF-16 line's code units, converted to UTF-8 only when the line ends.
        // begun separates a last line without a line feed, returned true, from the end of the
        // file, returned false.
        line.clear();
        units_.clear();
        cut = false;
        bool begun = false;
        for (;;) {
            if (at_ == size_ && !Fill()) {
                if (encoding_ != Encoding::kUtf8) {
                    line = Utf16ToUtf8(units_);
                }
                Trim(line);
                return begun;
            }
            begun = true;
            if (encoding_ == Encoding::kUtf8) {
                const char* begin = block_.data() + at_;
                const char* end = block_.data() + size_;
                const char* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
                const char* stop = feed != nullptr ? feed : end;
                // The line is capped at kLongestLine bytes, but at_ still moves past the rest up
                // to the line feed. An over-long line thus takes no more memory and only sets cut.
                const size_t room = kLongestLine - std::min(kLongestLine, line.size());
                const size_t take = std::min<size_t>(static_cast<size_t>(stop - begin), room);
                line.append(begin, take);
                cut = cut || take < static_cast<size_t>(stop - begin);
                at_ = static_cast<size_t>(stop - block_.data());
                if (feed != nullptr) {
                    ++at_;
                    Trim(line);
                    return true;
                }
                continue;
            }
            // Each pair of bytes is one UTF-16 unit in the order the mark chose: in little-endian,
            // 0x0A 0x00 is a line feed.
            while (at_ + 1 < size_) {
                const auto a = static_cast<unsigned char>(block_[at_]);
                const auto b = static_cast<unsigned char>(block_[at_ + 1]);
                at_ += 2;
                const char16_t unit = encoding_ == Encoding::kUtf16Le ? static_cast<char16_t>(a | (b << 8))
                                                                      : static_cast<char16_t>((a << 8) | b);
                if (unit == u'\n') {
                    line = Utf16ToUtf8(units_);
                    Trim(line);
                    return true;
                }
                // Units beyond half of kLongestLine are dropped and the line is marked cut.
                if (units_.size() < kLongestLine / 2) {
                    units_.push_back(unit);
                } else {
                    cut = true;
                }
            }
            // A lone byte at the end of a block is half a unit, and Fill puts it in front of the
            // next block. At the end of the file it is never decoded.
            if (at_ + 1 == size_) {
                odd_ = block_[at_];
                hasOdd_ = true;
                at_ = size_;
            }
        }
    }

    // Set when Fill stops for the cancel flag; ReadLines reports it after Next returns false.
    bool cancelled = false;

  private:
    // Strips the carriage returns of CRLF line ends, trailing ones only.
    static void Trim(std::string& line) {
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }

    // The cancel flag is checked once per block. A read error counts as the end of the file, and
    // ended_ keeps every later call false. The byte-order mark is looked for only in the first
    // block and is skipped by moving at_ past it.
    bool Fill() {
        if (ended_) {
            return false;
        }
        if (CancelRequested()) {
            cancelled = true;
            ended_ = true;
            return false;
        }
        size_t kept = 0;
        if (hasOdd_) {
            block_[0] = odd_;
            kept = 1;
            hasOdd_ = false;
        }
        ssize_t got = 0;
        do {
            got = read(fd_, block_.data() + kept, block_.size() - kept);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        at_ = 0;
        size_ = kept + static_cast<size_t>(got);
        if (first_) {
            first_ = false;
            const std::string_view head(block_.data(), size_);
            if (head.substr(0, 2) == "\xFF\xFE") {
                encoding_ = Encoding::kUtf16Le;
                at_ = 2;
            } else if (head.substr(0, 2) == "\xFE\xFF") {
                encoding_ = Encoding::kUtf16Be;
                at_ = 2;
            } else if (head.substr(0, 3) == "\xEF\xBB\xBF") {
                at_ = 3;
            }
        }
        return true;
    }

    int fd_;
    std::vector<char> block_;
    size_t at_ = 0;
    size_t size_ = 0;
    bool ended_ = false;
    bool first_ = true;
    bool hasOdd_ = false;  // a UTF-16 unit split between two blocks
    char odd_ = 0;
    Encoding encoding_ = Encoding::kUtf8;
    std::u16string units_;
};

// Only spaces and tabs at either end are removed.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Lowers ASCII letters only; other bytes, UTF-8 sequences included, stay. Section names, keys,
// format names and style names all go through it, so matching them ignores case.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// "Key: a, b, c" into its parts after the colon; the last part takes the rest when `fields` is given.
std::vector<std::string_view> SplitFields(std::string_view text, size_t fields) {
    // With fields 0, every comma splits and every part is trimmed. Otherwise at most `fields`
    // parts come out, and the last keeps its commas and spaces: "a, b, c,d" with 3 gives "a", "b"
    // and " c,d", so Dialogue text with commas stays whole.
    std::vector<std::string_view> parts;
    while (fields == 0 || parts.size() + 1 < fields) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        parts.push_back(Trimmed(text.substr(0, comma)));
        text.remove_prefix(comma + 1);
    }
    parts.push_back(fields == 0 ? Trimmed(text) : text);
    return parts;
}

// A colour of a script, &HAABBGGRR or &HBBGGRR (hex, the '&' optional at either end) or decimal, as 0xRRGGBB.
std::optional<uint32_t> ScriptColour(std::string_view text) {
    text = Trimmed(text);
    uint64_t value = 0;
    if (text.size() >= 2 && (text.substr(0, 2) == "&H" || text.substr(0, 2) == "&h")) {
        text.remove_prefix(2);
        size_t digits = 0;
        // At most eight hex digits are read; anything after them, such as a closing '&', is
        // ignored.
        while (digits < text.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(text[digits]))) {
            ++digits;
        }
        if (digits == 0 || std::from_chars(text.data(), text.data() + digits, value, 16).ec != std::errc()) {
            return std::nullopt;
        }
    } else {
        const std::optional<int64_t> number = ParseInteger(text);
        if (!number) {
            return std::nullopt;
        }
        value = static_cast<uint64_t>(*number);
    }
    // The low 24 bits hold blue, green and red, and are swapped: &H00FF8040 gives 0x4080FF, and
    // decimal 255 gives 0xFF0000. The alpha byte is dropped.
    const uint32_t bgr = static_cast<uint32_t>(value) & 0xFFFFFF;
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// "H:MM:SS.cc" in seconds.
std::optional<double> ScriptTime(std::string_view text) {
    text = Trimmed(text);
    double seconds = 0;
    // Hours and minutes end at a colon, and the seconds take the rest. "0:01:02.50" gives (0 × 60
    // + 1) × 60 + 2.5 = 62.5; a missing colon or a negative part gives nothing.
    for (int part = 0; part < 3; ++part) {
        const size_t colon = part < 2 ? text.find(':') : text.size();
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        const std::optional<double> value = ParseNumber(text.substr(0, colon));
        if (!value || *value < 0) {
            return std::nullopt;
        }
        seconds = seconds * 60 + *value;
        text.remove_prefix(std::min(text.size(), colon + 1));
    }
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

// The defaults serve an event whose style the script does not define: size 0, which falls back to
// the normal size, white, and bottom centre.
struct Style {
    double size = 0;
    uint32_t colour = 0xFFFFFF;
    int alignment = 2;  // numpad positions
};

// The numbers inside "(...)" after a tag, up to the ')'.
std::vector<double> TagNumbers(std::string_view& block) {
    // Consumes block through the ')', or to its end when there is none, so ReadTags goes on after
    // the tag. "(10,20)\c…" gives 10 and 20 and leaves "\c…". A part that is not a number becomes
    // NaN, so counts stay right and later checks see the NaN.
    std::vector<double> numbers;
    if (block.empty() || block.front() != '(') {
        return numbers;
    }
    const size_t close = block.find(')');
    const std::string_view inside = block.substr(1, close == std::string_view::npos ? block.size() - 1 : close - 1);
    for (std::string_view part : SplitFields(inside, 0)) {
        numbers.push_back(ParseNumber(part).value_or(NAN));
    }
    block.remove_prefix(close == std::string_view::npos ? block.size() : close + 1);
    return numbers;
}

// One Dialogue line, read.
struct Event {
    double start = 0;
    double end = 0;
    std::string style;
    std::string text;  // without its tags, line breaks as line feeds
    std::optional<double> size;
    std::optional<uint32_t> colour;
    std::optional<int> alignment;
    std::vector<double> move;  // x1, y1, x2, y2 when moved
    std::vector<double> pos;   // x, y when placed
};

// Every backslash starts a tag, but only move, pos, primary colour, font size and alignment are
// read. A later tag overwrites an earlier one, also across override blocks. Names are tried in
// order, and startsWith consumes a name only when it matches.
void ReadTags(std::string_view block, Event& event) {
    while (!block.empty()) {
        const size_t slash = block.find('\\');
        if (slash == std::string_view::npos) {
            return;
        }
        block.remove_prefix(slash + 1);
        const auto startsWith = [&](std::string_view name) {
            if (block.substr(0, name.size()) != name) {
                return false;
            }
            block.remove_prefix(name.size());
            return true;
        };
        if (startsWith("move")) {
            std::vector<double> numbers = TagNumbers(block);
            // Only the four coordinates are kept; any times after them are dropped.
            if (numbers.size() >= 4) {
                numbers.resize(4);
                event.move = numbers;
            }
        } else if (startsWith("pos")) {
            std::vector<double> numbers = TagNumbers(block);
            if (numbers.size() == 2) {
                event.pos = numbers;
            }
        } else if (startsWith("1c") || startsWith("c")) {
            const size_t end = std::min(block.find('\\'), block.size());
            if (const std::optional<uint32_t> colour = ScriptColour(block.substr(0, end))) {
                event.colour = colour;
            }
        } else if (block.substr(0, 2) == "fs" && block.size() > 2 &&
                   (std::isdigit(static_cast<unsigned char>(block[2])) || block[2] == '.')) {
            block.remove_prefix(2);
            const size_t end = std::min(block.find('\\'), block.size());
            if (const std::optional<double> size = ParseNumber(block.substr(0, end)); size && *size > 0) {
                event.size = size;
            }
        } else if (startsWith("an") && !block.empty() && block[0] >= '1' && block[0] <= '9') {
            event.alignment = block[0] - '0';
        }
    }
}

// The text of an event: override blocks read, escapes undone (a backslash the writer followed with a word joiner
// so that it stays a backslash, "\{", "\}", "\N", "\n", "\h").
void ReadText(std::string_view text, Event& event) {
    // An override block is read for its tags and left out of the text; an unclosed '{' makes the
    // rest of the line tags.
    std::string& out = event.text;
    while (!text.empty()) {
        const char c = text.front();
        if (c == '{') {
            const size_t close = text.find('}');
            ReadTags(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1), event);
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
            continue;
        }
        if (c == '\\' && text.size() > 1) {
            const char next = text[1];
            // A backslash followed by the word joiner's UTF-8 bytes stays one backslash, and the
            // joiner is dropped.
            if (text.substr(1, 3) == "\xE2\x81\xA0") {
                out += '\\';
                text.remove_prefix(4);
                continue;
            }
            if (next == 'N' || next == 'n') {
                out += '\n';
                text.remove_prefix(2);
                continue;
            }
            if (next == 'h') {
                // \h becomes a no-break space, U+00A0.
                out += "\xC2\xA0";
                text.remove_prefix(2);
                continue;
            }
            if (next == '{' || next == '}') {
                out += next;
                text.remove_prefix(2);
                continue;
            }
        }
        // Anything else, a backslash before another character or at the end included, is copied as
        // it stands.
        out += c;
        text.remove_prefix(1);
    }
}

// Serves both passes. With a null sink it only counts event sizes in `sizes` and neither emits nor
// notes anything; with a sink it emits comments, scaling their sizes against normalSize_.
class ScriptReader {
  public:
    ScriptReader(const xml_combine::EntrySink* sink, CommentFileStatus& status, double normalSize)
        : sink_(sink), status_(status), normalSize_(normalSize) {}

    // Each event's size, for the normal one.
    std::map<int64_t, size_t> sizes;

    void Line(std::string_view line, bool cut) {
        const std::string_view text = Trimmed(line);
        // A section header sets the section for the lines after it, so "[V4+ Styles]" becomes
        // "[v4+ styles]". Lines without a colon are ignored.
        if (!text.empty() && text.front() == '[') {
            section_ = Lower(text);
            return;
        }
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        const std::string key = Lower(Trimmed(text.substr(0, colon)));
        const std::string_view value = text.substr(colon + 1);
        if (section_ == "[script info]") {
            if (key == "playresx") {
                width_ = ParseNumber(value).value_or(0);
            } else if (key == "playresy") {
                height_ = ParseNumber(value).value_or(0);
            }
        } else if (section_ == "[v4+ styles]" || section_ == "[v4 styles]") {
            // A Format line replaces the previous one and names the columns of the lines after it.
            if (key == "format") {
                styleFormat_.clear();
                for (std::string_view name : SplitFields(value, 0)) {
                    styleFormat_.push_back(Lower(name));
                }
            } else if (key == "style") {
                ReadStyle(value);
            }
        } else if (section_ == "[events]") {
            if (key == "format") {
                eventFormat_.clear();
                for (std::string_view name : SplitFields(value, 0)) {
                    eventFormat_.push_back(Lower(name));
                }
            } else if (key == "dialogue") {
                // A cut Dialogue line is not read at all and counts as a bad field.
                if (cut) {
                    Note(CommentNote::kBadField);
                    return;
                }
                ReadDialogue(value);
            }
        }
    }

  private:
    // Notes count only in the emitting pass, so a fault is not counted once per pass.
    void Note(CommentNote note) {
        if (sink_ != nullptr) {
            ++status_.notes[note];
        }
    }

    size_t Index(const std::vector<std::string>& format, std::string_view name, size_t fallback) const {
        const auto found = std::find(format.begin(), format.end(), name);
        return found != format.end() ? static_cast<size_t>(found - format.begin()) : fallback;
    }

    // Fallback column positions are used when there is no Format line or it lacks the name. A
    // column beyond the line's parts reads as empty. A later style with the same lower-cased name
    // replaces an earlier one.
    void ReadStyle(std::string_view value) {
        const std::vector<std::string_view> parts = SplitFields(value, 0);
        const auto field = [&](std::string_view name, size_t fallback) -> std::string_view {
            const size_t at = Index(styleFormat_, name, fallback);
            return at < parts.size() ? parts[at] : std::string_view();
        };
        Style style;
        style.size = ParseNumber(field("fontsize", 2)).value_or(0);
        style.colour = ScriptColour(field("primarycolour", 3)).value_or(0xFFFFFF);
        const int alignment = static_cast<int>(ParseInteger(field("alignment", 18)).value_or(2));
        // SSA numbers its alignments 1-3 bottom, 5-7 top, 9-11 middle; ASS as a numeric keypad.
        const bool legacy = section_ == "[v4 styles]";
        // SSA 6 (top centre) becomes 8 and SSA 10 (middle centre) becomes 5, while 1-3 stay.
        style.alignment = !legacy          ? alignment
                          : alignment >= 9 ? alignment - 5
                          : alignment >= 5 ? alignment + 2
                                           : alignment;
        std::string name(Trimmed(field("name", 0)));
        styles_[Lower(name)] = style;
    }

    void ReadDialogue(std::string_view value) {
        // Without a Format line, ten columns are assumed, with start, end and style at 1, 2 and 3
        // and the text last at 9. With one, columns are found by name only, and a name it lacks
        // reads as empty.
        const size_t fields = eventFormat_.empty() ? 10 : eventFormat_.size();
        const std::vector<std::string_view> parts = SplitFields(value, fields);
        const auto field = [&](std::string_view name, size_t fallback) -> std::string_view {
            const size_t at = eventFormat_.empty() ? fallback : Index(eventFormat_, name, SIZE_MAX);
            return at < parts.size() ? parts[at] : std::string_view();
        };
        const size_t textAt = eventFormat_.empty() ? 9 : Index(eventFormat_, "text", SIZE_MAX);
        // Fewer parts than columns means the line had too few commas.
        if (parts.size() < fields || textAt >= parts.size()) {
            Note(CommentNote::kMissingField);
            return;
        }
        Event event;
        const std::optional<double> start = ScriptTime(field("start", 1));
        if (!start) {
            Note(CommentNote::kBadField);
            return;
        }
        event.start = *start;
        // A missing or bad end falls back to the start.
        event.end = ScriptTime(field("end", 2)).value_or(*start);
        event.style = Lower(Trimmed(field("style", 3)));
        // A leading '*' is dropped before the style is looked up.
        if (!event.style.empty() && event.style[0] == '*') {
            event.style.erase(0, 1);
        }
        ReadText(parts[textAt], event);
        const auto found = styles_.find(event.style);
        const Style style = found != styles_.end() ? found->second : Style{};
        // No size at all is the normal size.
        const double size = event.size.value_or(style.size) > 0 ? event.size.value_or(style.size) : normalSize_;
        // The size is the \fs value, else the style's size, else normalSize_ when neither is
        // positive. In the counting pass that is 25, so events with no size count as 25. Sizes are
        // counted in hundredths: 36.5 is key 3650.
        if (sink_ == nullptr) {
            if (size > 0 && size < 1e6) {
                ++sizes[std::llround(size * 100)];
            }
            return;
        }
        Emit(event, style, size);
    }

    void Emit(Event& event, const Style& style, double size) {
        // Text of only spaces and line feeds is not a comment.
        if (event.text.find_first_not_of(" \n") == std::string::npos) {
            Note(CommentNote::kMissingField);
            return;
        }
        // The stage size comes from PlayResX and PlayResY. A missing side follows the other at
        // 4:3, so height 720 gives width 960; with neither, it is 384 × 288.
        const double width = width_ > 0 ? width_ : height_ > 0 ? height_ * 4 / 3 : 384;
        const double height = height_ > 0 ? height_ : width_ > 0 ? width_ * 3 / 4 : 288;
        // Mode 5 (top) above the stage's middle, else mode 4 (bottom); mode 1 is scrolling.
        const auto byHalf = [&](double y) { return y < height / 2 ? 5 : 4; };
        int mode = 0;
        bool positioned = false;
        std::vector<double> place = event.pos;
        if (event.move.size() == 4 && !std::isnan(event.move[0] + event.move[1] + event.move[2] + event.move[3])) {
            const double x1 = event.move[0], y1 = event.move[1], x2 = event.move[2], y2 = event.move[3];
            // A move along one row, y changing by less than 1 and x by 1 or more, is scrolling;
            // left to right it is still emitted but noted as reversed. Any other move places the
            // comment at its start point, and it counts as positioned if it moves at all.
            if (std::fabs(y1 - y2) < 1 && std::fabs(x1 - x2) >= 1) {
                mode = 1;
                if (x1 < x2) {
                    Note(CommentNote::kReverse);
                } else if (IsContinuation(event, x1, x2)) {
                    Note(CommentNote::kContinuation);
                    return;
                }
            } else {
                place = {x1, y1};
                positioned = std::fabs(x1 - x2) >= 1 || std::fabs(y1 - y2) >= 1;
            }
        }
        // Without a scrolling move, the style name decides first, then a position, then a
        // scrolling style name, and last the alignment.
        if (mode == 0) {
            const std::string& name = event.style;
            if (name.find("top") != std::string::npos) {
                mode = 5;
            } else if (name.find("bottom") != std::string::npos || name.find("btm") != std::string::npos) {
                mode = 4;
            } else if (place.size() == 2 && !std::isnan(place[0] + place[1])) {
                mode = byHalf(place[1]);
                // Off centre means more than a twentieth of the width away: with width 384 the
                // centre is 192, and x = 220 is positioned.
                positioned = positioned || std::fabs(place[0] - width / 2) > width / 20;
            } else if (name.find("scroll") != std::string::npos || name.find("r2l") != std::string::npos) {
                mode = 1;
            } else {
                const int alignment = event.alignment.value_or(style.alignment);
                // Alignments 7-9 are top and 1-3 bottom; the middle row 4-6 is shown on top and
                // noted as positioned.
                mode = alignment >= 7 ? 5 : alignment <= 3 ? 4 : 5;
                positioned = alignment >= 4 && alignment <= 6;
            }
            if (positioned) {
                Note(CommentNote::kPositioned);
            }
        }
        FormComment comment;
        comment.seconds = event.start;
        comment.text = std::move(event.text);
        comment.mode = mode;
        // Sizes are taken relative to the normal size, which becomes 25. With normal 36, an event
        // of 48 gets round(33.3) = 33, kept within 1 to 1000.
        comment.size = static_cast<int>(std::lround(std::clamp(25 * size / normalSize_, 1.0, 1000.0)));
        comment.colour = event.colour.value_or(style.colour);
        // entry_ is reused for every comment.
        FillEntry(comment, entry_);
        (*sink_)(entry_);
        ++status_.comments;
    }

    // A scrolling comment that a layout cut goes on as an event of its own: the same text, starting where and
    // when the cut one ended.
    bool IsContinuation(const Event& event, double x1, double x2) {
        // Each text keeps the end, in hundredths of a second, and the end x of its recent
        // right-to-left scrolling events. A new event continues one that ended at the same
        // hundredth it starts, within 1 of its start x: an end of 12.34 at x = -50 and a start of
        // 12.34 at x = -50.4 join.
        std::vector<Shown>& shown = scrolling_[event.text];
        // Clamping keeps llround in range for huge times.
        const auto at = [](double seconds) { return std::llround(std::clamp(seconds * 100, -1e15, 1e15)); };
        bool continues = false;
        for (const Shown& before : shown) {
            continues = continues || (before.end == at(event.start) && std::fabs(before.x2 - x1) < 1);
        }
        // Entries that ended before this start are dropped, and at most 16 are kept. The new event
        // is recorded even when it continues, so each further piece of a chain joins on.
        std::erase_if(shown, [&](const Shown& before) { return before.end < at(event.start); });
        if (shown.size() < 16) {
            shown.push_back({at(event.end), x2});
        }
        return continues;
    }

    struct Shown {
        long long end;  // hundredths
        double x2;
    };

    const xml_combine::EntrySink* sink_;
    CommentFileStatus& status_;
    double normalSize_;
    std::string section_;
    double width_ = 0;
    double height_ = 0;
    std::vector<std::string> styleFormat_;
    std::vector<std::string> eventFormat_;
    std::unordered_map<std::string, Style> styles_;
    std::unordered_map<std::string, std::vector<Shown>> scrolling_;
    CommentEntry entry_;
};

// Reads the file through the reader; false when it cannot be opened or the cancel flag stopped it.
bool ReadLines(const std::string& path, ScriptReader& reader, bool& cancelled) {
    // Read errors end the lines as the end of the file does, so only a failed open or cancelling
    // returns false.
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return false;
    }
    LineReader lines(file.Get());
    std::string line;
    bool cut = false;
    while (lines.Next(line, cut)) {
        reader.Line(line, cut);
    }
    cancelled = lines.cancelled;
    return !cancelled;
}

}  // namespace

// The file is read twice: first a counting pass with no sink, then the emitting pass with the
// normal size that pass found.
void ReadScriptComments(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status) {
    status.form = CommentForm::kScript;
    // The first pass finds the size most events have: the converter's normal size 25.
    CommentFileStatus sizing;
    ScriptReader sizes(nullptr, sizing, 25);
    bool cancelled = false;
    if (!ReadLines(path, sizes, cancelled)) {
        // A cancelled first pass had opened the file; a failed open had not.
        status.opened = cancelled;
        status.cancelled = cancelled;
        return;
    }
    double normal = 25;
    size_t most = 0;
    // The most frequent size wins. The map runs in ascending order and only a larger count
    // replaces, so a tie keeps the smaller size: 24 seen 40 times beats 36 seen 40 times. With no
    // counted events it stays 25.
    for (const auto& [size, count] : sizes.sizes) {
        if (count > most) {
            most = count;
            normal = static_cast<double>(size) / 100;
        }
    }
    status.opened = true;
    ScriptReader reader(&sink, status, normal);
    // Well formed means only that the second pass opened the file and was not cancelled.
    status.wellFormed = ReadLines(path, reader, cancelled);
    status.cancelled = cancelled;
}

}  // namespace quorbel::comment_forms
