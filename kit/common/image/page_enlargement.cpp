#include "image/page_enlargement.h"

#include "image/enlargement_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A function built for the wider vectors too is chosen among its clones by a resolver the loader
// runs before anything else; under ThreadSanitizer that is before the sanitizer's runtime is up,
// and the instrumented resolver crashes the program as it loads. That build keeps one clone.
#if defined(__SANITIZE_THREAD__)
#define WIDER_VECTOR_CLONES
#else
#define WIDER_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

namespace common {

namespace {

constexpr int kSmallLetters = 240, kFaintStrokes = 150, kWorkingResolution = 300, kSmallCameraLetters = 200;
constexpr double kMostEnlargedPixels = 40e6;
// Ink is what is clearly darker than the paper around it. The page is enlarged first and
// levelled at the resolution it is read at, so that the cut follows the smooth edges the
// interpolation draws rather than the coarse pixels of the capture. A cut close to the paper's
// level thickens the strokes until the counters of a and e close and they read as o: camsim's
// page straightened at twice its size from 720p and 1080p pictures reads 54 and 12 % wrong with
// the cut at three quarters of the paper's level, 77 and 24 % at 0.86 of it. Otsu's cut between
// ink and paper loses the faint strokes altogether.
constexpr double kInkBelowPaper = 0.75;

// o[i] = max(a[i], b[i]) for i < n; `o` is apart from both (they may overlap each other), so
// that the loop is made of whole vectors whatever the distance between `a` and `b`.
void brighter_of(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict o, int n)
{
    for (int i = 0; i < n; ++i)
        o[i] = std::max(a[i], b[i]);
}

// The brightest of each run of `span` bytes of `row` (`n` bytes) into `out`: out[i] is the
// largest of row[i .. i + span) for i up to n - span. Runs of 2, 4, 8 ... bytes are made by
// doubling, from `row` into `spare` and back (both are overwritten), and the span's run is two
// overlapping runs of the largest power of two: a few passes a row instead of `span`
// comparisons a pixel.
void brightest_of_runs(uint8_t* row, uint8_t* spare, int n, int span, uint8_t* out)
{
    int run = 1;
    for (; 2 * run <= span; run *= 2) {
        brighter_of(row, row + run, spare, n - 2 * run + 1);
        std::swap(row, spare);
    }
    brighter_of(row, row + (span - run), out, n - span + 1);
}

// The paper's level is followed across the page (uneven light, a shadow) by the brightest grey
// around each point, over a span wider than the letters. The levelled grey of the picture's
// `width` x `height` rows is written into `levelled` (of its size). False when a step fails.
bool level_to_paper_around(const EnlargementSteps& steps, const uint8_t* grey, int width, int height, int dpi,
                           uint8_t* levelled)
{
    const int span = std::max(3, (dpi / 8) | 1); // an eighth of an inch: wider than body letters
    const size_t w = size_t(width);
    std::vector<uint8_t> paper(w * size_t(height));
    brightest_within(grey, width, height, w, span, paper.data(), w);
    if (!steps.blur(paper.data(), width, height, w, span))
        return false;
    for (size_t y = 0; y < size_t(height); ++y)
        level_to_paper(grey + y * w, paper.data() + y * w, levelled + y * w, width);
    return true;
}

// Ink is grey under the middle level; an inked pixel is a stroke's when at least
// kStrokeNeighbours of the 7 x 7 pixels around it (itself among them) are inked. The specks of a
// copy's toner or of dust, a pixel or a few each, are not: they are runs of one pixel whatever
// the pen.
constexpr uint8_t kInk = 128;
constexpr int kSpeckReach = 3, kStrokeNeighbours = 10;

// The page's strokes, 1 a stroke's pixel, `width` bytes a row.
std::vector<uint8_t> stroke_pixels(const uint8_t* grey, int width, int height, size_t stride)
{
    const size_t w = size_t(width);
    // The inked pixels among the 7 of the row around each pixel (those of the page only).
    std::vector<uint8_t> across(w * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + size_t(y) * stride;
        uint8_t* out = across.data() + size_t(y) * w;
        int n = 0;
        for (int x = 0; x < std::min(width, kSpeckReach); ++x)
            n += row[x] < kInk;
        for (int x = 0; x < width; ++x) {
            if (x + kSpeckReach < width)
                n += row[x + kSpeckReach] < kInk;
            if (x > kSpeckReach)
                n -= row[x - kSpeckReach - 1] < kInk;
            out[x] = uint8_t(n);
        }
    }
    // Those of the 7 rows around, summed down the columns.
    std::vector<uint8_t> strokes(w * size_t(height));
    std::vector<int> around(w, 0);
    const auto add_row = [&](int y, int sign) {
        const uint8_t* a = across.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x)
            around[x] += sign * a[x];
    };
    for (int y = 0; y < std::min(height, kSpeckReach); ++y)
        add_row(y, 1);
    for (int y = 0; y < height; ++y) {
        if (y + kSpeckReach < height)
            add_row(y + kSpeckReach, 1);
        if (y > kSpeckReach)
            add_row(y - kSpeckReach - 1, -1);
        const uint8_t* row = grey + size_t(y) * stride;
        uint8_t* out = strokes.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x)
            out[x] = row[x] < kInk && around[x] >= kStrokeNeighbours;
    }
    return strokes;
}

