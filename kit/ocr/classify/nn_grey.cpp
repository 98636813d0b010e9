// The grey family of the template classifier: the same readings as the bitonal strategy with the
// blob's grey raster beside its bitmap. Pixels of grey value 128 are doubtful and stay out of every
// distance; light rows at the top or bottom of the box are cut off for a second reading; the row
// where an accent ends is found from the grey ink.
#include "nn_accent.h"
#include "nn_chrset.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_normalise.h"
#include "nn_planes.h"
#include "nn_strategy_steps.h"
#include "nn_strokes.h"
#include "vek_logger.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MODE_FLAGS = 3;
constexpr int MAX_SHRINK = 4;
constexpr int CODE_SCALING = 3;
constexpr int CODE_SEARCH = 4;
constexpr int CODE_SCALE = 66;
constexpr int CODE_NESTED = 84;
constexpr int CODE_ACCENT_PATH = 85;
constexpr int CODE_REDUCTION = 88;
constexpr int GREY_DARK = 128;
constexpr uint8_t GREY_DOUBTFUL = 128;
constexpr int LIGHT_RAISE = 32;
constexpr int SMALL_SIDE = 13;

int words(int width) { return (width + 31) / 32; }


// Strokes adjusted by the template's size in the blob's orientation.
void adjust_strokes(uint32_t* sample, int th, int tw)
{
    if (th < SMALL_SIDE && tw < SMALL_SIDE)
        return;
    if (tw > 16 || th > 20)
        nnstrok2(sample, th, tw);
    else
        nnstrok1(sample, th, tw);
}

void raise_weight(int& w) { w = w > NN_WORST_KEPT - LIGHT_RAISE ? NN_WORST_KEPT : w + LIGHT_RAISE; }

bool descender(const std::u16string& s)
{
    return s.size() == 1 && (s[0] == 'g' || s[0] == 'j' || s[0] == 'p' || s[0] == 'q' || s[0] == 'y' ||
                             s[0] == NN_CODE_DOTLESS_J);
}

bool starts_with_descender(const std::u16string& s) { return !s.empty() && descender(s.substr(0, 1)); }

bool any_dark(const uint8_t* grey, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (grey[i] < GREY_DARK)
            return true;
    return false;
}

// The grey bytes of a part's box, packed with the part's own width as row stride.
std::vector<uint8_t> part_raster(const uint8_t* grey, int width, int firstRow, int endRow, int left, int right)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(endRow - firstRow) * size_t(right - left));
    for (int y = firstRow; y < endRow; ++y)
        out.insert(out.end(), grey + size_t(y) * width + left, grey + size_t(y) * width + right);
    return out;
}

} // namespace

int nndivacc_grey(const uint8_t* grey, int rows, int width, int* accentEnd, int* bodyStart, int* leastInk)
{
    if (rows < 8) {
        *accentEnd = *bodyStart = 0;
        *leastInk = width;
        return 0;
    }
    std::vector<long> ink(static_cast<size_t>(rows), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            ink[size_t(y)] += 255 - grey[size_t(y) * width + x];
    long least = 255L * width + 255;
    int divide = rows / 8;
    for (int j = rows / 8; j < 3 * rows / 8; ++j)
        if (ink[size_t(j)] <= least)
            least = ink[size_t(j)], divide = j;
    *leastInk = int(std::min<long>(least, 0x7FFFFFFF));
    *bodyStart = rows;
    for (int y = divide + 1; y < rows; ++y)
        if (ink[size_t(y)] > 0) {
            *bodyStart = y;
            break;
        }
    *accentEnd = 1;
    for (int y = divide; y >= 1; --y)
        if (ink[size_t(y)] > 0) {
            *accentEnd = y + 1;
            break;
        }
    return 0;
}

int ngognitn(const VekError* error, stt_nn* nn, const uint8_t* charset, int mode, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    *out = stt_nnblob{};
    const int wpr = words(width);
    std::vector<uint32_t> clean(bitmap, bitmap + size_t(rows) * wpr);
    clean.push_back(0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[size_t(y) * width + x] == GREY_DOUBTFUL)
                clean[size_t(y) * wpr + x / 32] &= ~(0x80000000u >> (x % 32));
    std::vector<uint32_t> sample(NN_MAX_ROWS + 1, 0), second(NN_MAX_ROWS + 1, 0), mask(NN_MAX_ROWS + 1, 0);
    int body = -1;
    for (int d = 0; d < nn->nb_dico; ++d) {
        const stt_dico& dico = nn->dico[d];
        if (!dico.ocrdata || (dico.type & ~MODE_FLAGS) != mode)
            continue;
        const int th = dico.rotate ? dico.width : dico.height, tw = dico.rotate ? dico.height : dico.width;
        const int fits = oper->hand ? nnognith(rows, width, a, b, &dico) : nnognitp(rows, width, a, b, &dico);
        if (!fits || MAX_SHRINK * tw < width || MAX_SHRINK * th < rows || dico.height > NN_MAX_ROWS ||
            dico.width > NN_MAX_PROTO_WIDTH || th > NN_MAX_ROWS || tw > NN_MAX_ROWS)
            continue;
        std::fill(sample.begin(), sample.end(), 0u);
        std::fill(second.begin(), second.end(), 0u);
        if (expnavv(bitmap, uint16_t(rows), uint16_t(width), sample.data(), uint16_t(th), uint16_t(tw)) < 0 ||
            expnavv(clean.data(), uint16_t(rows), uint16_t(width), second.data(), uint16_t(th), uint16_t(tw)) < 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SCALE);
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SCALING);
            return -1;
        }
        adjust_strokes(sample.data(), th, tw);
        adjust_strokes(second.data(), th, tw);
        for (int y = 0; y < th; ++y)
            mask[size_t(y)] = sample[size_t(y)] ^ second[size_t(y)];
        if (dico.rotate) {
            nnrotate(sample.data(), th, tw);
            nnrotate(mask.data(), th, tw);
        }
        stt_nnblob found;
        found.nb_sol = NN_MAX_SOL;
        int best = -1;
        if (nnrecogn(error, dico.ocrdata.get(), oper, sample.data(), mask.data(), dico.height, dico.width, &best,
                     &found) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_SEARCH);
            return -1;
        }
        if (found.nb_sol == 0)
            continue;
        nn_scale_weights(dico, oper, rows, NN_NO_SOLUTION, found);
        nn_split_l_middle_dot(&found);
        if (mode == NN_MODE_WHOLE) {
            const nn_accent_split split = [&] {
                if (body < 0) {
                    int end = 0, least = 0;
                    nndivacc_grey(grey, rows, width, &end, &body, &least);
                }
                return body;
            };
            if (nn_whole_checks(error, nn, charset, oper, rows, width, split, found) != 0)
                return -1;
        }
        nn_merge_into(out, found);
    }
    return 0;
}

