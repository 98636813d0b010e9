// Character boxes of a prepared line: cutting rectangles at the gaps of their column profile,
// recognising the cuts and keeping a candidate for every acceptable reading, adjusted by the
// shape of the letter read.
#include "fixedpitch.h"
#include "graphics.h"
#include "masks.h"
#include "vek_run_records.h"
#include "vek_stages.h"
#include "zn_boxes.h"
#include "zuk_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace zuk;

namespace
{

constexpr int WIDE_RUN = 44, PIECE_WIDTH = 30, PIECE_ROUND = 15;
constexpr int INITIAL_GAP = 4;
constexpr int WIDE_SEGMENT = 30;
constexpr int BOX_MIN_HEIGHT = 20, BOX_MAX_HEIGHT = 40, BOX_MIN_WIDTH = 8, BOX_MAX_WIDTH = 30;
constexpr int NARROW_CUT = 12;
constexpr int TALL_CUT = 25, SHARP_S_CUT = 22, CAPITAL_CUT = 26;
constexpr int DESCENDER_LIMIT = 35, DESCENDER_RAISE = 6, DESCENDER_SPAN = 36;
constexpr int SMALL_LIMIT = 30, SMALL_RAISE = 6, SMALL_SPAN = 30;
constexpr int REMARKS_MIN_INK = 20;
constexpr int REMARKS_READINGS = 3, BOX_READINGS = 3;
constexpr int DIGIT_CLOSE_Y = 36, DIGIT_CLOSE_X = 3, DIGIT_WIDE_CLOSE_X = 128;
constexpr int REMARKS_DILATION = 2;
constexpr int16_t SEARCH_SIZE_SETTING = 128;
constexpr char16_t SHARP_S = 0xDF;

// Shape classes, looked up by a code's low byte.
constexpr const char* p_cbx_small_lowercase = "acemnorsuvwxz";
constexpr const char* p_cbx_lowercase = "cosuvwxz";
constexpr const char* p_cbx_uppercase = "C0SUVWXZ";
constexpr const char* p_cbx_small_letter = "acegmnopqrsuvwxyz";
static_assert(std::char_traits<char>::length(p_cbx_lowercase) == std::char_traits<char>::length(p_cbx_uppercase));

bool inClass(const char* cls, uint16_t code) { return code < 0x80 && code && std::strchr(cls, char(code)); }
bool isUmlaut(uint16_t c) { return c == 0xD6 || c == 0xDC || c == 0xF6 || c == 0xFC; }

bool digitType(int t) { return t == 4 || t == 5 || t == 9 || t == 10 || t == 11 || (t >= 15 && t <= 23); }

int boxCandidate(const VekError* error, stt_lobjects* pool, int x1, int x2, int y1, int y2, int score, uint16_t code)
{
    const int i = appendCandidate(pool, x1, x2, y1, y2, score, code, ORIGIN_BOX);
    if (i < 0)
        noMemory(error, MSG_ELEMENT);
    return i;
}

// The runs of a bit profile as (start, end) pairs.
std::vector<std::pair<int, int>> runsOf(const uint8_t* profile, int start, int length)
{
    std::vector<int> b(size_t(length) + 2);
    const int n = vek_sgrunlen(0, profile, start, length, b.data());
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i + 1 < n; i += 2)
        runs.emplace_back(b[size_t(i)], b[size_t(i + 1)]);
    return runs;
}

