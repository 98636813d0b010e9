// The line recognition task.
#include "line_task.h"

#include "gr_internal.h"
#include "nn_dictionary.h"
#include "vek_stages.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int LOG_SECTIONS = 0x20;

// Keeps each line's log section whole when several tasks write into one logger.
std::mutex& section_lock()
{
    static std::mutex m;
    return m;
}

bool sections_on(const VekError* e) { return e && e->logger() && (e->logger()->dumpFlags() & LOG_SECTIONS); }

void open_section(const VekError* e, int index, const line& l)
{
    char text[128];
    std::snprintf(text, sizeof text, "<SG_BLOBS_LINE ID=\"%d\" X0=\"%04d\" X1=\"%04d\" Y0=\"%04d\" Y1=\"%04d\">\n", index,
                  l.rect.x0, l.rect.x1, l.rect.y0, l.rect.y1);
    std::lock_guard<std::mutex> hold(section_lock());
    e->logger()->stream() << text;
    e->logger()->flushSS(0, 140, 0);
}

void close_section(const VekError* e)
{
    std::lock_guard<std::mutex> hold(section_lock());
    e->logger()->logging(vek::OWNER_API, 140, 0, 1, "</SG_BLOBS_LINE>\n");
}

// Rejects a blob's shape entry when the classifier's condition holds: the test under the
// library's reader lock, the rejection under its writer lock.
void reject_shape(const VekError* e, stt_al* shapes, boost::mutex* writer, boost::shared_mutex* reader, int a, int b,
                  int entry)
{
    const VekStages& st = vek_stages();
    if (!st.alproreject_condition || !st.alproreject_do)
        return;
    int reject;
    if (reader) {
        boost::shared_lock<boost::shared_mutex> hold(*reader);
        reject = st.alproreject_condition(e, shapes, a, b, entry);
    } else {
        reject = st.alproreject_condition(e, shapes, a, b, entry);
    }
    if (!reject)
        return;
    if (writer) {
        boost::lock_guard<boost::mutex> hold(*writer);
        st.alproreject_do(e, shapes, entry);
    } else {
        st.alproreject_do(e, shapes, entry);
    }
}

// The place of the blob's solution among its shape's alternatives, 0 when none has its text.
int solution_index(const VekError* e, stt_al* shapes, boost::shared_mutex* reader, const sblob& B)
{
    const auto match = vek_stages().alproalt_get_match_index;
    int index = -1;
    if (!match || !B.alternatives[0])
        return 0;
    if (reader) {
        boost::shared_lock<boost::shared_mutex> hold(*reader);
        if (match(e, shapes, B.shape, B.alternatives, &index) < 0)
            index = -1;
    } else if (match(e, shapes, B.shape, B.alternatives, &index) < 0) {
        index = -1;
    }
    return std::max(index, 0);
}

struct Clone {
    stt_nn* nn = nullptr;
    ~Clone() { nn_clone_destroy(nn); }
};

int16_t clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// A blob the segmentation stage made for a run, from the run's scaled frame (divided by `div`
// or multiplied by `mul`) to page coordinates inside the run; the run's first blob (`head`)
// gets its spacing from the end of the previous run, and the run's drop-capital and inverted
// marks.
void place_run_blob(sblob& B, const blk& run, bool head, int div, int mul, int previous_x1)
{
    const int dx = run.x0 - run.x0 % 32;
    int x0 = B.rect.x0, x1 = B.rect.x1, y0 = B.rect.y0, y1 = B.rect.y1;
    if (div > 1) {
        x0 /= div, x1 /= div, y0 /= div, y1 /= div;
        if (x1 == x0)
            ++x1;
        if (y1 == y0)
            ++y1;
        if (!head)
            B.spacing[0] = clamp16((B.spacing[0] + 1) / div), B.spacing[1] = clamp16((B.spacing[1] + 1) / div);
    } else {
        x0 *= mul, x1 *= mul, y0 *= mul, y1 *= mul;
        if (!head)
            B.spacing[0] = clamp16(B.spacing[0] * mul), B.spacing[1] = clamp16(B.spacing[1] * mul);
    }
    if (!head)
        B.spacing[2] = B.spacing[0];
    x0 += dx, x1 += dx, y0 += run.y0, y1 += run.y0;
    x1 = std::min<int>(x1, run.x1), y1 = std::min<int>(y1, run.y1);
    if (head) {
        x0 = std::max<int>(x0, run.x0), y0 = std::max<int>(y0, run.y0);
        B.spacing[0] = B.spacing[1] = B.spacing[2] = clamp16(x0 - previous_x1);
        if (run.dropcap)
            B.style |= BLOB_DROPCAP;
    }
    if (run.inverted)
        B.style |= BLOB_INVERTED;
    B.rect.x0 = clamp16(x0), B.rect.x1 = clamp16(x1), B.rect.y0 = clamp16(y0), B.rect.y1 = clamp16(y1);
}