// Whether the page's strokes are a pixel thin: most runs of their ink, along the rows and down
// the columns, are one pixel long. A thin pen's letters (Courier printed at 200 dpi, on a copy)
// are as faint as smaller letters: the engine's binarization of the page enlarged breaks their
// strokes apart (a 1 read as I) and cuts their lines at the spaces, where levelled and cut, as
// small letters are, they keep whole. A serif face of the same size on a copy (its stems two
// pixels wide) keeps its strokes, and is read as it is: cut, its hairlines would break.
bool strokes_a_pixel_thin(const uint8_t* grey, int width, int height, size_t stride)
{
    const std::vector<uint8_t> strokes = stroke_pixels(grey, width, height, stride);
    int64_t single = 0, runs = 0;
    const auto end_run = [&](int& run) {
        if (run > 0) {
            single += run == 1;
            ++runs;
        }
        run = 0;
    };
    std::vector<int> down(size_t(width), 0); // the run down each column, to this row
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = strokes.data() + size_t(y) * size_t(width);
        int along = 0;
        for (int x = 0; x < width; ++x) {
            if (row[x]) {
                ++along;
                ++down[size_t(x)];
            } else {
                end_run(along);
                end_run(down[size_t(x)]);
            }
        }
        end_run(along);
    }
    for (int& run : down)
        end_run(run);
    return runs > 0 && 2 * single > runs;
}

// Faint strokes: letters under the faint-stroke limit, or small letters (under the limit of a
// camera's small letters) of a pen a pixel thin.
bool faint_strokes(const uint8_t* grey, int width, int height, size_t stride, int letters)
{
    return letters < kFaintStrokes ||
           (letters < kSmallCameraLetters && strokes_a_pixel_thin(grey, width, height, stride));
}

// The size resize makes of `side` pixels enlarged `factor` times (OpenCV's rounding, to the
// nearest and half to even).
int enlarged_side(int side, double factor) { return int(std::lrint(side * factor)); }

} // namespace

WIDER_VECTOR_CLONES
void brightest_within(const uint8_t* grey, int width, int height, size_t stride, int span, uint8_t* out,
                      size_t out_stride)
{
    if (!grey || !out || width <= 0 || height <= 0 || stride < size_t(width) || out_stride < size_t(width))
        return;
    span = std::max(1, span);
    const int reach = span / 2, after = span - 1 - reach; // before and after the pixel
    const size_t w = size_t(width), k = size_t(span);
    // Along each row: the row between margins of black (no grey is darker: a margin never wins),
    // the brightest of each span starting at x - reach written to x.
    std::vector<uint8_t> row(w + k), spare(row.size());
    // Down the columns, in blocks of `span` rows of the page between margins of black rows
    // (van Herk's and Gil and Werman's): the span starting at row s of block b is the rest of
    // block b from s (its rows' brightest upwards from the block's end, `up`) and the start of
    // block b + 1 up to s + span - 1 (downwards from that block's start, `down`). The rows come
    // along the rows first, a block at a time: nothing is read twice and nothing is kept but the
    // blocks at hand.
    std::vector<uint8_t> rows(k * w), down(k * w), up(k * w), next_up(k * w);
    const auto at = [w](std::vector<uint8_t>& v, size_t i) { return v.data() + i * w; };
    const auto block = [&](size_t b) {
        for (size_t i = 0; i < k; ++i) {
            const int y = int(b * k + i) - reach; // the page's row of the block's row i
            uint8_t* r = at(rows, i);
            if (y < 0 || y >= height) {
                std::fill_n(r, w, uint8_t(0));
                continue;
            }
            std::fill_n(row.begin(), reach, uint8_t(0));
            std::copy_n(grey + size_t(y) * stride, width, row.begin() + reach);
            std::fill_n(row.begin() + reach + width, after, uint8_t(0));
            brightest_of_runs(row.data(), spare.data(), width + span - 1, span, r);
        }
        std::copy_n(at(rows, 0), w, at(down, 0));
        for (size_t i = 1; i < k; ++i)
            brighter_of(at(down, i - 1), at(rows, i), at(down, i), width);
        std::copy_n(at(rows, k - 1), w, at(next_up, k - 1));
        for (size_t i = k - 1; i-- > 0;)
            brighter_of(at(next_up, i + 1), at(rows, i), at(next_up, i), width);
    };
    block(0);
    up.swap(next_up);
    for (size_t b = 0; b * k < size_t(height); ++b) {
        block(b + 1); // `down` and `next_up` of block b + 1
        for (size_t i = 0; i < k && b * k + i < size_t(height); ++i) {
            uint8_t* o = out + (b * k + i) * out_stride;
            if (i == 0)
                std::copy_n(at(up, 0), w, o); // the span is block b itself
            else
                brighter_of(at(up, i), at(down, i - 1), o, width);
        }
        up.swap(next_up);
    }
}