int ngognito(const VekError* error, stt_nn* nn, const uint8_t* charset, int, int mode, const stt_oper* oper, int a,
             int b, const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    if (ngognitn(error, nn, charset, mode, oper, a, b, grey, bitmap, rows, width, out) != 0)
        return -1;
    const size_t n = size_t(rows) * size_t(width);
    size_t firstDark = n, lastDark = 0;
    for (size_t i = 0; i < n; ++i)
        if (grey[i] < GREY_DARK) {
            firstDark = std::min(firstDark, i);
            lastDark = i;
        }
    if (firstDark == n || width < 1)
        return 0;
    const int top = int(firstDark / size_t(width));
    const int bottom = int((n - 1 - lastDark) / size_t(width));
    if (top + bottom == 0 || top + bottom >= rows)
        return 0;
    stt_nnblob second;
    if (ngognitn(error, nn, charset, mode, oper, a, b, grey + size_t(top) * width, bitmap + size_t(top) * words(width),
                 rows - top - bottom, width, &second) != 0)
        return -1;
    if (second.nb_sol == 0)
        return 0;
    for (int i = 0; i < second.nb_sol; ++i)
        second.top[i] = top, second.bottom[i] = bottom;
    if (bottom > 0 && out->nb_sol > 0) {
        // A light bottom row under a descender reading is the descender itself: the cut reading
        // loses its advantage.
        for (int i = 0; i < out->nb_sol; ++i)
            if (out->weight[i] <= second.weight[0] && descender(out->solution(i))) {
                for (int k = 0; k < second.nb_sol; ++k)
                    raise_weight(second.weight[k]);
                break;
            }
        for (int i = 0; i < out->nb_sol; ++i) {
            const std::u16string s = out->solution(i);
            if (starts_with_descender(s))
                continue;
            bool inSecond = false;
            for (int k = 0; k < second.nb_sol && !inSecond; ++k)
                inSecond = second.solution(k) == s;
            if (inSecond)
                raise_weight(out->weight[i]);
            if (s == u"?" || s == u"!")
                raise_weight(out->weight[i]);
        }
    }
    nn_merge_into(out, second);
    return 0;
}

int ngognito_light(const VekError* error, stt_nn* nn, const uint8_t* charset, int unused, const stt_oper* oper, int a,
                   int b, const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    return ngognito(error, nn, charset, unused, NN_MODE_LIGHT, oper, a, b, grey, bitmap, rows, width, out);
}

