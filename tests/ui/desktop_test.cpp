// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop around the window does: Qt's own texts in Chinese, a message when nothing can open a video, the
// About box from a click on the banner, message box captions kept whole.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "net/transfer_fault_text.h"
#include "ui/control_ids.h"
#include "ui/desktop_shell.h"
#include "ui/message_box_caption.h"
#include "ui/qt_translation.h"
#include "ui/task_pages.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// Returns the first visible top-level widget with that object name, cast to QMessageBox. The
// result is null when there is none or it is not a message box.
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
    // The old PATH is read before the new one is set, so the destructor puts it back when the test
    // scope ends.
    explicit ScopedPath(const QString& path) : old_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~ScopedPath() { qputenv("PATH", old_); }

  private:
    QByteArray old_;
};

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows its namesake
// runs once each.
class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void qtsOwnButtonsSpeakChinese();
    void nothingToOpenAVideoWithIsTold_data();
    void nothingToOpenAVideoWithIsTold();
    void clickOnTheBannerOpensTheAboutBox();
    void playWithCommentsStartsAPlayerWithTheSubtitle_data();
    void playWithCommentsStartsAPlayerWithTheSubtitle();
    void longCaptionsWidenTheMessageBox();
    void transferErrorsReadInChinese_data();
    void transferErrorsReadInChinese();
};

