#ifndef DIALOGROWS_H
#define DIALOGROWS_H

class QFrame;
class QHBoxLayout;
class QWidget;

// The rows the small dialogs share, so that their headers and buttons line up
// the same way in every one of them.
class DialogRows
{
public:
    // Lays out the header frame: logo and title on the left, close button on the right.
    static QHBoxLayout* header(QFrame* headerFrame, QWidget* logo, QWidget* title, QWidget* closeBtn);

    // Two buttons pushed to the right; a gap of 0 adds no spacer.
    static QHBoxLayout* buttons(QWidget* first, int gap, QWidget* second, int rightMargin);
};

#endif // DIALOGROWS_H
