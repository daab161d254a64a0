/*
 * Tests the record-card index functions against real folder trees built in a temporary directory.
 * getAllRecordFiles walks <root>/<account>/<device>/<date>/<piece>. It keeps only the requested
 * account and the optional device and date, parses piece names as start-length plus a suffix, and
 * adds the results into an account, device, start map. Its debug lines are checked word for word
 * through LogCapture. Further tests cover deviceNumberFromName, getDevDateInfo,
 * getDeviceRecordFiles (which must match one getAllRecordFiles call per suffix), and getDiskPath.
 * getDiskPath's volumes come from a FolderVolumeProvider installed with setVolumeProviderOverride
 * and reset by cleanup after each test.
 */
#include "common/LogCapture.h"
#include "export/RecordIndex.h"
#include "platform/FolderVolumeProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The account folder every walk asks for; pieces under any other account folder must never appear
// in the output.
const std::string kUser = "123456789";

// A record card in a temporary folder: <root>/<user>/<device>/<date>/<file>.
class Card
{
public:
    // m_dir is declared before m_root, so it is built first; this initializer depends on that
    // because it reads m_dir.path().
    Card()
        : m_root(m_dir.path() + "/card/corvenix/record")
    {
        QDir().mkpath(m_root);
    }

    QString volume() const { return m_dir.path() + "/card"; }
    std::string root() const { return m_root.toStdString(); }
    QString path(const QString& relative) const { return m_root + '/' + relative; }

    // QVERIFY in a void helper returns only from the helper, so a failed setup step is recorded as
    // a failure while the calling test carries on.
    void folder(const QString& relative) const { QVERIFY(QDir().mkpath(path(relative))); }
    void file(const QString& relative) const
    {
        const QString full = path(relative);
        // Missing parent folders are created, so a piece can be placed at any depth in one call.
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        // Opening for writing creates an empty file; every expected length in these tests comes
        // from the name, not the content.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    void piece(const QString& device, const QString& date, const QString& name) const
    {
        file(QString::fromStdString(kUser) + '/' + device + '/' + date + '/' + name);
    }
    void link(const QString& relative, const QString& target) const { QVERIFY(QFile::link(target, path(relative))); }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// The exact debug line expected when a name ending in the suffix fails the start-dash-length
// pattern. The suffix is spliced into the pattern text as given.
std::string pieceLogLine(const std::string& file, const std::string& suffix)
{
    return "getAllRecordFiles: pos=-1 recordFile=" + file + " strRxExp=^(\\d+)-{1}(\\d+)" + suffix + "$\n";
}

// Every piece of an index as account/device/start/length/path lines.
QStringList indexText(const AllRecordFileMap& index)
{
    QStringList lines;
    for (const auto& account : index)
        for (const auto& device : account.second)
            for (const auto& piece : device.second)
                lines << QStringLiteral("%1/%2/%3/%4/%5")
                             .arg(QString::fromStdString(account.first))
                             .arg(device.first)
                             .arg(piece.first)
                             .arg(piece.second.length)
                             .arg(QString::fromStdString(piece.second.filePath));
    return lines;
}

} // namespace

class tst_RecordIndex : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, so a provider installed by a getDiskPath test cannot reach later
    // tests.
    void cleanup() { setVolumeProviderOverride(nullptr); }

    void pieceNames_data();
    void pieceNames();
    void nonNumericDevicesShareDeviceZero();
    void deviceNumbers_data();
    void deviceNumbers();
    void sameStartInTwoDateFoldersFirstListedWins();
    void sameStartInOneFolderFirstListedWins();
    void filtersAndTheirLogLines();
    void outIsNotClearedAndKeepsEntries();
    void hostileLinksEndTheWalk();
    void unreadableFolderListsNothing();
    void unusualFolderNames();
    void devDateInfo();
    void deviceWalkEqualsBothSuffixCalls_data();
    void deviceWalkEqualsBothSuffixCalls();
    void diskPathFoundWithAndWithoutAccount();
    void diskPathTwoVolumesInOrder();
    void initReturnsZero();
};

