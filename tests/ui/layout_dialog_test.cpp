// SPDX-License-Identifier: GPL-3.0-or-later
// The "布局" dialog behind the settings dialog's button: its options reach the window's state and the options
// file, its preview draws a frame, and its button takes only free space in the settings dialog.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>

#include "app/layout_options_file.h"
#include "find_widget.h"
#include "ui/config_dialog.h"
#include "ui/density_slider.h"
#include "ui/layout_dialog.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// Answers the next modal dialog once it is up.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QStringLiteral("CLayoutDialog")) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}

// A preview drawn: some pixel differs from the first.
bool PreviewShowsSomething(QLabel* preview) {
    const QImage image = preview->pixmap().toImage();
    if (image.isNull()) {
        return false;
    }
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class LayoutDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void buttonTakesOnlyFreeSpace();
    void okStoresTheOptionsInTheStateAndTheFile();
    void previewDrawsAFrameOfTheChosenFile();
    void previewPlaysAndGreysOutWhatTheLayoutIgnores();
};

void LayoutDialogTest::buttonTakesOnlyFreeSpace() {
    WindowFixture fixture;
    CConfigDialog dialog(fixture.window->State(), fixture.window.get());
    dialog.show();
    QApplication::processEvents();
    // The buttons of the options beyond the written settings: "布局" and "下载选项".
    auto* button = Find<QPushButton>(&dialog, "layoutButton");
    auto* downloadButton = Find<QPushButton>(&dialog, "downloadOptionsButton");
    QCOMPARE(button->text(), QStringLiteral("布局"));
    std::map<QString, QRect> with;
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (child != button && child != downloadButton && !child->objectName().isEmpty()) {
            with[child->objectName()] = child->geometry();
        }
    }
    QVERIFY(with.size() > 20);
    const QSize size = dialog.size();
    button->hide();
    downloadButton->hide();
    dialog.layout()->activate();
    QApplication::processEvents();
    QCOMPARE(dialog.size(), size);
    for (const auto& [name, geometry] : with) {
        QCOMPARE(Find(&dialog, name.toLatin1().constData())->geometry(), geometry);
    }
}

void LayoutDialogTest::okStoresTheOptionsInTheStateAndTheFile() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    // A save folder that exists: the settings dialog's OK would ask to create a missing one.
    state.settings.Update(
        [&](AppSettings& settings) { settings.defaultSaveFolder = fixture.folder.path().toStdString(); });
    CConfigDialog settings(state, fixture.window.get());
    settings.show();
    WhenModalOpens([](QWidget* dialog) {
        Find<QComboBox>(dialog, "layout")->setCurrentIndex(1);
        Find<QSpinBox>(dialog, "stageWidth")->setValue(1280);
        Find<QSpinBox>(dialog, "stageHeight")->setValue(720);
        Find<QComboBox>(dialog, "whenFull")->setCurrentIndex(1);
        Find<QDoubleSpinBox>(dialog, "mergeRepeats")->setValue(5);
        Find<QDoubleSpinBox>(dialog, "scrollTime")->setValue(7.5);
        Find<QSpinBox>(dialog, "maxOnScreen")->setValue(40);
        QTest::mouseClick(Find<QPushButton>(dialog, ControlName(DialogButton::Ok)), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(&settings, "layoutButton"), Qt::LeftButton);
    // Stored with the settings, at their OK.
    QVERIFY(!LayoutOptionsOf(state.options).readable);
    QTest::mouseClick(Find<QPushButton>(&settings, ControlName(DialogButton::Ok)), Qt::LeftButton);
    const LayoutOptions stored = LayoutOptionsOf(state.options);
    QVERIFY(stored.readable);
    QCOMPARE(stored.stageWidth, 1280);
    QCOMPARE(stored.stageHeight, 720);
    QVERIFY(stored.whenFull == WhenFull::kDrop);
    QCOMPARE(stored.mergeRepeats, 5.0);
    QCOMPARE(stored.scrollTime, 7.5);
    QCOMPARE(stored.maxOnScreen, 40);
    QCOMPARE(LayoutOptionsOf(OptionsStore(state.programFolder)), stored);

    // Cancel drops the changes.
    CLayoutDialog again(state, &settings);
    Find<QComboBox>(&again, "layout")->setCurrentIndex(0);
    again.reject();
    QVERIFY(state.options.Layout().readable);
}

void LayoutDialogTest::previewDrawsAFrameOfTheChosenFile() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    const QString file = fixture.folder.filePath(QStringLiteral("c.xml"));
    QFile xml(file);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write("<i><d p=\"10,1,25,16777215,0,0,a,1\">滚动的弹幕</d><d p=\"10,5,25,255,0,0,a,2\">顶部弹幕</d></i>");
    xml.close();
    state.reporting.SetCurrentCommentFile(file.toStdString());
    CLayoutDialog dialog(state);
    dialog.show();
    auto* preview = Find<QLabel>(&dialog, "preview");
    QCOMPARE(Find<QLineEdit>(&dialog, "previewFile")->text(), file);
    Find<QDoubleSpinBox>(&dialog, "previewSecond")->setValue(11);
    QTRY_VERIFY(PreviewShowsSomething(preview));
    // Behind the time slider, the density: both comments in the span of their second, none elsewhere.
    const std::vector<uint32_t>& density = Find<CDensitySlider>(&dialog, "previewTimeline")->Density();
    QCOMPARE(std::accumulate(density.begin(), density.end(), 0u), 2u);
    QCOMPARE(*std::max_element(density.begin(), density.end()), 2u);
    // At a second without comments the frame is empty; both layouts draw.
    Find<QDoubleSpinBox>(&dialog, "previewSecond")->setValue(100);
    QTRY_VERIFY(!PreviewShowsSomething(preview));
    Find<QComboBox>(&dialog, "layout")->setCurrentIndex(1);
    Find<QDoubleSpinBox>(&dialog, "previewSecond")->setValue(11.5);
    QTRY_VERIFY(PreviewShowsSomething(preview));
}

