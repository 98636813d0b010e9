// Reading one text line: its boxes are cut into box runs, each run is segmented and classified
// into character blobs by the segmentation stage, the blobs are brought to page coordinates and
// marked (drop capitals, inverted text, underlines), and the line's blobs are appended to the
// page's blob list as its chain.
//
// One value serves every line of a page reading, on the calling thread or copied into one
// task per line on a thread pool. It borrows the page's shared state and the locks guarding it
// (null locks when unshared) and shares a status word: 0 running, -1 failed, 1 stopped.
#pragma once

#include "masks.h" // stt_score
#include "vek_page_records.h"
#include "vek_run_records.h"

#include <cstdint>

class VekError;
namespace boost {
class mutex;
class shared_mutex;
}

// Consecutive boxes of one line read together.
struct blk {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0; // set by the segmentation stage from the boxes
    int32_t first_box = -1;
    int32_t nb_boxes = 0; // following first_box through the boxes' next_in_line
    int16_t char_height = 0;
    int16_t pitch = 0;
    uint8_t dropcap = 0;
    uint8_t inverted = 0;
    uint8_t underscore = 0;
};
using BlkList = VekListT<blk>;

// Kinds of the page's boxes that the line reading looks at.
enum : uint8_t { LBOX_UNDERLINED = 4, LBOX_UNDERSCORE = 6, LBOX_UNDERLINE_END = 7 };

class LineRecognition {
public:
    LineRecognition(VekError* error, stt_param* param, const uint8_t* bitmap, const uint8_t* auxiliary,
                    int bytesPerRow, LineList* lines, BoxList* boxes, boost::shared_mutex* statusLock,
                    boost::mutex* libraryWriter, boost::shared_mutex* libraryReader, boost::mutex* blobLock,
                    BlobList* blobs, int* status);

    // 0; -1 when the reading was already failed or stopped, or this line failed.
    int recognize(int line, int skew, int noiseClass, stt_score* score);
    // The entry point of pool tasks: recognize with a score that is dropped.
    void recognize_in_thread(int line, int skew, int noiseClass);

    bool is_success() const;
    bool is_failed() const;
    bool is_aborted() const;
    void fail();
    void abort();

    // Appends the line's private blobs to the page's blob list and makes them its chain; 0, or
    // -1 (nothing appended) when the list cannot grow.
    int copy_blobs(int line, BlobList& own);

private:
    int read_status() const;
    void write_status(int value);
    int read_line(int index, int skew, int noiseClass, stt_score* score);

    VekError* error_;
    stt_param* param_;
    const uint8_t* bitmap_;
    const uint8_t* auxiliary_;
    int bytes_per_row_;
    LineList* lines_;
    BoxList* boxes_;
    boost::mutex* library_writer_;
    boost::shared_mutex* library_reader_;
    boost::mutex* blob_lock_;
    BlobList* blobs_;
    boost::shared_mutex* status_lock_;
    int* status_;
};

// Cuts a line's box chain into box runs (exposed for tests).
int vek_line_box_runs(const BoxList& boxes, const line& l, BlkList& runs);