void tst_RecordIndex::pieceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("logged"); // the "pos=-1" line

    const QString enc = kEncryptedPieceSuffix;
    const QString plain = kPlainPieceSuffix;
    // The rows fall into three groups. Names not ending exactly in the suffix (case matters, a
    // trailing space counts) or starting with a dot are skipped with no log line. Names ending in
    // it but failing the pattern log one pos=-1 line. Names matching the pattern are still dropped
    // silently when the start or length is zero or does not fit.
    QTest::newRow("encrypted") << "5000-10000-allday.mp4.enc" << enc << true << qint64(5000) << 10000 << false;
    QTest::newRow("encrypted not plain") << "5000-10000-allday.mp4.enc" << plain << false << qint64(0) << 0 << false;
    QTest::newRow("plain") << "5000-10000-allday.mp4" << plain << true << qint64(5000) << 10000 << false;
    QTest::newRow("plain not encrypted") << "5000-10000-allday.mp4" << enc << false << qint64(0) << 0 << false;
    QTest::newRow("upper case plain") << "5000-10000-ALLDAY.MP4" << plain << false << qint64(0) << 0 << false;
    QTest::newRow("upper case enc") << "5000-10000-ALLDAY.MP4" << enc << false << qint64(0) << 0 << false;
    QTest::newRow("letters") << "abc-10000-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("zero length") << "5000-0-allday.mp4" << plain << false << qint64(0) << 0 << false;
    QTest::newRow("zero start") << "0-10000-allday.mp4" << plain << false << qint64(0) << 0 << false;
    // 2147483647 is the int32 maximum and is kept; the next row, one larger, is rejected rather
    // than wrapped.
    QTest::newRow("length max") << "5000-2147483647-allday.mp4" << plain << true << qint64(5000) << 2147483647 << false;
    QTest::newRow("length 32-bit overflow")
        << "5000-2147483648-allday.mp4" << plain << false << qint64(0) << 0 << false;
    QTest::newRow("length far too large")
        << "5000-99999999999999999999999-allday.mp4" << plain << false << qint64(0) << 0 << false;
    // The int64 maximum is kept as a start; one more is rejected in the following row.
    QTest::newRow("start max") << "9223372036854775807-1000-allday.mp4" << plain << true
                               << qint64(9223372036854775807LL) << 1000 << false;
    QTest::newRow("start 64-bit overflow")
        << "9223372036854775808-1000-allday.mp4" << plain << false << qint64(0) << 0 << false;
    // Leading zeros are read as decimal: 0005000 gives 5000 and 010000 gives 10000.
    QTest::newRow("leading zeros") << "0005000-010000-allday.mp4" << plain << true << qint64(5000) << 10000 << false;
    QTest::newRow("three numbers") << "5000-10000-1-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("double dash") << "5000--10000-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("no length") << "5000-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("suffix only") << "-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("leading space") << " 5000-10000-allday.mp4" << plain << false << qint64(0) << 0 << true;
    QTest::newRow("trailing space") << "5000-10000-allday.mp4 " << plain << false << qint64(0) << 0 << false;
    QTest::newRow("negative start") << "-5000-10000-allday.mp4" << plain << false << qint64(0) << 0 << true;
    // Digits outside ASCII do not satisfy the pattern's digit class here, so the row expects a
    // logged miss.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0665\u0660\u0660\u0660-10000-allday.mp4") << plain
                                      << false << qint64(0) << 0 << true;
    QTest::newRow("hidden") << ".5000-10000-allday.mp4" << plain << false << qint64(0) << 0 << false;
}

void tst_RecordIndex::pieceNames()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QFETCH(bool, taken);
    QFETCH(qint64, start);
    QFETCH(int, length);
    QFETCH(bool, logged);

    // A fresh card per row, so each row indexes exactly one file.
    Card card;
    card.piece("100023", "20230810", name);
    LogCapture log;
    AllRecordFileMap out;
    getAllRecordFiles(card.root(), kUser, "100023", suffix.toStdString(), out);

    const std::string line = pieceLogLine(name.toStdString(), suffix.toStdString());
    // Checks both the exact line and that no other pos= line appeared: a pattern miss logs once
    // per name and a match logs nothing.
    QCOMPARE(log.count(QString::fromStdString(line), QtDebugMsg), logged ? 1 : 0);
    QCOMPARE(log.countContaining("pos="), logged ? 1 : 0);
    if (!taken) {
        QVERIFY(out.empty());
        return;
    }
    QCOMPARE(out.size(), size_t(1));
    const RecordFileInfoMap& pieces = out.at(kUser).at(100023);
    QCOMPARE(pieces.size(), size_t(1));
    // The casts give both QCOMPARE arguments the same type, which the macro requires.
    QCOMPARE(qint64(pieces.begin()->first), start);
    QCOMPARE(pieces.begin()->second.length, length);
    QCOMPARE(QString::fromStdString(pieces.begin()->second.filePath),
             card.path(QString::fromStdString(kUser) + "/100023/20230810/" + name));
}

