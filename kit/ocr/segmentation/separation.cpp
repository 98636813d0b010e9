// Blob separation, division and clean-up after the decision. Separation and division replace a
// blob whose solution holds several characters by one part a character, from the splitting the
// shape library stores or from the blob's own bitmap; clean-up records, for every blob, the
// pieces of its rectangle that lie beyond its cuts to its neighbours.
#include "sg_segment.h"

#include "sg_base.h"
#include "sg_bitmaps.h"

#include <array>
#include <new>

namespace {

constexpr int MAX_PARTS = 32;
constexpr std::array<uint16_t, 9> SEPARATION_SYMBOLS = {0x21D2, 0x25A0, 0x25A1, 0x25BA, 0x25C4,
                                                        0x2666, 0x2713, 0x2756, 0x2794};
constexpr int CODE_SEPAR = 0x0481, CODE_LINKS = 0x0483, CODE_DIVIDE = 0x0484, CODE_PIECE = 0x0022;
constexpr uint8_t RTL = 2;

struct Parts {
    int n = 0;
    std::array<int, MAX_PARTS> ends{}, shapes{}, alts{}, dx0{}, dx1{}, dy0{}, dy1{};
};

// The alternatives of a blob as (text, three weights), in order.
struct Alternative {
    std::u16string text;
    uint16_t w[3];
};

std::vector<Alternative> alternatives_of(const sblob& B)
{
    std::vector<Alternative> out;
    int at = 0;
    const int count = std::max<int>(B.nb_alternatives, B.alternatives[0] ? 1 : 0);
    for (int k = 0; k < count && k < BLOB_MAX_ALTERNATIVES && at < BLOB_ALTERNATIVE_UNITS; ++k) {
        const int n = sg::text_length(B.alternatives + at, BLOB_ALTERNATIVE_UNITS - at);
        out.push_back({std::u16string(B.alternatives + at, B.alternatives + at + n),
                       {B.weight_ocr[k], B.weight_lic[k], B.weight_typ[k]}});
        at += n + 1;
    }
    return out;
}

void add_alternative(sblob& P, const std::u16string& text, const uint16_t w[3])
{
    int at = 0;
    for (int k = 0; k < P.nb_alternatives; ++k) {
        const int n = sg::text_length(P.alternatives + at, BLOB_ALTERNATIVE_UNITS - at);
        if (std::u16string(P.alternatives + at, P.alternatives + at + n) == text)
            return;
        at += n + 1;
    }
    if (P.nb_alternatives >= BLOB_MAX_ALTERNATIVES || at + int(text.size()) + 1 > BLOB_ALTERNATIVE_UNITS)
        return;
    std::copy(text.begin(), text.end(), P.alternatives + at);
    P.alternatives[at + int(text.size())] = 0;
    P.weight_ocr[P.nb_alternatives] = w[0], P.weight_lic[P.nb_alternatives] = w[1];
    P.weight_typ[P.nb_alternatives] = w[2];
    ++P.nb_alternatives;
}

void copy_attributes(sblob& P, const sblob& B)
{
    P.status = B.status, P.style = B.style, P.pentab = B.pentab, P.stroke[0] = B.stroke[0], P.stroke[1] = B.stroke[1];
    P.font = B.font, P.fcolor = B.fcolor, P.bcolor = B.bcolor, P.lexicon = B.lexicon, P.language = B.language;
    P.dir = B.dir;
}

} // namespace

bool should_be_separated(const sblob& b, bool all)
{
    if (b.first_part != -1 || b.shape == -1 || sg::text_length(b.alternatives) < 2)
        return false;
    if (all)
        return true;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
        if (std::find(SEPARATION_SYMBOLS.begin(), SEPARATION_SYMBOLS.end(), b.alternatives[i]) !=
            SEPARATION_SYMBOLS.end())
            return true;
    return false;
}

