/*
 * Tests makePath and createAppDirectories against real temporary folders, judging each call by its
 * return value and by the folder tree it leaves behind. tree lists that tree so a test can check
 * that only the expected folders exist afterwards.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Lists every entry below root, hidden ones included, as paths relative to root. Sorting makes the
// list independent of the order in which the folders are walked.
QStringList tree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}
} // namespace

class tst_MakePath : public QObject
{
    Q_OBJECT
private slots:
    void existingFolderIsReturnedUnchanged();
    void createsMissingLevels_data();
    void createsMissingLevels();
    void pathWithoutSlashEnds_data();
    void pathWithoutSlashEnds();
    void createAppDirectoriesMakesAllSeven();
};

void tst_MakePath::existingFolderIsReturnedUnchanged()
{
    QTemporaryDir tmp;
    // The folders exist before makePath is called, so the call has nothing to create.
    QVERIFY(QDir(tmp.path()).mkpath("a/b"));
    const QStringList before = tree(tmp.path());
    const QString path = tmp.path() + "/a/b";
    QCOMPARE(makePath(path), path);
    // An unchanged tree shows the existing folder was neither recreated nor added to.
    QCOMPARE(tree(tmp.path()), before);
}

void tst_MakePath::createsMissingLevels_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("created");
    QTest::newRow("one level") << "a" << QStringList{"a"};
    QTest::newRow("two levels below") << "a/b" << QStringList{"a", "a/b"};
    QTest::newRow("three levels") << "a/b/c" << QStringList{"a", "a/b", "a/b/c"};
    // The trailing slash stays in the returned path, but only the two named folders appear.
    QTest::newRow("trailing slash") << "a/b/" << QStringList{"a", "a/b"};
}

void tst_MakePath::createsMissingLevels()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, created);
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/" + relative;
    QCOMPARE(makePath(path), path);
    QCOMPARE(tree(tmp.path()), created);
}

void tst_MakePath::pathWithoutSlashEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << "";
    QTest::newRow("bare name") << "nosuchfolder";
}

void tst_MakePath::pathWithoutSlashEnds()
{
    QFETCH(QString, path);
    QTemporaryDir tmp;
    const QString previous = QDir::currentPath();
    // With the temporary folder as the working directory, anything a bare name created would show
    // up in its tree.
    QVERIFY(QDir::setCurrent(tmp.path()));
    const QString result = makePath(path);
    // Restored before the checks, because a failed QCOMPARE returns at once and would leave the
    // working directory changed.
    QDir::setCurrent(previous);
    QCOMPARE(result, path);
    QCOMPARE(tree(tmp.path()), QStringList());
}

void tst_MakePath::createAppDirectoriesMakesAllSeven()
{
    QTemporaryDir tmp;
    // Points the app folder at tmp. It is reset before the check for the same reason the working
    // directory is restored above.
    setAppDirPathOverride(tmp.path());
    createAppDirectories();
    setAppDirPathOverride(QString());
    // configs itself is listed as well as its five subfolders, crash and log.
    QCOMPARE(tree(tmp.path()), (QStringList{"configs", "configs/account", "configs/alarm", "configs/serverPush",
                                            "configs/sqlData", "configs/videoImg", "crash", "log"}));
}

QTEST_APPLESS_MAIN(tst_MakePath)
#include "tst_MakePath.moc"
