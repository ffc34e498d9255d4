#include <QApplication>

#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/quorbel_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("org.quorbel.quorbel"));
    quorbel::InstallQtChineseTranslation(application);
    quorbel::KeepMessageBoxCaptionsWhole(application);
    return quorbel::CQuorbelApp(quorbel::CQuorbelApp::SystemEnvironment()).InitInstance();
}
