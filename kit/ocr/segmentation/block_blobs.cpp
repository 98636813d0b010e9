// Block blob segmentation and classification.
#include "sg_blocks.h"

#include "graphics.h"
#include "rule_lines.h"
#include "sg_base.h"
#include "sg_bitmaps.h"
#include "sg_subengines.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr int WORD_BITS = 32;
constexpr int MAX_BLOCK_HEIGHT = 512;
constexpr int HALF_FROM = 129;          // a block this high or higher is read at half size
constexpr int SMALL_TEXT_MIN_BOXES = 4;
constexpr int SMALL_TEXT_MAX_HEIGHT = 64;
constexpr int SMALL_TEXT_MAX_MEAN = 14;
// The classifier reads a character of fewer than 15 rows against its third-size templates, where
// a letter has lost most of its detail (a and o, c and e grow alike): a line whose small letters
// are that short is read at double size even when its capitals and ascenders lift the mean
// above SMALL_TEXT_MAX_MEAN. A median letter
// box of 15 rows leaves about half the small letters at 14 rows or fewer.
constexpr int SMALL_TEXT_MAX_MEDIAN = 15;
constexpr int LEVEL_DOUBLE = -1, LEVEL_FULL = 0, LEVEL_HALF = 1;
constexpr int16_t STATUS_READ = 5;
constexpr int CODE_UNDERLINE_REBUILD = 0x00b1;
constexpr int CODE_DESPECKLE = 0x0101;
constexpr int CODE_READER = 0x0031;
constexpr int CODE_DILATE_X = 0x0259, CODE_DILATE_Y = 0x0260;
constexpr int CODE_CLOSING[3] = {0x0252, 0x0253, 0x0254};
constexpr uint8_t KIND_UNDERLINE_PIECE = BOX_UNDERLINE;
constexpr int WEIGHT_NONE = 255;
constexpr int ALPHABETS = 9;

int level_of(int scale) { return scale == SG_SCALE_HALF ? LEVEL_HALF : scale == SG_SCALE_DOUBLE ? LEVEL_DOUBLE : LEVEL_FULL; }
// A page length at the bitmap's scale.
int scaled(int v, int scale) { return scale == SG_SCALE_HALF ? v / 2 : scale == SG_SCALE_DOUBLE ? v * 2 : v; }

// The block's boxes in chain order; false when the chain names a missing box.
bool block_boxes(const blk& run, const BoxList& boxes, std::vector<int>& out)
{
    int b = run.first_box;
    for (int i = 0; i < run.nb_boxes; ++i) {
        if (b < 0 || !boxes.live(b))
            return false;
        out.push_back(b);
        b = boxes[b].next_in_line;
    }
    return true;
}

// Step 3: the text's extent; underline pieces clamped into its columns.
bool block_rectangle(blk& run, BoxList& boxes, const std::vector<int>& members)
{
    int x0 = 32767, x1 = -32768, y0 = 32767, y1 = -32768;
    bool text = false;
    for (int b : members) {
        const stt_box& B = boxes[b];
        y0 = std::min<int>(y0, B.rect.y0), y1 = std::max<int>(y1, B.rect.y1);
        if (B.kind == KIND_UNDERLINE_PIECE)
            continue;
        text = true;
        x0 = std::min<int>(x0, B.rect.x0), x1 = std::max<int>(x1, B.rect.x1);
    }
    if (!text)
        return false;
    for (int b : members) {
        stt_box& B = boxes[b];
        if (B.kind == KIND_UNDERLINE_PIECE) {
            B.rect.x0 = sg::s16(std::clamp<int>(B.rect.x0, x0, x1));
            B.rect.x1 = sg::s16(std::clamp<int>(B.rect.x1, x0, x1));
        }
    }
    run.x0 = sg::s16(x0), run.x1 = sg::s16(x1), run.y0 = sg::s16(y0), run.y1 = sg::s16(y1);
    return true;
}

