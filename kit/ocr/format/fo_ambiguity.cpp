// The 0/O and 1/I confusions of the recogniser, re-read inside each font: within one font the
// digit and the letter differ in width, so the widths of the characters read as either split
// into two clusters; which cluster is the digit comes from what the shape library and the
// lexicon said about the members, or from the glyph widths of the font's face; characters whose
// width fits one class well are then read as that class.
#include "fo_common.h"

#include "result/string_metrics.h"
#include "text/AllFontMetrics.h"

#include <climits>
#include <cstdlib>

namespace fo {

namespace {

// One width cluster.
struct Cluster {
    int mean = 0, count = 0, sum = 0;
    int mark1 = 0;        // members whose decision mark is 1
    int digit = 0;        // members the shape library confirmed as digits
    int lexicon = 0;      // members found in the lexicon without decision mark 1
    int lexiconTried = 0; // members tested against the lexicon, not confirmed as digits
    int weight = 0, flag = 0;
    int largest = 0, smallest = INT_MAX;
};

struct Group {
    Cluster c[2];
};

struct Entry {
    int width = 0;
    int mark = 0, lexicon = 0, digit = -1, weight = 0, flag = 0;
};

void join(Cluster& k, const Entry& e, bool starts)
{
    if (starts)
        k.mean = e.width;
    k.sum += e.width;
    ++k.count;
    k.largest = std::max(k.largest, e.width);
    k.smallest = std::min(k.smallest, e.width);
    k.weight += e.weight;
    k.flag += e.flag;
    k.mark1 += e.mark == 1;
    k.digit += e.digit != -1;
    k.lexicon += e.mark != 1 && e.lexicon == 1;
    k.lexiconTried += e.lexicon == 2 && e.digit == -1;
}

// Enters one width into the group: it joins the cluster it lies near, starts the second, or is
// dropped. Means are those of the members before this entry.
void group_to_two(Group& g, const Entry& e, int tolerance)
{
    Cluster &a = g.c[0], &b = g.c[1];
    auto near = [&](const Cluster& k) {
        const int d = std::abs(e.width - k.mean);
        return d <= 1 || d * tolerance < k.mean;
    };
    if (a.count == 0) {
        join(a, e, true);
        return;
    }
    if (b.count == 0) {
        a.mean = a.sum / a.count;
        if (a.mean == 0 || !near(a))
            join(b, e, true);
        else
            join(a, e, false);
        return;
    }
    a.mean = a.sum / a.count;
    b.mean = b.sum / b.count;
    const int d1 = std::abs(e.width - a.mean), d2 = std::abs(e.width - b.mean);
    if (a.mean == 0 && b.mean == 0)
        return;
    if (a.mean >= 1 && b.mean == 0) {
        if (near(a))
            join(a, e, false);
        return;
    }
    if (a.mean == 0 && b.mean > 0) {
        if (near(b))
            join(b, e, false);
        return;
    }
    if (d1 < d2 && near(a))
        join(a, e, false);
    else if (d2 <= d1 && near(b))
        join(b, e, false);
}

bool fits(int d, int width) { return d <= 1 || 11 * d < width; }

// What the shape library said of a blob's prototype.
class Library
{
public:
    explicit Library(const Page& p)
        : p_(p)
        , st_(vek_stages())
    {
    }

