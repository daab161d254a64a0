/*
 * Exercises the settings model against a settinginfo.ini file inside a fresh temporary program
 * folder, which the app-path override set in init points to. Each test either writes ini text or
 * leaves the file absent. It then calls a load or getter on the shared model instance and checks
 * both the returned values and the exact text left in the file. Drive roots come from a provider
 * lambda: init replaces it with one that returns an empty list and counts its calls, so no test
 * touches real drives. Some tests install their own list of temporary folders, and captured log
 * output is compared message by message.
 */
#include "Models/SettingModel.h"
#include "common/LogCapture.h"
#include "common/TestFiles.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Test slots run in declaration order, with init before each slot and cleanup after it, so every
// slot starts from an empty configs folder.
class tst_SettingModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshFileGetsTheSevenSwitches();
    void presentCicularRecordWritesNothing();
    void switchTextsReadAsQtBools_data();
    void switchTextsReadAsQtBools();
    void savePathFallback_data();
    void savePathFallback();
    void savePathInFileExaminesNoDrive();
    void savePathFolderThatCannotBeCreated();
    void listModeValues_data();
    void listModeValues();
    void listModeAbsentIsStoredAsZero();
    void savedListModeIsANumber();
    void languageFollowsLocaleOnlyWhenAbsent_data();
    void languageFollowsLocaleOnlyWhenAbsent();
    void loginPageTypeDefaultAndUnknownValues();
    void otherKeysSurviveWrites();
    void badFilesActAsEmpty_data();
    void badFilesActAsEmpty();

private:
    void writeIni(const QByteArray& text);
    QByteArray iniText() const;
    QSettings* ini() const;

    // Recreated in init and reset in cleanup, so the ini path differs between tests and earlier
    // files never leak into later ones.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Taken from getInstance in each init and not owned here, so cleanup does not delete it.
    SettingModel* m_model = nullptr;
    // Counts calls to the default provider installed in init; savePathInFileExaminesNoDrive
    // expects it to stay at 0.
    int m_rootsAsked = 0;
};

void tst_SettingModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The configs folder must exist before writeIni runs, because QFile::open does not create
    // missing parent folders.
    QVERIFY(QDir(m_dir->path()).mkpath("configs"));
    // From here on the model resolves settinginfo.ini under this folder, as
    // freshFileGetsTheSevenSwitches checks through settingsFilePath.
    setAppDirPathOverride(m_dir->path());
    m_model = SettingModel::getInstance();
    m_rootsAsked = 0;
    // Tests never look at the real drives: by default there are none.
    SettingModel::setDriveRootsProvider([this] {
        ++m_rootsAsked;
        return QStringList();
    });
    // A fixed default locale makes locale-based fallbacks give the same answer on every machine;
    // languageFollowsLocaleOnlyWhenAbsent sets its own locale per row.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_SettingModel::cleanup()
{
    // Clears the provider, whose lambda captures this, before m_dir is dropped and the next test
    // installs its own.
    SettingModel::setDriveRootsProvider(nullptr);
    setAppDirPathOverride(QString());
    m_dir.reset();
}

