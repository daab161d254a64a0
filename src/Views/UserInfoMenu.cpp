#include "Views/UserInfoMenu.h"

#include <QAction>

namespace {

const char* const kUserMenuStyle =
    "QMenu{background-color:rgb(255,255,255);color:rgb(0, 0, 0); font:10pt; border: 1px solid #EBEBEB; "
    "border-radius: 6px; min-width:130px; min-height:136px; max-width:130px; max-height:136px;} "
    "QMenu::item{padding:8px 40px;} QMenu::item[select=true]{padding:8px 60px 8px 20px;} "
    "QMenu::icon{left:40px;}QMenu::item:selected{background-color:#E6E6E6;}";

// The application font's lines are taller than those the sheet above was made
// for: with 8 px above and below, the fourth entry falls outside the menu's
// fixed 136 px. Less vertical padding keeps all four inside.
const char* const kUserMenuFit = " QMenu::item{padding:5px 40px;} QMenu::item[select=true]{padding:5px 60px 5px 20px;}";

} // namespace

UserInfoMenu::UserInfoMenu(QWidget* parent)
    : QMenu(parent)
{
    setStyleSheet(QString::fromUtf8(kUserMenuStyle) + QString::fromUtf8(kUserMenuFit));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_personCenterAct = addEntry();
    m_feedBackAct = addEntry();
    m_versionAct = addEntry();
    m_loginOutAct = addEntry();
}

QAction* UserInfoMenu::addEntry()
{
    auto* action = new QAction(this);
    addAction(action);
    return action;
}
