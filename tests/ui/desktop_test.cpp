// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop around the window does: Qt's own texts in Chinese, a message when nothing can open a video, the
// About box from a click on the banner, message box captions kept whole.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ui/control_ids.h"
#include "ui/desktop_shell.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

QMessageBox* ShownBox(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            return qobject_cast<QMessageBox*>(widget);
        }
    }
    return nullptr;
}

// PATH for the life of the object.
class ScopedPath {
  public:
    explicit ScopedPath(const QString& path) : old_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~ScopedPath() { qputenv("PATH", old_); }

  private:
    QByteArray old_;
};

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void qtsOwnButtonsSpeakChinese();
    void nothingToOpenAVideoWithIsTold_data();
    void nothingToOpenAVideoWithIsTold();
    void clickOnTheBannerOpensTheAboutBox();
    void longCaptionsWidenTheMessageBox();
};

void DesktopTest::qtsOwnButtonsSpeakChinese() {
    if (!InstallQtChineseTranslation(*qApp)) {
        QSKIP("Qt's Chinese translation (qt6-translations-l10n) is not installed");
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
}

void DesktopTest::nothingToOpenAVideoWithIsTold_data() {
    QTest::addColumn<QByteArray>("opener");  // the xdg-open on PATH; empty: none
    QTest::newRow("no xdg-open") << QByteArray();
    QTest::newRow("no program for the type") << QByteArray("#!/bin/sh\nexit 3\n");
    QTest::newRow("opening failed") << QByteArray("#!/bin/sh\nexit 4\n");
}

void DesktopTest::nothingToOpenAVideoWithIsTold() {
    QFETCH(QByteArray, opener);
    QTemporaryDir bin;
    if (!opener.isEmpty()) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(opener);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const ScopedPath path(bin.path());
    SystemDesktopShell().openFile("/saves/第1集.flv", "/saves");
    QTRY_VERIFY(ShownBox("nothingToOpenWithBox") != nullptr);
    QMessageBox* box = ShownBox("nothingToOpenWithBox");
    QVERIFY2(box->text().contains(QStringLiteral("/saves/第1集.flv")), qPrintable(box->text()));
    QVERIFY(box->text().contains(QStringLiteral("没有可以打开视频的程序")));
    box->close();
}

void DesktopTest::clickOnTheBannerOpensTheAboutBox() {
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    QString caption;
    QTimer::singleShot(0, [&caption] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            caption = box->windowTitle();
            box->close();
        }
    });
    QTest::mouseClick(fixture.window->findChild<QWidget*>(ControlName(ControlId::Banner)), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("关于 Quorbel"));
}

void DesktopTest::longCaptionsWidenTheMessageBox() {
    KeepMessageBoxCaptionsWhole(*qApp);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("一定要选是，否则保存不了视频字幕我可不负责哦~"),
                    QStringLiteral("/a 路径不存在，将要创建 "), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(box.sizeHint().width() < CaptionWidth(box));  // without the caption the box would be narrower
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY2(box.width() >= CaptionWidth(box),
                 qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(CaptionWidth(box))));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
