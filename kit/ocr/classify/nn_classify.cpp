#include "nn_classify.h"

#include "nn_chrset.h"
#include "nn_dictionary.h"
#include "nn_normalise.h"
#include "nn_planes.h"
#include "nn_strokes.h"
#include "nn_topology.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

int words(int width) { return (width + 31) / 32; }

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

} // namespace

void nn_scale_weights(const stt_dico& d, const stt_oper* oper, int rows, int cap, stt_nnblob& list)
{
    const nn_grid g = nn_grid_class(d.height, d.width);
    for (int i = 0; i < list.nb_sol; ++i) {
        int w = list.weight[i];
        if (oper->hand)
            w /= 2;
        w = (w * nominal_columns(g) / d.width) * nominal_rows(g) / d.height;
        list.weight[i] = std::min(w, cap);
        list.height[i] = rows;
        list.accent[i] = list.top[i] = list.bottom[i] = 0;
    }
}

namespace {

// Whether the charset takes the text, one of a few characters (four at most).
bool accepts(const uint8_t* charset, const char16_t* text)
{
    std::array<uint16_t, 5> t{};
    for (size_t k = 0; k + 1 < t.size() && text[k]; ++k)
        t[k] = text[k];
    return nn_charset(charset, t.data()) == 1;
}

} // namespace

int nn_whole_checks(const VekError*, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int rows, int cols,
                      const nn_accent_split& split, stt_nnblob& list)
{
    // Look-alike pairs of Cyrillic letters and Latin letter pairs: both readings offered.
    if (accepts(charset, u"bl") && accepts(charset, u"\u044B"))
        nnaddamb(&list, u"\u044B", u"bl");
    if (accepts(charset, u"IO") && accepts(charset, u"\u044E"))
        nnaddamb(&list, u"\u044E", u"IO");
    int body = -1;
    for (int i = 0; i < list.nb_sol; ++i) {
        const std::u16string text = list.solution(i);
        if (rows > NN_MAX_ROWS && text == u".")
            list.weight[i] = NN_NO_SOLUTION;
        std::vector<uint16_t> t(text.begin(), text.end());
        t.push_back(0);
        int penalty = 0;
        if (nnaspect(nn, charset, t.data(), oper->resolution, oper->narrow_ok, rows, cols, &penalty) != 0)
            return -1;
        list.weight[i] = nn_combine_weights(std::min(penalty, 255), std::min(list.weight[i], 255));
        if (text.size() == 1 && nnchracc(text[0])) {
            if (body < 0)
                body = split();
            list.height[i] = rows - body;
            list.accent[i] = 1;
        }
    }
    nnsort(&list);
    return 0;
}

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
    std::vector<uint32_t> sample(NN_MAX_ROWS + 1, 0);
    for (int d = 0; d < nn->nb_dico; ++d) {
        const stt_dico& dico = nn->dico[d];
        if (!dico.ocrdata || (dico.type & ~MODE_FLAGS) != mode)
            continue;
        int th = 0, tw = 0;
        template_size(&dico, th, tw);
        const int fits = oper->hand ? nnognith(rows, cols, H, W, &dico) : nnognitp(rows, cols, H, W, &dico);
        if (!fits || MAX_SHRINK * tw < cols || MAX_SHRINK * th < rows || dico.height > NN_MAX_ROWS ||
            dico.width > NN_MAX_PROTO_WIDTH || th > NN_MAX_ROWS || tw > NN_MAX_ROWS)
            continue;
        std::fill(sample.begin(), sample.end(), 0u);
        if (nnprepro(error, oper->hand, bitmap, rows, cols, sample.data(), th, tw) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SCALING);
            return -1;
        }
        if (dico.rotate)
            nnrotate(sample.data(), th, tw);
        nnprepro_stroke(sample.data(), dico.height, dico.width);
        stt_nnblob found;
        found.nb_sol = NN_MAX_SOL;
        int best = -1;
        if (nnrecogn(error, dico.ocrdata.get(), oper, sample.data(), nullptr, dico.height, dico.width, &best, &found) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SEARCH);
            return -1;
        }
        if (found.nb_sol == 0)
            continue;
        nn_scale_weights(dico, oper, rows, NN_WORST_KEPT, found);
        nn_split_l_middle_dot(&found);
        if (mode == NN_MODE_WHOLE || mode == NN_MODE_LIGHT) {
            int splitRow = 0, body = 0, least = 0;
            const nn_accent_split split = [&] {
                nndivacc(rows / 8, 3 * rows / 8, bitmap, rows, cols, &splitRow, &body, &least);
                return body;
            };
            if (nn_whole_checks(error, nn, charset, oper, rows, cols, split, found) != 0)
                return -1;
        }
        stt_nnblob merged, previous = *out;
        nnaddsol(&previous, &found, &merged);
        *out = merged;
    }
    return 0;
}

