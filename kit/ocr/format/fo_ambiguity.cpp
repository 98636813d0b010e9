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

} // namespace

int vek_fo_ambiguity_verify(Page& p, const FontPool& fonts)
{
    const VekFormatInput& in = *p.in;
    const VekStages& st = vek_stages();
    if (in.resolution < 150 || in.languageScript != 0 || in.hebrew || fonts.count == 0 || !in.shapes || !st.alproalt)
        return 0;
    const common::AllFontMetrics& metrics = *in.fontMetrics;
    // The library's alternative n of a prototype: its text and weight byte (false when unread).
    auto alternative = [&](int key, int n, uint16_t* text, uint8_t* weight) {
        text[0] = 0;
        return key >= 0 && n >= 0 && st.alproalt(p.error, in.shapes, key, n, text, weight) == 0;
    };
    auto confirmed_digit = [&](int key) {
        int index = -1;
        if (!st.alproalt_get_confirmed_digit || st.alproalt_get_confirmed_digit(p.error, in.shapes, key, &index) < 0)
            return -1;
        return index;
    };
    auto confirmed = [&](int key) {
        int index = -1;
        if (!st.alproalt_get_confirmed || st.alproalt_get_confirmed(p.error, in.shapes, key, &index) < 0)
            return -1;
        return index;
    };
    for (int f : members(fonts)) {
        const stt_font& font = fonts[f];
        if (font.blob_count < 6 || font.no_estimation)
            continue;
        // The font's blobs with their subwords, in chain order.
        std::vector<std::pair<int, int>> blobs;
        for (size_t s = 0; s < p.subwords.size(); ++s)
            if (p.subwords[s].font == f)
                for (int b : p.subwords[s].blobs)
                    blobs.push_back({int(s), b});
        auto placed = [&](int s, const sblob& b) {
            const int h = b.rect.y1 - b.rect.y0;
            return !(b.style & BLOB_DROPCAP) && 3 * (b.rect.y0 - p.subwords[size_t(s)].rect.y0) <= h &&
                   3 * (b.origin_y - b.rect.y1) <= h;
        };
        auto single = [](const sblob& b, uint16_t c) { return b.alternatives[0] == c && b.alternatives[1] == 0; };
        Group zeros, ones;
        int libraryZeros = 0;
        for (auto [s, bi] : blobs) {
            const sblob& b = p.blobs[bi];
            const bool rnn = size_t(bi) < p.from_rnn.size() && p.from_rnn[size_t(bi)];
            if (rnn || !placed(s, b))
                continue;
            const bool zero = single(b, '0'), oh = single(b, 'O'), one = single(b, '1');
            if (!zero && !oh && !one)
                continue;
            Entry e;
            e.width = b.rect.x1 - b.rect.x0;
            e.lexicon = b.lexicon;
            e.weight = b.weight_ocr[0];
            if (zero || oh) {
                uint16_t text[BLOB_ALTERNATIVE_UNITS + 1]{};
                uint8_t weight = 0;
                if (!alternative(b.shape, b.alt(), text, &weight))
                    continue;
                if (text[0] == '0') {
                    libraryZeros += b.separated == 0;
                    continue;
                }
                if (text[0] != 'o')
                    continue;
                e.digit = confirmed_digit(b.shape) == b.alt() ? 1 : -1;
                e.mark = (zero && b.status == 1) ? 0 : b.status;
                e.flag = 1;
                for (int other : p.subwords[size_t(s)].blobs) {
                    const uint16_t c = p.blobs[other].alternatives[0];
                    if (other != bi && (c == 'O' || (c >= '1' && c <= '9')))
                        e.flag = 0;
                }
                group_to_two(zeros, e, 7);
            } else {
                e.digit = confirmed_digit(b.shape);
                e.mark = b.status;
                e.flag = 0;
                group_to_two(ones, e, 10);
            }
        }
        const common::FontMetrics* face = metrics.fontMetrics(font.font_index);
        // Distance of a cluster width from a glyph's width in the face (largest int when unknown).
        const long P = long(font.stretch_before) * font.size;
        auto glyph_distance = [&](int mean, const char16_t* glyph) -> long {
            if (!face || P <= 0)
                return LONG_MAX;
            const long K = (long(mean) * 233000 / P) * 300 / in.resolution;
            common::StringMetricsFromGlyphMetrics sm(face, 300, false);
            const long width = sm.compute_string_width(glyph, font.size);
            const long g = width * 23300 / P;
            return g < 1 ? LONG_MAX : std::labs(K - g);
        };
        const bool plainFace = face && std::abs(font.stretch_before - 100) <= 19 && !face->fix && !face->asian;
        // Widths of the digit zero and the letter O.
        int W0 = 0, WO = 0;
        {
            const Cluster &a = zeros.c[0], &b = zeros.c[1];
            const int t = a.count ? a.weight / a.count + 1 : 0;
            if (a.count && t <= 16) {
                if (b.count) {
                    if (!libraryZeros) {
                        if (b.mean < a.mean && a.smallest - b.largest > 2)
                            W0 = b.mean, WO = a.mean;
                        else if (a.mean < b.mean && b.smallest - a.largest >= 3)
                            W0 = a.mean, WO = b.mean;
                    }
                } else if (a.lexicon == 0) {
                    if (libraryZeros && a.digit == 0) {
                        WO = a.mean;
                    } else if (a.digit == 0 && a.lexiconTried == 0 && a.mark1 > 0) {
                        WO = a.mean;
                    } else if (a.digit > 0 && a.mark1 == 0 && a.lexiconTried == 0) {
                        W0 = a.mean;
                    } else if (plainFace) {
                        const long dO = glyph_distance(a.mean, u"O"), d0 = glyph_distance(a.mean, u"0");
                        if (dO < 70 && d0 - dO > 70 && 2 * a.count < 3 * a.flag)
                            WO = a.mean;
                        else if (d0 < 70 && dO - d0 > 70 && 3 * a.flag < a.count)
                            W0 = a.mean;
                    }
                }
            }
        }
        // Widths of the digit one and the letter I.
        int W1 = 0, WI = 0;
        {
            const Cluster &a = ones.c[0], &b = ones.c[1];
            if (a.count && b.count && (a.weight / a.count + b.weight / b.count + 2) / 2 <= 16) {
                if (a.mark1 > 0 && a.digit == 0 && b.mark1 == 0 && b.digit > 0) {
                    WI = a.mean, W1 = b.mean;
                } else if (a.digit > 0 && a.mark1 == 0 && b.digit == 0 && b.mark1 > 0) {
                    W1 = a.mean, WI = b.mean;
                } else if (plainFace && !face->serif) {
                    const long dl = glyph_distance(a.mean, u"l"), d1 = glyph_distance(a.mean, u"1");
                    if (dl < 70 && d1 - dl > 50)
                        WI = a.mean, W1 = b.mean;
                    else if (d1 <= 69 && dl - d1 > 50)
                        W1 = a.mean, WI = b.mean;
                }
            }
        }
        if (!W0 && !WO && !W1 && !WI)
            continue;
        // Characters whose width fits one class well are read as that class.
        for (auto [s, bi] : blobs) {
            sblob& b = p.blobs[bi];
            if (b.lexicon != 0 || b.status == 2 || !placed(s, b))
                continue;
            const int w = b.rect.x1 - b.rect.x0;
            if ((single(b, '0') || single(b, 'O')) && (W0 || WO)) {
                uint16_t text[BLOB_ALTERNATIVE_UNITS + 1]{};
                uint8_t weight = 0;
                if (!alternative(b.shape, b.alt(), text, &weight) || text[0] != 'o')
                    continue;
                const int dA = std::abs(w - W0), dB = std::abs(w - WO);
                if (WO && (!W0 || dB < dA) && fits(dB, WO))
                    b.alternatives[0] = 'O';
                else if (W0 && (!WO || dB >= dA) && fits(dA, W0) && confirmed(b.shape) == -1)
                    b.alternatives[0] = '0';
            } else if (single(b, '1') && (W1 || WI) && face && !face->fix && !face->serif && !face->asian) {
                uint16_t own[BLOB_ALTERNATIVE_UNITS + 1]{}, first[BLOB_ALTERNATIVE_UNITS + 1]{};
                uint8_t ownWeight = 0, firstWeight = 0;
                if (!alternative(b.shape, b.alt(), own, &ownWeight) || own[0] != 1 ||
                    !alternative(b.shape, 0, first, &firstWeight) || int(ownWeight) - int(firstWeight) > 11)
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
    return 0;
}

} // namespace fo
