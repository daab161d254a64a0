/*
 * Tests how PlayerModel finds and reads the per-account device files under configs/: the preset
 * list that assigns device ids to window slots, and the device configuration that maps ids to
 * definition levels. init gives each test a fresh application folder and account 1001. Each test
 * writes the JSON by hand, loads it through a PlayerModel and checks the slots, the loaded flag,
 * the definition map, the DevGdmModelData records and the exact log lines caught by LogCapture.
 * Both file paths are built from the account id held by the WebApiModel singleton under its
 * recursive lock, so tests change the account only through setAccount.
 */
#include "Models/DevGdmModelData.h"
#include "Models/PlayerModel.h"
#include "Models/WebApiModel.h"
#include "common/LogCapture.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using Slots = QMap<int, QString>;

class tst_DeviceFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileNamesFollowTheAccount();
    void accountIdIsReadUnderTheLock();
    void accountIdsThatAreNotPlainNumbersReadNothing_data();
    void accountIdsThatAreNotPlainNumbersReadNothing();
    void presetList_data();
    void presetList();
    void missingPresetFileClearsLoaded();
    void presentFileWithoutEntriesKeepsLoaded();
    void slotsNotNamedKeepTheirContent();
    void deviceConf();
    void deviceConfStartsEmptyEachTime();
    void badFiles_data();
    void badFiles();

private:
    void setAccount(const QString& id);
    void write(const QString& name, const QByteArray& text);

    // Replaced in every init and released in cleanup, so each test function starts with an empty
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DeviceFiles::init()
{
    // A new directory each time keeps files written by one test from feeding the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("configs"));
    // Points the application folder at the temp directory so every device path resolves inside it.
    setAppDirPathOverride(m_dir->path());
    setAccount("1001");
}

void tst_DeviceFiles::cleanup()
{
    // The override is cleared before the directory is deleted, so no path keeps resolving into a
    // removed folder.
    setAppDirPathOverride(QString());
    m_dir.reset();
}

void tst_DeviceFiles::setAccount(const QString& id)
{
    WebApiModel* web = WebApiModel::getInstance();
    // The same lock the model holds when it reads the id, so a write is never seen half done.
    std::lock_guard<std::recursive_mutex> guard(web->lock);
    web->accessId = id;
}

void tst_DeviceFiles::write(const QString& name, const QByteArray& text)
{
    QFile f(m_dir->path() + "/configs/" + name);
    // Truncate makes a rewrite fully replace a longer earlier file; a failed QVERIFY ends only
    // this helper, not the calling test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void tst_DeviceFiles::fileNamesFollowTheAccount()
{
    // The path is configs/ plus the account id plus a fixed suffix; for 1001 that gives
    // 1001PresetDevice.json.
    QCOMPARE(PlayerModel::deviceListPath(), m_dir->path() + "/configs/1001PresetDevice.json");
    QCOMPARE(PlayerModel::deviceConfPath(), m_dir->path() + "/configs/1001DeviceConf.json");
    // With no account the prefix becomes lan.
    setAccount(QString());
    QCOMPARE(PlayerModel::deviceListPath(), m_dir->path() + "/configs/lanPresetDevice.json");
    QCOMPARE(PlayerModel::deviceConfPath(), m_dir->path() + "/configs/lanDeviceConf.json");

    write("lanPresetDevice.json", "[{\"Dev\":\"5\",\"Index\":\"1\"}]");
    write("lanDeviceConf.json", "[{\"Dev\":\"5\",\"Definition\":\"9\"}]");
    // Loads the lan files written above: Index "1" puts device 5 in window 1, and Definition "9"
    // maps 5 to 9.
    PlayerModel model;
    QVERIFY(model.loadDeviceListJson());
    QVERIFY(model.loadDeviceConfJson());
    QCOMPARE(model.windowDevice(1), QString("5"));
    QCOMPARE(model.definitions(), (QMap<QString, int>{{"5", 9}}));
}

void tst_DeviceFiles::accountIdIsReadUnderTheLock()
{
    WebApiModel* web = WebApiModel::getInstance();
    QCOMPARE(web->accountId(), QString("1001"));
    {
        // The lock is recursive: its holder may ask as well.
        std::lock_guard<std::recursive_mutex> guard(web->lock);
        QCOMPARE(web->accountId(), QString("1001"));
    }

    // A writer swaps in a freshly built id under the lock again and again;
    // every read is one whole id, never a torn or freed one.
    const QString one = QString("1").repeated(64);
    const QString two = QString("2").repeated(64);
    // Starts from a valid id so that reads made before the writer's first store also match.
    setAccount(one);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            std::lock_guard<std::recursive_mutex> guard(web->lock);
            // Odd passes store the ones and even passes the twos, so the value changes on almost
            // every pass.
            web->accessId = QString(i % 2 ? "1" : "2").repeated(64);
        }
    });
    int bad = 0;
    // 200000 reads give the writer many chances to interleave with a read.
    for (int i = 0; i < 200000; ++i) {
        const QString id = web->accountId();
        if (id != one && id != two)
            ++bad;
    }
    // stop is atomic, so the writer sees it without a data race and leaves its loop.
    stop = true;
    writer.join();
    QCOMPARE(bad, 0);
}

