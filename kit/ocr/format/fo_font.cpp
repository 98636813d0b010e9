// Fonts of the page: subwords grouped into fonts, each given a face of the font-metrics
// catalogue, a point size and a stretch by comparing the blob boxes with the glyph metrics;
// baselines of lines and blobs; punctuation takes the font of the text before it; dots that fit
// a bullet better become bullets. Then the barcode fonts and the typefaces with their glyphs.
#include "fo_common.h"

#include "base/Utf8.h"
#include "result/string_metrics.h"
#include "text/AllFontMetrics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fo {

namespace {

constexpr int CODE_FONT_POOL = 1601, CODE_FONT_MEASURE = 1602, CODE_FONT_BASELINE = 1603, CODE_FONT_SUBWORD = 1604;
constexpr int kMaxCandidates = 20;
constexpr int kMinSize = 16, kMaxSize = 720;
constexpr uint16_t kBullet = 0x2022, kMiddleDot = 0x00B7;

// A catalogue face that fits a font, with the size and stretch it fits at.
struct Candidate {
    int error = INT_MAX, index = -1, size = 100, stretch = 100;
};

// A font while it is built: its record fields and its subwords.
struct Work {
    stt_font rec;
    int no_estimation = 0, punctuation_only = 0;
    std::vector<Candidate> candidates; // in catalogue order
    std::vector<int> subwords;
    long sums[3]{};   // x-height, descender, ascender class heights
    int counts[3]{};
    bool alive = true;
};

bool is_punct_code(uint16_t c)
{
    switch (c) {
    case 0x1F: case '"': case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case ';':
    case '[': case '\\': case ']': case '_': case '{': case '}': case kMiddleDot: case kBullet:
        return true;
    default:
        return false;
    }
}

} // namespace

// 1 when the text holds a code that is not punctuation.
int vek_fo_font_is_not_punct(const uint16_t* t)
{
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && t[i]; ++i)
        if (!is_punct_code(t[i]))
            return 1;
    return 0;
}

namespace {

std::u16string text16(const uint16_t* t) { return std::u16string(reinterpret_cast<const char16_t*>(t), size_t(text_length(t))); }

// Height classes of a text: x-height, descender, ascender (a text in a class holds only its codes).
bool in_class(int cls, uint16_t c)
{
    static const std::u16string xh = u"acemnorsuvwxyzαειкνοπστυωавгежзиклмнопстхчшъыьэюяєѕјљ";
    static const std::u16string de = u"gpqγημρςφψру";
    static const std::u16string as = u"0123456789ABCDEFGHIKLMNOPRSTUVWXYZbdhklΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩδθλЂЄЅІЈЉЊЋАБВГЕЖЗИКЛМНОПРСТХЧШЪЫЬЭЮЯб";
    const std::u16string& set = cls == 0 ? xh : cls == 1 ? de : as;
    return set.find(char16_t(c)) != std::u16string::npos;
}

struct Fonts {
    Page& p;
    std::vector<Work> fonts;
    const common::AllFontMetrics& m;

