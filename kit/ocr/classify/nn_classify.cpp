#include "nn_classify.h"

#include "nn_dictionary.h"
#include "nn_normalise.h"
#include "nn_planes.h"
#include "vek_logger.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

int words(int width) { return (width + 31) / 32; }

// The bitmap cut to its black box, brought within the scaler's 255 pixels a side.
bool black_box(const uint32_t* bitmap, int rows, int width, std::vector<uint32_t>& box, int& boxRows, int& boxWidth)
{
    int top = 0, end = 0;
    if (!nnredhei(bitmap, rows, width, &top, &end))
        return false;
    int left = 0, right = 0;
    nnwridth(bitmap, rows, width, &left, &right);
    const int h = end - top, w = right - left, swpr = words(width), dwpr = words(w);
    std::vector<uint32_t> cut(size_t(h) * size_t(dwpr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = left + x;
            if ((bitmap[(top + y) * swpr + sx / 32] >> (31 - sx % 32)) & 1u)
                cut[size_t(y * dwpr + x / 32)] |= 0x80000000u >> (x % 32);
        }
    boxRows = h, boxWidth = w;
    const int side = std::max(h, w);
    if (side <= NN_SCALE_MAX_SIDE) {
        box = std::move(cut);
        return true;
    }
    // Larger characters: reduced with their proportions kept before the template scaling.
    boxRows = std::max(1, h * NN_SCALE_MAX_SIDE / side);
    boxWidth = std::max(1, w * NN_SCALE_MAX_SIDE / side);
    box.assign(size_t(boxRows) * size_t(words(boxWidth)) + 1, 0);
    for (int y = 0; y < boxRows; ++y)
        for (int x = 0; x < boxWidth; ++x) {
            bool black = false;
            for (int sy = y * h / boxRows; sy < (y + 1) * h / boxRows && !black; ++sy)
                for (int sx = x * w / boxWidth; sx < (x + 1) * w / boxWidth && !black; ++sx)
                    black = (cut[size_t(sy * dwpr + sx / 32)] >> (31 - sx % 32)) & 1u;
            if (black)
                box[size_t(y * words(boxWidth) + x / 32)] |= 0x80000000u >> (x % 32);
        }
    return true;
}

constexpr int MODE_FLAGS = 3;
constexpr int MAX_SHRINK = 4;
constexpr int CODE_SCALING = 3;
constexpr int CODE_SEARCH = 4;

int nominal_rows(nn_grid g) { return g == NN_GRID_SMALL ? 12 : g == NN_GRID_MEDIUM ? 20 : 30; }
int nominal_columns(nn_grid g) { return g == NN_GRID_SMALL ? 12 : g == NN_GRID_MEDIUM ? 16 : 24; }

// Template height and width in the blob's orientation.
void template_size(const stt_dico* d, int& th, int& tw)
{
    th = d->rotate ? d->width : d->height;
    tw = d->rotate ? d->height : d->width;
}

// Templates a third of the target height: the proportions window of small blobs, the same for
// printed and hand-printed text.
int third_size_fit(int cols, int tw, int W, long Q, long P3)
{
    if (3 * tw >= W)
        return Q < 3 * P3;
    if (9 * tw >= 2 * W)
        return 2 * P3 < 3 * Q;
    return 9 * tw >= W && cols <= tw && P3 < 2 * Q;
}

bool allowed(const uint8_t* charset, const std::u16string& s)
{
    if (!charset)
        return true;
    for (char16_t u : s)
        if (u >= NN_CHARSET_EXTENT || !charset[u])
            return false;
    return true;
}

// Weights brought to the nominal size of the dictionary's grid, so that lists of dictionaries
// of different sizes compare; then the charset.
void scale_weights(const stt_dico& d, const stt_oper* oper, const uint8_t* charset, int rows, stt_nnblob& list)
{
    const nn_grid g = nn_grid_class(d.height, d.width);
    for (int i = 0; i < list.nb_sol; ++i) {
        int w = list.weight[i];
        if (oper->hand)
            w /= 2;
        w = (w * nominal_columns(g) / d.width) * nominal_rows(g) / d.height;
        list.weight[i] = std::min(w, NN_WORST_KEPT);
        list.height[i] = rows;
        list.accent[i] = list.top[i] = list.bottom[i] = 0;
        if (!allowed(charset, list.solution(i)))
            list.weight[i] = NN_NO_SOLUTION;
    }
    nnsort(&list);
}

} // namespace

