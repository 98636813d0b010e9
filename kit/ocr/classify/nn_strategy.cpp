// The bitonal reading strategy of one character: a dot, a wide blob read with the wide
// dictionaries or as equal pieces, slanted or heavy print normalised, a letter whose accent stands
// apart read as body and accent and composed, the whole character, and the filter at the end.
#include "nn_accent.h"
#include "nn_chrset.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_normalise.h"
#include "nn_strategy_steps.h"
#include "vek_logger.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int CODE_NESTED = 84;
constexpr int CODE_ACCENT_PATH = 85;
constexpr int CODE_REDUCTION = 88;
constexpr int CODE_ACCENT_LABEL = 89;
constexpr int LOG_FLAG_TEMPLATES = 0x40;
constexpr uint16_t U_UMLAUT_SMALL = 0x00FC, INVERTED_EXCLAMATION = 0x00A1, GREEK_IOTA = 0x0399;

int words(int width) { return (width + 31) / 32; }


bool accepts_one(const uint8_t* charset, uint16_t c, uint16_t* tested = nullptr)
{
    uint16_t t[2] = {c, 0};
    const bool ok = nn_charset(charset, t) == 1;
    if (tested)
        *tested = t[0];
    return ok;
}


void trace(const VekError* error, const char* text)
{
    if (error && error->logger() && (error->logger()->dumpFlags() & LOG_FLAG_TEMPLATES))
        error->logging(0, vek::SEV_DUMP, 0, text);
}

// The rows first .. end - 1 of a bitmap (a view into it).
const uint32_t* rows_from(const uint32_t* bitmap, int first, int cols) { return bitmap + size_t(first) * words(cols); }

} // namespace

// Accent types of the accent list, with their weights made up of the reading and the proportions.
int nn_accent_weights(const VekError* error, stt_nnblob& accents, int rows, int cols, std::vector<int>& types)
{
    types.assign(size_t(accents.nb_sol), 0);
    for (int i = 0; i < accents.nb_sol; ++i) {
        accents.weight[i] /= 4;
        int type = 0;
        const std::u16string label = accents.solution(i);
        std::vector<uint16_t> l(label.begin(), label.end());
        l.push_back(0);
        if (nnsolacc(l.data(), &type) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_ACCENT_LABEL);
            return -1;
        }
        types[size_t(i)] = type;
        const int r = nnaccrat(type, rows, cols);
        accents.weight[i] = nn_combine_weights(accents.weight[i], std::min(r * r, 255));
    }
    return 0;
}

// Body and accent readings composed into accented characters (one a pair, the first made of equal
// characters kept), at most eight in the list; -1 for a composed code that cannot be placed.
int nn_compose_accents(stt_nn* nn, const uint8_t* charset, const stt_nnblob& body, const stt_nnblob& accents,
                       const std::vector<int>& types, int accentLeft, int accentRight, int cols, bool barBases,
                       int rows, int bodyStart, stt_nnblob* out)
{
    struct Entry {
        uint16_t character;
        int weight, body;
    };
    std::vector<Entry> entries;
    for (int b = 0; b < body.nb_sol; ++b) {
        const std::u16string bt = body.solution(b);
        if (bt.size() != 1)
            continue;
        for (int a = 0; a < accents.nb_sol; ++a) {
            std::vector<uint16_t> bases{bt[0]};
            if (bt[0] == NN_CODE_BAR && barBases)
                bases = {NN_CODE_BAR, 'I', GREEK_IOTA};
            for (uint16_t base : bases) {
                int composed = 0;
                nnaccent(base, types[size_t(a)], &composed);
                uint16_t tested = 0;
                if (base == 'c' && (!composed || !accepts_one(charset, uint16_t(composed)))) {
                    base = 'e';
                    nnaccent(base, types[size_t(a)], &composed);
                }
                if (!composed || !accepts_one(charset, uint16_t(composed), &tested))
                    continue;
                int k = 0;
                if (nnaccpos(nn, tested, accentLeft, accentRight, cols, &k) != 0)
                    return -1;
                const int w = nn_combine_weights(nn_combine_weights(body.weight[b], accents.weight[a]), std::min(k * k, 255));
                entries.push_back({uint16_t(composed), w, b});
                uint16_t inverted = 0;
                if (base == NN_CODE_BAR && tested == 'i' && accepts_one(charset, INVERTED_EXCLAMATION, &inverted))
                    entries.push_back({inverted, w, b});
            }
        }
    }
    std::vector<int> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return entries[size_t(x)].weight < entries[size_t(y)].weight; });
    std::vector<bool> marked(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = 0; j < i && !marked[i]; ++j)
            marked[i] = entries[j].character == entries[i].character;
    *out = stt_nnblob{};
    for (size_t k = 0; k < order.size() && k < size_t(NN_MAX_SOL); ++k) {
        const Entry& e = entries[size_t(order[k])];
        if (marked[size_t(order[k])] || e.weight > NN_WORST_KEPT)
            continue;
        const char16_t text[2] = {char16_t(e.character), 0};
        if (!nn_blob_append(out, text, e.weight, body.style[e.body]))
            break;
        const int n = out->nb_sol - 1;
        out->aux[n] = body.aux[e.body];
        out->bottom[n] = body.bottom[e.body];
        out->height[n] = rows - bodyStart;
        out->accent[n] = 1;
        out->top[n] = 0;
    }
    return 0;
}