    // The library's alternative n of a prototype: its text and weight byte (false when unread).
    bool alternative(int key, int n, uint16_t* text, uint8_t* weight) const
    {
        text[0] = 0;
        return key >= 0 && n >= 0 && st_.alproalt(p_.error, p_.in->shapes, key, n, text, weight) == 0;
    }
    int confirmed_digit(int key) const
    {
        int index = -1;
        if (!st_.alproalt_get_confirmed_digit
            || st_.alproalt_get_confirmed_digit(p_.error, p_.in->shapes, key, &index) < 0)
            return -1;
        return index;
    }
    int confirmed(int key) const
    {
        int index = -1;
        if (!st_.alproalt_get_confirmed || st_.alproalt_get_confirmed(p_.error, p_.in->shapes, key, &index) < 0)
            return -1;
        return index;
    }
    // Whether the library's alternative of the blob reads as a letter 'o'.
    bool reads_o(const sblob& b) const
    {
        uint16_t text[BLOB_ALTERNATIVE_UNITS + 1] {};
        uint8_t weight = 0;
        return alternative(b.shape, b.alt(), text, &weight) && text[0] == 'o';
    }

private:
    const Page& p_;
    const VekStages& st_;
};

// A blob standing on its subword's lines (no drop capital, nothing hanging above or below).
bool placed(const Page& p, int s, const sblob& b)
{
    const int h = b.rect.y1 - b.rect.y0;
    return !(b.style & BLOB_DROPCAP) && 3 * (b.rect.y0 - p.subwords[size_t(s)].rect.y0) <= h
        && 3 * (b.origin_y - b.rect.y1) <= h;
}

bool single(const sblob& b, uint16_t c) { return b.alternatives[0] == c && b.alternatives[1] == 0; }

// The widths of one font's characters read as 0 or O, and as 1, in two clusters each.
struct FontClusters {
    Group zeros, ones;
    int libraryZeros = 0; // zeros the library itself read as the digit
};

FontClusters cluster_widths(const Page& p, const Library& library, const std::vector<std::pair<int, int>>& blobs)
{
    FontClusters out;
    for (auto [s, bi] : blobs) {
        const sblob& b = p.blobs[bi];
        const bool rnn = size_t(bi) < p.from_rnn.size() && p.from_rnn[size_t(bi)];
        if (rnn || !placed(p, s, b))
            continue;
        const bool zero = single(b, '0'), oh = single(b, 'O'), one = single(b, '1');
        if (!zero && !oh && !one)
            continue;
        Entry e;
        e.width = b.rect.x1 - b.rect.x0;
        e.lexicon = b.lexicon;
        e.weight = b.weight_ocr[0];
        if (zero || oh) {
            uint16_t text[BLOB_ALTERNATIVE_UNITS + 1] {};
            uint8_t weight = 0;
            if (!library.alternative(b.shape, b.alt(), text, &weight))
                continue;
            if (text[0] == '0') {
                out.libraryZeros += b.separated == 0;
                continue;
            }
            if (text[0] != 'o')
                continue;
            e.digit = library.confirmed_digit(b.shape) == b.alt() ? 1 : -1;
            e.mark = (zero && b.status == 1) ? 0 : b.status;
            e.flag = 1;
            for (int other : p.subwords[size_t(s)].blobs) {
                const uint16_t c = p.blobs[other].alternatives[0];
                if (other != bi && (c == 'O' || (c >= '1' && c <= '9')))
                    e.flag = 0;
            }
            group_to_two(out.zeros, e, 7);
        } else {
            e.digit = library.confirmed_digit(b.shape);
            e.mark = b.status;
            e.flag = 0;
            group_to_two(out.ones, e, 10);
        }
    }
    return out;
}

// The font's face, for the widths its glyphs would have at the font's size.
struct Face {
    const common::FontMetrics* metrics = nullptr;
    const stt_font& font;
    int resolution = 0;
    bool plain = false; // a proportional, not Asian face, set near its own width

    Face(const common::FontMetrics* m, const stt_font& f, int r)
        : metrics(m)
        , font(f)
        , resolution(r)
        , plain(m && std::abs(f.stretch_before - 100) <= 19 && !m->fix && !m->asian)
    {
    }

