// Accented letters of French and German through the template classifier: a container made by the
// dictionary builder from three Debian fonts (whole characters, accents cut off their letters, the
// topology with its accent positions), read at sizes it was not made from, by the whole-character
// reading, the accent path that reads body and accent apart and composes them, and the grey family
// with the glyphs' anti-aliased coverage as grey raster.
#include "base/Utf8.h"
#include "glyph_templates.h"
#include "latin_samples.h"
#include "nn_charset_restrict.h"
#include "nn_casemap.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "template_kinds.h"
#include "topology_gen.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

constexpr int DPI = 300;
constexpr double HELD_BACK_POINTS[] = {9, 11, 13};
const std::u16string ACCENTED = u"àâäéèêëîïôöùûüÿÀÂÄÉÈÊËÎÏÔÖÙÛÜ";
const std::vector<std::string> FONTS{resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::LIBERATION_MONO};

stt_nn* loaded()
{
    static stt_nn* nn = [] {
        resgen::SampleOptions options;
        options.points = {8, 10, 12, 14, 16};
        options.degrade = false;
        resgen::TemplateKinds kinds =
            resgen::latinTemplates(FONTS, resgen::latinRepertoire() + ACCENTED + u"\u0131", options);
        // No accented letter has a whole template: what reads one composes it.
        std::erase_if(kinds.whole,
                      [](const resgen::CharRecord& t) { return ACCENTED.find(t.code[0]) != std::u16string::npos; });
        static resgen::MemoryContainer m{resgen::container(
            resgen::classifierSections(kinds), resgen::topologySection(resgen::topologyFontSets(FONTS), FONTS))};
        return nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                       resgen::MemoryContainer::read);
    }();
    return nn;
}

// French and German letters, restricted as the engine restricts its classifier.
struct Latin {
    std::vector<uint8_t> charset = std::vector<uint8_t>(2 * 10144, 0);
    stt_nn* nn = nullptr;
    Latin()
    {
        for (char16_t c : resgen::latinRepertoire() + ACCENTED + u"çÇß")
            charset[c] = 1;
        nn = nn_clone(nullptr, loaded());
        nn_chset(nullptr, nn, charset.data());
    }
    ~Latin() { nn_clone_destroy(nn); }
};

// The glyph as the classifier gets it: its bitmap and, from its coverage, its grey raster (dark
// where covered), both cut to the ink.
struct Glyph {
    int rows = 0, cols = 0;
    std::vector<uint32_t> bits;
    std::vector<uint8_t> grey;
};

bool render(const resgen::GlyphRenderer& r, char16_t c, double pt, double phase, Glyph& g)
{
    resgen::Coverage cov;
    if (!r.renderCoverage(c, pt, DPI, phase, phase, cov))
        return false;
    int x0 = cov.width, x1 = -1, y0 = cov.height, y1 = -1;
    for (int y = 0; y < cov.height; ++y)
        for (int x = 0; x < cov.width; ++x)
            if (cov.values[size_t(y * cov.width + x)] >= 128)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0)
        return false;
    g.rows = y1 - y0 + 1, g.cols = x1 - x0 + 1;
    const int wpr = (g.cols + 31) / 32;
    g.bits.assign(size_t(g.rows) * wpr + 1, 0);
    g.grey.assign(size_t(g.rows) * g.cols, 255);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x) {
            const int v = cov.values[size_t((y0 + y) * cov.width + x0 + x)];
            g.grey[size_t(y * g.cols + x)] = uint8_t(std::min(255 - v, 254));
            if (v >= 128)
                g.bits[size_t(y * wpr + x / 32)] |= 0x80000000u >> (x % 32);
        }
    return true;
}

enum class Road { whole, accents, grey, grey_accents };

struct Tally {
    int total = 0, right = 0;
    std::map<std::string, int> misses;
};

std::string utf8(const std::u16string& s) { return common::encode_utf8(s); }

Tally read_all(Road road)
{
    Latin latin;
    Tally t;
    stt_oper op;
    if (road == Road::accents || road == Road::grey_accents)
        op.options = NN_OPTION_ACCENTS;
    for (const std::string& font : FONTS) {
        const resgen::GlyphRenderer r(font);
        for (double pt : HELD_BACK_POINTS)
            for (char16_t c : ACCENTED) {
                Glyph g;
                if (!render(r, c, pt, 0.3, g))
                    continue;
                stt_nnblob blob;
                const bool grey = road == Road::grey || road == Road::grey_accents;
                const int status = grey ? ngognitm(nullptr, latin.nn, latin.charset.data(), &op, NN_TARGET_ROWS,
                                                   NN_TARGET_COLUMNS, g.grey.data(), g.bits.data(), g.rows, g.cols, &blob)
                                        : nnognitm(nullptr, latin.nn, latin.charset.data(), &op, NN_TARGET_ROWS,
                                                   NN_TARGET_COLUMNS, g.bits.data(), g.rows, g.cols, &blob);
                EXPECT_EQ(status, 0);
                ++t.total;
                // Isolated, a letter and its capital of the same shape are one reading.
                const std::u16string first = blob.nb_sol > 0 ? blob.solution(0) : u"";
                if (first.size() == 1 && (first[0] == c || first[0] == nncase(c))) {
                    ++t.right;
                } else {
                    ++t.misses[utf8(std::u16string(1, c)) + "->" + utf8(blob.nb_sol ? blob.solution(0) : u"")];
                }
            }
    }
    return t;
}

void print(const char* name, const Tally& t)
{
    std::printf("%s: %d/%d right\n", name, t.right, t.total);
    if (t.right == 0)
        return; // nothing to read there: the misses are every letter
    for (const auto& [k, v] : t.misses)
        std::printf("  miss %s x%d\n", k.c_str(), v);
}

} // namespace

