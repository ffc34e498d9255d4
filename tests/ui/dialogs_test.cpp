// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "find_widget.h"
#include "platform/program_files_lock.h"
#include "settings/settings_file.h"
#include "ui/config_dialog.h"
#include "ui/download_options_dialog.h"
#include "ui/file_name_confirm_dialog.h"
#include "ui/flv_sub_join_dialog.h"
#include "ui/quorbel_app.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// Clicks the push button that Find returns for this object name. QTest::mouseClick delivers the
// click synchronously: if the button opens a dialog with exec, Click returns only after that
// dialog closes. So any answer to that dialog must be armed before the click.
void Click(QWidget* parent, const QString& name) {
    QTest::mouseClick(Find<QPushButton>(parent, name), Qt::LeftButton);
}

// Answers the next modal dialog (a dialog opened with exec) once it is up.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
    // The timer has no parent and lives on the heap because the caller goes straight into a
    // blocking click. The timer polls every 10 ms from inside the dialog's nested event loop, and
    // then deletes itself through deleteLater.
    auto* poll = new QTimer;
    // answer is captured by value so the lambda keeps its own copy. Anything answer captures by
    // reference stays alive because the caller is still blocked in the click that opened the
    // dialog.
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks that come before the dialog is up find no modal widget and simply wait for the
        // next tick.
        if (modal == nullptr) {
            return;
        }
        // The timer is stopped before answer runs, so it answers exactly one dialog. If answer
        // opens further modal dialogs, this timer does not pick them up.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}

// The same for a dialog shown without owner, found by its object name.
void WhenTopLevelOpens(const char* name, std::function<void(QWidget*)> answer) {
    // There is no active modal widget to ask for here. Instead, each tick scans the top-level
    // widgets for the wanted object name.
    auto* poll = new QTimer;
    const QString wanted = QString::fromLatin1(name);
    QObject::connect(poll, &QTimer::timeout, [poll, answer, wanted] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // A widget with the wanted name that is not yet shown, or is left hidden, is skipped.
            // Only a visible one is answered.
            if (widget->objectName() == wanted && widget->isVisible()) {
                poll->stop();
                poll->deleteLater();
                // Returning right after the answer ends the scan, so at most one widget is
                // answered per timer.
                answer(widget);
                return;
            }
        }
    });
    poll->start(10);
}

// Returns the column-0 text of each top-level item in display order. An empty tree gives an empty
// list.
QStringList Rows(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        rows << list->topLevelItem(i)->text(0);
    }
    return rows;
}

}  // namespace

// Each private slot runs as its own test case under QTEST_MAIN. Most slots build a fresh
// WindowFixture and drive dialogs against the window's Session.
class DialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void settingsRoundTrip();
    void cancelDropsTheChanges();
    void presetIsSavedAndPicked();
    void missingSaveFolderIsAskedFor();
    void nameDialogStoresOnlyOnOk();
    void joinDialogMovesTheSelectedFile();
    void joinDialogAddsChosenFilesAndStartsTheJoin();
    void secondInstanceIsRefused();
    void downloadOptionsAreStoredBesideTheOtherOptions();
    void settingsAreWrittenAtOkNotAtCancel();
    void optionsDialogsFollowTheSettingsDialog_data();
    void optionsDialogsFollowTheSettingsDialog();
};

