// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/comment_generator.h"

#include "text/xml_escape.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>

namespace quorbel::bench {
namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random {
  public:
    // The seed is the whole starting state, so two generators built from the same seed give the
    // same sequence of draws.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Each call moves the state on by a fixed step and mixes the result. The output depends only
    // on the seed and how many draws came before.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, bound).
    unsigned Below(unsigned bound) { return static_cast<unsigned>(Next() % bound); }
    // True for about percent out of 100 draws. Percent(0) is never true and Percent(100) always
    // is.
    bool Percent(unsigned percent) { return Below(100) < percent; }

  private:
    // This is the only state. Every draw from Text, AppendComment or Percent advances it, so
    // changing the order or number of draws changes every comment that follows.
    std::uint64_t state_;
};

// Each entry is one multi-byte UTF-8 character appended whole, so generated text never splits a
// character.
constexpr std::string_view kHan[] = {"哈", "前", "方", "高", "能", "好", "厉", "害", "啊", "这", "是", "什", "么", "弹",
                                     "幕", "来", "了", "我", "你", "他", "喜", "欢", "神", "曲", "泪", "目", "完", "结",
                                     "撒", "花", "草", "生", "爷", "青", "回", "打", "卡", "第", "一", "次", "看"};
// "R&D" and "<3" contain XML-special characters, so the text goes through AppendXmlEscaped.
constexpr std::string_view kWords[] = {"233333", "lol", "nice", "wow",    "hello", "ok", "666", "AWSL",  "gg", "yes",
                                       "first",  "op",  "ed",   "kawaii", "R&D",   "<3", "x2",  "again", "so", "good"};
constexpr unsigned kColours[] = {16711680, 65280, 255, 16776960, 16744192, 52479, 16738740, 10066329};

std::string Text(Random& random) {
    std::string text;
    // About 3% of comments get 2 to 4 lines, since Below(3) gives 0 to 2. The rest get one line.
    const int lines = random.Percent(3) ? 2 + static_cast<int>(random.Below(3)) : 1;
    for (int line = 0; line < lines; ++line) {
        if (line > 0) {
            text += '\n';
        }
        if (random.Percent(60)) {
            // Each Han line has 2 to 15 characters.
            const unsigned length = 2 + random.Below(14);
            for (unsigned i = 0; i < length; ++i) {
                text += kHan[random.Below(std::size(kHan))];
            }
        } else {
            // Each ASCII line has 1 to 5 space-separated words.
            const unsigned words = 1 + random.Below(5);
            for (unsigned i = 0; i < words; ++i) {
                if (i > 0) {
                    text += ' ';
                }
                text += kWords[random.Below(std::size(kWords))];
            }
        }
    }
    return text;
}

// Appends one comment; `index` keeps ids and send times increasing as a site hands them out.
void AppendComment(const CommentFileOptions& options, Random& random, long index, std::string& out) {
    // The shift keeps 53 bits of the draw. Dividing by that constant gives a fraction below 1, so
    // the play time lies in [0, seconds).
    const double playTime = static_cast<double>(random.Next() >> 11) / 9007199254740992.0 * options.seconds;
    const unsigned roll = random.Below(100);
    // A roll of 0-85 gives mode 1 (86%), 86-93 gives 5 (8%), and 94-99 gives 4 (6%).
    const int mode = roll < 86 ? 1 : roll < 94 ? 5 : 4;
    const unsigned sizeRoll = random.Below(100);
    // Size is 25 for 86% of comments, 18 for 9% and 36 for 5%.
    const int size = sizeRoll < 86 ? 25 : sizeRoll < 95 ? 18 : 36;
    const unsigned colour = random.Percent(88) ? 16777215 : kColours[random.Below(std::size(kColours))];
    // Each index owns seven seconds, so times strictly increase. For example, index 2 gives
    // base+14 to base+20, while index 3 starts at base+21.
    const long long sent = 1262300707LL + index * 7 + random.Below(7);
    const long long id = 100000000LL + index;
    const std::string text = Text(random);

    char number[64];
    std::snprintf(number, sizeof number, "%.5f", playTime);
    if (options.layout == CommentLayout::kAttribute) {
        char p[160];
        // The %08x field takes one more draw, after Text. The attribute layout therefore consumes
        // one extra number per comment, and the same seed gives different comments in the two
        // layouts after the first.
        std::snprintf(p, sizeof p, "<d p=\"%s,%d,%d,%u,%lld,0,%08x,%lld\">", number, mode, size, colour, sent,
                      static_cast<unsigned>(random.Next()), id);
        out += p;
        AppendXmlEscaped(text, out);
        out += "</d>\n";
    } else {
        const time_t seconds = static_cast<time_t>(sent);
        struct tm parts;
        // gmtime_r reads sent as UTC, so the printed time does not depend on the machine's time
        // zone.
        gmtime_r(&seconds, &parts);
        char times[32];
        std::strftime(times, sizeof times, "%Y-%m-%d %H:%M:%S", &parts);
        char head[224];
        std::snprintf(head, sizeof head,
                      "<data id=\"%lld\"><playTime>%s</playTime><message fontsize=\"%d\" color=\"%u\" mode=\"%d\">", id,
                      number, size, colour, mode);
        out += head;
        AppendXmlEscaped(text, out);
        out += "</message><times>";
        out += times;
        out += "</times></data>\n";
    }
}

// Output builds up in `out` and is handed to flush in blocks. flush must empty the block. If flush
// returns false, generation stops without the closing </i>. The result of the final flush is not
// checked here, so callers track failure themselves.
void Generate(const CommentFileOptions& options, const std::function<bool(std::string&)>& flush) {
    Random random(options.seed);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<i>\n";
    for (long index = 0; index < options.count; ++index) {
        AppendComment(options, random, index, out);
        // The check runs after each whole comment, so a block can run slightly past 1 MiB but
        // never splits a comment.
        if (out.size() >= (1 << 20) && !flush(out)) {
            return;
        }
    }
    out += "</i>\n";
    // With count 0 the loop is skipped and the file is just the declaration, "<i>" and "</i>".
    flush(out);
}

}  // namespace

std::string GenerateCommentFile(const CommentFileOptions& options) {
    std::string file;
    // The lambda moves each block into `file` and clears it, so Generate's buffer starts empty
    // again. It always returns true, so generation always runs to the end.
    Generate(options, [&](std::string& block) {
        file += block;
        block.clear();
        return true;
    });
    return file;
}

bool WriteCommentFile(const CommentFileOptions& options, const std::string& path) {
    // The deleter closes the file on the early return paths.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out) {
        return false;
    }
    bool ok = true;
    Generate(options, [&](std::string& block) {
        // Once a write comes up short, ok stays false and returning it stops Generate.
        ok = std::fwrite(block.data(), 1, block.size(), out.get()) == block.size();
        block.clear();
        return ok;
    });
    // release() hands the file to an explicit fclose so that its result counts. When ok is false,
    // the deleter closes the file instead.
    return ok && std::fclose(out.release()) == 0;
}

}  // namespace quorbel::bench
