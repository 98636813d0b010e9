#include "al_reco.h"

#include "al_filters.h"
#include "al_solutions.h"
#include "al_split.h"
#include "nn_classes.h"
#include "nn_classify.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <optional>

namespace al {

namespace {

constexpr int MAX_PADDED_WORDS = 256; // a padded segment the library and classifier take
constexpr int MAX_SEGMENT_WORDS = 8192;
constexpr int SMALL_SEGMENT_ROWS = 47;
constexpr int MAX_ROWS = 120;
constexpr int PAD = 2;
constexpr int MAX_SEGMENTS = 8;     // pieces the library cuts one part into
constexpr int GREY_DARK = 128;
constexpr int TOPOLOGY_FALLBACK_PENALTY = 64;
constexpr int TOPOLOGY_GOOD = 15;

int padded_words(int rows, int width) { return Bits::wpr(width) * (rows + 2 * PAD); }

// The classifier's list as a solution list: every character of a reading gets an equal share
// of the width and the full height.
void from_template(const stt_nnblob& nb, int width, int rows, stt_alblob& out)
{
    out = stt_alblob{};
    for (int k = 0; k < std::min(nb.nb_sol, NN_MAX_SOL); ++k) {
        const std::u16string t = nb.solution(k);
        if (t.empty())
            continue;
        if (!append_reading(out, t, nb.weight[k], std::min(width, 255 * int(t.size())), rows))
            break;
        const int n = out.nb_sol - 1;
        out.sol_italic[n] = nb.style[k];
        out.sol_aux[n] = nb.aux[k];
        out.sol_height[n] = nb.height[k];
        out.sol_flag[n] = nb.accent[k];
        out.sol_dy_top[n] = nb.top[k];
        out.sol_dy_bottom[n] = nb.bottom[k];
    }
}

Bits padded_of(const Bits& b)
{
    Bits p(b.rows + 2 * PAD, b.width);
    for (int y = 0; y < b.rows; ++y)
        std::copy(b.row(y), b.row(y) + b.stride(), p.words.begin() + ptrdiff_t(size_t(y + PAD) * size_t(p.stride())));
    return p;
}

} // namespace

namespace {

template <typename T>
void append_bytes(std::string& key, const T* data, size_t count)
{
    key.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

bool logging_dumps(const VekError* error)
{
    const VekLogger* logger = error ? error->logger() : nullptr;
    return logger && logger->dumpFlags() != 0;
}

} // namespace

const ReadingMemo::PartReading* ReadingMemo::part(const std::string& key) const
{
    const auto it = parts_.find(key);
    return it == parts_.end() ? nullptr : &it->second;
}

const ReadingMemo::Segmentation* ReadingMemo::segmentation(const std::string& key) const
{
    const auto it = segmentations_.find(key);
    return it == segmentations_.end() ? nullptr : &it->second;
}

void ReadingMemo::keep(std::string key, const PartReading& r)
{
    if (parts_.size() < MAX_KEPT)
        parts_.emplace(std::move(key), r);
}

void ReadingMemo::keep(std::string key, Segmentation s)
{
    if (segmentations_.size() < MAX_KEPT)
        segmentations_.emplace(std::move(key), std::move(s));
}

std::string ReadingMemo::part_key(const stt_oper& oper, int H, int light, int dropBullets, const Cut& cut)
{
    const int sizes[] = {oper.flags, oper.resolution, oper.narrow_ok,  oper.seek_level, int(oper.hand),       H,
                         light,      dropBullets,     cut.bits.rows,   cut.bits.width,  int(cut.grey.size())};
    std::string key;
    key.reserve(sizeof sizes + cut.bits.words.size() * sizeof(uint32_t) + cut.grey.size());
    append_bytes(key, sizes, std::size(sizes));
    append_bytes(key, cut.bits.words.data(), cut.bits.words.size());
    append_bytes(key, cut.grey.data(), cut.grey.size());
    return key;
}

std::string ReadingMemo::segmentation_key(const Bits& padded)
{
    const int sizes[] = {padded.rows, padded.width};
    std::string key;
    key.reserve(sizeof sizes + padded.words.size() * sizeof(uint32_t));
    append_bytes(key, sizes, std::size(sizes));
    append_bytes(key, padded.words.data(), padded.words.size());
    return key;
}

namespace {

// The readings as the shape library keeps them, and back: the same record of up to eight
// readings with their character planes.
::stt_alblob to_library(const stt_alblob& s)
{
    ::stt_alblob r;
    std::memset(&r, 0, sizeof r);
    r.count = std::clamp(s.nb_sol, 0, MAX_SOL);
    for (int i = 0; i < SOL_TEXT; ++i) {
        r.text[i] = s.text[i];
        r.dx[i] = uint8_t(s.ch_x[i]);
        r.cwidth[i] = s.ch_w[i], r.top[i] = s.ch_top[i], r.bottom[i] = s.ch_bottom[i];
    }
    for (int k = 0; k < MAX_SOL; ++k) {
        r.item(::stt_alblob::OFFSET, k) = s.sol_text[k];
        r.item(::stt_alblob::WEIGHT, k) = s.sol_weight[k];
        r.item(::stt_alblob::ITALIC, k) = s.sol_italic[k];
        r.item(::stt_alblob::UNUSED, k) = s.sol_aux[k];
        r.item(::stt_alblob::SIZE_A, k) = s.sol_height[k];
        r.item(::stt_alblob::SIZE_B, k) = s.sol_flag[k];
        r.item(::stt_alblob::DY1, k) = s.sol_dy_top[k];
        r.item(::stt_alblob::DY2, k) = s.sol_dy_bottom[k];
    }
    r.width = s.piece_width;
    r.flag = s.scale;
    return r;
}

stt_alblob from_library(const ::stt_alblob& r)
{
    stt_alblob s;
    s.nb_sol = std::clamp(int(r.count), 0, MAX_SOL);
    for (int i = 0; i < SOL_TEXT; ++i) {
        s.text[i] = r.text[i];
        s.ch_x[i] = int8_t(r.dx[i]);
        s.ch_w[i] = r.cwidth[i], s.ch_top[i] = r.top[i], s.ch_bottom[i] = r.bottom[i];
    }
    for (int k = 0; k < MAX_SOL; ++k) {
        s.sol_text[k] = std::clamp(int(r.item(::stt_alblob::OFFSET, k)), 0, SOL_TEXT - 1);
        s.sol_weight[k] = k < s.nb_sol ? std::clamp(int(r.item(::stt_alblob::WEIGHT, k)), 0, NO_READING) : NO_READING;
        s.sol_italic[k] = r.item(::stt_alblob::ITALIC, k);
        s.sol_aux[k] = r.item(::stt_alblob::UNUSED, k);
        s.sol_height[k] = r.item(::stt_alblob::SIZE_A, k);
        s.sol_flag[k] = r.item(::stt_alblob::SIZE_B, k);
        s.sol_dy_top[k] = r.item(::stt_alblob::DY1, k);
        s.sol_dy_bottom[k] = r.item(::stt_alblob::DY2, k);
    }
    s.piece_width = r.width;
    s.scale = r.flag;
    return s;
}

} // namespace

int library_seek(const VekError* error, const Recognizers& rec, const Bits& padded, int level, stt_alblob& out,
                 int* key)
{
    *key = -1;
    out.nb_sol = 0;
    if (!rec.shapes)
        return 0;
    std::optional<boost::shared_lock<boost::shared_mutex>> hold;
    if (rec.reader)
        hold.emplace(*rec.reader);
    ::stt_alblob found;
    std::memset(&found, 0, sizeof found);
    if (alprseek(error, rec.shapes, padded.words.data(), padded.rows, padded.width, level, &found, key) < 0)
        return step_fail(error, CODE_SEEK);
    if (*key < 0)
        return 0;
    stt_alblob list = from_library(found);
    list.piece_width = out.piece_width;
    list.scale = out.scale;
    out = list;
    return 0;
}

bool library_adapt(const VekError* error, const Recognizers& rec, const Bits& padded, int level,
                   const stt_alblob& sols, int* key)
{
    *key = -1;
    if (!rec.shapes || empty_list(sols))
        return false;
    ::stt_alblob taught = to_library(sols);
    std::optional<boost::lock_guard<boost::mutex>> write;
    if (rec.writer)
        write.emplace(*rec.writer);
    if (alpradap(error, rec.reader, rec.shapes, padded.words.data(), padded.rows, padded.width, level, &taught, key) < 0)
        return step_fail(error, CODE_ADAPT), false;
    return true;
}

namespace {

// The library's segmentation of a padded bitmap of w columns: the segments' keys, rows above
// and below, widths and readings. 0, or -1.
int library_segments(const VekError* error, const Recognizers& rec, const Bits& padded, int w,
                     ReadingMemo::Segmentation& out)
{
    uint8_t count = 0;
    int keys[MAX_SEGMENTS] = {}, tops[MAX_SEGMENTS] = {}, bottoms[MAX_SEGMENTS] = {}, widths[MAX_SEGMENTS] = {};
    std::optional<boost::shared_lock<boost::shared_mutex>> hold;
    if (rec.reader)
        hold.emplace(*rec.reader);
    if (alprsegm(error, rec.shapes, padded.words.data(), padded.rows, w, &count, keys, tops, bottoms, widths) < 0)
        return -1;
    out = ReadingMemo::Segmentation{};
    out.count = std::min<int>(count, MAX_SEGMENTS);
    out.keys.assign(keys, keys + out.count);
    out.tops.assign(tops, tops + out.count);
    out.bottoms.assign(bottoms, bottoms + out.count);
    out.widths.assign(widths, widths + out.count);
    for (int i = 0; i < out.count; ++i) {
        ::stt_alblob found;
        std::memset(&found, 0, sizeof found);
        if (alprsegm_get_solution(error, rec.shapes, keys[i], &found) < 0)
            return -1;
        out.sols.push_back(from_library(found));
    }
    return 0;
}

} // namespace

int vek_al_part_prsegm(const VekError* error, const Recognizers& rec, const Bits& bits, int dx, BreakPool& breaks,
                       int b, PartPool& parts, ReadingMemo* memo)
{
    const int w = bits.width;
    if (!rec.shapes || bits.rows <= 0 || w <= 0 || !breaks.live(b) || breaks[b].first_part < 0)
        return 0;
    const int top = std::max(0, int(parts[breaks[b].first_part].top));
    const int bottom = std::min(bits.rows, int(parts[breaks[b].first_part].bottom));
    const int h = bottom - top;
    if (h <= 0 || padded_words(h, w) > MAX_PADDED_WORDS)
        return 0;
    // Every column of the ink rows must hold ink: a blank column is a gap the breaks already
    // stand in.
    std::vector<uint32_t> columns(size_t(bits.stride()), 0u);
    for (int y = top; y < bottom; ++y)
        for (int i = 0; i < bits.stride(); ++i)
            columns[size_t(i)] |= bits.row(y)[i];
    for (int x = 0; x < w; ++x)
        if (!((columns[size_t(x / 32)] >> (31 - x % 32)) & 1u))
            return 0;
    const Bits padded = padded_of(crop(bits, 0, w, top, bottom));
    if (logging_dumps(error))
        memo = nullptr;
    std::string key;
    ReadingMemo::Segmentation fresh;
    const ReadingMemo::Segmentation* answer = nullptr;
    if (memo) {
        key = ReadingMemo::segmentation_key(padded);
        answer = memo->segmentation(key);
    }
    if (!answer) {
        if (library_segments(error, rec, padded, w, fresh) < 0)
            return -1;
        if (memo)
            memo->keep(key, fresh);
        answer = &fresh;
    }
    const int count = answer->count;
    if (count == 0)
        return 0;
    const std::vector<int>& tops = answer->tops;
    const std::vector<int>& bottoms = answer->bottoms;
    const std::vector<int>& widths = answer->widths;
    const std::vector<stt_alblob>& sols = answer->sols;
    const int E = breaks.next(b);
    const int rows = bits.rows;
    int left = b, column = breaks[b].x_right + dx;
    // Segments come from the right end: the last index is the leftmost.
    for (int i = count - 1; i >= 0; --i) {
        int end = E;
        if (i > 0) {
            column += widths[i];
            end = breaks.alloc(E);
            if (end < 0)
                return out_of_memory(error, CODE_RECORD);
            stt_albreak& Y = breaks[end];
            Y.x_left = Y.x_right = int16_t(std::min(column, int(breaks[E].x_left)));
            Y.margin_before.assign(size_t(rows), 0);
            Y.margin_after.assign(size_t(rows), 0);
            Y.cost = NO_READING;
        }
        const int z = parts.alloc();
        if (z < 0)
            return out_of_memory(error, CODE_RECORD);
        stt_part& Z = parts[z];
        Z.brk_start = left, Z.brk_end = end;
        Z.sols = sols[size_t(i)];
        Z.top = int16_t(top + tops[i]), Z.bottom = int16_t(bottom - bottoms[i]);
        Z.key_pro = -1;
        Z.weight = Z.sols.sol_weight[0];
        for (int k = 0; k < Z.sols.nb_sol; ++k) {
            const std::u16string t = Z.sols.solution(k);
            if (t.empty())
                return -1;
            for (size_t c = 0; c < t.size() && size_t(Z.sols.sol_text[k]) + c < size_t(SOL_TEXT); ++c) {
                uint8_t& cb = Z.sols.ch_bottom[size_t(Z.sols.sol_text[k]) + c];
                cb = uint8_t(std::min(int(cb), std::max(0, Z.bottom - Z.top)));
            }
        }
        Z.next_part = breaks[left].first_part;
        breaks[left].first_part = z;
        ++breaks[left].nb_parts;
        left = end;
    }
    return 1;
}

int vek_al_topolo(const Recognizers& rec, std::u16string& first, std::u16string& second, int height, int dtop,
                  int dbottom)
{
    const auto topolo = vek_stages().vek_nn_topolo;
    if (first.empty() || second.empty() || !topolo)
        return 0;
    // Scored for every pair of readings of every touching pair: short texts are handed over from
    // the stack, not from two arrays made each time.
    auto score = [&](const std::u16string& a, const std::u16string& b) {
        constexpr size_t ROOM = 32;
        std::array<uint16_t, ROOM> xs, ys;
        std::vector<uint16_t> xl, yl;
        const auto terminated = [](const std::u16string& t, std::array<uint16_t, ROOM>& room,
                                   std::vector<uint16_t>& spill) {
            if (t.size() < ROOM) {
                std::copy(t.begin(), t.end(), room.begin());
                room[t.size()] = 0;
                return room.data();
            }
            spill.assign(t.begin(), t.end());
            spill.push_back(0);
            return spill.data();
        };
        uint16_t* x = terminated(a, xs, xl);
        uint16_t* y = terminated(b, ys, yl);
        int s = 0;
        return topolo(rec.nn, x, y, height, dtop, dbottom, &s) < 0 ? -1 : s;
    };
    int s = score(first, second);
    if (s < 0 || s <= TOPOLOGY_GOOD)
        return std::max(s, 0);
    // A raised "o" read as a degree sign.
    if (first == u"o" && allowed(rec.charset, u"\u00B0")) {
        const int d = score(u"\u00B0", second);
        if (d >= 0 && d + TOPOLOGY_FALLBACK_PENALTY < s)
            s = d + TOPOLOGY_FALLBACK_PENALTY, first.assign(1, u'\u00B0');
    } else if (second == u"o" && allowed(rec.charset, u"\u00B0")) {
        const int d = score(first, u"\u00B0");
        if (d >= 0 && d + TOPOLOGY_FALLBACK_PENALTY < s)
            s = d + TOPOLOGY_FALLBACK_PENALTY, second.assign(1, u'\u00B0');
    } else {
        // A raised digit (an exponent, a footnote) stands where a raised symbol does.
        const auto digit = [](const std::u16string& t) { return t.size() == 1 && t[0] >= u'1' && t[0] <= u'9'; };
        const int d = digit(first) ? score(u"\u2122", second) : digit(second) ? score(first, u"\u2122") : -1;
        if (d >= 0 && d + TOPOLOGY_FALLBACK_PENALTY < s)
            s = d + TOPOLOGY_FALLBACK_PENALTY;
    }
    return s;
}

int vek_al_typo1_char(const Recognizers& rec, int limit, stt_alblob& A, stt_alblob& B, stt_alblob& out, int gap,
                      int aTop, int aBottom, int bTop, int bBottom, int top, int bottom)
{
    out = stt_alblob{};
    if (A.scale == 0)
        A.scale = 1;
    if (B.scale == 0)
        B.scale = 1;
    if (empty_list(A))
        return 0;
    stt_alblob work;
    for (int i = 0; i < std::min(A.nb_sol, MAX_SOL); ++i)
        for (int j = 0; j < std::min(B.nb_sol, MAX_SOL); ++j) {
            const int at = aTop + A.sol_dy_top[i] * A.scale, ab = aBottom - A.sol_dy_bottom[i] * A.scale;
            const int bt = bTop + B.sol_dy_top[j] * B.scale, bb = bBottom - B.sol_dy_bottom[j] * B.scale;
            const int height = std::max(1, std::max(ab, bb) - std::min(at, bt));
            std::u16string a = A.solution(i), b = B.solution(j);
            const int T0 = vek_al_topolo(rec, a, b, height, at - bt, bb - ab) +
                           (gap <= 0 && marks_only(a) && marks_only(b) ? MARKS_TOUCHING : 0);
            int P = 0, N = 0;
            for (int v : {A.sol_italic[i], B.sol_italic[j]})
                (v > 0 ? P : N) += std::abs(v);
            const int T = std::min(T0 + std::min(P, N) / 4, NO_READING);
            const long long Q = (256LL - A.sol_weight[i]) * (256LL - B.sol_weight[j]) * (256LL - T);
            if (Q < 131072)
                continue;
            const int w = int(256 - Q / 65536);
            if (int(a.size()) >= limit)
                return -1;
            if (int(a.size() + b.size()) >= limit)
                b.resize(size_t(limit - 1) - a.size());
            stt_alblob one;
            if (!append_reading(one, a + b, w, 0, 0))
                continue;
            const int ai = A.sol_text[i], bi = B.sol_text[j];
            for (size_t c = 0; c < a.size() + b.size(); ++c) {
                const bool fromA = c < a.size();
                const int src = fromA ? ai + int(c) : bi + int(c - a.size());
                const stt_alblob& S = fromA ? A : B;
                one.ch_x[c] = int8_t(S.ch_x[src] + (!fromA && c == a.size() ? gap : 0));
                one.ch_w[c] = S.ch_w[src];
                int t = S.ch_top[src], btm = S.ch_bottom[src];
                if (fromA && at > bt)
                    t += at - bt, btm += at - bt;
                if (!fromA && bt > at)
                    t += bt - at, btm += bt - at;
                one.ch_top[c] = uint8_t(std::clamp(t, 0, 255));
                one.ch_bottom[c] = uint8_t(std::clamp(btm, 0, 255));
            }
            one.sol_italic[0] = (A.sol_italic[i] + B.sol_italic[j]) / 2;
            one.sol_aux[0] = (A.sol_aux[i] + B.sol_aux[j]) / 2;
            one.sol_flag[0] = A.sol_flag[i] || B.sol_flag[j];
            one.sol_dy_top[0] = std::min(at, bt) - top;
            one.sol_dy_bottom[0] = bottom - std::max(ab, bb);
            one.sol_height[0] = bottom - std::min(aBottom - A.scale * A.sol_height[i], bBottom - B.scale * B.sol_height[j]);
            stt_alblob copy = work;
            aladdsol(copy, one, work);
        }
    out = work;
    out.scale = 1;
    for (int k = 0; k < out.nb_sol; ++k) {
        const int at = out.sol_text[k], n = out.length(k);
        for (int c = 1; c < n; ++c)
            if (out.ch_x[at + c] + out.ch_w[at + c - 1] <= 0)
                out.ch_x[at + c] = int8_t(1 - out.ch_w[at + c - 1]);
    }
    return 0;
}

namespace {

// The line options' bits that the template classifier reads: its slant normalisation and its
// reading of an accent apart from its letter. The accent reading stays off even where the line
// asks for it: it read the "li" of "lift" on the captured scene of the OCR road as "!i" with a
// grave accent (that scene's error rate 1.75% to 2.06%, past its 2% floor), for three
// characters it saved on one noisy end-to-end page.
constexpr int CLASSIFIER_BITS = NN_OPTION_SLANT;
constexpr int DEBUG_PARTS = 0x20;

// The template classifier's own copy of the options of one reading: the mode bits it reads, the
// expected character height and the scan's measures; the caller's options stay as they are.
::stt_oper classifier_options(const stt_oper& oper, int H)
{
    ::stt_oper o;
    o.options = int16_t(oper.flags & CLASSIFIER_BITS);
    o.hand = int16_t(oper.hand);
    o.char_height = int16_t(H);
    o.resolution = int16_t(oper.resolution);
    o.narrow_ok = int16_t(oper.narrow_ok);
    return o;
}

// One reading of the template classifier, with the grey raster (rows x width bytes) when there
// is one. Light mode reads with the whole-character entries too: the light-print dictionaries
// read the composing's candidate parts far worse (on the touching and broken letters of the
// line tests, 137 character errors against 73), so only the library is left out for light
// print.
int read_template(const VekError* error, const Recognizers& rec, const ::stt_oper& o, const uint8_t* grey,
                  const Bits& bits, stt_alblob& out)
{
    stt_nnblob nb;
    if (nn_read_char(error, rec.nn, rec.charset, &o, bits.words.data(), bits.rows, bits.width, &nb, grey) < 0)
        return step_fail(error, CODE_TEMPLATE_NORMAL);
    from_template(nb, bits.width, bits.rows, out);
    return 0;
}

} // namespace

int vek_al_recognit_1(const VekError* error, const Recognizers& rec, const stt_oper& oper, const Bits& bits,
                      stt_alblob& out, const uint8_t* grey)
{
    return read_template(error, rec, classifier_options(oper, oper.char_height), grey, bits, out);
}

int vek_al_recognit(const VekError* error, const Recognizers& rec, const stt_oper& oper, int, const Bits& bits,
                    stt_alblob& out, const uint8_t* grey, int H)
{
    // A second reading of light print counts this much less than the first.
    constexpr int LIGHT_PENALTY = 16, LIGHT_CAP = 239, LIGHT_CAPPED = 254;
    // A first reading of one character this good needs no second.
    constexpr int EARLY_ACCEPT = 56;
    out = stt_alblob{};
    const ::stt_oper o = classifier_options(oper, H);
    const int flags = oper.flags;
    if (flags & stt_oper::CLOSE_GAPS) {
        Bits closed(bits.rows, bits.width);
        alclosed(bits.words.data(), closed.words.data(), (5 * oper.resolution + 150) / 300, bits.rows, bits.width);
        if (read_template(error, rec, o, grey, closed, out) < 0)
            return step_fail(error, CODE_TEMPLATE_CALL);
        return 0;
    }
    if (read_template(error, rec, o, grey, bits, out) < 0)
        return step_fail(error, CODE_TEMPLATE_CALL);
    if (!empty_list(out) && out.length(0) == 1 && !(flags & stt_oper::LIGHT_SECOND_PASS) &&
        out.sol_weight[0] < EARLY_ACCEPT)
        return 0;
    if (flags & stt_oper::LIGHT_SECOND_PASS) {
        if (allight(bits.words.data(), bits.rows, bits.width) != 1)
            return 0;
        // Light print: the strokes thickened and read again.
        Bits thick(bits.rows, bits.width);
        std::vector<uint8_t> thickGrey;
        if (!grey) {
            alblurre(bits.words.data(), thick.words.data(), bits.rows, bits.width);
        } else {
            // The grey ink spread sideways and along the diagonals (never straight up or down),
            // leaving the suppressed-ink marks alone; those pixels are ink of the thickened
            // bitmap without being thickened themselves.
            const int R = bits.rows, W = bits.width;
            auto g = [&](int x, int y) { return grey[size_t(y) * size_t(W) + size_t(x)]; };
            thickGrey.assign(grey, grey + size_t(R) * size_t(W));
            for (int y = 0; y < R; ++y)
                for (int x = 0; x < W; ++x) {
                    if (g(x, y) == GREY_DARK)
                        continue;
                    uint8_t m = g(x, y);
                    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < W && ny < R && g(nx, ny) != GREY_DARK)
                            m = std::min(m, g(nx, ny));
                    }
                    thickGrey[size_t(y) * size_t(W) + size_t(x)] = m;
                }
            Bits cleared = bits;
            for (int y = 0; y < R; ++y)
                for (int x = 0; x < W; ++x)
                    if (g(x, y) == GREY_DARK)
                        cleared.set(x, y, false);
            alblurre(cleared.words.data(), thick.words.data(), R, W);
            for (int y = 0; y < R; ++y)
                for (int x = 0; x < W; ++x)
                    if (g(x, y) == GREY_DARK)
                        thick.set(x, y);
        }
        stt_alblob second;
        if (read_template(error, rec, o, thickGrey.empty() ? nullptr : thickGrey.data(), thick, second) < 0)
            return step_fail(error, CODE_TEMPLATE_CALL);
        for (int k = 0; k < second.nb_sol; ++k)
            second.sol_weight[k] = second.sol_weight[k] >= LIGHT_CAP ? LIGHT_CAPPED : second.sol_weight[k] + LIGHT_PENALTY;
        if (empty_list(out)) {
            out = second;
        } else {
            stt_alblob first = out;
            aladdsol(first, second, out);
        }
        return 0;
    }
    // A mark touching the character's end (the options' trailing-mark bit) is not read apart and
    // joined: on the end-to-end pages the split gained nothing and read one word of the uneven
    // page wrong ("yea r;" for "year;", uneven pages 0.16% to 0.20%), through the joined reading
    // it gave a per cent sign.
    return 0;
}