void DesktopTest::qtsOwnButtonsSpeakChinese() {
    // Returns false when Qt's Chinese translation cannot be loaded, and the test then skips
    // instead of failing.
    if (!InstallQtChineseTranslation(*qApp)) {
        QSKIP("Qt's Chinese translation (qt6-translations-l10n) is not installed");
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QVERIFY(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
    // The file dialogs' type column: a folder, which Qt's translation lacks, and a file type named by the MIME
    // database, whatever the desktop's locale.
    QTemporaryDir folder;
    // The type column's text comes from QFileIconProvider. The empty a.flv is typed from its name
    // alone.
    const QFileIconProvider types;
    QCOMPARE(types.type(QFileInfo(folder.path())), QStringLiteral("文件夹"));
    QFile video(folder.filePath(QStringLiteral("a.flv")));
    QVERIFY(video.open(QIODevice::WriteOnly));
    video.close();
    QCOMPARE(types.type(QFileInfo(video.fileName())), QStringLiteral("Flash 视频"));
}

void DesktopTest::nothingToOpenAVideoWithIsTold_data() {
    // Empty opener means no xdg-open at all. Otherwise the bytes are a shell script whose exit
    // code the shell sees.
    QTest::addColumn<QByteArray>("opener");  // the xdg-open on PATH; empty: none
    QTest::addColumn<bool>("folder");        // opening a folder, not a video
    QTest::addColumn<QString>("told");
    const QString noVideoProgram = QStringLiteral("没有可以打开视频的程序");
    QTest::newRow("no xdg-open") << QByteArray() << false << noVideoProgram;
    QTest::newRow("no program for the type") << QByteArray("#!/bin/sh\nexit 3\n") << false << noVideoProgram;
    QTest::newRow("opening failed") << QByteArray("#!/bin/sh\nexit 4\n") << false << noVideoProgram;
    QTest::newRow("folder, no xdg-open") << QByteArray() << true << QStringLiteral("没有可以打开文件夹的程序");
    QTest::newRow("folder that cannot be opened")
        << QByteArray("#!/bin/sh\nexit 4\n") << true << QStringLiteral("无法打开文件夹");
}

void DesktopTest::nothingToOpenAVideoWithIsTold() {
    QFETCH(QByteArray, opener);
    QFETCH(bool, folder);
    QFETCH(QString, told);
    QTemporaryDir bin;
    // The script is made executable for its owner only. PATH is then set to this one folder, so
    // when opener is empty no xdg-open can be found.
    if (!opener.isEmpty()) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(opener);
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const ScopedPath path(bin.path());
    // A folder that exists, so that only xdg-open can fail on it.
    QTemporaryDir saves;
    // The folder really exists, while the video path /saves/第1集.flv is never made. Either way the
    // box must name the path it tried.
    QVERIFY(QDir(saves.path()).mkdir(QStringLiteral("第1季")));
    const std::string target =
        folder ? QDir(saves.path()).filePath(QStringLiteral("第1季")).toStdString() : "/saves/第1集.flv";
    if (folder) {
        SystemDesktopShell().openFolder(target);
    } else {
        SystemDesktopShell().openFile(target, "/saves");
    }
    // QTRY_VERIFY keeps processing events until the box is visible or the timeout ends.
    QTRY_VERIFY(ShownBox("nothingToOpenWithBox") != nullptr);
    QMessageBox* box = ShownBox("nothingToOpenWithBox");
    QVERIFY2(box->text().contains(QString::fromStdString(target)), qPrintable(box->text()));
    QVERIFY2(box->text().contains(told), qPrintable(box->text()));
    box->close();
}

void DesktopTest::clickOnTheBannerOpensTheAboutBox() {
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    QString caption;
    // Queued before the click. If the About box runs its own modal loop, the timer fires inside
    // it, records the title and closes the box so that mouseClick can return.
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
    // The sizeHint comparison shows the caption alone drives the widening. After show, the width
    // is polled until KeepMessageBoxCaptionsWhole has widened the box to at least CaptionWidth.
    QVERIFY(box.sizeHint().width() < CaptionWidth(box));  // without the caption the box would be narrower
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY2(box.width() >= CaptionWidth(box),
                 qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(CaptionWidth(box))));
}

void DesktopTest::playWithCommentsStartsAPlayerWithTheSubtitle_data() {
    QTest::addColumn<QStringList>("players");  // fake players on PATH, each recording its arguments
    QTest::addColumn<QString>("video");        // the video file the task left beside its comments
    QTest::addColumn<QString>("started");      // what was started, one argument a line ("{F}" the save folder)
    QTest::addColumn<QString>("box");          // the message box shown, if any
    // The save name holds a space, quotes and $. Any shell splitting or expansion would change the
    // recorded lines, which must match argument for argument.
    const QString ssa = QStringLiteral("--sub-file={F}/弹幕 '1' $x.xml.ssa\n");
    // Rows give the order of choice: mpv before vlc, and vlc before mplayer. mplayer gets -sub
    // instead of --sub-file. An mkv goes without the .ssa, and with no player it goes to xdg-open.
    // A missing player for an flv, or a missing video, shows a box.
    QTest::newRow("mpv first") << QStringList{"mpv", "vlc"} << "flv"
                               << "mpv\n" + ssa + "{F}/弹幕 '1' $x.flv\n"
                               << QString();
    QTest::newRow("vlc") << QStringList{"vlc", "mplayer"} << "flv"
                         << "vlc\n" + ssa + "{F}/弹幕 '1' $x.flv\n"
                         << QString();
    QTest::newRow("mplayer takes -sub") << QStringList{"mplayer"} << "flv"
                                        << "mplayer\n-sub\n{F}/弹幕 '1' $x.xml.ssa\n{F}/弹幕 '1' $x.flv\n"
                                        << QString();
    QTest::newRow("an mkv carries its comments") << QStringList{"mpv"} << "mkv"
                                                 << "mpv\n{F}/弹幕 '1' $x.mkv\n"
                                                 << QString();
    QTest::newRow("no player: the mkv alone") << QStringList{} << "mkv"
                                              << "xdg-open\n{F}/弹幕 '1' $x.mkv\n"
                                              << QString();
    QTest::newRow("no player") << QStringList{} << "flv" << QString() << "noSubtitlePlayerBox";
    QTest::newRow("no video") << QStringList{"mpv"} << QString() << QString() << "noVideoToPlayBox";
}

// 播放（带弹幕） in the finished list's menu, with fake players on PATH: arguments reach the player one by one,
// never through a shell, and a missing player or video is told.
void DesktopTest::playWithCommentsStartsAPlayerWithTheSubtitle() {
    QFETCH(QStringList, players);
    QFETCH(QString, video);
    QFETCH(QString, started);
    QFETCH(QString, box);
    QTemporaryDir bin, saves;
    const QString record = bin.filePath(QStringLiteral("record"));
    // Each fake player writes its own name, then one argument per line, to record.part and then
    // moves it to record. This way record only appears once it is complete, which the QTRY below
    // waits on.
    for (const QString& name : players + QStringList{QStringLiteral("xdg-open")}) {
        QFile script(bin.filePath(name));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n{ echo %1; for a; do printf '%s\\n' \"$a\"; done; } > '%2.part'\n"
                                    "/bin/mv '%2.part' '%2'\n")
                         .arg(name, record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const ScopedPath path(bin.path());
    const QString name = QStringLiteral("弹幕 '1' $x");
    // An empty name stands for no video; the || skips opening it.
    for (const QString& file : {name + QStringLiteral(".xml.ssa"), video.isEmpty() ? QString() : name + "." + video}) {
        QFile made(saves.filePath(file));
        QVERIFY(file.isEmpty() || made.open(QIODevice::WriteOnly));
    }

    auto log = std::make_shared<ActionLog>();
    // The window gets recording actions but the real SystemDesktopShell, so the player is started
    // through PATH.
    CQuorbelDlg window(saves.path().toStdString(), SiteConfig{}, RecordingActions(log), SystemDesktopShell());
    window.State().tasks.WithLock([&](TaskListsData& data) {
        TaskRecord task;
        task.pageUrl = "http://127.0.0.1:8790/v/av1001/";
        task.saveName = name.toStdString();
        task.saveFolder = saves.path().toStdString();
        task.partUrls = {"http://127.0.0.1:8790/flv/1001/0.flv"};
        data.finishedTasks.push_back(task);
    });
    window.RefreshTaskView(TaskView::Finished);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Tab index 1 is the one holding the finished list in this window.
    window.findChild<QTabWidget*>(ControlName(ControlId::TabControl))->setCurrentIndex(1);
    auto* list = window.findChild<QTableView*>(ControlName(TaskListId::Finished));
    QVERIFY(list != nullptr);

    bool played = false;
    // Fires 50 ms later, while the context menu opened by the signal below is showing. It triggers
    // the action found by object name and closes the menu. played stays false if no menu or action
    // appeared.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (auto* action = menu->findChild<QAction*>(QStringLiteral("playWithCommentsAction"))) {
                QCOMPARE(action->text(), QStringLiteral("播放（带弹幕）"));
                played = true;
                action->trigger();
            }
            menu->close();
        }
    });
    emit list->customContextMenuRequested(list->visualRect(list->model()->index(0, 2)).center());
    QVERIFY(played);
    // For a box row: wait for the box, close it, then wait 200 ms more and check that no player
    // wrote a record.
    if (!box.isEmpty()) {
        QTRY_VERIFY(ShownBox(box.toLatin1().constData()) != nullptr);
        ShownBox(box.toLatin1().constData())->close();
        QTest::qWait(200);
        QVERIFY(!QFile::exists(record));
        return;
    }
    QTRY_VERIFY(QFile::exists(record));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // {F} is replaced by the save folder, so the expected lines match the real paths passed.
    QCOMPARE(QString::fromUtf8(recorded.readAll()), QString(started).replace(QStringLiteral("{F}"), saves.path()));
}