int nnognitn_light(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
                   const uint32_t* bitmap, int rows, int cols, stt_nnblob* out)
{
    return nnognitn(error, nn, charset, NN_MODE_LIGHT, oper, H, W, bitmap, rows, cols, out);
}

namespace {

const stt_dico* exact_dictionary(const stt_nn* nn, int mode, int rows, int cols)
{
    for (int d = 0; d < nn->nb_dico; ++d) {
        const stt_dico& dico = nn->dico[d];
        if (dico.ocrdata && (dico.type & ~MODE_FLAGS) == mode && dico.height == rows && dico.width == cols)
            return &dico;
    }
    return nullptr;
}

} // namespace

int nnognits(const VekError* error, stt_nn* nn, int mode, const stt_oper* oper, const uint32_t* bitmap, int rows,
             int cols, int* best, stt_nnblob* out)
{
    const stt_dico* dico = exact_dictionary(nn, mode, rows, cols);
    if (!dico)
        return 0;
    out->nb_sol = NN_MAX_SOL;
    if (nnrecogn(error, dico->ocrdata.get(), oper, bitmap, nullptr, rows, cols, best, out) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SEARCH);
        return -1;
    }
    nn_scale_weights(*dico, oper, rows, NN_NO_SOLUTION, *out);
    if (out->nb_sol == 0)
        out->weight[0] = NN_NO_SOLUTION;
    return 0;
}

int nnadaptn(const VekError* error, stt_nn* nn, int mode, const stt_oper* oper, const uint32_t* bitmap, int rows,
             int cols, const char16_t* code, uint8_t attr)
{
    const stt_dico* dico = exact_dictionary(nn, mode, rows, cols);
    if (!dico)
        return -1;
    nnadapt(error, dico->ocrdata.get(), oper, bitmap, rows, cols, code, attr);
    return 0;
}

int nndivacc(int firstRow, int endRow, const uint32_t* bitmap, int rows, int cols, int* split, int* body, int* least)
{
    if (rows < 8) {
        *split = *body = 0;
        *least = cols;
        return 0;
    }
    const int wpr = words(cols);
    std::vector<int> total(static_cast<size_t>(rows)), strokes(total), left(total), right(total);
    int empty = 0;
    if (schorizo(0, bitmap, 0, rows, 0, cols, wpr, total.data(), strokes.data(), left.data(), right.data(), &empty) < 0)
        return -1;
    firstRow = std::max(firstRow, 0), endRow = std::min(endRow, rows);
    int r = -1, minimum = cols + 1;
    for (int j = firstRow; j < endRow; ++j) {
        const int weighed = strokes[size_t(j)] >= 2 ? 2 * total[size_t(j)] : total[size_t(j)];
        if (weighed <= minimum)
            minimum = weighed, r = j;
    }
    *least = minimum;
    if (r < 0) {
        *split = *body = 0;
        return 0;
    }
    auto black = [&](int y) { return y >= 0 && y < rows && total[size_t(y)] > 0; };
    auto first_black_after = [&](int y) {
        for (int k = y + 1; k < rows; ++k)
            if (black(k))
                return k;
        return rows;
    };
    int candidate = r;
    if (!black(r)) {
        *body = first_black_after(r);
    } else if (black(r + 1)) {
        *split = *body = r + 1;
        return 0;
    } else {
        *body = first_black_after(r + 1);
        candidate = r + 1;
    }
    *split = 1;
    for (int k = candidate; k >= 1; --k)
        if (black(k)) {
            *split = k + 1;
            break;
        }
    return 0;
}

int nncutacc(const uint32_t* bitmap, int rows, int cols)
{
    if (cols <= 0)
        return 1;
    const int first = rows / 8, end = 3 * rows / 8, wpr = words(cols);
    if (end <= first)
        return 1;
    for (int y = first; y < end; ++y) {
        bool white = true;
        for (int k = 0; k < wpr && white; ++k)
            white = bitmap[size_t(y) * wpr + k] == 0;
        if (white)
            return 1;
    }
    return 0;
}

int nnaccpos(const stt_nn* nn, int code, int left, int right, int cols, int* penalty)
{
    *penalty = 0;
    if (code >= NN_CHARSET_PLANE || code < 0 || cols == 0 || !nn || !nn->topo_data2)
        return -1;
    // Rows past the stored accent table hold no accent ranges: nothing to measure against.
    if (code >= NN_ACCENT_ROWS)
        return 0;
    const int8_t* row = reinterpret_cast<const int8_t*>(nn->topo_data2) + 6 * code;
    auto outside = [](int v, int lo, int hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; };
    const int L = left * 32 / cols, R = right * 32 / cols, D = (right - left) * 32 / cols;
    *penalty = outside(L, row[0], row[1]) + outside(R, row[2], row[3]) + outside(D, row[4], row[5]);
    return 0;
}