namespace {

bool bullet_like(const std::u16string& t)
{
    std::vector<uint16_t> z(t.begin(), t.end());
    z.push_back(0);
    return vek_nn_is_bullet_like(z.data()) != 0;
}

} // namespace

void add_look_alikes(stt_alblob& out, const uint8_t* charset, int dropBullets)
{
    if (empty_list(out))
        return;
    if (allowed(charset, u"e"))
        vek_al_addamb1(out, u"c", u"e", 2);
    if (allowed(charset, u"_"))
        vek_al_addamb1(out, u"-", u"_", 2);
    if (allowed(charset, u"l"))
        vek_al_switch_sameweight(out, u"]", u"l");
    if (allowed(charset, u"\u0131"))
        vek_al_addamb1(out, std::u16string(1, char16_t(STROKE)), u"\u0131", 2);
    if (allowed(charset, u"\u0142")) {
        vek_al_addamb1(out, u"l", u"\u0142", 16);
        vek_al_addamb1(out, std::u16string(1, char16_t(STROKE)), u"\u0142", 16);
    }
    if (dropBullets)
        for (int k = 0; k < out.nb_sol;) {
            const std::u16string t = out.solution(k);
            const int before = out.nb_sol;
            if (bullet_like(t))
                vek_al_remove_sol(out, t);
            if (out.nb_sol == before)
                ++k;
        }
}

