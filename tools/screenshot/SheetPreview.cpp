// Stand-ins for windows that other parts of the program build, laid out the
// way those windows lay themselves out, so their style sheets can be looked
// at before the windows exist. Class names match the real ones because the
// sheets select on them; this program links none of the real windows.
//   sheet_preview [output folder]     (default: <build>/screenshots)

#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

static const Qt::WindowFlags kPanelFlags =
    Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// The object name is what a style sheet's "#name" selector matches, so every widget a sheet styles
// is made through this helper. A widget made without a parent is reparented to the dialog once its
// layout is installed, and the dialog deletes it.
template <typename T>
static T* named(const char* name, QWidget* parent = nullptr)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

static QPushButton* textButton(const char* name, const QString& text)
{
    auto* b = named<QPushButton>(name);
    b->setText(text);
    return b;
}

static QLabel* textLabel(const char* name, const QString& text)
{
    auto* l = named<QLabel>(name);
    l->setText(text);
    return l;
}

class windowNewVersionFound : public QDialog
{
    Q_OBJECT
public:
    windowNewVersionFound()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("newVersionFound"));
        // With zero margins and zero spacing, the only gaps between rows are the explicit
        // addSpacing values below.
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addSpacing(20);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        // This label has no text, so anything visible comes from the sheet rule for its name.
        head->addWidget(named<QLabel>("backGroundColorAssist1"), 0, Qt::AlignLeft);
        head->addSpacing(10);
        head->addWidget(textLabel("titleAssistLabel", QStringLiteral("发现新版本")));
        head->addSpacing(5);
        head->addWidget(textLabel("newVersionLabel", QStringLiteral("V1.0.0.4")));
        head->addStretch();
        head->addWidget(named<QPushButton>("closeBtn"));
        head->addSpacing(20);
        v->addLayout(head);
        v->addSpacing(8);
        auto* old = new QHBoxLayout;
        old->addSpacing(30);
        old->addWidget(textLabel("oldVersionLabel", QStringLiteral("已装 V1.0.0.3")));
        old->addStretch();
        v->addLayout(old);
        v->addSpacing(23);
        auto* notesRow = new QHBoxLayout;
        notesRow->addSpacing(30);
        // The first paragraph, with 10% line height, adds only a thin gap above the notes. The
        // notes themselves are set at 150%.
        auto* notes = textLabel("newVersionContextLabel",
                                QStringLiteral("<p style='line-height:10%'><br></p><p style='line-height:150%'>更新说明:<br>"
                                               "1. 导出更快<br>2. 修复若干问题</p>"));
        notes->setWordWrap(true);
        notes->setMargin(15);
        notesRow->addWidget(notes);
        notesRow->addStretch();
        v->addLayout(notesRow);
        v->addSpacing(17);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(textButton("cancelButton", QStringLiteral("取消")));
        buttons->addSpacing(30);
        buttons->addWidget(textButton("downLoadButton", QStringLiteral("更新")));
        buttons->addSpacing(30);
        v->addLayout(buttons);
        v->addStretch();
    }
};

class windowNewVersionFoundDownload : public QDialog
{
    Q_OBJECT
public:
    windowNewVersionFoundDownload()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("newVersionFoundDownload"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        // The header is a frame with its own inner layout and 12-pixel padding, so a sheet can
        // paint a background behind the logo and close button.
        auto* header = named<QFrame>("headerBGColorFrame");
        auto* hh = new QHBoxLayout(header);
        hh->setContentsMargins(12, 12, 12, 12);
        hh->addWidget(named<QLabel>("logo"));
        hh->addStretch();
        hh->addWidget(named<QPushButton>("closeBtn"));
        v->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
        v->addSpacing(16);
        auto* titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(12, 12, 12, 12);
        titleRow->addWidget(textLabel("titleAssistLabel", QStringLiteral("V1.0.0.4正在下载")), 0, Qt::AlignLeft);
        v->addLayout(titleRow);
        v->addSpacing(12);
        auto* state = new QHBoxLayout;
        state->addSpacing(12);
        state->addWidget(textLabel("downloadAssistLabel", QStringLiteral("下载中，请稍后...")));
        state->addStretch();
        state->addWidget(textLabel("downloadProgressLabel", QStringLiteral("37%")));
        state->addSpacing(12);
        v->addLayout(state);
        v->addSpacing(2);
        // The range 0 to 100 with value 37 matches the "37%" label above. Hiding the text leaves
        // the percentage only in that label.
        auto* bar = named<QProgressBar>("downloadProgressBar");
        bar->setRange(0, 100);
        bar->setValue(37);
        bar->setTextVisible(false);
        v->addWidget(bar, 0, Qt::AlignCenter);
        v->addSpacing(2);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(textButton("cancelButton", QStringLiteral("取消下载")));
        buttons->addSpacing(6);
        // The install button is added to the row but hidden. A hidden widget takes no space in the
        // layout, so the row shows only the cancel button at this stage.
        auto* install = textButton("installButton", QStringLiteral("安装"));
        install->hide();
        buttons->addWidget(install);
        buttons->addSpacing(12);
        v->addLayout(buttons);
        v->addSpacing(12);
    }
};

