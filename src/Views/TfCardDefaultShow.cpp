/*
 * A placeholder page that puts a picture label above a text label and switches between two fixed
 * messages. setState(true) shows noCardText and sets the picture's "select" property to true;
 * setState(false) shows noDataText and sets it to false, so the style sheet can draw a different
 * picture for each case.
 */
#include "Views/TfCardDefaultShow.h"

#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

TfCardDefaultShow::TfCardDefaultShow()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("tfCardDefaultShow"));
    installEventFilter(this);

    m_picLabel = new QLabel();
    m_textLabel = new QLabel();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picLabel, 0, Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(m_textLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_picLabel->setObjectName(QStringLiteral("pic"));
    // The page starts in the no-data state, which matches the text set below, until setState is
    // called.
    m_picLabel->setProperty("select", false);
    m_textLabel->setText(noDataText());
}

QString TfCardDefaultShow::noCardText()
{
    return QStringLiteral("未搜索到TF卡，请先插入需要查看的TF卡");
}

QString TfCardDefaultShow::noDataText()
{
    return QStringLiteral("TF卡上未查询到该用户的数据，请通过设备所绑定的账号登录");
}

void TfCardDefaultShow::setState(bool noCard)
{
    m_textLabel->setText(noCard ? noCardText() : noDataText());
    setSelectProperty(m_picLabel, noCard);
}

bool TfCardDefaultShow::eventFilter(QObject* obj, QEvent* event)
{
    return QObject::eventFilter(obj, event);
}
