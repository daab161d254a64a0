/*
 * Cuts a device's start-ordered pieces into recordings in one pass. It keeps an open group and
 * closes it when the next piece would push the span past the limit or start too late after the
 * previous piece ends. Each closed group is moved into out with its clamped end time.
 * getMergeDevRecordFileInfoMap runs the same pass for every device under one devId, so a later
 * group with the same start is dropped.
 */
#include "export/RecordGrouping.h"

#include <limits>

namespace {

// Starts near the top of the 64-bit range come from hostile names; the sums are
// worked out wide so that they cannot overflow.
using Wide = __int128;

// Clamps instead of wrapping. For example, a start 100 ms below the int64 maximum plus a length of
// 5000 returns the maximum.
int64_t endOf(int64_t start, int64_t length)
{
    const Wide end = Wide(start) + length;
    if (end > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (end < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(end);
}

void emitGroup(int64_t devId, int64_t groupStart, int64_t endTime, RecordFileInfoMap& pieces,
               MergeDevRecordFileInfoMap& out)
{
    const auto key = MergeDevRecordFileInfoMap::key_type(devId, groupStart);
    if (out.count(key) != 0) // the first recording under a key stays
        return;
    MergeDevRecordFileInfo info;
    info.endTime = endTime;
    info.recordFileInfoMap.swap(pieces);
    out.emplace(key, std::move(info));
}

} // namespace

void groupRecordFileInfoMap(int64_t devId, const RecordFileInfoMap& pieces, MergeDevRecordFileInfoMap& out)
{
    bool open = false;
    int64_t groupStart = 0;
    int64_t prevStart = 0;
    int64_t prevLength = 0;
    RecordFileInfoMap group;

    for (const auto& piece : pieces) {
        const int64_t start = piece.first;
        const int64_t length = piece.second.length;
        bool joins = false;
        if (open) {
            // The span runs to the end of the new piece. For example, a group starting at 0
            // accepts a piece at 25000 lasting 5000, but not one lasting 5001.
            const bool spanFits = Wide(start) + length - groupStart <= kRecordingMaxSpanMs;
            // For example, with the previous piece at 0 lasting 10000, a piece starting at 11000
            // joins. One starting at 11001 opens a new recording.
            const bool gapFits = Wide(start) - prevStart - prevLength <= kRecordingMaxGapMs; // overlap passes
            joins = spanFits && gapFits;
        }
        if (!joins) {
            if (open) {
                emitGroup(devId, groupStart, endOf(prevStart, prevLength), group, out);
                // Needed when emitGroup kept an earlier entry and skipped the swap, which leaves
                // the pieces in group.
                group.clear();
            }
            open = true;
            groupStart = start;
        }
        group.emplace_hint(group.end(), start, piece.second);
        prevStart = start;
        prevLength = length;
    }
    // The last open group is emitted here. Empty input emits nothing.
    if (!group.empty())
        emitGroup(devId, groupStart, endOf(prevStart, prevLength), group, out);
}

void getMergeDevRecordFileInfoMap(int64_t devId, const AllRecordFileMap& all, MergeDevRecordFileInfoMap& out)
{
    for (const auto& account : all) {
        for (const auto& device : account.second)
            groupRecordFileInfoMap(devId, device.second, out);
    }
}
