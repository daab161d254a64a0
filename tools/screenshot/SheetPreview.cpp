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

template <typename T>
static T* named(const char* name, QWidget* parent = nullptr)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

static QLabel* textLabel(const char* name, const QString& text)
{
    auto* l = named<QLabel>(name);
    l->setText(text);
    return l;
}

class LoginAppQRScanCode : public QDialog
{
    Q_OBJECT
public:
    LoginAppQRScanCode()
    {
        setWindowFlags(kPanelFlags);
        loadStyleSheet(this, QStringLiteral("LoginAppQRScanCode"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(named<QPushButton>("btnQRCodeFresh"), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(rect(), QPixmap(appDirPath() + QStringLiteral("/resource/lvicon/QRCode-unvalid.png")));
    }
};

class LoginView : public QDialog
{
    Q_OBJECT
public:
    LoginView()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        loadStyleSheet(this, QStringLiteral("LoginView"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* header = named<QFrame>("loginHeaderBGColorFrame");
        auto* hh = new QHBoxLayout(header);
        hh->setContentsMargins(0, 0, 0, 0);
        hh->addSpacing(16);
        hh->addWidget(named<QLabel>("logoLable"));
        hh->addStretch();
        hh->addSpacing(8);
        hh->addWidget(named<QPushButton>("minBtn"));
        hh->addSpacing(3);
        hh->addWidget(named<QPushButton>("closeBtn"));
        hh->addSpacing(16);
        v->addWidget(header, 0, Qt::AlignLeft | Qt::AlignTop);
        v->addSpacing(12);
        auto* titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addStretch();
        auto* scan = textLabel("scanCodeLogin", QStringLiteral("手机扫码登录"));
        setSelectProperty(scan, true);
        titleRow->addWidget(scan);
        titleRow->addStretch();
        v->addLayout(titleRow);
        v->addSpacing(12);
        auto* qrBox = new QVBoxLayout;
        qrBox->setContentsMargins(0, 0, 0, 0);
        qrBox->addWidget(new LoginAppQRScanCode, 0, Qt::AlignCenter);
        qrBox->addSpacing(8);
        auto* tip = textLabel("loginAppQRScanCodeTip", QStringLiteral("           二维码已失效，请点击刷新"));
        tip->setWordWrap(true);
        tip->adjustSize();
        tip->setAlignment(Qt::AlignVCenter);
        qrBox->addWidget(tip, 0, Qt::AlignCenter);
        v->addLayout(qrBox);
        v->addWidget(new QLabel);
        v->addSpacing(6);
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

    save(new LoginView, dir, QStringLiteral("preview_LoginView"));
    return 0;
}

#include "SheetPreview.moc"