int nn_join_accents(const VekError* error, stt_nn* nn, const uint8_t* charset, stt_nnblob& body, stt_nnblob& accents,
    int split, int accentLeft, int accentRight, int cols, bool barBases, int rows, int bodyStart, stt_nnblob* out)
{
    std::vector<int> types;
    if (nn_accent_weights(error, accents, split, accentRight - accentLeft, types) != 0)
        return -1;
    if (nn_compose_accents(
            nn, charset, body, accents, types, accentLeft, accentRight, cols, barBases, rows, bodyStart, out)
        != 0)
        return -1;
    if (out->nb_sol == 0)
        return 1;
    if (out->weight[0] >= body.weight[0] + NN_GOOD_ENOUGH) {
        nn_body_penalty(&body, rows, bodyStart);
        stt_nnblob copy = *out;
        nnaddsol(&body, &copy, out);
    }
    return 0;
}

int nnognitb(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out)
{
    *out = stt_nnblob{};
    if (rows == 1) {
        nn_blob_append(out, u"-", 0);
        out->height[0] = 1;
        return 0;
    }
    int h = H, w = W;
    if (2 * rows > 3 * H)
        h = 2 * H;
    else if (2 * rows <= H)
        h = H / 2, w = W / 2;
    const int piece = w + w / 2;
    const int f = piece > 0 ? (cols + piece - 1) / piece : 1;
    if (f <= 1) {
        if (nnognitn(error, nn, charset, NN_MODE_PIECE, oper, h, w, bitmap, rows, cols, out) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
            return -1;
        }
        return 0;
    }
    const int step = cols / f;
    std::vector<std::pair<int, int>> pieces;
    for (int i = 0; i < f; ++i)
        pieces.emplace_back(i * step, i + 1 == f ? cols : (i + 1) * step);
    return nn_read_equal_pieces(error, nn, charset, oper, h, w, bitmap, rows, cols, pieces, out);
}

int nn_read_equal_pieces(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
    const uint32_t* bitmap, int rows, int cols, const std::vector<std::pair<int, int>>& pieces, stt_nnblob* out)
{
    std::vector<uint32_t> cut(size_t(rows) * size_t(words(cols)) + 1, 0);
    uint16_t first = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto [x0, x1] = pieces[i];
        int top = 0, end = 0, width = 0;
        const uint32_t* p = x0 < x1 ? nnsegmt3(x0, x1, bitmap, rows, cols, cut.data(), &top, &end, &width) : nullptr;
        if (!p) {
            *out = stt_nnblob{};
            return 0;
        }
        stt_nnblob part;
        if (nnognitn(error, nn, charset, NN_MODE_PIECE, oper, H, W, p, end - top, width, &part) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
            return -1;
        }
        const uint16_t lead = part.nb_sol > 0 ? part.text[part.offset[0]] : 0;
        if (part.nb_sol == 0 || lead == 'm' || (i > 0 && lead != first)) {
            *out = stt_nnblob{};
            return 0;
        }
        if (i == 0) {
            *out = part;
            first = lead;
        } else {
            out->nb_sol = 1;
            out->weight[0] += part.weight[0];
        }
    }
    out->weight[0] /= int(pieces.size());
    return 0;
}