    void merge(Work& a, Work& b, bool classes)
    {
        a.subwords.insert(a.subwords.end(), b.subwords.begin(), b.subwords.end());
        a.rec.char_count += b.rec.char_count;
        a.rec.blob_count += b.rec.blob_count;
        if (classes)
            for (int k = 0; k < 3; ++k)
                a.sums[k] += b.sums[k], a.counts[k] += b.counts[k];
        b.alive = false;
        b.subwords.clear();
    }
    bool same_style(const Work& a, const Work& b) const
    {
        return a.rec.bold == b.rec.bold && a.rec.italic == b.rec.italic && a.rec.wingdings == b.rec.wingdings &&
               a.rec.asian == b.rec.asian && a.rec.vertical == b.rec.vertical;
    }
    int line_of(int s) const { return p.words[p.subwords[size_t(s)].word].line; }
    // The table zone whose cell holds a line, or -1.
    int table_of(int l) const
    {
        const line* ln = p.lines.get(l);
        const cell* c = ln && ln->in_cell ? p.cells.get(ln->parent) : nullptr;
        return c && p.zones.get(c->zone) && p.zones[c->zone].type == ZONE_TABLE ? c->zone : -1;
    }
    // Some subword of each on one line, or on two lines in cells of one table.
    bool share_line(const Work& a, const Work& b) const
    {
        std::set<int> lines, tables;
        for (int s : a.subwords) {
            lines.insert(line_of(s));
            if (const int t = table_of(line_of(s)); t >= 0)
                tables.insert(t);
        }
        for (int s : b.subwords) {
            if (lines.count(line_of(s)))
                return true;
            if (const int t = table_of(line_of(s)); t >= 0 && tables.count(t))
                return true;
        }
        return false;
    }
    std::vector<int> blobs_of(const Work& f) const
    {
        std::vector<int> out;
        for (int s : f.subwords)
            for (int b : p.subwords[size_t(s)].blobs)
                out.push_back(b);
        return out;
    }
};

// The measuring error of a face at a size and stretch over a font's blobs (Latin measure).
int font_error(const Page& p, const common::FontMetrics* face, int size, int stretch, const std::vector<int>& blobs, int* count)
{
    *count = 0;
    if (!face)
        return -1;
    common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
    long error = 0;
    for (int b : blobs) {
        const sblob& blob = p.blobs[b];
        const auto t = text16(text_of(blob));
        if (t.empty())
            continue;
        const int h = sm.compute_string_height(t.c_str(), size);
        if (h > 0) {
            error += std::abs((blob.rect.y1 - blob.rect.y0) * 10 - h);
            ++*count;
        }
        if (stretch > 0) {
            const int w = sm.compute_string_width(t.c_str(), size);
            if (w > 0)
                error += std::abs(((blob.rect.x1 - blob.rect.x0) * 1000 + 1000) / stretch - w);
        }
    }
    return int(std::min<long>(error, INT_MAX));
}

// Size by narrowing search, then the stretch, of one face over a font's blobs.
bool measure(const Page& p, const common::FontMetrics* face, const std::vector<int>& blobs, Candidate& c)
{
    common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
    int best = 0, bestError = INT_MAX;
    int lo = kMinSize, hi = kMaxSize;
    for (int step = 64; step >= 1; step /= 2) {
        bool any = false;
        for (int s = lo; s <= hi; s += step) {
            if (s == best)
                continue;
            long e = 0;
            bool measured = false;
            for (int b : blobs) {
                const auto t = text16(text_of(p.blobs[b]));
                if (t.empty())
                    continue;
                const int h = sm.compute_string_height(t.c_str(), s);
                if (h > 0) {
                    e += std::abs((p.blobs[b].rect.y1 - p.blobs[b].rect.y0) * 10 - h);
                    measured = true;
                }
            }
            if (!measured)
                break;
            any = true;
            if (e < bestError)
                bestError = int(std::min<long>(e, INT_MAX)), best = s;
        }
        if (!any)
            break;
        lo = std::max(kMinSize, best - step / 4);
        hi = std::min(kMaxSize, best + step / 4);
    }
    c.size = best ? best : 100;
    long W = 0, M = 0;
    for (int b : blobs) {
        const sblob& blob = p.blobs[b];
        const auto t = text16(text_of(blob));
        if (t.empty())
            continue;
        const int w = sm.compute_string_width(t.c_str(), c.size);
        // A character the face lacks counts by its box; its reading is kept as it is.
        W += w >= 1 ? w : (blob.rect.x1 - blob.rect.x0) * 10;
        M += blob.rect.x1 - blob.rect.x0 + 1;
    }
    if (W == 0)
        return false;
    c.stretch = int(M * 1000 / W);
    if (c.stretch == 0)
        c.stretch = 100;
    return true;
}

int merge_similar_sizes(Fonts& f)
{
    for (size_t i = 0; i < f.fonts.size(); ++i) {
        Work& a = f.fonts[i];
        if (!a.alive)
            continue;
        for (size_t j = i + 1; j < f.fonts.size(); ++j) {
            Work& b = f.fonts[j];
            if (!b.alive || b.rec.font_index != a.rec.font_index)
                continue;
            if (64 * std::abs(a.rec.size - b.rec.size) >= a.rec.size + b.rec.size ||
                64 * std::abs(a.rec.stretch - b.rec.stretch) >= a.rec.stretch + b.rec.stretch)
                continue;
            if (a.rec.char_count < b.rec.char_count)
                a.rec.size = b.rec.size, a.rec.stretch = b.rec.stretch;
            for (size_t k = 0; k < b.candidates.size() && k < a.candidates.size(); ++k) {
                a.candidates[k].size = std::min(a.candidates[k].size, b.candidates[k].size);
                a.candidates[k].stretch = std::min(a.candidates[k].stretch, b.candidates[k].stretch);
            }
            a.rec.error += b.rec.error;
            a.rec.bold |= b.rec.bold;
            a.rec.italic |= b.rec.italic;
            f.merge(a, b, false);
        }
    }
    return 0;
}


void assign_fonts(Fonts& f)
{
    for (size_t i = 0; i < f.fonts.size(); ++i)
        if (f.fonts[i].alive)
            for (int s : f.fonts[i].subwords)
                f.p.subwords[size_t(s)].font = int(i);
}

// Whether a word beside one of the small font's subwords, on its line, is set in the large font.
bool font_has_content_on_same_line(const Fonts& f, const Work& small, int large)
{
    if (small.subwords.empty())
        return true;
    const Page& p = f.p;
    int previousLine = INT_MIN;
    for (int s : small.subwords) {
        const int w = p.subwords[size_t(s)].word;
        const int l = p.words[w].line;
        if (l == previousLine)
            continue;
        previousLine = l;
        auto has_large = [&](int x) {
            for (int t : p.word_subwords[size_t(x)])
                if (p.subwords[size_t(t)].font == large)
                    return true;
            return false;
        };
        int n = 0;
        for (int x = p.words[w].right_in_line; p.words.get(x) && n <= p.words.count; x = p.words[x].right_in_line, ++n)
            if (has_large(x))
                return true;
        n = 0;
        for (int x = p.words[w].left_in_line; p.words.get(x) && n <= p.words.count; x = p.words[x].left_in_line, ++n)
            if (has_large(x))
                return true;
    }
    return false;
}

// Fonts of few characters whose face family a much larger font shares take that font's face
// (with its size and stretch, or with their own best fit in the face) unless their own face
// measures clearly better.
void remove_small_families(Fonts& f)
{
    const Page& p = f.p;
    const common::AllFontMetrics& m = f.m;
    for (int pass = 0; pass < 2; ++pass) {
        assign_fonts(f);
        std::vector<int> order;
        for (size_t i = 0; i < f.fonts.size(); ++i)
            if (f.fonts[i].alive)
                order.push_back(int(i));
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return f.fonts[size_t(a)].rec.char_count < f.fonts[size_t(b)].rec.char_count; });
        int changes = 0;
        bool improvedChanged = false;
        for (size_t oi = 0; oi < order.size(); ++oi) {
            Work& S = f.fonts[size_t(order[oi])];
            const auto blobs = f.blobs_of(S);
            bool plain = false;
            for (int b : blobs)
                plain |= !(p.blobs[b].style & BLOB_DROPCAP);
            if (!plain || S.rec.char_count <= 0)
                continue;
            struct Proposal {
                bool set = false;
                int face = -1, size = 0, stretch = 0;
                long long error = LLONG_MAX;
                int largeError = 0, largeChars = 0;
            } near, distant;
            bool improvement = false;
            const common::FontMetrics* sFace = m.fontMetrics(S.rec.font_index);
            for (size_t li = order.size(); li-- > 0;) {
                const Work& L = f.fonts[size_t(order[li])];
                if (&L == &S)
                    continue;
                if (L.rec.char_count < 3 * S.rec.char_count)
                    break;
                if (L.rec.asian != S.rec.asian || L.rec.vertical != S.rec.vertical ||
                    (S.rec.fix != 2 && L.rec.fix != S.rec.fix) || L.rec.wingdings != S.rec.wingdings)
                    continue;
                const common::FontMetrics* lFace = m.fontMetrics(L.rec.font_index);
                if (!lFace)
                    continue;
                const Candidate* j = nullptr;
                for (const Candidate& c : S.candidates) {
                    const common::FontMetrics* cf = m.fontMetrics(c.index);
                    if (cf && cf->family_tag == lFace->family_tag) {
                        j = &c;
                        break;
                    }
                }
                if (!j)
                    continue;
                int n = 0;
                long long eS = LLONG_MAX;
                if (S.rec.font_index != j->index)
                    eS = S.rec.char_count == 1 ? std::abs(j->stretch - 100)
                                               : font_error(p, m.fontMetrics(j->index), j->size, j->stretch, blobs, &n);
                long long eL = LLONG_MAX;
                if (j->index == L.rec.font_index) {
                    eL = font_error(p, lFace, L.rec.size, L.rec.stretch, blobs, &n);
                    if (std::abs(L.rec.size - j->size) <= 5 && std::abs(L.rec.stretch - j->stretch) <= 10)
                        eL /= 10;
                }
                Proposal prop;
                prop.set = true;
                prop.face = j->index;
                if (eS != LLONG_MAX && (eL == LLONG_MAX || eL * 10 > eS * 11))
                    prop.size = j->size, prop.stretch = j->stretch, prop.error = eS;
                else
                    prop.size = L.rec.size, prop.stretch = L.rec.stretch, prop.error = eL;
                prop.largeError = L.rec.error;
                prop.largeChars = L.rec.char_count;
                if (font_has_content_on_same_line(f, S, int(order[li]))) {
                    if (!near.set) {
                        near = prop;
                    } else if (prop.error < near.error) {
                        near = prop;
                        improvement = true;
                    }
                } else if (L.rec.char_count >= 20 * S.rec.char_count) {
                    if (prop.error < (near.set ? near.error : LLONG_MAX))
                        distant = prop;
                }
            }
            int t = 5;
            Proposal chosen = near;
            const long long nearError = near.set ? near.error : LLONG_MAX;
            if (distant.set && (double(distant.error) < 0.75 * double(nearError)))
                chosen = distant, t = 3;
            if (!chosen.set)
                continue;
            int n = 0;
            const long long E = chosen.error;
            const long long ES = sFace ? font_error(p, sFace, S.rec.size, S.rec.stretch, blobs, &n) : LLONG_MAX / 64;
            const long long big = LLONG_MAX / 64;
            const long long e = std::min(E, big), es = std::min(ES, big);
            const bool keep = (e - es) * 20 > e + es && std::llabs(e - es) / S.rec.char_count >= t &&
                              (e >= big || e * chosen.largeChars > (long long)chosen.largeError * S.rec.char_count);
            if (keep)
                continue;
            if (S.rec.font_index != chosen.face || S.rec.size != chosen.size || S.rec.stretch != chosen.stretch) {
                S.rec.font_index = chosen.face;
                S.rec.size = int16_t(chosen.size);
                S.rec.stretch = int16_t(chosen.stretch);
                ++changes;
                improvedChanged |= improvement;
            }
        }
        if (!changes)
            return;
        merge_similar_sizes(f);
        if (!improvedChanged)
            return;
    }
}

