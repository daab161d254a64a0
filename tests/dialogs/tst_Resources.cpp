/*
 * Checks the files the build puts under Bin/resource against the sources in src/resource/lvqss.
 * Every listed sheet must load without parse warnings, source sheets may name colours only through
 * @name@ placeholders defined in palette.txt, and produced sheets must keep none. Every url() in
 * them must point to a decodable picture under resource/lvicon. The pictures loaded by code, the
 * translations, the font and the window icon must all read. APP_SOURCE_DIR and APP_BIN_DIR give
 * the two roots. initTestCase stops the run if either folder is missing and points the application
 * folder at Bin, so readStyleSheet and loadStyleSheet read the built copies.
 */
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "common/LogCapture.h"
#include "common/TestFiles.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

// What the build puts into Bin/resource: the style sheet of every window,
// the pictures they and the code name, the translations, font and icon.
class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void styleSheetParses_data();
    void styleSheetParses();
    void sheetsNameOnlyPaletteColours_data();
    void sheetsNameOnlyPaletteColours();
    void producedSheetsHaveNoPlaceholder_data();
    void producedSheetsHaveNoPlaceholder();
    void picturesNamedBySheetsExist_data();
    void picturesNamedBySheetsExist();
    void picturesLoadedByCodeExist_data();
    void picturesLoadedByCodeExist();
    void translationsLoad_data();
    void translationsLoad();
    void fontIsSimplifiedChineseFace();
    void windowIconReads();

private:
    QString m_bin;
    QString m_lvqss; // the sheets as written, with @name@ for palette colours
};

// The base names of the sheets the windows load; the data functions build one row for each name.
static QStringList sheetNames()
{
    return {QStringLiteral("LoginView"),         QStringLiteral("LoginAppQRScanCode"),
            QStringLiteral("mainWindow"),        QStringLiteral("tfCardDiskShow"),
            QStringLiteral("tfCardDefaultShow"), QStringLiteral("tfCardPathSelectShow"),
            QStringLiteral("tfCardContextItem"), QStringLiteral("tfCardContextShow"),
            QStringLiteral("exportRecords"),     QStringLiteral("exportProgress"),
            QStringLiteral("ExportCancelPop"),   QStringLiteral("CheckSignOutView"),
            QStringLiteral("cancelConfirmTip"),  QStringLiteral("windowPopuptip"),
            QStringLiteral("newVersionFound"),   QStringLiteral("newVersionFoundDownload"),
            QStringLiteral("aboutVersion"),      QStringLiteral("personCenter"),
            QStringLiteral("FeedBackView")};
}

// palette.txt: "name value" a line, '#' starts a comment line.
static QMap<QString, QString> readPalette(const QString& path)
{
    QMap<QString, QString> palette;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return palette;
    // A name is a letter followed by letters or digits, and the value is everything after the gap
    // up to its last non-space character, so "white  #FFFFFF" gives white mapped to #FFFFFF.
    static const QRegularExpression entry(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9]*)\\s+(.*\\S)\\s*$"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            palette.insert(m.captured(1), m.captured(2));
    }
    return palette;
}

static QString readText(const QString& path)
{
    return QString::fromUtf8(TestFiles::readAll(path));
}

static const QRegularExpression& placeholder()
{
    // Uses the same name rule as the palette, between @ signs; capture 1 is the bare name.
    static const QRegularExpression re(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)@"));
    return re;
}

void tst_Resources::initTestCase()
{
    m_lvqss = qEnvironmentVariable("APP_SOURCE_DIR") + QStringLiteral("/src/resource/lvqss");
    // Fails at once, with the folder in the message, when the source tree is not found.
    QVERIFY2(QFileInfo(m_lvqss + QStringLiteral("/palette.txt")).isFile(), qPrintable(m_lvqss));
    m_bin = qEnvironmentVariable("APP_BIN_DIR");
    QVERIFY2(QFileInfo(m_bin + QStringLiteral("/resource")).isDir(), qPrintable(m_bin));
    setAppDirPathOverride(m_bin);
}

void tst_Resources::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_Resources::styleSheetParses_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : sheetNames())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_Resources::styleSheetParses()
{
    QFETCH(QString, name);
    LogCapture log;
    QWidget widget;
    // A few children so that the sheet's rules are matched, not just stored.
    for (const char* child : {"closeBtn", "btnClose", "title", "logo", "headerBGColorFrame"}) {
        auto* w = new QWidget(&widget);
        w->setObjectName(QLatin1String(child));
    }
    // loadStyleSheet returns false when it cannot read the file, and the sheet name is printed on
    // failure.
    QVERIFY2(loadStyleSheet(&widget, name), qPrintable(name));
    QVERIFY(!widget.styleSheet().trimmed().isEmpty());
    widget.show();
    // Polishing the widget and each child makes Qt parse the sheet now. processEvents lets any
    // deferred polish run, so a parse warning reaches the capture before it is counted.
    widget.ensurePolished();
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->ensurePolished();
    QCoreApplication::processEvents();
    // "Could not parse" matches Qt's style sheet parse warning; "read qss" matches the loader's
    // message for an unreadable file.
    QCOMPARE(log.countContaining(QStringLiteral("Could not parse")), 0);
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 0);
}

void tst_Resources::sheetsNameOnlyPaletteColours_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = QDir(m_lvqss).entryList({QStringLiteral("*.qss")}, QDir::Files);
    // Every loaded sheet has a source file, so fewer .qss files than names means one is missing;
    // extra files are allowed.
    QVERIFY(files.size() >= sheetNames().size());
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << file;
}

