/*
 * Starts without parameters under the fixed update name; clone preserves the subclass for views'
 * casts.
 */
#include "framework/GitlUpdateUIEvt.h"

const char* const GitlUpdateUIEvt::EventName = "__GITL_UPDATE_UI_REQUEST__";

GitlUpdateUIEvt::GitlUpdateUIEvt()
    : GitlEvent(QString::fromLatin1(EventName))
{
}

GitlEvent* GitlUpdateUIEvt::clone() const
{
    return new GitlUpdateUIEvt(*this);
}
