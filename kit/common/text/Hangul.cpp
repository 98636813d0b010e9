#include "text/Hangul.h"

namespace common {

const wchar_t intial_ja_eum[19] = { 0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E };
const wchar_t medial_ja_eum[21] = { 0x314F, 0x3150, 0x3151, 0x3152, 0x3153, 0x3154, 0x3155, 0x3156, 0x3157, 0x3158,
    0x3159, 0x315A, 0x315B, 0x315C, 0x315D, 0x315E, 0x315F, 0x3160, 0x3161, 0x3162, 0x3163 };
const wchar_t final_ja_eum[28] = { 0, 0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3139, 0x313A, 0x313B,
    0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146, 0x3147, 0x3148, 0x314A, 0x314B,
    0x314C, 0x314D, 0x314E };

JamoDecomposition::JamoDecomposition(wchar_t s)
{
    const int d = static_cast<int>(s) - 0xAC00;
    initial = d / 588;
    medial = static_cast<wchar_t>((d % 588) / 28);
    final = static_cast<wchar_t>(d % 28);
}

// Indexes outside the tables come only from characters that are no syllables; they read as 0
// instead of past the tables.
wchar_t JamoDecomposition::get_initial() const { return initial >= 0 && initial < 19 ? intial_ja_eum[initial] : 0; }
wchar_t JamoDecomposition::get_medial() const { return medial >= 0 && medial < 21 ? medial_ja_eum[medial] : 0; }
wchar_t JamoDecomposition::get_final() const { return final >= 0 && final < 28 ? final_ja_eum[final] : 0; }

std::vector<JamoDecomposition> JamoDecomposition::similar_characters() const
{
    std::vector<JamoDecomposition> out;
    if (initial == 12)
        out.emplace_back(14, medial, final);
    auto vowel = [&](wchar_t m) { out.emplace_back(initial, m, final); };
    switch (medial) {
    case 0:
        vowel(4);
        break;
    case 1:
        vowel(5);
        break;
    case 4:
        vowel(0);
        break;
    case 5:
        vowel(1);
        break;
    case 18:
        vowel(8);
        vowel(13);
        break;
    case 20:
        vowel(0);
        vowel(4);
        break;
    }
    switch (final) {
    case 22:
        out.emplace_back(initial, medial, 23);
        break;
    case 16:
        out.emplace_back(initial, medial, 17);
        break;
    case 10:
        out.emplace_back(initial, medial, 11);
        break;
    }
    return out;
}

std::vector<wchar_t> JamoDecomposition::similar_characters(wchar_t s)
{
    std::vector<wchar_t> out;
    for (const auto& d : JamoDecomposition(s).similar_characters())
        out.push_back(d.value());
    return out;
}

} // namespace common