void tst_RecordIndex::nonNumericDevicesShareDeviceZero()
{
    Card card;
    card.piece("cam", "d1", "5000-1000-allday.mp4");
    card.piece("abc", "d1", "5000-2000-allday.mp4"); // same start: "abc" is listed first
    card.piece("abc", "d1", "9000-1000-allday.mp4");
    card.piece("99999999999999999999", "d1", "7000-1000-allday.mp4"); // too large: device 0
    card.piece("100023", "d1", "5000-3000-allday.mp4");

    AllRecordFileMap out;
    // An empty device name applies no device filter, so every device folder of the account is
    // read.
    getAllRecordFiles(card.root(), kUser, "", kPlainPieceSuffix, out);

    QCOMPARE(out.size(), size_t(1));
    const auto& devices = out.at(kUser);
    // Five device folders collapse into two keys: cam, abc and the overflowing number all become
    // 0, beside 100023.
    QCOMPARE(devices.size(), size_t(2));
    const RecordFileInfoMap& zero = devices.at(0);
    QCOMPARE(zero.size(), size_t(3));
    // Among the pieces at 5000 under device 0, abc's length 2000 is kept over cam's 1000.
    QCOMPARE(zero.at(5000).length, 2000);
    QVERIFY(QString::fromStdString(zero.at(5000).filePath).endsWith("/abc/d1/5000-2000-allday.mp4"));
    QVERIFY(zero.count(7000) == 1 && zero.count(9000) == 1);
    QCOMPARE(devices.at(100023).at(5000).length, 3000);
}

// These rows show that only a whole decimal fitting int64, optionally signed and with leading
// zeros allowed, gives a number. Anything else, including overflow, a lone sign and the empty
// name, gives 0.
void tst_RecordIndex::deviceNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("number");
    QTest::newRow("plain") << "100023" << qint64(100023);
    QTest::newRow("leading zero") << "0100023" << qint64(100023);
    QTest::newRow("negative") << "-42" << qint64(-42);
    QTest::newRow("max") << "9223372036854775807" << qint64(9223372036854775807LL);
    // INT64_MIN is written as -max-1 because 9223372036854775808 does not fit a signed long long
    // literal.
    QTest::newRow("min") << "-9223372036854775808" << qint64(-9223372036854775807LL - 1);
    QTest::newRow("overflow") << "9223372036854775808" << qint64(0);
    QTest::newRow("letters") << "cam" << qint64(0);
    QTest::newRow("digits then letters") << "12ab" << qint64(0);
    QTest::newRow("space") << "12 3" << qint64(0);
    QTest::newRow("sign only") << "-" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
}

void tst_RecordIndex::deviceNumbers()
{
    QFETCH(QString, name);
    QFETCH(qint64, number);
    QCOMPARE(qint64(deviceNumberFromName(name.toStdString())), number);
}

void tst_RecordIndex::sameStartInTwoDateFoldersFirstListedWins()
{
    Card card;
    // Byte order would list "B-date" first; the listing ignores case.
    card.piece("100023", "B-date", "5000-1000-allday.mp4.enc");
    // a-date sorts before B-date when case is ignored, so its length-2000 piece is stored first
    // and B-date's piece at the same start is dropped.
    card.piece("100023", "a-date", "5000-2000-allday.mp4.enc");

    LogCapture log;
    AllRecordFileMap out;
    getAllRecordFiles(card.root(), kUser, "100023", kEncryptedPieceSuffix, out);
    const RecordFileInfoMap& pieces = out.at(kUser).at(100023);
    QCOMPARE(pieces.size(), size_t(1));
    QCOMPARE(pieces.at(5000).length, 2000);
    QVERIFY(QString::fromStdString(pieces.at(5000).filePath).endsWith("/a-date/5000-2000-allday.mp4.enc"));

    // filter keeps only the date lines; their order shows that a-date is visited before B-date.
    const QStringList dates = log.texts().filter("devDataFile=");
    QCOMPARE(dates,
             QStringList({"getAllRecordFiles: devDataFile=a-date\n", "getAllRecordFiles: devDataFile=B-date\n"}));
}