void DialogsTest::settingsRoundTrip() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    const std::string folder = fixture.folder.path().toStdString();
    // The save folder is set to an existing folder so that OK does not stop at the missing-folder
    // question checked in missingSaveFolderIsAskedFor.
    state.settings.Update([&](AppSettings& settings) { settings.defaultSaveFolder = folder; });
    CConfigDialog dialog(state, fixture.window.get());
    dialog.show();
    auto* displayTime = Find<QSlider>(&dialog, ControlName(ConfigControl::DisplayTime));
    // The slider counts tenths of a second. 30 is 3.0 s, and the range 20..100 spans 2.0 s to 10.0
    // s.
    QCOMPARE(displayTime->value(), 30);
    QCOMPARE(displayTime->minimum(), 20);
    QCOMPARE(displayTime->maximum(), 100);
    QCOMPARE(Find<QPushButton>(&dialog, ControlName(ConfigControl::FontButton))->text(), QStringLiteral("字体:宋体"));
    displayTime->setValue(47);
    // The tooltip follows the slider: 47 tenths shows as "4.7s".
    QCOMPARE(displayTime->toolTip(), QStringLiteral("4.7s"));
    // DisplayTimeTip is static, so the same formatting can be checked without a dialog: 35 gives
    // "3.5s".
    QCOMPARE(CConfigDialog::DisplayTimeTip(35), QStringLiteral("3.5s"));
    Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingMedium))->setValue(9);
    Find<QCheckBox>(&dialog, ControlName(ConfigControl::DownloadVideo))->setChecked(false);
    // OldFormat is the inverse of newFormat. Checking it stores newFormat 0.
    Find<QCheckBox>(&dialog, ControlName(ConfigControl::OldFormat))->setChecked(true);
    Find<QLineEdit>(&dialog, ControlName(ConfigControl::ServerAddress))->setText(QStringLiteral("127.0.0.1:9999"));
    Click(&dialog, ControlName(DialogButton::Ok));

    const AppSettings stored = state.settings.Get();
    // The slider's 47 tenths are stored as 4.7 seconds. QCOMPARE compares doubles with a fuzzy
    // comparison.
    QCOMPARE(stored.displayTime, 4.7);
    QCOMPARE(stored.spacingMedium, 9);
    QCOMPARE(stored.downloadVideo, 0);
    QCOMPARE(stored.newFormat, 0);
    QCOMPARE(stored.serverAddress, std::string("127.0.0.1:9999"));
    // convertScrolling was left untouched, so it must still read 1 after OK.
    QCOMPARE(stored.convertScrolling, 1);
}

void DialogsTest::cancelDropsTheChanges() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    // A snapshot of the whole AppSettings is taken before the dialog opens, and the test compares
    // it with operator== after Cancel.
    const AppSettings before = state.settings.Get();
    CConfigDialog dialog(state, fixture.window.get());
    dialog.show();
    Find<QSlider>(&dialog, ControlName(ConfigControl::DisplayTime))->setValue(80);
    Find<QCheckBox>(&dialog, ControlName(ConfigControl::ConvertScrolling))->setChecked(false);
    // A folder that does not exist is typed as well. If Cancel went on to the missing-folder
    // question, that modal box would block the click and the test would hang.
    Find<QLineEdit>(&dialog, ControlName(ConfigControl::SaveFolder))->setText(QStringLiteral("/nowhere/at/all"));
    Click(&dialog, ControlName(DialogButton::Cancel));
    QVERIFY(state.settings.Get() == before);
}

