/*
 * Dialog that picks the folder an export goes to. The constructor builds the widgets, texts, style
 * sheet, object names, layout and connections in that order, then checks the starting folder if
 * one was given. checkFreeSpace is the only place that sets m_exportPath and m_canExport, whether
 * the folder comes from the constructor or from the browse dialog, and the free-space label and
 * Export's select state follow it. Export emits execExport with m_exportPath and closes only when
 * m_canExport is true. Cancel and the header's close button just close.
 */
#include "Views/ExportRecordsView.h"

#include "Views/CustomComponents/DialogRows.h"
#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/ExportSizeText.h"
#include "platform/VolumeProvider.h"

#include <QDebug>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExportRecordsView::ExportRecordsView(bool isItems, int count, qint64 totalSize, QString path, QWidget* parent)
    : DragableDialog(parent)
    , m_isItems(isItems)
    , m_count(count)
    , m_totalSize(totalSize)
    , m_initPath(std::move(path))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    createWidgets();
    setTexts();
    loadStyleSheet(this, QStringLiteral("exportRecords"));
    initObjectNames();
    initLayout();
    initConnect();

    // With an empty path nothing is checked: m_exportPath stays empty and m_canExport stays false,
    // so Export does nothing until Browse returns a folder.
    if (!m_initPath.isEmpty()) {
        checkFreeSpace(m_initPath);
        m_exportEdit->setText(m_initPath);
    }
}

void ExportRecordsView::createWidgets()
{
    m_headerFrame = new QFrame(this);
    m_logo = new QPushButton(m_headerFrame);
    m_title = new QLabel(m_headerFrame);
    m_fileTag = new QPushButton(this);
    m_fileCount = new QLabel(this);
    m_fileTotalSize = new QLabel(this);
    m_exportText = new QLabel(this);
    m_exportEdit = new QLineEdit(this);
    // Read-only, so the folder changes only through Browse, and the text shown always matches the
    // checked m_exportPath.
    m_exportEdit->setReadOnly(true);
    m_btnBrowse = new QPushButton(this);
    m_remainingSpace = new QLabel(this);
    m_closeBtn = new QPushButton(m_headerFrame);
    m_btnCancel = new QPushButton(this);
    m_btnExport = new QPushButton(this);
    m_splitLineFrame = new QFrame(this);
    m_splitLineFrame->setFrameShape(QFrame::HLine);
    m_splitLineFrame->setFrameShadow(QFrame::Plain);
}

void ExportRecordsView::setTexts()
{
    m_title->setText(QStringLiteral("设置导出储存路径"));
    // For example, 3 items read "3" followed by the items unit, and a total of 1610612736 bytes
    // reads "1.5G" after the size label.
    m_fileCount->setText(QString::number(m_count) + exportCountUnit(m_isItems));
    m_fileTotalSize->setText(QStringLiteral("文件大小：") + exportSizeText(double(m_totalSize)));
    m_exportText->setText(QStringLiteral("导出至"));
    m_btnBrowse->setText(QStringLiteral("浏览"));
    m_btnCancel->setText(QStringLiteral("取消"));
    m_btnExport->setText(QStringLiteral("导出"));
}

