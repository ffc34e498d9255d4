#include "ui/guarded_application.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/quorbel_app.h"

#include <cstdio>

#include "app/worker_guard.h"

int main(int argc, char** argv) {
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