void DialogsTest::presetIsSavedAndPicked() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    const QDir folder(fixture.folder.path());
    // Two presets are written under the names the dialog proposes, ending in 1 and 2. The next
    // proposal must therefore end in 3.
    for (const char* name : {"当前配置1.tcfg", "当前配置2.tcfg"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The preset body has one value per CRLF-terminated line. Reading these two files only
        // adds them to the preset list.
        file.write("1.23\r\n1\r\n1\r\n1\r\n0\r\n1\r\n1\r\n宋体\r\n2\r\n1\r\n1\r\n3.000000\r\n");
    }
    const AppSettings before = state.settings.Get();
    CConfigDialog dialog(state, fixture.window.get());
    dialog.show();
    auto* presets = Find<QComboBox>(&dialog, ControlName(ConfigControl::Presets));
    // There are two fixed entries, at 0 and 1, plus the two files. The preset saved below is
    // therefore looked up by its text, at index 2 or later.
    QCOMPARE(presets->count(), 4);
    QCOMPARE(presets->itemText(0), QStringLiteral("当前配置"));
    QCOMPARE(presets->itemText(1), QStringLiteral("默认配置"));

    Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingBig))->setValue(7);
    Find<QSlider>(&dialog, ControlName(ConfigControl::DisplayTime))->setValue(55);
    Find<QCheckBox>(&dialog, ControlName(ConfigControl::ConvertBottom))->setChecked(false);
    QString proposed, caption;
    // The answer is armed before the click because SavePreset opens the name dialog with exec and
    // blocks until it closes.
    WhenModalOpens([&](QWidget* confirm) {
        caption = confirm->windowTitle();
        auto* name = Find<QLineEdit>(confirm, ControlName(NameConfirmControl::NameEdit));
        proposed = name->text();
        name->setText(QStringLiteral("abc"));
        Click(confirm, ControlName(DialogButton::Ok));
    });
    Click(&dialog, ControlName(ConfigControl::SavePreset));
    QCOMPARE(proposed, QStringLiteral("当前配置3"));
    // The name dialog's caption is the preset folder followed by a slash.
    QCOMPARE(caption, fixture.folder.path() + QStringLiteral("/"));
    // The preset is saved as the typed name plus ".tcfg", in the fixture's folder.
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("abc.tcfg"))));
    const int abc = presets->findText(QStringLiteral("abc"));
    QVERIFY(abc >= 2);

    // The controls are moved away from the saved values so that picking the preset visibly brings
    // them back: SpacingBig to 7, DisplayTime to 55, ConvertBottom unchecked.
    Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingBig))->setValue(0);
    Find<QSlider>(&dialog, ControlName(ConfigControl::DisplayTime))->setValue(20);
    Find<QCheckBox>(&dialog, ControlName(ConfigControl::ConvertBottom))->setChecked(true);
    // activated is emitted by hand because QComboBox emits it only on user interaction;
    // setCurrentIndex would not load the preset.
    emit presets->activated(abc);
    QCOMPARE(Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingBig))->value(), 7);
    QCOMPARE(Find<QSlider>(&dialog, ControlName(ConfigControl::DisplayTime))->value(), 55);
    QVERIFY(!Find<QCheckBox>(&dialog, ControlName(ConfigControl::ConvertBottom))->isChecked());

    // Entry 0 reloads the current stored settings, which the test checks through
    // before.spacingBig.
    emit presets->activated(0);
    QCOMPARE(Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingBig))->value(), before.spacingBig);
    emit presets->activated(abc);
    Click(&dialog, ControlName(DialogButton::Cancel));
    // Loading a preset only changes the dialog's controls. Cancel still leaves the stored settings
    // as they were.
    QVERIFY(state.settings.Get() == before);
}

void DialogsTest::missingSaveFolderIsAskedFor() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    // The path is two levels deep under the temporary folder, so answering Yes has to create the
    // parent level too.
    const QString missing = QDir(fixture.folder.path()).filePath(QStringLiteral("新/文件夹"));
    // No runs first and must leave nothing on disk; Yes then creates the folder. Each round opens
    // a fresh dialog on the same Session.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        CConfigDialog dialog(state, fixture.window.get());
        dialog.show();
        Find<QLineEdit>(&dialog, ControlName(ConfigControl::SaveFolder))->setText(missing);
        QString text, caption;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            text = box->text();
            caption = box->windowTitle();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        Click(&dialog, ControlName(DialogButton::Ok));
        QCOMPARE(text, QStringLiteral("%1 路径不存在，将要创建 ").arg(missing));
        QCOMPARE(caption, QStringLiteral("一定要选是，否则保存不了视频字幕我可不负责哦~"));
        // The folder exists only after Yes.
        QCOMPARE(QDir(missing).exists(), answer == QMessageBox::Yes);
        // With either answer the typed path is stored as the save folder. No only skips creating
        // it.
        QCOMPARE(state.settings.Get().defaultSaveFolder, missing.toStdString());
    }
}

void DialogsTest::nameDialogStoresOnlyOnOk() {
    // No WindowFixture is needed here: the name dialog reads and writes the TaskRecord it is
    // given.
    TaskRecord record;
    record.pageUrl = "http://127.0.0.1:8790/v/av1001/";
    record.saveName = "标题";
    {
        CFileNameConfirmDialog dialog(record);
        dialog.show();
        // The dialog's title is the record's page URL.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("http://127.0.0.1:8790/v/av1001/"));
        Find<QLineEdit>(&dialog, ControlName(NameConfirmControl::NameEdit))->setText(QStringLiteral("改过"));
        Click(&dialog, ControlName(DialogButton::Cancel));
    }
    QCOMPARE(record.saveName, std::string("标题"));
    CFileNameConfirmDialog dialog(record);
    dialog.show();
    // The new dialog starts from the stored name, not from the text typed into the cancelled one.
    QCOMPARE(Find<QLineEdit>(&dialog, ControlName(NameConfirmControl::NameEdit))->text(), QStringLiteral("标题"));
    Find<QLineEdit>(&dialog, ControlName(NameConfirmControl::NameEdit))->setText(QStringLiteral("改过"));
    Click(&dialog, ControlName(DialogButton::Ok));
    QCOMPARE(record.saveName, std::string("改过"));
}

