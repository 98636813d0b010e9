// Figures read among the letters of a word: a figure drawn like a letter, in a word the lexicon
// knows once that letter stands in its place.
#include "rereading.h"
#include "rereading_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace rereading
{

namespace
{

// The letters each figure is drawn like, in the Latin, Greek and Cyrillic alphabets.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 7> FIGURE_LETTERS = { {
    { u'0', u"Oo\u039F\u03BF\u041E\u043E" },
    { u'1', u"lIi" },
    { u'2', u"Zz" },
    { u'5', u"Ss" },
    { u'6', u"Gb" },
    { u'7', u"T" },
    { u'8', u"B" },
} };

std::u16string_view letters_like(char16_t figure)
{
    for (const auto& [f, letters] : FIGURE_LETTERS)
        if (f == figure)
            return letters;
    return {};
}

bool is_figure_char(char16_t c) { return c >= u'0' && c <= u'9'; }

// The reader doubts a figure it reads under this probability: the figures of codes and names
// ("dup2", "libc6", "EXT2") it reads surely.
constexpr double FIGURE_DOUBT = 0.9;

// A small letter of the Latin, Greek or Cyrillic alphabets.
bool is_small(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0x00DF && c <= 0x00FF && c != 0x00F7) || (c >= 0x03AC && c <= 0x03CE)
        || (c >= 0x0430 && c <= 0x045F);
}

} // namespace

int settle_figures_in_known_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Two letters at least beside the figure: a word of one letter and a figure is as often a code
    // or a broken line's bits as a word.
    constexpr size_t LEAST_LETTERS = 2;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // The word between the marks at its ends: its letters and figures.
        size_t first = 0, last = text.size();
        while (first < last && !is_letter(text[first]) && !is_figure_char(text[first]))
            ++first;
        while (last > first && !is_letter(text[last - 1]) && !is_figure_char(text[last - 1]))
            --last;
        if (last <= first)
            continue;
        const std::u16string core = text.substr(first, last - first);
        size_t figures = 0, letters = 0, at = 0;
        for (size_t k = 0; k < core.size(); ++k) {
            if (is_figure_char(core[k]))
                ++figures, at = k;
            else if (is_letter(core[k]))
                ++letters;
        }
        if (figures != 1 || letters < LEAST_LETTERS || letters + 1 != core.size() || known(core))
            continue;
        // The step holding the figure, and the network's probability for it.
        size_t pos = 0;
        const RnnChar* step = nullptr;
        for (const RnnChar& c : w.chars) {
            if (first + at >= pos && first + at < pos + c.text.size())
                step = &c;
            pos += c.text.size();
        }
        std::u16string found;
        int count = 0;
        // A letter of the case of the word's other letters where they are all of one, else of the
        // letter beside it ("Al5", "PostgreS0L").
        size_t smalls = 0;
        for (size_t k = 0; k < core.size(); ++k)
            if (k != at && is_small(core[k]))
                ++smalls;
        const bool small = smalls == letters || (smalls > 0 && is_small(core[at > 0 ? at - 1 : at + 1]));
        for (const char16_t letter : letters_like(core[at])) {
            if (is_small(letter) != small)
                continue;
            std::u16string candidate = core;
            candidate[at] = letter;
            if (known(candidate))
                found = candidate, ++count;
        }
        if (count != 1 || !step || step->proba >= FIGURE_DOUBT)
            continue;
        set_letters(w, text.substr(0, first) + found + text.substr(last));
        ++changed;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

} // namespace rereading