// Underlines: each underlined box of the line's old chain marks the blob it overlaps most; the
// first blob of each underlined stretch is marked as its start.
void mark_underlined_blobs(const BoxList& boxes, int chain, const line& L, BlobList& blobs)
{
    int guard = boxes.slots();
    for (int u = chain; boxes.get(u) && guard-- > 0; u = boxes[u].next_in_line) {
        const stt_box& U = boxes[u];
        if (U.kind != LBOX_UNDERLINED && U.kind != LBOX_UNDERLINE_END)
            continue;
        int best = -1, most = 0, gb = blobs.slots();
        for (int b = L.first_box; blobs.live(b) && gb-- > 0; b = blobs[b].next_in_line) {
            const sblob& B = blobs[b];
            if (B.rect.x1 <= U.rect.x0)
                continue;
            if (B.rect.x0 >= U.rect.x1)
                break;
            const int overlap = std::min(B.rect.x1, U.rect.x1) - std::max(B.rect.x0, U.rect.x0);
            if (overlap > most)
                most = overlap, best = b;
        }
        if (best >= 0)
            blobs[best].style |= BLOB_UNDERLINED | (U.kind == LBOX_UNDERLINE_END ? BLOB_UNDERLINE_LAST : 0);
    }
    bool inside = false;
    guard = blobs.slots();
    for (int b = L.first_box; blobs.live(b) && guard-- > 0; b = blobs[b].next_in_line) {
        sblob& B = blobs[b];
        if ((B.style & BLOB_UNDERLINED) && !inside) {
            B.style |= BLOB_UNDERLINE_FIRST;
            inside = true;
        }
        if (B.style & BLOB_UNDERLINE_LAST)
            inside = false;
    }
}

// Drop capitals: only a leading run of marked blobs, and never a line's only blob.
void keep_leading_drop_capitals(const line& L, BlobList& blobs)
{
    int all = 0, marked = 0;
    int guard = blobs.slots();
    for (int b = L.first_box; blobs.live(b) && guard-- > 0; b = blobs[b].next_in_line)
        ++all, marked += (blobs[b].style & BLOB_DROPCAP) != 0;
    bool leading = all > 1 && marked < all;
    guard = blobs.slots();
    for (int b = L.first_box; blobs.live(b) && guard-- > 0; b = blobs[b].next_in_line) {
        if (!(blobs[b].style & BLOB_DROPCAP))
            leading = false;
        else if (!leading)
            blobs[b].style &= uint16_t(~BLOB_DROPCAP);
    }
}

} // namespace