void tst_DeviceFiles::accountIdsThatAreNotPlainNumbersReadNothing_data()
{
    QTest::addColumn<QString>("id");
    // Each row is an id that would point the file name outside configs/ or at some other file;
    // every one must give empty paths.
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("sub-folder") << "sub/1";
    QTest::newRow("letters") << "1e3";
    QTest::newRow("sign") << "-1";
    QTest::newRow("blank") << "1 ";
    // 2^64, one past the largest unsigned 64-bit value.
    QTest::newRow("past 64 bits") << "18446744073709551616";
}

void tst_DeviceFiles::accountIdsThatAreNotPlainNumbersReadNothing()
{
    QFETCH(QString, id);
    // Files where such an id would lead, inside and outside configs/.
    QVERIFY(QDir(m_dir->path()).mkpath("configs/sub"));
    QVERIFY(QDir(m_dir->path()).mkpath("x"));
    const QByteArray list = "[{\"Dev\":\"5\",\"Index\":\"1\"}]";
    const QByteArray conf = "[{\"Dev\":\"5\",\"Definition\":\"9\"}]";
    // For ../x these names land in the application folder itself, next to configs/, the same files
    // the next two lines write.
    write(id + "PresetDevice.json", list);
    write(id + "DeviceConf.json", conf);
    write("../xPresetDevice.json", list);
    write("../xDeviceConf.json", conf);
    setAccount(id);

    // An unusable id gives an empty path, not a cleaned-up one.
    QCOMPARE(PlayerModel::deviceListPath(), QString());
    QCOMPARE(PlayerModel::deviceConfPath(), QString());
    PlayerModel model;
    // Loading with no path still returns true and leaves slot 1 and the definitions empty.
    QVERIFY(model.loadDeviceListJson());
    QVERIFY(model.loadDeviceConfJson());
    QCOMPARE(model.windowDevice(1), QString());
    QCOMPARE(model.definitions(), (QMap<QString, int>()));
}

