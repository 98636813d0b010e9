// Fonts of a recognised page: a registry of distinct fonts with character counts and shares,
// the fonts of each line, and comparisons with expected collections written as a report.
#pragma once

#include "text/FontFamilies.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace common {

struct FontWithStyle {
    enums_def::E_FontFamily family = enums_def::FF_UNKNOWN_FONT_FAMILY;
    bool bold = false;
    bool italic = false;
    std::string description() const;
};

struct FontSizeAndStretchCount {
    int size = 0;
    int stretch = 0;
    int charactersCount = 0;
    double charactersCountPercentage = 0;
    void updateCharactersCount(int total);
};

struct FontInstance {
    int id = 0;
    FontWithStyle style;
    FontSizeAndStretchCount count;
    std::string description() const;
};

class FontInstancesMap {
public:
    int add(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch, int characters);
    int fontId(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch, bool exact,
        double tolerance) const;
    int matchingFontsCount(enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch,
        double tolerance) const;
    const FontInstance& fontWithId(int id) const; // throws common::KitError for an unknown id
    int totalCharacterCount() const;
    int totalCharacterCount(bool bold, bool italic) const;
    void updateCharactersCountPercentage();
    void updateCharactersCount(int total);
    bool hasFontCounts(const FontInstancesMap& expected, std::string& report) const;

    std::map<int, FontInstance> fonts;
    double sizeTolerance = 2.0;
    double stretchTolerance = 2.0;

private:
    bool matches(const FontInstance& f, enums_def::E_FontFamily family, bool bold, bool italic, int size, int stretch,
        double tolerance) const;
};

class FontsInLines {
public:
    struct FontIds {
        std::set<int> ids;
    };
    void add(int line, int fontId);
    void add(const std::vector<int>& lines, int fontId);
    bool hasFontOnLines(const FontInstancesMap& fonts, const FontInstancesMap& expectedFonts,
        const FontsInLines& expected, std::string& report) const;

    std::vector<FontIds> lines;
};

} // namespace common
