// Stand-ins for windows that other parts of the program build, laid out the
// way those windows lay themselves out, so their style sheets can be looked
// at before the windows exist. Class names match the real ones because the
// sheets select on them; this program links none of the real windows.
//   sheet_preview [output folder]     (default: <build>/screenshots)

#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

static const Qt::WindowFlags kPanelFlags =
    Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

template <typename T>
static T* named(const char* name, QWidget* parent = nullptr)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

class ExportRecordsView : public QDialog
{
    Q_OBJECT
public:
    explicit ExportRecordsView(bool room)
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("exportRecords"));
        auto* header = named<QFrame>("headerBGColorFrame");
        auto* hh = new QHBoxLayout(header);
        hh->setContentsMargins(0, 0, 0, 0);
        hh->addSpacing(16);
        hh->addWidget(named<QPushButton>("logo"));
        auto* title = named<QLabel>("title");
        title->setText(QStringLiteral("设置导出储存路径"));
        hh->addWidget(title);
        hh->addSpacing(8);
        hh->addStretch();
        hh->addWidget(named<QPushButton>("closeBtn"));
        hh->addSpacing(8);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(10, 10, 10, 10);
        grid->setColumnMinimumWidth(1, 486);
        auto* tag = named<QPushButton>("fileTag");
        tag->setProperty("select", true);
        grid->addWidget(tag, 0, 0, 2, 1, Qt::AlignRight);
        auto* count = named<QLabel>("fileCount");
        count->setText(QStringLiteral("3个项目"));
        grid->addWidget(count, 0, 1, Qt::AlignLeft);
        auto* size = named<QLabel>("fileTotalSize");
        size->setText(QStringLiteral("文件大小：1.5G"));
        grid->addWidget(size, 1, 1, Qt::AlignLeft);
        auto* exportText = named<QLabel>("exportText");
        exportText->setText(QStringLiteral("导出至"));
        grid->addWidget(exportText, 2, 0, Qt::AlignRight);
        auto* edit = named<QLineEdit>("exportEdit");
        edit->setReadOnly(true);
        edit->setText(QStringLiteral("D:/录像导出"));
        grid->addWidget(edit, 2, 1);
        auto* browse = named<QPushButton>("btnBrowse");
        browse->setText(QStringLiteral("浏览"));
        grid->addWidget(browse, 2, 2, Qt::AlignLeft);
        auto* space = named<QLabel>("remainingSpace");
        space->setText(room ? QStringLiteral("D盘剩余空间：120.4G")
                            : QStringLiteral("D盘剩余空间：1.2G,磁盘空间不足，请重新选择磁!"));
        space->setStyleSheet(room ? QStringLiteral("color:black") : QStringLiteral("color:red"));
        grid->addWidget(space, 3, 1, Qt::AlignLeft);
        v->addLayout(grid);
        v->addSpacing(12);
        auto* line = named<QFrame>("splitLineFrame");
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        v->addWidget(line);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = named<QPushButton>("btnCancel");
        cancel->setText(QStringLiteral("取消"));
        buttons->addWidget(cancel);
        buttons->addSpacing(10);
        auto* exportBtn = named<QPushButton>("btnExport");
        exportBtn->setText(QStringLiteral("导出"));
        buttons->addWidget(exportBtn);
        buttons->addSpacing(10);
        v->addLayout(buttons);
        v->addSpacing(8);
        setSelectProperty(exportBtn, room);
    }
};