void DialogsTest::joinDialogMovesTheSelectedFile() {
    WindowFixture fixture;
    CFLVSubJoinDialog dialog(fixture.window->State(), fixture.window.get());
    dialog.show();
    auto* list = Find<QTreeWidget>(&dialog, ControlName(JoinControl::List));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("添加的视频文件"));
    // joinFiles is set directly and RefillJoinList rebuilds the tree from it. Duplicates are kept,
    // so b.flv appears twice.
    dialog.joinFiles = {"a.flv", "b.flv", "c.flv", "b.flv"};
    dialog.RefillJoinList();
    auto select = [list](int row) { list->setCurrentItem(list->topLevelItem(row)); };
    struct Step {
        int selected;  // -1: none
        QString button;
        QStringList rows;
    };
    // Each step runs against the list the step before left behind. The listed rows are the
    // expected list after the click. Up with nothing selected, Up on row 0 and Down on the last
    // row leave the list as it was. Down on row 1 of b,a,c,b swaps a and c.
    const Step steps[] = {
        {1, ControlName(JoinControl::Up), {"b.flv", "a.flv", "c.flv", "b.flv"}},    // up
        {-1, ControlName(JoinControl::Up), {"b.flv", "a.flv", "c.flv", "b.flv"}},   // nothing selected
        {0, ControlName(JoinControl::Up), {"b.flv", "a.flv", "c.flv", "b.flv"}},    // up at the top
        {3, ControlName(JoinControl::Down), {"b.flv", "a.flv", "c.flv", "b.flv"}},  // down at the bottom
        {1, ControlName(JoinControl::Down), {"b.flv", "c.flv", "a.flv", "b.flv"}},  // down
        {3, ControlName(JoinControl::Remove), {"b.flv", "c.flv", "a.flv"}},         // remove
        {-1, ControlName(JoinControl::Remove), {"b.flv", "c.flv", "a.flv"}},
    };
    for (const Step& step : steps) {
        if (step.selected >= 0) {
            select(step.selected);
        }
        Click(&dialog, step.button);
        QCOMPARE(Rows(list), step.rows);
        // Every button leaves nothing selected, which is why each step selects its row again.
        QVERIFY(list->selectedItems().isEmpty());
    }
    // The tree mirrors joinFiles: after the moves and the removal the vector holds the same three
    // names in the same order.
    QCOMPARE(dialog.joinFiles, (std::vector<std::string>{"b.flv", "c.flv", "a.flv"}));
}

void DialogsTest::joinDialogAddsChosenFilesAndStartsTheJoin() {
    WindowFixture fixture;
    // An empty file is created so that the file chooser has an existing file to select.
    const QString video = QDir(fixture.folder.path()).filePath(QStringLiteral("第一.flv"));
    QFile file(video);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // JoinButton opens the join dialog with exec. The whole exchange with that dialog therefore
    // runs inside this callback, and the log check after the click sees its result.
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<CFLVSubJoinDialog*>(modal);
        QVERIFY(dialog != nullptr);
        for (int twice = 0; twice < 2; ++twice) {
            // The chooser has no owner and is found among the top-level widgets by its object
            // name. It is armed before each Add click because Add waits for the chooser to close.
            WhenTopLevelOpens("openFilesDialog", [&](QWidget* chooser) {
                auto* files = static_cast<QFileDialog*>(chooser);
                files->setDirectory(fixture.folder.path());
                files->selectFile(video);
                static_cast<QDialog*>(files)->accept();
            });
            Click(dialog, ControlName(JoinControl::Add));
        }
        // Adding the same file twice appends it twice. The list shows full paths.
        QCOMPARE(Rows(Find<QTreeWidget>(dialog, ControlName(JoinControl::List))), (QStringList{video, video}));
        Click(dialog, ControlName(DialogButton::Ok));
    });
    Click(fixture.window.get(), ControlName(ControlId::JoinButton));
    const std::string path = video.toStdString();
    // The recorded call lists the paths in list order, separated by spaces.
    QCOMPARE(fixture.log->Calls(), std::vector<std::string>{"joinVideos " + path + " " + path});

    // OK on an empty list still starts the join; Cancel does not.
    WhenModalOpens([](QWidget* modal) { Click(modal, ControlName(DialogButton::Ok)); });
    Click(fixture.window.get(), ControlName(ControlId::JoinButton));
    WhenModalOpens([](QWidget* modal) { Click(modal, ControlName(DialogButton::Cancel)); });
    Click(fixture.window.get(), ControlName(ControlId::JoinButton));
    // Only the empty OK adds a call, so there are two in total. The last one is the bare command
    // with no paths.
    QCOMPARE(fixture.log->Calls().size(), size_t{2});
    QCOMPARE(fixture.log->Calls().back(), std::string("joinVideos"));
}

