#ifndef TRACKDAMAGE_H
#define TRACKDAMAGE_H

#include <QString>

namespace TrackDamage {

// Sets the entry count of one sample table box ("stts", "stsc", "stsz",
// "stco", "co64" or "stss") of the piece's first video track to 0, in place:
// the file keeps its size and every other byte, as a damaged card can hold it.
// Works on plain and enciphered pieces alike, since the container is plain.
bool clearVideoTable(const QString& path, const QByteArray& table, QString* error);

} // namespace TrackDamage

#endif // TRACKDAMAGE_H
