/*
 * Tests the disk tile TfCardDiskShow and the default page TfCardDefaultShow. initTestCase
 * registers the temporary folder as volume "E" with a FolderVolumeProvider and installs it as the
 * override, which cleanupTestCase removes. The tile tests check the labels and usage bar made by
 * setDisk, the selectDisk signal sent on double-click or on the folder button, and that Escape
 * leaves the tile open. The page test checks the text and the picture's "select" property for both
 * states.
 */
#include "Views/TfCardDefaultShow.h"
#include "Views/TfCardDiskShow.h"
#include "platform/FolderVolumeProvider.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_TfCardDiskShow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsVolumeNameSizesAndBar();
    void opensWithStoredRoot_data();
    void opensWithStoredRoot();
    void escapeKeepsTile_data();
    void escapeKeepsTile();
    void defaultPageStates();

private:
    QTemporaryDir m_dir;
};

void tst_TfCardDiskShow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // One provider serves every test slot; the path given to setDisk lies inside the folder
    // registered here.
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(m_dir.path(), QStringLiteral("E"));
    setVolumeProviderOverride(provider);
}

void tst_TfCardDiskShow::cleanupTestCase()
{
    setVolumeProviderOverride(nullptr);
}

void tst_TfCardDiskShow::showsVolumeNameSizesAndBar()
{
    TfCardDiskShow tile;
    // The root lies under the registered folder, so the tile's name label is expected to show that
    // volume's name "E"; 36 becomes the bar's value.
    tile.setDisk(m_dir.path() + "/corvenix/record", "13.0G", "32.0G", 36);
    const QList<QLabel*> labels = tile.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    QVERIFY2(texts.contains(QStringLiteral("E盘")), qPrintable(texts.join(',')));
    QVERIFY(texts.contains(QStringLiteral("13.0G")));
    QVERIFY(texts.contains(QStringLiteral("32.0G")));
    auto* bar = tile.findChild<QProgressBar*>("usageBar");
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 36);
    // The bar shows usage alone, with no percentage text.
    QVERIFY(!bar->isTextVisible());
}

void tst_TfCardDiskShow::opensWithStoredRoot_data()
{
    QTest::addColumn<bool>("giveRoot");
    QTest::addColumn<QString>("how");
    QTest::newRow("double-click on the name") << true << "dblclick-label";
    QTest::newRow("double-click on the bar") << true << "dblclick-bar";
    QTest::newRow("folder button") << true << "folder";
    QTest::newRow("no root, double-click") << false << "dblclick-label";
    // Without setDisk the tile has no root, and the signal still fires, carrying an empty string.
    QTest::newRow("no root, folder button") << false << "folder";
}

void tst_TfCardDiskShow::opensWithStoredRoot()
{
    QFETCH(bool, giveRoot);
    QFETCH(QString, how);
    TfCardDiskShow tile;
    const QString root = m_dir.path() + "/corvenix/record";
    if (giveRoot)
        tile.setDisk(root, "1.0G", "2.0G", 50);
    tile.resize(200, 150);
    tile.show();
    QSignalSpy spy(&tile, &TfCardDiskShow::selectDisk);
    if (how == "folder") {
        QTest::mouseClick(tile.findChild<QPushButton*>("folder"), Qt::LeftButton);
    } else {
        QWidget* target = how == "dblclick-bar" ? static_cast<QWidget*>(tile.findChild<QProgressBar*>("usageBar"))
                                                : tile.findChildren<QLabel*>().first();
        QTest::mouseDClick(target, Qt::LeftButton);
    }
    QCOMPARE(spy.count(), 1);
    // The signal carries the root exactly as stored by setDisk.
    QCOMPARE(spy.at(0).at(0).toString(), giveRoot ? root : QString());
}

void tst_TfCardDiskShow::escapeKeepsTile_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::newRow("folder button focused") << true;
    QTest::newRow("tile itself") << false;
}

void tst_TfCardDiskShow::escapeKeepsTile()
{
    QFETCH(bool, onButton);
    TfCardDiskShow tile;
    tile.setDisk(m_dir.path() + "/corvenix/record", "1.0G", "2.0G", 50);
    tile.resize(200, 150);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // The tile is a QDialog, so Escape would normally reject it and close it.
    QSignalSpy rejected(&tile, &QDialog::rejected);
    QSignalSpy opened(&tile, &TfCardDiskShow::selectDisk);
    auto* folder = tile.findChild<QPushButton*>("folder");
    // Focus is on the button in both cases; only the key's target changes.
    folder->setFocus();
    QTest::keyClick(onButton ? static_cast<QWidget*>(folder) : &tile, Qt::Key_Escape);
    QVERIFY(tile.isVisible());
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(opened.count(), 0);
}

void tst_TfCardDiskShow::defaultPageStates()
{
    TfCardDefaultShow page;
    auto* pic = page.findChild<QLabel*>("pic");
    QVERIFY(pic);
    QLabel* text = nullptr;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l != pic)
            text = l;
    QVERIFY(text);
    const QString initial = text->text();
    // The page starts in the false state; setState(true) switches the text and sets the picture's
    // "select" to true, and setState(false) brings both back.
    QCOMPARE(initial, QStringLiteral("TF卡上未查询到该用户的数据，请通过设备所绑定的账号登录"));
    QCOMPARE(pic->property("select").toBool(), false);
    page.setState(true);
    QCOMPARE(text->text(), QStringLiteral("未搜索到TF卡，请先插入需要查看的TF卡"));
    QCOMPARE(pic->property("select").toBool(), true);
    page.setState(false);
    QCOMPARE(text->text(), initial);
    QCOMPARE(pic->property("select").toBool(), false);
}

QTEST_MAIN(tst_TfCardDiskShow)
#include "tst_TfCardDiskShow.moc"