namespace {

void log_part(const VekError* error, const Bits& cut, const stt_part& part)
{
    VekLogger* logger = error ? error->logger() : nullptr;
    if (!logger || !(logger->dumpFlags() & DEBUG_PARTS))
        return;
    auto& s = logger->stream();
    s << "<LOG_AL_PART_RECO KeyPro=\"" << part.key_pro << "\" SegmentWidth=\"" << cut.width << "\" SegmentHeight=\""
      << cut.rows << "\">\n";
    logger->printBitmap(cut.words.data(), cut.rows, cut.width);
    s << "Hypotheses: ";
    for (int k = 0; k < part.sols.nb_sol; ++k) {
        if (k)
            s << ", ";
        logger->logUnicode(part.sols.solution(k).c_str());
        s << "(" << part.sols.sol_weight[k] << ")";
    }
    s << "</LOG_AL_PART_RECO>\n";
    logger->flushSS(0, vek::SEV_DUMP, 0);
}

int part_reco2(const VekError* error, const Recognizers& rec, const stt_oper& oper, int H, int light,
               int dropBullets, const Cut& cut, int pieceWidth, stt_part& part)
{
    const int w0 = cut.bits.width;
    if (w0 == 0)
        return 0;
    int top, bottom;
    if (!vek_al_redh(cut.bits, &top, &bottom))
        return step_fail(error, CODE_NO_INK);
    part.top = int16_t(top), part.bottom = int16_t(bottom);
    Bits seg = crop(cut.bits, 0, w0, top, bottom);
    int n = bottom - top, w = w0;
    std::vector<uint8_t> grey;
    if (!cut.grey.empty()) {
        grey.assign(cut.grey.begin() + ptrdiff_t(size_t(top) * size_t(w0)),
                    cut.grey.begin() + ptrdiff_t(size_t(bottom) * size_t(w0)));
        if (std::none_of(grey.begin(), grey.end(), [](uint8_t v) { return v < GREY_DARK; }))
            return 0;
    }
    if (padded_words(n, w) > MAX_SEGMENT_WORDS)
        return -1;
    if (n <= SMALL_SEGMENT_ROWS && padded_words(n, w) > MAX_PADDED_WORDS)
        return 0;
    int factor = 1, halvings = 0;
    while (n > MAX_ROWS || padded_words(n, w) > MAX_PADDED_WORDS) {
        if (!grey.empty())
            grey = vek_al_scale_grey(grey, n, w);
        seg = vek_al_scale(seg);
        n = seg.rows, w = seg.width;
        factor *= 2, ++halvings;
    }
    stt_alblob& out = part.sols;
    out.nb_sol = 0;
    out.scale = uint8_t(factor);
    stt_alblob saved;
    bool haveSaved = false;
    if (rec.shapes && !light) {
        stt_alblob lib;
        lib.piece_width = int16_t(pieceWidth);
        lib.scale = uint8_t(factor);
        int key = -1;
        if (library_seek(error, rec, padded_of(seg), oper.seek_level + halvings, lib, &key) < 0)
            return step_fail(error, CODE_LIBRARY);
        part.key_pro = key;
        if (key >= 0 && !empty_list(lib)) {
            if (lib.sol_weight[0] <= rec.library_final) {
                out = lib;
                return 0;
            }
            saved = lib, haveSaved = true;
        }
    }
    if (vek_al_recognit(error, rec, oper, light, seg, out, grey.empty() ? nullptr : grey.data(), H) < 0)
        return step_fail(error, CODE_TEMPLATE);
    out.piece_width = int16_t(pieceWidth);
    out.scale = uint8_t(factor);
    add_look_alikes(out, rec.charset, dropBullets);
    if (factor > 1)
        for (int k = 0; k < out.nb_sol; ++k)
            for (int c = out.sol_text[k]; c < SOL_TEXT && out.text[c]; ++c) {
                out.ch_w[c] = uint8_t(std::min(out.ch_w[c] * factor, 255));
                out.ch_bottom[c] = uint8_t(std::min(out.ch_bottom[c] * factor, 255));
            }
    if (haveSaved) {
        if (empty_list(out)) {
            out = saved;
        } else {
            stt_alblob copy = out;
            aladdsol(saved, copy, out);
        }
    }
    return 0;
}

} // namespace