void DesktopTest::transferErrorsReadInChinese_data() {
    QTest::addColumn<QString>("error");  // libcurl's text, or the transfer's own
    QTest::addColumn<QString>("told");
    // Known libcurl texts map to their own messages, anything unrecognised falls back to a general
    // failure line, and text already in Chinese passes through unchanged.
    QTest::newRow("status") << "The requested URL returned error: 404"
                            << "服务器返回了错误 404，没有给出文件。";
    QTest::newRow("refused") << "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused"
                             << "无法连接到服务器，请检查服务器地址和网络。";
    QTest::newRow("no such host") << "Could not resolve host: nowhere.invalid"
                                  << "找不到服务器：地址中的主机名无法解析。";
    QTest::newRow("stalled") << "Operation too slow. Less than 1024 bytes/sec transferred the last 60 seconds"
                             << "网络太慢，传输停滞了。";
    QTest::newRow("cut off") << "transfer closed with 100 bytes remaining to read"
                             << "下载不完整：连接中途断开。";
    QTest::newRow("reset") << "Recv failure: Connection reset by peer"
                           << "连接被服务器断开。";
    QTest::newRow("unknown") << "Something else"
                             << "网络传输失败。";
    QTest::newRow("already Chinese") << "视频分段超过了服务器所说的长度"
                                     << "视频分段超过了服务器所说的长度";
}

void DesktopTest::transferErrorsReadInChinese() {
    QFETCH(QString, error);
    QFETCH(QString, told);
    QCOMPARE(QString::fromStdString(TransferFaultText(error.toStdString())), told);
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
