#ifndef EXPORTJOB_H
#define EXPORTJOB_H

#include "export/RecordFileInfo.h"

#include <QString>
#include <QtGlobal>

#include <set>
#include <string>

// Everything one export run works on, copied into the worker when it starts,
// so the window may change its own maps while the run goes on.
struct ExportJob
{
    std::string userId;                      // decimal account id text, input of the key
    MergeDevRecordFileInfoMap encMergeMap;   // encrypted recordings
    MergeDevRecordFileInfoMap plainMergeMap; // plain recordings
    std::set<std::string> sameNameFiles;     // UTF-8 output paths that already existed
    bool replace = false;                    // overwrite those
    int nth = 4;                             // browser depth at the time of the export
    QString dir;                             // the chosen target folder
    qint64 totalSize = 0;                    // bytes of all pieces to export

    int recordingCount() const { return int(encMergeMap.size() + plainMergeMap.size()); }
};

#endif // EXPORTJOB_H
