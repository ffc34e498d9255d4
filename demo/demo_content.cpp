// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/demo_content.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "build_config.h"
#include "demo/demo_media.h"
#include "text/xml_escape.h"

namespace quorbel::demo {
namespace {

struct Part {
    std::string page;  // path of the part's page
    std::string optionValue;
    std::string name;
    std::string videoId;
};

// The multi-part video: one page per part, each with the option list of all parts.
const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = {
        {"/v/av1003/index_1.html", "index_1.html", "第1话 出发", "1031"},
        {"/v/av1003/index_2.html", "index_2.html", "第2话 相遇", "1032"},
        {"/v/av1003/index_3.html", "index_3.html", "第3话 告别", "1033"},
    };
    return parts;
}

constexpr char kSiteName[] = " - Tivok演示站";

std::string EscapeXml(const std::string& text) {
    std::string out;
    AppendXmlEscaped(text, out);
    return out;
}

// A small deterministic generator, so every start serves the same comments.
class Sequence {
  public:
    explicit Sequence(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next(uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

  private:
    uint32_t state_;
};

std::string SegmentPath(const std::string& videoId, int index) {
    return "/flv/" + videoId + "/" + std::to_string(index) + ".flv";
}

std::string PageHead(const std::string& titleLines) {
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n" +
           titleLines + "<link rel=\"stylesheet\" href=\"/css/v.css\" type=\"text/css\" />\n</head>\n<body>\n";
}

std::string NavigationRow(const std::string& host, const std::string& options) {
    return "<div class=\"z\"><table class=\"nav\"><tr>\n"
           "<td class=\"home\"><a href=\"http://" +
           host + "/\">Tivok主页</a></td>\n" + options + "</tr></table></div>\n";
}

std::string PageFoot() {
    return "<div class=\"info\">弹幕演示视频。视频与弹幕均为本机生成，不需要联网。</div>\n</body>\n</html>\n";
}

std::string PlayInfo(const std::string& host, const std::string& videoId, int segments, int segmentMs) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<video>\n<result>suee</result>\n"
        "<timelength>" +
        std::to_string(segments * segmentMs) + "</timelength>\n<src>400</src>\n";
    for (int i = 0; i < segments; ++i) {
        xml += "<durl>\n<order>" + std::to_string(i + 1) + "</order>\n<length>" + std::to_string(segmentMs) +
               "</length>\n"
               "<url><![CDATA[http://" +
               host + SegmentPath(videoId, i) + "]]></url>\n</durl>\n";
    }
    xml += "</video>\n";
    return xml;
}

// `making`: the sample video is still being made.
std::string IndexPage(const std::string& host, bool making) {
    std::string html =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Tivok演示站</title>\n"
        "</head>\n<body>\n<h1>Tivok演示站</h1>\n<p>本机上的演示站点：把下面任一地址复制到地址框，"
        "按开始即可下载弹幕与视频。</p>\n";
    if (making) {
        html += "<p>演示视频正在本机生成（首次启动时需要十几秒）；其间开始的下载会等它生成好再继续。</p>\n";
    }
    if (host != QUORBEL_COMMENT_SERVER || host != QUORBEL_PLAY_INFO_HOST) {
        html += "<p>本站不在程序默认的地址上：请在程序的“设置”里把“Tivok服务器地址”和“视频信息地址”都填成 <code>" +
                host + "</code>（quorbel-get 用 <code>--server " + host + " --play-info-host " + host +
                "</code>）。</p>\n";
    }
    html += "<ul>\n";
    for (const DemoPage& page : DemoPages()) {
        const std::string url = "http://" + host + page.path;
        html += "<li><a href=\"" + url + "\">" + EscapeXml(page.title) + "</a> <code>" + url + "</code></li>\n";
    }
    html += "</ul>\n</body>\n</html>\n";
    return html;
}

HttpResponse GbkPage(const std::string& utf8) {
    return HttpResponse::Text(ToGbk(utf8), "text/html");
}

HttpResponse StillMaking() {
    return HttpResponse::Status(503, "the video is still being made; try again in a moment\n")
        .Header("Retry-After", "10");
}

// The index-th of the files, or of `fallback` in turn where the files are fewer, once made; sent from the one copy
// the site holds.
HttpResponse SegmentAnswer(const PendingSegments& files, size_t index, const PendingSegments& fallback, bool ranges) {
    std::shared_ptr<const std::vector<std::string>> made = files.Wait(kVideoWait);
    if (made && index >= made->size()) {
        made = fallback.Wait(kVideoWait);
    }
    if (!made || made->empty()) {
        return StillMaking();
    }
    const std::string& bytes = (*made)[index % made->size()];
    HttpResponse segment = HttpResponse::Text("", "video/x-flv");
    segment.bodySize = bytes.size();
    segment.generator = [made, &bytes](uint64_t offset, char* buf, size_t n) {
        std::memcpy(buf, bytes.data() + offset, n);
    };
    return ranges ? segment.AcceptRanges() : segment;
}

}  // namespace

std::string ToGbk(const std::string& utf8) {
    iconv_t convert = iconv_open("GBK", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv cannot convert UTF-8 to GBK");
    }
    std::unique_ptr<void, int (*)(iconv_t)> owner(convert, &iconv_close);
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(convert, &in, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) {
            // The demo's own texts are all in GBK's repertoire; anything else is skipped as "?".
            if (outLeft == 0) {
                break;
            }
            *outAt++ = '?';
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}

const std::vector<DemoPage>& DemoPages() {
    static const std::vector<DemoPage> pages = [] {
        std::vector<DemoPage> list = {
            {"/v/av1001/", std::string("星空下的约定 第一话") + kSiteName, "1001", 1, false, kSampleClipSegments},
            {"/v/av1002/", std::string("旧播放器演示：猫与键盘") + kSiteName, "1002", 0, false, 2},
            {"/v/av1004/", std::string("直接地址演示") + kSiteName, "1004", 1, true, 1},
            {"/v/av1005/", std::string("弹幕压力测试") + kSiteName, kStressVideoId, 1, false, 3},
        };
        for (const Part& part : Parts()) {
            list.push_back(
                {part.page, std::string("多P演示合集") + kSiteName + " - " + part.name, part.videoId, 1, false, 2});
        }
        return list;
    }();
    return pages;
}

namespace {

const std::vector<std::string>& CommentTexts() {
    static const std::vector<std::string> texts = {
        "前方高能",
        "233333",
        "好看！",
        "第一次看到这么流畅的弹幕",
        "这里的配乐真好听",
        "哈哈哈哈哈",
        "合影留念",
        "awsl",
        "  缩进的一行",
        "第一行\n第二行",
        "结尾换行\n",
        "\n\n前面空两行",
        "<b>不是标签</b> & 符号",
        "",
        "   ",
        "全角　空格",
        "一条很长很长很长很长很长很长很长很长很长很长很长很长的弹幕，用来试试换道和截断",
        "Let's go!",
        "1\n2\n3",
        "弹幕护体",
    };
    return texts;
}

std::string CommentElement(int index, const std::string& playTime, int size, int colour, int mode,
                           const std::string& text, Sequence& random) {
    const uint32_t second = 7 + random.Next(50);
    const std::string times = "2009-12-" + std::to_string(20 + index % 10) +
                              " 23:" + std::to_string(10 + random.Next(50)) + ":" + (second < 10 ? "0" : "") +
                              std::to_string(second);
    return "<data id=\"" + std::to_string(100000 + index) + "\"><playTime>" + playTime +
           "</playTime><message fontsize=\"" + std::to_string(size) + "\" color=\"" + std::to_string(colour) +
           "\" mode=\"" + std::to_string(mode) + "\">" + EscapeXml(text) + "</message><times>" + times +
           "</times></data>\n";
}

// The sample page's texts: nothing blank or odd (the stress page has those).
const std::vector<std::string>& SampleTexts() {
    static const std::vector<std::string> texts = {
        "前方高能",
        "233333",
        "好看！",
        "第一次看到这么流畅的弹幕",
        "这里的配乐真好听",
        "哈哈哈哈哈",
        "合影留念",
        "awsl",
        "Let's go!",
        "弹幕护体",
        "画面好美",
        "这颜色绝了",
        "有人一起看吗",
        "来了来了",
        "打卡",
        "名场面预定",
        "看哭了",
        "声音好温柔",
        "这一段循环了十遍",
        "字幕组辛苦了",
        "前排",
        "太治愈了",
        "好想去这里",
        "已三连",
        "我又回来了",
        "这是什么神仙画面",
        "BGM是什么？",
        "一条很长的弹幕，看看它从右边飞到左边要多久",
    };
    return texts;
}

// What viewers of a real video of that many seconds type: a few comments a second, most of them white scrolling lines
// of the middle size (about 85 % scrolling), now and then one at the top or bottom, in colour, big or small; none
// that stays on screen for the whole video. A burst, where everyone writes at once, starts at each of `bursts` (in
// tenths of a second).
std::string PacedComments(const std::string& videoId, int playerKind, int seconds,
                          const std::vector<uint32_t>& bursts) {
    const std::vector<int> sizes = playerKind == 1 ? std::vector<int>{25, 25, 25, 25, 25, 25, 25, 25, 37, 15}
                                                   : std::vector<int>{24, 24, 24, 24, 24, 24, 24, 24, 35, 14};
    // Twenty draws: seventeen scrolling, two at the top, one at the bottom.
    const int top = playerKind == 1 ? 5 : 3;
    const int bottom = playerKind == 1 ? 4 : 2;
    std::vector<int> modes(17, 1);
    modes.insert(modes.end(), {top, top, bottom});
    const std::vector<int> colours = {16777215, 16777215, 16777215, 16777215, 16777215, 16777215,
                                      16777215, 16777215, 16711680, 65280,    16776960, 10066329};
    const std::vector<std::string> burst = {"前方高能", "高能预警！！！", "来了来了", "23333333", "名场面",
                                            "awsl",     "哈哈哈哈哈哈",   "弹幕护体", "前方高能"};
    const std::vector<std::string>& texts = SampleTexts();
    Sequence random(static_cast<uint32_t>(std::stoul(videoId)));
    // In tenths of a second, with the text to show.
    std::vector<std::pair<uint32_t, std::string>> comments;
    for (uint32_t second = 0; second < static_cast<uint32_t>(seconds); ++second) {
        for (uint32_t n = 1 + random.Next(5); n > 0; --n) {
            comments.emplace_back(second * 10 + random.Next(10),
                                  texts[random.Next(static_cast<uint32_t>(texts.size()))]);
        }
    }
    for (const uint32_t start : bursts) {
        for (int i = 0; i < 40; ++i) {
            comments.emplace_back(start + random.Next(30), burst[random.Next(static_cast<uint32_t>(burst.size()))]);
        }
    }
    std::stable_sort(comments.begin(), comments.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<information>\n";
    for (size_t i = 0; i < comments.size(); ++i) {
        const auto& [tenths, text] = comments[i];
        const std::string playTime = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        xml += CommentElement(static_cast<int>(i), playTime, sizes[random.Next(static_cast<uint32_t>(sizes.size()))],
                              colours[random.Next(static_cast<uint32_t>(colours.size()))],
                              modes[random.Next(static_cast<uint32_t>(modes.size()))], text, random);
    }
    xml += "</information>\n";
    return xml;
}

// A wall of comments over a short clip: lanes fill up, comments are cut and pushed back.
std::string DenseComments(const std::string& videoId, int playerKind) {
    // The current format's sizes (big, medium, small) and modes (scrolling below 4, bottom 4, top 5), or the old
    // format's (scrolling below 2, bottom 2, top 3); 20 and 30 are sizes of no class; the last mode is not shown.
    const std::vector<int> sizes =
        playerKind == 1 ? std::vector<int>{37, 25, 25, 25, 15, 20, 30} : std::vector<int>{35, 24, 24, 24, 14, 20, 30};
    const std::vector<int> modes =
        playerKind == 1 ? std::vector<int>{1, 1, 1, 2, 3, -1, 4, 5, 0, 7} : std::vector<int>{1, 1, 1, -1, 2, 3, 0, 4};
    const std::vector<int> colours = {16777215, 16777215, 16777215, 16711680, 65280, 255, 16776960, 0, 10066329};
    const std::vector<std::string>& texts = CommentTexts();
    Sequence random(static_cast<uint32_t>(std::stoul(videoId)));
    const int count = 300 + static_cast<int>(random.Next(120));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<information>\n";
    for (int i = 0; i < count; ++i) {
        // Play times over the first 14 seconds, tenths mostly, a few with more digits; bursts make lanes fill up.
        const uint32_t tenths = i % 37 < 6 ? 50 + random.Next(10) : random.Next(140);
        std::string playTime = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        if (i % 53 == 0) {
            playTime += "25";
        }
        const uint32_t second = 7 + random.Next(50);
        const std::string times = "2009-12-" + std::to_string(20 + i % 10) +
                                  " 23:" + std::to_string(10 + random.Next(50)) + ":" + (second < 10 ? "0" : "") +
                                  std::to_string(second);
        xml += "<data id=\"" + std::to_string(100000 + i) + "\"><playTime>" + playTime + "</playTime><message";
        xml += " fontsize=\"" + std::to_string(sizes[random.Next(static_cast<uint32_t>(sizes.size()))]) + "\"";
        xml += " color=\"" + std::to_string(colours[random.Next(static_cast<uint32_t>(colours.size()))]) + "\"";
        xml += " mode=\"" + std::to_string(modes[random.Next(static_cast<uint32_t>(modes.size()))]) + "\">";
        xml += EscapeXml(texts[random.Next(static_cast<uint32_t>(texts.size()))]);
        xml += "</message><times>" + times + "</times></data>\n";
    }
    xml += "</information>\n";
    return xml;
}

}  // namespace

std::string DemoComments(const std::string& videoId, int playerKind) {
    if (videoId == kStressVideoId) {
        return DenseComments(videoId, playerKind);
    }
    if (videoId == DemoPages().front().videoId) {
        return PacedComments(videoId, playerKind, kSampleClipSeconds, {420, 1180});
    }
    // A video of the demo segments lasts as long as they do; the large page's, of no set length, about as long.
    int seconds = 4 * kDemoSegmentSeconds;
    for (const DemoPage& page : DemoPages()) {
        if (page.videoId == videoId) {
            seconds = page.segmentCount * kDemoSegmentSeconds;
        }
    }
    return PacedComments(videoId, playerKind, seconds, {});
}

void InstallDemoSite(HttpServer& server, std::vector<std::string> segments, std::vector<std::string> sampleSegments,
                     SiteOptions site) {
    if (segments.empty()) {
        throw std::invalid_argument("the demo site needs at least one segment");
    }
    InstallDemoSite(
        server, std::make_shared<const PendingSegments>(std::move(segments)),
        sampleSegments.empty() ? nullptr : std::make_shared<const PendingSegments>(std::move(sampleSegments)), site);
}

void InstallDemoSite(HttpServer& server, std::shared_ptr<const PendingSegments> segments,
                     std::shared_ptr<const PendingSegments> clip, SiteOptions site) {
    const bool ranges = site.ranges;
    const std::string host = server.HostAndPort();
    server.Handle("/", [host, video = clip ? clip : segments](const HttpRequest&) {
        return HttpResponse::Text(IndexPage(host, !video->Ready()), "text/html; charset=utf-8");
    });

    // The sample page: new player, identifier in the player's address, segments from the play-info document.
    server.Serve("/v/av1001/",
                 GbkPage(PageHead("<title>星空下的约定 第一话 - Tivok演示站</title>\n") + NavigationRow(host, "") +
                         "<div id=\"player\">\n"
                         "<embed src=\"/newflvplayer/player.swf?id=1001\" type=\"application/x-shockwave-flash\"\n"
                         " width=\"950\" height=\"482\" allowfullscreen=\"true\" quality=\"high\"></embed>\n"
                         "</div>\n" +
                         PageFoot()));
    // The stress page: the sample's page with a wall of comments.
    server.Serve("/v/av1005/",
                 GbkPage(PageHead("<title>弹幕压力测试 - Tivok演示站</title>\n") + NavigationRow(host, "") +
                         "<div id=\"player\">\n"
                         "<embed src=\"/newflvplayer/player.swf?id=" +
                         kStressVideoId +
                         "\" type=\"application/x-shockwave-flash\"\n"
                         " width=\"950\" height=\"482\" allowfullscreen=\"true\" quality=\"high\"></embed>\n"
                         "</div>\n" +
                         PageFoot()));
    // The old player, with a title over three lines and a further query parameter after the identifier.
    server.Serve(
        "/v/av1002/",
        GbkPage(PageHead("<title>\n旧播放器演示：猫与键盘\n - Tivok演示站</title>\n") + NavigationRow(host, "") +
                "<div id=\"player\"><embed src=\"/flvplayer/tivokplayer.swf?id=1002&amp;autostart=true\"\n"
                " width=\"950\" height=\"482\"\n"
                " type=\"application/x-shockwave-flash\">\n</embed></div>\n" +
                PageFoot()));
    // A player that names its one file: no play-info request.
    server.Serve("/v/av1004/",
                 GbkPage(PageHead("<title>直接地址演示 - Tivok演示站</title>\n") + NavigationRow(host, "") +
                         "<embed src=\"/newflvplayer/player.swf?id=1004\" flashvars=\"file=http://" + host +
                         SegmentPath("1004", 0) + "\" width=\"950\" height=\"482\"></embed>\n" + PageFoot()));
    // The parts: the identifier in the player's parameters, the part named by the option list.
    std::string options = "<td class=\"parts\"><select id=\"dedepagetitles\" onchange=\"location.href=this.value\">\n";
    for (const Part& part : Parts()) {
        options += "<option value='" + part.optionValue + "'>" + part.name + "</option>\n";
    }
    options += "</select></td>\n";
    for (size_t i = 0; i < Parts().size(); ++i) {
        const Part& part = Parts()[i];
        const std::string page = PageHead("<title>多P演示合集 - Tivok演示站</title>\n") + NavigationRow(host, options) +
                                 "<embed src=\"/newflvplayer/player.swf\" flashvars=\"id=" + part.videoId +
                                 "\" width=\"950\" height=\"482\"></embed>\n" + PageFoot();
        server.Serve(part.page, GbkPage(page));
        if (i == 0) {
            server.Serve("/v/av1003/", GbkPage(page));
        }
    }

    const std::string& sampleId = DemoPages().front().videoId;
    size_t next = 0;
    for (const DemoPage& page : DemoPages()) {
        const bool fromClip = page.videoId == sampleId && clip;
        for (int i = 0; i < page.segmentCount; ++i) {
            const size_t index = fromClip ? static_cast<size_t>(i) : next++;
            server.Handle(SegmentPath(page.videoId, i),
                          [files = fromClip ? clip : segments, index, ranges, fallback = segments](const HttpRequest&) {
                              return SegmentAnswer(*files, index, *fallback, ranges);
                          });
        }
        // The new player's comment files begin with a byte-order mark and a line break, as the site's do.
        const std::string comments = DemoComments(page.videoId, page.playerKind);
        server.Serve("/newflvplayer/xmldata/" + page.videoId + "/comment_on.xml",
                     HttpResponse::Text("\xEF\xBB\xBF\r\n" + comments, "text/xml"));
        server.Serve("/flvplayer/xmldata/" + page.videoId + "/comment_on.xml",
                     HttpResponse::Text(comments, "text/xml"));
    }
    // The play-info service answers by the query's identifier.
    struct Video {
        std::string id;
        int segments;
        int segmentMs;
        std::shared_ptr<const PendingSegments> files;  // null: there at once
    };
    std::vector<Video> videos;
    if (site.largePageMib > 0) {
        constexpr int kLargeSegments = 4;
        const std::string id = "1009";
        server.Serve(kLargePagePath, GbkPage(PageHead("<title>大视频 - Tivok演示站</title>\n") +
                                             NavigationRow(host, "") + "<embed src=\"/newflvplayer/player.swf?id=" +
                                             id + "\" width=\"950\" height=\"482\"></embed>\n" + PageFoot()));
        // One body for every segment, sent from memory without a copy per request. A frame is about 9.3 KB.
        const int frames = static_cast<int>(site.largePageMib * 1024 * 1024 / kLargeSegments / 9300 + 1);
        const auto body = std::make_shared<const std::string>(SyntheticFlv(frames, 0));
        HttpResponse segment = HttpResponse::Text("", "video/x-flv");
        segment.generator = [body](uint64_t offset, char* buf, size_t n) {
            std::memcpy(buf, body->data() + offset, n);
        };
        segment.bodySize = body->size();
        for (int i = 0; i < kLargeSegments; ++i) {
            server.Serve(SegmentPath(id, i), ranges ? HttpResponse(segment).AcceptRanges() : segment);
        }
        server.Serve(kLargeSegmentPagePath,
                     GbkPage(PageHead("<title>大视频分段 - Tivok演示站</title>\n") + NavigationRow(host, "") +
                             "<embed src=\"/newflvplayer/player.swf?id=1010\" flashvars=\"file=http://" + host +
                             SegmentPath(id, 0) + "\" width=\"950\" height=\"482\"></embed>\n" + PageFoot()));
        for (const std::string& page : {id, std::string("1010")}) {
            server.Serve("/newflvplayer/xmldata/" + page + "/comment_on.xml",
                         HttpResponse::Text("\xEF\xBB\xBF\r\n" + DemoComments(page, 1), "text/xml"));
        }
        videos.push_back({id, kLargeSegments, frames * 100, nullptr});
    }
    for (const DemoPage& page : DemoPages()) {
        const bool fromClip = page.videoId == sampleId && clip;
        videos.push_back({page.videoId, page.segmentCount,
                          fromClip ? kSampleClipSeconds * 1000 / kSampleClipSegments : kDemoSegmentSeconds * 1000,
                          fromClip ? clip : segments});
    }
    server.Handle("/v_play.php", [host, videos](const HttpRequest& request) {
        for (const Video& video : videos) {
            if (request.query == "vid=" + video.id) {
                // The addresses are given only once the video is there, as a site gives them for a video it has.
                if (video.files && !video.files->Wait(kVideoWait)) {
                    return StillMaking();
                }
                return HttpResponse::Text(PlayInfo(host, video.id, video.segments, video.segmentMs), "text/xml");
            }
        }
        return HttpResponse::Status(404, "no such video");
    });
}

}  // namespace quorbel::demo
