/*
 * Opens each of six dialogs that sit over the main window, grabs it as an image, and checks every
 * pixel of its one-pixel border against two row colours read from the palette file. Contrast uses
 * the WCAG relative luminance and contrast ratio formulas. Every border pixel must reach at least
 * 1.8 against both white and accentTint. Each data row holds a factory, so the dialog is built
 * inside the test function, after initTestCase has set the application folder and loaded the
 * colours.
 */
#include "Views/CustomComponents/CancelConfirmView.h"
#include "Views/ExportCancelPopView.h"
#include "Views/ExportProgressView.h"
#include "Views/ExportRecordsView.h"
#include "Views/windowNewVersionFound.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

// Dialogs that open over the main window without dimming it stand apart from
// the rows beneath by their outline alone: every pixel of it must show
// against a white row and against a selected (tinted) one.
class tst_DialogEdges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void outlineShowsAgainstTheRows_data();
    void outlineShowsAgainstTheRows();

private:
    QColor m_white;
    QColor m_selectedRow;
};

using DialogFactory = std::function<QWidget*()>;
// Declared as a metatype so that the std::function can travel in a QTest data column.
Q_DECLARE_METATYPE(DialogFactory)

namespace {

// Reads palette.txt from the source tree and returns the colour on the first line where the name
// is followed by a six-digit hex value. A file that cannot be opened, or no such line, gives an
// invalid QColor, which initTestCase rejects.
QColor paletteColour(const QString& name)
{
    QFile file(qEnvironmentVariable("APP_SOURCE_DIR") + QStringLiteral("/src/resource/lvqss/palette.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QColor();
    // The name goes into the pattern as it stands, so it must hold no regex metacharacters. The
    // \s+ after it keeps a longer name that merely starts with it from matching.
    const QRegularExpression entry(QStringLiteral("^\\s*") + name + QStringLiteral("\\s+(#[0-9A-Fa-f]{6})\\s*$"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(file.readLine()));
        if (m.hasMatch())
            return QColor(m.captured(1));
    }
    return QColor();
}

double luminance(const QColor& c)
{
    // Linearises an sRGB channel given in 0..1: at or below 0.03928 it is divided by 12.92, and
    // above that it follows the 2.4 power curve.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance over the darker, each plus 0.05, so the ratio runs from 1 for equal
    // colours to 21 for black on white: (1.0 + 0.05) / (0 + 0.05) = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

void tst_DialogEdges::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    m_white = paletteColour(QStringLiteral("white"));
    m_selectedRow = paletteColour(QStringLiteral("accentTint"));
    QVERIFY(m_white.isValid());
    QVERIFY(m_selectedRow.isValid());
}

void tst_DialogEdges::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_DialogEdges::outlineShowsAgainstTheRows_data()
{
    QTest::addColumn<DialogFactory>("make");
    QTest::newRow("export target") << DialogFactory(
        []() -> QWidget* { return new ExportRecordsView(false, 3, qint64(1) << 30, QString(), nullptr); });
    QTest::newRow("export progress") << DialogFactory([]() -> QWidget* {
        auto* view = new ExportProgressView(false, 3, qint64(1) << 30, QStringLiteral("D:/out"), nullptr);
        // The progress dialog is put into its error state before the grab, so the outline of that
        // state is the one checked.
        view->showExportError();
        return view;
    });
    QTest::newRow("cancel question") << DialogFactory(
        []() -> QWidget* { return new ExportCancelPopView(1, 2, nullptr); });
    QTest::newRow("replace question") << DialogFactory([]() -> QWidget* { return new CancelConfirmView(nullptr); });
    QTest::newRow("new version") << DialogFactory([]() -> QWidget* { return new windowNewVersionFound(); });
    QTest::newRow("download") << DialogFactory(
        []() -> QWidget* { return new windowNewVersionFoundDownload(QStringLiteral("1.0.0.9")); });
}

void tst_DialogEdges::outlineShowsAgainstTheRows()
{
    QFETCH(DialogFactory, make);
    const double wanted = 1.8;
    // The unique_ptr owns the parentless dialog and deletes it at the end of each row.
    std::unique_ptr<QWidget> dialog(make());
    dialog->show();
    // Waits until the window is exposed, so the grab shows the dialog as it appears on screen.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QImage image = dialog->grab().toImage();
    QVERIFY(image.width() > 2 && image.height() > 2);

    QList<QPoint> outline;
    // The top and bottom rows include the corners, and the side loop skips the first and last row
    // so no corner is listed twice. For a 4x3 image the first loop gives 8 points and the second
    // 2, for 10 in all.
    for (int x = 0; x < image.width(); ++x)
        outline << QPoint(x, 0) << QPoint(x, image.height() - 1);
    for (int y = 1; y < image.height() - 1; ++y)
        outline << QPoint(0, y) << QPoint(image.width() - 1, y);
    for (const QPoint& p : outline) {
        const QColor c = image.pixelColor(p);
        // The weaker of the two contrasts decides, so each pixel must stand out against both
        // backgrounds.
        const double worst = qMin(contrast(c, m_white), contrast(c, m_selectedRow));
        QVERIFY2(worst >= wanted, qPrintable(QStringLiteral("%1 at (%2, %3): contrast %4")
                                                 .arg(c.name())
                                                 .arg(p.x())
                                                 .arg(p.y())
                                                 .arg(worst, 0, 'f', 2)));
    }
}

QTEST_MAIN(tst_DialogEdges)
#include "tst_DialogEdges.moc"