void ExportRecordsView::initObjectNames()
{
    m_headerFrame->setObjectName(QStringLiteral("headerBGColorFrame"));
    m_logo->setObjectName(QStringLiteral("logo"));
    m_title->setObjectName(QStringLiteral("title"));
    m_fileTag->setObjectName(QStringLiteral("fileTag"));
    m_fileCount->setObjectName(QStringLiteral("fileCount"));
    m_fileTotalSize->setObjectName(QStringLiteral("fileTotalSize"));
    m_exportText->setObjectName(QStringLiteral("exportText"));
    m_exportEdit->setObjectName(QStringLiteral("exportEdit"));
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    m_remainingSpace->setObjectName(QStringLiteral("remainingSpace"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_splitLineFrame->setObjectName(QStringLiteral("splitLineFrame"));
    // The tag's select state shows whether the count is of items or of recordings. Export starts
    // unselected, matching m_canExport, which stays false until a folder passes checkFreeSpace.
    setSelectProperty(m_fileTag, m_isItems);
    setSelectProperty(m_btnExport, false);
}

void ExportRecordsView::initLayout()
{
    DialogRows::header(m_headerFrame, m_logo, m_title, m_closeBtn);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(10, 10, 10, 10);
    // Column 1 holds the count, the size, the folder edit and the remaining-space text. The tag
    // spans rows 0 and 1 to its left, and Browse sits right of the edit in row 2.
    grid->setColumnMinimumWidth(1, 486);
    grid->addWidget(m_fileTag, 0, 0, 2, 1, Qt::AlignRight);
    grid->addWidget(m_fileCount, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_fileTotalSize, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_exportText, 2, 0, Qt::AlignRight);
    grid->addWidget(m_exportEdit, 2, 1);
    grid->addWidget(m_btnBrowse, 2, 2, Qt::AlignLeft);
    grid->addWidget(m_remainingSpace, 3, 1, Qt::AlignLeft);

    QHBoxLayout* buttonRow = DialogRows::buttons(m_btnCancel, 10, m_btnExport, 10);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_headerFrame, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addLayout(grid);
    mainLayout->addSpacing(12);
    mainLayout->addWidget(m_splitLineFrame);
    mainLayout->addLayout(buttonRow);
    mainLayout->addSpacing(8);
}

void ExportRecordsView::initConnect()
{
    connect(m_btnBrowse, &QPushButton::clicked, this, &ExportRecordsView::onBtnBrowseClicked);
    connect(m_btnExport, &QPushButton::clicked, this, &ExportRecordsView::onBtnExportClicked);
    // Close and Cancel only close, so no path is emitted from them.
    connect(m_closeBtn, &QPushButton::clicked, this, &ExportRecordsView::close);
    connect(m_btnCancel, &QPushButton::clicked, this, &ExportRecordsView::close);
}

void ExportRecordsView::checkFreeSpace(const QString& folder)
{
    // Stored before the check, so a folder that fails still becomes the current one, with Export
    // refused.
    m_exportPath = folder;
    const VolumeSpace space = volumeSpace(folder);
    const Volume volume = volumeHoldingPath(folder);
    if (!space.ok || !volume.isValid()) {
        // Room that cannot be measured is no room: the runs would fail one by one.
        m_remainingSpace->setText(QStringLiteral("无法读取所选目录的剩余空间，请重新选择目录!"));
        m_remainingSpace->setStyleSheet(QStringLiteral("color:red"));
        m_canExport = false;
    } else {
        // Only the bytes this user may write count; blocks reserved for root do not.
        const QString text = volume.displayName + QStringLiteral("盘剩余空间：")
                             + exportSizeText(double(space.availableBytes));
        // Equal is too little: the export needs strictly more than it writes.
        m_canExport = quint64(m_totalSize) < space.availableBytes;
        m_remainingSpace->setText(m_canExport ? text : text + QStringLiteral(",磁盘空间不足，请重新选择磁!"));
        m_remainingSpace->setStyleSheet(m_canExport ? QStringLiteral("color:black") : QStringLiteral("color:red"));
    }
    // Keeps the Export button's look in step with m_canExport after every check.
    setSelectProperty(m_btnExport, m_canExport);
}

void ExportRecordsView::onBtnBrowseClicked()
{
    // Always opens at the folder given at construction, not the last choice.
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择目录"), m_initPath,
                                                          QFileDialog::ShowDirsOnly);
    qDebug("%s: dirpath=%s!\n", "ExportRecordsView::onBtnBrowseClicked", qUtf8Printable(dir));
    // An empty result, as when the chooser is dismissed, keeps the current folder and its check
    // result.
    if (dir.isEmpty())
        return;
    m_exportEdit->setText(dir);
    checkFreeSpace(dir);
}

void ExportRecordsView::onBtnExportClicked()
{
    // The button is never disabled; without room it only looks so.
    if (!m_canExport)
        return;
    // Emits the folder last checked, which is the one the read-only edit shows, then closes the
    // dialog.
    emit execExport(m_exportPath);
    close();
}
