#include "vek_standin_stages.h"

#include "masks.h"
#include "nn_dictionary.h"
#include "sg_bitmaps.h"
#include "vek_run_records.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace
{

constexpr int CHARSET_EXTENT = 10144;
constexpr int SCORE_MAX = 255;
constexpr int DISTANCE_CAP = 8;
constexpr int FREE_DISTANCE_PROTOTYPE = 1; // a prototype pixel may miss the ink by one pixel
constexpr int FREE_DISTANCE_INK = 2; // ink lies up to two pixels out of the thinned prototype
constexpr double SCORE_PER_PIXEL = 100.0; // per pixel of mean excess distance
constexpr int SIZE_SLACK = 2, SIZE_PENALTY = 8, SIZE_LIMIT = 8;
constexpr int CANVAS_MARGIN = 3;

// Chessboard distance to the nearest set cell, capped.
std::vector<uint8_t> distances(const std::vector<uint8_t>& set, int w, int h)
{
    std::vector<uint8_t> d(set.size());
    for (size_t i = 0; i < set.size(); ++i)
        d[i] = set[i] ? 0 : DISTANCE_CAP;
    auto at = [&](int x, int y) -> uint8_t& { return d[size_t(y) * size_t(w) + size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (auto [dx, dy] : { std::pair { -1, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 } })
                if (x + dx >= 0 && x + dx < w && y + dy >= 0)
                    at(x, y) = std::min<uint8_t>(at(x, y), uint8_t(at(x + dx, y + dy) + 1));
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
            for (auto [dx, dy] : { std::pair { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 } })
                if (x + dx >= 0 && x + dx < w && y + dy < h)
                    at(x, y) = std::min<uint8_t>(at(x, y), uint8_t(at(x + dx, y + dy) + 1));
    return d;
}

struct Ink {
    int x0, y0, w, h; // the ink box in the image
    std::vector<uint8_t> canvas; // the ink with a margin, w + 2m by h + 2m
    std::vector<uint8_t> distance;
    int pixels = 0;
};

int score(const Ink& ink, const stt_dico_find* find, int n)
{
    uint16_t code;
    const uint8_t* bitmap;
    int h, w;
    vek_zuk_proto(find, n, &code, &bitmap, &h, &w);
    const int excess = std::max(0, std::abs(h - ink.h) - SIZE_SLACK) + std::max(0, std::abs(w - ink.w) - SIZE_SLACK);
    if (excess > SIZE_LIMIT || h <= 0 || w <= 0)
        return SCORE_MAX;
    // The prototype centred on the ink box, on the ink's canvas.
    const int cw = ink.w + 2 * CANVAS_MARGIN, ch = ink.h + 2 * CANVAS_MARGIN;
    const int ox = CANVAS_MARGIN + (ink.w - w) / 2, oy = CANVAS_MARGIN + (ink.h - h) / 2;
    std::vector<uint8_t> proto(size_t(cw) * size_t(ch), 0);
    const int rowBytes = (w + 7) / 8;
    int protoPixels = 0;
    double protoMiss = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!((bitmap[y * rowBytes + x / 8] >> (7 - x % 8)) & 1))
                continue;
            const int cx = ox + x, cy = oy + y;
            ++protoPixels;
            if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) {
                protoMiss += DISTANCE_CAP;
                continue;
            }
            proto[size_t(cy) * size_t(cw) + size_t(cx)] = 1;
            protoMiss += std::max(0, ink.distance[size_t(cy) * size_t(cw) + size_t(cx)] - FREE_DISTANCE_PROTOTYPE);
        }
    if (protoPixels == 0)
        return SCORE_MAX;
    const std::vector<uint8_t> protoDistance = distances(proto, cw, ch);
    double inkMiss = 0;
    for (size_t i = 0; i < ink.canvas.size(); ++i)
        if (ink.canvas[i])
            inkMiss += std::max(0, protoDistance[i] - FREE_DISTANCE_INK);
    const double mean = protoMiss / protoPixels + inkMiss / std::max(ink.pixels, 1);
    return std::min(SCORE_MAX, int(mean * SCORE_PER_PIXEL + 0.5) + SIZE_PENALTY * excess);
}

} // namespace

int vek_standin_aloneocr(const VekError*, stt_segocr* context, const uint8_t* grey, uint8_t* bitmap, int rows,
    int width, int, int* outX0, int* outX1, int* outY0, int* outY1, int maximum, int* count, uint16_t* codes,
    uint8_t* weights)
{
    if (!context || !bitmap || !count || rows <= 0 || width <= 0 || width % 8 != 0)
        return -1;
    *count = 0;
    *outX0 = 0, *outX1 = width, *outY0 = 0, *outY1 = rows;
    stt_dico_find* find = nullptr;
    if (context->classifier)
        nn_get_dico_find(context->classifier, &find);
    if (!find || maximum <= 0)
        return 0;
    // The caller hands the rows byte-reversed (the classifier's order): turned back on a copy so
    // that pixels read left to right.
    const int bpr = width / 8;
    std::vector<uint8_t> rowsInOrder(bitmap, bitmap + size_t(rows) * size_t(bpr));
    vek_sg_mirror_bitmap(rowsInOrder.data(), rows, bpr);
    // Where the grey companion is given, only its ink counts (pixels outside the mask are doubtful).
    auto ink = [&](int x, int y) {
        if (grey)
            return grey[size_t(y) * size_t(width) + size_t(x)] == SG_GREY_INK;
        return ((rowsInOrder[size_t(y) * size_t(bpr) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) != 0;
    };
    const int x0 = 0, x1 = width, y0 = 0, y1 = rows;
    Ink k { x1, y1, 0, 0, {}, {}, 0 };
    int ix1 = x0 - 1, iy1 = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (ink(x, y)) {
                k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), ix1 = std::max(ix1, x), iy1 = std::max(iy1, y);
                ++k.pixels;
            }
    if (k.pixels == 0)
        return 0;
    k.w = ix1 - k.x0 + 1, k.h = iy1 - k.y0 + 1;
    *outX0 = k.x0, *outX1 = ix1 + 1, *outY0 = k.y0, *outY1 = iy1 + 1;
    const int cw = k.w + 2 * CANVAS_MARGIN, ch = k.h + 2 * CANVAS_MARGIN;
    k.canvas.assign(size_t(cw) * size_t(ch), 0);
    for (int y = k.y0; y <= iy1; ++y)
        for (int x = k.x0; x <= ix1; ++x)
            if (ink(x, y))
                k.canvas[size_t(y - k.y0 + CANVAS_MARGIN) * size_t(cw) + size_t(x - k.x0 + CANVAS_MARGIN)] = 1;
    k.distance = distances(k.canvas, cw, ch);
    // The best score of each allowed code.
    std::vector<std::pair<int, uint16_t>> best;
    int prototypes = 0;
    vek_zuk_nb_pro(find, &prototypes);
    for (int n = 0; n < prototypes; ++n) {
        const uint16_t code = find->codes[size_t(n)];
        if (context->allowed && (code >= CHARSET_EXTENT || !context->allowed[code]))
            continue;
        const int s = score(k, find, n);
        auto it = std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.second == code; });
        if (it == best.end())
            best.emplace_back(s, code);
        else
            it->first = std::min(it->first, s);
    }
    std::sort(best.begin(), best.end());
    for (const auto& [s, code] : best) {
        if (*count >= maximum)
            break;
        codes[*count] = code;
        weights[*count] = uint8_t(s);
        ++*count;
    }
    return 0;
}

