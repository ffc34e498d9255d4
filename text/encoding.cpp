// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace quorbel {
namespace {

// U+FFFD; every decoder here emits it for input it cannot read, and the UTF-8 writer turns it into
// the three bytes EF BF BD.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[pos]; advances pos; returns kReplacement (consuming one byte) when invalid.
char32_t DecodeUtf8At(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong two-byte forms, so the two-byte range begins at C2.
    // Leads from F5 upward would pass U+10FFFF and fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is é.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and surrogates are
    // refused. Only one byte is consumed, so the next byte is tried as a fresh lead.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

void AppendCodePointAsUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// A charset name iconv does not know is retried as GBK; null comes back only when GBK cannot be
// opened either.
IconvHandle OpenDecoder(std::string_view charset) {
    iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = iconv_open("UTF-8", "GBK");
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    return IconvHandle(cd);
}

}  // namespace

void AppendUtf8AsUtf16(std::string_view text, std::u16string& out) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Runs of ASCII are the common case in comment files and addresses.
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++pos;
            continue;
        }
        const char32_t cp = DecodeUtf8At(text, pos);
        // Code points from U+10000 are split into a pair: U+1F600 minus 0x10000 is 0xF600, giving
        // D800+0x3D = D83D and DC00+0x200 = DE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    AppendUtf8AsUtf16(text, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate joins only with an immediately following low one: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i skips the low half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendCodePointAsUtf8(cp, out);
    }
    return out;
}

// An invalid sequence yields kReplacement after consuming one byte, while a real U+FFFD consumes
// three, so the byte count tells them apart.
bool IsValidUtf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t before = pos;
        if (DecodeUtf8At(bytes, pos) == kReplacement) {
            // U+FFFD itself is valid and three bytes long.
            if (pos - before != 3) {
                return false;
            }
        }
    }
    return true;
}

std::string DecodeToUtf8(std::string_view bytes, std::string_view charset) {
    std::string out;
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Text with no byte at or above 0x80 is returned unchanged whatever charset was named, and no
    // converter is opened.
    if (ascii) {
        return std::string(bytes);
    }
    IconvHandle decoder = OpenDecoder(charset);
    if (!decoder) {
        for (char c : bytes) {
            AppendCodePointAsUtf8(static_cast<unsigned char>(c) < 0x80 ? c : kReplacement, out);
        }
        return out;
    }
    out.reserve(bytes.size() * 3 / 2 + 4);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(decoder.get(), &in, &inLeft, &outPtr, &outLeft);
        // Whatever iconv wrote is kept before its return code is examined, including output
        // converted before an error. On E2BIG the loop drains the full buffer and resumes where
        // iconv stopped.
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (a sequence cut at the end): one replacement character per bad byte.
        AppendCodePointAsUtf8(kReplacement, out);
        ++in;
        --inLeft;
        // The call with null buffers puts the converter back in its initial state, so the byte
        // after the skipped one starts a fresh sequence.
        iconv(decoder.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string DecodeOwnFileLine(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : DecodeToUtf8(bytes, "GBK");
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string CutUtf8(std::string_view text, size_t max) {
    if (text.size() <= max) {
        return std::string(text);
    }
    size_t end = max;
    // Backs up over continuation bytes so the cut falls before a lead byte: for 61 C3 A9 with max
    // 2, text[2] is A9, end becomes 1 and only "a" is kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

}  // namespace quorbel