void tst_SettingModel::writeIni(const QByteArray& text)
{
    QFile f(m_dir->path() + "/configs/settinginfo.ini");
    // Truncate makes shorter text fully replace longer text left by an earlier write in the same
    // test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray tst_SettingModel::iniText() const
{
    return TestFiles::readAll(m_dir->path() + "/configs/settinginfo.ini");
}

QSettings* tst_SettingModel::ini() const
{
    // The caller owns the result, and the tests wrap it in unique_ptr. A new QSettings on each
    // call reads the file as it is on disk at that moment.
    return new QSettings(m_dir->path() + "/configs/settinginfo.ini", QSettings::IniFormat);
}

void tst_SettingModel::freshFileGetsTheSevenSwitches()
{
    QCOMPARE(SettingModel::settingsFilePath(), m_dir->path() + "/configs/settinginfo.ini");
    // With no file, loading returns 0 and writes all seven switches as true. autoTalking and
    // fileSavePath are left out of the file.
    QCOMPARE(m_model->LoadAllSettingInfos(), 0);
    std::unique_ptr<QSettings> s(ini());
    for (const char* key :
         {"cicularRecord", "autoRecord", "autoCheckUpdate", "autoLogin", "powerOnLogin", "popVideo", "alarmSound"})
        QCOMPARE(s->value(QString("CommSetting/") + key).toString(), QString("true"));
    QVERIFY(!s->contains("CommSetting/autoTalking"));
    QVERIFY(!s->contains("CommSetting/fileSavePath"));

    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    QVERIFY(info.autoLogin && info.cicularRecord && info.autoRecord && info.autoCheckUpdate && info.powerOnLogin);
    // The default provider gives no drive roots, so no save folder can be chosen and the path
    // stays empty.
    QCOMPARE(info.fileSavePath, QString());
}

void tst_SettingModel::presentCicularRecordWritesNothing()
{
    // Because cicularRecord is present, loading leaves the file byte for byte unchanged. Switches
    // missing from the file then read as false, not as the fresh-file true.
    writeIni("[CommSetting]\ncicularRecord=false\nautoLogin=true\n");
    const QByteArray before = iniText();
    m_model->LoadAllSettingInfos();
    QCOMPARE(iniText(), before);
    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    QVERIFY(!info.cicularRecord);
    QVERIFY(info.autoLogin);
    QVERIFY(!info.autoRecord);
    QVERIFY(!info.autoCheckUpdate);
    QVERIFY(!info.powerOnLogin);
}

void tst_SettingModel::switchTextsReadAsQtBools_data()
{
    // Each row's text follows autoLogin=. Expected values match QVariant::toBool on strings:
    // empty, "0" and "false" give false, while any other text gives true, as the "yes" row shows.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("yes") << QByteArray("yes") << true;
}

void tst_SettingModel::switchTextsReadAsQtBools()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    // cicularRecord is present, so the load keeps the file exactly as written here and autoLogin
    // is read straight from it.
    writeIni("[CommSetting]\ncicularRecord=true\nautoLogin=" + text + "\n");
    m_model->LoadAllSettingInfos();
    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    QCOMPARE(info.autoLogin, expected);
}

void tst_SettingModel::savePathFallback_data()
{
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<int>("chosen"); // -1: none
    // The chosen index is the root the model should pick: index 1 when there are two or more
    // roots, index 0 with one root, and none (-1) with no roots.
    QTest::newRow("two drives: the second") << QStringList{"c", "d"} << 1;
    QTest::newRow("three drives: the second") << QStringList{"c", "d", "e"} << 1;
    QTest::newRow("one drive: that one") << QStringList{"c"} << 0;
    QTest::newRow("no drive") << QStringList() << -1;
}

void tst_SettingModel::savePathFallback()
{
    QFETCH(QStringList, roots);
    QFETCH(int, chosen);
    QStringList paths;
    for (const QString& r : roots) {
        QVERIFY(QDir(m_dir->path()).mkpath("drives/" + r));
        // The trailing slash matches the form the roots take; the log check below expects the path
        // with it.
        paths << m_dir->path() + "/drives/" + r + "/";
    }
    // Replaces init's counting provider for this test only; cleanup clears it afterwards.
    SettingModel::setDriveRootsProvider([paths] { return paths; });

    LogCapture log;
    m_model->LoadAllSettingInfos();
    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    // Counted before the second load below, so exactly one empty-path message is expected here.
    QCOMPARE(log.count("fileSavePath is empty!", QtDebugMsg), 1);
    if (chosen < 0) {
        QCOMPARE(info.fileSavePath, QString());
    } else {
        // For example, roots {"c","d"} with chosen 1 give <tmp>/drives/d/CMSFiles. That folder
        // must exist, and no CMSFiles folder may appear under c.
        const QString expected = m_dir->path() + "/drives/" + roots[chosen] + "/CMSFiles";
        QCOMPARE(info.fileSavePath, expected);
        QVERIFY(QFileInfo(expected).isDir());
        for (int i = 0; i < roots.size(); ++i)
            QCOMPARE(QFileInfo::exists(m_dir->path() + "/drives/" + roots[i] + "/CMSFiles"), i == chosen);
        QCOMPARE(log.count(QString("SettingModel::LoadAllSettingInfos \"%1\"").arg(paths[chosen]), QtDebugMsg), 1);
    }
    // Held in memory only.
    QVERIFY(!iniText().contains("fileSavePath"));

    // Already there the second time: still chosen, nothing new.
    m_model->LoadAllSettingInfos();
    // On the second load the CMSFiles folder already exists, and the same path must be chosen
    // again.
    CommSettingInfo again;
    m_model->GetCommSettingInfo(again);
    QCOMPARE(again.fileSavePath, info.fileSavePath);
}

