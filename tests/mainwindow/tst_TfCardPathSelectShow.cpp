/*
 * Widget tests for the path bar TfCardPathSelectShow, which shows disk, device, date and hour
 * levels and keeps its depth in m_nth, from 0 to 4. Each test builds a bar, brings it to a depth
 * with resetPath and the set*Path setters, then reads its m_ members and child buttons directly.
 * Clicking a path or back button only emits jumpToNth with a target depth, and in these tests the
 * depth changes only through the setters. A folder-backed volume provider is installed for the
 * whole run, so disk names come from a temporary directory.
 */
#include "Views/TfCardPathSelectShow.h"
#include "platform/FolderVolumeProvider.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// What the bar sits in: counts the double-clicks that reach it.
class Host : public QWidget
{
public:
    // Goes up by one for each double-click delivered to the host, including one a child ignored
    // and let propagate; the escape test expects it to stay 0.
    int doubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++doubleClicks;
        // The count is taken before the base handler runs, so every delivery is recorded whatever
        // the default handling does.
        QWidget::mouseDoubleClickEvent(event);
    }
};

} // namespace

class tst_TfCardPathSelectShow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void visibilityAndTextsPerDepth_data();
    void visibilityAndTextsPerDepth();
    void buttonsEmit_data();
    void buttonsEmit();
    void exportButtonEmits();
    void backFromFourToTwoHidesDeeperParts();
    void resetKeepsVisibility();
    void diskNameFromVolume();
    void escapeAndDoubleClickConsumed();

private:
    // Brings the bar to a depth the way the main window does.
    static void goToDepth(TfCardPathSelectShow& bar, int depth);
    // Lives for the whole run; its path is registered as a volume labelled SDCARD in initTestCase.
    QTemporaryDir m_dir;
    // A path below the registered volume, used to check that the disk button shows the volume
    // label.
    QString m_root;
};

void tst_TfCardPathSelectShow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The provider maps the temporary directory to a label and is installed before any bar is
    // built, so diskNameFromVolume sees that label.
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(m_dir.path(), QStringLiteral("SDCARD"));
    setVolumeProviderOverride(provider);
    m_root = m_dir.path() + QStringLiteral("/corvenix/record");
}

void tst_TfCardPathSelectShow::cleanupTestCase()
{
    // Clears the global override so it does not outlive this run's temporary directory.
    setVolumeProviderOverride(nullptr);
}

void tst_TfCardPathSelectShow::goToDepth(TfCardPathSelectShow& bar, int depth)
{
    // Resetting first makes every call start from depth 0, so a row's result never depends on the
    // previous depth; depth 0 stops here.
    bar.resetPath();
    if (depth >= 1)
        bar.setDiskPath(QDir::tempPath().toStdString());
    if (depth >= 2)
        bar.setDevicePath("100023");
    if (depth >= 3)
        bar.setDatePath("2023_08_10");
    if (depth >= 4)
        bar.setHourPath("2023_08_10 15");
}

void tst_TfCardPathSelectShow::visibilityAndTextsPerDepth_data()
{
    QTest::addColumn<int>("depth");
    // Visibility of 2thPath, 3thPath, 4thPath, the separators after device and date.
    QTest::addColumn<QString>("shown");
    // Expected texts of the device, date and hour buttons; levels deeper than the row's depth stay
    // empty.
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("disk") << 1 << "00000" << QStringList{"", "", ""};
    // Example: at depth 2, "10010" means only the device button and the separator after the device
    // are visible.
    QTest::newRow("device") << 2 << "10010" << QStringList{"100023", "", ""};
    QTest::newRow("date") << 3 << "11011" << QStringList{"100023", "2023_08_10", ""};
    QTest::newRow("hour") << 4 << "11111" << QStringList{"100023", "2023_08_10", "2023_08_10 15"};
}

