/*
 * Tests a pop-up tip widget built from a parent, a text, an icon flag and a type string. The
 * checks cover its minimum width per type, that it is a child widget rather than a window, and the
 * properties that type-keyed style rules read. They also check that the text keeps clear of the
 * edges and that the tip closes itself about three seconds after it is made. initTestCase points
 * the app-directory override at APP_BIN_DIR so code that reads it sees the built program's folder,
 * and cleanupTestCase clears it again.
 */
#include "Views/CustomComponents/WindowPopupTip.h"
#include "platform/AppPaths.h"

#include <QLabel>
#include <QtTest>

class tst_WindowPopupTip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void minimumWidth_data();
    void minimumWidth();
    void childOfItsParent();
    void propertiesAndIcon_data();
    void propertiesAndIcon();
    void textKeepsClearOfTheEdges_data();
    void textKeepsClearOfTheEdges();
    void closesItselfAfterThreeSeconds();
    void closesItselfWhenNeverShown();
    void otherTimersDoNotCloseIt();
};

void tst_WindowPopupTip::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_WindowPopupTip::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_WindowPopupTip::minimumWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    // The text is ten characters long.
    const QString ten = QStringLiteral("请先选择要导出的文件");
    // Type "2" alone raises the floor to 340; an empty, unknown or longer type string keeps 180.
    QTest::newRow("hint") << ten << QStringLiteral("1") << 180;
    QTest::newRow("disk notice") << ten << QStringLiteral("2") << 340;
    QTest::newRow("empty type") << ten << QString() << 180;
    QTest::newRow("type must be exactly 2") << ten << QStringLiteral("22") << 180;
    // With no text the minimum falls to 20, even for type "2".
    QTest::newRow("empty text") << QString() << QStringLiteral("2") << 20;
}

void tst_WindowPopupTip::minimumWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(int, width);
    QWidget parent;
    parent.resize(1080, 820);
    // The parent owns the tip, so it goes when the parent leaves scope.
    auto* tip = new WindowPopupTip(&parent, text, 1, type);
    QCOMPARE(tip->minimumWidth(), width);
    QVERIFY(tip->width() >= width);
}

void tst_WindowPopupTip::childOfItsParent()
{
    QWidget parent;
    auto* tip = new WindowPopupTip(&parent, QStringLiteral("已插入E盘"), 0, QStringLiteral("2"));
    // The exact flags value is compared, so any change to the tip's window flags fails here.
    QCOMPARE(int(tip->windowFlags()), 0xC800);
    QVERIFY(!tip->isWindow());
    QCOMPARE(tip->parentWidget(), &parent);
    QCOMPARE(tip->findChild<QLabel*>(QStringLiteral("picTip"))->text(), QStringLiteral("已插入E盘"));
}

void tst_WindowPopupTip::propertiesAndIcon_data()
{
    QTest::addColumn<int>("showIcon");
    QTest::addColumn<QString>("type");
    QTest::newRow("hint with icon") << 1 << QStringLiteral("1");
    QTest::newRow("notice without icon") << 0 << QStringLiteral("2");
}

void tst_WindowPopupTip::propertiesAndIcon()
{
    QFETCH(int, showIcon);
    QFETCH(QString, type);
    QWidget parent;
    parent.resize(600, 400);
    auto* tip = new WindowPopupTip(&parent, QStringLiteral("文字"), showIcon, type);
    // Both the tip and its text label carry the type string as a property for the style rules to
    // match.
    QCOMPARE(tip->property("bgcolor").toString(), type);
    QCOMPARE(tip->findChild<QLabel*>(QStringLiteral("picTip"))->property("flag").toString(), type);
    QCOMPARE(tip->findChild<QLabel*>(QStringLiteral("pic"))->isHidden(), showIcon == 0);
    // The type-keyed rules apply at once: a notice is taller than a hint.
    QCOMPARE(tip->height(), type == QLatin1String("2") ? 70 : 40);
}