// The stretch of a font measured over whole runs of its text on each line, kept below the
// narrowest line's for large type.
void refine_stretch(Fonts& f)
{
    const Page& p = f.p;
    assign_fonts(f);
    for (Work& w : f.fonts)
        w.rec.stretch_before = w.rec.stretch;
    for (Work& w : f.fonts) {
        if (!w.alive || w.rec.vertical || w.rec.default_font || w.rec.size <= 0)
            continue;
        const common::FontMetrics* face = f.m.fontMetrics(w.rec.font_index);
        if (!face)
            continue;
        common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
        std::vector<int> chain = w.subwords;
        std::sort(chain.begin(), chain.end());
        const int font = int(&w - f.fonts.data());
        // The subword that follows another in reading order.
        auto follower = [&](int s) {
            const auto& own = p.word_subwords[size_t(p.subwords[size_t(s)].word)];
            const auto at = std::find(own.begin(), own.end(), s);
            if (at != own.end() && at + 1 != own.end())
                return std::pair<int, bool>{*(at + 1), false};
            const word& wd = p.words[p.subwords[size_t(s)].word];
            const word* next = p.words.get(wd.right_in_line);
            if (!next || p.word_subwords[size_t(wd.right_in_line)].empty())
                return std::pair<int, bool>{-1, false};
            return std::pair<int, bool>{p.word_subwords[size_t(wd.right_in_line)].front(), true};
        };
        std::u16string text;
        bool tooLong = false;
        long long measured = 0, computed = 0, lineMeasured = 0, lineComputed = 0;
        long long smallestLine = LLONG_MAX;
        int runFirst = -1;
        for (size_t k = 0; k < chain.size() && !tooLong; ++k) {
            const int s = chain[k];
            if (runFirst < 0)
                runFirst = s;
            for (int b : p.subwords[size_t(s)].blobs) {
                const uint16_t* t = text_of(p.blobs[b]);
                text.append(reinterpret_cast<const char16_t*>(t), size_t(text_length(t)));
            }
            const int lineOf = p.words[p.subwords[size_t(s)].word].line;
            const int nextOnChain = k + 1 < chain.size() ? chain[k + 1] : -1;
            const bool sameLine = nextOnChain >= 0 && p.words[p.subwords[size_t(nextOnChain)].word].line == lineOf;
            const auto [after, newWord] = follower(s);
            bool goesOn = sameLine && after >= 0 && p.subwords[size_t(after)].font == font;
            if (goesOn && newWord)
                text.push_back(u' ');
            if (text.size() > 2047) {
                tooLong = true;
                break;
            }
            if (!goesOn) {
                const long long m = p.subwords[size_t(s)].rect.x1 - p.subwords[size_t(runFirst)].rect.x0;
                long long c = text.empty() ? 0 : std::max(0, sm.compute_string_width(text.c_str(), w.rec.size));
                if (w.rec.stretch > 0 && c * w.rec.stretch <= m * 1000)
                    c = m * 1000 / w.rec.stretch;
                lineMeasured += m, lineComputed += c;
                text.clear();
                runFirst = -1;
            }
            if (!sameLine) {
                if (lineComputed > 0)
                    smallestLine = std::min(smallestLine, lineMeasured * 1000 / lineComputed);
                measured += lineMeasured, computed += lineComputed;
                lineMeasured = lineComputed = 0;
            }
        }
        if (tooLong)
            continue;
        w.rec.stretch_before = w.rec.stretch;
        if (computed <= 0)
            continue;
        const long long overall = measured * 1000 / computed;
        const long long smallest = std::min<long long>(w.rec.stretch, smallestLine);
        long long stretch = (w.rec.size < 181 || smallest > overall) ? overall : std::max(smallest, overall * 96 / 100);
        if (stretch <= 0)
            stretch = 1;
        w.rec.stretch = int16_t(std::min<long long>(stretch, 32767));
    }
}


// ---- The steps of vek_fo_font -------------------------------------------------------------------

// One font per subword, with the styles, counts and presets of its blobs.
void make_subword_fonts(Fonts& f)
{
    const Page& p = f.p;
    for (size_t s = 0; s < p.subwords.size(); ++s) {
        const Subword& sw = p.subwords[s];
        Work w;
        w.subwords = {int(s)};
        w.no_estimation = sw.no_estimation;
        w.rec.size = sw.preset_size;
        w.rec.stretch = sw.preset_stretch;
        w.rec.font_index = sw.preset_font;
        bool punct = true;
        for (int b : sw.blobs) {
            const sblob& blob = p.blobs[b];
            const uint16_t* t = text_of(blob);
            w.rec.bold |= (blob.style & BLOB_BOLD) ? 1 : 0;
            w.rec.italic |= (blob.style & BLOB_ITALIC) ? 1 : 0;
            w.rec.wingdings = int16_t(sw.wingdings);
            const int n = text_length(t);
            w.rec.char_count += n;
            if (vek_fo_font_is_not_punct(t))
                w.rec.blob_count += n, punct = false;
        }
        w.rec.asian = sw.cls ? 1 : 0;
        w.rec.vertical = sw.vertical;
        if (w.rec.vertical && !w.rec.wingdings)
            w.rec.asian = 1;
        if (w.rec.asian)
            w.rec.bold = 0;
        w.punctuation_only = punct ? 1 : 0;
        f.fonts.push_back(std::move(w));
    }
}

