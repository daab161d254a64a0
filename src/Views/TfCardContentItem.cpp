/*
 * Implements one list row as a parentless dialog holding a tick box, an icon button and a text
 * button. A single event filter on the row and on both buttons turns raw mouse input into the
 * row's behaviour. A press starts a possible drag, a release toggles the tick, and a double-click
 * either opens a folder or asks for the cannot-play tip. The row's "select" property, changed
 * through setSelectProperty or set to "hover", lets the list's sheet restyle it.
 */
#include "Views/TfCardContentItem.h"

#include "Views/CustomComponents/SelectProperty.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

TfCardContentItem::TfCardContentItem()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // No sheet of its own: the list's sheet styles every row (TfCardContextShow).
    installEventFilter(this);

    m_checkBox = new QCheckBox();
    m_iconBtn = new QPushButton();
    m_textBtn = new QPushButton();

    // Filled before it is set on the row and already marked out of date, so
    // that setting it posts no layout request: Qt compares each such request
    // with every event pending, thousands while a list builds its rows. The
    // row is laid out when it is shown.
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(8);
    layout->addWidget(m_checkBox);
    layout->addWidget(m_iconBtn);
    layout->addWidget(m_textBtn);
    layout->addStretch();
    layout->invalidate();
    setLayout(layout);

    // "select" starts out false; Enter below may turn it into the string "hover".
    setProperty("select", false);
    m_checkBox->setObjectName(QStringLiteral("isSelect"));
    m_iconBtn->setObjectName(QStringLiteral("contentIcon"));
    m_textBtn->setObjectName(QStringLiteral("contenText"));

    // The filter does not watch the tick box, so a click on it toggles the tick only once, by
    // itself, and this just updates the row's look.
    connect(m_checkBox, &QCheckBox::clicked, this, [this](bool checked) { setSelectProperty(this, checked); });
    m_iconBtn->installEventFilter(this);
    m_textBtn->installEventFilter(this);
}

void TfCardContentItem::setContent(bool isFile, const QString& name)
{
    m_isFile = isFile;
    // The icon's select property lets the sheet pick the file or the folder picture.
    setSelectProperty(m_iconBtn, isFile);
    m_textBtn->setText(name);
}

void TfCardContentItem::_setCheck(bool isChecked)
{
    qDebug("%s: isChecked=%d\n", "TfCardContentItem::_setCheck", isChecked ? 1 : 0);
    setSelectProperty(this, isChecked);
    // setChecked does not emit clicked, so the lambda above does not run again here.
    m_checkBox->setChecked(isChecked);
}

bool TfCardContentItem::isChecked() const
{
    return m_checkBox->isChecked();
}

QString TfCardContentItem::name() const
{
    return m_textBtn->text();
}

// Returning true consumes the event, so the two buttons never receive presses, releases or
// double-clicks themselves.
bool TfCardContentItem::eventFilter(QObject* obj, QEvent* event)
{
    const char* const where = "TfCardContentItem::eventFilter";
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        qDebug("TfCardDisk Show %s: Mouse Button Press... %s\n", where, qUtf8Printable(name()));
        m_pressed = true;
        m_pressTime = static_cast<QMouseEvent*>(event)->timestamp();
        emit mousePressSignal();
        return true;
    case QEvent::MouseButtonRelease:
        qDebug("TfCardDisk Show %s: Mouse Button Release... %s\n", where, qUtf8Printable(name()));
        // The release toggles the tick first and then reports it, so the list can end a drag or
        // take back a double-click.
        _setCheck(!m_checkBox->isChecked());
        emit ReleaseMouseText(name());
        m_pressed = false;
        repaint();
        return true;
    case QEvent::MouseButtonDblClick:
        qDebug("TfCardDisk Show %s: Mouse Button DblClick...\n", where);
        m_pressTime = static_cast<QMouseEvent*>(event)->timestamp();
        // The receiver may rebuild the list and delete this row: touch nothing after.
        if (m_isFile)
            emit cannotPlaySignalTip();
        else
            emit selectEnterItem(name());
        return true;
    case QEvent::MouseMove:
        if (m_pressed)
            emit mouseMoveSignal();
        break;
    case QEvent::KeyPress:
        // Escape is swallowed so that QDialog's default handling does not reject and close the
        // row.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            qDebug("%s: ignore the escape...\n", where);
            return true;
        }
        break;
    case QEvent::Enter:
        qDebug("TfCardDisk Show %s: Enter... %s\n", where, qUtf8Printable(name()));
        // The hover look is applied only to unticked rows; unpolish and polish make the sheet read
        // the changed property again.
        if (!m_checkBox->isChecked()) {
            setProperty("select", QStringLiteral("hover"));
            style()->unpolish(this);
            style()->polish(this);
            repaint();
        }
        emit EnterMouseText(name());
        return true;
    case QEvent::Leave:
        qDebug("TfCardDisk Show %s: Leave... %s\n", where, qUtf8Printable(name()));
        // On leaving, the row goes back to its ticked or plain look.
        setSelectProperty(this, m_checkBox->isChecked());
        return true;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}
