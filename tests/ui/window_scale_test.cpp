// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pixel numbers grow with the UI font, the window stays inside the screen, and its place is kept only
// when asked for.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "ui/window_placement.h"
#include "ui/window_scale.h"
#include "window_fixture.h"

using namespace quorbel;
using namespace quorbel::testing;

namespace {

// The UI font for the life of the object, as a desktop setting would give it.
class ScopedAppFont {
  public:
    // Copies the current application font and changes only its point size, so a window built while
    // this object lives is laid out for that size.
    explicit ScopedAppFont(double points) : old_(QApplication::font()) {
        QFont font = old_;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    // Puts the earlier font back, so the next data row and the next test start from the usual
    // font.
    ~ScopedAppFont() { QApplication::setFont(old_); }

  private:
    QFont old_;
};

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class WindowScaleTest : public QObject {
    Q_OBJECT
  private slots:
    void defaultFontKeepsTheLayoutAsItIs();
    void largerFontsClipNoText_data();
    void largerFontsClipNoText();
    void scaledLayoutMultipliesThePixelNumbers();
    void windowIsFittedInsideTheAvailableArea_data();
    void windowIsFittedInsideTheAvailableArea();
    void geometryIsNotKeptByDefault();
    void geometryIsKeptWhenAskedFor();
};

// With the default font the scale is exactly 1.0, so each named control must sit on the rectangle
// LayoutPlan gives for a 600 by 500 client area; the resize is awaited with QTRY because the
// window system may apply it later.
void WindowScaleTest::defaultFontKeepsTheLayoutAsItIs() {
    WindowFixture fixture;
    QCOMPARE(WindowScale(fixture.window->font()), 1.0);
    fixture.window->show();
    fixture.window->resize(600, 500);
    QTRY_COMPARE(fixture.window->size(), QSize(600, 500));
    for (const ControlPlace& place : LayoutPlan(600, 500)) {
        QCOMPARE(fixture.window->findChild<QWidget*>(place.objectName)->geometry(), place.rect);
    }
}

void WindowScaleTest::largerFontsClipNoText_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("9 pt") << 9.0;
    QTest::newRow("12 pt") << 12.0;
    QTest::newRow("16 pt") << 16.0;
}

// At 12 points "连接本地视频字幕" is 128 pixels wide: wider than the 120-pixel button it had.
void WindowScaleTest::largerFontsClipNoText() {
    QFETCH(double, points);
    const ScopedAppFont font(points);
    WindowFixture fixture;
    CQuorbelDlg& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // frameGeometry includes the title bar and borders, so the whole framed window, not just its
    // client area, must lie inside the screen's available area.
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()), "the window is not inside the screen");
    // Each button must hold its text with 8 pixels of width and 4 of height to spare; the address
    // label below is allowed no margin.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        const QFontMetrics metrics(button->font());
        QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(), qPrintable(button->text()));
        QVERIFY2(metrics.height() + 4 <= button->height(), qPrintable(button->text()));
    }
    auto* label = window.findChild<QLabel*>(QStringLiteral("addressLabel"));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(label->fontMetrics().height() <= label->height());
}

// Scale 1.0 must reproduce the plain plan entry by entry; the doubled plan is compared by index,
// so both plans must list the controls in the same order.
void WindowScaleTest::scaledLayoutMultipliesThePixelNumbers() {
    const std::vector<ControlPlace> plain = LayoutPlan(600, 500);
    const std::vector<ControlPlace> same = ScaledLayoutPlan(600, 500, 1.0);
    QCOMPARE(same.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        QCOMPARE(same[i].rect, plain[i].rect);
    }
    // At twice the scale in a client area twice as large, every place is twice the place of the plain layout.
    const std::vector<ControlPlace> doubled = ScaledLayoutPlan(1200, 1000, 2.0);
    for (size_t i = 0; i < plain.size(); ++i) {
        const QRect& r = plain[i].rect;
        QCOMPARE(doubled[i].rect, QRect(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2));
    }
}

void WindowScaleTest::windowIsFittedInsideTheAvailableArea_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("expected");
    // The rows assume the area 0..1024 wide and 30..768 high. Off the right edge: 900 + 600 passes
    // 1024, so x becomes 1024 - 600 = 424. Above the screen: y -40 is raised to 30. Too large: cut
    // to 1024 by 738 at (0, 30). Far away: x 424 and y 30 + 738 - 500 = 268.
    const QRect available(0, 30, 1024, 738);  // a panel at the top
    QTest::newRow("inside stays") << QRect(100, 100, 600, 500) << QRect(100, 100, 600, 500);
    QTest::newRow("title bar above the screen") << QRect(100, -40, 600, 500) << QRect(100, 30, 600, 500);
    QTest::newRow("off the right edge") << QRect(900, 100, 600, 500) << QRect(424, 100, 600, 500);
    QTest::newRow("larger than the screen") << QRect(-50, 0, 1146, 984) << QRect(0, 30, 1024, 738);
    QTest::newRow("on another screen's place") << QRect(3000, 2000, 600, 500) << QRect(424, 268, 600, 500);
}

void WindowScaleTest::windowIsFittedInsideTheAvailableArea() {
    QFETCH(QRect, window);
    QFETCH(QRect, expected);
    QCOMPARE(FitInside(window, QRect(0, 30, 1024, 738)), expected);
}

// Without the remember option, closing the window writes no options file at all.
void WindowScaleTest::geometryIsNotKeptByDefault() {
    WindowFixture fixture;
    fixture.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->reject();
    QVERIFY(!QFile::exists(fixture.folder.filePath(QStringLiteral("quorbel-options.conf"))));
}

void WindowScaleTest::geometryIsKeptWhenAskedFor() {
    QTemporaryDir folder;
    const QString options = folder.filePath(QStringLiteral("quorbel-options.conf"));
    {
        QFile file(options);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The comment line and the key order must come through the save unchanged.
        file.write("# mine\nremember_window_geometry = 1\nwindow_geometry = 40,50,640,520\n");
    }
    {
        CQuorbelDlg window(folder.path().toStdString());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.pos(), QPoint(40, 50));
        QCOMPARE(window.size(), QSize(640, 520));
        window.resize(700, 560);
        QTRY_COMPARE(window.size(), QSize(700, 560));
        window.reject();
    }
    // Only the numbers of window_geometry change, to the size set before closing; the position
    // stays at 40,50.
    QCOMPARE(ReadAll(options), QByteArray("# mine\nremember_window_geometry = 1\nwindow_geometry = 40,50,700,560\n"));
    // Reading the saved value back through OptionsStore must agree with the bytes on disk.
    const std::optional<QRect> saved = SavedWindowGeometry(OptionsStore(folder.path().toStdString()));
    QVERIFY(saved.has_value());
    QCOMPARE(*saved, QRect(40, 50, 700, 560));
}

QTEST_MAIN(WindowScaleTest)
#include "window_scale_test.moc"