TEST(AccentedLetters, OnlyTheAccentPathReadsLettersWithoutTemplates)
{
    ASSERT_NE(loaded(), nullptr);
    const Tally whole = read_all(Road::whole), accents = read_all(Road::accents);
    print("whole", whole);
    print("accent path", accents);
    EXPECT_LE(whole.right * 10, whole.total);
    EXPECT_GE(accents.right * 100, accents.total * 95);
}

TEST(AccentedLetters, GreyFamilyComposesAsWellAsTheBitonalOne)
{
    ASSERT_NE(loaded(), nullptr);
    const Tally bitonal = read_all(Road::accents), grey = read_all(Road::grey_accents);
    const Tally greyWhole = read_all(Road::grey);
    print("grey", greyWhole);
    print("grey accent path", grey);
    EXPECT_LE(greyWhole.right * 10, greyWhole.total);
    EXPECT_GE(grey.right * 100, grey.total * 95);
    EXPECT_GE(grey.right + 2, bitonal.right);
}

TEST(GreyPass, DoubtfulPixelsStayOutOfTheDistancesAndLightRowsAreCutOff)
{
    ASSERT_NE(loaded(), nullptr);
    Latin latin;
    const resgen::GlyphRenderer r(resgen::DEJAVU_SANS);
    stt_oper op;
    int clean = 0, marked = 0, unmarked = 0, total = 0;
    for (char16_t c : std::u16string(u"aecmnosuvx")) {
        Glyph g;
        ASSERT_TRUE(render(r, c, 11, 0.3, g));
        // Ink of a neighbour touching the glyph's right side, two columns wide: once as ink of its
        // own (dark), once as ink the breaking stage marked doubtful (128).
        Glyph d;
        d.rows = g.rows, d.cols = g.cols + 2;
        const int wpr = (d.cols + 31) / 32, gwpr = (g.cols + 31) / 32;
        d.bits.assign(size_t(d.rows) * wpr + 1, 0);
        d.grey.assign(size_t(d.rows) * d.cols, 255);
        for (int y = 0; y < d.rows; ++y)
            for (int x = 0; x < d.cols; ++x) {
                const bool glyph = x < g.cols && ((g.bits[size_t(y * gwpr + x / 32)] >> (31 - x % 32)) & 1u);
                const bool neighbour = x >= g.cols && y >= d.rows / 3;
                if (glyph || neighbour)
                    d.bits[size_t(y * wpr + x / 32)] |= 0x80000000u >> (x % 32);
                d.grey[size_t(y * d.cols + x)] = x < g.cols ? g.grey[size_t(y * g.cols + x)] : neighbour ? 0 : 255;
            }
        Glyph m = d;
        for (int y = d.rows / 3; y < d.rows; ++y)
            for (int x = g.cols; x < d.cols; ++x)
                m.grey[size_t(y * d.cols + x)] = 128;
        auto read = [&](const Glyph& x) {
            stt_nnblob b;
            EXPECT_EQ(ngognitn(nullptr, latin.nn, latin.charset.data(), NN_MODE_WHOLE, &op, NN_TARGET_ROWS,
                               NN_TARGET_COLUMNS, x.grey.data(), x.bits.data(), x.rows, x.cols, &b), 0);
            return b;
        };
        auto right = [&](const stt_nnblob& x) {
            const std::u16string first = x.nb_sol > 0 ? x.solution(0) : u"";
            return first.size() == 1 && (first[0] == c || first[0] == nncase(c));
        };
        const stt_nnblob a = read(g), b = read(d), e = read(m);
        ++total;
        clean += right(a);
        unmarked += right(b);
        marked += right(e);
        // The best weight with the doubtful ink left out is no worse than with it counted.
        if (b.nb_sol > 0 && e.nb_sol > 0 && b.solution(0) == e.solution(0)) {
            EXPECT_LE(e.weight[0], b.weight[0]) << char(c);
        }
    }
    std::printf("clean %d, neighbour as ink %d, neighbour doubtful %d of %d\n", clean, unmarked, marked, total);
    EXPECT_EQ(clean, total);
    EXPECT_GT(marked, unmarked);

    // Two light rows above the ink: the second reading starts below them.
    Glyph g;
    ASSERT_TRUE(render(r, u'o', 11, 0.3, g));
    Glyph t;
    t.rows = g.rows + 2, t.cols = g.cols;
    const int wpr = (g.cols + 31) / 32;
    t.bits.assign(size_t(t.rows) * wpr + 1, 0);
    t.grey.assign(size_t(t.rows) * t.cols, 200);
    std::copy(g.bits.begin(), g.bits.end() - 1, t.bits.begin() + 2 * wpr);
    std::copy(g.grey.begin(), g.grey.end(), t.grey.begin() + 2 * t.cols);
    t.bits[0] = t.bits[size_t(wpr)] = 0x80000000u; // the light rows hold a little ink of the bitmap
    stt_nnblob b;
    ASSERT_EQ(ngognito(nullptr, latin.nn, latin.charset.data(), 0, NN_MODE_WHOLE, &op, NN_TARGET_ROWS,
                       NN_TARGET_COLUMNS, t.grey.data(), t.bits.data(), t.rows, t.cols, &b), 0);
    ASSERT_GT(b.nb_sol, 0);
    bool cut = false;
    for (int i = 0; i < b.nb_sol; ++i)
        cut = cut || (b.top[i] == 2 && b.bottom[i] == 0);
    EXPECT_TRUE(cut);
    EXPECT_EQ(b.solution(0), u"o");
}
