// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unreachable_site.h"

#include "build_config.h"
#include "net/site_probe.h"

namespace quorbel {
namespace {

// Upper bound, in milliseconds, that the start-up probe waits for the server before it counts as
// unreachable.
constexpr long kProbeTimeoutMs = 3000;

}  // namespace

void ReportUnreachableSite(Session& session) {
    const std::string address = session.settings.Get().serverAddress;
    // A site that answers within the timeout leaves the log untouched.
    if (SiteAnswers(address, kProbeTimeoutMs)) {
        return;
    }
    // The message names the tried address as an http URL and ends each line with CRLF.
    session.reporting.AppendLog("无法连接服务器 http://" + address +
                                "/ 。\r\n要试用，请在终端运行 quorbel-demo-site 启动演示站点（地址 " QUORBEL_DEMO_HOST
                                "）；\r\n要使用其他站点，请在“设置”中修改 Tivok服务器地址。\r\n");
}

}  // namespace quorbel