// Fonts read without estimation form one font; preset sizes join their like.
void join_unestimated_and_preset_fonts(Fonts& f)
{
    for (size_t i = 0; i < f.fonts.size(); ++i)
        if (f.fonts[i].alive && f.fonts[i].no_estimation) {
            for (size_t j = i + 1; j < f.fonts.size(); ++j)
                if (f.fonts[j].alive && f.fonts[j].no_estimation)
                    f.merge(f.fonts[i], f.fonts[j], false);
            break;
        }
    for (size_t i = 0; i < f.fonts.size(); ++i)
        if (f.fonts[i].alive && f.fonts[i].rec.size > 0)
            for (size_t j = i + 1; j < f.fonts.size(); ++j)
                if (f.fonts[j].alive && f.fonts[j].rec.size == f.fonts[i].rec.size &&
                    f.fonts[j].rec.stretch == f.fonts[i].rec.stretch)
                    f.merge(f.fonts[i], f.fonts[j], false);
}

bool same_size(const sblob& x, const sblob& y)
{
    const int wx = x.rect.x1 - x.rect.x0, wy = y.rect.x1 - y.rect.x0;
    const int hx = x.rect.y1 - x.rect.y0, hy = y.rect.y1 - y.rect.y0;
    return std::abs(wx - wy) < (wx + wy) / 128 + 4 && std::abs(hx - hy) < (hx + hy) / 128 + 4;
}

// A reading a character of another font can match: not empty, not the reject code, not
// punctuation.
bool matchable(const uint16_t* t) { return t[0] && !(t[0] == 0x1F && !t[1]) && vek_fo_font_is_not_punct(t); }

bool same_text(const uint16_t* a, const uint16_t* b)
{
    const int n = text_length(a);
    return n == text_length(b) && std::equal(a, a + n, b);
}

// The characters of a that b has in the same shape (the recogniser's shape numbers when it gave
// them and not `geometric`, else the boxes), counted until they pass a quarter of `limit`.
int shape_count(const Fonts& f, int limit, bool geometric, const Work& a, const Work& b)
{
    const Page& p = f.p;
    int count = 0;
    if (!f.same_style(a, b))
        return 0;
    const auto bb = f.blobs_of(b);
    for (int d : f.blobs_of(a)) {
        const sblob& x = p.blobs[d];
        const uint16_t* t = text_of(x);
        if (!matchable(t))
            continue;
        for (int g : bb) {
            const sblob& y = p.blobs[g];
            if (!same_text(t, text_of(y)))
                continue;
            const bool match = !geometric && x.shape >= 0 && y.shape >= 0 ? x.shape == y.shape : same_size(x, y);
            if (match) {
                count += text_length(t);
                break;
            }
        }
        if (limit < 4 * count)
            break;
    }
    return count;
}

// A font still free to merge: measured later, neither preset nor punctuation alone.
bool free_font(const Work& w) { return w.alive && !w.no_estimation && w.rec.size <= 0 && !w.punctuation_only; }

// Fonts whose characters match in shape merge: the same reading at the same size. The
// recogniser's shape numbers decide when it gave them; without them the boxes do.
void merge_fonts_of_one_shape(Fonts& f)
{
    const bool asianMode = f.p.in->script == 1;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < f.fonts.size(); ++i) {
            Work& a = f.fonts[i];
            if (!free_font(a))
                continue;
            for (size_t j = i + 1; j < f.fonts.size(); ++j) {
                Work& b = f.fonts[j];
                if (!free_font(b))
                    continue;
                const Work& smaller = b.rec.blob_count <= a.rec.blob_count ? b : a;
                const Work& larger = &smaller == &b ? a : b;
                const int limit = std::max(smaller.rec.blob_count, 8);
                const int count = shape_count(f, limit, asianMode, smaller, larger);
                if (4 * count > limit || (count > 0 && f.share_line(a, b))) {
                    f.merge(a, b, false);
                    merged = true;
                }
            }
        }
    }
}

// A font of one subword joins another such font that has its characters in their sizes.
void join_single_subword_fonts(Fonts& f)
{
    const Page& p = f.p;
    const bool asianMode = p.in->script == 1;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < f.fonts.size() && !merged; ++i) {
            Work& a = f.fonts[i];
            if (!free_font(a) || a.subwords.size() != 1)
                continue;
            for (size_t j = 0; j < f.fonts.size() && !merged; ++j) {
                Work& b = f.fonts[j];
                if (j == i || !free_font(b) || b.subwords.size() != 1 || shape_count(f, 8, asianMode, a, b) == 0)
                    continue;
                const int g = shape_count(f, 8, true, a, b);
                int t = 0;
                const auto bb = f.blobs_of(b);
                for (int d : f.blobs_of(a)) {
                    const uint16_t* x = text_of(p.blobs[d]);
                    if (!vek_fo_font_is_not_punct(x))
                        continue;
                    if (std::any_of(bb.begin(), bb.end(), [&](int e) { return same_text(x, text_of(p.blobs[e])); }))
                        t += text_length(x);
                }
                if (g > 2 || (t > 1 && g == t) || (t <= 1 && g == 2)) {
                    f.merge(a, b, false);
                    merged = true;
                }
            }
        }
    }
}

// A font whose size is to be measured from its blobs.
bool measured(const Work& w) { return !w.rec.asian && !w.no_estimation && w.rec.size <= 0; }

// Height classes, then fonts of one style on one line whose class heights agree merge.
void merge_fonts_of_one_height(Fonts& f)
{
    const Page& p = f.p;
    for (Work& w : f.fonts) {
        if (!w.alive || !measured(w))
            continue;
        for (int b : f.blobs_of(w)) {
            const sblob& blob = p.blobs[b];
            const uint16_t* t = text_of(blob);
            for (int k = 0; k < 3; ++k) {
                bool all = true;
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && t[i]; ++i)
                    all &= in_class(k, t[i]);
                if (all)
                    w.sums[k] += blob.rect.y1 - blob.rect.y0, ++w.counts[k];
            }
        }
    }
    for (size_t i = 0; i < f.fonts.size(); ++i) {
        Work& a = f.fonts[i];
        if (!a.alive || !measured(a))
            continue;
        for (size_t j = i + 1; j < f.fonts.size(); ++j) {
            Work& b = f.fonts[j];
            if (!b.alive || !measured(b) || !f.same_style(a, b))
                continue;
            bool common = false, close = true;
            for (int k = 0; k < 3; ++k)
                if (a.counts[k] > 0 && b.counts[k] > 0) {
                    common = true;
                    close &= std::labs(long(b.counts[k]) * a.sums[k] - long(a.counts[k]) * b.sums[k]) <
                             4L * a.counts[k] * b.counts[k];
                }
            if (!common || !close || !f.share_line(a, b))
                continue;
            // Every character of the smaller font that the other has must be there in its size.
            const Work& smaller = b.rec.blob_count <= a.rec.blob_count ? b : a;
            const auto others = f.blobs_of(&smaller == &b ? a : b);
            bool sizes = true;
            for (int d : f.blobs_of(smaller)) {
                const sblob& x = p.blobs[d];
                const uint16_t* t = text_of(x);
                if (!t[0] || (t[0] == 0x1F && !t[1]))
                    continue;
                bool present = false, fits = false;
                for (int e : others)
                    if (same_text(t, text_of(p.blobs[e]))) {
                        present = true;
                        fits |= same_size(x, p.blobs[e]);
                    }
                sizes &= !present || fits;
            }
            if (sizes)
                f.merge(a, b, true);
        }
    }
}

