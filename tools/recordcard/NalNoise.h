#ifndef NALNOISE_H
#define NALNOISE_H

#include <cstdint>

namespace NalNoise {

// Turns the first two bytes of a random NAL unit into a header the standard
// allows (H.264 or HEVC), so that only the check under test can refuse it.
void makeHeaderAllowed(uint8_t* unit, bool hevc);

} // namespace NalNoise

#endif // NALNOISE_H