void tst_Resources::sheetsNameOnlyPaletteColours()
{
    QFETCH(QString, file);
    const QMap<QString, QString> palette = readPalette(m_lvqss + QStringLiteral("/palette.txt"));
    // accent must be present; an empty map from an unreadable palette fails here.
    QVERIFY(palette.contains(QStringLiteral("accent")));
    const QString text = readText(m_lvqss + QLatin1Char('/') + file);
    QVERIFY(!text.isEmpty());
    auto it = placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        // Each placeholder must name an entry in the palette.
        QVERIFY2(palette.contains(name), qPrintable(name));
    }
    // A palette colour written out would not follow a change of the palette.
    for (auto c = palette.cbegin(); c != palette.cend(); ++c)
        QVERIFY2(!text.contains(c.value(), Qt::CaseInsensitive), qPrintable(c.key() + QLatin1Char(' ') + c.value()));
}

void tst_Resources::producedSheetsHaveNoPlaceholder_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : sheetNames())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_Resources::producedSheetsHaveNoPlaceholder()
{
    QFETCH(QString, name);
    // Read through readStyleSheet, so this is the produced copy under the application folder, not
    // the source sheet.
    const QString text = readStyleSheet(name);
    QVERIFY(!text.isEmpty());
    const QRegularExpressionMatch left = placeholder().match(text);
    QVERIFY2(!left.hasMatch(), qPrintable(left.captured(0)));
    // Also catches a stray @, for instance around a name the placeholder pattern does not accept,
    // such as @9x@.
    QVERIFY(!text.contains(QLatin1Char('@')));
}

void tst_Resources::picturesNamedBySheetsExist_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("picture");
    // Captures the path inside url(...), with or without single or double quotes; the quotes and
    // the closing parenthesis stay out of the capture.
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?([^'\")]+)['\"]?\\s*\\)"));
    int total = 0;
    for (const QString& name : sheetNames()) {
        const QString text = readStyleSheet(name);
        auto it = url.globalMatch(text);
        while (it.hasNext()) {
            const QString picture = it.next().captured(1).trimmed();
            QTest::newRow(qPrintable(name + QLatin1Char(' ') + picture)) << name << picture;
            ++total;
        }
    }
    // With no rows the test function would pass without checking anything, so at least one picture
    // must be found.
    QVERIFY(total > 0);
}

void tst_Resources::picturesNamedBySheetsExist()
{
    QFETCH(QString, sheet);
    QFETCH(QString, picture);
    // Sheets name pictures relative to the program folder, the working
    // directory of the running program.
    QVERIFY2(picture.startsWith(QLatin1String("resource/lvicon/")), qPrintable(picture));
    const QString path = m_bin + QLatin1Char('/') + picture;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    // Existing is not enough; QImage must also decode the file.
    QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

void tst_Resources::picturesLoadedByCodeExist_data()
{
    QTest::addColumn<QString>("relative");
    // These paths start with '/' because they are appended to m_bin as they stand.
    QTest::newRow("expired QR code") << QStringLiteral("/resource/lvicon/QRCode-unvalid.png");
    QTest::newRow("menu red dot") << QStringLiteral("/resource/lvicon/icon_menu_assist_redpoint.png");
}

void tst_Resources::picturesLoadedByCodeExist()
{
    QFETCH(QString, relative);
    QVERIFY(!QImage(m_bin + relative).isNull());
}

void tst_Resources::translationsLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("english") << QStringLiteral("lang_english.qm");
    QTest::newRow("simplified") << QStringLiteral("lang_china_simple.qm");
    QTest::newRow("traditional") << QStringLiteral("lang_china_traditional.qm");
    QTest::newRow("qt simplified") << QStringLiteral("qt_zh_CN.qm");
}

void tst_Resources::translationsLoad()
{
    QFETCH(QString, file);
    QTranslator translator;
    QVERIFY2(translator.load(m_bin + QStringLiteral("/resource/language/") + file), qPrintable(file));
    // A file that loads but holds no translations also fails.
    QVERIFY(!translator.isEmpty());
}

void tst_Resources::fontIsSimplifiedChineseFace()
{
    const QString path = m_bin + QStringLiteral("/resource/lvfont/NotoSansHans-Medium.otf");
    QVERIFY2(QFileInfo::exists(path), "fonts-noto-cjk provides the application font");
    // addApplicationFont returns -1 when the file cannot be loaded as a font.
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY(id != -1);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QCOMPARE(families.size(), 1); // one face, not the whole collection
    QVERIFY2(families.first().contains(QLatin1String("CJK SC")), qPrintable(families.first()));
    QRawFont raw(path, 16);
    QVERIFY(raw.isValid());
    QVERIFY(raw.supportsCharacter(QChar(0x9752))); // 青
}

void tst_Resources::windowIconReads()
{
    // The program reads it as "../Bin/resource/lwicon/appicon.ico" from Bin.
    QCOMPARE(QFileInfo(m_bin).fileName(), QStringLiteral("Bin"));
    // Going up a level and back into Bin reaches the same folder only because m_bin's last
    // component is Bin, as checked just above.
    const QString path = m_bin + QStringLiteral("/../Bin/resource/lwicon/appicon.ico");
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(256, 256));
    // Drawn with its transparency: clear corners, a solid middle.
    QVERIFY(image.hasAlphaChannel());
    // The corner at (0, 0) must be fully transparent and the centre at (128, 128) fully opaque.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
    // As a window icon it serves the small sizes as well.
    const QIcon icon(path);
    // The 16 by 16 request must come back at that size, not smaller.
    QCOMPARE(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
}

QTEST_MAIN(tst_Resources)
#include "tst_Resources.moc"