void tst_DeviceFiles::presetList_data()
{
    QTest::addColumn<QByteArray>("json");
    // Slots maps a window index to the device id expected there; any index not listed must be
    // empty.
    QTest::addColumn<Slots>("expected");
    QTest::addColumn<bool>("loaded");
    // The exact log lines, in order, that one load produces.
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("canonical") << QByteArray("[{\"Dev\":\"7\",\"Index\":\"35\"}]") << Slots{{35, "7"}} << true
                               << QStringList{"PlayerModel::loadDeviceListJson: load device list index=35 did=7\n"};
    QTest::newRow("members in any order, others ignored")
        << QByteArray(R"([ {"Index" : "2", "x": 1, "Dev": "8"} ])") << Slots{{2, "8"}} << true
        << QStringList{"PlayerModel::loadDeviceListJson: load device list index=2 did=8\n"};
    // Index must be text in range: 36 and -1 are refused and a JSON number is ignored, so nothing
    // is stored and the flag stays false.
    QTest::newRow("36 is refused") << QByteArray(R"([{"Dev":"7","Index":"36"}])") << Slots() << false << QStringList();
    QTest::newRow("-1 is refused") << QByteArray(R"([{"Dev":"7","Index":"-1"}])") << Slots() << false << QStringList();
    QTest::newRow("number index is ignored")
        << QByteArray(R"([{"Dev":"7","Index":3}])") << Slots() << false << QStringList();
    // Text that is not a number converts to 0 and is accepted, so the entry fills slot 0; an
    // overflowing number text reads 0 the same way.
    QTest::newRow("abc reads 0") << QByteArray(R"([{"Dev":"7","Index":"abc"}])") << Slots{{0, "7"}} << true
                                 << QStringList{"PlayerModel::loadDeviceListJson: load device list index=0 did=7\n"};
    // A missing or non-string Dev still fills the slot, with an empty id.
    QTest::newRow("no Dev stores an empty id")
        << QByteArray(R"([{"Index":"4"}])") << Slots{{4, ""}} << true
        << QStringList{"PlayerModel::loadDeviceListJson: load device list index=4 did=\n"};
    QTest::newRow("number Dev is ignored")
        << QByteArray(R"([{"Dev":7,"Index":"4"}])") << Slots{{4, ""}} << true
        << QStringList{"PlayerModel::loadDeviceListJson: load device list index=4 did=\n"};
    // Entries that are not objects are skipped without a log line; both entries for slot 5 are
    // logged in file order, and the later one stays.
    QTest::newRow("non-objects skipped, later entry wins")
        << QByteArray(R"([1,"s",null,[],{"Dev":"a","Index":"5"},{"Dev":"b","Index":"5"}])") << Slots{{5, "b"}} << true
        << QStringList{"PlayerModel::loadDeviceListJson: load device list index=5 did=a\n",
                       "PlayerModel::loadDeviceListJson: load device list index=5 did=b\n"};
    QTest::newRow("huge number text reads 0")
        << QByteArray(R"([{"Dev":"7","Index":"99999999999999999999"}])") << Slots{{0, "7"}} << true
        << QStringList{"PlayerModel::loadDeviceListJson: load device list index=0 did=7\n"};
    // Dev holds UTF-8 bytes that must decode to the expected id, both in the slot and in the log
    // line.
    QTest::newRow("utf-8 id") << QByteArray("[{\"Dev\":\"\xe8\xae\xbe\xe5\xa4\x87\",\"Index\":\"1\"}]")
                              << Slots{{1, QString::fromUtf8("设备")}} << true
                              << QStringList{QString::fromUtf8(
                                     "PlayerModel::loadDeviceListJson: load device list index=1 did=设备\n")};
}

void tst_DeviceFiles::presetList()
{
    QFETCH(QByteArray, json);
    QFETCH(Slots, expected);
    QFETCH(bool, loaded);
    QFETCH(QStringList, logged);
    write("1001PresetDevice.json", json);
    PlayerModel model;
    // Created after the model, so only the output of the load is caught.
    LogCapture log;
    QVERIFY(model.loadDeviceListJson());
    QCOMPARE(log.texts(), logged);
    QCOMPARE(model.isPresetLoaded(), loaded);
    // Every slot is compared, so an entry stored in the wrong slot also fails.
    for (int i = 0; i < PlayerModel::WindowCount; ++i)
        QCOMPARE(model.windowDevice(i), expected.value(i));
}

void tst_DeviceFiles::missingPresetFileClearsLoaded()
{
    PlayerModel model;
    write("1001PresetDevice.json", R"([{"Dev":"7","Index":"1"}])");
    model.loadDeviceListJson();
    QVERIFY(model.isPresetLoaded());
    // Removing the file tests the missing case after a successful load.
    QVERIFY(QFile::remove(m_dir->path() + "/configs/1001PresetDevice.json"));
    LogCapture log;
    // A missing file still counts as success, clears the loaded flag and writes no log line.
    QVERIFY(model.loadDeviceListJson());
    QVERIFY(!model.isPresetLoaded());
    QCOMPARE(model.windowDevice(1), QString("7")); // slots keep what they had
    QCOMPARE(log.texts(), QStringList());
}

