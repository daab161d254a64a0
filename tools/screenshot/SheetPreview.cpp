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

class TfCardDiskShow : public QDialog
{
    Q_OBJECT
public:
    TfCardDiskShow(const QString& letter, const QString& used, const QString& total, int percent)
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("tfCardDiskShow"));
        auto* bar = named<QProgressBar>("usageBar");
        auto* folder = named<QPushButton>("folder");
        auto* name = new QLabel(letter + QStringLiteral("盘"));
        auto* usedLabel = new QLabel(used);
        auto* totalLabel = new QLabel(total);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* top = new QHBoxLayout;
        top->addWidget(folder, 1);
        top->addWidget(name, 1);
        top->setContentsMargins(7, 25, 0, 0);
        v->addLayout(top);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(15, 0, 15, 0);
        grid->addWidget(usedLabel, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(totalLabel, 0, 1, Qt::AlignRight | Qt::AlignBottom);
        grid->addWidget(bar, 1, 0, 1, 2, Qt::AlignTop);
        v->addLayout(grid);
        bar->setRange(0, 100);
        bar->setValue(percent);
        bar->setTextVisible(false);
    }
};

class TfCardPathSelectShow : public QDialog
{
    Q_OBJECT
public:
    TfCardPathSelectShow()
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("tfCardPathSelectShow"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->addSpacing(4);
        h->addWidget(new QPushButton(QStringLiteral("<")));
        h->itemAt(h->count() - 1)->widget()->setObjectName(QStringLiteral("backOff"));
        h->addSpacing(8);
        h->addWidget(named<QLabel>("1auxiliary1"));
        const char* paths[] = {"1thPath", "2thPath", "3thPath", "4thPath"};
        const char* texts[] = {"E盘", "10086123", "2023_08_10", "2023_08_10 15"};
        const char* seps[] = {"1auxiliary2", "1auxiliary3", "1auxiliary4"};
        for (int i = 0; i < 4; ++i) {
            h->addSpacing(i == 0 ? 8 : 6);
            auto* b = named<QPushButton>(paths[i]);
            b->setText(QString::fromUtf8(texts[i]));
            h->addWidget(b);
            if (i < 3) {
                h->addSpacing(6);
                auto* s = named<QLabel>(seps[i]);
                s->setText(QStringLiteral(">"));
                h->addWidget(s);
            }
        }
        h->addStretch();
        h->addWidget(named<QLabel>("1auxiliary5"));
        h->addSpacing(12);
        auto* exportBtn = named<QPushButton>("export");
        exportBtn->setText(QStringLiteral("导出"));
        h->addWidget(exportBtn);
        h->addSpacing(6);
    }
};

class TfCardContentItem : public QDialog
{
    Q_OBJECT
public:
    TfCardContentItem(bool isFile, const QString& name, const QVariant& select)
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("tfCardContextItem"));
        auto* box = named<QCheckBox>("isSelect");
        auto* icon = named<QPushButton>("contentIcon");
        auto* text = named<QPushButton>("contenText");
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->addSpacing(8);
        h->addWidget(box);
        h->addWidget(icon);
        h->addWidget(text);
        h->addStretch();
        setSelectProperty(icon, isFile);
        text->setText(name);
        box->setChecked(select.toString() == QLatin1String("true"));
        setProperty("select", select);
    }
};

class TfCardContextShow : public QDialog
{
    Q_OBJECT
public:
    TfCardContextShow()
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("tfCardContextShow"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        outer->addLayout(rows);
        outer->addStretch();
        const char* names[] = {"2023_08_10 15_00_00", "2023_08_10 15_12_40", "2023_08_10 15_30_05",
                               "2023_08_10 15_47_19", "2023_08_10 15_58_02"};
        for (int i = 0; i < 5; ++i) {
            QVariant select = i == 1 ? QVariant(QStringLiteral("hover")) : QVariant(i == 2 || i == 3);
            rows->addWidget(new TfCardContentItem(true, QString::fromUtf8(names[i]), select));
        }
        rows->addWidget(new TfCardContentItem(false, QStringLiteral("2023_08_11"), QVariant(false)));
    }
};

class LumeviaMainWindowView : public QDialog
{
    Q_OBJECT
public:
    explicit LumeviaMainWindowView(bool browsing)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("mainWindow"));
        setProperty("select", browsing);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(1, 1, 1, 1);
        auto* header = named<QFrame>("headerBGColorFrame");
        auto* hh = new QHBoxLayout(header);
        hh->addWidget(named<QLabel>("logoPic"));
        hh->addSpacing(150);
        hh->addStretch();
        auto* user = named<QPushButton>("userInfoBtn");
        user->setProperty("select", browsing);
        hh->addWidget(user);
        hh->addSpacing(30);
        hh->addWidget(named<QPushButton>("minBtn"));
        hh->addSpacing(18);
        hh->addWidget(named<QPushButton>("maxBtn"));
        hh->addSpacing(18);
        hh->addWidget(named<QPushButton>("closeBtn"));
        hh->addSpacing(8);
        v->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
        v->addSpacing(8);
        if (!browsing) {
            const char* letters[] = {"D", "E", "F"};
            const char* used[] = {"13.0G", "2.4G", "58.1G"};
            const int pct[] = {40, 8, 91};
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < 3; ++i) {
                row->addSpacing(20);
                row->addWidget(new TfCardDiskShow(QLatin1String(letters[i]), QLatin1String(used[i]),
                                                  QStringLiteral("32.0G"), pct[i]));
            }
            row->addStretch();
            v->addLayout(row);
            v->addStretch();
            return;
        }
        auto* grid = new QGridLayout;
        grid->setContentsMargins(4, 4, 4, 4);
        grid->addWidget(new TfCardPathSelectShow, 1, 0, Qt::AlignTop);
        auto* boxRow = new QHBoxLayout;
        boxRow->setSpacing(6);
        auto* all = named<QCheckBox>("isSelect");
        all->setText(QStringLiteral("全选"));
        boxRow->addWidget(all);
        boxRow->addStretch();
        grid->addLayout(boxRow, 2, 0, Qt::AlignLeft);
        auto* line = named<QFrame>("splitLine");
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setEnabled(false);
        grid->addWidget(line, 4, 0);
        auto* scroll = named<QScrollArea>("tfCardContextScro");
        scroll->setWidgetResizable(true);
        scroll->setWidget(new TfCardContextShow);
        grid->addWidget(scroll, 5, 0);
        v->addLayout(grid);
        v->addStretch();
    }
};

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

    auto* disks = new LumeviaMainWindowView(false);
    disks->resize(1080, 420);
    save(disks, dir, QStringLiteral("preview_mainWindow_disks"));
    auto* browser = new LumeviaMainWindowView(true);
    browser->resize(1080, 560);
    save(browser, dir, QStringLiteral("preview_mainWindow_browser"));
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