// Pitch: a font most of whose blobs the recogniser found fixed-pitch.
void mark_fixed_pitch(Fonts& f)
{
    for (Work& w : f.fonts) {
        if (!w.alive || !measured(w))
            continue;
        int fixed = 0;
        for (int b : f.blobs_of(w))
            fixed += (f.p.blobs[b].style & BLOB_FIX) ? 1 : 0;
        if (w.rec.blob_count < 2 * fixed)
            w.rec.fix = fixed < 9 ? 2 : 1;
    }
}

// Each measured font takes the candidate face of its style that fits its blobs best (a face
// nearer its natural width when it fits about as well); 0, or the failure's status.
int choose_faces(Fonts& f, const std::vector<int>& faces)
{
    const Page& p = f.p;
    const common::AllFontMetrics& m = f.m;
    for (Work& w : f.fonts) {
        if (!w.alive)
            continue;
        if (w.no_estimation) {
            w.rec.font_index = 0, w.rec.error = 0, w.rec.size = 125, w.rec.stretch = 100;
            continue;
        }
        if (w.rec.size > 0) {
            w.rec.error = 0;
            continue;
        }
        const auto blobs = f.blobs_of(w);
        std::vector<Candidate> candidates;
        for (int index : faces) {
            if (int(candidates.size()) >= kMaxCandidates)
                break;
            const common::FontMetrics* face = m.fontMetrics(index);
            if (!face)
                return fail(p.error, CODE_FONT_MEASURE);
            if (face->bold != bool(w.rec.bold) || face->italic != bool(w.rec.italic) ||
                (w.rec.fix != 2 && face->fix != bool(w.rec.fix)) || int(face->wingdings) < w.rec.wingdings ||
                face->asian != bool(w.rec.asian))
                continue;
            Candidate c;
            c.index = index;
            if (!measure(p, face, blobs, c))
                continue;
            int n = 0;
            c.error = blobs.size() == 1 ? std::abs(c.stretch - 100) : font_error(p, face, c.size, c.stretch, blobs, &n);
            candidates.push_back(c);
        }
        w.candidates = candidates;
        if (candidates.empty())
            continue;
        Candidate best = candidates.front();
        for (const Candidate& c : candidates)
            if (c.error < best.error)
                best = c;
        const int smallest = best.error;
        if (blobs.size() > 1)
            for (const Candidate& c : candidates) {
                const common::FontMetrics* a = m.fontMetrics(best.index);
                const common::FontMetrics* b = m.fontMetrics(c.index);
                if (c.error <= smallest * 105 / 100 && std::abs(best.stretch - 100) - std::abs(c.stretch - 100) > 4 && a &&
                    b && a->serif == b->serif)
                    best = c;
            }
        w.rec.font_index = best.index, w.rec.size = int16_t(best.size), w.rec.stretch = int16_t(best.stretch),
        w.rec.error = best.error;
    }
    return 0;
}

// Defaults: a font without a face takes Times New Roman (or the language's Asian face for Asian
// text), sizes and stretches that were never measured their plain values.
void apply_default_faces(Fonts& f, const std::vector<int>& faces)
{
    const Page& p = f.p;
    const common::AllFontMetrics& m = f.m;
    const int times = m.fontIndex(common::FontMetrics::TimesNewRoman_FontName);
    for (Work& w : f.fonts) {
        if (!w.alive)
            continue;
        w.rec.default_font = 0;
        if (w.no_estimation) {
            w.rec.size = int16_t(w.rec.size * w.rec.stretch / 100), w.rec.stretch = 100, w.rec.default_font = 1;
        } else if (w.rec.font_index < 0) {
            w.rec.default_font = 1;
            w.rec.font_index = times;
            // Asian text of an Asian page language takes the last Asian face of the language
            // (Times New Roman stays when the language has none: a font needs a face).
            if (p.in->languageScript == 1 && w.rec.asian)
                for (int index : faces)
                    if (const common::FontMetrics* face = m.fontMetrics(index); face && face->asian)
                        w.rec.font_index = index;
            if (w.rec.size <= 0)
                w.rec.size = 100;
            if (w.rec.stretch <= 0)
                w.rec.stretch = 100;
        }
    }
}

// Baselines: a vertical line's is its blobs' mean left edge; a horizontal line's the mean of
// its plain blobs' bottoms with their descents; a subword raised, lowered or dropped as a
// capital has its own. 0, or the failure's status.
int set_baselines(Fonts& f)
{
    Page& p = f.p;
    const common::AllFontMetrics& m = f.m;
    constexpr uint16_t kOffBaseline = BLOB_DROPCAP | BLOB_SUPERSCRIPT | BLOB_SUBSCRIPT;
    for (int l : members(p.lines)) {
        line& ln = p.lines[l];
        std::vector<int> subs;
        for (int w : line_words(p, l))
            for (int s : p.word_subwords[size_t(w)])
                subs.push_back(s);
        if (!subs.empty() && p.subwords[size_t(subs.front())].vertical) {
            long sum = 0, n = 0;
            for (int s : subs)
                for (int b : p.subwords[size_t(s)].blobs)
                    sum += p.blobs[b].rect.x0, ++n;
            const int16_t base = int16_t(std::max<long>(0, n ? sum / n : ln.rect.x0));
            ln.origin_y = base;
            for (int s : subs)
                for (int b : p.subwords[size_t(s)].blobs)
                    p.blobs[b].origin_y = base;
            continue;
        }
        // A blob's bottom lowered by its text's descent in its font, in pixels.
        auto foot = [&](int b, int font, long* out) {
            const Work& w = f.fonts[size_t(font)];
            const common::FontMetrics* face = m.fontMetrics(w.rec.font_index);
            if (!face)
                return false;
            common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
            const auto t = text16(text_of(p.blobs[b]));
            const int d = t.empty() ? 0 : sm.compute_string_descent(t.c_str(), w.rec.size);
            *out = p.blobs[b].rect.y1 + (d < 0 && d != -1 ? d : 0) / 10;
            return true;
        };
        long sum = 0;
        int n = 0;
        for (int s : subs)
            for (int b : p.subwords[size_t(s)].blobs) {
                if (p.blobs[b].style & kOffBaseline)
                    continue;
                long y = 0;
                if (!foot(b, p.subwords[size_t(s)].font, &y))
                    return fail(p.error, CODE_FONT_BASELINE);
                sum += y;
                ++n;
            }
        ln.origin_y = int16_t(std::max<long>(0, n ? sum / n : ln.rect.y1));
        for (int s : subs) {
            const Subword& sw = p.subwords[size_t(s)];
            int16_t base = ln.origin_y;
            if (!sw.blobs.empty() && (p.blobs[sw.blobs.front()].style & kOffBaseline)) {
                long own = 0;
                for (int b : sw.blobs) {
                    long y = 0;
                    if (!foot(b, sw.font, &y))
                        return fail(p.error, CODE_FONT_BASELINE);
                    own += y;
                }
                base = int16_t(std::max<long>(0, own / long(sw.blobs.size())));
            }
            for (int b : sw.blobs)
                p.blobs[b].origin_y = base;
        }
    }
    return 0;
}

