#include "topology_gen.h"

#include "glyph_templates.h"
#include "nn_casemap.h"
#include "nn_classify.h"
#include "template_kinds.h"

#include "base/median.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace resgen
{

namespace
{

constexpr int BLOCK = 1536;
constexpr int ACCENT_TABLE = 5 * BLOCK;
constexpr int ACCENT_ROW = 6;
constexpr double METRIC_POINTS = 48;
constexpr double UNITS_PER_CAP = 22;
constexpr int ACCENT_MARGIN = 2;
constexpr double ACCENT_POINTS[] = {8, 9, 10, 11, 12, 14};
constexpr double ACCENT_PHASES[] = {0.0, 0.5};
constexpr int FIRST_CODE = 0x21;
constexpr int SYMBOL_ROWS_FIRST = 128, SYMBOL_ROWS_END = 160;

struct Metric {
    int ascent = 0, descent = 0, width = 0;
};

int clamp_byte(double v) { return std::clamp(int(std::lround(v)), -127, 127); }

// The character measured for an internal code: itself, or the symbol the row is for.
char16_t character_of(int code)
{
    if (code >= SYMBOL_ROWS_FIRST && code < SYMBOL_ROWS_END)
        return char16_t(nn_topo_unicode(code));
    return char16_t(code);
}

// Every measurable code of one font, in units of its capital height.
std::map<int, Metric> measure(const std::string& path)
{
    const GlyphRenderer font(path);
    double a = 0, d = 0, w = 0;
    if (!font.inkExtent(u'H', METRIC_POINTS, TEMPLATE_DPI, a, d, w) || a <= 0)
        throw std::runtime_error("no capital H in " + path);
    const double unit = UNITS_PER_CAP / a;
    std::map<int, Metric> out;
    for (int code = FIRST_CODE; code < BLOCK; ++code) {
        const char16_t c = character_of(code);
        if (!c)
            continue;
        if (font.inkExtent(c, METRIC_POINTS, TEMPLATE_DPI, a, d, w))
            out[code] = Metric{clamp_byte(a * unit), clamp_byte(d * unit), clamp_byte(w * unit)};
    }
    return out;
}


// Per code, the median of the fonts that have it.
std::map<int, Metric> medians(const std::vector<const std::map<int, Metric>*>& fonts)
{
    std::map<int, std::vector<Metric>> all;
    for (const auto* f : fonts)
        for (const auto& [code, m] : *f)
            all[code].push_back(m);
    std::map<int, Metric> out;
    for (const auto& [code, list] : all) {
        std::vector<int> a, d, w;
        for (const Metric& m : list)
            a.push_back(m.ascent), d.push_back(m.descent), w.push_back(m.width);
        out[code] = Metric{common::upper_median(a), common::upper_median(d), common::upper_median(w)};
    }
    return out;
}

// Where the accent of each accented character stands: its left and right columns and its width,
// in 32nds of the blob width, over the fonts and text sizes, with a margin.
Bytes accent_table(const std::vector<std::string>& fonts)
{
    struct Range {
        int lo[3] = {127, 127, 127}, hi[3] = {-127, -127, -127};
        bool seen = false;
    };
    std::map<int, Range> ranges;
    for (const std::string& path : fonts) {
        const GlyphRenderer font(path);
        for (int code = 0; code < NN_ACCENT_ROWS; ++code) {
            if (!accentLabel(char16_t(code)) || !font.has(char16_t(code)))
                continue;
            for (double pt : ACCENT_POINTS)
                for (double phase : ACCENT_PHASES) {
                    InkBitmap g;
                    AccentCut cut;
                    if (!font.render(char16_t(code), pt, TEMPLATE_DPI, phase, phase, g) || !cutAccent(g, cut))
                        continue;
                    const int v[3] = {cut.left * 32 / cut.cols, cut.right * 32 / cut.cols,
                                      (cut.right - cut.left) * 32 / cut.cols};
                    Range& r = ranges[code];
                    r.seen = true;
                    for (int k = 0; k < 3; ++k)
                        r.lo[k] = std::min(r.lo[k], v[k]), r.hi[k] = std::max(r.hi[k], v[k]);
                }
        }
    }
    Bytes table(size_t(ACCENT_TABLE), 0);
    for (const auto& [code, r] : ranges)
        for (int k = 0; k < 3; ++k) {
            table[size_t(ACCENT_ROW * code + 2 * k)] = uint8_t(int8_t(std::max(-127, r.lo[k] - ACCENT_MARGIN)));
            table[size_t(ACCENT_ROW * code + 2 * k + 1)] = uint8_t(int8_t(std::min(127, r.hi[k] + ACCENT_MARGIN)));
        }
    return table;
}

bool contains(const std::string& s, std::initializer_list<const char*> words)
{
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* w : words)
        if (lower.find(w) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::vector<std::vector<std::string>> topologyFontSets(const std::vector<std::string>& fonts)
{
    std::vector<std::vector<std::string>> sets(3);
    for (const std::string& f : fonts) {
        const std::string name = f.substr(f.find_last_of('/') + 1);
        if (contains(name, {"mono", "courier", "cursor"}))
            sets[2].push_back(f);
        else if (contains(name, {"serif", "roman", "termes", "caladea", "times", "libertine"}) &&
                 !contains(name, {"sans"}))
            sets[0].push_back(f);
        else
            sets[1].push_back(f);
    }
    sets.erase(std::remove_if(sets.begin(), sets.end(), [](const auto& s) { return s.empty(); }), sets.end());
    return sets;
}

Bytes topologySection(const std::vector<std::vector<std::string>>& fontSets, const std::vector<std::string>& accentFonts)
{
    if (fontSets.empty() || fontSets.size() > 7)
        throw std::invalid_argument("a topology holds one to seven font sets");
    std::map<std::string, std::unique_ptr<std::map<int, Metric>>> measured;
    std::vector<const std::map<int, Metric>*> everyFont;
    for (const auto& set : fontSets)
        for (const std::string& f : set)
            if (!measured.count(f)) {
                measured[f] = std::make_unique<std::map<int, Metric>>(measure(f));
                everyFont.push_back(measured[f].get());
            }
    const std::map<int, Metric> overall = medians(everyFont);
    std::vector<std::array<std::vector<int8_t>, 3>> sets;
    for (const auto& set : fontSets) {
        std::vector<const std::map<int, Metric>*> fonts;
        for (const std::string& f : set)
            fonts.push_back(measured[f].get());
        std::map<int, Metric> own = medians(fonts);
        // A character none of the set's fonts has takes what the other fonts give it.
        for (const auto& [code, m] : overall)
            own.emplace(code, m);
        std::array<std::vector<int8_t>, 3> blocks;
        for (auto& block : blocks)
            block.assign(BLOCK, 0);
        for (const auto& [code, m] : own) {
            blocks[0][size_t(code)] = int8_t(m.ascent);
            blocks[1][size_t(code)] = int8_t(m.descent);
            blocks[2][size_t(code)] = int8_t(m.width);
        }
        sets.push_back(std::move(blocks));
    }
    return topologySection(accent_table(accentFonts), sets);
}

} // namespace resgen