void tst_SettingModel::savePathInFileExaminesNoDrive()
{
    writeIni("[CommSetting]\nfileSavePath=/somewhere/else\n");
    LogCapture log;
    m_model->LoadAllSettingInfos();
    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    QCOMPARE(info.fileSavePath, QString("/somewhere/else"));
    // A path stored in the file means the provider is never called, no empty-path message is
    // logged and the named folder is not created.
    QCOMPARE(m_rootsAsked, 0);
    QCOMPARE(log.countContaining("fileSavePath is empty!"), 0);
    QVERIFY(!QFileInfo::exists("/somewhere/else"));
}

void tst_SettingModel::savePathFolderThatCannotBeCreated()
{
    // The chosen root is a file, so no folder can be made inside it.
    const QString root = m_dir->path() + "/notadrive";
    // An empty plain file stands where a drive root folder would be, so mkpath inside it must
    // fail.
    QFile f(root);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    SettingModel::setDriveRootsProvider([root] { return QStringList{root}; });
    LogCapture log;
    m_model->LoadAllSettingInfos();
    CommSettingInfo info;
    m_model->GetCommSettingInfo(info);
    // A failed folder creation leaves the path empty and logs the full target folder. The rest of
    // the load still runs, so fresh-file switches such as autoLogin are still set.
    QCOMPARE(info.fileSavePath, QString());
    QCOMPARE(log.count(QString("SettingModel::LoadAllSettingInfos ,create folder fail: \"%1/CMSFiles\"").arg(root),
                       QtDebugMsg),
             1);
    // Loading goes on.
    QVERIFY(info.autoLogin);
}

void tst_SettingModel::listModeValues_data()
{
    // isListMode is read as a number: any non-zero value, including -1 and 2, means true. The text
    // "true" converts to 0 and so reads as false.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("true") << QByteArray("true") << false;
    QTest::newRow("-1") << QByteArray("-1") << true;
}

void tst_SettingModel::listModeValues()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, expected);
    writeIni("[mainWindowViewConf]\nisListMode=" + stored + "\n");
    QCOMPARE(m_model->GetMainWindowViewIsListMode(), expected);
    // Reading a present value does not rewrite it; the stored text stays exactly as written.
    QVERIFY(iniText().contains("isListMode=" + stored + "\n"));
}

void tst_SettingModel::listModeAbsentIsStoredAsZero()
{
    LogCapture log;
    // With the key absent, the getter returns false and saves 0 through
    // SaveMainWindowViewIsListMode, which produces the only log line.
    QCOMPARE(m_model->GetMainWindowViewIsListMode(), false);
    QCOMPARE(log.texts(), QStringList{"SettingModel::SaveMainWindowViewIsListMode: isListMode=0\n"});
    std::unique_ptr<QSettings> s(ini());
    QCOMPARE(s->value("mainWindowViewConf/isListMode").toString(), QString("0"));
}

void tst_SettingModel::savedListModeIsANumber()
{
    // Saving writes 1 or 0, never the text true or false, and the getter reads the saved number
    // back.
    m_model->SaveMainWindowViewIsListMode(true);
    QVERIFY(iniText().contains("isListMode=1\n"));
    QVERIFY(m_model->GetMainWindowViewIsListMode());
    m_model->SaveMainWindowViewIsListMode(false);
    QVERIFY(iniText().contains("isListMode=0\n"));
    QVERIFY(!iniText().contains("true"));
}

void tst_SettingModel::languageFollowsLocaleOnlyWhenAbsent_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("name");
    QTest::newRow("simplified Chinese") << QLocale(QLocale::Chinese, QLocale::China) << 1 << "zh_CN";
    QTest::newRow("traditional Chinese") << QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript,
                                                    QLocale::Taiwan)
                                         << 1 << "zh_TW";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 0 << "en_GB";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << 0 << "de_DE";
}

void tst_SettingModel::languageFollowsLocaleOnlyWhenAbsent()
{
    QFETCH(QLocale, locale);
    QFETCH(int, expected);
    QFETCH(QString, name);
    // The getter consults this locale only while languageType is absent from the file.
    QLocale::setDefault(locale);
    LogCapture log;
    QCOMPARE(m_model->GetLanguageType(), expected);
    // The first call logs the locale name, then stores its choice: 1 for both Chinese rows and 0
    // for the others.
    QCOMPARE(log.texts(), (QStringList{QString("SettingModel::GetLanguageType system language type:%1\n").arg(name),
                                       QString("SettingModel::SaveLanguageType: type=%1\n").arg(expected)}));
    // Once stored, the locale no longer matters.
    QLocale::setDefault(expected ? QLocale(QLocale::English) : QLocale(QLocale::Chinese));
    log.clear();
    QCOMPARE(m_model->GetLanguageType(), expected);
    QCOMPARE(log.texts(), QStringList());
    // An explicit save of any int, here 7, is returned unchanged by the getter.
    m_model->SaveLanguageType(7);
    QCOMPARE(m_model->GetLanguageType(), 7);
}

