// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/guarded_application.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/quorbel_app.h"

#include <cstdio>
#include <cstring>

#include "app/worker_guard.h"
#include "platform/program_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: quorbel [OPTION]\n"
    "Opens the window of Quorbel: paste the address of a video page into the address box and press 开始下载 to\n"
    "download its comments (and its video) and convert the comments into an SSA subtitle file.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work without a display.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        quorbel::PrintProgramVersion("quorbel");
        return 0;
    }
    try {
        quorbel::GuardedApplication application(argc, argv);
        QApplication::setDesktopFileName(QStringLiteral("org.quorbel.quorbel"));
        quorbel::InstallQtChineseTranslation(application);
        quorbel::KeepMessageBoxCaptionsWhole(application);
        return quorbel::CQuorbelApp(quorbel::CQuorbelApp::SystemEnvironment()).InitInstance();
    } catch (...) {
        std::fprintf(stderr, "quorbel: %s\n", quorbel::CurrentExceptionText().c_str());
        return 1;
    }
}
