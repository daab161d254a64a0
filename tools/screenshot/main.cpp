// Renders each shared dialog offscreen and writes one PNG per scene, so the
// look can be reviewed without a display:
//   screenshot [output folder]     (default: <build>/screenshots)
// The resource folder is taken from APP_BIN_DIR (default: the build's Bin).

#include "Shots.h"
#include "Views/CustomComponents/CancelConfirmView.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/CustomComponents/WindowPopupTip.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both are set in main before any scene runs; save and the two accessors read them.
QString g_outDir;
QString g_binDir;

struct Registered
{
    QString name;
    ShotScene::Fn fn;
};

// A function-local static, so it already exists when ShotScene objects in other files register
// during static initialisation, whatever order those files are initialised in.
std::vector<Registered>& scenes()
{
    static std::vector<Registered> all;
    return all;
}

// A failed write is reported on stderr and a written file's path on stdout; neither changes the
// exit code.
void save(const QPixmap& pixmap, const QString& name)
{
    const QString path = g_outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!pixmap.save(path))
        std::fprintf(stderr, "screenshot: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The dialog is a child of the backdrop and is deleted first; both a bare grab and a composite
// over the backdrop are saved.
void shootSignOut(int mode, const QString& name)
{
    QWidget* backdrop = makeShotBackdrop();
    backdrop->show();
    auto* dialog = new CheckSignOutView(backdrop, mode);
    dialog->show();
    QApplication::processEvents();
    save(dialog->grab(), name);
    save(shotOverBackdrop(backdrop, dialog), name + QStringLiteral("_over_window"));
    delete dialog;
    delete backdrop;
}

// Hover looks: the pointer is put over one button at a time.
void shootHover(QWidget* dialog, const char* buttonName, const QString& name)
{
    // Takes ownership and deletes the dialog; the button is found by object name and the pointer
    // is put on its centre in global coordinates.
    dialog->show();
    QApplication::processEvents();
    auto* button = dialog->findChild<QWidget*>(QLatin1String(buttonName));
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QApplication::processEvents();
    save(dialog->grab(), name);
    // Moves the pointer off every widget, so the next hover shot starts with nothing hovered.
    QCursor::setPos(QPoint(-100, -100));
    QApplication::processEvents();
    delete dialog;
}

void shootCancelConfirm()
{
    QWidget* backdrop = makeShotBackdrop();
    backdrop->show();
    auto* dialog = new CancelConfirmView(backdrop);
    dialog->show();
    QApplication::processEvents();
    save(dialog->grab(), QStringLiteral("CancelConfirmView"));
    save(shotOverBackdrop(backdrop, dialog), QStringLiteral("CancelConfirmView_over_window"));
    delete dialog;
    delete backdrop;
}

void shootTip(const QString& text, int showIcon, const QString& type, const QString& name)
{
    QWidget* backdrop = makeShotBackdrop();
    auto* tip = new WindowPopupTip(backdrop, text, showIcon, type);
    // Placed the way the main window places them.
    const int perChar = type == QLatin1String("2") ? 30 : 14;
    const int y = type == QLatin1String("2") ? (backdrop->height() - 70) / 2 : 120;
    // Worked for type "1": 14 px per character, y 120; a ten-character text on the 900 px backdrop
    // gives x = (900 - 140) / 2 = 380. For type "2" with five characters: x = (900 - 150) / 2 =
    // 375, y = (600 - 70) / 2 = 265.
    tip->setGeometry((backdrop->width() - text.length() * perChar) / 2, y, tip->width(), tip->height());
    backdrop->show();
    tip->show();
    QApplication::processEvents();
    // The tip is a child, so grabbing the backdrop captures both; deleting the backdrop deletes
    // the tip too.
    save(backdrop->grab(), name);
    delete backdrop;
}

} // namespace

