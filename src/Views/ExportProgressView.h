#ifndef EXPORTPROGRESSVIEW_H
#define EXPORTPROGRESSVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QString>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

// Shows a running export: what is exported, a progress bar, an error line
// with a continue button after a failed recording, and at 100 % a summary.
// It decides nothing: cancel, close and Esc only emit cancelExport(), and it
// closes only once the export run has allowed it.
class ExportProgressView : public DragableDialog
{
    Q_OBJECT

public:
    // isItems: count is of folders (devices, dates or hours), not recordings.
    ExportProgressView(bool isItems, int count, qint64 totalSize, QString exportDir, QWidget* parent);

    // 100 switches to the finished state.
    void setProgress(int progress);
    // The number the summary reports as exported, in place of the count given
    // at construction (less the failures when it counts files).
    void setExportedCount(int count);
    // A recording failed: error line and continue button; counted for the summary.
    void showExportError();
    // Files that no run will write and no failure reports (the selection left
    // them out): counted for the summary's abnormal line, nothing shown now.
    void addAbnormalFiles(int count);
    void setAllowClose(bool allow);

signals:
    void cancelExport();
    void continueExport();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onBtnContinueClicked();

private:
    void createWidgets();
    void setTexts();
    void initObjectNames();
    void initLayout();
    void initConnect();

    bool m_isItems = false;
    int m_count = 0;
    qint64 m_totalSize = 0;
    QString m_exportDir;
    bool m_allowClose = false;
    int m_abnormalCount = 0;
    int m_exportedCount = -1; // -1: not given

    QFrame* m_splitLine = nullptr;
    QPushButton* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_fileTag = nullptr;
    QLabel* m_fileCount = nullptr;
    QLabel* m_fileTotalSize = nullptr;
    QLabel* m_statText = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_statValue = nullptr;
    QLabel* m_statFinish = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_btnContinue = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QFrame* m_headerFrame = nullptr;
};

#endif // EXPORTPROGRESSVIEW_H