void tst_RecordIndex::sameStartInOneFolderFirstListedWins()
{
    Card card;
    card.piece("1", "d", "05000-2000-allday.mp4");
    card.piece("1", "d", "5000-1000-allday.mp4");
    AllRecordFileMap out;
    getAllRecordFiles(card.root(), kUser, "1", kPlainPieceSuffix, out);
    QCOMPARE(out.at(kUser).at(1).at(5000).length, 2000); // "05000..." sorts before "5000..."
}

void tst_RecordIndex::filtersAndTheirLogLines()
{
    Card card;
    card.piece("100023", "2023_08_10", "1000-500-allday.mp4");
    card.piece("100023", "2023_08_11", "2000-500-allday.mp4");
    card.piece("200", "2023_08_10", "3000-500-allday.mp4");
    card.file("987/100023/2023_08_10/4000-500-allday.mp4"); // another account

    LogCapture log;
    AllRecordFileMap out;
    // The six-argument form adds a date filter after the device filter; of the four pieces only
    // 100023/2023_08_11/2000 passes both.
    getAllRecordFiles(card.root(), kUser, "100023", "2023_08_11", kPlainPieceSuffix, out);

    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out.at(kUser).size(), size_t(1));
    const RecordFileInfoMap& pieces = out.at(kUser).at(100023);
    QCOMPARE(pieces.size(), size_t(1));
    QVERIFY(pieces.count(2000) == 1);

    // The expected log fixes the walk's order and shape. Each account, device and date folder is
    // logged when reached. A folder that fails its filter gets a second, not-equal line and is not
    // entered. Pieces that match log nothing. Folders are visited by sorted name.
    const QStringList expected = {
        "getAllRecordFiles: UsrIdFile=123456789\n",
        "getAllRecordFiles: devFile=100023\n",
        "getAllRecordFiles: devDataFile=2023_08_10\n",
        "getAllRecordFiles: devDataFile=2023_08_10 not equal date=2023_08_11\n",
        "getAllRecordFiles: devDataFile=2023_08_11\n",
        "getAllRecordFiles: devFile=200\n",
        "getAllRecordFiles: devFile=200 not equal devId=100023\n",
        "getAllRecordFiles: UsrIdFile=987\n",
        "getAllRecordFiles: UsrIdFile=987 not equal accessId=123456789\n",
    };
    QCOMPARE(log.texts(), expected);
    // Every captured message is debug level, not warning or info.
    for (const LogCapture::Entry& e : log.entries())
        QCOMPARE(e.type, QtDebugMsg);

    // Without filters every device and date of the account is read, the other account never.
    AllRecordFileMap all;
    // Empty device and date strings both mean no filter.
    getAllRecordFiles(card.root(), kUser, "", "", kPlainPieceSuffix, all);
    QCOMPARE(all.size(), size_t(1));
    QCOMPARE(all.at(kUser).at(100023).size(), size_t(2));
    QCOMPARE(all.at(kUser).at(200).size(), size_t(1));
}

void tst_RecordIndex::outIsNotClearedAndKeepsEntries()
{
    Card card;
    card.piece("1", "d", "1000-500-allday.mp4");
    card.piece("1", "d", "2000-500-allday.mp4");

    AllRecordFileMap out;
    RecordFileInfo kept;
    kept.length = 7;
    kept.filePath = "kept";
    // Pre-seeded entries: one at the same start as a card piece and one under another account. The
    // walk must add to out without clearing it and without replacing the kept entry at 1000.
    out[kUser][1][1000] = kept;
    out["other"][5][1] = kept;

    getAllRecordFiles(card.root(), kUser, "1", kPlainPieceSuffix, out);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(out.at(kUser).at(1).at(1000).filePath, std::string("kept"));
    QCOMPARE(out.at(kUser).at(1).at(2000).length, 500);
}