// 900 by 600 with a 56 px bar and four cards in a row inside 24 px margins and 20 px gaps; the
// stretch keeps them at the top. The caller owns the widget.
QWidget* makeShotBackdrop()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("backdrop"));
    w->resize(900, 600);
    w->setStyleSheet(
        QStringLiteral("QWidget#backdrop{background:#F7F8FA;}"
                       "QFrame#bar{background:#FFFFFF;border-bottom:1px solid #E5E6EB;min-height:56px;max-height:56px;}"
                       "QFrame#card{background:#FFFFFF;border:1px solid #E5E6EB;border-radius:10px;min-height:150px;}"
                       "QLabel{color:#86909C;font-size:13px;background:transparent;}"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QFrame(w);
    bar->setObjectName(QStringLiteral("bar"));
    layout->addWidget(bar);
    auto* grid = new QHBoxLayout;
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(20);
    for (int i = 0; i < 4; ++i) {
        auto* card = new QFrame(w);
        card->setObjectName(QStringLiteral("card"));
        grid->addWidget(card);
    }
    layout->addLayout(grid);
    layout->addStretch();
    return w;
}

QPixmap shotOverBackdrop(QWidget* backdrop, QWidget* dialog)
{
    QPixmap canvas = backdrop->grab();
    const QPixmap top = dialog->grab();
    QPainter p(&canvas);
    // Worked: a 400 by 200 grab on a 900 by 600 canvas is drawn at (250, 200); a grab larger than
    // the canvas gets a negative offset and is clipped.
    p.drawPixmap((canvas.width() - top.width()) / 2, (canvas.height() - top.height()) / 2, top);
    return canvas;
}

ShotScene::ShotScene(const char* name, Fn fn)
{
    scenes().push_back({QString::fromLatin1(name), fn});
}

QString shotOutDir()
{
    return g_outDir;
}

QString shotBinDir()
{
    return g_binDir;
}

void saveShot(const QPixmap& pixmap, const QString& name)
{
    save(pixmap, name);
}

// Showing and processing events first lets the widget lay out and paint before it is grabbed.
void saveShot(QWidget* widget, const QString& name)
{
    widget->show();
    QApplication::processEvents();
    save(widget->grab(), name);
}

int main(int argc, char** argv)
{
    // Keeps a platform the caller chose, otherwise offscreen; it must be set before QApplication
    // is constructed, and child processes inherit it.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    const QByteArray binDir = qgetenv("APP_BIN_DIR");
    const QString bin = binDir.isEmpty() ? QStringLiteral(APP_DEFAULT_BIN_DIR) : QString::fromLocal8Bit(binDir);
    g_binDir = bin;
    setAppDirPathOverride(bin);
    // Style sheets name their pictures relative to the program folder.
    QDir::setCurrent(bin);

    const int fontId = QFontDatabase::addApplicationFont(bin
                                                         + QStringLiteral("/resource/lvfont/NotoSansHans-Medium.otf"));
    // If the font cannot be loaded or names no family, the default application font stays.
    if (fontId != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
        if (!families.isEmpty())
            QApplication::setFont(QFont(families.first()));
    }

    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(APP_DEFAULT_SHOT_DIR);
    // A failed mkpath is not checked here; save reports each file it then cannot write.
    QDir().mkpath(g_outDir);

    shootSignOut(0, QStringLiteral("CheckSignOutView_logout"));
    shootSignOut(1, QStringLiteral("CheckSignOutView_exit"));
    shootCancelConfirm();
    shootHover(new CheckSignOutView(nullptr, 0), "btnOK", QStringLiteral("CheckSignOutView_hover_ok"));
    shootHover(new CheckSignOutView(nullptr, 0), "btnClose", QStringLiteral("CheckSignOutView_hover_close"));
    shootHover(new CancelConfirmView(nullptr), "btnCancel", QStringLiteral("CancelConfirmView_hover_cancel"));
    shootTip(QStringLiteral("请先选择要导出的文件"), 1, QStringLiteral("1"), QStringLiteral("WindowPopupTip_hint"));
    shootTip(QStringLiteral("青禾工具暂不支持播放，请先导出文件，再用播放器播放"), 1, QStringLiteral("1"),
             QStringLiteral("WindowPopupTip_cannot_play"));
    shootTip(QStringLiteral("已插入E盘"), 0, QStringLiteral("2"), QStringLiteral("WindowPopupTip_disk"));

    // The fixed dialogs above are shot first; the registered scenes then run sorted by name, and
    // stable_sort keeps registration order among equal names.
    std::vector<Registered> all = scenes();
    std::stable_sort(all.begin(), all.end(), [](const Registered& a, const Registered& b) { return a.name < b.name; });
    for (const Registered& scene : all)
        scene.fn();
    return 0;
}
