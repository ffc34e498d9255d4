// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/guarded_application.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/quorbel_app.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "app/worker_guard.h"
#include "platform/program_version.h"

namespace {

// This text is printed for --help.
constexpr char kUsage[] =
    "Usage: quorbel [OPTION] [ADDRESS...]\n"
    "Opens the window of Quorbel: paste the address of a video page into the address box and press 开始下载 to\n"
    "download its comments (and its video) and convert the comments into an SSA subtitle file. Each ADDRESS\n"
    "given, or dropped on the window, is added to the running list as ↑添加↑ adds one.\n"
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
        // Addresses from the command line are added to the environment that the application starts
        // with.
        quorbel::CQuorbelApp::Environment environment = quorbel::CQuorbelApp::SystemEnvironment();
        // What is left once Qt has taken its own options.
        const QStringList arguments = QCoreApplication::arguments();
        // Index 0 is the program. Each argument that does not start with '-' becomes an address,
        // converted to UTF-8 by toStdString.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].startsWith(QLatin1Char('-'))) {
                environment.addresses.push_back(arguments[i].toStdString());
            }
        }
        // The return of InitInstance becomes the process's exit status.
        return quorbel::CQuorbelApp(std::move(environment)).InitInstance();
    } catch (...) {
        std::fprintf(stderr, "quorbel: %s\n", quorbel::CurrentExceptionText().c_str());
        return 1;
    }
}