void tst_DeviceFiles::presentFileWithoutEntriesKeepsLoaded()
{
    PlayerModel model;
    write("1001PresetDevice.json", R"([{"Dev":"7","Index":"1"}])");
    model.loadDeviceListJson();
    // Index 99 is out of range, so this file has no usable entry; unlike a missing file, it leaves
    // the flag set.
    write("1001PresetDevice.json", R"([{"Dev":"7","Index":"99"}])");
    model.loadDeviceListJson();
    QVERIFY(model.isPresetLoaded());
    // Unparsable text also leaves the flag as it was.
    write("1001PresetDevice.json", "not json");
    model.loadDeviceListJson();
    QVERIFY(model.isPresetLoaded());
}

void tst_DeviceFiles::slotsNotNamedKeepTheirContent()
{
    PlayerModel model;
    write("1001PresetDevice.json", R"([{"Dev":"1","Index":"0"},{"Dev":"2","Index":"1"}])");
    model.loadDeviceListJson();
    // Loading merges: only slot 1 is overwritten, and slot 0 keeps device 1.
    write("1001PresetDevice.json", R"([{"Dev":"3","Index":"1"}])");
    model.loadDeviceListJson();
    QCOMPARE(model.windowDevice(0), QString("1"));
    QCOMPARE(model.windowDevice(1), QString("3"));
}

void tst_DeviceFiles::deviceConf()
{
    // Rows cover levels 0, 2, 9, a negative level, a missing level, 3, and a repeated id whose
    // later 0 replaces 1.
    const QByteArray json =
        R"([{"Dev":"c7","Definition":"0"},{"Dev":"c8","Definition":"2"},)"
        R"({"Dev":"c9","Definition":"9"},{"Dev":"c10","Definition":"-3"},{"Dev":"c11"},)"
        R"({"Dev":"c12","Definition":"3"},{"Dev":"c13","Definition":"1"},{"Dev":"c13","Definition":"0"}])";
    write("1001DeviceConf.json", json);
    PlayerModel model;
    LogCapture log;
    QVERIFY(model.loadDeviceConfJson());
    // The negative level and the missing Definition are dropped; c13 keeps its last value.
    QCOMPARE(model.definitions(), (QMap<QString, int>{{"c7", 0}, {"c8", 2}, {"c9", 9}, {"c12", 3}, {"c13", 0}}));

    // The DevGdmModelData singleton outlives the model, so records made here remain for the later
    // load below.
    DevGdmModelData* devices = DevGdmModelData::getInstance();
    DevGdmInfo info;
    // Level 0 creates a record for an unknown device with 4 video channels and its other checked
    // fields zero or empty.
    QVERIFY(devices->GetDeviceGdmInfo("c7", info));
    QCOMPARE(info.did, QString("c7"));
    QCOMPARE(info.videoChCnt, 4);
    QCOMPARE(info.online, 0);
    QCOMPARE(info.almEvtNoDisturb, 0);
    QVERIFY(info.nickName.isEmpty());
    QVERIFY(!devices->GetDeviceGdmInfo("c8", info)); // level 2 matches the default
    QVERIFY(!devices->GetDeviceGdmInfo("c9", info)); // above 3: only the map
    QVERIFY(!devices->GetDeviceGdmInfo("c10", info));
    // Level 3 gives 1 channel, and c13's final level 0 gives 4.
    QVERIFY(devices->GetDeviceGdmInfo("c12", info));
    QCOMPARE(info.videoChCnt, 1);
    QVERIFY(devices->GetDeviceGdmInfo("c13", info));
    QCOMPARE(info.videoChCnt, 4);

    const QStringList lines = log.texts();
    // The first line is the whole file text, quoted with its quotes escaped and ending with a
    // space and a newline.
    QCOMPARE(lines.value(0),
             "PlayerModel::loadDeviceConfJson \"" + QString::fromUtf8(json).replace("\"", "\\\"") + "\" \n");
    // Then one line per accepted entry in file order, both c13 entries included; c10 and c11 are
    // never logged.
    QCOMPARE(lines.mid(1), (QStringList{"PlayerModel::loadDeviceConfJson: load device list Definition=0 did=c7\n",
                                        "PlayerModel::loadDeviceConfJson: load device list Definition=2 did=c8\n",
                                        "PlayerModel::loadDeviceConfJson: load device list Definition=9 did=c9\n",
                                        "PlayerModel::loadDeviceConfJson: load device list Definition=3 did=c12\n",
                                        "PlayerModel::loadDeviceConfJson: load device list Definition=1 did=c13\n",
                                        "PlayerModel::loadDeviceConfJson: load device list Definition=0 did=c13\n"}));

    // A record that exists is adjusted, also back to 2.
    write("1001DeviceConf.json", R"([{"Dev":"c7","Definition":"2"}])");
    model.loadDeviceConfJson();
    QVERIFY(devices->GetDeviceGdmInfo("c7", info));
    // Level 2 on the existing c7 record sets 2 channels, even though level 2 created no record for
    // c8.
    QCOMPARE(info.videoChCnt, 2);
}