// The height that half of the block's letter boxes do not exceed: on a line of running text, the
// height of its small letters. Boxes under half the mean height (specks, periods, commas,
// dashes) are not letters; a block of no letter box has none.
int median_box_height(const blk& run, const BoxList& boxes, const std::vector<int>& members)
{
    std::vector<int> heights;
    for (int b : members) {
        const int h = boxes[b].rect.y1 - boxes[b].rect.y0;
        if (boxes[b].kind != KIND_UNDERLINE_PIECE && 2 * h >= run.char_height)
            heights.push_back(h);
    }
    if (heights.empty())
        return std::numeric_limits<int>::max();
    const auto middle = heights.begin() + ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

int choose_scale(const stt_param* param, const blk& run, int height, int medianHeight)
{
    const stt_segmset& s = sg::settings(param);
    if (s.arabic || s.asian_rnn)
        return 1;
    if (height >= HALF_FROM)
        return SG_SCALE_HALF;
    if (s.small_text && run.nb_boxes >= SMALL_TEXT_MIN_BOXES && height <= SMALL_TEXT_MAX_HEIGHT &&
        (run.char_height <= SMALL_TEXT_MAX_MEAN || medianHeight <= SMALL_TEXT_MAX_MEDIAN))
        return SG_SCALE_DOUBLE;
    return 1;
}

struct BlobBitmap {
    int Z = 0, W = 0, R = 0, scale = 1;
    std::vector<uint8_t> bits;
    int bpl() const { return 4 * W; }
};

int dispatch(const VekError* e, stt_param* param, stt_segocr* settings, boost::mutex* writer,
             boost::shared_mutex* reader, const blk& run, BlobBitmap& m, const uint8_t* grey, BlobList& blobs,
             stt_score* score)
{
    const stt_segmset& s = sg::settings(param);
    const int left = scaled(run.x0 - WORD_BITS * m.Z, m.scale), width = scaled(run.x1 - run.x0, m.scale);
    if (s.asian || s.arabic || s.asian_rnn) {
        if (s.asian == 1 || s.asian_rnn == 1)
            return vek_sg_asianocr_line(e, param, run.inverted, blobs, m.bits.data(), m.R, m.W, left, width,
                                        scaled(WORD_BITS * m.Z, m.scale), scaled(run.y0, m.scale),
                                        scaled(sg::resolution(param), m.scale));
        if (s.arabic == 1)
            return vek_sg_arabicocr_line(e, param, run.inverted, blobs, m.bits.data(), m.R, m.W, left, width);
        return 0;
    }
    vek_sg_mirror_bitmap(m.bits.data(), m.R, m.bpl());
    if (const auto segocr = vek_stages().vek_al_segocr)
        return segocr(e, alcallback, &blobs, settings, writer, reader, grey, m.bits.data(), m.R, m.W, left, width,
                      level_of(m.scale), score);
    return vek_sg_components_blobs(e, settings, m.bits.data(), m.R, m.W, left, width, blobs, score, writer, reader);
}

// Step 10: the grey mask of a block that carries an underline.
int grey_mask(const VekError* e, const blk& run, const uint8_t* bitmap, const uint8_t* crop, int bpl, BlobBitmap& m,
              const std::vector<uint8_t>& unrebuilt, std::vector<uint8_t>& grey)
{
    try {
        grey.assign(size_t(m.R) * size_t(WORD_BITS * m.W), SG_GREY_DOUBTFUL);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    const uint8_t* origin = bitmap + size_t(run.y0) * bpl + size_t(4 * m.Z);
    const int x0 = run.x0 - WORD_BITS * m.Z, x1 = run.x1 - WORD_BITS * m.Z, h = run.y1 - run.y0;
    vek_sg_bitmap_set_bmp2grey(origin, bpl, run.inverted, x0, x1, 0, h, grey.data(), WORD_BITS * m.W, m.scale);
    vek_sg_bitmap_hide_grey(origin, bpl, run.inverted, x0, x1, 0, h, m.bits.data(), grey.data(), m.bpl(), m.scale);
    if (crop)
        vek_sg_bitmap_crop_grey(crop + size_t(run.y0) * bpl + size_t(4 * m.Z), bpl, run.inverted, x0, x1, 0, h,
                                crop + size_t(run.y0) * bpl + size_t(4 * m.Z), grey.data(), m.bpl(), m.scale);
    // The underline pieces come back as ink the classifier is told to doubt.
    for (size_t i = 0; i < m.bits.size() && i < unrebuilt.size(); ++i)
        m.bits[i] |= unrebuilt[i];
    return 0;
}

} // namespace

int fnct_despeckle(void* context, int, int, int, int, int pixels)
{
    return context && *static_cast<const int*>(context) >= pixels ? 1 : 0;
}

int alcallback(void* context, int x0, int y0, int x1, int y1, int shape, const uint16_t* text, int space1, int space2,
               int underline, uint8_t stroke, uint8_t last)
{
    auto* blobs = static_cast<BlobList*>(context);
    const int b = blobs ? blobs->insert(-2) : -1;
    if (b < 0)
        return 1;
    sblob& B = (*blobs)[b];
    B = sblob{};
    B.rect = {sg::s16(x0), sg::s16(x1), sg::s16(y0), sg::s16(y1)};
    B.origin_y = sg::s16(y1);
    B.shape = shape;
    B.spacing[0] = sg::s16(space1), B.spacing[1] = sg::s16(space2), B.spacing[2] = sg::s16(space1);
    if (text) {
        const int n = sg::text_length(text, BLOB_ALTERNATIVE_UNITS - 1);
        std::copy(text, text + n, B.alternatives);
        B.alternatives[n] = 0;
    }
    B.nb_alternatives = 0;
    B.alt() = -1;
    B.status = STATUS_READ;
    B.style = underline ? BLOB_UNDERLINED : 0;
    B.stroke[0] = stroke, B.stroke[1] = last;
    B.first_part = -1;
    B.first_cleanup = -1;
    B.point_size = -1;
    return 0;
}

int vek_sg_blobs_underline(const VekError* e, uint8_t* bitmap, int bpl, int rows, int x0, int x1, int y0, int y1)
{
    if (x0 >= x1 || y0 >= y1)
        return 0;
    const int b0 = (x0 / WORD_BITS) * 4, b1 = std::min(bpl, ((x1 + WORD_BITS - 1) / WORD_BITS) * 4);
    const int A = b1 - b0;
    if (A <= 0 || rows <= 0)
        return 0;
    std::vector<uint8_t> keep, work;
    try {
        keep.resize(size_t(A) * rows);
        work.resize(size_t(A) * rows);
    } catch (const std::bad_alloc&) {
        return sg::fail(e, CODE_UNDERLINE_REBUILD);
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(&keep[size_t(y) * A], bitmap + size_t(y) * bpl + b0, size_t(A));
    const int wx0 = x0 - 8 * b0, wx1 = x1 - 8 * b0, H = y1 - y0, W = 8 * A;
    VekError* err = sg::mut(e);
    for (int pass = 0; pass < 3; ++pass) {
        work = keep;
        for (int y = y0; y < y1 && y < rows; ++y)
            std::memset(&work[size_t(y) * A], 0, size_t(A));
        if (vek_gr_dilating_x(err, 1, work.data(), A, 0, W, 0, rows) < 0)
            return sg::fail(e, CODE_DILATE_X) + 1; // the rebuilding stops, the block goes on
        if (vek_gr_dilating_y(err, 1, work.data(), A, 0, W, 0, rows) < 0)
            return sg::fail(e, CODE_DILATE_Y) + 1;
        vek_gr_and(work.data(), keep.data(), rows, A);
        const int r = pass == 0   ? vek_gr_closing_y(err, H + 1, work.data(), A, 0, W, 0, rows)
                      : pass == 1 ? vek_gr_closing_xy(err, H + 1, work.data(), A, rows, 0, W, 0, rows)
                                  : vek_gr_closing_yx(err, H + 1, work.data(), A, rows, 0, W, 0, rows);
        if (r < 0)
            return sg::fail(e, CODE_CLOSING[pass]) + 1;
        for (int y = y0; y < y1 && y < rows; ++y) {
            uint8_t* row = bitmap + size_t(y) * bpl + b0;
            for (int k = 0; k < A; ++k) {
                const uint8_t v = uint8_t(keep[size_t(y) * A + k] & work[size_t(y) * A + k]);
                // Only the piece's own columns change.
                uint8_t mask = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = 8 * k + bit;
                    if (x >= wx0 && x < wx1)
                        mask |= uint8_t(0x80 >> bit);
                }
                row[k] = uint8_t((row[k] & ~mask) | ((pass == 0 ? v : uint8_t(row[k] | v)) & mask));
            }
        }
    }
    return 0;
}

int vek_sg_blobs_blk(const VekError* e, stt_param* param, stt_segocr* settings, boost::mutex* writer,
                     boost::shared_mutex* reader, int despeckle, const uint8_t* bitmap, const uint8_t* crop, int bpl,
                     blk* run, BoxList& boxes, BlobList& blobs, int* firstBlob, int* scale, stt_score* score)
{
    *firstBlob = -1;
    *scale = 1;
    if (score)
        *score = stt_score{};
    std::vector<int> members;
    if (!run || run->nb_boxes <= 0 || !bitmap || !block_boxes(*run, boxes, members))
        return -1;
    if (!block_rectangle(*run, boxes, members))
        return 0; // only underline pieces
    const int H = run->y1 - run->y0;
    if (H > MAX_BLOCK_HEIGHT)
        return 0;
    BlobBitmap m;
    m.scale = choose_scale(param, *run, H, median_box_height(*run, boxes, members));
    *scale = m.scale;
    if (m.scale == SG_SCALE_HALF)
        run->pitch = int16_t((run->pitch + 1) / 2);
    else if (m.scale == SG_SCALE_DOUBLE)
        run->pitch = int16_t(run->pitch * 2);
    m.Z = run->x0 / WORD_BITS;
    m.W = (run->x1 - 1) / WORD_BITS - m.Z + 1;
    m.R = H;
    if (m.scale == SG_SCALE_HALF)
        m.W = (m.W + 1) / 2, m.R = (m.R + 1) / 2;
    else if (m.scale == SG_SCALE_DOUBLE)
        m.W *= 2, m.R *= 2;
    try {
        m.bits.assign(size_t(m.R + 1) * size_t(m.bpl()), 0);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    const uint8_t* origin = bitmap + size_t(run->y0) * bpl + size_t(4 * m.Z);
    for (int b : members) {
        const vek_rect& r = boxes[b].rect;
        vek_sg_bitmap_add_box(origin, bpl, run->inverted, r.x0 - WORD_BITS * m.Z, r.x1 - WORD_BITS * m.Z,
                              r.y0 - run->y0, r.y1 - run->y0, m.bits.data(), m.bpl(), m.scale);
    }
    // Underline pieces: the strokes that cross them are rebuilt; the pieces themselves kept aside.
    bool underline = false;
    std::vector<uint8_t> pieces;
    for (int b : members) {
        const stt_box& B = boxes[b];
        if (B.kind != KIND_UNDERLINE_PIECE)
            continue;
        if (!underline)
            pieces.assign(m.bits.size(), 0);
        underline = true;
        vek_sg_bitmap_add_box(origin, bpl, run->inverted, B.rect.x0 - WORD_BITS * m.Z, B.rect.x1 - WORD_BITS * m.Z,
                              B.rect.y0 - run->y0, B.rect.y1 - run->y0, pieces.data(), m.bpl(), m.scale);
        if (vek_sg_blobs_underline(e, m.bits.data(), m.bpl(), m.R, scaled(B.rect.x0 - WORD_BITS * m.Z, m.scale),
                                   scaled(B.rect.x1 - WORD_BITS * m.Z, m.scale), scaled(B.rect.y0 - run->y0, m.scale),
                                   scaled(B.rect.y1 - run->y0, m.scale)) < 0)
            return -1;
    }
    if (despeckle != 0) {
        BarlineList rules;
        int size = despeckle;
        if (vek_li_boxes(sg::mut(e), m.bits.data(), m.bpl(), 0, WORD_BITS * m.W, 0, m.R, 1, fnct_despeckle, &size,
                         rules) < 0)
            return sg::fail(e, CODE_DESPECKLE);
    }
    std::vector<uint8_t> grey;
    const stt_segmset& s = sg::settings(param);
    const bool masked = underline && !sg::handprint(settings ? settings->text_type : 0) && !s.asian && !s.arabic;
    if (masked) {
        if (settings)
            settings->reverse_video = run->inverted;
        if (grey_mask(e, *run, bitmap, crop, bpl, m, pieces, grey) < 0)
            return -1;
    }
    const int before = blobs.last;
    if (settings)
        settings->spacing = run->pitch;
    if (dispatch(e, param, settings, writer, reader, *run, m, masked ? grey.data() : nullptr, blobs, score) < 0)
        return sg::fail(e, CODE_READER);
    *firstBlob = before < 0 ? blobs.first : (blobs.live(before) ? blobs.next(before) : -1);
    return 0;
}

namespace {

// Reads a whole zone bitmap with the classifier into a private list (rows restored afterwards).
int read_zone(const VekError* e, stt_segocr* settings, stt_image* image, BlobList& own, stt_score* score)
{
    if (!image || !image->data)
        return -1;
    vek_sg_mirror_bitmap(image->data, image->height, image->bytes_per_row);
    const auto segocr = vek_stages().vek_al_segocr ? vek_stages().vek_al_segocr : vek_al_segocr_components;
    const int r = segocr(e, alcallback, &own, settings, nullptr, nullptr, nullptr, image->data, image->height,
                         image->bytes_per_row / 4, 0, image->width, LEVEL_FULL, score);
    vek_sg_mirror_bitmap(image->data, image->height, image->bytes_per_row);
    return r < 0 ? sg::fail(e, CODE_READER) : 0;
}

} // namespace

int vek_sg_blobs_ocr_score(const VekError* e, stt_param* param, stt_segocr* settings, stt_image* image,
                           stt_score* score)
{
    if (!score)
        return -1;
    if (sg::settings(param).asian) {
        int weight = 0, count = 0;
        const int r = vek_sg_asianocr_weight(e, param, image, &weight, &count);
        *score = stt_score{weight, count, 0, 0};
        return r;
    }
    BlobList own;
    return read_zone(e, settings, image, own, score);
}

int vek_sg_blobs_ocr_weight(const VekError* e, stt_param* param, stt_segocr* settings, stt_image* image, int* weights)
{
    std::fill(weights, weights + ALPHABETS + 1, WEIGHT_NONE);
    const stt_segmset& s = sg::settings(param);
    int n = 0;
    if (s.asian) {
        if (vek_sg_asianocr_weight(e, param, image, &weights[0], &n) < 0)
            return -1;
    } else if (s.arabic) {
        weights[0] = 0;
        vek_sg_arabic_zone_score(e, param, image, &weights[0], &n);
    } else {
        BlobList own;
        stt_score score;
        if (read_zone(e, settings, image, own, &score) < 0)
            return -1;
        std::fill(weights + 1, weights + ALPHABETS + 1, 0);
        if (own.count == 0) {
            std::fill(weights, weights + ALPHABETS + 1, WEIGHT_NONE);
            n = 1;
        } else {
            const auto weigh = vek_stages().vek_al_pro_weight_alphabet;
            for (int b : sg::members(own)) {
                for (int k = 1; k <= ALPHABETS; ++k) {
                    int w = WEIGHT_NONE; // no classifier: no weight for any alphabet
                    if (weigh && weigh(e, settings ? settings->shapes : nullptr, k, own[b].shape, &w) < 0)
                        return -1;
                    weights[k] += w;
                }
                ++n;
            }
            weights[0] = WEIGHT_NONE;
            for (int k = 1; k <= ALPHABETS; ++k)
                weights[0] = std::min(weights[0], weights[k]);
        }
    }
    if (n != 0)
        for (int k = 0; k <= ALPHABETS; ++k)
            if (weights[k] != WEIGHT_NONE)
                weights[k] /= n;
    return 0;
}
