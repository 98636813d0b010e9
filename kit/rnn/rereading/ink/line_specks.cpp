// A speckled line picture (a degraded scan's salt and pepper, a photocopy's dirt) with its lone
// specks made paper, the line reader's further views of it: the network reads a speck beside a
// letter as a mark or a stroke of it, and a band of specks blurs where the normalizer finds the
// line's ink.
#include "ink/ink.h"

#include <algorithm>
#include <vector>

namespace rereading
{

namespace
{

// A speck is a blot of ink of at most half the stroke's square: a period, an i's dot, a comma or an
// accent is about a stroke wide and tall or more (on the tuning lines, a quarter read 5440 edits,
// half 5426, a third 5433).
constexpr int STROKE_SQUARE_PER_SPECK = 2;
// Around a speck the picture is paper: the mean grey of the pixels about its box is at least
// half-way from the ink level to the paper's tone. A broken stroke of faint print is a blot as
// small, but the grey about it is the stroke's, hardly lighter than ink.
constexpr int RING_PERCENT_TO_PAPER = 50;
// Only a line whose ink lies in specks for a tenth or more is cleaned (a clean line's few lone
// pixels are left as they are, and it reads as before); one whose ink is specks for more than half
// is faint print under the specks, which made paper would leave the reader too little of the line.
constexpr int LEAST_SPECK_INK_PER_MILLE = 100, MOST_SPECK_INK_PER_MILLE = 500;
// Under a stroke of three pixels, a speck and a piece of a letter are the same size.
constexpr int LEAST_CLEANED_STROKE = 3;

int root_of(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

struct SpeckBlot {
    int area = 0;
    int top = 0, bottom = -1, left = 0, right = -1;
    int rows() const { return bottom - top + 1; }
};

// The middle grey of the pixels lighter than ink; white without any.
int paper_grey(const uint8_t* grey, size_t n)
{
    std::vector<int> hist(256, 0);
    for (size_t i = 0; i < n; ++i)
        ++hist[grey[i]];
    int lighter = 0;
    for (int g = RNN_INK_THRESHOLD + 1; g < 256; ++g)
        lighter += hist[size_t(g)];
    for (int g = RNN_INK_THRESHOLD + 1, seen = 0; g < 256; ++g)
        if ((seen += hist[size_t(g)]) * 2 >= lighter && lighter > 0)
            return g;
    return 255;
}

} // namespace

SpeckMeasure measure_specks(const uint8_t* grey, int width, int height, std::vector<bool>* speck)
{
    SpeckMeasure m;
    if (speck)
        speck->clear();
    if (!grey || width <= 0 || height <= 0)
        return m;
    const size_t n = size_t(width) * size_t(height);
    // The ink's 8-connected blots, each pixel's label its blot's first pixel (-1: paper).
    std::vector<int> label(n, -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (grey[i] > RNN_INK_THRESHOLD)
                continue;
            label[i] = int(i);
            auto join = [&](int nx, int ny) {
                if (nx < 0 || nx >= width || ny < 0)
                    return;
                const size_t j = size_t(ny) * size_t(width) + size_t(nx);
                if (label[j] < 0)
                    return;
                const int a = root_of(label, int(i)), b = root_of(label, int(j));
                if (a != b)
                    label[size_t(std::max(a, b))] = std::min(a, b);
            };
            join(x - 1, y), join(x - 1, y - 1), join(x, y - 1), join(x + 1, y - 1);
        }
    std::vector<SpeckBlot> blots(n);
    int tallest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (label[i] < 0)
                continue;
            label[i] = root_of(label, int(i));
            SpeckBlot& b = blots[size_t(label[i])];
            if (b.area++ == 0)
                b.top = b.bottom = y, b.left = b.right = x;
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            tallest = std::max(tallest, b.rows());
            ++m.ink;
        }
    if (m.ink == 0)
        return m;
    // The letters' stroke: the middle length of the rows' runs of ink within blots half as tall
    // as the tallest (specks and marks are shorter).
    std::vector<int> runs;
    for (int y = 0; y < height; ++y)
        for (int x = 0, run = 0; x <= width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (x < width && label[i] >= 0 && 2 * blots[size_t(label[i])].rows() >= tallest)
                ++run;
            else if (run > 0)
                runs.push_back(run), run = 0;
        }
    m.stroke = median_of(runs);
    const int largest = std::max(1, m.stroke * m.stroke / STROKE_SQUARE_PER_SPECK);
    const int paper = paper_grey(grey, n);
    const int ringFloor = RNN_INK_THRESHOLD + (paper - RNN_INK_THRESHOLD) * RING_PERCENT_TO_PAPER / 100;
    auto paper_around = [&](const SpeckBlot& b, int root) {
        long sum = 0, count = 0;
        for (int y = std::max(0, b.top - 1); y <= std::min(height - 1, b.bottom + 1); ++y)
            for (int x = std::max(0, b.left - 1); x <= std::min(width - 1, b.right + 1); ++x) {
                const size_t j = size_t(y) * size_t(width) + size_t(x);
                if (label[j] != root)
                    sum += grey[j], ++count;
            }
        return count > 0 && sum >= long(ringFloor) * count;
    };
    std::vector<bool> isSpeck(n, false);
    for (size_t i = 0; i < n; ++i)
        if (label[i] == int(i) && blots[i].area <= largest && paper_around(blots[i], int(i))) {
            isSpeck[i] = true;
            ++m.specks, m.speckInk += blots[i].area;
        }
    if (speck) {
        speck->assign(n, false);
        for (size_t i = 0; i < n; ++i)
            (*speck)[i] = label[i] >= 0 && isSpeck[size_t(label[i])];
    }
    return m;
}

std::vector<uint8_t> line_picture_without_specks(const uint8_t* grey, int width, int height, uint8_t paper,
                                                 const uint8_t* measure)
{
    std::vector<bool> speck;
    const SpeckMeasure m = measure_specks(measure ? measure : grey, width, height, &speck);
    const long long perMille = m.ink > 0 ? 1000LL * m.speckInk / m.ink : 0;
    if (m.stroke < LEAST_CLEANED_STROKE || perMille < LEAST_SPECK_INK_PER_MILLE || perMille > MOST_SPECK_INK_PER_MILLE)
        return {};
    std::vector<uint8_t> out(grey, grey + size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i)
        if (speck[i])
            out[i] = std::max(out[i], paper);
    return out;
}

} // namespace rereading
