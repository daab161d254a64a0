#ifndef EXPORTRECORDSVIEW_H
#define EXPORTRECORDSVIEW_H

#include "Views/CustomComponents/DragableDialog.h"

#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the export folder. It shows what is about to be exported and the
// free space of the volume holding the chosen folder, and hands the folder on
// through execExport() only when that volume has more bytes free for this user
// than the export needs. The folder it hands on is always the one it shows.
class ExportRecordsView : public DragableDialog
{
    Q_OBJECT

public:
    // isItems: count is of folders (devices, dates or hours), not recordings.
    // path: the last export folder, where every folder chooser starts; checked
    // at once when not empty.
    ExportRecordsView(bool isItems, int count, qint64 totalSize, QString path, QWidget* parent);

signals:
    void execExport(QString exportPath);

private slots:
    void onBtnBrowseClicked();
    void onBtnExportClicked();

private:
    void createWidgets();
    void setTexts();
    void initObjectNames();
    void initLayout();
    void initConnect();
    // Makes folder the export folder; Export acts only when its volume
    // could be queried and has room.
    void checkFreeSpace(const QString& folder);

    bool m_isItems = false;
    int m_count = 0;
    qint64 m_totalSize = 0;
    bool m_canExport = false;
    QString m_exportPath; // the folder shown: what Export hands on when it has room
    QString m_initPath;

    QPushButton* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_fileTag = nullptr;
    QLabel* m_fileCount = nullptr;
    QLabel* m_fileTotalSize = nullptr;
    QLabel* m_exportText = nullptr;
    QLineEdit* m_exportEdit = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QLabel* m_remainingSpace = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnExport = nullptr;
    QFrame* m_headerFrame = nullptr;
    QFrame* m_splitLineFrame = nullptr;
};

#endif // EXPORTRECORDSVIEW_H