void DialogsTest::secondInstanceIsRefused() {
    QTemporaryDir folder;
    QTemporaryDir otherFolder;
    // Builds the application with its message box and window run replaced by recorders.
    // InitInstance gives 1 when the start is refused and 0 when it went on to run the window.
    auto start = [](const QTemporaryDir& state, const std::string& name, QStringList& messages, int& windows) {
        CQuorbelApp::Environment environment;
        environment.folders = state.path().toStdString();
        environment.applicationName = name;
        environment.showMessage = [&messages](const QString& text, const QString& caption) {
            messages << caption + QStringLiteral(": ") + text;
        };
        // runWindow only counts, so InitInstance returns as soon as it would have shown the
        // window.
        environment.runWindow = [&windows](CQuorbelDlg&) { ++windows; };
        return CQuorbelApp(environment).InitInstance();
    };
    QStringList messages;
    int windows = 0;
    {
        // The lock lives beside the state it guards, whatever the runtime folder: a copy under another file name that
        // keeps its state in the same folder sees it too.
        ProgramFilesLock first(folder.path().toStdString());
        // The window lock is held here as a running instance would hold it, for as long as first
        // lives.
        QVERIFY(first.TakeWindowLock());
        QCOMPARE(start(folder, "quorbel", messages, windows), 1);
        QCOMPARE(start(folder, "quorbel2", messages, windows), 1);
        QCOMPARE(messages, (QStringList{QStringLiteral("quorbel: 此程序正在运行。"),
                                        QStringLiteral("quorbel2: 此程序正在运行。")}));
        // Refused starts never reach runWindow. Each refusal only shows a message captioned with
        // that copy's application name.
        QCOMPARE(windows, 0);
        // A copy with a state folder of its own does not see the first.
        QCOMPARE(start(otherFolder, "quorbel", messages, windows), 0);
        QCOMPARE(windows, 1);
    }
    // first has gone out of scope and its lock with it, so a start in the same folder now runs.
    QCOMPARE(start(folder, "quorbel", messages, windows), 0);
    QCOMPARE(windows, 2);
    // Only the two refused starts produced messages.
    QCOMPARE(messages.size(), 2);
}

void DialogsTest::downloadOptionsAreStoredBesideTheOtherOptions() {
    WindowFixture fixture;
    const std::string path = OptionsFilePath(fixture.folder.path().toStdString());
    // A key the window does not know stays; the window reads the file once, at its start.
    QVERIFY(OptionsFile::Parse("layout.mode = readable\n").Save(path).empty());
    // The fixture's window is replaced so that the new window reads the file that was just
    // written.
    fixture.window = std::make_unique<CQuorbelDlg>(fixture.folder.path().toStdString());
    Session& state = fixture.window->State();

    CDownloadOptionsDialog cancelled(state, fixture.window.get());
    // The dialog is never shown. reject and accept are called directly. Connections start at 1.
    QCOMPARE(Find<QSpinBox>(&cancelled, "connections")->value(), 1);
    Find<QSpinBox>(&cancelled, "connections")->setValue(8);
    cancelled.reject();
    // After reject the stored download options are still the defaults.
    QCOMPARE(state.options.Download(), DownloadOptions{});

    CDownloadOptionsDialog dialog(state, fixture.window.get());
    Find<QSpinBox>(&dialog, "connections")->setValue(4);
    // Index 2 of the container box is Mkv, as the expected options below show.
    Find<QComboBox>(&dialog, "container")->setCurrentIndex(2);
    dialog.accept();
    const DownloadOptions chosen{.connections = 4, .container = VideoContainer::Mkv};
    QCOMPARE(state.options.Download(), chosen);
    const OptionsFile saved = OptionsFile::Load(path);
    // The file written by accept reads back to the same options.
    QCOMPARE(LoadDownloadOptions(saved), chosen);
    // The unknown key written before the window started is still in the file after accept rewrote
    // it.
    QCOMPARE(saved.GetString("layout.mode"), std::string("readable"));
}

