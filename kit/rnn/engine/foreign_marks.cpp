#include "foreign_marks.h"

#include "base/basic_exception.h"
#include "text/Classification.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"
#include "text/LookAlikes.h"

#include "lex_text.h"

#include <algorithm>

namespace ocr
{

namespace
{

bool same_case(wchar_t a, wchar_t b)
{
    return Commom::is_capital(uint32_t(a)) == Commom::is_capital(uint32_t(b))
        && Commom::is_small_letter(uint32_t(a)) == Commom::is_small_letter(uint32_t(b));
}

// Quotation marks a language sets only the other way round: Swedish and Finnish open a quotation
// with the closing marks (”så”, ’så’), so that a line of theirs never holds the opening ones the
// network, taught English and German marks as well, reads for them where the curl is faint: the
// opening mark's probability goes to the closing one, but in frames where the network holds the
// straight mark likeliest of the three: there the two curled marks together beat the straight one in
// one frame of a quote and not in the next, and both were read ("d"” for "d"). (Spread over the
// closing and the straight mark, as the network weighs them, it read a few more straight quotes right
// on the tuning lines but turned right closing marks of a Swedish page's re-read lines straight.)
struct QuoteSetting {
    std::vector<int> languages;
    wchar_t foreign;
    wchar_t own;
    wchar_t straight;
};

const std::vector<QuoteSetting>& quote_settings()
{
    static const std::vector<QuoteSetting> settings = {
        { { common::SWEDISH, common::FINNISH }, L'\u201C', L'\u201D', L'"' }, // “ for ”
        { { common::SWEDISH, common::FINNISH }, L'\u2018', L'\u2019', L'\'' }, // ‘ for ’
    };
    return settings;
}

// The quotation marks none of the languages sets, each with the one they set for it.
void add_foreign_quotes(const std::wstring& alphabet, const std::vector<int>& languages, ForeignMarks& marks)
{
    for (const QuoteSetting& q : quote_settings()) {
        const bool all = !languages.empty() && std::all_of(languages.begin(), languages.end(), [&](int l) {
            return std::find(q.languages.begin(), q.languages.end(), l) != q.languages.end();
        });
        const size_t foreign = alphabet.find(q.foreign), own = alphabet.find(q.own);
        if (!all || foreign == std::wstring::npos || own == std::wstring::npos)
            continue;
        const size_t straight = alphabet.find(q.straight);
        marks.labels.push_back(
            ForeignMark { int(foreign), { int(own) }, straight == std::wstring::npos ? -1 : int(straight) });
    }
}

} // namespace

ForeignMarks foreign_marks(const std::wstring& alphabet, const std::vector<int>& languages)
{
    ForeignMarks marks;
    const std::u16string letters = common::characters_of_languages(languages);
    add_foreign_quotes(alphabet, languages, marks);
    if (letters.empty())
        return marks;
    auto writes = [&](wchar_t c) { return uint32_t(c) <= 0xFFFF && letters.find(char16_t(c)) != std::u16string::npos; };
    // Each label's bare letter and whether the languages write it, found once: the kin of every
    // foreign label are sought among all labels.
    std::vector<wchar_t> bareOf(alphabet.size());
    std::vector<char> written(alphabet.size());
    for (size_t j = 0; j < alphabet.size(); ++j) {
        bareOf[j] = common::get_letter_without_diacritic_latin(alphabet[j]);
        written[j] = writes(alphabet[j]);
    }
    for (size_t k = 0; k < alphabet.size(); ++k) {
        const wchar_t c = alphabet[k];
        const wchar_t bare = bareOf[k];
        if (bare == c || uint32_t(c) > 0xFFFF || !writes(bare)
            || common::count_letters_foreign_to(std::u16string(1, char16_t(c)), languages) == 0)
            continue;
        ForeignMark mark;
        mark.label = int(k);
        for (size_t j = 0; j < alphabet.size(); ++j)
            if (j != k && written[j] && bareOf[j] == bare && same_case(alphabet[j], c))
                mark.kin.push_back(int(j));
        if (!mark.kin.empty())
            marks.labels.push_back(std::move(mark));
    }
    return marks;
}

ForeignMarks quoted_twins(const std::wstring& alphabet, common::AlphabetE languages)
{
    ForeignMarks twins;
    if (languages != common::LATIN_ALPHABET)
        return twins;
    for (size_t k = 0; k < alphabet.size(); ++k) {
        const wchar_t c = alphabet[k];
        if (uint32_t(c) > 0xFFFF)
            continue;
        const common::AlphabetE own = common::alphabet_of(char16_t(c));
        if ((own != common::GREEK_ALPHABET && own != common::CYRILLIC_ALPHABET) || !Commom::is_capital(uint32_t(c)))
            continue;
        const char16_t latin = common::fold_to(std::u16string(1, char16_t(c)), common::LATIN_ALPHABET)[0];
        const size_t twin = latin == char16_t(c) ? std::wstring::npos : alphabet.find(wchar_t(latin));
        if (twin != std::wstring::npos)
            twins.labels.push_back(ForeignMark { int(k), { int(twin) } });
    }
    return twins;
}

void hand_foreign_marks_to_languages(float* data, int frames, int labels, const ForeignMarks& marks, double sure)
{
    auto inside = [&](int j) { return j >= 0 && j < labels - 1; };
    for (const ForeignMark& m : marks.labels) {
        if (!inside(m.label) || m.kin.empty())
            throw common::KitError("a foreign letter's label is outside the network's output");
        for (const int j : m.kin)
            if (!inside(j))
                throw common::KitError("a language letter's label is outside the network's output");
    }
    for (int t = 0; t < frames; ++t) {
        float* frame = data + int64_t(t) * labels;
        for (const ForeignMark& m : marks.labels) {
            double kin = 0;
            for (const int j : m.kin)
                kin += frame[j];
            // Kin of no probability at all: the network is as sure of the foreign letter as can be.
            if (!(frame[m.label] > 0.0f) || double(frame[m.label]) >= sure * kin)
                continue;
            if (m.unless_leading >= 0 && frame[m.unless_leading] >= frame[m.label]
                && std::all_of(m.kin.begin(), m.kin.end(), [&](int j) { return frame[m.unless_leading] >= frame[j]; }))
                continue;
            const double share = double(frame[m.label]) / kin;
            for (const int j : m.kin)
                frame[j] = float(double(frame[j]) * (1.0 + share));
            frame[m.label] = 0.0f;
        }
    }
}

} // namespace ocr
