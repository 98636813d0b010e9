#include "text/FontStatistics.h"
#include "base/basic_exception.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace common {

namespace {

// As the lexical cast writes a double: "%.17g" (50, 12.5, 33.333333333333336).
std::string percent_text(double v)
{
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

} // namespace

std::string FontWithStyle::description() const
{
    std::string text = FontFamily(family).string();
    if (bold)
        text += " bold";
    if (italic)
        text += " italic";
    return text;
}

void FontSizeAndStretchCount::updateCharactersCount(int total)
{
    charactersCount = std::max(1, static_cast<int>(total * charactersCountPercentage / 100));
}

std::string FontInstance::description() const
{
    return style.description() + " (" + std::to_string(count.size) + ", " + std::to_string(count.stretch) + ")";
}

int FontInstancesMap::add(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch, int characters)
{
    int id = fontId(family, bold, italic, size, stretch, true, 0);
    if (id < 0) {
        id = static_cast<int>(fonts.size());
        FontInstance f;
        f.id = id;
        f.style = { family, bold, italic };
        f.count.size = size;
        f.count.stretch = stretch;
        fonts[id] = f;
    }
    fonts[id].count.charactersCount += characters;
    return id;
}

bool FontInstancesMap::matches(const FontInstance& f, enums_def::E_FontFamily family, bool bold, bool italic, int size,
    int stretch, double tolerance) const
{
    return f.style.family == family && f.style.bold == bold && f.style.italic == italic
        && std::abs(f.count.size - size) <= tolerance && std::abs(f.count.stretch - stretch) <= stretchTolerance;
}

int FontInstancesMap::fontId(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch, bool exact,
    double tolerance) const
{
    for (const auto& [id, f] : fonts) {
        const bool found = exact ? (f.style.family == family && f.style.bold == bold && f.style.italic == italic
                                       && f.count.size == size && f.count.stretch == stretch)
                                 : matches(f, family, bold, italic, size, stretch, tolerance);
        if (found)
            return id;
    }
    return -1;
}

int FontInstancesMap::matchingFontsCount(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch,
    double tolerance) const
{
    int n = 0;
    for (const auto& [id, f] : fonts)
        n += matches(f, family, bold, italic, size, stretch, tolerance);
    return n;
}

const FontInstance& FontInstancesMap::fontWithId(int id) const
{
    for (const auto& [key, f] : fonts)
        if (f.id == id)
            return f;
    throw common::KitError("Invalid id for font");
}

int FontInstancesMap::totalCharacterCount() const
{
    int total = 0;
    for (const auto& [id, f] : fonts)
        total += f.count.charactersCount;
    return total;
}

int FontInstancesMap::totalCharacterCount(bool bold, bool italic) const
{
    int total = 0;
    for (const auto& [id, f] : fonts)
        if (f.style.bold == bold && f.style.italic == italic)
            total += f.count.charactersCount;
    return total;
}

void FontInstancesMap::updateCharactersCountPercentage()
{
    const int total = totalCharacterCount();
    // With no characters at all every share is 0 rather than a division by zero.
    for (auto& [id, f] : fonts)
        f.count.charactersCountPercentage = total ? f.count.charactersCount * 100.0 / total : 0.0;
}

void FontInstancesMap::updateCharactersCount(int total)
{
    for (auto& [id, f] : fonts)
        f.count.updateCharactersCount(total);
}

bool FontInstancesMap::hasFontCounts(const FontInstancesMap& expected, std::string& report) const
{
    bool ok = true;
    for (const auto& [id, f] : fonts)
        if (expected.fontId(f.style.family, f.style.bold, f.style.italic, f.count.size, f.count.stretch, false,
                expected.sizeTolerance)
            < 0) {
            report += f.description() + " is added\n";
            ok = false;
        }
    for (const auto& [id, e] : expected.fonts) {
        const int found = fontId(e.style.family, e.style.bold, e.style.italic, e.count.size, e.count.stretch, false,
            expected.sizeTolerance);
        if (found < 0) {
            report += e.description() + " is missing\n";
            ok = false;
            continue;
        }
        const double share = fontWithId(found).count.charactersCountPercentage;
        if (std::abs(share - e.count.charactersCountPercentage) > 0.5) {
            report += e.description() + " characters count " + percent_text(share) + "% (expecting "
                + percent_text(e.count.charactersCountPercentage) + "%)\n";
            ok = false;
        }
    }
    return ok;
}

void FontsInLines::add(int line, int fontId)
{
    if (line < 0)
        return;
    if (static_cast<size_t>(line) >= lines.size())
        lines.resize(line + 1);
    lines[line].ids.insert(fontId);
}

void FontsInLines::add(const std::vector<int>& lineNumbers, int fontId)
{
    for (int line : lineNumbers)
        add(line, fontId);
}

bool FontsInLines::hasFontOnLines(const FontInstancesMap& fonts, const FontInstancesMap& expectedFonts,
    const FontsInLines& expected, std::string& report) const
{
    std::map<int, int> toExpected, toResult;
    for (const auto& [id, f] : fonts.fonts) {
        const int e = expectedFonts.fontId(f.style.family, f.style.bold, f.style.italic, f.count.size,
            f.count.stretch, false, expectedFonts.sizeTolerance);
        if (e >= 0)
            toExpected[id] = e;
    }
    for (const auto& [id, e] : expectedFonts.fonts) {
        const int r = fonts.fontId(e.style.family, e.style.bold, e.style.italic, e.count.size, e.count.stretch, false,
            expectedFonts.sizeTolerance);
        if (r >= 0)
            toResult[id] = r;
    }
    auto translate = [](const std::map<int, int>& t, int id) {
        auto it = t.find(id);
        return it == t.end() ? -1 : it->second;
    };
    bool ok = true;
    const size_t n = std::min(lines.size(), expected.lines.size());
    for (size_t i = 0; i < n; ++i) {
        for (int q : expected.lines[i].ids)
            if (!lines[i].ids.count(translate(toResult, q))) {
                report += "line " + std::to_string(i) + " is missing expected font "
                    + expectedFonts.fontWithId(q).description() + "\n";
                ok = false;
            }
        for (int a : lines[i].ids)
            if (!expected.lines[i].ids.count(translate(toExpected, a))) {
                report += "line " + std::to_string(i) + " has unexpected font " + fonts.fontWithId(a).description()
                    + "\n";
                ok = false;
            }
    }
    return ok;
}

} // namespace common