int vek_line_box_runs(const BoxList& boxes, const line& l, BlkList& runs)
{
    int prev = -1, last_run = -1;
    int guard = 2 * boxes.slots() + 2; // every box is looked at twice at most: a bound on a looping chain
    for (int d = l.first_box; boxes.get(d) && guard-- > 0;) {
        const stt_box& D = boxes[d];
        const int r = runs.insert(-2);
        if (r < 0)
            return -1;
        blk& run = runs[r];
        run = blk{};
        run.first_box = d;
        run.nb_boxes = 1;
        run.inverted = D.inverted;
        run.underscore = D.kind == LBOX_UNDERSCORE;
        int next = D.next_in_line;
        if (D.dropcap) {
            run.dropcap = 1;
            run.char_height = int16_t(D.rect.y1 - D.rect.y0);
            run.pitch = 0;
            // A drop capital reaching over the box before it takes that box along.
            if (prev >= 0 && 2 * D.rect.x0 < boxes[prev].rect.x0 + boxes[prev].rect.x1 &&
                2 * D.rect.y0 < boxes[prev].rect.y0 + boxes[prev].rect.y1 && runs.get(last_run)) {
                run.first_box = prev;
                run.nb_boxes = 2;
                if (--runs[last_run].nb_boxes <= 0)
                    runs.remove(last_run);
            }
            prev = d;
            const stt_box* G = boxes.get(next);
            if (G && 2 * D.rect.y0 < G->rect.y0 + G->rect.y1 && G->rect.x0 + G->rect.x1 < 2 * D.rect.x1) {
                ++run.nb_boxes;
                prev = next;
                next = G->next_in_line;
            }
        } else {
            run.char_height = l.mean_box_height;
            run.pitch = l.pitch;
            prev = d;
            // An underscore run holds at most two underscore boxes.
            while (const stt_box* B = boxes.get(next)) {
                if (guard-- <= 0 || B->dropcap || B->inverted != run.inverted ||
                    (B->kind == LBOX_UNDERSCORE) != bool(run.underscore) || (run.underscore && run.nb_boxes >= 2))
                    break;
                ++run.nb_boxes;
                prev = next;
                next = B->next_in_line;
            }
        }
        last_run = r;
        d = next;
    }
    return 0;
}

LineRecognition::LineRecognition(VekError* error, stt_param* param, const uint8_t* bitmap, const uint8_t* auxiliary,
                                 int bytesPerRow, LineList* lines, BoxList* boxes, boost::shared_mutex* statusLock,
                                 boost::mutex* libraryWriter, boost::shared_mutex* libraryReader,
                                 boost::mutex* blobLock, BlobList* blobs, int* status)
    : error_(error), param_(param), bitmap_(bitmap), auxiliary_(auxiliary), bytes_per_row_(bytesPerRow),
      lines_(lines), boxes_(boxes), library_writer_(libraryWriter), library_reader_(libraryReader),
      blob_lock_(blobLock), blobs_(blobs), status_lock_(statusLock), status_(status)
{
}

int LineRecognition::read_status() const
{
    if (!status_)
        return -1;
    if (!status_lock_)
        return *status_;
    boost::shared_lock<boost::shared_mutex> hold(*status_lock_);
    return *status_;
}

void LineRecognition::write_status(int value)
{
    if (!status_)
        return;
    if (!status_lock_) {
        *status_ = value;
        return;
    }
    boost::unique_lock<boost::shared_mutex> hold(*status_lock_);
    *status_ = value;
}

bool LineRecognition::is_success() const { return read_status() == 0; }
bool LineRecognition::is_failed() const { return read_status() == -1; }
bool LineRecognition::is_aborted() const { return read_status() == 1; }
void LineRecognition::fail() { write_status(-1); }
void LineRecognition::abort() { write_status(1); }

void LineRecognition::recognize_in_thread(int line, int skew, int noiseClass)
{
    stt_score dropped;
    recognize(line, skew, noiseClass, &dropped);
}

int LineRecognition::recognize(int index, int skew, int noiseClass, stt_score* score)
{
    if (read_status() != 0)
        return -1;
    try {
        if (read_line(index, skew, noiseClass, score) == 0)
            return 0;
    } catch (...) {
    }
    fail();
    return -1;
}