void tst_SettingModel::loginPageTypeDefaultAndUnknownValues()
{
    // An absent page type is returned as 0 and also written to the file as 0.
    QCOMPARE(m_model->GetLoginViewPageType(), 0);
    QVERIFY(iniText().contains("loginViewPageType=0\n"));
    m_model->SaveLoginViewPageType(5);
    QCOMPARE(m_model->GetLoginViewPageType(), 5);
    // Non-numeric stored text reads as 0 for both the page type and the language.
    writeIni("[loginViewPageSet]\nloginViewPageType=abc\n[languageSet]\nlanguageType=xyz\n");
    QCOMPARE(m_model->GetLoginViewPageType(), 0);
    QCOMPARE(m_model->GetLanguageType(), 0);
}

void tst_SettingModel::otherKeysSurviveWrites()
{
    // The update section and fileSavePath are keys that none of the saves below write; the checks
    // show the saves keep them.
    writeIni("[update]\nchannel=beta\n[CommSetting]\nfileSavePath=/x\n");
    m_model->LoadAllSettingInfos();
    m_model->SaveLanguageType(2);
    m_model->SaveLoginViewPageType(1);
    m_model->SaveMainWindowViewIsListMode(true);
    std::unique_ptr<QSettings> s(ini());
    QCOMPARE(s->value("update/channel").toString(), QString("beta"));
    QCOMPARE(s->value("CommSetting/fileSavePath").toString(), QString("/x"));
    QCOMPARE(s->value("languageSet/languageType").toInt(), 2);
}

void tst_SettingModel::badFilesActAsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder"); // a folder stands where the file belongs
    // A 4096-byte file built from a fixed arithmetic pattern, so the content is neither empty nor
    // ini text.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 37) & 0xff));
    QTest::newRow("binary garbage") << junk << false;
    QTest::newRow("broken sections") << QByteArray("[CommSetting\n=\n==x\n[\n]]]\nautoLogin\n\\\n") << false;
    QTest::newRow("folder in its place") << QByteArray() << true;
}

// As an empty file: every getter stores and returns its default, and the
// seven switches are written and read back as true.
void tst_SettingModel::badFilesActAsEmpty()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    const QString path = m_dir->path() + "/configs/settinginfo.ini";
    // An absolute path given to QDir().mkpath makes a folder named settinginfo.ini where the file
    // belongs.
    if (folder)
        QVERIFY(QDir().mkpath(path));
    else
        writeIni(content);

    QCOMPARE(m_model->LoadAllSettingInfos(), 0);
    CommSettingInfo info;
    // A stale value is set first to show the getter overwrites fileSavePath rather than leaving
    // the caller's value in place.
    info.fileSavePath = "stale";
    m_model->GetCommSettingInfo(info);
    QCOMPARE(info.fileSavePath, QString());
    QVERIFY(info.cicularRecord);
    QVERIFY(info.autoRecord);
    QVERIFY(info.autoCheckUpdate);
    QVERIFY(info.autoLogin);
    QVERIFY(info.powerOnLogin);
    QCOMPARE(m_model->GetLanguageType(), 0);
    QCOMPARE(m_model->GetLoginViewPageType(), 0);
    QCOMPARE(m_model->GetMainWindowViewIsListMode(), false);

    if (folder) {
        // Nothing could be written; the folder is left alone.
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    // The defaults went into the file and read back from it.
    std::unique_ptr<QSettings> s(ini());
    for (const char* key :
         {"cicularRecord", "autoRecord", "autoCheckUpdate", "autoLogin", "powerOnLogin", "popVideo", "alarmSound"})
        QCOMPARE(s->value(QString("CommSetting/") + key).toString(), QString("true"));
    QCOMPARE(s->value("languageSet/languageType").toString(), QString("0"));
    QCOMPARE(s->value("loginViewPageSet/loginViewPageType").toString(), QString("0"));
    QCOMPARE(s->value("mainWindowViewConf/isListMode").toString(), QString("0"));
}

// No QApplication is created, because these tests need no event loop.
QTEST_APPLESS_MAIN(tst_SettingModel)
#include "tst_SettingModel.moc"