// Punctuation takes the font of the text before it on its line (or of the first text). 0, or
// the failure's status.
int give_punctuation_the_text_font(Fonts& f)
{
    Page& p = f.p;
    for (int l : members(p.lines)) {
        std::vector<int> subs;
        for (int w : line_words(p, l))
            for (int s : p.word_subwords[size_t(w)])
                subs.push_back(s);
        auto has_text = [&](int s) {
            for (int b : p.subwords[size_t(s)].blobs)
                if (vek_fo_font_is_not_punct(text_of(p.blobs[b])))
                    return true;
            return false;
        };
        int F = -1;
        for (int s : subs)
            if (has_text(s)) {
                F = p.subwords[size_t(s)].font;
                break;
            }
        if (F < 0)
            continue;
        for (int s : subs) {
            Subword& sw = p.subwords[size_t(s)];
            if (has_text(s)) {
                F = sw.font;
                continue;
            }
            if (sw.font < 0)
                return fail(p.error, CODE_FONT_SUBWORD);
            if (sw.font == F)
                continue;
            Work& from = f.fonts[size_t(sw.font)];
            from.subwords.erase(std::remove(from.subwords.begin(), from.subwords.end(), s), from.subwords.end());
            if (from.subwords.empty())
                from.alive = false;
            f.fonts[size_t(F)].subwords.push_back(s);
            for (int b : sw.blobs) {
                const int n = text_length(text_of(p.blobs[b]));
                if (n)
                    f.fonts[size_t(F)].rec.char_count += n + 1;
            }
            sw.font = F;
        }
    }
    return 0;
}

// Dots that a bullet fits better become bullets, where the page allows bullets. 0, or the
// failure's status.
int read_dots_as_bullets(Fonts& f)
{
    Page& p = f.p;
    const common::AllFontMetrics& m = f.m;
    if (p.in->allowed && p.in->allowed[kBullet])
        for (Subword& sw : p.subwords) {
            bool dots = !sw.blobs.empty();
            for (int b : sw.blobs) {
                const uint16_t* t = text_of(p.blobs[b]);
                dots &= (t[0] == '.' || t[0] == kMiddleDot) && t[1] == 0;
            }
            if (!dots || sw.font < 0)
                continue;
            const Work& w = f.fonts[size_t(sw.font)];
            if (w.rec.size <= 0)
                return fail(p.error, CODE_FONT_SUBWORD);
            const common::FontMetrics* face = m.fontMetrics(w.rec.font_index);
            if (!face)
                continue;
            common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
            for (int b : sw.blobs) {
                sblob& blob = p.blobs[b];
                const int width = (blob.rect.x1 - blob.rect.x0) * 1000 + 1000;
                auto error = [&](const char16_t* t) {
                    long e = 0;
                    // Across a vertical line a dot is measured by its height, else by its rise
                    // above the baseline.
                    const int h = sw.vertical ? sm.compute_string_height(t, w.rec.size) : sm.compute_string_ascent(t, w.rec.size);
                    const int box = sw.vertical ? blob.rect.y1 - blob.rect.y0 : std::max(blob.rect.y1, blob.origin_y) - blob.rect.y0;
                    if (h > 0)
                        e += std::abs(box * 10 - h);
                    const int wd = sm.compute_string_width(t, w.rec.size);
                    if (wd > 0 && w.rec.stretch > 0)
                        e += std::abs(width / w.rec.stretch - wd);
                    return e;
                };
                const long dot = error(u"."), bullet = error(u"\u2022");
                if (sw.vertical ? dot > long(1.4 * double(bullet)) : bullet < dot)
                    blob.alternatives[0] = kBullet;
            }
        }
    return 0;
}

// Sizes and stretches rounded to the values a document keeps: condensed type at 50 % with its
// size scaled, near-normal widths at 100 %, the widest at 200 %, no size under a point.
void round_sizes_and_stretches(Fonts& f)
{
    for (Work& w : f.fonts) {
        if (!w.alive)
            continue;
        stt_font& r = w.rec;
        if (r.stretch <= 49)
            r.size = int16_t(r.stretch * r.size / 50), r.stretch = 50;
        else if (r.stretch >= 93 && r.stretch <= 99)
            r.size = int16_t(r.size * r.stretch / 100), r.stretch = 100;
        else if (r.stretch >= 101 && r.stretch <= 104)
            r.stretch = 100;
        else if (r.stretch > 200)
            r.stretch = 200;
        if (r.size <= 9)
            r.size = 10;
    }
}

using MadeFonts = std::vector<std::pair<int, const Work*>>;

// The pool: live fonts in order; subwords and blobs learn their font. 0, or the failure's status.
int fill_font_pool(Fonts& f, FontPool& pool, MadeFonts& made)
{
    Page& p = f.p;
    pool.clear();
    if (pool.reserve(int(std::max<size_t>(f.fonts.size(), 1))) < 0)
        return no_pool(p.error), fail(p.error, CODE_FONT_POOL);
    for (Work& w : f.fonts) {
        if (!w.alive || w.subwords.empty())
            continue;
        const int index = pool.insert(-2);
        if (index < 0)
            return no_memory(p.error), fail(p.error, CODE_FONT_POOL);
        w.rec.blob_count = int(f.blobs_of(w).size());
        w.rec.no_estimation = int16_t(w.no_estimation);
        pool[index] = w.rec;
        made.push_back({index, &w});
        for (int s : w.subwords) {
            p.subwords[size_t(s)].font = index;
            for (int b : p.subwords[size_t(s)].blobs)
                p.blobs[b].font = int16_t(index);
        }
    }
    return 0;
}

} // namespace

// ---- Font measures for the paragraph steps ---------------------------------------------------

