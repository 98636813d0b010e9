#include "latin_samples.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace resgen
{

namespace
{

constexpr int PAD = 2;                 // blank pixels round the coverage so blur has room
constexpr int NEAR_SHARE = 10;         // templates within a tenth of their pixels are one template
constexpr int NOISE_AMPLITUDE = 60;    // grey units of the noisy print

// A printed variant: a blur of the coverage, then a threshold; the noise variant adds a
// deterministic grey noise before the threshold.
struct Print {
    bool blur;
    int threshold;
    bool noise;
};
constexpr Print CLEAN_PRINT{false, 128, false};
constexpr Print BLUR_PRINT{true, 128, false};
constexpr Print PRINTS[] = {CLEAN_PRINT, BLUR_PRINT, {false, 80, false}, {false, 176, false},
                            {true, 100, false}, {false, 128, true}};

InkBitmap print(const Coverage& c, const Print& p, uint32_t seed)
{
    const int W = c.width + 2 * PAD, H = c.height + 2 * PAD;
    std::vector<int> v(size_t(W) * size_t(H), 0);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            v[size_t(y + PAD) * size_t(W) + size_t(x + PAD)] = c.values[size_t(y) * size_t(c.width) + size_t(x)];
    if (p.blur) {
        std::vector<int> b(v.size(), 0);
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x) {
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += v[size_t(y + dy) * size_t(W) + size_t(x + dx)] * (dx ? 1 : 2) * (dy ? 1 : 2);
                b[size_t(y) * size_t(W) + size_t(x)] = s / 16;
            }
        v.swap(b);
    }
    if (p.noise) {
        std::mt19937 random(seed);
        for (int& x : v)
            x += int(random() % (2 * NOISE_AMPLITUDE + 1)) - NOISE_AMPLITUDE;
    }
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (v[size_t(y) * size_t(W) + size_t(x)] >= p.threshold)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    InkBitmap out;
    if (x1 < 0)
        return out;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.ink.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.ink[size_t(y - y0) * size_t(out.width) + size_t(x - x0)] =
                v[size_t(y) * size_t(W) + size_t(x)] >= p.threshold;
    return out;
}

constexpr int THIRD_ROWS = 10;         // the rows of the third-size templates

// Letters and digits: the small prints worth a template (marks are learned from body sizes).
bool isSmallPrintCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return std::u16string_view(u"ßıœæ").find(c) != std::u16string_view::npos;
}

int differingBits(const Bytes& a, const Bytes& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += __builtin_popcount(unsigned(a[i] ^ b[i]));
    return n;
}

} // namespace

int printVariants() { return int(std::size(PRINTS)); }

InkBitmap printedGlyph(const Coverage& coverage, int variant, uint32_t seed)
{
    if (variant < 0 || variant >= printVariants())
        throw std::out_of_range("no such print variant");
    return print(coverage, PRINTS[variant], seed);
}

