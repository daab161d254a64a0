/*
 * Builds the progress dialog in a fixed order, then the export run drives it. setProgress updates
 * the bar and the percentage, and at 100 turns the dialog into a shorter summary. showExportError
 * and addAbnormalFiles raise the abnormal count that the summary reports, and setExportedCount
 * overrides the number reported as exported. The cancel button, the close button, a window close
 * and Esc all end in cancelExport. closeEvent refuses the close until setAllowClose(true).
 */
#include "Views/ExportProgressView.h"

#include "Views/CustomComponents/DialogRows.h"
#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/ExportSizeText.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fixed heights: the running layout uses 256 pixels, and the finished one hides the split line and
// buttons and shrinks to 200.
const int kRunningHeight = 256;
const int kFinishedHeight = 200;

} // namespace

ExportProgressView::ExportProgressView(bool isItems, int count, qint64 totalSize, QString exportDir, QWidget* parent)
    : DragableDialog(parent)
    , m_isItems(isItems)
    , m_count(count)
    , m_totalSize(totalSize)
    , m_exportDir(std::move(exportDir))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // The widgets must exist before the texts, names and layout touch them; the sheet is loaded
    // before the object names and select properties are set.
    createWidgets();
    setTexts();
    loadStyleSheet(this, QStringLiteral("exportProgress"));
    initObjectNames();
    initLayout();
    initConnect();
    setFixedHeight(kRunningHeight);
}

void ExportProgressView::createWidgets()
{
    m_headerFrame = new QFrame(this);
    m_splitLine = new QFrame(this);
    m_splitLine->setFrameShape(QFrame::HLine);
    m_splitLine->setFrameShadow(QFrame::Plain);
    m_logo = new QPushButton(m_headerFrame);
    m_title = new QLabel(m_headerFrame);
    m_fileTag = new QPushButton(this);
    m_fileCount = new QLabel(this);
    m_fileTotalSize = new QLabel(this);
    m_statText = new QLabel(this);
    m_errorLabel = new QLabel(this);
    // The error line and continue button stay hidden until showExportError; the finish mark stays
    // hidden until progress 100.
    m_errorLabel->hide();
    m_statValue = new QLabel(this);
    m_statFinish = new QLabel(this);
    m_statFinish->hide();
    m_progressBar = new QProgressBar(this);
    // The range matches the percentages setProgress receives, so a value goes in unchanged.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_closeBtn = new QPushButton(m_headerFrame);
    m_btnContinue = new QPushButton(this);
    m_btnContinue->hide();
    m_btnCancel = new QPushButton(this);
}

void ExportProgressView::setTexts()
{
    const QString unit = exportCountUnit(m_isItems);
    m_title->setText(QStringLiteral("导出总进度"));
    m_fileCount->setText(QString::number(m_count) + unit);
    m_fileTotalSize->setText(QStringLiteral("文件大小：") + exportSizeText(double(m_totalSize)));
    m_statText->setText(QStringLiteral("正在导出") + QString::number(m_count) + unit);
    m_statValue->setText(QStringLiteral("0%"));
    m_btnContinue->setText(QStringLiteral("继续导出"));
    m_btnCancel->setText(QStringLiteral("取消导出"));
}