void tst_RecordIndex::hostileLinksEndTheWalk()
{
    Card card;
    const QString dev = QString::fromStdString(kUser) + "/100023";
    card.piece("100023", "d", "1000-500-allday.mp4");
    card.file("target-file");
    card.link(dev + "/self", card.path(dev));           // a date folder that is the device folder
    card.link(dev + "/loop", card.path(dev + "/loop")); // points at itself
    card.link(dev + "/dangling", card.path("nowhere"));
    card.link(QString::fromStdString(kUser) + "/up", card.path(""));     // a device folder that is the root
    card.link(dev + "/d/2000-500-allday.mp4", card.path("target-file")); // a linked piece counts
    card.link(dev + "/d/3000-500-allday.mp4", card.path("missing"));     // a dangling one does not

    AllRecordFileMap out;
    // The walk ends despite the self, loop, dangling and up links. It finds the real piece and the
    // linked one: a link resolving to a file counts as a piece, a dangling link does not.
    getAllRecordFiles(card.root(), kUser, "", kPlainPieceSuffix, out);
    const RecordFileInfoMap& pieces = out.at(kUser).at(100023);
    QCOMPARE(pieces.size(), size_t(2));
    QVERIFY(pieces.count(1000) == 1 && pieces.count(2000) == 1);

    // Links to folders are listed as folders. self is a date of 100023, while loop and dangling
    // are absent. up is a device whose only date folder is the account folder reached through the
    // root.
    const DevDateInfoMap devDates = getDevDateInfo(card.root(), kUser);
    QCOMPARE(devDates.at("100023"), std::set<std::string>({"d", "self"}));
    QCOMPARE(devDates.at("up"), std::set<std::string>({QString::fromStdString(kUser).toStdString()}));
}

void tst_RecordIndex::unreadableFolderListsNothing()
{
    // The superuser can list a mode-0 folder, which would let the shut piece through and break the
    // expected count.
    if (geteuid() == 0)
        QSKIP("Folder permissions do not bind the superuser");
    Card card;
    card.piece("1", "open", "1000-500-allday.mp4");
    card.piece("1", "shut", "2000-500-allday.mp4");
    const QByteArray shut = QFile::encodeName(card.path(QString::fromStdString(kUser) + "/1/shut"));
    // Mode 0 makes shut unlistable; the walk must skip it and still return the piece in open.
    QCOMPARE(chmod(shut.constData(), 0), 0);
    AllRecordFileMap out;
    getAllRecordFiles(card.root(), kUser, "1", kPlainPieceSuffix, out);
    // Permissions are restored before any check can return early, so QTemporaryDir can still
    // remove the tree.
    chmod(shut.constData(), 0755);
    QCOMPARE(out.at(kUser).at(1).size(), size_t(1));
    QVERIFY(out.at(kUser).at(1).count(1000) == 1);
}

void tst_RecordIndex::unusualFolderNames()
{
    Card card;
    // Spaces and multibyte UTF-8 in a date folder name must reach the path, the log line and the
    // date set unchanged.
    const QString odd = QString::fromUtf8("2023-08-10 日期 é");
    card.piece("100023", odd, "1000-500-allday.mp4.enc");
    // A dot folder and a plain file at date level are skipped without any log line, as the two
    // countContaining checks confirm.
    card.folder(QString::fromStdString(kUser) + "/100023/.hidden");
    card.file(QString::fromStdString(kUser) + "/100023/not-a-folder");

    LogCapture log;
    AllRecordFileMap out;
    getAllRecordFiles(card.root(), kUser, "100023", odd.toStdString(), kEncryptedPieceSuffix, out);
    QCOMPARE(QString::fromStdString(out.at(kUser).at(100023).at(1000).filePath),
             card.path(QString::fromStdString(kUser) + "/100023/" + odd + "/1000-500-allday.mp4.enc"));
    QCOMPARE(log.count("getAllRecordFiles: devDataFile=" + odd + "\n", QtDebugMsg), 1);
    QCOMPARE(log.countContaining("hidden"), 0);
    QCOMPARE(log.countContaining("not-a-folder"), 0);

    QCOMPARE(getDevDateInfo(card.root(), kUser).at("100023"), std::set<std::string>({odd.toStdString()}));
}

void tst_RecordIndex::deviceWalkEqualsBothSuffixCalls_data()
{
    QTest::addColumn<QString>("device");
    // The rows mix real devices, links, a file, a missing name and names holding a slash. Whatever
    // either function makes of these, the two results must be identical.
    for (const char* device :
         {"100023", "cam", "007", ".hidden", "up", "dangling", "a-file", "missing", "100023/d1", "../123456789/100023"})
        QTest::newRow(device) << device;
}

