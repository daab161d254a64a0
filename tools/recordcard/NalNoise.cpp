#include "NalNoise.h"

namespace NalNoise {

void makeHeaderAllowed(uint8_t* unit, bool hevc)
{
    unit[0] &= 0x7f; // forbidden_zero_bit
    // HEVC: TemporalId plus 1 is never 0, and 1 on random access pictures.
    if (hevc && (unit[1] & 7) == 0)
        unit[1] |= 1;
    const int hevcType = (unit[0] >> 1) & 0x3f;
    if (hevc && hevcType >= 16 && hevcType <= 23)
        unit[1] = uint8_t((unit[1] & 0xf8) | 1);
    // H.264: an IDR picture is always a reference.
    if (!hevc && (unit[0] & 0x1f) == 5 && (unit[0] & 0x60) == 0)
        unit[0] |= 0x20;
}

} // namespace NalNoise
