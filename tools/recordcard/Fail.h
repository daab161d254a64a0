#ifndef RECORDCARD_FAIL_H
#define RECORDCARD_FAIL_H

#include <QString>

namespace RecordCardTool {

// Lets a failing step end with `return fail(error, "...")`; error may be null.
inline bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace RecordCardTool

#endif // RECORDCARD_FAIL_H
