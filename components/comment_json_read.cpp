// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON comment forms, read as a stream of events (nlohmann's SAX parser, which keeps no recursion of its own):
// only one comment object at a time is held, and only its scalar values up to a few levels down.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/comment_form_fields.h"
#include "components/comment_forms_io.h"
#include "platform/cancel_flag.h"
#include "platform/file_owners.h"

namespace quorbel::comment_forms {
namespace {

// No value of a comment file is longer than this; a longer token ends the file as a fault would, so that a file
// of one endless string is never held whole.
constexpr size_t kLongestToken = size_t{16} << 20;
// Values kept of one comment object, and how far below it they may lie.
constexpr size_t kMostValues = 64;
constexpr int kMostValueDepth = 4;

// The file in blocks, read as the parser asks for bytes.
class BlockSource {
  public:
    explicit BlockSource(int fd) : fd_(fd), block_(kBlockSize) {}

    // Whether the bytes ended (or must be taken to end: a fault, the cancel flag, a token too long).
    bool AtEnd() {
        if (sinceEvent_ > kLongestToken) {
            tooLong = true;
            return true;
        }
        if (at_ != end_) {
            return false;
        }
        if (ended_) {
            return true;
        }
        if (CancelRequested()) {
            cancelled = true;
            ended_ = true;
            return true;
        }
        for (;;) {
            const ssize_t got = read(fd_, block_.data(), block_.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                failed = got < 0;
                ended_ = true;
                return true;
            }
            at_ = block_.data();
            end_ = at_ + got;
            return false;
        }
    }
    char Current() const { return *at_; }
    void Advance() {
        ++at_;
        ++sinceEvent_;
    }
    void EventSeen() { sinceEvent_ = 0; }
    bool Ended() const { return ended_ && at_ == end_; }

    bool cancelled = false;
    bool failed = false;
    bool tooLong = false;

  private:
    int fd_;
    std::vector<char> block_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool ended_ = false;
    size_t sinceEvent_ = 0;
};

// An input iterator over the source, as the parser's input adapter takes one; only compared with the end.
struct SourceIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    BlockSource* source = nullptr;  // null: the end

    char operator*() const { return source->Current(); }
    SourceIterator& operator++() {
        source->Advance();
        return *this;
    }
    SourceIterator operator++(int) {
        SourceIterator before = *this;
        source->Advance();
        return before;
    }
    bool operator==(const SourceIterator& other) const { return Done() == other.Done(); }

  private:
    bool Done() const { return source == nullptr || source->AtEnd(); }
};

// One scalar of a comment object, by its path below the object ("chat.vpos", "commands[]", "m.p.x"); objects
// and arrays are noted by their path too.
struct Value {
    enum class Kind { kString, kNumber, kOther, kObject, kArray };
    std::string path;
    Kind kind = Kind::kOther;
    std::string text;  // a string's text
    double number = 0;
};

struct Item {
    std::vector<Value> values;

    const Value* Find(std::string_view path) const {
        for (const Value& value : values) {
            if (value.path == path) {
                return &value;
            }
        }
        return nullptr;
    }
    bool Has(std::string_view path) const { return Find(path) != nullptr; }
    // The value as text: a string's own, a number's digits (integral ones without a point).
    std::optional<std::string> Text(std::string_view path) const {
        const Value* value = Find(path);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (value->kind == Value::Kind::kString) {
            return value->text;
        }
        if (value->kind == Value::Kind::kNumber) {
            char digits[32];
            const auto result = std::to_chars(digits, digits + sizeof digits, value->number);
            return std::string(digits, result.ptr);
        }
        return std::nullopt;
    }
    // A number, or a string that holds one.
    std::optional<double> Number(std::string_view path) const {
        const Value* value = Find(path);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (value->kind == Value::Kind::kNumber) {
            return value->number;
        }
        if (value->kind == Value::Kind::kString) {
            return ParseNumber(value->text);
        }
        return std::nullopt;
    }
};

// Where a comment object lies decides how it reads.
enum class ItemKind { kNone, kChat, kNested, kCount };

// A whole number that fits, else nothing.
std::optional<int64_t> Whole(std::optional<double> value) {
    if (!value || *value != std::floor(*value) || *value < -9.0e18 || *value > 9.0e18) {
        return std::nullopt;
    }
    return static_cast<int64_t>(*value);
}

std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        parts.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos || parts.size() > 16) {
            return parts;
        }
        at = comma + 1;
    }
}