namespace {
// A glyph value of the catalogue (at its intrinsic size and resolution) at a size in tenths of
// a point, in tenths of a pixel at the page's resolution.
long scaled(const common::FontMetrics* face, long value, int size, int resolution)
{
    const double r = face->resolution > 0 ? face->resolution : 300;
    return long(double(size) * double(value) * resolution / (r * common::FontMetrics::INTRINSIC_POINT_SIZE));
}
const common::FontMetrics* face_of(const Page& p, const FontPool& fonts, int font, const stt_font** out)
{
    const stt_font* f = fonts.get(font);
    *out = f;
    return f ? p.in->fontMetrics->fontMetrics(f->font_index) : nullptr;
}
} // namespace

int vek_fo_font_swm(const Page& p, const FontPool& fonts, int font, const char16_t* text)
{
    const stt_font* f = nullptr;
    const common::FontMetrics* face = face_of(p, fonts, font, &f);
    if (!face)
        return -1;
    common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
    const long w = sm.compute_string_width(text, f->size);
    return int(long(f->stretch) * std::max(0L, w) / 1000);
}

int vek_fo_font_xheight(const Page& p, const FontPool& fonts, int font)
{
    const stt_font* f = nullptr;
    const common::FontMetrics* face = face_of(p, fonts, font, &f);
    if (!face)
        return -1;
    common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
    return sm.compute_string_height(u"x", f->size);
}

int vek_fo_font_body(const FontPool& fonts)
{
    int best = -1, most = -1;
    for (int f : members(fonts))
        if (fonts[f].blob_count > most)
            most = fonts[f].blob_count, best = f;
    return best;
}

int vek_fo_font_line_ascent(const Page& p, const FontPool& fonts, int l)
{
    long largestFont = LONG_MIN, largestString = LONG_MIN;
    bool any = false;
    for (int w : line_words(p, l))
        for (int b : word_blobs(p, w)) {
            const sblob& blob = p.blobs[b];
            if (blob.style & BLOB_DROPCAP)
                continue;
            const stt_font* f = nullptr;
            const common::FontMetrics* face = face_of(p, fonts, blob.font, &f);
            if (!face)
                return -1;
            common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
            // The face's tallest ascender at the blob's size, against the blob's own text.
            const long top = scaled(face, face->max_ascender, f->size, p.in->resolution);
            largestFont = std::max(largestFont, top);
            const auto t = text16(text_of(blob));
            if (!t.empty())
                largestString = std::max<long>(largestString, sm.compute_string_ascent(t.c_str(), f->size));
            any = true;
        }
    if (!any)
        return 0;
    if (largestString == LONG_MIN)
        largestString = 0;
    return int(std::max(0L, (largestFont - largestString) / 10));
}

int vek_fo_font_line_wmetric(const Page& p, const FontPool& fonts, int l, int* left, int* right)
{
    *left = *right = 0;
    const line* ln = p.lines.get(l);
    if (!ln)
        return -1;
    const word* first = p.words.get(ln->leftmost_word());
    const word* last = p.words.get(ln->rightmost_word());
    if (!first || !last)
        return 0;
    const common::FontMetrics* face = nullptr;
    const common::FontMetrics** faceOut = &face;
    auto glyph = [&](int b, const common::GlyphMetrics** out, int* size) -> bool {
        const sblob* blob = p.blobs.get(b);
        if (!blob || !text_of(*blob)[0])
            return false;
        const stt_font* f = nullptr;
        const common::FontMetrics* face = face_of(p, fonts, blob->font, &f);
        if (!face)
            return false;
        const common::GlyphMetrics* found = face->glyph_metrics.find(wchar_t(text_of(*blob)[0]));
        if (!found)
            return false;
        *out = found;
        *size = f->size;
        *faceOut = face;
        return true;
    };
    const common::GlyphMetrics* g = nullptr;
    int size = 0;
    const int res = p.in->resolution;
    if (glyph(first->leftmost_blob, &g, &size))
        *left = int(scaled(face, g->horizontal_bearing, size, res) / 10);
    if (glyph(last->rightmost_blob, &g, &size))
        *right = int(scaled(face, g->horizontal_advance - g->horizontal_bearing - g->width, size, res) / 10);
    return 0;
}

namespace {

constexpr int kFontLogBit = 0x200; // of the logger's dump flags: the fonts of every formatted page

// The fonts found, with their subwords and characters, as a log element.
template <class Made>
void log_fonts(const Page& p, const FontPool& pool, const Made& made)
{
    VekLogger* log = p.error ? p.error->logger() : nullptr;
    if (!log || !(log->dumpFlags() & kFontLogBit))
        return;
    log->logging(0, vek::SEV_DUMP, 0, 1, "<FO_FONT Description=\"Logging vek_fo_font() result\">\n");
    std::ostringstream& s = log->stream();
    // Names in UTF-8 with the markup characters escaped.
    auto name = [&](const std::wstring& w) {
        std::u16string u;
        for (wchar_t c : w)
            u.push_back(c <= 0xFFFF ? char16_t(c) : u'\uFFFD');
        if (!u.empty())
            log->logUnicode(u.c_str());
    };
    for (const auto& [index, work] : made) {
        const stt_font& font = pool[index];
        const common::FontMetrics* face = p.in->fontMetrics->fontMetrics(font.font_index);
        s << "<FONT ID=\"" << index << "\" STRECH=\"" << font.stretch << "\" PSIZE=\"" << font.size
          << "\" GLYPH_FAMILY_NAME=\"";
        if (face)
            name(face->familyName());
        s << "\" GLYPH_FONT_NAME=\"";
        if (face)
            name(face->name());
        s << "\">\n";
        for (int sw : work->subwords) {
            const Subword& sub = p.subwords[size_t(sw)];
            s << "<SUBWORD ID=\"" << sw << "\" LINE ID=\"" << p.words[sub.word].line << "\">\n";
            for (int b : sub.blobs) {
                const uint16_t* t = text_of(p.blobs[b]);
                const std::u16string text(reinterpret_cast<const char16_t*>(t), size_t(text_length(t)));
                s << "<BLOB ID=\"" << b << "\">";
                log->logUnicode(text.c_str());
                s << "</BLOB>\n";
            }
            s << "</SUBWORD>\n";
        }
        s << "</FONT>\n";
    }
    log->flushSS(0, vek::SEV_DUMP, 0);
    log->logging(0, vek::SEV_DUMP, 0, 1, "</FO_FONT>\n");
}

} // namespace

int font_pixel_height(const Page& p, const FontPool& fonts, int font)
{
    const stt_font* f = fonts.get(font);
    return f ? f->size * p.in->resolution / 720 : 0;
}