int nnognita(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out)
{
    *out = stt_nnblob{};
    int split = 0, body = 0, least = 0;
    nndivacc(rows / 8, 3 * rows / 8, bitmap, rows, cols, &split, &body, &least);
    if (4 * least > cols) {
        nndivacc(1, 3 * rows / 8, bitmap, rows, cols, &split, &body, &least);
        if (least > 0)
            return 0;
    }
    if (2 * body > rows || body >= rows)
        return 0;
    const size_t area = size_t(rows) * size_t(words(cols)) + 1;
    std::vector<uint32_t> bodyBits(area, 0), accentBits(area, 0);
    int bodyLeft = 0, bodyRight = 0;
    const uint32_t* b = nnredwid(rows_from(bitmap, body, cols), rows - body, cols, bodyBits.data(), &bodyLeft, &bodyRight);
    if (!b) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_REDUCTION);
        return -1;
    }
    trace(error, "<LOG_NNOGNIT_ACCENT>\n");
    stt_nnblob bodyList;
    if (nnognitn(error, nn, charset, NN_MODE_WHOLE, oper, H, W, b, rows - body, bodyRight - bodyLeft, &bodyList) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return -1;
    }
    auto body_only = [&](bool filter) {
        if (filter)
            nnfltsol(charset, 0, &bodyList);
        nn_body_penalty(&bodyList, rows, body);
        *out = bodyList;
        trace(error, "</LOG_NNOGNIT_ACCENT>\n");
        return 0;
    };
    if (bodyList.nb_sol == 0) {
        trace(error, "</LOG_NNOGNIT_ACCENT>\n");
        return 0;
    }
    if (split <= 1)
        return body_only(false);
    int accentLeft = 0, accentRight = 0;
    const uint32_t* a = nnredwid(bitmap, split, cols, accentBits.data(), &accentLeft, &accentRight);
    if (!a) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_REDUCTION);
        return -1;
    }
    if (accentLeft >= bodyRight || 3 * cols < 4 * accentLeft || 3 * (cols - accentRight) > 2 * cols)
        return body_only(false);
    stt_nnblob accents;
    if (nnognitn(error, nn, charset, NN_MODE_ACCENT, oper, NN_ACCENT_TARGET_ROWS, NN_ACCENT_TARGET_COLUMNS, a, split,
                 accentRight - accentLeft, &accents) != 0) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return -1;
    }
    if (accents.nb_sol == 0)
        return body_only(true);
    const int joined = nn_join_accents(
        error, nn, charset, bodyList, accents, split, accentLeft, accentRight, cols, true, rows, body, out);
    if (joined != 0)
        return joined < 0 ? -1 : body_only(true);
    trace(error, "</LOG_NNOGNIT_ACCENT>\n");
    return 0;
}

