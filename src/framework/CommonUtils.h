#ifndef COMMONUTILS_H
#define COMMONUTILS_H

#include <QString>

#include <cstdint>
#include <string>

// Hardware address of the first interface that is up, running and not a
// loopback; empty when there is none.
QString getMacAddress();

// The decimal unsigned number at the start of text (leading blanks skipped),
// 0 when none can be read.
uint64_t stringToUInt64(std::string text);

#endif // COMMONUTILS_H
