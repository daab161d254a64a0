#ifndef MERGEDEVRECORDFILE_H
#define MERGEDEVRECORDFILE_H

#include "export/RecordFileInfo.h"

#include <string>

// Joins the pieces of one recording, in ascending start order, into one file
// by stream copy, deciphering the enciphered payloads when decrypt is set.
// outFilePath is handed to the C runtime and FFmpeg as it stands (UTF-8 on
// Linux); its ending chooses the muxer. Returns 0 when the whole output was
// written, -1 on any failure, after which the output file is removed.
int MergeDevRecordFile(std::string usrId, std::string outFilePath, bool decrypt,
                       RecordFileInfoMap recordFileInfoMap);

#endif // MERGEDEVRECORDFILE_H