// OK writes the settings file at once, as the window would write it when it closes; Cancel writes nothing.
void DialogsTest::settingsAreWrittenAtOkNotAtCancel() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    // The settings file lives in the program folder, which is also used as the save folder so that
    // OK asks nothing.
    const QString file = QString::fromStdString(SettingsFilePath(state.programFolder));
    state.settings.Update([&](AppSettings& settings) { settings.defaultSaveFolder = state.programFolder; });
    {
        CConfigDialog cancelled(state, fixture.window.get());
        cancelled.show();
        Find<QSlider>(&cancelled, ControlName(ConfigControl::SpacingMedium))->setValue(7);
        Click(&cancelled, ControlName(DialogButton::Cancel));
    }
    // Cancel wrote nothing, so the file is still absent.
    QVERIFY(!QFile::exists(file));

    CConfigDialog dialog(state, fixture.window.get());
    dialog.show();
    Find<QSlider>(&dialog, ControlName(ConfigControl::SpacingMedium))->setValue(7);
    Click(&dialog, ControlName(DialogButton::Ok));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file holds exactly what FormatSettingsFile produces for the stored settings.
    QCOMPARE(written.readAll().toStdString(), FormatSettingsFile(state.settings.Get()));
    QCOMPARE(state.settings.Get().spacingMedium, 7);
}

// Each row names the button in the settings dialog that opens one options dialog. The test body
// runs once per row.
void DialogsTest::optionsDialogsFollowTheSettingsDialog_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("下载选项") << "downloadOptionsButton";
    QTest::newRow("布局") << "layoutButton";
}

// OK in 下载选项 or 布局 keeps the change for the settings dialog: its Cancel drops it, its OK stores it.
void DialogsTest::optionsDialogsFollowTheSettingsDialog() {
    QFETCH(QString, button);
    WindowFixture fixture;
    Session& state = fixture.window->State();
    const QString optionsFile = QString::fromStdString(OptionsFilePath(fixture.folder.path().toStdString()));
    // Opens the options dialog from the settings dialog and changes one value there. The answer is
    // armed before the click because the button opens the options dialog as a modal dialog.
    auto changeInOptionsDialog = [&button](QWidget* settings) {
        WhenModalOpens([&button](QWidget* options) {
            if (button == QStringLiteral("downloadOptionsButton")) {
                QCOMPARE(Find<QSpinBox>(options, "connections")->value(), 1);  // as stored, not as left before
                Find<QSpinBox>(options, "connections")->setValue(6);
            } else {
                // The layout box starts at index 0. Index 1 is the choice that makes
                // Layout().readable true.
                QCOMPARE(Find<QComboBox>(options, "layout")->currentIndex(), 0);
                Find<QComboBox>(options, "layout")->setCurrentIndex(1);
            }
            Click(options, ControlName(DialogButton::Ok));
        });
        Click(settings, button);
    };
    // Reads the Session's stored options, not the dialog's controls, so it shows what has really
    // been kept.
    auto changed = [&] {
        return button == QStringLiteral("downloadOptionsButton") ? state.options.Download().connections == 6
                                                                 : state.options.Layout().readable;
    };

    {
        CConfigDialog settings(state, fixture.window.get());
        settings.show();
        changeInOptionsDialog(&settings);
        // After OK in the options dialog but before the settings dialog closes, neither the
        // Session nor the options file has changed.
        QVERIFY(!changed());
        QVERIFY(!QFile::exists(optionsFile));
        Click(&settings, ControlName(DialogButton::Cancel));
    }
    // Cancel in the settings dialog dropped the change entirely.
    QVERIFY(!changed());
    QVERIFY(!QFile::exists(optionsFile));

    CConfigDialog settings(state, fixture.window.get());
    settings.show();
    changeInOptionsDialog(&settings);
    Click(&settings, ControlName(DialogButton::Ok));
    // OK in the settings dialog both stores the change and writes the options file.
    QVERIFY(changed());
    QVERIFY(QFile::exists(optionsFile));
}

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