void tst_TfCardPathSelectShow::visibilityAndTextsPerDepth()
{
    QFETCH(int, depth);
    QFETCH(QString, shown);
    QFETCH(QStringList, texts);
    TfCardPathSelectShow bar;
    // The bar must be shown, because isVisible is false for every child of an unshown window.
    bar.show();
    goToDepth(bar, depth);
    QCOMPARE(bar.m_nth, depth);
    // Same order as the characters of shown.
    const QWidget* parts[] = {bar.m_path2Btn, bar.m_path3Btn, bar.m_path4Btn, bar.m_auxiliary3, bar.m_auxiliary4};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(parts[i]->isVisible(), shown.at(i) == QLatin1Char('1'));
    QCOMPARE(bar.m_path2Btn->text(), texts[0]);
    QCOMPARE(bar.m_path3Btn->text(), texts[1]);
    QCOMPARE(bar.m_path4Btn->text(), texts[2]);
    // Never hidden by the bar.
    for (QWidget* w : {static_cast<QWidget*>(bar.m_backOffBtn), static_cast<QWidget*>(bar.m_path1Btn),
                       static_cast<QWidget*>(bar.m_auxiliary1), static_cast<QWidget*>(bar.m_auxiliary2),
                       static_cast<QWidget*>(bar.m_auxiliary5), static_cast<QWidget*>(bar.m_exportBtn)})
        QVERIFY(w->isVisible());
    QCOMPARE(bar.m_backOffBtn->text(), QStringLiteral("<"));
    QCOMPARE(bar.m_exportBtn->text(), QStringLiteral("导出"));
    QCOMPARE(bar.m_auxiliary2->text(), QStringLiteral(">"));
    QCOMPARE(bar.m_auxiliary3->text(), QStringLiteral(">"));
    QCOMPARE(bar.m_auxiliary4->text(), QStringLiteral(">"));
}

void tst_TfCardPathSelectShow::buttonsEmit_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected"); // -1: nothing
    // Rows encode the rule: back at depth n jumps to n - 1 and does nothing at 0; the button of
    // level k jumps to k only when the bar is deeper than k, and clicking the current level emits
    // nothing.
    QTest::newRow("back at 0") << 0 << "backOff" << -1;
    QTest::newRow("back at 1") << 1 << "backOff" << 0;
    QTest::newRow("back at 4") << 4 << "backOff" << 3;
    QTest::newRow("disk at 1") << 1 << "1thPath" << -1;
    QTest::newRow("disk at 2") << 2 << "1thPath" << 1;
    QTest::newRow("device at 2") << 2 << "2thPath" << -1;
    QTest::newRow("device at 3") << 3 << "2thPath" << 2;
    QTest::newRow("date at 4") << 4 << "3thPath" << 3;
    QTest::newRow("hour at 4") << 4 << "4thPath" << -1;
}

void tst_TfCardPathSelectShow::buttonsEmit()
{
    QFETCH(int, depth);
    QFETCH(QString, button);
    QFETCH(int, expected);
    TfCardPathSelectShow bar;
    bar.show();
    goToDepth(bar, depth);
    QSignalSpy jumps(&bar, &TfCardPathSelectShow::jumpToNth);
    QSignalSpy exports(&bar, &TfCardPathSelectShow::exportRecordFile);
    // Buttons are found by object name, so the names in the data rows must match the names the bar
    // gives them.
    auto* btn = bar.findChild<QPushButton*>(button);
    QVERIFY(btn);
    // Confirms the button is shown at this depth before it is clicked.
    QVERIFY(btn->isVisible());
    QTest::mouseClick(btn, Qt::LeftButton);
    if (expected < 0) {
        QCOMPARE(jumps.count(), 0);
    } else {
        QCOMPARE(jumps.count(), 1);
        QCOMPARE(jumps.at(0).at(0).toInt(), expected);
    }
    QCOMPARE(exports.count(), 0);
    QCOMPARE(bar.m_nth, depth); // the bar never moves itself
}

