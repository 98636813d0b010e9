#include "text/Arabic.h"
#include "base/basic_exception.h"

#include "base/Utf8.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace common {

const int arabic_presentation_forms[175][8] = {
#include "text/tables/ArabicForms.inc"
};

namespace {

const wchar_t CONVERSIONS_1[44][5] = {
#include "text/tables/ArabicConversions.inc"
};

const wchar_t CONVERSIONS_2[5][6] = {
    { 0x644, 0x622, 0xFEF5, 0, 0, 0xFEF6 },
    { 0x644, 0x623, 0xFEF7, 0, 0, 0xFEF8 },
    { 0x644, 0x625, 0xFEF9, 0, 0, 0xFEFA },
    { 0x644, 0x627, 0xFEFB, 0, 0, 0xFEFC },
    { 0x647, 0x654, 0xFBA4, 0, 0, 0xFBA5 },
};

const wchar_t DIACRITICS[8][5] = {
    { 0x64B, 0xFE70, 0, 0, 0 }, { 0x64C, 0xFE72, 0, 0, 0 }, { 0x64D, 0xFE74, 0, 0, 0 }, { 0x64E, 0xFE76, 0, 0, 0 },
    { 0x64F, 0xFE78, 0, 0, 0 }, { 0x650, 0xFE7A, 0, 0, 0 }, { 0x651, 0xFE7C, 0, 0, 0 }, { 0x652, 0xFE7E, 0, 0, 0 },
};

bool in_range(wchar_t c) { return c >= 0x621 && c <= 0x6CF; }
const int* row(wchar_t c) { return arabic_presentation_forms[c - 0x621]; }
bool has_medial(wchar_t c) { return in_range(c) && row(c)[MEDIAL] != 0; }

const ArabicPresentationFormConverter& shared_converter()
{
    static std::mutex m;
    static std::unique_ptr<ArabicPresentationFormConverter> converter;
    std::lock_guard<std::mutex> lock(m);
    if (!converter)
        converter = std::make_unique<ArabicPresentationFormConverter>();
    return *converter;
}

} // namespace

ArabicPresentationFormConverter::ArabicPresentationFormConverter()
{
    map_.max_load_factor(1.0f);
    add_all_conversions();
}

void ArabicPresentationFormConverter::add_all_conversions()
{
    for (const auto& r : CONVERSIONS_1)
        add_conversions_from_file_line(r, 1);
    for (const auto& r : CONVERSIONS_2)
        add_conversions_from_file_line(r, 2);
    for (const auto& r : DIACRITICS)
        add_conversions_from_file_line(r, 1);
}

void ArabicPresentationFormConverter::add_conversions_from_file_line(const wchar_t* line, int n)
{
    const std::wstring regular = n < 1 ? std::wstring() : std::wstring(line, n);
    const int from = std::max(n, 0);
    for (int k = 0; k < 4; ++k)
        if (line[from + k] != 0)
            map_[line[from + k]] = { regular, static_cast<PresentationType>(k) };
}

bool ArabicPresentationFormConverter::is_arabic_presentation_character_form(wchar_t c)
{
    return (c >= 0xFB50 && c <= 0xFDFD) || (c >= 0xFE70 && c <= 0xFEFC);
}

std::wstring ArabicPresentationFormConverter::get_regular_form(wchar_t c) const
{
    auto it = map_.find(c);
    if (it == map_.end())
        throw common::KitError("error, not a presentation character");
    return it->second.first;
}

PresentationType ArabicPresentationFormConverter::get_presentation_type(wchar_t c) const
{
    auto it = map_.find(c);
    if (it == map_.end())
        throw common::KitError(
            "error, arabic character without a presentation form (" + std::to_string(static_cast<long>(c)) + ")");
    return it->second.second;
}

