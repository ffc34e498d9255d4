// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unreachable_site.h"

#include <gtest/gtest.h>

#include <string>

#include "demo/http_server.h"
#include "tests/support/recording_window.h"
#include "tests/support/refused_port.h"
#include "tests/support/temp_folder.h"

namespace quorbel {
namespace {

// A first start with no site at the server address says in the log which address it tried and what to do; with a
// site there it says nothing.
TEST(UnreachableSite, TheLogNamesTheAddressTriedOnlyWhenNothingAnswers) {
    testing::TempFolder folder;
    testing::RecordingWindow window;
    Session session(window, folder.Path());
    const testing::RefusedPort refused;
    const std::string nobody = "127.0.0.1:" + std::to_string(refused.Port());
    session.settings.Update([&](AppSettings& settings) { settings.serverAddress = nobody; });

    ReportUnreachableSite(session);
    const std::string log = session.reporting.LogText();
    EXPECT_NE(log.find("无法连接服务器 http://" + nobody + "/"), std::string::npos) << log;
    EXPECT_NE(log.find("quorbel-demo-site"), std::string::npos) << log;
    EXPECT_NE(log.find("Tivok服务器地址"), std::string::npos) << log;

    demo::HttpServer site;
    session.reporting.ClearLog();
    session.settings.Update([&](AppSettings& settings) { settings.serverAddress = site.HostAndPort(); });
    ReportUnreachableSite(session);
    EXPECT_EQ(session.reporting.LogText(), "");
}

}  // namespace
}  // namespace quorbel
