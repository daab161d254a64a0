#ifndef TFCARDPATHSELECTSHOW_H
#define TFCARDPATHSELECTSHOW_H

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QPushButton;

// The strip above the record list: back button, the path (disk > device >
// date > hour) and the Export button. It holds the browser depth and the
// opened disk's record root, but only the main window changes them.
class TfCardPathSelectShow : public QDialog
{
    Q_OBJECT

public:
    TfCardPathSelectShow();

    void resetPath();
    void setDiskPath(std::string root);
    void setDevicePath(std::string devId);
    void setDatePath(std::string date);
    void setHourPath(std::string hour);

    // Read by the main window.
    int m_nth = 0;
    QString m_rootPath;

    QPushButton* m_backOffBtn = nullptr;
    QPushButton* m_path1Btn = nullptr;
    QPushButton* m_path2Btn = nullptr;
    QPushButton* m_path3Btn = nullptr;
    QPushButton* m_path4Btn = nullptr;
    QPushButton* m_exportBtn = nullptr;
    QLabel* m_auxiliary1 = nullptr;
    QLabel* m_auxiliary2 = nullptr;
    QLabel* m_auxiliary3 = nullptr;
    QLabel* m_auxiliary4 = nullptr;
    QLabel* m_auxiliary5 = nullptr;

signals:
    void jumpToNth(int nth);
    void exportRecordFile();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    // Depth nth with text on its button; the deeper buttons are emptied and hidden.
    void showPath(int nth, const QString& text);
};

#endif // TFCARDPATHSELECTSHOW_H