// Cuts each run wider than 44 columns at its lightest columns near every 30 columns.
void splitWideRuns(const uint8_t* image, int bpr, int b0, int b1, int y1, int y2, uint8_t* profile,
    const std::vector<std::pair<int, int>>& runs)
{
    std::vector<uint8_t> counts(static_cast<size_t>(b1 - b0) * 8, 0);
    for (int y = y1; y < y2; ++y)
        for (int x = 8 * b0; x < 8 * b1; ++x)
            if (bit(image, bpr, x, y) && counts[size_t(x - 8 * b0)] < 255)
                ++counts[size_t(x - 8 * b0)];
    const int columns = 8 * (b1 - b0);
    for (const auto& [start, end] : runs) {
        const int w = end - start;
        if (w <= WIDE_RUN)
            continue;
        const int pieces = (w + PIECE_ROUND) / PIECE_WIDTH, pitch = w / pieces;
        for (int i = 1; i < pieces; ++i) {
            const int c = start + i * pitch;
            int best = -1;
            for (int d : { 0, -1, 1, -2, 2 })
                if (c + d >= 0 && c + d < columns && (best < 0 || counts[size_t(c + d)] < counts[size_t(best)]))
                    best = c + d;
            if (best >= 0)
                profile[best >> 3] &= uint8_t(~(0x80 >> (best & 7)));
        }
    }
}

} // namespace

int vek_zuk_boxes_seg(const VekError* error, int split, const uint8_t* image, int bpr, int x1, int x2, int y1, int y2,
    int* count, stt_coord** boxes)
{
    *count = 0;
    *boxes = nullptr;
    const int b0 = x1 / 8, b1 = (x2 + 7) / 8;
    HookBuffer profile(b1 - b0);
    if (b0 >= b1 || !profile) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    for (int y = y1; y < y2; ++y)
        for (int b = b0; b < b1; ++b)
            profile.get()[b - b0] |= image[size_t(y) * size_t(bpr) + size_t(b)];
    const int start = x1 - 8 * b0, W = x2 - x1;
    auto runs = runsOf(profile.get(), start, W);
    if (split) {
        splitWideRuns(image, bpr, b0, b1, y1, y2, profile.get(), runs);
        runs = runsOf(profile.get(), start, W);
    }
    const size_t n = runs.size();
    std::vector<uint8_t> separation(n, 0); // before run k
    for (size_t k = 1; k < n; ++k)
        separation[k] = runs[k].first - runs[k - 1].second > INITIAL_GAP;
    for (int threshold : { 3, 2, 1, 0 }) {
        bool wide = false;
        for (size_t s = 0; s < n;) {
            size_t e = s + 1;
            while (e < n && !separation[e])
                ++e;
            if (runs[e - 1].second - runs[s].first > WIDE_SEGMENT) {
                wide = true;
                for (size_t k = s + 1; k < e; ++k)
                    if (runs[k].first - runs[k - 1].second > threshold)
                        separation[k] = 1;
            }
            s = e;
        }
        if (!wide)
            break;
    }
    size_t segments = 0;
    for (size_t k = 0; k < n; ++k)
        segments += k == 0 || separation[k];
    HookBuffer out(static_cast<int64_t>(segments) * int64_t(sizeof(stt_coord)));
    if (!out) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    auto* box = out.as<stt_coord>();
    int written = 0;
    for (size_t s = 0; s < n;) {
        size_t e = s + 1;
        while (e < n && !separation[e])
            ++e;
        stt_coord b { int16_t(runs[s].first + 8 * b0), int16_t(runs[e - 1].second + 8 * b0), int16_t(y2), int16_t(y1) };
        for (int y = y1; y < y2; ++y)
            for (int x = b.x1; x < b.x2; ++x)
                if (bit(image, bpr, x, y)) {
                    b.y1 = int16_t(std::min<int>(b.y1, y));
                    b.y2 = int16_t(std::max<int>(b.y2, y + 1));
                    break;
                }
        box[written++] = b;
        s = e;
    }
    *count = written;
    *boxes = reinterpret_cast<stt_coord*>(out.release());
    return 0;
}

