#ifndef TFCARDDISKSHOW_H
#define TFCARDDISKSHOW_H

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// One disk of the disk page: its name, used and total size and a usage bar.
// A double-click anywhere on it, or its folder button, asks to open it.
class TfCardDiskShow : public QDialog
{
    Q_OBJECT

public:
    TfCardDiskShow();

    // root is the volume's record root; the name shown is that volume's
    // display name followed by "盘".
    void setDisk(QString root, QString usedText, QString totalText, int usedPercent);

    QString root() const { return m_root; }

signals:
    void selectDisk(QString root);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    QProgressBar* m_usageBar = nullptr;
    QPushButton* m_folderBtn = nullptr;
    QString m_root;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_usedLabel = nullptr;
    QLabel* m_totalLabel = nullptr;
};

#endif // TFCARDDISKSHOW_H