int LineRecognition::read_line(int index, int skew, int noiseClass, stt_score* score)
{
    if (!param_ || !param_->context || !param_->settings || !lines_ || !boxes_ || !blobs_ || !lines_->get(index))
        return -1;
    const VekStages& st = vek_stages();
    if (!st.vek_sg_blobs_blk || !st.vek_sg_blobs_sort || !st.vek_sg_line_hmean)
        return gr::fail(error_, 16);
    // Private settings: each task writes only its own copy.
    stt_segocr own = *param_->context;
    stt_param param = *param_;
    param.context = &own;
    const stt_segmset& seg = *param_->settings;
    const bool sections = sections_on(error_);
    line& L = (*lines_)[index];
    if (sections)
        open_section(error_, index, L);

    if (L.fixed_pitch == 1)
        L.mean_box_height = std::max<int16_t>(L.mean_box_height, int16_t(2 * L.pitch / 3));
    const int chain = L.first_box;
    BlkList runs;
    if (vek_line_box_runs(*boxes_, L, runs) < 0)
        return gr::no_memory(error_, gr::LOC_ELEMENT);
    L.first_box = -1;
    L.nb_items = 0;

    Clone clone;
    if (own.classifier) {
        clone.nn = nn_clone(error_, own.classifier);
        if (!clone.nn)
            return -1;
        own.classifier = clone.nn;
    }

    const bool plain_script = !seg.asian && !seg.arabic && !seg.asian_rnn;
    BlobList blobs;
    int last = -1, previous_x1 = 0;
    for (int r = runs.first; r >= 0; r = runs.next(r)) {
        blk& run = runs[r];
        int first = -1, k = 1;
        stt_score part;
        if (st.vek_sg_blobs_blk(error_, &param, &own, library_writer_, library_reader_, noiseClass, bitmap_,
                                auxiliary_, bytes_per_row_, &run, *boxes_, blobs, &first, &k, &part) < 0)
            return -1;
        if (score) {
            score->weight += part.weight, score->nb_chars += part.nb_chars;
            score->nb_digits += part.nb_digits, score->nb_symbols += part.nb_symbols;
        }
        const int div = k < 1 ? -k : 1, mul = k >= 1 ? k : 1;
        if (div == 0)
            return -1;
        int guard = blobs.slots();
        for (int b = first; blobs.live(b) && guard-- > 0; b = blobs.next(b)) {
            sblob& B = blobs[b];
            const bool head = b == first;
            if (last < 0)
                L.first_box = b;
            else
                blobs[last].next_in_line = b;
            B.line = index;
            B.next_in_line = -1;
            last = b;
            ++L.nb_items;

            place_run_blob(B, run, head, div, mul, previous_x1);
            // A blob read with a shape keeps the reading it was handed as its solution, which the
            // word grouping reads; its other readings come from the shape, where the reading's
            // place is its alternative index.
            if (plain_script && B.shape != -1) {
                std::fill(std::begin(B.weight_ocr), std::end(B.weight_ocr), uint16_t(0));
                std::fill(std::begin(B.weight_lic), std::end(B.weight_lic), uint16_t(0));
                std::fill(std::begin(B.weight_typ), std::end(B.weight_typ), uint16_t(0));
                reject_shape(error_, own.shapes, library_writer_, library_reader_, own.reject[1], own.reject[2],
                             B.shape);
                B.alt() = solution_index(error_, own.shapes, library_reader_, B);
            }
        }
        if (first >= 0 && blobs.live(first))
            previous_x1 = run.x1;
    }
    nn_clone_destroy(clone.nn);
    clone.nn = nullptr;

    if (!seg.arabic && st.vek_sg_blobs_sort(error_, &L, blobs) < 0)
        return -1;

    mark_underlined_blobs(*boxes_, chain, L, blobs);
    keep_leading_drop_capitals(L, blobs);

    st.vek_sg_line_hmean(skew, &L, blobs);
    if (L.nb_items > 0) {
        int copied;
        if (blob_lock_) {
            boost::lock_guard<boost::mutex> hold(*blob_lock_);
            copied = copy_blobs(index, blobs);
        } else {
            copied = copy_blobs(index, blobs);
        }
        if (copied < 0)
            return -1;
    }
    if (own.partial_reading)
        L.done = 1;
    if (sections)
        close_section(error_);
    return 0;
}

int LineRecognition::copy_blobs(int index, BlobList& own)
{
    line* L = lines_ ? lines_->get(index) : nullptr;
    if (!L || !blobs_)
        return -1;
    int first = -1, last = -1, guard = own.slots();
    for (int b = L->first_box; own.live(b) && guard-- > 0; b = own[b].next_in_line) {
        const int k = blobs_->insert(-2);
        if (k < 0) {
            // Nothing half-appended stays behind.
            for (int j = first; j >= 0;) {
                const int next = (*blobs_)[j].next_in_line;
                blobs_->remove(j);
                j = j == last ? -1 : next;
            }
            return -1;
        }
        (*blobs_)[k] = own[b];
        (*blobs_)[k].line = index;
        (*blobs_)[k].next_in_line = -1;
        if (last >= 0)
            (*blobs_)[last].next_in_line = k;
        else
            first = k;
        last = k;
    }
    L->first_box = first;
    L->last_box = last;
    return 0;
}