void vek_sg_separ_new(BlobList& blobs, int b, int n, const int* ends, const int* dx0, const int* dx1, const int* dy0,
                      const int* dy1, const int* shapes, const int* alts, int* added)
{
    const sblob B = blobs[b];
    const std::vector<Alternative> alternatives = alternatives_of(B);
    const size_t length = alternatives.empty() ? 0 : alternatives.front().text.size();
    int previous = -1, start = 0;
    for (int j = 0; j < n && j < MAX_PARTS; ++j) {
        const int p = blobs.insert(-2);
        if (p < 0) {
            if (j == 0) { // the blob stands for its own first part
                sblob& S = blobs[b];
                S.shape = shapes[0], S.alt() = alts[0];
                S.rect.x1 = sg::s16(std::min<int>(B.rect.x1, B.rect.x0 + dx1[0]));
                S.rect.x0 = sg::s16(B.rect.x0 + dx0[0]);
                S.alternatives[std::clamp(ends[0], 0, BLOB_ALTERNATIVE_UNITS - 1)] = 0;
            }
            return;
        }
        sblob& P = blobs[p];
        P = sblob{};
        int x0 = B.rect.x0 + dx0[j], x1 = std::min<int>(B.rect.x1, B.rect.x0 + dx1[j]);
        int y0 = std::max<int>(B.rect.y0, B.rect.y0 + dy0[j]), y1 = std::min<int>(B.rect.y1, B.rect.y0 + dy1[j]);
        if (x0 >= x1)
            x0 = x1 - 1;
        if (y0 >= y1)
            y0 = y1 - 1;
        P.rect = {sg::s16(x0), sg::s16(x1), sg::s16(y0), sg::s16(y1)};
        P.shape = shapes[j], P.alt() = alts[j];
        for (const Alternative& a : alternatives)
            if (a.text.size() == length && ends[j] <= int(length) && start <= ends[j])
                add_alternative(P, a.text.substr(size_t(start), size_t(ends[j] - start)), a.w);
        copy_attributes(P, B);
        P.first_part = -1, P.word = b, P.right_in_word = -1, P.left_in_word = previous;
        if (j == 0) {
            blobs[b].first_part = p;
            std::copy(std::begin(B.spacing), std::end(B.spacing), P.spacing);
        } else {
            blobs[previous].right_in_word = p;
            const int16_t gap = sg::s16(P.rect.x0 - blobs[previous].rect.x1);
            P.spacing[0] = P.spacing[1] = P.spacing[2] = gap;
            ++*added;
        }
        previous = p, start = ends[j];
    }
}

int vek_sg_separ_update_links(WordList& words, BlobList& blobs)
{
    for (int c : sg::members(blobs)) {
        const sblob C = blobs[c];
        if (C.first_part < 0 || !blobs.live(C.first_part))
            continue;
        if (!words.live(C.word))
            return -1;
        word& W = words[C.word];
        const int F = C.first_part;
        const std::vector<int> parts = sg::word_blobs(blobs, F);
        const int Q = parts.back();
        if (W.leftmost_blob == c) {
            W.leftmost_blob = F;
            if (W.first_blob == c)
                W.first_blob = F;
        } else {
            if (!blobs.live(C.left_in_word))
                return -1;
            sblob& G = blobs[C.left_in_word];
            if (G.next_in_word == G.right_in_word)
                G.next_in_word = F;
            G.right_in_word = F;
        }
        blobs[F].left_in_word = C.left_in_word;
        for (size_t i = 0; i < parts.size(); ++i) {
            sblob& P = blobs[parts[i]];
            P.separated = 1, P.word = C.word;
            P.next_in_word = C.dir != RTL ? P.right_in_word : P.left_in_word;
        }
        blobs[Q].right_in_word = C.right_in_word;
        if (C.dir != RTL)
            blobs[Q].next_in_word = C.right_in_word;
        if (W.rightmost_blob == c) {
            W.rightmost_blob = Q;
            if (W.first_blob == c)
                W.first_blob = Q;
        } else {
            if (!blobs.live(C.right_in_word))
                return -1;
            sblob& N = blobs[C.right_in_word];
            if (N.next_in_word == N.left_in_word)
                N.next_in_word = Q;
            N.left_in_word = Q;
        }
        W.nb_blobs += int(parts.size()) - 1;
        blobs.remove(c);
    }
    return 0;
}

int vek_sg_separ(const VekError* e, stt_al* shapes, WordList* words, BlobList* blobs, int all)
{
    if (!words || !blobs)
        return -1;
    const std::vector<int> members = sg::members(*blobs);
    if (std::none_of(members.begin(), members.end(), [&](int b) { return should_be_separated((*blobs)[b], all); }))
        return 0;
    const VekStages& st = vek_stages();
    if (!st.alpglbadd || st.alpglbadd(e, shapes) < 0 || !st.vek_al_separ)
        return -1;
    int added = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const int d = members[i];
        if (!blobs->live(d) || !should_be_separated((*blobs)[d], all))
            continue;
        Parts p;
        const sblob D = (*blobs)[d];
        const int r = st.vek_al_separ(e, shapes, D.alternatives, D.shape, D.alt(), p.shapes.data(), p.alts.data(),
                                      p.dx0.data(), p.dx1.data(), p.dy0.data(), p.dy1.data());
        if (r < 0)
            return sg::fail(e, CODE_SEPAR);
        if (r != 0)
            continue;
        p.n = std::min(sg::text_length(D.alternatives), MAX_PARTS);
        for (int j = 0; j < p.n; ++j)
            p.ends[size_t(j)] = j + 1;
        for (size_t k = i; k < members.size(); ++k) {
            const int b = members[k];
            if (!blobs->live(b) || (*blobs)[b].first_part != -1 || (*blobs)[b].shape != D.shape ||
                sg::text_length((*blobs)[b].alternatives) != sg::text_length(D.alternatives) ||
                !std::equal(D.alternatives, D.alternatives + sg::text_length(D.alternatives), (*blobs)[b].alternatives))
                continue;
            vek_sg_separ_new(*blobs, b, p.n, p.ends.data(), p.dx0.data(), p.dx1.data(), p.dy0.data(), p.dy1.data(),
                             p.shapes.data(), p.alts.data(), &added);
        }
    }
    if (added > 0 && vek_sg_separ_update_links(*words, *blobs) < 0)
        return sg::fail(e, CODE_LINKS);
    return 0;
}