int ngognitb(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    *out = stt_nnblob{};
    if (2 * rows > 3 * a)
        a *= 2;
    else if (2 * rows <= a)
        a /= 2, b /= 2;
    const int piece = b + b / 2;
    const int f = piece > 0 ? (width + piece - 1) / piece : 1;
    if (f <= 1) {
        if (ngognitn(error, nn, charset, NN_MODE_PIECE, oper, a, b, grey, bitmap, rows, width, out) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
            return -1;
        }
        return 0;
    }
    const int step = (width + f - 1) / f;
    std::vector<std::pair<int, int>> pieces;
    for (int i = 0; i < f; ++i)
        pieces.emplace_back(i * step, std::min((i + 1) * step, width));
    return nn_read_equal_pieces(error, nn, charset, oper, a, b, bitmap, rows, width, pieces, out);
}

int ngognita(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    *out = stt_nnblob{};
    int split = 0, body = 0, least = 0;
    nndivacc(rows / 8, 3 * rows / 8, bitmap, rows, width, &split, &body, &least);
    if (4 * least > width) {
        nndivacc(1, 3 * rows / 8, bitmap, rows, width, &split, &body, &least);
        if (least > 0)
            return 0;
    }
    if (2 * body > rows || body >= rows)
        return 0;
    const int wpr = words(width);
    const size_t area = size_t(rows) * size_t(wpr) + 1;
    std::vector<uint32_t> bodyBits(area, 0), accentBits(area, 0);
    int bodyLeft = 0, bodyRight = 0;
    const uint32_t* bb = nnredwid(bitmap + size_t(body) * wpr, rows - body, width, bodyBits.data(), &bodyLeft, &bodyRight);
    if (!bb) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_REDUCTION);
        return -1;
    }
    const std::vector<uint8_t> bodyGrey = part_raster(grey, width, body, rows, bodyLeft, bodyRight);
    if (!any_dark(bodyGrey.data(), bodyGrey.size()))
        return 0;
    stt_nnblob bodyList;
    if (ngognito(error, nn, charset, 0, NN_MODE_WHOLE, oper, a, b, bodyGrey.data(), bb, rows - body,
                 bodyRight - bodyLeft, &bodyList) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return -1;
    }
    if (bodyList.nb_sol == 0)
        return 0;
    auto body_only = [&](bool filter) {
        if (filter)
            nnfltsol(charset, 0, &bodyList);
        nn_body_penalty(&bodyList, rows, body);
        *out = bodyList;
        return 0;
    };
    if (split < 2)
        return body_only(false);
    int accentLeft = 0, accentRight = 0;
    const uint32_t* ab = nnredwid(bitmap, split, width, accentBits.data(), &accentLeft, &accentRight);
    if (!ab) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_REDUCTION);
        return -1;
    }
    const std::vector<uint8_t> accentGrey = part_raster(grey, width, 0, split, accentLeft, accentRight);
    if (!any_dark(accentGrey.data(), accentGrey.size()))
        return 0;
    if (accentLeft >= bodyRight || 4 * accentLeft > 3 * width || 3 * (width - accentRight) > 2 * width)
        return body_only(false);
    stt_nnblob accents;
    if (ngognitn(error, nn, charset, NN_MODE_ACCENT, oper, NN_ACCENT_TARGET_ROWS, NN_ACCENT_TARGET_COLUMNS,
                 accentGrey.data(), ab, split, accentRight - accentLeft, &accents) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return -1;
    }
    if (accents.nb_sol == 0)
        return body_only(true);
    const int joined = nn_join_accents(
        error, nn, charset, bodyList, accents, split, accentLeft, accentRight, width, false, rows, body, out);
    if (joined != 0)
        return joined < 0 ? -1 : body_only(true);
    return 0;
}

int ngognitm(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out)
{
    if (nn_read_before_dictionaries(charset, oper, rows, width, out))
        return 0;
    auto nested = [&](int status) {
        if (status != 0)
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return status;
    };
    if (10 * width > 21 * rows)
        return nn_read_wide_blob(
            [&](stt_nnblob* into) {
                return nested(ngognitn(error, nn, charset, NN_MODE_WIDE, oper, NN_WIDE_ROWS, NN_WIDE_COLUMNS, grey,
                    bitmap, rows, width, into));
            },
            [&](stt_nnblob* into) {
                return nested(ngognitb(
                    error, nn, charset, oper, NN_PIECE_ROWS, NN_PIECE_COLUMNS, grey, bitmap, rows, width, into));
            },
            out);
    // Slant normalisation has no grey form.
    if (oper->options & NN_OPTION_SLANT)
        return -1;
    auto accent_path = [&](stt_nnblob* into) {
        if (ngognita(error, nn, charset, oper, a, b, grey, bitmap, rows, width, into) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_ACCENT_PATH);
            return -1;
        }
        return 0;
    };
    return nn_read_accents_and_whole(
        charset, oper, bitmap, rows, width,
        [&](stt_nnblob* into) {
            return nested(ngognito(error, nn, charset, 0, NN_MODE_WHOLE, oper, a, b, grey, bitmap, rows, width, into));
        },
        accent_path, [](const stt_nnblob&) { return false; }, out);
}
