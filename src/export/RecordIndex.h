#ifndef RECORDINDEX_H
#define RECORDINDEX_H

#include "export/RecordFileInfo.h"

#include <string>
#include <vector>

// The record folders on the mounted volumes and the pieces in them. Nothing is
// cached: every call lists the folders again. Texts are UTF-8.

// Folder of a volume that holds the cameras' records, appended to its mount root.
extern const char* const kRecordRootSuffix; // "/corvenix/record"
// Suffixes of an encrypted and of a plain piece.
extern const char* const kEncryptedPieceSuffix; // "-allday.mp4.enc"
extern const char* const kPlainPieceSuffix;     // "-allday.mp4"

// Record roots (in volume order) whose record folder holds a folder named
// userId; *found tells whether any volume has a record folder at all.
std::vector<std::string> getDiskPath(std::string userId, bool* found);

// The account's device folders under root and the date folders of each; a
// device without any date folder is left out.
DevDateInfoMap getDevDateInfo(std::string root, std::string userId);

// Adds every piece with the given suffix under root to out (out is not cleared;
// an entry already there stays). devId and date filter when not empty.
void getAllRecordFiles(std::string root, std::string userId, std::string devId, std::string date, std::string suffix,
                       AllRecordFileMap& out);
void getAllRecordFiles(std::string root, std::string userId, std::string devId, std::string suffix,
                       AllRecordFileMap& out);

// Both kinds of piece of one device folder, as the two getAllRecordFiles calls
// with devId and each suffix would add them, but in one walk that lists only
// that device's folders: the account folder is not listed, so the cost does
// not grow with the number of devices on the card.
void getDeviceRecordFiles(const std::string& root, const std::string& userId, const std::string& devId,
                          AllRecordFileMap& encOut, AllRecordFileMap& plainOut);

// A device folder name as the device number: the whole name as a signed 64-bit
// decimal number, 0 when it is not one.
int64_t deviceNumberFromName(const std::string& name);

// One-time start-up registration of the media library; this library version
// needs none. Always 0.
int initMergeDevRecordFile();

#endif // RECORDINDEX_H