int nnognitm(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out)
{
    if (nn_read_before_dictionaries(charset, oper, rows, cols, out))
        return 0;
    auto nested = [&](int status) {
        if (status != 0)
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NESTED);
        return status;
    };
    if (10 * cols > 21 * rows)
        return nn_read_wide_blob(
            [&](stt_nnblob* into) {
                return nested(nnognitn(
                    error, nn, charset, NN_MODE_WIDE, oper, NN_WIDE_ROWS, NN_WIDE_COLUMNS, bitmap, rows, cols, into));
            },
            [&](stt_nnblob* into) {
                return nested(
                    nnognitb(error, nn, charset, oper, NN_PIECE_ROWS, NN_PIECE_COLUMNS, bitmap, rows, cols, into));
            },
            out);
    std::vector<uint32_t> normalised;
    if (oper->options & NN_OPTION_SLANT) {
        normalised.assign(size_t(rows + 2) * size_t((cols + 33) / 32) + 1, 0);
        int r = 0, c = 0;
        if (nnprepr3(error, bitmap, rows, cols, normalised.data(), &r, &c) == 0 && r > 0 && c > 0)
            bitmap = normalised.data(), rows = r, cols = c;
    }
    auto accent_path = [&](stt_nnblob* into) {
        if (nnognita(error, nn, charset, oper, H, W, bitmap, rows, cols, into) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_ACCENT_PATH);
            return -1;
        }
        return 0;
    };
    // A u umlaut from the accent split is read whole as well, however good its reading.
    const auto umlaut
        = [](const stt_nnblob& read) { return read.solution(0) == std::u16string(1, char16_t(U_UMLAUT_SMALL)); };
    return nn_read_accents_and_whole(
        charset, oper, bitmap, rows, cols,
        [&](stt_nnblob* into) {
            return nested(nnognitn(error, nn, charset, NN_MODE_WHOLE, oper, H, W, bitmap, rows, cols, into));
        },
        accent_path, umlaut, out);
}

namespace {

// The bitmap cut to its black box, brought within the scaler's 255 pixels a side; with its grey
// raster cut the same way when there is one.
bool black_box(const uint32_t* bitmap, const uint8_t* grey, int rows, int width, std::vector<uint32_t>& box,
               std::vector<uint8_t>& greyBox, int& boxRows, int& boxWidth)
{
    int top = 0, end = 0;
    if (!nnredhei(bitmap, rows, width, &top, &end))
        return false;
    int left = 0, right = 0;
    nnwridth(bitmap, rows, width, &left, &right);
    const int h = end - top, w = right - left, swpr = words(width), dwpr = words(w);
    std::vector<uint32_t> cut(size_t(h) * size_t(dwpr) + 1, 0);
    // The box's rows cut a word at a time (pixel by pixel it took most of a character's reading
    // outside the classifier's search); pixel by pixel still where ink in a row's last word lies
    // past the width, which the cut refuses.
    int cutTop = 0, cutEnd = 0, cutWidth = 0;
    if (right <= width)
        nnsegmt3(left, right, bitmap + size_t(top) * size_t(swpr), h, width, cut.data(), &cutTop, &cutEnd, &cutWidth);
    else
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = left + x;
                if ((bitmap[size_t(top + y) * swpr + sx / 32] >> (31 - sx % 32)) & 1u)
                    cut[size_t(y * dwpr + x / 32)] |= 0x80000000u >> (x % 32);
            }
    boxRows = h, boxWidth = w;
    const int side = std::max(h, w);
    if (side <= NN_SCALE_MAX_SIDE) {
        box = std::move(cut);
        if (grey) {
            greyBox.assign(size_t(h) * size_t(w), 0);
            for (int y = 0; y < h; ++y)
                std::copy(grey + size_t(top + y) * width + left, grey + size_t(top + y) * width + right,
                          greyBox.begin() + ptrdiff_t(y) * w);
        }
        return true;
    }
    // Larger characters: reduced with their proportions kept before the template scaling (their
    // grey raster is not carried along).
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
    greyBox.clear();
    return true;
}

} // namespace

int nn_read_char(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper,
                 const uint32_t* bitmap, int rows, int width, stt_nnblob* out, const uint8_t* grey)
{
    *out = stt_nnblob{};
    if (!bitmap || rows < 1 || width < 1)
        return -1;
    if (!nn)
        return 0;
    std::vector<uint32_t> box;
    std::vector<uint8_t> greyBox;
    int boxRows = 0, boxWidth = 0;
    if (!black_box(bitmap, grey, rows, width, box, greyBox, boxRows, boxWidth))
        return 0;
    if (!greyBox.empty() && !(oper->options & NN_OPTION_SLANT))
        return ngognitm(error, nn, charset, oper, NN_TARGET_ROWS, NN_TARGET_COLUMNS, greyBox.data(), box.data(),
                        boxRows, boxWidth, out);
    return nnognitm(error, nn, charset, oper, NN_TARGET_ROWS, NN_TARGET_COLUMNS, box.data(), boxRows, boxWidth, out);
}
