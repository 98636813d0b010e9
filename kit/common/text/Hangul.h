// Hangul syllables split into leading consonant, vowel and trailing consonant, rebuilt, and
// turned into the syllables a recognizer may confuse with them.
#pragma once

#include <vector>

namespace common {

extern const wchar_t intial_ja_eum[19];
extern const wchar_t medial_ja_eum[21];
extern const wchar_t final_ja_eum[28];

struct JamoDecomposition {
    int initial = 0;
    wchar_t medial = 0;
    wchar_t final = 0;

    explicit JamoDecomposition(wchar_t syllable);
    JamoDecomposition(int i, wchar_t m, wchar_t f) : initial(i), medial(m), final(f) {}

    wchar_t value() const { return static_cast<wchar_t>(0xAC00 + initial * 588 + medial * 28 + final); }
    // Compatibility Jamo letters; components outside the tables (a non-syllable) give 0.
    wchar_t get_initial() const;
    wchar_t get_medial() const;
    wchar_t get_final() const;
    std::vector<JamoDecomposition> similar_characters() const;
    static std::vector<wchar_t> similar_characters(wchar_t syllable);

    bool operator==(const JamoDecomposition& o) const
    {
        return initial == o.initial && medial == o.medial && final == o.final;
    }
};

} // namespace common
