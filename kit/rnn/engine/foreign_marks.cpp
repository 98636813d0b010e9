#include "foreign_marks.h"

#include "base/basic_exception.h"
#include "text/Classification.h"
#include "text/LanguageLetters.h"

#include "lex_text.h"

namespace ocr
{

namespace
{

bool same_case(wchar_t a, wchar_t b)
{
    return Commom::is_capital(uint32_t(a)) == Commom::is_capital(uint32_t(b))
        && Commom::is_small_letter(uint32_t(a)) == Commom::is_small_letter(uint32_t(b));
}

} // namespace

ForeignMarks foreign_marks(const std::wstring& alphabet, const std::vector<int>& languages)
{
    ForeignMarks marks;
    const std::u16string letters = common::characters_of_languages(languages);
    if (letters.empty())
        return marks;
    auto writes = [&](wchar_t c) { return uint32_t(c) <= 0xFFFF && letters.find(char16_t(c)) != std::u16string::npos; };
    for (size_t k = 0; k < alphabet.size(); ++k) {
        const wchar_t c = alphabet[k];
        const wchar_t bare = common::get_letter_without_diacritic_latin(c);
        if (bare == c || uint32_t(c) > 0xFFFF || !writes(bare)
            || common::count_letters_foreign_to(std::u16string(1, char16_t(c)), languages) == 0)
            continue;
        ForeignMark mark;
        mark.label = int(k);
        int bare_label = -1;
        for (size_t j = 0; j < alphabet.size(); ++j) {
            const wchar_t x = alphabet[j];
            if (j == k || !writes(x) || common::get_letter_without_diacritic_latin(x) != bare || !same_case(x, c))
                continue;
            mark.kin.push_back(int(j));
            if (x == bare)
                bare_label = int(j);
            else
                mark.read_as.push_back(int(j));
        }
        if (mark.read_as.empty() && bare_label >= 0)
            mark.read_as.push_back(bare_label);
        if (!mark.read_as.empty())
            marks.labels.push_back(std::move(mark));
    }
    return marks;
}

void hand_foreign_marks_to_languages(float* data, int frames, int labels, const ForeignMarks& marks, double sure)
{
    auto inside = [&](int j) { return j >= 0 && j < labels - 1; };
    for (const ForeignMark& m : marks.labels) {
        if (!inside(m.label) || m.read_as.empty())
            throw common::KitError("a foreign letter's label is outside the network's output");
        for (const std::vector<int>* list : { &m.read_as, &m.kin })
            for (const int j : *list)
                if (!inside(j))
                    throw common::KitError("a language letter's label is outside the network's output");
    }
    for (int t = 0; t < frames; ++t) {
        float* frame = data + int64_t(t) * labels;
        for (const ForeignMark& m : marks.labels) {
            if (!(frame[m.label] > 0.0f))
                continue;
            double kin = 0;
            for (const int j : m.kin)
                kin += frame[j];
            if (double(frame[m.label]) >= sure * kin)
                continue;
            int best = m.read_as.front();
            for (const int j : m.read_as)
                if (frame[j] > frame[best])
                    best = j;
            frame[best] += frame[m.label];
            frame[m.label] = 0.0f;
        }
    }
}

} // namespace ocr