int vek_fo_font(Page& p, FontPool& pool)
{
    const common::AllFontMetrics& m = *p.in->fontMetrics;
    Fonts f{p, {}, m};
    make_subword_fonts(f);
    join_unestimated_and_preset_fonts(f);
    merge_fonts_of_one_shape(f);
    join_single_subword_fonts(f);
    // Counts of blobs from here on.
    for (Work& w : f.fonts)
        if (w.alive)
            w.rec.blob_count = int(f.blobs_of(w).size());
    merge_fonts_of_one_height(f);
    mark_fixed_pitch(f);
    // Each font's subwords in the order of the page.
    for (Work& w : f.fonts)
        std::sort(w.subwords.begin(), w.subwords.end());
    // Candidate faces and the choice.
    if (p.in->resolution <= 0)
        return fail(p.error, CODE_FONT_MEASURE);
    const std::vector<int> faces = m.fontIndexesForLanguage(p.in->language);
    if (const int failed = choose_faces(f, faces))
        return failed;
    apply_default_faces(f, faces);
    // Fonts of each subword, for the baselines and what follows.
    assign_fonts(f);
    if (const int failed = set_baselines(f))
        return failed;
    if (const int failed = give_punctuation_the_text_font(f))
        return failed;
    if (const int failed = read_dots_as_bullets(f))
        return failed;
    // Similar sizes of one face join; small families take the face of a large font of their
    // family when it fits them about as well; stretches are measured over whole runs of text.
    merge_similar_sizes(f);
    remove_small_families(f);
    refine_stretch(f);
    round_sizes_and_stretches(f);
    merge_similar_sizes(f);
    MadeFonts made;
    if (const int failed = fill_font_pool(f, pool, made))
        return failed;
    log_fonts(p, pool, made);
    return 0;
}

// ---- Barcode fonts and typefaces --------------------------------------------------------------

int vek_fo_font_barcode(Page& p, FontPool& fonts)
{
    // A barcode is shown in catalogue face 0 at the size that sets a reference text as wide.
    constexpr int kReferenceSize = 140, kSmallest = 60, kLargest = 120, kUnmeasured = 100;
    p.in->fontMetrics->fontIndexesForLanguage(p.in->language); // the catalogue's faces are read on first use
    const common::FontMetrics* face = p.in->fontMetrics->fontMetrics(0);
    int reference = 0;
    if (face) {
        common::StringMetricsFromGlyphMetrics sm(face, p.in->resolution, false);
        reference = sm.compute_string_width(u"0123456789", kReferenceSize);
    }
    for (int b : members(p.barcodes)) {
        barcode& bc = p.barcodes[b];
        if (bc.text && !bc.text->empty())
            continue;
        int size = kUnmeasured;
        if (reference > 0)
            size = std::clamp(int(long(bc.rect.x1 - bc.rect.x0) * 1400 / reference), kSmallest, kLargest);
        const int index = fonts.insert(-2);
        if (index < 0)
            return no_memory(p.error);
        stt_font& f = fonts[index] = stt_font{};
        f.font_index = 0;
        f.size = int16_t(size);
        f.stretch = 100;
        f.stretch_before = 0;
        bc.font = index;
    }
    return 0;
}

int vek_fo_typeface(Page& p, FontPool& fonts, TypefacePool& typefaces, GlyphPool& glyphs)
{
    constexpr int CODE_FACE = 1569, CODE_FACE_NAME = 1570;
    const common::AllFontMetrics& m = *p.in->fontMetrics;
    if (typefaces.reserve(256) < 0)
        return no_pool(p.error);
    std::map<int, int> byFace;
    for (int f : members(fonts)) {
        stt_font& font = fonts[f];
        if (auto it = byFace.find(font.font_index); it != byFace.end()) {
            font.typeface = it->second;
            continue;
        }
        const common::FontMetrics* face = m.fontMetrics(font.font_index);
        if (!face)
            return fail(p.error, CODE_FACE);
        const std::string family = common::encode_utf8(face->familyName());
        const std::string name = common::encode_utf8(face->name());
        if (family.empty())
            return fail(p.error, CODE_FACE);
        if (name.empty())
            return fail(p.error, CODE_FACE_NAME);
        const int t = typefaces.insert(-2);
        if (t < 0)
            return no_memory(p.error);
        stt_typeface& tf = typefaces[t] = stt_typeface{};
        tf.font_index = font.font_index;
        tf.weight = font.bold;
        tf.style = font.italic;
        tf.asian = font.asian;
        tf.family_type = font.asian ? 0 : face->fix ? 3 : face->serif ? 2 : 1;
        // Names are cut at 31 bytes, never inside a UTF-8 sequence.
        auto copy = [](char* to, const std::string& from) {
            size_t n = std::min<size_t>(from.size(), 31);
            while (n > 0 && n < from.size() && (uint8_t(from[n]) & 0xC0) == 0x80)
                --n;
            std::copy(from.begin(), from.begin() + long(n), to);
            to[n] = 0;
        };
        copy(tf.family_name, family);
        copy(tf.font_name, name);
        byFace[font.font_index] = t;
        font.typeface = t;
    }
    // The characters each typeface sets, in the order the page first sets them, then sorted.
    if (glyphs.reserve(256) < 0)
        return no_pool(p.error);
    std::map<int, std::set<uint16_t>> seen;
    for (const Subword& sw : p.subwords) {
        if (sw.word < 0)
            continue; // a leader taken out of its line
        const stt_font* font = fonts.get(sw.font);
        if (!font || !typefaces.get(font->typeface))
            return -1;
        for (int b : sw.blobs) {
            const uint16_t* t = text_of(p.blobs[b]);
            for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && t[i]; ++i) {
                if (!seen[font->typeface].insert(t[i]).second)
                    continue;
                const int g = glyphs.insert(-2);
                if (g < 0)
                    return no_memory(p.error);
                glyphs[g] = stt_glyph{t[i], -1};
                stt_typeface& tf = typefaces[font->typeface];
                if (tf.last_glyph >= 0)
                    glyphs[tf.last_glyph].next_in_typeface = g;
                else
                    tf.first_glyph = g;
                tf.last_glyph = g;
                ++tf.glyph_count;
            }
        }
    }
    for (int b : members(p.barcodes))
        if ((!p.barcodes[b].text || p.barcodes[b].text->empty()) && p.barcodes[b].font < 0)
            return -1;
    for (int t : members(typefaces)) {
        stt_typeface& tf = typefaces[t];
        std::vector<std::pair<uint16_t, int>> pairs;
        for (int g = tf.first_glyph; glyphs.get(g) && pairs.size() <= size_t(glyphs.count); g = glyphs[g].next_in_typeface)
            pairs.push_back({glyphs[g].unicode, g});
        std::sort(pairs.begin(), pairs.end());
        for (size_t k = 0; k < pairs.size(); ++k)
            glyphs[pairs[k].second].next_in_typeface = k + 1 < pairs.size() ? pairs[k + 1].second : -1;
        tf.first_glyph = pairs.empty() ? -1 : pairs.front().second;
    }
    return 0;
}

} // namespace fo
