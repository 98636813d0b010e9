// The language detector: CLD2 over UTF-8 text with fixed hints, its answer turned into the
// engine's language codes. Only valid UTF-8 of bounded length is handed to CLD2: the text is cut
// at the last whole character within the bound, and invalid bytes end it.
#include "sg_language.h"

#include "base/basic_exception.h"
#include "sg_base.h"

#include <cld2/public/compact_lang_det.h>

#include <unordered_map>

namespace {

constexpr int FILTER_LOG = 140;
constexpr int CLD2_UNKNOWN = 26;
constexpr int CLD2_BEST_EFFORT = 0x4000;
constexpr int ALPHABET_LATIN = 1, ALPHABET_CYRILLIC = 3, ALPHABET_ARABIC = 9;
constexpr int BOSNIAN_LAT = 166, BOSNIAN_CYR = 167, SERBIAN = 24, SERBIAN_LATIN = 155;
constexpr int CODE_KIT_ERROR = 48, CODE_INTERNAL = 32;

constexpr std::pair<uint16_t, uint16_t> CLD2_TO_ENGINE[] = {
    {0, 1},     {1, 8},     {2, 10},    {3, 29},    {4, 3},     {5, 2},     {6, 79},    {7, 5},     {8, 37},
    {9, 55},    {10, 9},    {11, 20},   {12, 11},   {13, 32},   {14, 4},    {15, 7},    {16, 56},   {17, 18},
    {18, 17},   {19, 15},   {20, 40},   {21, 39},   {22, 21},   {23, 19},   {24, 38},   {25, 0},    {26, 0},
    {27, 36},   {28, 23},   {29, 24},   {30, 44},   {31, 13},   {32, 54},   {33, 30},   {34, 34},   {36, 35},
    {38, 51},   {39, 31},   {40, 52},   {42, 132},  {45, 42},   {47, 33},   {48, 139},  {49, 143},  {54, 58},
    {55, 43},   {56, 107},  {57, 46},   {58, 112},  {61, 45},   {62, 53},   {63, 25},   {65, 116},  {66, 174},
    {67, 49},   {68, 22},   {69, 57},   {70, 61},   {71, 128},  {72, 165},  {74, 163},  {77, 78},   {78, 166},
    {80, 50},   {83, 134},  {84, 136},  {86, 127},  {87, 162},  {89, 47},   {93, 126},  {95, 68},   {100, 66},
    {101, 41},  {102, 28},  {112, 48},  {114, 171}, {118, 59},  {119, 125}, {121, 161}, {122, 130}, {128, 117},
    {129, 133}, {132, 60},  {134, 146}, {136, 108}, {137, 63},  {139, 65},  {143, 114}, {144, 115}, {146, 159},
    {147, 123}, {148, 124}, {153, 131}, {158, 109}, {159, 144}, {165, 69},  {171, 158}, {174, 121}, {182, 154}};
static_assert(std::size(CLD2_TO_ENGINE) == 99);

const std::unordered_map<uint16_t, uint16_t>& language_map()
{
    static const std::unordered_map<uint16_t, uint16_t> map(std::begin(CLD2_TO_ENGINE), std::end(CLD2_TO_ENGINE));
    return map;
}

bool filtered_in(const VekError* e) { return e && e->logger() && e->logger()->severityFilter() <= FILTER_LOG; }

} // namespace

size_t vek_utf8_valid_prefix(const std::string& text, size_t limit)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = std::min(text.size(), limit);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > n)
            break;
        bool ok = true;
        for (size_t k = 1; k < len; ++k)
            ok = ok && (s[i + k] & 0xC0) == 0x80;
        // Overlong forms and surrogates are not UTF-8.
        if (ok && len == 3) {
            const unsigned c1 = s[i + 1];
            ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        } else if (ok && len == 4) {
            const unsigned c1 = s[i + 1];
            ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (!ok)
            break;
        i += len;
    }
    return i;
}

int vek_cld2_get_language(const VekError*, int cld2, int alphabet)
{
    const auto& map = language_map();
    const auto it = map.find(uint16_t(cld2));
    int code = it == map.end() ? 0 : it->second;
    if (code == BOSNIAN_LAT && alphabet == ALPHABET_CYRILLIC)
        code = BOSNIAN_CYR;
    if (code == SERBIAN && alphabet == ALPHABET_LATIN)
        code = SERBIAN_LATIN;
    return code;
}

int vek_cld2_detect(const VekError* e, int alphabet, AutoLangResult& result, std::string text)
{
    try {
        text.resize(vek_utf8_valid_prefix(text, SG_CLD2_MAX_BYTES));
        if (filtered_in(e)) {
            e->logger()->stream() << "<VEK_CLD2_INPUT_STRING>\n" << text << "\n</VEK_CLD2_INPUT_STRING>\n";
            e->logger()->flushSS(0, vek::SEV_INFO, 0);
        }
        CLD2::CLDHints hints{nullptr, nullptr, 0, CLD2::Language(CLD2_UNKNOWN)};
        CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
        int percents[3] = {}, bytes = 0;
        double scores[3] = {};
        bool reliable = false;
        CLD2::ExtDetectLanguageSummary(text.data(), int(text.size()), true, &hints,
                                       alphabet == ALPHABET_ARABIC ? CLD2_BEST_EFFORT : 0, languages, percents, scores,
                                       nullptr, &bytes, &reliable);
        if (filtered_in(e)) {
            std::ostringstream& s = e->logger()->stream();
            s << "<VEK_CLD2_PARAMS Description=\"CLD2 parameters.\">\n";
            for (int i = 0; i < 3; ++i)
                s << "  Lang" << i + 1 << ":" << CLD2::LanguageName(languages[i]) << " Confidence:" << percents[i]
                  << "\n";
            s << "  reliable: " << (reliable ? "True.\n" : "False.\n") << "</VEK_CLD2_PARAMS>\n";
            e->logger()->flushSS(0, vek::SEV_DUMP, 0);
        }
        int32_t* codes[3] = {&result.language1, &result.language2, &result.language3};
        uint8_t* shares[3] = {&result.confidence1, &result.confidence2, &result.confidence3};
        for (int i = 0; i < 3; ++i) {
            if (languages[i] == CLD2_UNKNOWN || percents[i] == 0)
                break;
            *codes[i] = vek_cld2_get_language(e, languages[i], alphabet);
            *shares[i] = uint8_t(percents[i]);
        }
        return result.language1;
    } catch (const common::BasicException& x) {
        if (e)
            e->logging(sg::OWNER_LANGUAGE, sg::SEVERITY, CODE_KIT_ERROR, x.what());
    } catch (...) {
        if (e)
            e->logging(sg::OWNER_LANGUAGE, sg::SEVERITY, CODE_INTERNAL, "INTERNAL ERROR.");
    }
    return -1;
}