int nn_combine_weights(int a, int b) { return 255 - (255 - a) * (255 - b) / 255; }

int nnognitp(int rows, int cols, int H, int W, const stt_dico* dico)
{
    int th = 0, tw = 0;
    template_size(dico, th, tw);
    const long P = long(H) * cols, Q = long(rows) * tw, P3 = long(th) * cols;
    if (th == H && 5 * rows >= H && !(3 * rows <= H && 3 * cols <= W)) {
        if (3 * tw >= 4 * W)
            return 3 * Q < 4 * P;
        if (tw >= W)
            return Q < 3 * P;
        if (3 * tw >= 2 * W)
            return (tw < 2 * cols || Q < 3 * P) && 2 * P < 3 * Q;
        return 6 * tw >= W && cols <= tw && P < 2 * Q;
    }
    if (3 * th == H && 2 * rows < 3 * th && 2 * cols < 3 * tw)
        return third_size_fit(cols, tw, W, Q, P3);
    return 0;
}

int nnognith(int rows, int cols, int H, int W, const stt_dico* dico)
{
    int th = 0, tw = 0;
    template_size(dico, th, tw);
    const long P = long(H) * cols, Q = long(rows) * tw, P3 = long(th) * cols;
    if (th == H && H <= 2 * rows) {
        if (3 * tw >= 4 * W)
            return 3 * Q < 4 * P;
        if (tw >= W)
            return Q < 3 * P;
        if (3 * tw >= W)
            return cols <= tw && P < Q;
        return cols <= tw && 6 * tw >= W && P < Q;
    }
    if (3 * th == H && 2 * tw > cols && 3 * th > 2 * rows)
        return third_size_fit(cols, tw, W, Q, P3);
    return 0;
}

int nnognitn(const VekError* error, stt_nn* nn, const uint8_t* charset, int mode, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out)
{
    *out = stt_nnblob{};
    std::vector<uint32_t> sample(NN_MAX_ROWS, 0);
    for (int d = 0; d < nn->nb_dico; ++d) {
        const stt_dico& dico = nn->dico[d];
        if (!dico.ocrdata || (dico.type & ~MODE_FLAGS) != mode || dico.rotate)
            continue;
        int th = 0, tw = 0;
        template_size(&dico, th, tw);
        const int fits = oper->hand ? nnognith(rows, cols, H, W, &dico) : nnognitp(rows, cols, H, W, &dico);
        if (!fits || MAX_SHRINK * tw < cols || MAX_SHRINK * th < rows || dico.height > NN_MAX_ROWS || dico.width > 32)
            continue;
        if (nnprepro(error, oper->hand, bitmap, rows, cols, sample.data(), th, tw) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SCALING);
            return -1;
        }
        stt_nnblob found;
        found.nb_sol = NN_MAX_SOL;
        int best = -1;
        if (nnrecogn(error, dico.ocrdata.get(), oper, sample.data(), nullptr, dico.height, dico.width, &best, &found) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SEARCH);
            return -1;
        }
        if (found.nb_sol == 0)
            continue;
        scale_weights(dico, oper, charset, rows, found);
        stt_nnblob merged, previous = *out;
        nnaddsol(&previous, &found, &merged);
        *out = merged;
    }
    return 0;
}

int nn_read_char(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper,
                 const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    *out = stt_nnblob{};
    if (!bitmap || rows < 1 || width < 1)
        return -1;
    if (!nn)
        return 0;
    std::vector<uint32_t> box;
    int boxRows = 0, boxWidth = 0;
    if (!black_box(bitmap, rows, width, box, boxRows, boxWidth))
        return 0;
    return nnognitn(error, nn, charset, NN_MODE_WHOLE, oper, NN_TARGET_ROWS, NN_TARGET_COLUMNS, box.data(), boxRows,
                    boxWidth, out);
}