void ExportProgressView::initObjectNames()
{
    m_headerFrame->setObjectName(QStringLiteral("headerBGColorFrame"));
    m_splitLine->setObjectName(QStringLiteral("splitLine"));
    m_logo->setObjectName(QStringLiteral("logo"));
    m_title->setObjectName(QStringLiteral("title"));
    m_fileTag->setObjectName(QStringLiteral("fileTag"));
    m_fileCount->setObjectName(QStringLiteral("fileCount"));
    m_fileTotalSize->setObjectName(QStringLiteral("fileTotalSize"));
    m_statText->setObjectName(QStringLiteral("statText"));
    m_statValue->setObjectName(QStringLiteral("statValue"));
    m_statFinish->setObjectName(QStringLiteral("statFinish"));
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_btnContinue->setObjectName(QStringLiteral("btnContinue"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The file tag's look depends on whether folders or recordings are exported; the bar stays
    // unselected until 100 %.
    setSelectProperty(m_fileTag, m_isItems);
    setSelectProperty(m_progressBar, false);
}

void ExportProgressView::initLayout()
{
    DialogRows::header(m_headerFrame, m_logo, m_title, m_closeBtn);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(10, 10, 10, 10);
    // The tag spans both rows on the left; the count sits above the size in the second column.
    grid->addWidget(m_fileTag, 0, 0, 2, 1, Qt::AlignRight);
    grid->addWidget(m_fileCount, 0, 1, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(m_fileTotalSize, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    auto* countRow = new QHBoxLayout();
    countRow->addSpacing(8);
    countRow->addLayout(grid);
    countRow->addStretch();

    auto* statusRow = new QHBoxLayout();
    statusRow->addSpacing(18);
    statusRow->addWidget(m_statText);
    statusRow->addStretch();
    statusRow->addWidget(m_statValue);
    statusRow->addWidget(m_statFinish);
    statusRow->addSpacing(18);

    auto* errorRow = new QHBoxLayout();
    errorRow->addSpacing(18);
    errorRow->addWidget(m_errorLabel);
    errorRow->addStretch();

    QHBoxLayout* buttonRow = DialogRows::buttons(m_btnContinue, 4, m_btnCancel, 12);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(m_headerFrame, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addLayout(countRow);
    mainLayout->addLayout(statusRow);
    mainLayout->addWidget(m_progressBar, 0, Qt::AlignCenter);
    mainLayout->addSpacing(8);
    mainLayout->addLayout(errorRow);
    mainLayout->addWidget(m_splitLine);
    mainLayout->addLayout(buttonRow);
    mainLayout->addSpacing(8);
}

void ExportProgressView::initConnect()
{
    connect(m_closeBtn, &QPushButton::clicked, this, &ExportProgressView::cancelExport);
    connect(m_btnCancel, &QPushButton::clicked, this, &ExportProgressView::cancelExport);
    connect(m_btnContinue, &QPushButton::clicked, this, &ExportProgressView::onBtnContinueClicked);
}

void ExportProgressView::onBtnContinueClicked()
{
    // Hides the error so that the next failure shows it again; the abnormal count is kept for the
    // summary.
    m_btnContinue->hide();
    m_errorLabel->hide();
    emit continueExport();
}

void ExportProgressView::setProgress(int progress)
{
    qDebug("%s: progress=%d\n", "ExportProgressView::setProgress", progress);
    m_progressBar->setValue(progress);
    m_statValue->setText(QString::number(progress) + QLatin1Char('%'));
    // Any value below 100 only updates the bar and the percent text.
    if (progress != 100)
        return;

    // select = true lets the sheet restyle the bar as finished; repaint draws it at once rather
    // than at the next update.
    setSelectProperty(m_progressBar, true);
    m_progressBar->repaint();
    m_statFinish->show();
    m_splitLine->hide();
    m_btnCancel->hide();
    m_btnContinue->hide();
    // A count from setExportedCount comes first, else the constructor count for folders, else the
    // files less the failures. For example, 10 files with 2 abnormal and no override report 8.
    const int exported = m_exportedCount >= 0 ? m_exportedCount : m_isItems ? m_count : m_count - m_abnormalCount;
    m_statText->setText(QStringLiteral("已成功导出") + QString::number(exported) + exportCountUnit(m_isItems)
                        + QStringLiteral("到 ") + m_exportDir);
    // Shrinks to the summary height now that the split line and buttons are hidden.
    setFixedHeight(kFinishedHeight);
    // With failures, the error line shows the abnormal count in the red set by showExportError or
    // addAbnormalFiles; with none, it is not shown here.
    if (m_abnormalCount != 0) {
        m_errorLabel->setText(QStringLiteral("存在") + QString::number(m_abnormalCount)
                              + QStringLiteral("个异常文件未导出"));
        m_errorLabel->show();
    }
}

void ExportProgressView::showExportError()
{
    m_btnContinue->show();
    m_errorLabel->show();
    // Each call counts one more failure, so the summary later reports every failed recording.
    ++m_abnormalCount;
    m_errorLabel->setText(QStringLiteral("导出发生异常!"));
    m_errorLabel->setStyleSheet(QStringLiteral("color:red"));
}

void ExportProgressView::addAbnormalFiles(int count)
{
    m_abnormalCount += count;
    // The summary's abnormal line is red, as after a failed recording.
    if (m_abnormalCount != 0)
        m_errorLabel->setStyleSheet(QStringLiteral("color:red"));
}

void ExportProgressView::setExportedCount(int count)
{
    // Any value >= 0 replaces the computed exported number in the summary; -1 falls back to the
    // computed one.
    m_exportedCount = count;
}

void ExportProgressView::setAllowClose(bool allow)
{
    // Must be true before close() for the dialog to actually close.
    m_allowClose = allow;
}

void ExportProgressView::closeEvent(QCloseEvent* event)
{
    // While closing is not allowed, each close attempt asks to cancel and is then ignored, so the
    // dialog stays visible.
    if (!m_allowClose) {
        emit cancelExport();
        // A receiver that allows the close while handling the signal cannot
        // close us itself (we are inside a close already), so go on with it.
        if (!m_allowClose) {
            event->ignore();
            return;
        }
    }
    DragableDialog::closeEvent(event);
}

void ExportProgressView::keyPressEvent(QKeyEvent* event)
{
    // Esc would hide the dialog without a close; while an export runs that
    // would leave it unseen, so Esc asks like the close button does.
    if (event->matches(QKeySequence::Cancel)) {
        emit cancelExport();
        return;
    }
    DragableDialog::keyPressEvent(event);
}
