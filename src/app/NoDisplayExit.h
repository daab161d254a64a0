#ifndef NODISPLAYEXIT_H
#define NODISPLAYEXIT_H

#include <QtGlobal>

// Made around the construction of the application object: while it exists,
// a platform start that fails because no display can be reached ends the
// process at once with status 1 and one line on standard error, instead of
// Qt's abort. A start outside a graphical session is no crash: it writes no
// dump and shows no crash notice. Every other message goes to the handler
// installed before, which gets its place back when the object goes.
//
// Only for the main thread before any other thread runs: the exit skips
// everything a normal end would do.
class NoDisplayExit
{
public:
    NoDisplayExit();
    ~NoDisplayExit();

private:
    Q_DISABLE_COPY(NoDisplayExit)
};

#endif // NODISPLAYEXIT_H