void tst_TfCardPathSelectShow::exportButtonEmits()
{
    TfCardPathSelectShow bar;
    bar.show();
    goToDepth(bar, 2);
    QSignalSpy jumps(&bar, &TfCardPathSelectShow::jumpToNth);
    QSignalSpy exports(&bar, &TfCardPathSelectShow::exportRecordFile);
    // Export is also found by object name; it emits exportRecordFile and no jump.
    QTest::mouseClick(bar.findChild<QPushButton*>("export"), Qt::LeftButton);
    QCOMPARE(exports.count(), 1);
    QCOMPARE(jumps.count(), 0);
}

void tst_TfCardPathSelectShow::backFromFourToTwoHidesDeeperParts()
{
    TfCardPathSelectShow bar;
    bar.show();
    goToDepth(bar, 4);
    // Setting the device again at depth 4 returns the bar to depth 2: deeper buttons and the
    // separator after the date are hidden and their texts cleared, while the separator after the
    // device stays.
    bar.setDevicePath("100023");
    QVERIFY(!bar.m_path3Btn->isVisible());
    QVERIFY(!bar.m_path4Btn->isVisible());
    QVERIFY(!bar.m_auxiliary4->isVisible());
    QVERIFY(bar.m_auxiliary3->isVisible());
    QVERIFY(bar.m_path3Btn->text().isEmpty());
    QVERIFY(bar.m_path4Btn->text().isEmpty());
}

void tst_TfCardPathSelectShow::resetKeepsVisibility()
{
    TfCardPathSelectShow bar;
    bar.show();
    goToDepth(bar, 4);
    // resetPath clears the depth, root path and every text but leaves all buttons visible, so
    // visibility only changes through the setters.
    bar.resetPath();
    QCOMPARE(bar.m_nth, 0);
    QVERIFY(bar.m_rootPath.isEmpty());
    for (QPushButton* b : {bar.m_path1Btn, bar.m_path2Btn, bar.m_path3Btn, bar.m_path4Btn}) {
        QVERIFY(b->text().isEmpty());
        QVERIFY(b->isVisible());
    }
}

void tst_TfCardPathSelectShow::diskNameFromVolume()
{
    TfCardPathSelectShow bar;
    // No show() is needed: only m_rootPath and button text are checked.
    bar.setDiskPath(m_root.toStdString());
    QCOMPARE(bar.m_rootPath, m_root);
    // The label registered for the temporary directory, followed by a fixed suffix.
    QCOMPARE(bar.m_path1Btn->text(), QStringLiteral("SDCARD盘"));
    bar.setDiskPath(std::string());
    // An empty path finds no volume and leaves only the suffix.
    QCOMPARE(bar.m_path1Btn->text(), QStringLiteral("盘"));
}

void tst_TfCardPathSelectShow::escapeAndDoubleClickConsumed()
{
    Host host;
    // The layout reparents the bar to host, so the bar is deleted with host.
    auto* bar = new TfCardPathSelectShow();
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(bar);
    host.show();
    goToDepth(*bar, 2);
    // The bar is a QDialog, whose default Escape handling emits rejected and hides it; the test
    // expects neither.
    QSignalSpy rejected(bar, &QDialog::rejected);
    QSignalSpy jumps(bar, &TfCardPathSelectShow::jumpToNth);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 0);
    QVERIFY(bar->isVisible());
    // The free area between the path and the Export button.
    const QPoint free((bar->m_auxiliary3->geometry().right() + bar->m_auxiliary5->x()) / 2, bar->height() / 2);
    // Confirms the point hits no child, so the event is handled by the bar itself.
    QVERIFY(!bar->childAt(free));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, free, bar->mapToGlobal(free), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // Delivered synchronously with this event object, so its accepted flag can be read afterwards.
    QApplication::sendEvent(bar, &dbl);
    // Consumed by the bar: a plain dialog ignores it and it goes on to the host.
    QVERIFY(dbl.isAccepted());
    QCOMPARE(host.doubleClicks, 0);
    QCOMPARE(jumps.count(), 0);
    // The double-click neither jumps nor changes the depth.
    QCOMPARE(bar->m_nth, 2);
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(tst_TfCardPathSelectShow)
#include "tst_TfCardPathSelectShow.moc"