std::wstring normalize_to_regular_arabic_chars(const std::wstring& s, bool reverse)
{
    const auto& converter = shared_converter();
    std::wstring out;
    for (wchar_t c : s) {
        if (!ArabicPresentationFormConverter::is_arabic_presentation_character_form(c)) {
            out.push_back(c);
            continue;
        }
        std::wstring regular = converter.get_regular_form(c);
        if (reverse)
            std::reverse(regular.begin(), regular.end());
        out += regular;
    }
    return out;
}

wchar_t get_presentation_form_of_char(wchar_t previous, wchar_t next, wchar_t c)
{
    if (!in_range(c))
        return c;
    const bool ligature = (c == 0x644 && in_range(next) && row(next)[5] != 0) || (previous == 0x644 && row(c)[5] != 0);
    const bool joinsPrevious = previous == 0x200D || has_medial(previous);
    if (ligature) {
        if (!in_range(next))
            return -1;
        const bool medial = row(c)[MEDIAL] != 0;
        const int k = medial ? (joinsPrevious ? 2 : 1) : (joinsPrevious ? 3 : 0);
        return row(next)[4 + k];
    }
    const bool joinsNext = next == 0x200D || (in_range(next) && next != 0x621 && row(c)[MEDIAL] != 0);
    const int k = joinsNext ? (joinsPrevious ? 2 : 1) : (joinsPrevious ? 3 : 0);
    return row(c)[k];
}

wchar_t get_presentation_form_b_of_diacritic(wchar_t c)
{
    if (c >= 0xFE70 && c <= 0xFEDF)
        return c;
    if (c >= 0x64B && c <= 0x652)
        return 0xFE70 + 2 * (c - 0x64B);
    throw common::KitError(
        "trying to convert to presentation from B an arabic diacritic that is not supported " + encode_utf8(c));
}

std::wstring normalize_to_presentation_chars(const std::wstring& s)
{
    std::wstring out;
    wchar_t previous = 0;
    bool ligatureEmitted = false; // the last letter was a lam written as a lam-alef ligature
    for (size_t i = 0; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (is_arabic_diacritic(c)) {
            out.push_back(get_presentation_form_b_of_diacritic(c));
            continue;
        }
        if (is_arabic_numeral(c) || is_eastern_arabic_numeral(c)) {
            out.push_back(c);
            continue;
        }
        wchar_t next = 0;
        for (size_t j = i + 1; j < s.size(); ++j)
            if (!is_arabic_diacritic(s[j])) {
                next = s[j];
                break;
            }
        wchar_t shaped = get_presentation_form_of_char(previous, next, c);
        // An alef after a lam that did not become a ligature (a digit stood between them) keeps
        // its own final form instead of disappearing.
        if (shaped == -1 && c != 0x644 && !ligatureEmitted)
            shaped = row(c)[has_medial(previous) ? FINAL : ISOLATED];
        if (shaped != 0x200C && shaped != 0x200D && shaped != -1)
            out.push_back(shaped);
        ligatureEmitted = c == 0x644 && shaped >= 0xFEF5 && shaped <= 0xFEFC;
        previous = c;
    }
    return out;
}

bool is_arabic_diacritic(wchar_t c)
{
    static std::mutex m;
    static std::unique_ptr<std::unordered_set<wchar_t>> set;
    {
        std::lock_guard<std::mutex> lock(m);
        if (!set)
            set = std::make_unique<std::unordered_set<wchar_t>>(std::unordered_set<wchar_t> { 0x64B, 0x64C, 0x64D,
                0x64E, 0x64F, 0x650, 0x651, 0x652, 0xFE70, 0xFE72, 0xFE74, 0xFE76, 0xFE78, 0xFE7A, 0xFE7C, 0xFE7E });
    }
    return set->count(c) != 0;
}

bool is_arabic_numeral(wchar_t c) { return c >= 0x660 && c <= 0x669; }
bool is_eastern_arabic_numeral(wchar_t c) { return c >= 0x6F0 && c <= 0x6F9; }

bool chars_need_cursive_link(wchar_t first, wchar_t second)
{
    return has_medial(first) && in_range(second) && (row(second)[MEDIAL] != 0 || row(second)[FINAL] != 0);
}

} // namespace common