    // Distance of a cluster width from a glyph's width in the face (largest long when unknown).
    long glyph_distance(int mean, const char16_t* glyph) const
    {
        const long P = long(font.stretch_before) * font.size;
        if (!metrics || P <= 0)
            return LONG_MAX;
        const long K = (long(mean) * 233000 / P) * 300 / resolution;
        common::StringMetricsFromGlyphMetrics sm(metrics, 300, false);
        const long width = sm.compute_string_width(glyph, font.size);
        const long g = width * 23300 / P;
        return g < 1 ? LONG_MAX : std::labs(K - g);
    }
};

// The widths of each class in one font; 0 where the clusters do not tell it.
struct ClassWidths {
    int zero = 0, oh = 0, one = 0, capitalI = 0;
};

// Which cluster of 0/O widths is the digit: two clusters apart, told by their order when the
// library read no zero itself; one cluster, by what the library and the lexicon said of its
// members, or else by the face's glyph widths.
void zero_widths(const FontClusters& clusters, const Face& face, ClassWidths& out)
{
    const Cluster &a = clusters.zeros.c[0], &b = clusters.zeros.c[1];
    const int t = a.count ? a.weight / a.count + 1 : 0;
    if (!a.count || t > 16)
        return;
    if (b.count) {
        if (!clusters.libraryZeros) {
            if (b.mean < a.mean && a.smallest - b.largest > 2)
                out.zero = b.mean, out.oh = a.mean;
            else if (a.mean < b.mean && b.smallest - a.largest >= 3)
                out.zero = a.mean, out.oh = b.mean;
        }
    } else if (a.lexicon == 0) {
        if (clusters.libraryZeros && a.digit == 0) {
            out.oh = a.mean;
        } else if (a.digit == 0 && a.lexiconTried == 0 && a.mark1 > 0) {
            out.oh = a.mean;
        } else if (a.digit > 0 && a.mark1 == 0 && a.lexiconTried == 0) {
            out.zero = a.mean;
        } else if (face.plain) {
            const long dO = face.glyph_distance(a.mean, u"O"), d0 = face.glyph_distance(a.mean, u"0");
            if (dO < 70 && d0 - dO > 70 && 2 * a.count < 3 * a.flag)
                out.oh = a.mean;
            else if (d0 < 70 && dO - d0 > 70 && 3 * a.flag < a.count)
                out.zero = a.mean;
        }
    }
}

// Which of the two clusters of 1 widths is the digit and which the letter I: by what the
// library said of their members, or else, in a sans-serif face, by the glyph widths of l and 1.
void one_widths(const FontClusters& clusters, const Face& face, ClassWidths& out)
{
    const Cluster &a = clusters.ones.c[0], &b = clusters.ones.c[1];
    if (!a.count || !b.count || (a.weight / a.count + b.weight / b.count + 2) / 2 > 16)
        return;
    if (a.mark1 > 0 && a.digit == 0 && b.mark1 == 0 && b.digit > 0) {
        out.capitalI = a.mean, out.one = b.mean;
    } else if (a.digit > 0 && a.mark1 == 0 && b.digit == 0 && b.mark1 > 0) {
        out.one = a.mean, out.capitalI = b.mean;
    } else if (face.plain && !face.metrics->serif) {
        const long dl = face.glyph_distance(a.mean, u"l"), d1 = face.glyph_distance(a.mean, u"1");
        if (dl < 70 && d1 - dl > 50)
            out.capitalI = a.mean, out.one = b.mean;
        else if (d1 <= 69 && dl - d1 > 50)
            out.one = a.mean, out.capitalI = b.mean;
    }
}

// Characters whose width fits one class well are read as that class.
void reread(Page& p, const Library& library, const std::vector<std::pair<int, int>>& blobs, const Face& face,
    const ClassWidths& widths)
{
    const int W0 = widths.zero, WO = widths.oh, W1 = widths.one, WI = widths.capitalI;
    const common::FontMetrics* m = face.metrics;
    for (auto [s, bi] : blobs) {
        sblob& b = p.blobs[bi];
        if (b.lexicon != 0 || b.status == 2 || !placed(p, s, b))
            continue;
        const int w = b.rect.x1 - b.rect.x0;
        if ((single(b, '0') || single(b, 'O')) && (W0 || WO)) {
            if (!library.reads_o(b))
                continue;
            const int dA = std::abs(w - W0), dB = std::abs(w - WO);
            if (WO && (!W0 || dB < dA) && fits(dB, WO))
                b.alternatives[0] = 'O';
            else if (W0 && (!WO || dB >= dA) && fits(dA, W0) && library.confirmed(b.shape) == -1)
                b.alternatives[0] = '0';
        } else if (single(b, '1') && (W1 || WI) && m && !m->fix && !m->serif && !m->asian) {
            uint16_t own[BLOB_ALTERNATIVE_UNITS + 1] {}, first[BLOB_ALTERNATIVE_UNITS + 1] {};
            uint8_t ownWeight = 0, firstWeight = 0;
            if (!library.alternative(b.shape, b.alt(), own, &ownWeight) || own[0] != 1
                || !library.alternative(b.shape, 0, first, &firstWeight) || int(ownWeight) - int(firstWeight) > 11)
                continue;
            const int dA = std::abs(w - W1), dB = std::abs(w - WI);
            if (W1 && (!WI || dA < dB)) {
                if (fits(dA, W1))
                    b.alternatives[0] = '1';
            } else if (WI && fits(dB, WI)) {
                b.alternatives[0] = 'I';
            }
        }
    }
}

} // namespace

int vek_fo_ambiguity_verify(Page& p, const FontPool& fonts)
{
    const VekFormatInput& in = *p.in;
    const VekStages& st = vek_stages();
    if (in.resolution < 150 || in.languageScript != 0 || in.hebrew || fonts.count == 0 || !in.shapes || !st.alproalt)
        return 0;
    const common::AllFontMetrics& metrics = *in.fontMetrics;
    const Library library(p);
    for (int f : members(fonts)) {
        const stt_font& font = fonts[f];
        if (font.blob_count < 6 || font.no_estimation)
            continue;
        // The font's blobs with their subwords, in chain order.
        std::vector<std::pair<int, int>> blobs;
        for (size_t s = 0; s < p.subwords.size(); ++s)
            if (p.subwords[s].font == f)
                for (int b : p.subwords[s].blobs)
                    blobs.push_back({ int(s), b });
        const FontClusters clusters = cluster_widths(p, library, blobs);
        const Face face(metrics.fontMetrics(font.font_index), font, in.resolution);
        ClassWidths widths;
        zero_widths(clusters, face, widths);
        one_widths(clusters, face, widths);
        if (!widths.zero && !widths.oh && !widths.one && !widths.capitalI)
            continue;
        reread(p, library, blobs, face, widths);
    }
    return 0;
}

} // namespace fo