void tst_RecordIndex::deviceWalkEqualsBothSuffixCalls()
{
    QFETCH(QString, device);
    Card card;
    const QString user = QString::fromStdString(kUser);
    // Every real device gets the same mix: one start under both suffixes, a same-start piece in D0
    // that sorts before d1, and names rejected for case, letters, zero start and length overflow.
    for (const char* dev : {"100023", "cam", "007", ".hidden"}) {
        card.piece(dev, "d1", "5000-10000-allday.mp4.enc");
        card.piece(dev, "d1", "5000-10000-allday.mp4");
        card.piece(dev, "D0", "5000-20000-allday.mp4.enc"); // same start, listed first
        card.piece(dev, "d1", "6000-100-ALLDAY.MP4");
        card.piece(dev, "d1", "abc-10000-allday.mp4");
        card.piece(dev, "d1", "0-10000-allday.mp4.enc");
        card.piece(dev, "d1", "7000-99999999999-allday.mp4");
        card.piece(dev, "d2", "8000-500-allday.mp4.enc");
    }
    card.link(user + "/up", card.path(""));
    card.link(user + "/dangling", card.path("nowhere"));
    card.file(user + "/a-file");
    card.piece("999", "d1", "9000-500-allday.mp4.enc");   // another device: never in the result
    card.file("other/100023/d1/9500-500-allday.mp4.enc"); // another account

    const std::string dev = device.toStdString();
    AllRecordFileMap encWanted, plainWanted;
    getAllRecordFiles(card.root(), kUser, dev, kEncryptedPieceSuffix, encWanted);
    getAllRecordFiles(card.root(), kUser, dev, kPlainPieceSuffix, plainWanted);
    AllRecordFileMap enc, plain;
    // getDeviceRecordFiles fills both maps from one call. Comparing it with the two single-suffix
    // calls pins the same filters, visit order and first-listed-wins rule.
    getDeviceRecordFiles(card.root(), kUser, dev, enc, plain);
    QCOMPARE(indexText(enc), indexText(encWanted));
    QCOMPARE(indexText(plain), indexText(plainWanted));
    // For 100023, encrypted holds 5000 (D0's 20000 wins over d1) and 8000, while 0-10000 is
    // dropped. Plain keeps only 5000, since 6000 is upper case, abc fails the pattern and 7000's
    // length overflows.
    if (device == "100023") {
        QCOMPARE(enc.at(kUser).at(100023).size(), size_t(2));
        QCOMPARE(enc.at(kUser).at(100023).at(5000).length, 20000);
        QCOMPARE(plain.at(kUser).at(100023).size(), size_t(1));
    }
}

void tst_RecordIndex::devDateInfo()
{
    Card card;
    card.folder(QString::fromStdString(kUser) + "/B/2023_08_11");
    card.folder(QString::fromStdString(kUser) + "/B/2023_08_10");
    card.folder(QString::fromStdString(kUser) + "/a/x");
    card.folder(QString::fromStdString(kUser) + "/empty"); // no date folder: not in the map
    // Dot folders are skipped at device level: .hide gets neither a map entry nor a log line.
    card.folder(QString::fromStdString(kUser) + "/.hide/x");
    card.folder("other/c/y");

    LogCapture log;
    const DevDateInfoMap devDates = getDevDateInfo(card.root(), kUser);
    DevDateInfoMap expected;
    expected["B"] = {"2023_08_10", "2023_08_11"};
    expected["a"] = {"x"};
    // Dates are held in a std::set, so they compare sorted whatever the listing order.
    QCOMPARE(devDates, expected);

    // Devices are logged in case-insensitive order (a, B, empty) with their dates after each. The
    // other account is logged and then rejected.
    const QStringList lines = {
        "getDevDateInfo: UsrIdFile=123456789\n",
        "getDevDateInfo: devFile=a\n",
        "getDevDateInfo: devDataFile=x\n",
        "getDevDateInfo: devFile=B\n",
        "getDevDateInfo: devDataFile=2023_08_10\n",
        "getDevDateInfo: devDataFile=2023_08_11\n",
        "getDevDateInfo: devFile=empty\n",
        "getDevDateInfo: UsrIdFile=other\n",
        "getDevDateInfo: UsrIdFile=other not equal accessId=123456789\n",
    };
    QCOMPARE(log.texts(), lines);

    // A missing root yields an empty map instead of a failure.
    QVERIFY(getDevDateInfo(card.root() + "/missing", kUser).empty());
}