class windowAboutVersion : public QDialog
{
    Q_OBJECT
public:
    windowAboutVersion()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("aboutVersion"));
        // With a translucent background, the window paints nothing of its own. The visible shape
        // comes from bottonFrame, a child kept outside the layout and lowered beneath its siblings
        // so it is drawn first.
        setAttribute(Qt::WA_TranslucentBackground);
        auto* frame = named<QFrame>("bottonFrame", this);
        frame->lower();
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* header = named<QFrame>("headerBGColorFrame");
        auto* hv = new QVBoxLayout(header);
        hv->setContentsMargins(8, 8, 8, 8);
        hv->addWidget(named<QPushButton>("closeBtn"), 0, Qt::AlignRight);
        hv->addWidget(named<QLabel>("logo"), 0, Qt::AlignCenter);
        hv->addSpacing(8);
        v->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
        v->addWidget(textLabel("currentVersion", QStringLiteral("当前版本为V1.0.0.3, 已是最新版本")), 0, Qt::AlignCenter);
    }
};

class PersonCenterView : public QDialog
{
    Q_OBJECT
public:
    PersonCenterView()
    {
        setWindowFlags(kPanelFlags);
        setAttribute(Qt::WA_TranslucentBackground);
        // Here the frame is made before the sheet and lowered only after all other children exist,
        // which puts it at the bottom of the stacking order.
        auto* frame = named<QFrame>("bottonFrame", this);
        loadStyleSheet(this, QStringLiteral("personCenter"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(8, 8, 8, 8);
        auto* close = named<QPushButton>("btnClose");
        v->addWidget(close, 0, Qt::AlignRight);
        v->addSpacing(36);
        v->addWidget(named<QLabel>("labPersonPic"), 0, Qt::AlignCenter);
        v->addSpacing(30);
        v->addWidget(textLabel("labNickName", QStringLiteral("Hi，青禾")), 0, Qt::AlignCenter);
        v->addSpacing(12);
        auto* edit = named<QLineEdit>("edtUserIdInfo");
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignHCenter);
        edit->setText(QStringLiteral("用户账号：1234567"));
        v->addWidget(edit, 0, Qt::AlignCenter);
        v->addStretch();
        frame->lower();
    }
};

class FeedBackView : public QDialog
{
    Q_OBJECT
public:
    // The title and close button are made with the dialog as parent, then placed in the layout.
    // The fixed 360 by 500 label, with its inline colours, fills the place of the web page.
    FeedBackView()
    {
        setWindowFlags(kPanelFlags);
        setAttribute(Qt::WA_TranslucentBackground);
        loadStyleSheet(this, QStringLiteral("FeedBackView"));
        auto* title = named<QLabel>("title", this);
        title->setText(QStringLiteral("青禾管家"));
        auto* close = named<QPushButton>("btnClose", this);
        auto* page = new QLabel(QStringLiteral("(feedback page)"), this);
        page->setAlignment(Qt::AlignCenter);
        page->setStyleSheet(QStringLiteral("background:#F2F3F5;color:#86909C;"));
        page->setFixedSize(360, 500);
        auto* frame = named<QFrame>("bottonFrame", this);
        frame->lower();
        auto* v = new QVBoxLayout(this);
        auto* head = new QHBoxLayout;
        head->addWidget(title);
        head->addStretch();
        head->addWidget(close, 0, Qt::AlignCenter);
        v->addLayout(head);
        v->addWidget(page);
    }
};

// Showing the widget and then processing events lets layout and style polishing finish before grab
// renders it. The path is printed only when the PNG was written. The widget and all its children
// are deleted whether or not the save succeeded.
static void save(QWidget* w, const QString& dir, const QString& name)
{
    w->show();
    QApplication::processEvents();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (w->grab().save(path))
        std::printf("%s\n", qPrintable(path));
    delete w;
}

int main(int argc, char** argv)
{
    // The offscreen platform lets the program run without a display, unless the caller has already
    // chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray binDir = qgetenv("APP_BIN_DIR");
    // APP_BIN_DIR, when set and not empty, takes precedence over the folder compiled in.
    const QString bin = binDir.isEmpty() ? QStringLiteral(APP_DEFAULT_BIN_DIR) : QString::fromLocal8Bit(binDir);
    setAppDirPathOverride(bin);
    // Making the program folder the current directory lets relative resource paths resolve against
    // it.
    QDir::setCurrent(bin);
    const int fontId = QFontDatabase::addApplicationFont(bin + QStringLiteral("/resource/lvfont/NotoSansHans-Medium.otf"));
    // If the font file cannot be loaded (id -1) or yields no family, the application keeps its
    // default font.
    if (fontId != -1 && !QFontDatabase::applicationFontFamilies(fontId).isEmpty())
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(fontId).first()));
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(APP_DEFAULT_SHOT_DIR);
    QDir().mkpath(dir);

    // Windows are made, shot and deleted one at a time, so only one is alive at any moment.
    save(new windowNewVersionFound, dir, QStringLiteral("preview_newVersionFound"));
    save(new windowNewVersionFoundDownload, dir, QStringLiteral("preview_newVersionFoundDownload"));
    save(new windowAboutVersion, dir, QStringLiteral("preview_aboutVersion"));
    save(new PersonCenterView, dir, QStringLiteral("preview_personCenter"));
    save(new FeedBackView, dir, QStringLiteral("preview_FeedBackView"));
    return 0;
}

#include "SheetPreview.moc"
