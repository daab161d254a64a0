#ifndef TFCARDCONTEXTSHOW_H
#define TFCARDCONTEXTSHOW_H

#include <QDialog>
#include <QPoint>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;
class QVBoxLayout;
class TfCardContentItem;

// The record list: one row per name of the current level. Rows are ticked by
// a click, by dragging a rectangle over them, or all at once with Ctrl+A.
class TfCardContextShow : public QDialog
{
    Q_OBJECT

public:
    TfCardContextShow();

    // Rebuilds the rows; "-" in a name is shown as "_", equal names give one row.
    void showItems(bool isFile, const std::set<std::string>& names);
    std::set<std::string> getSelectItems();
    void setAllChecked(bool isChecked);

    const std::map<std::string, TfCardContentItem*>& items() const { return m_items; }
    QLabel* rubberBand() const { return m_rubberBand; }

signals:
    void selectEnterItem(QString name);
    void cannotPlaySignalTip();
    void selectAllSign();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDragStart();
    void onDragMove();
    void onDragEnd();
    void takeBackClick(TfCardContentItem* doubleClicked);
    void forgetClick();
    QPoint pointerPos() const;
    QRect dragRect() const;
    QWidget* newRowsBox();

    bool m_pressed = false;
    QPoint m_pressPos;
    QPoint m_curPos;
    std::map<std::string, TfCardContentItem*> m_items;
    QVBoxLayout* m_outerLayout = nullptr;
    QWidget* m_rowsBox = nullptr; // a new one per level; m_rowsLayout holds its blocks of rows
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_rubberBand = nullptr;

    // The last click on a row and the ticks it changed, each with its state
    // before, so that a double-click made of it can take it back. Kept only
    // while no other press has come since: a double-click pairs a press with
    // the one just before it.
    TfCardContentItem* m_clickRow = nullptr;
    ulong m_clickPressTime = 0;
    std::vector<std::pair<TfCardContentItem*, bool>> m_clickChanges;
};

#endif // TFCARDCONTEXTSHOW_H
