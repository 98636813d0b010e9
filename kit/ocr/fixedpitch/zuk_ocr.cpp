// Reading one field image: the character set of the field type, for plates three scalings of
// the image with the best reading kept; one reading prepares the line, collects candidates by
// template and box search, builds the line of pitch cells and applies the field's rules.
#include "fixedpitch.h"
#include "zuk_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

using namespace zuk;

namespace
{

constexpr int WINDOW_MARGIN = 4, WINDOW_BELOW = 5;
constexpr int BORDER_ROWS = 24, BORDER_TOP_LIMIT = 28;
constexpr int GOOD_FIRST = 7, GOOD_LATER = 6, GOOD_MEAN = 40;
constexpr int LATER_THRESHOLD = 155;

struct Reading {
    HookBuffer image;
    int bytesPerRow = 0;
    stt_tchar* cells = nullptr;
    int count = 0, status = 0, pitch = 0;
    int good = 0, sum = 0;
    ~Reading() { free_with_hook(cells); }
    Reading() = default;
    Reading(Reading&& o) noexcept { *this = std::move(o); }
    Reading& operator=(Reading&& o) noexcept
    {
        std::swap(image, o.image);
        std::swap(cells, o.cells);
        bytesPerRow = o.bytesPerRow, count = o.count, status = o.status, pitch = o.pitch;
        good = o.good, sum = o.sum;
        return *this;
    }
    void score(int threshold)
    {
        good = sum = 0;
        for (int i = 0; i < count; ++i)
            if (cells[i].score < threshold) {
                ++good;
                sum += cells[i].score;
            }
    }
};

bool read(const VekError* error, stt_segocr* context, const stt_dico_find* find, int type, int tolerance,
    CharTable& table, const uint8_t* grey, int height, int width, Reading& r)
{
    uint8_t* image = nullptr;
    const int status = vek_zuk_ocr_find(error, type, tolerance, context, find, table, grey, height, width, &image,
        &r.cells, &r.count, &r.status, &r.pitch);
    r.image = HookBuffer::adopt(image);
    if (status < 0) {
        report(error, CODE_READING);
        return false;
    }
    r.bytesPerRow = rowBytes32(width);
    return true;
}

// A reading's cost against another: its sum, and a full score for each good cell it lacks.
int costAgainst(const Reading& r, const Reading& other) { return r.sum + REJECTED * std::max(0, other.good - r.good); }

bool goodEnough(const Reading& r, int minimum) { return r.good >= minimum && r.sum <= GOOD_MEAN * r.good; }

} // namespace

int vek_zuk_ocr(const VekError* error, stt_segocr* context, const stt_dico_find* find, int type, int tolerance,
    const uint8_t* grey, int height, int width, uint8_t** lineImage, int* bytesPerRow, stt_tchar** cells, int* count,
    int* status, int* pitch)
{
    *cells = nullptr;
    *count = 0;
    if (type < MIN_FIELD || type > MAX_FIELD)
        return -1;
    CharTable table;
    buildCharTable(fieldType(type).charset, table);
    Reading kept;
    if (type != 1) {
        if (!read(error, context, find, type, tolerance, table, grey, height, width, kept))
            return -1;
    } else {
        // Three quarters, half width, own size: the first good enough reading stops.
        const int w3 = width * 3 / 4, h3 = height * 3 / 4;
        HookBuffer zoomed(static_cast<int64_t>(height) * w3, false),
            halved(static_cast<int64_t>(height) * (width / 2), false);
        if (w3 <= 0 || h3 <= 0 || width / 2 <= 0 || !zoomed || !halved) {
            noMemory(error, MSG_BUFFER);
            return -1;
        }
        if (vek_zuk_zoom_3div4(error, grey, height, width, zoomed.get()) < 0)
            return -1;
        if (!read(error, context, find, type, tolerance, table, zoomed.get(), h3, w3, kept))
            return -1;
        kept.score(REJECTED);
        if (!goodEnough(kept, GOOD_FIRST)) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width / 2; ++x) {
                    const uint8_t* p = grey + size_t(y) * size_t(width) + size_t(2 * x);
                    halved.get()[size_t(y) * size_t(width / 2) + size_t(x)] = uint8_t((p[0] + p[1]) / 2);
                }
            Reading second;
            if (!read(error, context, find, type, tolerance, table, halved.get(), height, width / 2, second))
                return -1;
            second.score(LATER_THRESHOLD);
            const bool secondGood = goodEnough(second, GOOD_LATER);
            if (costAgainst(second, kept) < costAgainst(kept, second))
                kept = std::move(second);
            if (!secondGood) {
                Reading third;
                if (!read(error, context, find, type, tolerance, table, grey, height, width, third))
                    return -1;
                third.score(LATER_THRESHOLD);
                if (costAgainst(third, kept) < costAgainst(kept, third))
                    kept = std::move(third);
            }
        }
    }
    *lineImage = kept.image.release();
    *bytesPerRow = kept.bytesPerRow;
    *cells = std::exchange(kept.cells, nullptr);
    *count = kept.count;
    *status = kept.status;
    *pitch = kept.pitch;
    return 0;
}

