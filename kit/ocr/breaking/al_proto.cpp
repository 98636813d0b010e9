// Character output: every part of a word's chosen chain cut again, looked up in the shape
// library and taught to it when the library does not know it as well, its strokes measured,
// and handed to the line's callback.
#include "al_reco.h"

#include "al_solutions.h"

#include <algorithm>

namespace al {

namespace {

constexpr int MAX_ROWS = 120;
constexpr int MAX_PADDED_WORDS = 256;
constexpr int PAD = 2;
constexpr int BLACK_SQUARE_PENALTY = 16;

// The mean horizontal run of the ink (stroke thickness) and the share of ink in the box
// (boldness), each as one byte.
void strokes(const Bits& b, uint8_t* thickness, uint8_t* boldness)
{
    long runs = 0, ink = 0;
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y)) {
                ++ink;
                if (!b.at(x - 1, y))
                    ++runs;
            }
    *thickness = uint8_t(runs ? std::min<long>(255, (ink + runs / 2) / runs) : 0);
    const long area = long(b.rows) * b.width;
    *boldness = uint8_t(area ? std::min<long>(255, 255 * ink / area) : 0);
}

// A reading "rn" also reads "m": the two characters' boxes joined into one.
void add_m_for_rn(stt_alblob& list)
{
    stt_alblob added;
    for (int k = 0; k < std::min(list.nb_sol, MAX_SOL); ++k) {
        const std::u16string t = list.solution(k);
        const size_t at = t.find(u"rn");
        if (at == std::u16string::npos)
            continue;
        std::u16string m = t;
        m.erase(at, 1);
        m[at] = u'm';
        if (find_reading(list, m) >= 0 || find_reading(added, m) >= 0)
            continue;
        if (!append_reading(added, m, list.sol_weight[k] + 1, 0, 0))
            break;
        const int n = added.nb_sol - 1, to = added.sol_text[n], from = list.sol_text[k];
        for (size_t c = 0; c < m.size(); ++c) {
            const size_t src = c < at ? c : c == at ? at : c + 1;
            added.ch_x[to + int(c)] = list.ch_x[from + int(src)];
            added.ch_w[to + int(c)] = list.ch_w[from + int(src)];
            added.ch_top[to + int(c)] = list.ch_top[from + int(src)];
            added.ch_bottom[to + int(c)] = list.ch_bottom[from + int(src)];
        }
        const int r = from + int(at);
        added.ch_w[to + int(at)] = uint8_t(std::min(255, list.ch_w[r] + list.ch_x[r + 1] + list.ch_w[r + 1]));
        added.ch_top[to + int(at)] = std::min(list.ch_top[r], list.ch_top[r + 1]);
        added.ch_bottom[to + int(at)] = std::max(list.ch_bottom[r], list.ch_bottom[r + 1]);
        added.sol_italic[n] = list.sol_italic[k], added.sol_aux[n] = list.sol_aux[k];
        added.sol_height[n] = list.sol_height[k], added.sol_flag[n] = list.sol_flag[k];
        added.sol_dy_top[n] = list.sol_dy_top[k], added.sol_dy_bottom[n] = list.sol_dy_bottom[k];
    }
    if (added.nb_sol > 0) {
        stt_alblob copy = list;
        aladdsol(copy, added, list);
    }
}

} // namespace

int vek_al_proto(const VekError* error, Callback callback, void* context, const Recognizers& rec,
                 const LineImage& line, int level, BreakPool& breaks, PartPool& parts)
{
    if (breaks.count() == 0)
        return 0;
    // The chain moves right at every step: no more steps than breaks.
    int steps = 0;
    for (int a = breaks.first(); a >= 0 && breaks[a].next_on_path >= 0 && steps <= breaks.count(); ++steps) {
        const int b = breaks[a].next_on_path;
        if (!breaks.live(b))
            return -1;
        int p = breaks[a].first_part;
        while (p >= 0 && parts[p].brk_end != b)
            p = parts[p].next_part;
        if (p < 0)
            return -1;
        stt_part& P = parts[p];
        if (P.sols.nb_sol == 1 && P.sols.text[0] == 0) {
            breaks[b].gap = int16_t(breaks[b].gap + breaks[a].gap);
            a = b;
            continue;
        }
        Cut cut;
        if (vek_al_part_segm(error, nullptr, line, breaks, a, b, cut) < 0)
            return step_fail(error, CODE_CUT);
        // Nothing but specks: no character, its gap goes to the next one.
        if (cut.bits.width == 0) {
            breaks[b].gap = int16_t(breaks[b].gap + breaks[a].gap);
            a = b;
            continue;
        }
        int top, bottom;
        if (!vek_al_redh(cut.bits, &top, &bottom))
            return step_fail(error, CODE_NO_INK);
        P.top = int16_t(top), P.bottom = int16_t(bottom);
        Bits seg = crop(cut.bits, 0, cut.bits.width, top, bottom);
        int pw = vek_al_part_w(breaks, a, b);
        int factor = 1, halvings = 0;
        while (seg.rows > MAX_ROWS || Bits::wpr(seg.width) * (seg.rows + 2 * PAD) >= MAX_PADDED_WORDS + 1) {
            seg = vek_al_scale(seg);
            pw = (pw + 1) / 2;
            factor *= 2, ++halvings;
        }
        const int L = level + halvings;
        Bits padded(seg.rows + 2 * PAD, seg.width);
        for (int y = 0; y < seg.rows; ++y)
            std::copy(seg.row(y), seg.row(y) + seg.stride(),
                      padded.words.begin() + ptrdiff_t(size_t(y + PAD) * size_t(padded.stride())));
        stt_alblob known;
        known.piece_width = int16_t(pw);
        int key = -1;
        library_seek(error, rec, padded, L, known, &key);
        P.sols.piece_width = int16_t(pw);
        P.sols.scale = uint8_t(factor);
        if (key != -1 && (P.sols.nb_sol == 0 || (!empty_list(known) && known.sol_weight[0] <= P.sols.sol_weight[0]))) {
            // The known prototype stands.
        } else {
            key = -1;
            if (P.sols.nb_sol > 0) {
                if (allowed(rec.charset, u"rn") && allowed(rec.charset, u"m"))
                    add_m_for_rn(P.sols);
                if (parts.count() >= 2 && allowed(rec.charset, u"\u25A0"))
                    vek_al_addamb1(P.sols, u"\u25A0", u"\u25A0", BLACK_SQUARE_PENALTY);
                library_adapt(error, rec, padded, L, P.sols, &key);
            }
        }
        uint8_t thickness = 0, boldness = 0;
        strokes(seg, &thickness, &boldness);
        if (L > 0)
            thickness = uint8_t(thickness * (L + 1));
        else if (L < 0)
            thickness = 0;
        if (callback) {
            if (P.text[0] == 0 && P.sols.nb_sol > 0) {
                const std::u16string first = P.sols.solution(0);
                std::copy(first.begin(), first.end(), P.text);
            }
            if (callback(context, breaks[a].x_right, P.top, breaks[b].x_left, P.bottom, key, P.text, breaks[a].gap,
                         breaks[a].gap_mean, 0, thickness, boldness) != 0)
                return step_fail(error, CODE_CALLBACK);
        }
        a = b;
    }
    return 0;
}

} // namespace al
