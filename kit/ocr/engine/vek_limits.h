// The largest page the engine takes, for the engine and for the callers that check a picture
// before decoding it.
#pragma once

#include <cstdint>

// Page records hold 16-bit coordinates: no working page may be larger.
constexpr int VEK_MAX_COORDINATE = 32767;
// The most pixels a page given to the engine may hold.
constexpr uint64_t VEK_MAX_AREA = 75000000;