int vek_al_part_reco(const VekError* error, const Recognizers& rec, const stt_oper& oper, int, int H, int light,
                     int dropBullets, const Cut& cut, int pieceWidth, stt_part& part, ReadingMemo* memo)
{
    part.sols = stt_alblob{};
    part.sols.piece_width = int16_t(pieceWidth);
    part.weight = NO_READING;
    part.key_pro = -1;
    part.top = 0, part.bottom = int16_t(cut.bits.rows);
    if (cut.bits.width == 0)
        return 0;
    if (logging_dumps(error))
        memo = nullptr;
    std::string key;
    if (memo) {
        key = ReadingMemo::part_key(oper, H, light, dropBullets, cut);
        const ReadingMemo::PartReading* kept = memo->part(key);
        // The reading carries the width it was read with; one that holds another width is taken
        // only for that width.
        if (kept && (kept->sols.piece_width == kept->piece_width || kept->piece_width == pieceWidth)) {
            part.top = kept->top, part.bottom = kept->bottom;
            part.weight = kept->weight, part.key_pro = kept->key_pro;
            part.sols = kept->sols;
            if (kept->sols.piece_width == kept->piece_width)
                part.sols.piece_width = int16_t(pieceWidth);
            return 0;
        }
    }
    if (part_reco2(error, rec, oper, H, light, dropBullets, cut, pieceWidth, part) < 0)
        return -1;
    part.weight = part.sols.nb_sol > 0 ? part.sols.sol_weight[0] : NO_READING;
    log_part(error, cut.bits, part);
    if (memo)
        memo->keep(std::move(key), {part.top, part.bottom, part.weight, part.key_pro, part.sols, pieceWidth});
    return 0;
}

} // namespace al