int vek_sg_divide(const VekError* e, stt_al* shapes, const uint8_t* bitmap, int bpl, WordList* words, BlobList* blobs)
{
    if (!words || !blobs || !bitmap)
        return -1;
    const VekStages& st = vek_stages();
    if (!st.alpglbadd || st.alpglbadd(e, shapes) < 0 || !st.vek_al_divide)
        return -1;
    int added = 0;
    std::vector<uint32_t> cut;
    for (int b : sg::members(*blobs)) {
        const sblob B = (*blobs)[b];
        if (B.first_part != -1 || B.alt() == -1 || B.shape == -1 || sg::text_length(B.alternatives) < 2)
            continue;
        int words_per_row = 0;
        if (vek_sg_blobs_cut1(e, (B.style & BLOB_INVERTED) ? 1 : 0, bitmap, bpl, *blobs, b, cut, &words_per_row) < 0)
            return -1;
        Parts p;
        const int r = st.vek_al_divide(e, shapes, cut.data(), words_per_row, B.rect.x0 % 32, B.rect.x1 - B.rect.x0,
                                       B.rect.y1 - B.rect.y0, B.alternatives, B.shape, B.alt(), &p.n, p.ends.data(),
                                       p.shapes.data(), p.alts.data(), p.dx0.data(), p.dx1.data(), p.dy0.data(),
                                       p.dy1.data());
        if (r < 0)
            return sg::fail(e, CODE_DIVIDE);
        if (r == 0)
            vek_sg_separ_new(*blobs, b, std::clamp(p.n, 0, MAX_PARTS), p.ends.data(), p.dx0.data(), p.dx1.data(),
                             p.dy0.data(), p.dy1.data(), p.shapes.data(), p.alts.data(), &added);
    }
    if (added > 0 && vek_sg_separ_update_links(*words, *blobs) < 0)
        return sg::fail(e, CODE_LINKS);
    return 0;
}

int vek_sg_blobcleanup(const VekError* e, int side, const int* widths, int rows, int width, int b, BlobList& blobs,
                       CleanupList& pieces)
{
    sblob& B = blobs[b];
    int last = B.first_cleanup;
    for (int guard = pieces.slots(); pieces.live(last) && pieces[last].next_in_blob >= 0 && guard-- > 0;)
        last = pieces[last].next_in_blob;
    for (int i = 0; i < rows;) {
        int k = i + 1;
        while (k < rows && widths[k] == widths[i])
            ++k;
        const int v = widths[i];
        if (v != 0) {
            const int p = pieces.insert(-2);
            if (p < 0)
                return sg::no_memory(e, CODE_PIECE);
            blobcleanup& P = pieces[p];
            const int x0 = side == 0 ? B.rect.x0 : B.rect.x0 + width - v, x1 = side == 0 ? B.rect.x0 + v : B.rect.x0 + width;
            P.rect = {sg::s16(x0), sg::s16(x1), sg::s16(B.rect.y0 + i), sg::s16(B.rect.y0 + k)};
            P.next_in_blob = -1;
            if (pieces.live(last))
                pieces[last].next_in_blob = p;
            else
                B.first_cleanup = p;
            last = p;
        }
        i = k;
    }
    return 0;
}

int vek_sg_cleanup(const VekError* e, const uint8_t* bitmap, int bpl, BlobList* blobs, CleanupList* pieces)
{
    if (!bitmap || !blobs || !pieces)
        return -1;
    const auto divide_cut = vek_stages().vek_al_divide_cut;
    std::vector<uint32_t> cut;
    for (int b : sg::members(*blobs)) {
        sblob& B = (*blobs)[b];
        B.first_cleanup = -1;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0, words_per_row = 0;
        if (vek_sg_blobs_cut3(e, (B.style & BLOB_INVERTED) ? 1 : 0, bitmap, bpl, *blobs, b, &x0, &x1, &y0, &y1, cut,
                              &words_per_row) < 0)
            return -1;
        std::vector<int> left, right;
        try {
            left.assign(size_t(y1 - y0), 0);
            right.assign(size_t(y1 - y0), 0);
        } catch (const std::bad_alloc&) {
            return sg::no_memory(e);
        }
        // Without a cutter every cut is straight: no piece lies beyond it.
        if (divide_cut && divide_cut(e, bitmap, bpl, cut.data(), words_per_row, x0, x1, y0, y1, B.rect.x0, B.rect.x1,
                                     B.rect.y0, B.rect.y1, left.data(), right.data()) < 0)
            return -1;
        const int top = B.rect.y0 - y0, rows = B.rect.y1 - B.rect.y0, width = B.rect.x1 - B.rect.x0;
        if (vek_sg_blobcleanup(e, 0, left.data() + top, rows, width, b, *blobs, *pieces) < 0 ||
            vek_sg_blobcleanup(e, 1, right.data() + top, rows, width, b, *blobs, *pieces) < 0)
            return -1;
    }
    return 0;
}