// The header most dialogs share: logo, title, stretch, close button.
static QFrame* dialogHeader(QWidget* owner, const QString& titleText)
{
    auto* header = named<QFrame>("headerBGColorFrame", owner);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addSpacing(16);
    hh->addWidget(named<QPushButton>("logo"));
    auto* title = named<QLabel>("title");
    title->setText(titleText);
    hh->addWidget(title);
    hh->addSpacing(8);
    hh->addStretch();
    hh->addWidget(named<QPushButton>("closeBtn"));
    hh->addSpacing(8);
    return header;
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

class ExportProgressView : public QDialog
{
    Q_OBJECT
public:
    explicit ExportProgressView(bool finished)
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("exportProgress"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(dialogHeader(this, QStringLiteral("导出总进度")), 0, Qt::AlignTop | Qt::AlignVCenter);
        auto* countRow = new QHBoxLayout;
        countRow->addSpacing(8);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(10, 10, 10, 10);
        auto* tag = named<QPushButton>("fileTag");
        tag->setProperty("select", false);
        grid->addWidget(tag, 0, 0, 2, 1, Qt::AlignRight);
        grid->addWidget(textLabel("fileCount", QStringLiteral("5个文件")), 0, 1, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(textLabel("fileTotalSize", QStringLiteral("文件大小：820.3M")), 1, 1, Qt::AlignLeft | Qt::AlignTop);
        countRow->addLayout(grid);
        countRow->addStretch();
        v->addLayout(countRow);
        auto* statRow = new QHBoxLayout;
        statRow->addSpacing(18);
        statRow->addWidget(textLabel("statText", finished ? QStringLiteral("已成功导出3个文件到 D:/out")
                                                          : QStringLiteral("正在导出5个文件")));
        statRow->addStretch();
        statRow->addWidget(textLabel("statValue", finished ? QStringLiteral("100%") : QStringLiteral("62%")));
        auto* mark = named<QLabel>("statFinish");
        mark->setVisible(finished);
        statRow->addWidget(mark);
        statRow->addSpacing(18);
        v->addLayout(statRow);
        auto* bar = named<QProgressBar>("progressBar");
        bar->setRange(0, 100);
        bar->setValue(finished ? 100 : 62);
        bar->setTextVisible(false);
        bar->setProperty("select", finished);
        v->addWidget(bar, 0, Qt::AlignCenter);
        v->addSpacing(8);
        auto* errorRow = new QHBoxLayout;
        errorRow->addSpacing(18);
        auto* error = new QLabel(finished ? QStringLiteral("存在2个异常文件未导出") : QStringLiteral("导出发生异常!"));
        error->setStyleSheet(QStringLiteral("color:red"));
        errorRow->addWidget(error);
        errorRow->addStretch();
        v->addLayout(errorRow);
        auto* line = named<QFrame>("splitLine");
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setVisible(!finished);
        v->addWidget(line);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cont = textButton("btnContinue", QStringLiteral("继续导出"));
        cont->setVisible(!finished);
        buttons->addWidget(cont);
        buttons->addSpacing(4);
        auto* cancel = textButton("btnCancel", QStringLiteral("取消导出"));
        cancel->setVisible(!finished);
        buttons->addWidget(cancel);
        buttons->addSpacing(12);
        v->addLayout(buttons);
        v->addSpacing(8);
        setFixedHeight(finished ? 200 : 256);
    }
};

class ExportCancelPopView : public QDialog
{
    Q_OBJECT
public:
    ExportCancelPopView()
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("ExportCancelPop"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(dialogHeader(this, QStringLiteral("取消导出")), 0, Qt::AlignTop | Qt::AlignVCenter);
        v->addStretch();
        auto* tips = textLabel("tips", QStringLiteral("<font color = #333333>已导出4个项目，剩余</font><font color = red>6</font>"
                                                      "<font color = #333333>个项目未导出，确认取消吗？</font>"));
        tips->setAlignment(Qt::AlignHCenter);
        v->addWidget(tips);
        v->addStretch();
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(textButton("btnCancel", QStringLiteral("取消")));
        buttons->addWidget(textButton("btnOk", QStringLiteral("确认")));
        buttons->addSpacing(12);
        v->addLayout(buttons);
        v->addSpacing(8);
    }
};

class windowNewVersionFound : public QDialog
{
    Q_OBJECT
public:
    windowNewVersionFound()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("newVersionFound"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addSpacing(20);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray binDir = qgetenv("APP_BIN_DIR");
    const QString bin = binDir.isEmpty() ? QStringLiteral(APP_DEFAULT_BIN_DIR) : QString::fromLocal8Bit(binDir);
    setAppDirPathOverride(bin);
    QDir::setCurrent(bin);
    const int fontId = QFontDatabase::addApplicationFont(bin + QStringLiteral("/resource/lvfont/NotoSansHans-Medium.otf"));
    if (fontId != -1 && !QFontDatabase::applicationFontFamilies(fontId).isEmpty())
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(fontId).first()));
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(APP_DEFAULT_SHOT_DIR);
    QDir().mkpath(dir);

    save(new ExportRecordsView(true), dir, QStringLiteral("preview_exportRecords_room"));
    save(new ExportRecordsView(false), dir, QStringLiteral("preview_exportRecords_full"));
    save(new ExportProgressView(false), dir, QStringLiteral("preview_exportProgress_running"));
    save(new ExportProgressView(true), dir, QStringLiteral("preview_exportProgress_finished"));
    save(new ExportCancelPopView, dir, QStringLiteral("preview_ExportCancelPop"));
    save(new windowNewVersionFound, dir, QStringLiteral("preview_newVersionFound"));
    save(new windowNewVersionFoundDownload, dir, QStringLiteral("preview_newVersionFoundDownload"));
    save(new windowAboutVersion, dir, QStringLiteral("preview_aboutVersion"));
    save(new PersonCenterView, dir, QStringLiteral("preview_personCenter"));
    save(new FeedBackView, dir, QStringLiteral("preview_FeedBackView"));
    return 0;
}

#include "SheetPreview.moc"
