#ifndef LAYOUTTEXT_H
#define LAYOUTTEXT_H

#include <QLayout>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QWidget>

// A layout tree as one line of text, so a test can compare a dialog's layout
// with the one it must have:
//   V(m0)[ ... ]           a vertical box with margins 0 (else "m l,t,r,b")
//   H(m12)[ ... ]          a horizontal box
//   sp20 / st              a fixed spacing of 20 / a stretch
//   name@a0                a widget by object name, with its alignment flags in hex
//   name{H(m12)[ ... ]}    a widget that carries a layout of its own
// Items are separated by one blank.
namespace LayoutText {

inline QString describe(QLayout* layout);

inline QString describeItem(QLayoutItem* item, Qt::Orientation parentDirection)
{
    if (QSpacerItem* spacer = item->spacerItem()) {
        const Qt::Orientations expanding = spacer->expandingDirections();
        if (expanding & parentDirection)
            return QStringLiteral("st");
        const QSize size = spacer->sizeHint();
        return QStringLiteral("sp") + QString::number(parentDirection == Qt::Vertical ? size.height() : size.width());
    }
    QString text;
    if (QWidget* widget = item->widget()) {
        text = widget->objectName().isEmpty() ? QStringLiteral("<%1>").arg(widget->metaObject()->className())
                                              : widget->objectName();
        if (item->alignment() != 0)
            text += QStringLiteral("@") + QString::number(int(item->alignment()), 16);
        if (widget->layout())
            text += QStringLiteral("{") + describe(widget->layout()) + QStringLiteral("}");
        return text;
    }
    if (QLayout* inner = item->layout())
        return describe(inner);
    return QStringLiteral("?");
}

inline QString describe(QLayout* layout)
{
    if (!layout)
        return QStringLiteral("none");
    auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool vertical =
        box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop);
    const QMargins m = layout->contentsMargins();
    const QString margins =
        m.left() == m.top() && m.top() == m.right() && m.right() == m.bottom()
            ? QString::number(m.left())
            : QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
    QStringList items;
    for (int i = 0; i < layout->count(); ++i)
        items << describeItem(layout->itemAt(i), vertical ? Qt::Vertical : Qt::Horizontal);
    return QStringLiteral("%1(m%2)[%3]").arg(vertical ? "V" : "H", margins, items.join(QLatin1Char(' ')));
}

} // namespace LayoutText

#endif // LAYOUTTEXT_H