void tst_DeviceFiles::deviceConfStartsEmptyEachTime()
{
    PlayerModel model;
    write("1001DeviceConf.json", R"([{"Dev":"d1","Definition":"5"}])");
    // One entry gives a one-element map.
    model.loadDeviceConfJson();
    QCOMPARE(model.definitions().size(), 1);
    QVERIFY(QFile::remove(m_dir->path() + "/configs/1001DeviceConf.json"));
    LogCapture log;
    // The map is cleared before reading, so with the file gone it ends empty instead of keeping
    // the last load; a missing file still returns true and logs nothing.
    QVERIFY(model.loadDeviceConfJson());
    QVERIFY(model.definitions().isEmpty());
    QCOMPARE(log.texts(), QStringList());
}

void tst_DeviceFiles::badFiles_data()
{
    // Each row's content is written to both files.
    QTest::addColumn<QByteArray>("content");
    // Whether the configuration loader logs the raw text; it does for every row except the
    // oversized file.
    QTest::addColumn<bool>("confTextLogged");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("not json") << QByteArray("Dev=7;Index=1") << true;
    QTest::newRow("object, not array") << QByteArray(R"({"Dev":"7","Index":"1","Definition":"1"})") << true;
    QTest::newRow("truncated") << QByteArray(R"([{"Dev":"7","Index":"1")") << true;
    // The explicit length of 10 keeps the leading NUL and the bytes after it in the array.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[{\"Dev\"", 10) << true;
    // 100000 opening brackets, far deeper nesting than any real file.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << true;
    QTest::newRow("huge") << QByteArray() << false; // written below, larger than any device file
}

void tst_DeviceFiles::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, confTextLogged);
    for (const char* name : {"1001PresetDevice.json", "1001DeviceConf.json"}) {
        // The huge row is built on disk, not taken from the data column.
        if (QByteArray(QTest::currentDataTag()) == "huge") {
            QFile f(m_dir->path() + "/configs/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("[{\"Dev\":\"7\",\"Index\":\"1\",\"Definition\":\"1\"},") > 0);
            // Grows the file to 1024 bytes over the size limit, so both loaders must refuse it
            // despite its valid-looking start, and the conf loader never logs its text.
            QVERIFY(f.resize(PlayerModel::MaxDeviceFileBytes + 1024));
        } else {
            write(name, content);
        }
    }
    PlayerModel model;
    LogCapture log;
    QVERIFY(model.loadDeviceListJson());
    QVERIFY(model.loadDeviceConfJson());
    // Every bad file loads nothing: no flag, no slots, no definitions and no per-entry log line,
    // while both loaders still return true.
    QVERIFY(!model.isPresetLoaded());
    for (int i = 0; i < PlayerModel::WindowCount; ++i)
        QVERIFY(model.windowDevice(i).isEmpty());
    QVERIFY(model.definitions().isEmpty());
    QCOMPARE(log.countContaining("load device list"), 0);
    QCOMPARE(log.countContaining("PlayerModel::loadDeviceConfJson \""), confTextLogged ? 1 : 0);
}

// QTEST_APPLESS_MAIN creates no application object; these tests use no widgets.
QTEST_APPLESS_MAIN(tst_DeviceFiles)
#include "tst_DeviceFiles.moc"
