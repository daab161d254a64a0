/*
 * A disk tile. setDisk stores the record root and fills in the name, the used and total texts and
 * a 0–100 usage bar. The folder button and a double-click anywhere on the tile both emit
 * selectDisk with the root that setDisk stored last. The tile filters its own events, so it
 * catches double-clicks and swallows Escape.
 */
#include "Views/TfCardDiskShow.h"

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "platform/VolumeProvider.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfCardDiskShow::TfCardDiskShow()
    : QDialog(nullptr)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("tfCardDiskShow"));
    installEventFilter(this);

    m_usageBar = new QProgressBar();
    m_folderBtn = new QPushButton();
    m_nameLabel = new QLabel();
    m_usedLabel = new QLabel();
    m_totalLabel = new QLabel();

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(m_folderBtn, 1);
    nameRow->addWidget(m_nameLabel, 1);
    nameRow->setContentsMargins(7, 25, 0, 0);
    mainLayout->addLayout(nameRow);
    auto* sizeGrid = new QGridLayout();
    sizeGrid->setContentsMargins(15, 0, 15, 0);
    sizeGrid->addWidget(m_usedLabel, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    sizeGrid->addWidget(m_totalLabel, 0, 1, Qt::AlignRight | Qt::AlignBottom);
    sizeGrid->addWidget(m_usageBar, 1, 0, 1, 2, Qt::AlignTop);
    mainLayout->addLayout(sizeGrid);

    m_usageBar->setObjectName(QStringLiteral("usageBar"));
    m_folderBtn->setObjectName(QStringLiteral("folder"));

    // The lambda reads m_root only when the button is clicked, so it sends the latest setDisk
    // root; before any setDisk call it sends an empty string.
    connect(m_folderBtn, &QPushButton::clicked, this, [this]() { emit selectDisk(m_root); });
}

void TfCardDiskShow::setDisk(QString root, QString usedText, QString totalText, int usedPercent)
{
    m_root = root;
    m_nameLabel->setText(volumeForPath(root).displayName + QStringLiteral("盘"));
    m_usedLabel->setText(usedText);
    m_totalLabel->setText(totalText);
    // The range is fixed, so usedPercent maps straight onto the bar: 37 fills 37%. A value outside
    // 0..100, such as 120, is ignored by QProgressBar, and the previous value stays.
    m_usageBar->setRange(0, 100);
    m_usageBar->setValue(usedPercent);
    m_usageBar->setTextVisible(false);
}

bool TfCardDiskShow::eventFilter(QObject* obj, QEvent* event)
{
    // Returning true consumes the double-click, so nothing else handles it after the open request.
    if (event->type() == QEvent::MouseButtonDblClick) {
        qDebug("TfCardDisk Show %s: Mouse Button DblClick...\n", "TfCardDiskShow::eventFilter");
        emit selectDisk(m_root);
        return true;
    }
    // Esc left unhandled by the folder button would reach QDialog and hide the tile.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        qDebug("%s: ignore the escape...\n", "TfCardDiskShow::eventFilter");
        return true;
    }
    return QObject::eventFilter(obj, event);
}