namespace
{

// The rows to search: around the ink, and for the field types with a margin 24 rows clear of the
// image's borders.
void searchWindow(int type, int firstInk, int lastInk, int height, int& top, int& bottom)
{
    top = std::max(firstInk, WINDOW_MARGIN) - WINDOW_MARGIN;
    bottom = std::min(lastInk + WINDOW_BELOW, height);
    if (fieldType(type).margin) {
        if (std::max(firstInk, WINDOW_MARGIN) < BORDER_TOP_LIMIT)
            top = BORDER_ROWS;
        bottom = std::min(bottom, height - BORDER_ROWS);
    }
}

// Characters the box search may read beyond the field's set.
const char16_t* boxExtras(int type) { return type == 3 ? u"/" : type == 5 ? u"Q" : type == 20 ? u"()/" : u""; }

} // namespace

int vek_zuk_ocr_find(const VekError* error, int type, int tolerance, stt_segocr* context, const stt_dico_find* find,
    CharTable& table, const uint8_t* greyIn, int height, int width, uint8_t** lineImage, stt_tchar** cellsOut,
    int* countOut, int* status, int* pitch)
{
    *cellsOut = nullptr;
    *countOut = 0;
    *status = 0;
    *pitch = 0;
    const int bpr = rowBytes32(width);
    const int64_t greyBytes = int64_t(height) * width, bitBytes = int64_t(height) * bpr;
    // The caller's grey image stays as it is: the preparation cleans a copy.
    HookBuffer grey(greyBytes, false), G(greyBytes, false), A(bitBytes), B(bitBytes, false);
    if (greyBytes <= 0 || !grey || !G || !A || !B) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    std::memcpy(grey.get(), greyIn, size_t(greyBytes));
    std::memset(B.get(), 0xFF, size_t(bitBytes));
    if (vek_zukcline(error, type, grey.get(), height, width, G.get(), A.get(), B.get()) < 0) {
        report(error, CODE_CLINE);
        return -1;
    }
    const uint8_t* a = A.get();
    int64_t firstByte = -1, lastByte = -1;
    for (int64_t i = 0; i < bitBytes; ++i)
        if (a[i]) {
            if (firstByte < 0)
                firstByte = i;
            lastByte = i;
        }
    if (firstByte < 0) {
        HookBuffer one(sizeof(stt_tchar));
        if (!one) {
            noMemory(error, MSG_BUFFER);
            return -1;
        }
        *cellsOut = reinterpret_cast<stt_tchar*>(one.release());
        *lineImage = A.release();
        return 0;
    }
    int top, bottom;
    searchWindow(type, int(firstByte / bpr), int(lastByte / bpr), height, top, bottom);
    HookBuffer D(bitBytes, false), L(bitBytes, false), dark(bitBytes, false);
    if (!D || !L || !dark) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    std::memcpy(dark.get(), A.get(), size_t(bitBytes));
    for (int64_t i = 0; i < bitBytes; ++i)
        dark.get()[i] &= B.get()[i];
    vek_zuk_darker(dark.get(), height, bpr, D.get());
    for (int64_t i = 0; i < bitBytes; ++i)
        D.get()[i] |= A.get()[i];
    vek_zuk_lighter(B.get(), height, bpr, L.get());
    Pool pool(newCandidatePool());
    if (!pool.get()) {
        noMemory(error, MSG_POOL);
        return -1;
    }
    auto failed = [&]() {
        report(error, CODE_SEARCH);
        return -1;
    };
    if (type != 12 && top < bottom) {
        int found = vek_zuk_find(
            error, find, table.data(), tolerance, 0, width, top, bottom, D.get(), L.get(), bpr, pool.get());
        if (found == 1) { // at the candidate limit: again on the plain images
            pool.reset(newCandidatePool());
            if (!pool.get()) {
                noMemory(error, MSG_POOL);
                return failed();
            }
            found = vek_zuk_find(
                error, find, table.data(), tolerance, 0, width, top, bottom, A.get(), B.get(), bpr, pool.get());
        }
        if (found < 0)
            return failed();
    }
    const char16_t* extras = boxExtras(type);
    for (const char16_t* p = extras; *p; ++p)
        table[*p] = 1;
    const int boxes = type == 1 ? 0
                                : vek_zuk_boxes(error, type, context, table.data(), G.get(), A.get(), B.get(), height,
                                    width, bpr, 0, width, top, bottom, pool.get());
    for (const char16_t* p = extras; *p; ++p)
        table[*p] = 0;
    if (boxes < 0)
        return failed();
    stt_tchar* cells = nullptr;
    int count = 0;
    int built;
    if (type == 12)
        built = vek_zuk_chars_sort_x(error, pool.get()) < 0
            ? -1
            : vek_zuk_find_line1(error, height, width, pool.get(), &cells, &count, pitch);
    else
        built = vek_zuk_find_line(
            error, 1, context, G.get(), A.get(), B.get(), height, width, bpr, pool.get(), &cells, &count, pitch);
    pool.reset(nullptr);
    if (built < 0) {
        report(error, CODE_LINE);
        return failed();
    }
    std::unique_ptr<stt_tchar, void (*)(stt_tchar*)> owned(cells, [](stt_tchar* p) { free_with_hook(p); });
    const ZukImages images { G.get(), A.get(), D.get(), B.get(), L.get(), height, width, bpr };
    if (vek_zuk_rules(error, type, tolerance, context, find, images, cells, count, status) < 0)
        return failed();
    *cellsOut = owned.release();
    *countOut = count;
    *lineImage = A.release();
    return 0;
}