namespace
{

struct Readings {
    int count = 0;
    uint16_t codes[BOX_READINGS] = {};
    uint8_t scores[BOX_READINGS] = {};
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0; // the recognizer's ink box
};

bool recognise(const VekError* error, stt_segocr* context, const uint8_t* table, const uint8_t* grey, int width,
    const uint8_t* line, const uint8_t* mask, int bpr, const stt_coord& c, int maximum, Readings& r)
{
    if (vek_zuk_reco_a(error, context, table, grey, width, line, mask, bpr, c.x1, c.x2, c.y1, c.y2, &r.x1, &r.x2, &r.y1,
            &r.y2, maximum, &r.count, r.codes, r.scores)
        < 0) {
        report(error, CODE_RECOGNITION);
        return false;
    }
    r.count = std::clamp(r.count, 0, maximum);
    return true;
}

int remarksBoxes(const VekError* error, stt_segocr* context, const uint8_t* table, const uint8_t* grey,
    const uint8_t* line, const uint8_t* mask, int rows, int width, int bpr, stt_lobjects* pool)
{
    const int64_t bytes = int64_t(rows) * bpr;
    HookBuffer work(bytes, false);
    if (bytes <= 0 || !work) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    std::memcpy(work.get(), line, size_t(bytes));
    vek_gr_and(work.get(), mask, rows, bpr);
    vek_gr_dilating_y(const_cast<VekError*>(error), REMARKS_DILATION, work.get(), bpr, 0, width, 0, rows);
    vek_gr_and(work.get(), line, rows, bpr);
    int count = 0;
    stt_coord* cuts = nullptr;
    if (vek_zuk_boxes_seg(error, 1, work.get(), bpr, 0, width, 0, rows, &count, &cuts) < 0)
        return -1;
    std::unique_ptr<stt_coord, void (*)(stt_coord*)> hold(cuts, [](stt_coord* p) { free_with_hook(p); });
    for (int i = 0; i < count; ++i) {
        Readings r;
        if (!recognise(error, context, table, grey, width, line, mask, bpr, cuts[i], REMARKS_READINGS, r))
            return -1;
        for (int k = 0; k < r.count; ++k) {
            const uint16_t code = r.codes[k];
            const bool digitOrCapital = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
            if (r.y2 - r.y1 > REMARKS_MIN_INK || !digitOrCapital)
                if (boxCandidate(error, pool, cuts[i].x1, cuts[i].x2, cuts[i].y1, cuts[i].y2, r.scores[k], code) < 0)
                    return -1;
        }
    }
    return 0;
}

// The working image in which the characters are found as connected boxes.
bool findingImage(const VekError* error, int type, const uint8_t* line, int rows, int width, int bpr, uint8_t* work)
{
    const size_t bytes = size_t(rows) * size_t(bpr);
    VekError* e = const_cast<VekError*>(error);
    if (digitType(type)) {
        HookBuffer second(static_cast<int64_t>(bytes), false);
        if (!second) {
            noMemory(error, MSG_BUFFER);
            return false;
        }
        std::memcpy(work, line, bytes);
        std::memcpy(second.get(), line, bytes);
        vek_gr_closing_y(e, DIGIT_CLOSE_Y, work, bpr, 0, width, 0, rows);
        vek_gr_closing_x(e, DIGIT_CLOSE_X, work, bpr, 0, width, 0, rows);
        vek_gr_closing_x(e, DIGIT_WIDE_CLOSE_X, second.get(), bpr, 0, width, 0, rows);
        vek_gr_and(work, second.get(), rows, bpr);
    } else {
        HookBuffer once(static_cast<int64_t>(bytes), false);
        if (!once) {
            noMemory(error, MSG_BUFFER);
            return false;
        }
        vek_zuk_darker(line, rows, bpr, once.get());
        vek_zuk_darker(once.get(), rows, bpr, work);
    }
    return true;
}

// The readings of one cut that become candidates, with the box adjusted to the letter's shape.
int cutCandidates(const VekError* error, const stt_coord& cut, Readings& r, stt_lobjects* pool)
{
    const int h = cut.y2 - cut.y1, w = cut.x2 - cut.x1;
    if (r.count > 0 && isUmlaut(r.codes[0]))
        r.count = 1;
    for (int k = 0; k < r.count; ++k) {
        uint16_t code = r.codes[k];
        if (w <= NARROW_CUT && !inClass("Iijt1", code))
            continue;
        if (!(h > TALL_CUT || (h > SHARP_S_CUT && code == SHARP_S) || inClass(p_cbx_small_lowercase, code)))
            continue;
        if (h > CAPITAL_CUT && inClass(p_cbx_lowercase, code))
            code = r.codes[k] = uint16_t(p_cbx_uppercase[std::strchr(p_cbx_lowercase, char(code)) - p_cbx_lowercase]);
        int y1 = cut.y1;
        if (code == 'p' || code == 'q' || code == 'y') {
            if (cut.y2 - cut.y1 <= DESCENDER_LIMIT)
                y1 = std::max({ cut.y1 - DESCENDER_RAISE, cut.y2 - DESCENDER_SPAN, 0 });
        } else if (code == SHARP_S || inClass(p_cbx_small_letter, code)) {
            if (cut.y2 - cut.y1 < SMALL_LIMIT)
                y1 = std::max({ cut.y1 - SMALL_RAISE, cut.y2 - SMALL_SPAN, 0 });
        }
        if (boxCandidate(error, pool, cut.x1, cut.x2, y1, cut.y2, r.scores[k], code) < 0)
            return -1;
        if (code == 'p' || code == 'y') {
            r.codes[k] = code == 'p' ? 'P' : 'Y';
            if (boxCandidate(error, pool, cut.x1, cut.x2, cut.y1, cut.y2, r.scores[k], r.codes[k]) < 0)
                return -1;
        }
    }
    return 0;
}

} // namespace

