// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/page_scan.h"

#include <functional>
#include <memory>

#include "net/http_transfer.h"
#include "net/http_transfer_rules.h"
#include "platform/diagnostics.h"
#include "text/encoding.h"

namespace quorbel {

namespace {

// The markers are matched with plain find on decoded lines, so case, quoting and spacing must be
// exactly as the page writes them.
constexpr std::string_view kTitleOpen = "<title>";
constexpr std::string_view kTitleClose = "</title>";
constexpr std::string_view kHomeLink = "主页</a>";
constexpr std::string_view kRowEnd = "</tr>";
constexpr std::string_view kOption = "<option value='";
constexpr std::string_view kOptionEnd = "</option>";
constexpr std::string_view kEmbed = "<embed ";
constexpr std::string_view kEmbedEnd = "</embed>";
constexpr std::string_view kFileParameter = "flashvars=\"file=";
constexpr std::string_view kOldPlayer = "src=\"/flvplayer/tivokplayer.swf";
constexpr std::string_view kSource = "src=\"";
constexpr std::string_view kIdQuery = "?id=";
constexpr std::string_view kAmpersand = "&amp;";
constexpr std::string_view kIdParameter = "flashvars=\"id=";

bool Contains(const std::string& text, std::string_view marker) {
    return text.find(marker) != std::string::npos;
}

// The text from `from` up to the next `end` marker; to the end of the text when there is none.
std::string UpTo(const std::string& text, size_t from, std::string_view end) {
    const size_t stop = text.find(end, from);
    // The length is stop - from: for "id=7&amp;x" from 3 with end "&amp;", stop is 4 and the
    // result is "7".
    return text.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
}

std::string TrimTrailingSpace(std::string text) {
    const size_t last = text.find_last_not_of(" \t\r\n\f\v");
    // A text of only whitespace has no such character, so npos erases from 0 and the result is
    // empty.
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

using NextLine = std::function<bool(std::string&)>;

// Reads lines until one contains the marker; false when the page ends first.
bool ReadUntil(const NextLine& next, std::string_view marker, std::string& line) {
    // The line that matched stays in `line`, so the caller goes on from it; a marker split across
    // two lines is never found.
    while (next(line)) {
        if (Contains(line, marker))
            return true;
    }
    return false;
}

// Starting with `collected`, appends lines without separator until the text contains the end marker. Only the
// part that a new line can complete is searched again: a page of many short lines without the marker must cost
// time in proportion to its length, not to its length squared.
bool CollectUntil(const NextLine& next, std::string_view end, std::string& collected) {
    std::string line;
    size_t searchFrom = 0;
    while (collected.find(end, searchFrom) == std::string::npos) {
        if (!next(line))
            return false;
        // The offset is taken before appending, because a marker can start in the last end.size()
        // - 1 bytes of the old text: with 10 bytes collected and "</title>" (8 bytes), the search
        // restarts at 3.
        searchFrom = collected.size() >= end.size() ? collected.size() - end.size() + 1 : 0;
        collected += line;
    }
    return true;
}

bool ScanTitle(const NextLine& next, VideoPageScan& result) {
    std::string collected;
    if (!ReadUntil(next, kTitleOpen, collected) || !CollectUntil(next, kTitleClose, collected))
        return false;
    // The collected text starts with the line holding "<title>", so this find always succeeds.
    const size_t begin = collected.find(kTitleOpen) + kTitleOpen.size();
    const size_t end = collected.find(kTitleClose);
    // If the first "</title>" comes before "<title>", as in "</title><title>", collecting stopped
    // there and the title is left empty.
    result.title = end < begin ? std::string() : collected.substr(begin, end - begin);
    return true;
}

bool ScanPartName(const NextLine& next, const std::string& pageUrl, VideoPageScan& result) {
    std::string line;
    if (!ReadUntil(next, kHomeLink, line))
        return false;
    // The check comes before reading, so the line with "</tr>" still has its options scanned;
    // reaching it without a match leaves the title unchanged and still succeeds.
    while (!Contains(line, kRowEnd)) {
        if (!next(line))
            return false;
        size_t at = line.find(kOption);
        while (at != std::string::npos) {
            const size_t valueBegin = at + kOption.size();
            const size_t quote = line.find('\'', valueBegin);
            if (quote == std::string::npos)
                break;  // an option cut off by the line end names no part
            const std::string value = line.substr(valueBegin, quote - valueBegin);
            // The first option whose value occurs anywhere in the page address is taken as this
            // part; its name is empty when no '>' or "</option>" follows on the same line.
            if (Contains(pageUrl, value)) {
                const size_t gt = line.find('>', quote);
                std::string name;
                if (gt != std::string::npos) {
                    const size_t end = line.find(kOptionEnd, gt + 1);
                    if (end != std::string::npos)
                        name = line.substr(gt + 1, end - gt - 1);
                }
                result.title += " - " + name;
                return true;
            }
            // Searching from the quote skips the option just examined.
            at = line.find(kOption, quote);
        }
    }
    return true;
}

bool ScanPlayer(const NextLine& next, std::string& player) {
    // The player text runs from the "<embed " line through the "</embed>" line, joined without
    // separators.
    return ReadUntil(next, kEmbed, player) && CollectUntil(next, kEmbedEnd, player);
}

// False when the player names no video.
bool ScanParameters(const std::string& player, VideoPageScan& result) {
    const size_t file = player.find(kFileParameter);
    if (file != std::string::npos) {
        std::string value = UpTo(player, file + kFileParameter.size(), "\"");
        if (player.find('"', file + kFileParameter.size()) == std::string::npos)
            value.clear();
        const size_t http = value.find("http://");
        if (http != std::string::npos)
            value.erase(0, http);
        result.fileUrl = TrimTrailingSpace(std::move(value));
    }
    result.playerKind = Contains(player, kOldPlayer) ? 0 : 1;
    // Set once the parameters are reached, even when no id follows; ScanVideoPage uses it to tell
    // a page cut short from a player without a video.
    result.playerKindFound = true;

    const size_t source = player.find(kSource);
    const size_t query = source == std::string::npos ? std::string::npos : player.find(kIdQuery, source);
    if (query != std::string::npos) {
        const size_t begin = query + kIdQuery.size();
        result.videoId =
            Contains(player.substr(begin), kAmpersand) ? UpTo(player, begin, kAmpersand) : UpTo(player, begin, "\"");
        return true;
    }
    const size_t idParameter = player.find(kIdParameter);
    if (idParameter != std::string::npos) {
        result.videoId = UpTo(player, idParameter + kIdParameter.size(), "\"");
        return true;
    }
    return false;
}

}  // namespace

TransferResult ScanVideoPage(TransferFaultBox& faults, const SiteConfig& site, const std::string& pageUrl,
                             VideoPageScan& result) {
    result = VideoPageScan();
    // One session serves every attempt; the retry rule allows four attempts in all.
    HttpSession session(TransferTimeouts::ForPages(site));
    RetryRule retry(faults, kPageScanCaption, pageUrl);
    for (;;) {
        try {
            const std::unique_ptr<HttpResponse> page = session.Open(pageUrl, CachePolicy::Allowed);
            if (!page) {
                Diagnostic(DiagnosticKind::kLine, "open url %s error!!", pageUrl.c_str());
                // An address that cannot be served is not retried.
                return TransferResult::Failed;
            }
            page->Limit(kMaxAnswerLine, kMaxLineAnswer, "网页过大：超过16MiB，或有一行超过1MiB");
            // The lambda holds `page` by reference, so it must not outlive this attempt.
            const PageLineSource nextRaw = [&](std::string& raw) { return page->ReadLine(raw); };
            const TransferResult scanned = ScanPageLines(nextRaw, CharsetOf(page->ContentType()), pageUrl, result);
            // The status is recorded even when the scan failed, so the caller can tell an error
            // page from a broken one.
            result.status = page->StatusCode();
            if (scanned == TransferResult::Failed && !result.playerKindFound) {
                Diagnostic(DiagnosticKind::kLine, "read %s error.", pageUrl.c_str());
            }
            return scanned;
        } catch (const TransferError& error) {
            // A page cut off midway says nothing about the page: the next attempt reads it from its start, as the
            // comment download does.
            result = VideoPageScan();
            if (!retry.Retry(error))
                return TransferResult::Aborted;
        }
    }
}

TransferResult ScanPageLines(const PageLineSource& nextRawLine, const std::string& charset, const std::string& pageUrl,
                             VideoPageScan& result) {
    result = VideoPageScan();
    // A response that names no charset is read as GBK.
    const std::string lineCharset = charset.empty() ? std::string("GBK") : charset;
    std::string raw;
    // `raw` is captured by reference and reused for every line, so each read overwrites the
    // previous raw line.
    const NextLine next = [&](std::string& line) {
        if (!nextRawLine(raw))
            return false;
        line = DecodeToUtf8(raw, lineCharset);
        return true;
    };

    std::string player;
    // All sections read from one forward-only stream of lines, so they must run in page order:
    // title, then part name, then player.
    if (!ScanTitle(next, result) || !ScanPartName(next, pageUrl, result) || !ScanPlayer(next, player)) {
        return TransferResult::Failed;
    }
    return ScanParameters(player, result) ? TransferResult::Ok : TransferResult::Failed;
}

}  // namespace quorbel