void tst_WindowPopupTip::textKeepsClearOfTheEdges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("showIcon");
    QTest::addColumn<QString>("type");
    QTest::newRow("hint") << QStringLiteral("请先选择要导出的文件") << 1 << QStringLiteral("1");
    QTest::newRow("one-character hint") << QStringLiteral("好") << 1 << QStringLiteral("1");
    QTest::newRow("long hint") << QStringLiteral("青禾工具暂不支持播放，请先导出文件，再用播放器播放") << 1
                               << QStringLiteral("1");
    QTest::newRow("latin hint") << QStringLiteral("WWWWWWWWWWMMMMMMMMMM") << 1 << QStringLiteral("1");
    QTest::newRow("disk notice") << QStringLiteral("已插入E盘") << 0 << QStringLiteral("2");
    QTest::newRow("latin disk notice") << QStringLiteral("WWWWWWWWWW") << 0 << QStringLiteral("2");
}

void tst_WindowPopupTip::textKeepsClearOfTheEdges()
{
    QFETCH(QString, text);
    QFETCH(int, showIcon);
    QFETCH(QString, type);
    const int room = 12; // at least the tip's corner radius and a little more
    QWidget parent;
    parent.resize(1080, 820);
    parent.show();
    auto* tip = new WindowPopupTip(&parent, text, showIcon, type);
    // Callers place the tip by its width before showing it, so showing must not change that width.
    const int width = tip->width(); // callers position the tip with this
    tip->show();
    QCoreApplication::processEvents();
    QCOMPARE(tip->width(), width);

    auto* label = tip->findChild<QLabel*>(QStringLiteral("picTip"));
    // Where the text starts inside the tip: the label's offset plus its contents margin.
    const int textLeft = label->x() + label->contentsRect().left();
    const int textRight = textLeft + label->fontMetrics().horizontalAdvance(text);
    QVERIFY2(tip->width() - textRight >= room,
             qPrintable(QStringLiteral("text ends at %1 of %2").arg(textRight).arg(tip->width())));
    QVERIFY2(label->x() + label->width() <= tip->width(), "the label is cut off");
    auto* pic = tip->findChild<QLabel*>(QStringLiteral("pic"));
    // With the icon shown, content begins at the icon; without it, at the text.
    const int contentLeft = showIcon ? pic->x() + pic->contentsRect().left() : textLeft;
    QVERIFY2(contentLeft >= room, qPrintable(QString::number(contentLeft)));
}

void tst_WindowPopupTip::closesItselfAfterThreeSeconds()
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QElapsedTimer clock;
    // The clock starts before construction, so the check below measures from creation, not from
    // show.
    clock.start();
    auto* tip = new WindowPopupTip(&parent, QStringLiteral("请先选择要导出的文件"), 1, QStringLiteral("1"));
    // On close the tip is deleted, which nulls the guard.
    tip->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WindowPopupTip> guard = tip;
    tip->show();
    QVERIFY(tip->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    // Coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
}

void tst_WindowPopupTip::closesItselfWhenNeverShown()
{
    QWidget parent;
    // The tip is never shown, yet it is still closed and deleted, so the countdown does not wait
    // for show.
    auto* tip = new WindowPopupTip(&parent, QStringLiteral("已拔出E盘"), 0, QStringLiteral("2"));
    tip->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WindowPopupTip> guard = tip;
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
}

void tst_WindowPopupTip::otherTimersDoNotCloseIt()
{
    QWidget parent;
    parent.show();
    auto* tip = new WindowPopupTip(&parent, QStringLiteral("文字"), 1, QStringLiteral("1"));
    tip->show();
    // A timer event with an id the tip never started must not close it.
    QTimerEvent stray(123456);
    QApplication::sendEvent(tip, &stray);
    QVERIFY(tip->isVisible());
}

QTEST_MAIN(tst_WindowPopupTip)
#include "tst_WindowPopupTip.moc"