int vek_zuk_boxes(const VekError* error, int type, stt_segocr* context, const uint8_t* table, const uint8_t* grey,
    const uint8_t* line, const uint8_t* mask, int rows, int width, int bpr, int left, int right, int top, int bottom,
    stt_lobjects* pool)
{
    if (type == 12)
        return remarksBoxes(error, context, table, grey, line, mask, rows, width, bpr, pool);
    const int64_t bytes = int64_t(rows) * bpr;
    HookBuffer work(bytes, false);
    if (bytes <= 0 || !work) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    if (!findingImage(error, type, line, rows, width, bpr, work.get()))
        return -1;
    stt_segmset settings {};
    std::memset(static_cast<void*>(&settings), 0, sizeof settings);
    settings.large_scale = SEARCH_SIZE_SETTING;
    stt_param param;
    param.settings = &settings;
    VekListT<stt_cbox> connected;
    const auto& stages = vek_stages();
    if (!stages.vek_zn_boxes_rect
        || stages.vek_zn_boxes_rect(nullptr, &param, 0, 0, work.get(), bpr, 0, width, 0, rows, connected, nullptr) < 0)
        return -1;
    for (int b = connected.first; b >= 0; b = connected.next(b)) {
        const stt_cbox& box = connected[b];
        if (box.y1 - box.y0 < BOX_MIN_HEIGHT || box.x1 - box.x0 < BOX_MIN_WIDTH)
            continue;
        int count = 0;
        stt_coord* cuts = nullptr;
        if (vek_zuk_boxes_seg(error, 0, line, bpr, box.x0, box.x1, box.y0, box.y1, &count, &cuts) < 0)
            return -1;
        std::unique_ptr<stt_coord, void (*)(stt_coord*)> hold(cuts, [](stt_coord* p) { free_with_hook(p); });
        for (int i = 0; i < count; ++i) {
            const stt_coord& c = cuts[i];
            const int h = c.y2 - c.y1, w = c.x2 - c.x1;
            if (c.x1 < left || c.x2 > right || c.y1 < top || c.y2 > bottom || h < BOX_MIN_HEIGHT || h > BOX_MAX_HEIGHT
                || w < BOX_MIN_WIDTH || w > BOX_MAX_WIDTH)
                continue;
            Readings r;
            if (!recognise(error, context, table, grey, width, line, mask, bpr, c, BOX_READINGS, r))
                return -1;
            if (r.count == 0)
                continue;
            if (cutCandidates(error, c, r, pool) < 0)
                return -1;
        }
    }
    return 0;
}
