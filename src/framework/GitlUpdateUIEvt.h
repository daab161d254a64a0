#ifndef GITLUPDATEUIEVT_H
#define GITLUPDATEUIEVT_H

#include "framework/GitlEvent.h"

// A view update; views pick it up by the parameter names it carries.
class GitlUpdateUIEvt : public GitlEvent
{
public:
    static const char* const EventName; // "__GITL_UPDATE_UI_REQUEST__"

    GitlUpdateUIEvt();
    GitlEvent* clone() const override;
};

#endif // GITLUPDATEUIEVT_H
