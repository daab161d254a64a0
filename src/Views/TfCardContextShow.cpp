#include "Views/TfCardContextShow.h"

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/TfCardContentItem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace {

// Rows sit in blocks of this many. Qt's repaint walks every sibling of each
// widget it updates, so thousands of rows under one parent made showing or
// ticking them all cost the square of their number.
const int kRowsPerBlock = 64;

} // namespace

TfCardContextShow::TfCardContextShow()
    : QDialog(nullptr)
{
    setFocusPolicy(Qt::StrongFocus);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The rows' sheet is set here once for all of them: a sheet on each row
    // was read, parsed and matched once per row, seconds for a large level.
    loadStyleSheets(this, {QStringLiteral("tfCardContextShow"), QStringLiteral("tfCardContextItem")});

    m_outerLayout = new QVBoxLayout(this);
    m_outerLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsBox = newRowsBox();
    m_outerLayout->addWidget(m_rowsBox);
    m_outerLayout->addStretch();

    m_rubberBand = new QLabel(this);
    m_rubberBand->hide();
    m_rubberBand->setStyleSheet(
        QStringLiteral("QLabel{border:1px solid rgb(0, 120, 215); background-color: rgba(170, 204, 238, 0.5);}"));
    m_rubberBand->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget* TfCardContextShow::newRowsBox()
{
    auto* box = new QWidget();
    m_rowsLayout = new QVBoxLayout(box);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    return box;
}

void TfCardContextShow::showItems(bool isFile, const std::set<std::string>& names)
{
    // An old row still gets the release of the press that led here (a
    // double-click's second one): it must not end a drag over the new rows.
    for (auto& entry : m_items)
        disconnect(entry.second, nullptr, this, nullptr);
    m_items.clear();
    m_pressed = false;
    forgetClick();
    m_rubberBand->setGeometry(0, 0, 0, 0);
    m_rubberBand->hide();
    // A row clicked last has the keyboard focus. Hidden with its level, it
    // would pass the focus on to the next widget of the window, and Ctrl+A
    // would no longer reach the list: the list takes the focus over first.
    // The window's focus widget, not the application's: an inactive window
    // has one as well, and gets it back when it is activated.
    QWidget* focus = window()->focusWidget();
    if (focus && m_rowsBox->isAncestorOf(focus))
        setFocus();
    // Later: a row may be inside its own double-click emission when the list
    // is rebuilt. And after the new rows are on the screen: deleting thousands
    // of styled rows takes a few hundred milliseconds.
    m_rowsBox->hide();
    m_outerLayout->removeWidget(m_rowsBox);
    QTimer::singleShot(0, m_rowsBox, &QObject::deleteLater);

    // The new rows go into a box that is not shown yet, which is shown once
    // they are all there: a row shown on its own in a visible list lays out
    // every row before it again, which made a large level take seconds.
    m_rowsBox = newRowsBox();
    QVBoxLayout* blockLayout = nullptr;
    for (const std::string& name : names) {
        const QString text =
            QString::fromUtf8(name.c_str(), int(name.size())).replace(QLatin1Char('-'), QLatin1Char('_'));
        const std::string key = text.toStdString();
        if (m_items.count(key))
            continue;
        auto* item = new TfCardContentItem();
        item->setContent(isFile, text);
        m_items[key] = item;
        connect(item, &TfCardContentItem::selectEnterItem, this, &TfCardContextShow::selectEnterItem);
        connect(item, &TfCardContentItem::cannotPlaySignalTip, this, &TfCardContextShow::cannotPlaySignalTip);
        connect(item, &TfCardContentItem::ReleaseMouseText, this, [this](QString) { onDragEnd(); });
        connect(item, &TfCardContentItem::EnterMouseText, this, [](QString) {});
        connect(item, &TfCardContentItem::mousePressSignal, this, &TfCardContextShow::onDragStart);
        connect(item, &TfCardContentItem::mouseMoveSignal, this, &TfCardContextShow::onDragMove);
        if (!blockLayout || blockLayout->count() == kRowsPerBlock) {
            auto* block = new QWidget();
            blockLayout = new QVBoxLayout(block);
            blockLayout->setContentsMargins(0, 0, 0, 0);
            blockLayout->setSpacing(0);
            m_rowsLayout->addWidget(block);
        }
        blockLayout->addWidget(item);
    }
    // A push button handles its pending polish request by asking its row for
    // a new layout; once the rows are shown and laid out, each such request
    // is one more posted event, and Qt looks through all pending events for
    // each of them. Delivered now, while the rows wait for their first
    // layout, they ask for nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    m_outerLayout->insertWidget(0, m_rowsBox);
    m_rowsBox->show();
}

std::set<std::string> TfCardContextShow::getSelectItems()
{
    std::set<std::string> selected;
    for (const auto& entry : m_items) {
        if (entry.second->isChecked()) {
            qDebug("%s: insert %s\n", "TfCardContextShow::getSelectItems", entry.first.c_str());
            selected.insert(entry.first);
        }
    }
    return selected;
}

void TfCardContextShow::setAllChecked(bool isChecked)
{
    forgetClick();
    for (auto& entry : m_items)
        entry.second->_setCheck(isChecked);
}

QPoint TfCardContextShow::pointerPos() const
{
    return mapFromGlobal(QCursor::pos());
}

QRect TfCardContextShow::dragRect() const
{
    const int dx = std::abs(m_pressPos.x() - m_curPos.x());
    const int dy = std::abs(m_pressPos.y() - m_curPos.y());
    return QRect(qMin(m_pressPos.x(), m_curPos.x()), qMin(m_pressPos.y(), m_curPos.y()), dx, dy);
}

void TfCardContextShow::onDragStart()
{
    forgetClick();
    m_clickRow = qobject_cast<TfCardContentItem*>(sender());
    if (m_clickRow) {
        m_clickChanges.emplace_back(m_clickRow, m_clickRow->isChecked());
        m_clickPressTime = m_clickRow->lastPressTime();
        // Watches the presses that follow, wherever they land (a tick box,
        // the list below its rows, another widget), until the click is forgotten.
        qApp->installEventFilter(this);
    }
    m_pressPos = pointerPos();
    m_curPos = m_pressPos;
    m_pressed = true;
    m_rubberBand->setGeometry(0, 0, 0, 0);
    m_rubberBand->show();
}

void TfCardContextShow::onDragMove()
{
    m_curPos = pointerPos();
    if (!m_pressed)
        return;
    const QRect band = dragRect();
    if (band.width() > 0 && band.height() > 0) {
        m_rubberBand->raise();
        m_rubberBand->setGeometry(band);
    }
}

void TfCardContextShow::onDragEnd()
{
    // A double-click's second release ends no drag: its press became the
    // double-click, so a release with no drag going on is that release.
    if (!m_pressed) {
        if (auto* row = qobject_cast<TfCardContentItem*>(sender()))
            takeBackClick(row);
        return;
    }
    m_pressed = false;
    m_rubberBand->setGeometry(0, 0, 0, 0);
    m_rubberBand->hide();
    const QRect band = dragRect();
    for (auto& entry : m_items) {
        const QRect rowRect(entry.second->mapTo(this, QPoint(0, 0)), entry.second->size());
        if (rowRect.intersects(band)) {
            if (entry.second != m_clickRow && !entry.second->isChecked())
                m_clickChanges.emplace_back(entry.second, false);
            entry.second->_setCheck(true);
        }
    }
}

// A double-click leaves every tick as it was. Its second release has just
// toggled the row again, and its first click, recorded here, may have ticked
// more than it toggled (a hand moves the pointer a little, which makes a
// rectangle): both are taken back. The recorded click counts only when the
// window system paired its press with this one: no press came between them,
// and they fell within the double-click interval. When the first click was
// elsewhere (on a tick box, which toggled by itself, or below the rows), the
// release's toggle stands and the click before it stays.
void TfCardContextShow::takeBackClick(TfCardContentItem* doubleClicked)
{
    const ulong sinceClick = doubleClicked->lastPressTime() - m_clickPressTime;
    if (m_clickRow && sinceClick < ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval())) {
        doubleClicked->_setCheck(!doubleClicked->isChecked());
        for (const auto& change : m_clickChanges)
            change.first->_setCheck(change.second);
    }
    forgetClick();
}

void TfCardContextShow::forgetClick()
{
    if (m_clickRow)
        qApp->removeEventFilter(this);
    m_clickRow = nullptr;
    m_clickChanges.clear();
}

bool TfCardContextShow::eventFilter(QObject* watched, QEvent* event)
{
    // Every press of the window system reaches its window before any widget.
    // One that the window system did not make into a double-click starts a
    // new click: the recorded one can no longer be the first half of a
    // double-click. A press on a row records itself again right after.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()
        && !static_cast<QMouseEvent*>(event)->flags().testFlag(Qt::MouseEventCreatedDoubleClick))
        forgetClick();
    return QDialog::eventFilter(watched, event);
}

void TfCardContextShow::keyPressEvent(QKeyEvent* event)
{
    qDebug() << "TfCardContextShow::keyPressEvent" << event->key();
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        qDebug() << "TfCardContextShow::keyPressEvent"
                 << ": ctrl + A";
        emit selectAllSign();
    }
}