void tst_RecordIndex::diskPathFoundWithAndWithoutAccount()
{
    QTemporaryDir dir;
    const QString withAccount = dir.path() + "/with";
    const QString withoutAccount = dir.path() + "/without";
    const QString bare = dir.path() + "/bare";
    const QString fileRoot = dir.path() + "/fileroot";
    QVERIFY(QDir().mkpath(withAccount + "/corvenix/record/" + QString::fromStdString(kUser)));
    QVERIFY(QDir().mkpath(withAccount + "/corvenix/record/777"));
    QVERIFY(QDir().mkpath(withoutAccount + "/corvenix/record/777"));
    QVERIFY(QDir().mkpath(withoutAccount + "/corvenix/record/" + QString::fromStdString(kUser) + "0"));
    QVERIFY(QDir().mkpath(bare + "/corvenix"));
    QVERIFY(QDir().mkpath(fileRoot + "/corvenix"));
    QFile f(fileRoot + "/corvenix/record");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(bare);
    provider->addVolume(fileRoot);
    setVolumeProviderOverride(provider);
    bool found = true;
    // bare has no record folder and in fileroot it is a file, so neither counts: found is false
    // and no root is returned.
    QVERIFY(getDiskPath(kUser, &found).empty());
    QVERIFY(!found);

    provider->addVolume(withoutAccount);
    found = false;
    // without has a record folder, so found becomes true. It has no folder named exactly kUser
    // (1234567890 only starts with it), so the list stays empty.
    QVERIFY(getDiskPath(kUser, &found).empty());
    QVERIFY(found);

    provider->addVolume(withAccount);
    LogCapture log;
    found = false;
    const std::vector<std::string> roots = getDiskPath(kUser, &found);
    QVERIFY(found);
    QCOMPARE(roots, std::vector<std::string>({(withAccount + "/corvenix/record").toStdString()}));
    // Volumes are scanned by path, not by the order they were added: /with sorts before /without.
    // Each account folder gets one line, plus an equal line on a match; bare and fileroot add
    // none.
    QCOMPARE(log.texts(), QStringList({
                              "getDiskPath: UsrIdFile=123456789 accessId=123456789\n",
                              "getDiskPath: UsrIdFile=123456789 equal accessId=123456789\n",
                              "getDiskPath: UsrIdFile=777 accessId=123456789\n",
                              "getDiskPath: UsrIdFile=1234567890 accessId=123456789\n",
                              "getDiskPath: UsrIdFile=777 accessId=123456789\n",
                          }));

    QCOMPARE(getDiskPath(kUser, nullptr).size(), size_t(1)); // found is optional
}

void tst_RecordIndex::diskPathTwoVolumesInOrder()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    for (const char* name : {"zz", "aa", "mm"}) {
        QVERIFY(QDir().mkpath(dir.path() + '/' + name + "/corvenix/record/" + QString::fromStdString(kUser)));
        provider->addVolume(dir.path() + '/' + name);
    }
    QVERIFY(QDir().mkpath(dir.path() + "/bb/corvenix/record/other"));
    provider->addVolume(dir.path() + "/bb");
    provider->addVolume(dir.path() + "/aa"); // once per volume
    setVolumeProviderOverride(provider);

    bool found = false;
    const std::vector<std::string> roots = getDiskPath(kUser, &found);
    QVERIFY(found);
    const std::string base = dir.path().toStdString();
    // Roots come back sorted by volume path (aa, mm, zz). bb is left out because it has no kUser
    // folder, and aa, added twice, appears once.
    QCOMPARE(roots, std::vector<std::string>(
                        {base + "/aa/corvenix/record", base + "/mm/corvenix/record", base + "/zz/corvenix/record"}));
}

void tst_RecordIndex::initReturnsZero()
{
    // Called twice so a repeated call is shown to return 0 as well.
    QCOMPARE(initMergeDevRecordFile(), 0);
    QCOMPARE(initMergeDevRecordFile(), 0);
}

QTEST_APPLESS_MAIN(tst_RecordIndex)
#include "tst_RecordIndex.moc"