class JsonCommentHandler {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    JsonCommentHandler(BlockSource& source, const xml_combine::EntrySink& sink, CommentFileStatus& status)
        : source_(source), sink_(sink), status_(status) {}

    CommentForm Form() const { return form_; }

    bool null() { return Scalar(Value::Kind::kOther, {}, 0); }
    bool boolean(bool) { return Scalar(Value::Kind::kOther, {}, 0); }
    bool number_integer(number_integer_t value) { return Scalar(Value::Kind::kNumber, {}, static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) {
        return Scalar(Value::Kind::kNumber, {}, static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t&) { return Scalar(Value::Kind::kNumber, {}, value); }
    bool string(string_t& text) { return Scalar(Value::Kind::kString, text, 0); }
    bool binary(binary_t&) { return Scalar(Value::Kind::kOther, {}, 0); }

    bool key(string_t& name) {
        source_.EventSeen();
        if (depth_ <= static_cast<int>(frames_.size()) && depth_ > 0) {
            frames_[depth_ - 1].key = name;
        }
        return true;
    }

    bool start_object(size_t) { return Open(false); }
    bool start_array(size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    struct Frame {
        bool array = false;
        std::string key;  // the key of the value being read, in an object
    };
    static constexpr size_t kKeptFrames = 8;

    bool Open(bool array) {
        source_.EventSeen();
        if (depth_ >= kMostDepth) {
            status_.refusal = CommentFileRefusal::kTooDeep;
            return false;
        }
        if (depth_ == 0) {
            rootArray_ = array;
        }
        rootItems_ += depth_ == 1;
        if (capture_ >= 0) {
            Keep(array ? Value::Kind::kArray : Value::Kind::kObject, {}, 0);
        } else if (!array) {
            StartItemIfComment();
        } else if (depth_ == 1 && rootArray_) {
            form_ = form_ == CommentForm::kUnknown ? CommentForm::kNestedJson : form_;
        } else if (depth_ == 1 && !rootArray_ && frames_[0].key == "comments") {
            form_ = CommentForm::kCountJson;
        }
        ++depth_;
        if (static_cast<size_t>(depth_) <= kKeptFrames) {
            if (frames_.size() < static_cast<size_t>(depth_)) {
                frames_.resize(depth_);
            }
            frames_[depth_ - 1] = Frame{array, {}};
        }
        return true;
    }

    // A comment object opens where one of the forms has its comments.
    void StartItemIfComment() {
        ItemKind kind = ItemKind::kNone;
        if (depth_ == 1 && rootArray_) {
            kind = ItemKind::kChat;
        } else if (depth_ == 2 && rootArray_ && frames_[1].array) {
            kind = ItemKind::kNested;
        } else if (depth_ == 2 && !rootArray_ && frames_[0].key == "comments" && frames_[1].array) {
            kind = ItemKind::kCount;
        }
        if (kind != ItemKind::kNone) {
            capture_ = depth_ + 1;
            itemKind_ = kind;
            item_.values.clear();
        }
    }

    bool Close() {
        source_.EventSeen();
        if (depth_ == capture_) {
            capture_ = -1;
            Finish();
        }
        --depth_;
        if (depth_ == 0 && rootArray_ && form_ == CommentForm::kUnknown && rootItems_ == 0) {
            form_ = CommentForm::kChatJson;  // an empty list
        }
        return true;
    }

    bool Scalar(Value::Kind kind, const std::string& text, double number) {
        source_.EventSeen();
        rootItems_ += depth_ == 1;
        if (capture_ >= 0) {
            Keep(kind, text, number);
        }
        return true;
    }

    // The path of the value about to be read, below the comment object.
    void Keep(Value::Kind kind, const std::string& text, double number) {
        if (item_.values.size() >= kMostValues || depth_ - capture_ + 1 > kMostValueDepth ||
            static_cast<size_t>(depth_) > kKeptFrames) {
            return;
        }
        Value value;
        for (int d = capture_; d <= depth_; ++d) {
            const Frame& frame = frames_[d - 1];
            if (!value.path.empty() && !frame.array) {
                value.path += '.';
            }
            value.path += frame.array ? std::string("[]") : frame.key;
        }
        value.kind = kind;
        value.text = text;
        value.number = number;
        item_.values.push_back(std::move(value));
    }

    void Finish() {
        FormComment comment;
        bool isComment = false;
        switch (itemKind_) {
            case ItemKind::kChat:
                isComment = ReadChatItem(comment);
                break;
            case ItemKind::kNested:
                isComment = ReadNestedItem(comment);
                break;
            case ItemKind::kCount:
                isComment = ReadCountItem(comment);
                break;
            case ItemKind::kNone:
                break;
        }
        if (!isComment) {
            return;
        }
        FillEntry(comment, entry_);
        sink_(entry_);
        ++status_.comments;
    }

    void Skip(CommentNote note) { ++status_.notes[note]; }

    // Items of a chat list: {"chat":{...}} with the chat fields, or a flat object with vposMs, body and commands;
    // one-key objects of other names (ping, thread, leaf, ...) are no comments.
    bool ReadChatItem(FormComment& comment) {
        const bool wrapped = item_.Find("chat") != nullptr && item_.Find("chat")->kind == Value::Kind::kObject;
        const bool flat = item_.Has("vposMs") || item_.Has("body") || item_.Has("commands");
        if (!wrapped && !flat) {
            return false;
        }
        if (form_ == CommentForm::kUnknown) {
            form_ = CommentForm::kChatJson;
        }
        if (form_ != CommentForm::kChatJson) {
            return false;
        }
        ChatStyle style;
        std::optional<double> time;
        std::optional<std::string> text;
        if (wrapped) {
            if (!item_.Has("chat.vpos") || !item_.Has("chat.content")) {
                Skip(CommentNote::kMissingField);
                return false;
            }
            time = item_.Number("chat.vpos");
            text = item_.Text("chat.content");
            if (time) {
                *time /= 100;
            }
            if (const Value* mail = item_.Find("chat.mail"); mail != nullptr) {
                if (mail->kind != Value::Kind::kString) {
                    Skip(CommentNote::kBadField);
                    return false;
                }
                ApplyChatMail(mail->text, style);
            }
            comment.id = item_.Text("chat.no").value_or("");
            if (const std::optional<int64_t> date = Whole(item_.Number("chat.date"))) {
                comment.sent = std::to_string(*date);
            }
        } else {
            if (!item_.Has("vposMs") || !item_.Has("body")) {
                Skip(CommentNote::kMissingField);
                return false;
            }
            time = item_.Number("vposMs");
            text = item_.Text("body");
            if (time) {
                *time /= 1000;
            }
            for (const Value& value : item_.values) {
                if (value.path == "commands[]" && value.kind == Value::Kind::kString) {
                    ApplyChatToken(value.text, style);
                }
            }
            comment.id = item_.Text("id").value_or(item_.Text("no").value_or(""));
        }
        if (!time || !text) {
            Skip(CommentNote::kBadField);
            return false;
        }
        if (text->empty()) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        if ((*text)[0] == '/') {
            Skip(CommentNote::kCommand);
            return false;
        }
        comment.seconds = std::max(*time, 0.0);
        comment.text = std::move(*text);
        comment.mode = style.mode;
        comment.size = style.size;
        comment.colour = style.colour;
        return true;
    }

    // The text of a numbered comment: "m" as a string, or for mode 7 an object whose "n" is the text and whose
    // "p" is the position in thousandths of the stage.
    bool ReadNumbered(std::string_view timeField, std::string_view modeField, std::string_view colourField,
                      std::optional<int64_t> size, FormComment& comment) {
        const std::optional<double> time = ParseNumber(timeField);
        const std::optional<int64_t> mode = ParseInteger(modeField);
        const std::optional<int64_t> colour = ParseInteger(colourField);
        if (!time || !mode || !colour || *colour < 0 || *colour > 0xFFFFFFFFll || !size || !PlausibleSize(*size)) {
            Skip(CommentNote::kBadField);
            return false;
        }
        const Value* m = item_.Find("m");
        std::optional<int> kind;
        std::optional<std::string> text;
        if (*mode == 7) {
            if (m->kind == Value::Kind::kObject) {
                text = item_.Text("m.n");
            } else if (m->kind == Value::Kind::kString) {
                text = m->text;  // a position this reader cannot see: shown at the top
            }
            kind = item_.Number("m.p.y").value_or(0) >= 500 ? 4 : 5;
        } else {
            kind = KindOfMode(*mode, status_.notes);
            if (!kind) {
                return false;
            }
            if (m->kind == Value::Kind::kString) {
                text = m->text;
            }
        }
        if (!text) {
            Skip(CommentNote::kBadField);
            return false;
        }
        if (text->empty()) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        if (*mode == 7) {
            ++status_.notes[CommentNote::kPositioned];
        }
        comment.seconds = *time;
        comment.text = std::move(*text);
        comment.mode = *kind;
        comment.size = static_cast<int>(*size);
        comment.colour = static_cast<uint32_t>(*colour) & 0xFFFFFF;
        return true;
    }

    // {"c":"SEC,COLOUR,MODE,SIZE,USER,SENT[,ID]","m":...}; objects without either are none of the comments.
    bool ReadNestedItem(FormComment& comment) {
        if (!item_.Has("c") && !item_.Has("m")) {
            return false;
        }
        const Value* c = item_.Find("c");
        if (c == nullptr || !item_.Has("m")) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        if (c->kind != Value::Kind::kString) {
            Skip(CommentNote::kBadField);
            return false;
        }
        const std::vector<std::string_view> parts = SplitCommas(c->text);
        if (parts.size() < 4) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        if (parts.size() > 5) {
            comment.sent = std::string(parts[5]);
        }
        if (parts.size() > 6) {
            comment.id = std::string(parts[6]);
        }
        return ReadNumbered(parts[0], parts[2], parts[1], ParseInteger(parts[3]), comment);
    }

    // {"cid":...,"p":"SEC,MODE,COLOUR,USER","m":"TEXT"}, always of the normal size.
    bool ReadCountItem(FormComment& comment) {
        const Value* p = item_.Find("p");
        if (p == nullptr || !item_.Has("m")) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        if (p->kind != Value::Kind::kString) {
            Skip(CommentNote::kBadField);
            return false;
        }
        const std::vector<std::string_view> parts = SplitCommas(p->text);
        if (parts.size() < 3) {
            Skip(CommentNote::kMissingField);
            return false;
        }
        comment.id = item_.Text("cid").value_or("");
        return ReadNumbered(parts[0], parts[1], parts[2], 25, comment);
    }

    BlockSource& source_;
    const xml_combine::EntrySink& sink_;
    CommentFileStatus& status_;
    CommentForm form_ = CommentForm::kUnknown;
    std::vector<Frame> frames_;
    int depth_ = 0;
    bool rootArray_ = false;
    size_t rootItems_ = 0;  // values of the root, however deep
    int capture_ = -1;      // depth of the comment object being read; -1 none
    ItemKind itemKind_ = ItemKind::kNone;
    Item item_;
    CommentEntry entry_;
};

}  // namespace

void ReadJsonComments(const std::string& path, const xml_combine::EntrySink& sink, CommentFileStatus& status) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return;
    }
    status.opened = true;
    BlockSource source(file.Get());
    JsonCommentHandler handler(source, sink, status);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(SourceIterator{&source}, SourceIterator{}, &handler);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        parsed = false;  // the parser's own faults end the file like any other
    }
    status.cancelled = source.cancelled;
    status.form = handler.Form();
    status.wellFormed = parsed && !source.failed && !source.tooLong && !source.cancelled;
}

}  // namespace quorbel::comment_forms