// Made for the wider vectors too where the processor has them (a page's every pixel is divided
// here, and the divisions are what its time goes by); the quotients are the same in any width.
WIDER_VECTOR_CLONES
void level_to_paper(const uint8_t* __restrict grey, const uint8_t* __restrict paper, uint8_t* __restrict out, int n)
{
    // In floats, a vector of pixels at a time: a quotient under 256 is within 256 * 2^-24 of the
    // true one, and a quotient that is not a whole number lies at least 1 / 255 below the next
    // one, so that truncating the float's quotient is the integer division's.
    for (int x = 0; x < n; ++x) {
        const float q = float(int(grey[x]) * 255) / float(std::max(1, int(paper[x])));
        out[x] = uint8_t(std::min(q, 255.0f));
    }
}

bool enlarge_small_letters(const uint8_t* grey, int width, int height, size_t stride, int letters, EnlargedPage& out,
                           int interpolated)
{
    if (!grey || width <= 0 || height <= 0 || stride < size_t(width) || letters <= 0 || letters >= kSmallLetters)
        return false;
    const double pixels = double(width) * double(height);
    const double factor = std::min(double(kWorkingResolution) / letters, std::sqrt(kMostEnlargedPixels / pixels));
    if (factor < 1.2)
        return false;
    const EnlargementSteps& steps = enlargement_steps();
    // The picture is made in the rows it is handed over in (`out.pixels`, and `out.soft` of a
    // faint page): no copy of tens of megabytes after each step. The room is of the size resize
    // makes of the factor (handed a size instead, it would enlarge by the sizes' ratio).
    const int w = enlarged_side(width, factor), h = enlarged_side(height, factor);
    if (w <= 0 || h <= 0)
        return false;
    std::vector<uint8_t> enlarged(size_t(w) * size_t(h));
    if (!steps.resize(grey, width, height, stride, enlarged.data(), w, h, size_t(w), factor))
        return false;
    std::vector<uint8_t> soft;
    const bool faint = faint_strokes(grey, width, height, stride, letters / std::max(1, interpolated));
    if (faint) {
        soft.resize(enlarged.size());
        if (!level_to_paper_around(steps, enlarged.data(), w, h, int(std::lround(letters * factor)), soft.data()) ||
            !steps.cut(soft.data(), enlarged.data(), w, h, size_t(w), kInkBelowPaper * 255))
            return false;
    }
    out.soft = std::move(soft);
    out.width = w, out.height = h;
    out.factor = factor;
    out.dpi = int(std::lround(letters * factor));
    out.faint = faint;
    out.letters = letters;
    out.pixels = std::move(enlarged);
    return true;
}

bool read_as_camera_picture(const EnlargedPage& page, bool camera)
{
    return page.faint || (camera && page.letters > 0 && page.letters < kSmallCameraLetters);
}

int camera_picture_setting(const EnlargedPage& page, bool camera)
{
    if (!read_as_camera_picture(page, camera))
        return 0;
    return camera ? 1 : 2;
}

bool enlarge_photo(const uint8_t* grey, int width, int height, size_t stride, std::vector<uint8_t>& out)
{
    if (!grey || width <= 0 || height <= 0 || stride < size_t(width) ||
        double(width) * height * kSmallPhotoEnlargement * kSmallPhotoEnlargement > kMostEnlargedPixels)
        return false;
    const EnlargementSteps& steps = enlargement_steps();
    const int w = width * kSmallPhotoEnlargement, h = height * kSmallPhotoEnlargement;
    std::vector<uint8_t> large(size_t(w) * size_t(h));
    if (!steps.resize(grey, width, height, stride, large.data(), w, h, size_t(w), 0))
        return false;
    out = std::move(large);
    return true;
}

