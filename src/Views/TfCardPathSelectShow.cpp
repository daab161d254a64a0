/*
 * A breadcrumb strip with a back button, four path buttons joined by ">" labels, and an export
 * button. Each setter calls showPath with a fixed depth from 1 to 4. showPath records the depth in
 * m_nth, sets that button's text, and clears and hides the deeper crumbs. Clicks only emit
 * jumpToNth with a target depth, so m_nth changes only when the handler calls a setter or
 * resetPath. The event filter swallows double-clicks and Escape.
 */
#include "Views/TfCardPathSelectShow.h"

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "platform/VolumeProvider.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TfCardPathSelectShow::TfCardPathSelectShow()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("tfCardPathSelectShow"));
    installEventFilter(this);

    m_backOffBtn = new QPushButton();
    m_path1Btn = new QPushButton();
    m_path2Btn = new QPushButton();
    m_path3Btn = new QPushButton();
    m_path4Btn = new QPushButton();
    m_exportBtn = new QPushButton();
    m_auxiliary1 = new QLabel();
    m_auxiliary2 = new QLabel();
    m_auxiliary3 = new QLabel();
    m_auxiliary4 = new QLabel();
    m_auxiliary5 = new QLabel();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(4);
    layout->addWidget(m_backOffBtn);
    layout->addSpacing(8);
    layout->addWidget(m_auxiliary1);
    layout->addSpacing(8);
    layout->addWidget(m_path1Btn);
    layout->addSpacing(6);
    layout->addWidget(m_auxiliary2);
    layout->addSpacing(6);
    layout->addWidget(m_path2Btn);
    layout->addSpacing(6);
    layout->addWidget(m_auxiliary3);
    layout->addSpacing(6);
    layout->addWidget(m_path3Btn);
    layout->addSpacing(6);
    layout->addWidget(m_auxiliary4);
    layout->addSpacing(6);
    layout->addWidget(m_path4Btn);
    layout->addStretch();
    layout->addWidget(m_auxiliary5);
    layout->addSpacing(12);
    layout->addWidget(m_exportBtn);
    layout->addSpacing(6);

    m_backOffBtn->setObjectName(QStringLiteral("backOff"));
    m_path1Btn->setObjectName(QStringLiteral("1thPath"));
    m_path2Btn->setObjectName(QStringLiteral("2thPath"));
    m_path3Btn->setObjectName(QStringLiteral("3thPath"));
    m_path4Btn->setObjectName(QStringLiteral("4thPath"));
    m_exportBtn->setObjectName(QStringLiteral("export"));
    m_auxiliary1->setObjectName(QStringLiteral("1auxiliary1"));
    m_auxiliary2->setObjectName(QStringLiteral("1auxiliary2"));
    m_auxiliary3->setObjectName(QStringLiteral("1auxiliary3"));
    m_auxiliary4->setObjectName(QStringLiteral("1auxiliary4"));
    m_auxiliary5->setObjectName(QStringLiteral("1auxiliary5"));

    // At depth 0 there is nothing to go back to. Otherwise the request is one level up, so m_nth 3
    // asks for depth 2.
    connect(m_backOffBtn, &QPushButton::clicked, this, [this]() {
        if (m_nth != 0)
            emit jumpToNth(m_nth - 1);
    });
    // isVisibleTo: the bar itself may be hidden; what counts is the bar's own state.
    connect(m_path1Btn, &QPushButton::clicked, this, [this]() {
        // A crumb jumps only when the next deeper button is showing. Clicking the deepest crumb
        // therefore does nothing.
        if (m_path2Btn->isVisibleTo(this))
            emit jumpToNth(1);
    });
    connect(m_path2Btn, &QPushButton::clicked, this, [this]() {
        if (m_path3Btn->isVisibleTo(this))
            emit jumpToNth(2);
    });
    connect(m_path3Btn, &QPushButton::clicked, this, [this]() {
        if (m_path4Btn->isVisibleTo(this))
            emit jumpToNth(3);
    });
    connect(m_exportBtn, &QPushButton::clicked, this, &TfCardPathSelectShow::exportRecordFile);

    m_backOffBtn->setText(QStringLiteral("<"));
    m_exportBtn->setText(QStringLiteral("导出"));
    m_auxiliary2->setText(QStringLiteral(">"));
    m_auxiliary3->setText(QStringLiteral(">"));
    m_auxiliary4->setText(QStringLiteral(">"));
}

void TfCardPathSelectShow::resetPath()
{
    // This gives depth 0 with every button empty. Visibility is left as the last showPath call set
    // it.
    m_nth = 0;
    m_rootPath.clear();
    m_path1Btn->setText(QString());
    m_path2Btn->setText(QString());
    m_path3Btn->setText(QString());
    m_path4Btn->setText(QString());
}

void TfCardPathSelectShow::setDiskPath(std::string root)
{
    m_rootPath = QString::fromStdString(root);
    // An empty root skips the volume lookup, so the first button then shows only the fixed suffix.
    const QString name = m_rootPath.isEmpty() ? QString() : volumeForPath(m_rootPath).displayName;
    showPath(1, name + QStringLiteral("盘"));
}

void TfCardPathSelectShow::setDevicePath(std::string devId)
{
    showPath(2, QString::fromStdString(devId));
}

void TfCardPathSelectShow::setDatePath(std::string date)
{
    showPath(3, QString::fromStdString(date));
}

void TfCardPathSelectShow::setHourPath(std::string hour)
{
    showPath(4, QString::fromStdString(hour));
}

void TfCardPathSelectShow::showPath(int nth, const QString& text)
{
    m_nth = nth;
    // nth must be 1 to 4, as the four setters pass it; paths[nth - 1] is used without a range
    // check.
    QPushButton* const paths[] = {m_path1Btn, m_path2Btn, m_path3Btn, m_path4Btn};
    paths[nth - 1]->setText(text);
    // Deeper crumbs lose their text: going from hour (4) back to date (3) clears the fourth
    // button.
    for (int k = nth; k < 4; ++k)
        paths[k]->setText(QString());
    // The first button is always shown; ">" after a button goes with it.
    for (int k = 1; k < 4; ++k)
        paths[k]->setVisible(k < nth);
    // With nth 3 the strip reads button1 > button2 > button3 > and button 4 is hidden. The ">"
    // after the deepest shown crumb stays visible, and m_auxiliary2 is never hidden.
    m_auxiliary3->setVisible(nth >= 2);
    m_auxiliary4->setVisible(nth >= 3);
}

bool TfCardPathSelectShow::eventFilter(QObject* obj, QEvent* event)
{
    // Double-clicks on the strip are consumed and do nothing.
    if (event->type() == QEvent::MouseButtonDblClick) {
        qDebug("TfCardDisk Show %s: Mouse Button DblClick...\n", "TfCardPathSelectShow::eventFilter");
        return true;
    }
    // Escape is consumed so it never reaches QDialog's default handling, which would reject and
    // hide the strip.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        qDebug("%s: ignore the escape...\n", "TfCardPathSelectShow::eventFilter");
        return true;
    }
    return QObject::eventFilter(obj, event);
}