const std::vector<BuilderFont>& latinBuilderFonts()
{
    static const std::vector<BuilderFont> fonts{
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", "fonts-liberation"},
        {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", "fonts-freefont-ttf"},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", "fonts-freefont-ttf"},
        {"/usr/share/fonts/truetype/freefont/FreeMono.ttf", "fonts-freefont-ttf"},
        {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", "fonts-urw-base35"},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "fonts-urw-base35"},
        {"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", "fonts-urw-base35"},
        {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf", "fonts-texgyre"},
        {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", "fonts-texgyre"},
        {"/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf", "fonts-crosextra-caladea"},
        {"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", "fonts-noto-core"},
        {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "fonts-noto-core"},
        {"/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf", "fonts-urw-base35"},
        {"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf", "fonts-texgyre"},
        {"/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf", "fonts-urw-base35"},
        {"/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", "fonts-linuxlibertine"},
        {"/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf", "fonts-crosextra-carlito"},
        // Bold and italic faces of the commonest body-text families, after the upright ones so that
        // their templates are kept only where they differ from an upright print.
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", "fonts-dejavu-core", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", "fonts-liberation", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf", "fonts-liberation", true},
        {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf", "fonts-urw-base35", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", "fonts-dejavu-core", true},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif-Italic.ttf", "fonts-dejavu-core", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf", "fonts-liberation", true},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf", "fonts-liberation", true},
        {"/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf", "fonts-urw-base35", true},
    };
    return fonts;
}

const std::set<std::string>& latinSmallPrintFonts()
{
    static const std::set<std::string> fonts{
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
        // Single-storey a and g, as geometric sans faces and stroke fonts print them.
        "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf",
        "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf",
    };
    return fonts;
}

std::u16string latinDictionaryRepertoire()
{
    std::u16string s = latinRepertoire();
    s += u"àâäçéèêëîïôöùûüÿœæÀÂÄÇÉÈÊËÎÏÔÖÙÛÜŒÆß«»€°§’“”„–";
    // The letter body of i and its accented forms, read apart from the dot or accent.
    s += u"\u0131";
    return s;
}

const std::vector<std::u16string>& latinTouchingPairs()
{
    static const std::vector<std::u16string> pairs{u"rn", u"cl", u"fi", u"fl", u"ff", u"ft", u"vv", u"rt", u"ri", u"tt"};
    return pairs;
}

TemplateKinds latinTemplates(const std::vector<std::string>& fonts, const std::u16string& repertoire,
                             const SampleOptions& options)
{
    // Kept templates by (kind, text, rows, columns), in first-seen order for a stable file.
    std::map<std::tuple<int, std::u16string, int, int>, std::vector<size_t>> kept;
    TemplateKinds out;
    auto keep = [&](int kind, std::vector<CharRecord>& into, std::vector<CharRecord>&& made) {
        for (CharRecord& t : made) {
            auto& same = kept[{kind, t.code, t.height, t.width}];
            const int near = t.width * t.height / NEAR_SHARE;
            const bool known = std::any_of(same.begin(), same.end(),
                                           [&](size_t i) { return differingBits(into[i].rows, t.rows) <= near; });
            if (known)
                continue;
            same.push_back(into.size());
            into.push_back(std::move(t));
        }
    };
    uint32_t seed = 1;
    for (const std::string& path : fonts) {
        const GlyphRenderer font(path);
        const bool degrade = options.degrade && !options.styled.count(path);
        for (char16_t c : repertoire) {
            if (!font.has(c))
                continue;
            const char16_t accent = accentLabel(c);
            for (double pt : options.points)
                for (double phase : options.phases) {
                    Coverage coverage;
                    if (!font.renderCoverage(c, pt, TEMPLATE_DPI, phase, phase, coverage))
                        continue;
                    for (const Print& p : PRINTS) {
                        if (!degrade && (p.blur || p.noise || p.threshold != CLEAN_PRINT.threshold))
                            continue;
                        const InkBitmap glyph = print(coverage, p, seed++);
                        if (glyph.width == 0)
                            continue;
                        keep(0, out.whole, fittingTemplates(glyph, c));
                        if (isWideGlyph(glyph)) {
                            keep(1, out.wide, wideTemplates(glyph, c));
                            keep(2, out.pieces, pieceTemplates(glyph, c));
                        }
                        AccentCut cut;
                        if (accent && cutAccent(glyph, cut))
                            keep(3, out.accents, accentTemplates(cut.accent, accent));
                    }
                }
        }
    }
    // The touching pairs after every single character, so that the single characters' prints
    // stay as they were: whole-character templates labelled with both letters.
    for (const std::string& path : fonts) {
        if (options.styled.count(path))
            continue;
        const GlyphRenderer font(path);
        for (const std::u16string& pair : options.touching_pairs)
            for (double pt : options.points)
                for (double phase : options.phases) {
                    Coverage coverage;
                    if (pair.size() != 2 || !font.renderTouchingPair(pair[0], pair[1], pt, TEMPLATE_DPI, phase, coverage))
                        continue;
                    for (const Print& p : PRINTS) {
                        if (!options.degrade && (p.blur || p.noise || p.threshold != CLEAN_PRINT.threshold))
                            continue;
                        const InkBitmap glyph = print(coverage, p, seed++);
                        if (glyph.width == 0)
                            continue;
                        std::vector<CharRecord> made = fittingTemplates(glyph, pair[0]);
                        for (CharRecord& t : made)
                            t.code = pair;
                        keep(0, out.whole, std::move(made));
                    }
                }
    }
    // The small prints last, so that every template above stays as it was.
    for (const std::string& path : fonts) {
        if (!options.small_fonts.count(path) || options.styled.count(path))
            continue;
        const GlyphRenderer font(path);
        for (char16_t c : repertoire) {
            if (!isSmallPrintCharacter(c) || !font.has(c))
                continue;
            for (double pt : options.small_points)
                for (double phase : options.phases) {
                    Coverage coverage;
                    if (!font.renderCoverage(c, pt, TEMPLATE_DPI, phase, phase, coverage))
                        continue;
                    for (const Print& p : {CLEAN_PRINT, BLUR_PRINT}) {
                        if (p.blur && !options.small_blur)
                            continue;
                        const InkBitmap glyph = print(coverage, p, seed++);
                        if (glyph.width == 0)
                            continue;
                        std::vector<CharRecord> made = fittingTemplates(glyph, c);
                        made.erase(std::remove_if(made.begin(), made.end(),
                                                  [](const CharRecord& t) { return t.height != THIRD_ROWS; }),
                                   made.end());
                        keep(0, out.whole, std::move(made));
                    }
                }
        }
    }
    // Grouped by template size (a table makes one dictionary a size, in first-seen order).
    for (auto* kind : {&out.whole, &out.wide, &out.pieces, &out.accents})
        std::stable_sort(kind->begin(), kind->end(), [](const CharRecord& a, const CharRecord& b) {
            return std::make_pair(a.height, a.width) > std::make_pair(b.height, b.width);
        });
    return out;
}

} // namespace resgen