bool enlarge_photo_box(const uint8_t* grey, int width, int height, size_t stride, PageBox box, std::vector<uint8_t>& out)
{
    // The cubic kernel reaches two pixels each side, and the enlargement of a box's edge pixels
    // replicates the box's edge: a margin of kBoxMargin keeps every enlarged pixel of the box as
    // the whole photograph's enlargement makes it.
    constexpr int kBoxMargin = 4;
    if (!grey || width <= 0 || height <= 0 || stride < size_t(width) ||
        double(width) * height * kSmallPhotoEnlargement * kSmallPhotoEnlargement > kMostEnlargedPixels)
        return false;
    box.x0 = std::clamp(box.x0, 0, width), box.x1 = std::clamp(box.x1, 0, width);
    box.y0 = std::clamp(box.y0, 0, height), box.y1 = std::clamp(box.y1, 0, height);
    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return false;
    const int x0 = std::max(box.x0 - kBoxMargin, 0), x1 = std::min(box.x1 + kBoxMargin, width);
    const int y0 = std::max(box.y0 - kBoxMargin, 0), y1 = std::min(box.y1 + kBoxMargin, height);
    constexpr int k = kSmallPhotoEnlargement;
    const int w = width * k, h = height * k;
    const EnlargementSteps& steps = enlargement_steps();
    std::vector<uint8_t> large(size_t(w) * size_t(h), 255);
    if (!steps.resize(grey + size_t(y0) * stride + size_t(x0), x1 - x0, y1 - y0, stride,
                      large.data() + size_t(y0 * k) * size_t(w) + size_t(x0 * k), (x1 - x0) * k, (y1 - y0) * k,
                      size_t(w), 0))
        return false;
    out = std::move(large);
    // Within kBoxMargin of a cut the margin's own edge was replicated: white again, as the
    // pixels outside the box are.
    const auto whiten = [&](int from_x, int to_x, int from_y, int to_y) {
        for (int y = from_y; y < to_y; ++y)
            std::fill(out.begin() + ptrdiff_t(y) * w + from_x, out.begin() + ptrdiff_t(y) * w + to_x, uint8_t(255));
    };
    whiten(x0 * k, box.x0 * k, y0 * k, y1 * k);
    whiten(box.x1 * k, x1 * k, y0 * k, y1 * k);
    whiten(box.x0 * k, box.x1 * k, y0 * k, box.y0 * k);
    whiten(box.x0 * k, box.x1 * k, box.y1 * k, y1 * k);
    return true;
}

int cut_page_bytes_per_row(int width) { return width > 0 ? 4 * ((width + 31) / 32) : 0; }

std::vector<uint8_t> bits_of_cut_page(const uint8_t* grey, int width, int height)
{
    if (!grey || width <= 0 || height <= 0)
        return {};
    const int bpr = cut_page_bytes_per_row(width);
    std::vector<uint8_t> bits(size_t(bpr) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + size_t(y) * size_t(width);
        uint8_t* out = bits.data() + size_t(y) * size_t(bpr);
        // Whole bytes of 8 pixels made at once, then the row's last pixels one by one.
        int x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // A pixel is ink when its top bit is clear. The 8 pixels' ink bits, one a byte, are
        // gathered into the top byte by one product: pixel i's bit (at 8i) moves to 63 - i, and
        // no two of the product's terms fall on one bit, so none carries into another.
        constexpr uint64_t kTopBits = 0x8080808080808080ULL, kGather = 0x8040201008040201ULL;
        for (; x + 8 <= width; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, row + x, sizeof eight);
            out[x / 8] = uint8_t((((~eight & kTopBits) >> 7) * kGather) >> 56);
        }
#endif
        for (; x + 8 <= width; x += 8) {
            unsigned byte = 0;
            for (int i = 0; i < 8; ++i)
                byte = (byte << 1) | unsigned(row[x + i] < 128);
            out[x / 8] = uint8_t(byte);
        }
        for (; x < width; ++x)
            if (row[x] < 128)
                out[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    return bits;
}

PageBox page_box_of_enlarged(int x0, int x1, int y0, int y1, double factor, int width, int height)
{
    if (!(factor > 0))
        factor = 1.0;
    const auto down = [factor](int v) { return int(std::floor(v / factor)); };
    const auto up = [factor](int v) { return int(std::ceil(v / factor)); };
    const auto in = [](int v, int limit) { return std::clamp(v, 0, std::max(0, limit)); };
    return {in(down(x0), width), in(up(x1), width), in(down(y0), height), in(up(y1), height)};
}

} // namespace common
