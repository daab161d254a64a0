#include "Views/CustomComponents/WindowPopupTip.h"

#include "Views/CustomComponents/StyleSheetLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimerEvent>
#include <QVariant>

namespace {
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
} // namespace

WindowPopupTip::WindowPopupTip(QWidget* parent, QString text, int showIcon, QString type)
    : QDialog(parent)
    , m_text(std::move(text))
    , m_showIcon(showIcon)
    , m_type(std::move(type))
{
    // No window type: with a parent the tip is a child drawn inside it.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("windowPopuptip"));

    m_pic = new QLabel(this);
    m_pic->setObjectName(QStringLiteral("pic"));
    m_picTip = new QLabel(this);
    m_picTip->setObjectName(QStringLiteral("picTip"));
    m_picTip->setText(m_text);
    if (m_showIcon == 0)
        m_pic->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_pic);
    layout->addWidget(m_picTip);
    layout->addStretch();

    m_timerId = startTimer(3000);

    const int perChar = m_type == QLatin1String("2") ? 32 : 16;
    setMinimumWidth(m_text.length() * perChar + 20);

    setProperty("bgcolor", m_type);
    repolish(this);
    m_picTip->setProperty("flag", m_type);
    repolish(m_picTip);

    // The width from the character count is a floor; a text that needs more
    // (with the sheet's padding) gets it rather than touching the edge.
    ensurePolished();
    resize(qMax(width(), sizeHint().width()), height());
}

void WindowPopupTip::timerEvent(QTimerEvent* event)
{
    // Only our own 3 s timer closes the tip; any other tick goes on as usual.
    if (m_timerId == 0 || event->timerId() != m_timerId) {
        QDialog::timerEvent(event);
        return;
    }
    killTimer(event->timerId());
    m_timerId = 0;
    close();
}
