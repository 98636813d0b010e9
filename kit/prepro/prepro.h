// What every source of the pre-processing module shares: the export marker, the status codes,
// the line lengths of the pixel layouts and the checks an export makes on the caller's geometry
// before it touches a byte (the kit's page checks, named here), and the guard that keeps
// exceptions inside the module.
//
// 1-bit rows: bit 7 of a row's first byte is its leftmost pixel, 1 black. Grey: one byte a
// pixel, 0 black. Colour: three (or four) bytes a pixel. Rows start every `line bytes` bytes.
#pragma once

#include "base/guarded.h"
#include "image/page_checks.h"

#include <cstddef>
#include <cstdint>
#include <new>

#define QUNE_EXPORT extern "C" __attribute__((visibility("default")))

class VekError;

namespace prepro {

// Status codes of the exports.
constexpr int kDone = 0;
constexpr int kRefused = -1;  // an argument out of range, an allocation failure, a failed step
constexpr int kTooSmall = -2; // the 1-bit skew correction: a line length or size too small

// How the module reports through an error context.
constexpr int kErrorOwner = 0x1AA0; // 6816
constexpr int kErrorSeverity = 192;
constexpr int kNoMemoryNumber = 16;
constexpr int kRunListNumber = 34;
constexpr const char* kNoMemoryText = "Cannot allocate memory.";

// A page the module works on: at most this many pixels or bytes in any dimension, and at most
// this many bytes in all.
constexpr int64_t kMaxSide = common::kPageMaxSide;
constexpr int64_t kMaxBytes = common::kPageMaxBytes;

// Worker threads a `_with_threads` call may start: the caller's count is bounded by this.
constexpr int kMaxWorkers = 64;

// Skew values are tangents times this denominator.
constexpr int kSkewDenominator = 512;

using common::bitonal_fits;
using common::guarded;
using common::packed_line_bytes;
using common::padded_bitonal_fits;
using common::padded_line_bytes;
using common::page_fits;
using common::pixels_fit;

// errorpath of the module: (code, severity, number) with the module's default text through the
// context's logger; 0 without a context.
int errorpath(const VekError* error, int code, int severity, int number);
// The allocation-failure report of a list that cannot grow, straight to the logger.
int no_memory(const VekError* error, int number);

// Debug writer of an R G B picture as binary PPM; 0, or -1 when the file cannot be written.
int ppm_out(const char* path, const uint8_t* pixels, int width, int height, int resolution);

// The median of nine bytes by the 19-exchange sorting network; the bytes end partly sorted.
uint8_t median9(uint8_t* p);

} // namespace prepro
