// The shape library as the line jobs of a page share it: one stt_al, a writer mutex that puts
// adaptations in a row, and a reader/writer lock whose shared side lookups, segmentation and
// the reject test hold. Inside an adaptation the library takes the exclusive side itself for
// what readers could see half done. The writer mutex is always taken before the lock.
//
// The view reaches the classifier through the stage table, so that every stage (the line
// readers of segmentation and breaking) can use it without depending on the classifier.
#pragma once

#include <cstdint>

class VekError;
struct stt_al;
namespace boost {
class mutex;
class shared_mutex;
}

namespace al {
constexpr int MAX_ALTERNATIVES = 8;
constexpr int TEXT_UNITS = 64;
// The heaviest answer of the library that stands without the templates: on a scan's letters,
// and on soft enlarged ones, where a prototype answers only as surely as the readings the
// templates teach it (a prototype taught a doubtful reading would hand it to every repeat of
// its shape unchecked: a 100 dpi page's "e", read "t'" once at 65, was read so all over it).
constexpr int STANDING_WEIGHT = 200;
constexpr int STANDING_WEIGHT_SOFT = 40;
}

// The readings of one shape, as they travel between the library and its callers.
struct stt_alblob {
    int32_t count;
    uint16_t text[al::TEXT_UNITS];
    uint8_t dx[al::TEXT_UNITS];
    uint8_t cwidth[al::TEXT_UNITS];
    uint8_t top[al::TEXT_UNITS];
    uint8_t bottom[al::TEXT_UNITS];
    int32_t items[64]; // eight columns of eight alternatives
    int16_t width;
    uint8_t flag;

    enum Column { OFFSET = 0, WEIGHT = 1, ITALIC = 2, UNUSED = 3, SIZE_A = 4, SIZE_B = 5, DY1 = 6, DY2 = 7 };
    int32_t& item(Column c, int k) { return items[c * 8 + k]; }
    int32_t item(Column c, int k) const { return items[c * 8 + k]; }
};

class PrototypeLibrary {
public:
    // With a writer mutex the lock must be given too.
    PrototypeLibrary(stt_al* library, boost::mutex* writerMutex, boost::shared_mutex* rwLock)
        : library(library), writer_mutex(writerMutex), rw_lock(rwLock)
    {
    }

    // Teaches the library a bitmap (rows with two blank rows above and below) with its readings:
    // the prototype it repeats takes them in, or a new one is learned. key out: its key or -1.
    int adapt(const VekError* error, const uint32_t* bitmap, int rows, int width, int reduction,
              stt_alblob* solution, int* key) const;
    // The prototype the bitmap repeats (its readings into `solution`), key -1 when none.
    int seek(const VekError* error, const uint32_t* bitmap, int rows, int width, int reduction,
             stt_alblob* solution, int* key) const;
    // A wide blob split into prototypes of block 0: count 0, or 2 to 8 pieces listed from the right
    // end (index count - 1 is the leftmost), each with its key, rows trimmed above and below, width.
    int segment(const VekError* error, const uint32_t* bitmap, int rows, int width, uint8_t* count, int* keys,
                int* tops, int* bottoms, int* widths) const;
    int segment_get_solution(const VekError* error, int key, stt_alblob* solution) const;
    // The reject rule: a prototype whose readings fail it loses them. 0, or -1.
    int reject(const VekError* error, int limit, int gap, int key) const;

    stt_al* library;
    boost::mutex* writer_mutex;
    boost::shared_mutex* rw_lock;
    int standing_weight = al::STANDING_WEIGHT;
};
