#include <QApplication>

#include "ui/quorbel_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return quorbel::CQuorbelApp(quorbel::CQuorbelApp::SystemEnvironment()).InitInstance();
}
