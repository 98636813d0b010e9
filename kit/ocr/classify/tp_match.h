// The prototype bitmap matchers: does a character sample agree with a stored prototype when the
// two are laid over each other with a one-pixel displacement? They look for the first
// significant difference, of a kind the caller chooses, and answer 0 (none) or bound + 1.
#pragma once

#include <cstdint>

class VekError;

// Geometry of a sample or prototype bitmap: rows, columns and 32-bit words per stored row.
struct typ_feat {
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t row_words = 0;
    uint32_t size = 0;
    int16_t reduction = 0; // halvings the bitmap went through; only equal levels are compared
    uint16_t boldness = 0; // share of interior black pixels, 0..255
};

// Test kinds.
constexpr uint8_t TP_RUNS = 1;     // runs of three differing pixels at reliable places
constexpr uint8_t TP_RELIABLE = 2; // any difference reliable on both sides
constexpr uint8_t TP_STROKES = 3;  // strokes of one side on white of the other (narrow) / closure (wide)

// Displacements: dx 0 moves the sample one column right, 2 the prototype; dy 0 drops the
// sample's first row, 2 the prototype's; 1 is no displacement.
//
// The wide matcher: any row widths. 0, or -1 after a report (bad dx, no scratch).
int tpmatmal(const VekError* error, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
             const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
             const uint32_t* protoReliability, const typ_feat* protoFeat, uint32_t* work, int* distance);
// The narrow matcher: a sample of one word a row and a prototype of at most 32 columns.
int tpmatmas(const VekError* error, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
             const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
             const uint32_t* protoReliability, const typ_feat* protoFeat, uint32_t* work, int* distance);

// The rows one thread's matches keep from one call to the next. A caller matching one sample at
// several displacements takes its thread's once and hands it to each call: the thread-local
// lookup in every call was a tenth of the matching on pages of touching letters.
struct tp_scratch;
tp_scratch* tp_thread_scratch();
// tpmatmal and tpmatmas on the given scratch, which belongs to the calling thread.
int tpmatmal_on(tp_scratch* scratch, const VekError* error, uint8_t kind, int bound, int dx, int dy,
                const uint32_t* sample, const uint32_t* sampleReliability, const typ_feat* sampleFeat,
                const uint32_t* proto, const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance);
int tpmatmas_on(tp_scratch* scratch, const VekError* error, uint8_t kind, int bound, int dx, int dy,
                const uint32_t* sample, const uint32_t* sampleReliability, const typ_feat* sampleFeat,
                const uint32_t* proto, const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance);
// The matchers deciding on rows of 32-bit words whatever the width, as they do past 128 columns;
// rows of up to 128 columns they otherwise decide in one integer. The tests' reference.
int tpmatch_by_rows(bool narrow, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
                    const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
                    const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance);