void LayoutDialogTest::previewPlaysAndGreysOutWhatTheLayoutIgnores() {
    WindowFixture fixture;
    Session& state = fixture.window->State();
    const QString file = fixture.folder.filePath(QStringLiteral("play.xml"));
    QFile xml(file);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write("<i>");
    for (int i = 0; i < 20; ++i) {
        xml.write(
            QStringLiteral("<d p=\"%1,1,25,16777215,0,0,a,%2\">第%2条滚动的弹幕</d>").arg(i * 0.5).arg(i).toUtf8());
    }
    xml.write("</i>");
    xml.close();
    state.reporting.SetCurrentCommentFile(file.toStdString());
    CLayoutDialog dialog(state);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* preview = Find<QLabel>(&dialog, "preview");
    auto* layout = Find<QComboBox>(&dialog, "layout");

    // The classic layout takes only the filters; its script is 4:3, the readable one's stage 16:9 unless set.
    layout->setCurrentIndex(0);
    for (const char* name : {"stageWidth", "fontScale", "whenFull", "scrollTime", "maxOnScreen", "opacity", "bold"}) {
        QVERIFY2(!Find<QWidget>(&dialog, name)->isEnabled(), name);
    }
    QVERIFY(Find<QWidget>(&dialog, "mergeRepeats")->isEnabled());
    // The frame fills the preview at the stage's aspect, never beyond it.
    const auto fills = [preview](int aspectWidth, int aspectHeight) {
        const QSize frame = preview->pixmap().size();
        const QSize room = preview->contentsRect().size() * preview->devicePixelRatioF();
        // Within a pixel of the aspect (the stage's sides are whole pixels), and touching two sides of the room.
        return std::abs(frame.width() * aspectHeight - frame.height() * aspectWidth) <= aspectWidth &&
               room.expandedTo(frame) == room &&
               (std::abs(frame.width() - room.width()) <= 1 || std::abs(frame.height() - room.height()) <= 1);
    };
    QTRY_VERIFY(fills(4, 3));
    layout->setCurrentIndex(1);
    for (const char* name : {"stageWidth", "fontScale", "whenFull", "scrollTime", "maxOnScreen", "opacity", "bold"}) {
        QVERIFY2(Find<QWidget>(&dialog, name)->isEnabled(), name);
    }
    QTRY_VERIFY(fills(16, 9));
    // A larger dialog draws a larger preview, not the same one scaled.
    const int before = preview->pixmap().width();
    dialog.resize(dialog.size() + QSize(400, 300));
    QTRY_VERIFY2(preview->pixmap().width() > before && fills(16, 9),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(preview->pixmap().width())
                                .arg(preview->pixmap().height())
                                .arg(preview->contentsRect().width())
                                .arg(preview->contentsRect().height())));

    // Playing: the frames move on by themselves, and the time with them.
    auto* second = Find<QDoubleSpinBox>(&dialog, "previewSecond");
    auto* play = Find<QPushButton>(&dialog, "previewPlay");
    second->setValue(3);
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(play->text(), QStringLiteral("暂停"));
    QTRY_VERIFY(second->value() > 3);
    const QImage first = preview->pixmap().toImage();
    const double firstSecond = second->value();
    QTest::qWait(500);
    QTRY_VERIFY(second->value() >= firstSecond + 0.5);
    QVERIFY(preview->pixmap().toImage() != first);
    QVERIFY(Find<QSlider>(&dialog, "previewTimeline")->value() >= 35);

    // Paused, it stays where it is.
    QTest::mouseClick(play, Qt::LeftButton);
    QCOMPARE(play->text(), QStringLiteral("播放"));
    const double paused = second->value();
    QTest::qWait(200);
    QCOMPARE(second->value(), paused);
}

QTEST_MAIN(LayoutDialogTest)
#include "layout_dialog_test.moc"
