// The reader's entry: reads the page as one field of the field type the reader setting names and
// delivers it as one line of character blobs, each blob's bitmap looked up in (or added to) the
// shape library.
#include "fixedpitch.h"
#include "nn_dictionary.h"
#include "vek_run_records.h"
#include "vek_stages.h"
#include "zuk_internal.h"

#include <algorithm>
#include <memory>

using namespace zuk;

namespace
{

constexpr int BLOB_READER_MARK = 5; // the blob field the reader sets
constexpr int BLOB_ALTERNATIVES = 5;
constexpr int BITMAP_MARGIN_ROWS = 2;

struct Owned {
    uint8_t* image = nullptr;
    stt_tchar* cells = nullptr;
    ~Owned()
    {
        free_with_hook(image);
        free_with_hook(cells);
    }
};

// The character's pixels as 32-bit words, most significant bit leftmost, with two blank rows
// above and below.
bool cutBitmap(const uint8_t* image, int bpr, const stt_tchar& c, std::vector<uint32_t>& words, int& rows, int& width)
{
    width = c.x2 - c.x1;
    rows = c.y2 - c.y1 + 2 * BITMAP_MARGIN_ROWS;
    if (width <= 0 || rows <= 2 * BITMAP_MARGIN_ROWS)
        return false;
    const int perRow = (width + 31) / 32;
    words.assign(size_t(rows) * size_t(perRow), 0);
    for (int y = c.y1; y < c.y2; ++y)
        for (int x = c.x1; x < c.x2; ++x)
            if (x >= 0 && y >= 0 && x < 8 * bpr && bit(image, bpr, x, y)) {
                const int rx = x - c.x1, ry = y - c.y1 + BITMAP_MARGIN_ROWS;
                words[size_t(ry) * size_t(perRow) + size_t(rx / 32)] |= 0x80000000u >> (rx % 32);
            }
    return true;
}

void fillBlob(sblob& b, const stt_tchar& c, int previousRight)
{
    b = sblob {};
    b.rect = vek_rect { c.x1, c.x2, c.y1, c.y2 };
    b.spacing[0] = b.spacing[1] = int16_t(c.x1 - previousRight);
    b.shape = -1;
    b.work16[0] = BLOB_READER_MARK;
    b.style = 0;
    b.pentab = 0;
    b.word = -1;
    b.work_link = -1;
    b.next_in_line = -1;
    const int n = std::min<int>(c.count, BLOB_ALTERNATIVES);
    b.nb_alternatives = uint8_t(n);
    if (n == 0) {
        b.alternatives[0] = c.solution;
        return;
    }
    for (int k = 0; k < n; ++k) {
        b.alternatives[2 * k] = c.alt[k].code;
        b.alternatives[2 * k + 1] = 0;
        b.weight_ocr[k] = uint16_t(c.alt[k].score);
    }
}

} // namespace

int vek_zuk_chars_copy(const VekError* error, stt_segocr* context, const uint8_t* image, int, int bpr, int count,
    const stt_tchar* cells, BlobList* blobs)
{
    int previousRight = 0;
    for (int i = 0; i < count; ++i) {
        const stt_tchar& c = cells[i];
        if (c.score > REJECTED - 1)
            continue;
        const int index = blobs->insert(-2);
        if (index < 0) {
            noMemory(error, MSG_ELEMENT);
            return -1;
        }
        sblob& b = (*blobs)[index];
        fillBlob(b, c, previousRight);
        previousRight = c.x2;
        std::vector<uint32_t> words;
        int rows = 0, width = 0;
        if (!cutBitmap(image, bpr, c, words, rows, width)) {
            noMemory(error, MSG_BUFFER);
            report(error, CODE_BITMAP);
            return -1;
        }
        int shape = -1;
        const auto& stages = vek_stages();
        if (!stages.alprseek_s || !stages.alpradap_s
            || stages.alprseek_s(error, context->shapes, words.data(), rows, width, 0, &shape) < 0) {
            report(error, CODE_SHAPE);
            return -1;
        }
        if (shape == -1) {
            const int n = b.nb_alternatives;
            uint16_t codes[BLOB_ALTERNATIVES];
            uint8_t scores[BLOB_ALTERNATIVES];
            for (int k = 0; k < n; ++k) {
                codes[k] = c.alt[k].code;
                scores[k] = uint8_t(std::clamp<int>(c.alt[k].score, 0, REJECTED));
            }
            if (stages.alpradap_s(error, context->shapes, words.data(), rows, width, 0, n, codes, scores, &shape) < 0) {
                report(error, CODE_SHAPE);
                return -1;
            }
        }
        b.shape = shape;
    }
    return 0;
}

int vek_zuk_chars(const VekError* error, stt_param* param, const uint8_t* grey, int height, int width, int,
    stt_zone* zone, CellList*, LineList* lines, BlobList* blobs)
{
    stt_segocr* context = param ? param->context : nullptr;
    if (!context || context->pen_mode < MIN_SETTING || context->pen_mode > MAX_SETTING)
        return -1;
    stt_dico_find* find = nullptr;
    if (context->classifier)
        nn_get_dico_find(context->classifier, &find);
    if (!find)
        return -1;
    Owned owned;
    int bpr = 0, count = 0, status = 0, pitch = 0;
    if (vek_zuk_ocr(error, context, find, context->pen_mode - 1, 0, grey, height, width, &owned.image, &bpr,
            &owned.cells, &count, &status, &pitch)
        < 0) {
        report(error, CODE_READER);
        return -1;
    }
    if (count == 0)
        return 0;
    const int copied = vek_zuk_chars_copy(error, context, owned.image, 0, bpr, count, owned.cells, blobs);
    free_with_hook(std::exchange(owned.image, nullptr));
    free_with_hook(std::exchange(owned.cells, nullptr));
    if (copied < 0) {
        report(error, CODE_COPY);
        return -1;
    }
    const int index = lines->insert(-2);
    if (index < 0) {
        noMemory(error, MSG_ELEMENT);
        return -1;
    }
    line& l = (*lines)[index];
    l = line {};
    l.dubious = uint8_t(status);
    l.pitch = int16_t(pitch);
    l.fixed_pitch = 0;
    l.prev_in_parent = -1;
    l.next_in_parent = -1;
    l.first_box = blobs->first;
    zone->first_child = index;
    zone->nb_lines = 1;
    int n = 0;
    for (int b = blobs->first; b >= 0; b = blobs->next(b), ++n) {
        (*blobs)[b].next_in_line = blobs->next(b);
        (*blobs)[b].word = index;
        (*blobs)[b].line = index;
    }
    l.nb_items = n;
    return 0;
}
