// Figures and letters read for each other: a figure drawn like a letter, in a word the lexicon
// knows once that letter stands in its place; a letter drawn like a figure, between two figures of
// a number.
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

// The figure a letter is drawn like; 0 for none.
char16_t figure_like(char16_t letter)
{
    static constexpr std::array<std::pair<char16_t, std::u16string_view>, 6> LETTER_FIGURES = { {
        { u'0', u"OoDQ" }, { u'1', u"Il" }, { u'2', u"Zz" }, { u'5', u"Ss" }, { u'6', u"Gb" }, { u'8', u"B" },
    } };
    for (const auto& [f, letters] : LETTER_FIGURES)
        if (letters.find(letter) != std::u16string_view::npos)
            return f;
    return 0;
}

// The reader's step holding the word's letter at `at`.
const RnnChar* step_at(const RnnWord& w, size_t at)
{
    size_t pos = 0;
    for (const RnnChar& c : w.chars) {
        if (at >= pos && at < pos + c.text.size())
            return &c;
        pos += c.text.size();
    }
    return nullptr;
}

// The span of a word between the marks at its ends: its letters and figures, [first, last).
std::pair<size_t, size_t> letters_and_figures(const std::u16string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && !is_letter(text[first]) && !is_figure_char(text[first]))
        ++first;
    while (last > first && !is_letter(text[last - 1]) && !is_figure_char(text[last - 1]))
        --last;
    return { first, last };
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
        const auto [first, last] = letters_and_figures(text);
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
        const RnnChar* step = step_at(w, first + at);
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
    return changed;
}

int settle_letters_in_numbers(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // A number's marks: a word of figures holds no other.
    static constexpr std::u16string_view NUMBER_MARKS = u".,/:-";
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [first, last] = letters_and_figures(text);
        size_t letters = 0, at = 0;
        bool number = last > first;
        for (size_t k = first; k < last && number; ++k) {
            if (is_letter(text[k]))
                ++letters, at = k;
            else if (!is_figure_char(text[k]) && NUMBER_MARKS.find(text[k]) == std::u16string_view::npos)
                number = false;
        }
        if (!number || letters != 1 || at == first || at + 1 == last || !is_figure_char(text[at - 1])
            || !is_figure_char(text[at + 1]))
            continue;
        const char16_t figure = figure_like(text[at]);
        if (figure == 0)
            continue;
        // The run of figures and the letter, spelled as letters: a word the lexicon knows there is
        // a word read with figures for its letters ("1S0" of "ISO-8859-2"), not a number.
        size_t a = at, b = at + 1;
        while (a > first && is_figure_char(text[a - 1]))
            --a;
        while (b < last && is_figure_char(text[b]))
            ++b;
        std::u16string spelled = text.substr(a, b - a);
        bool spells = true;
        for (char16_t& c : spelled)
            if (is_figure_char(c)) {
                const std::u16string_view like = letters_like(c);
                const auto capital = std::find_if(like.begin(), like.end(), [](char16_t l) { return !is_small(l); });
                if (capital == like.end())
                    spells = false;
                else
                    c = *capital;
            }
        if (spells && known(spelled))
            continue;
        // The reader's doubt is at the letter: figures beside it in steps of their own read more
        // surely than it (where they are doubted as much, the run may be letters read as figures).
        const RnnChar* step = step_at(w, at);
        const auto surer = [&](size_t k) {
            const RnnChar* beside = step_at(w, k);
            return beside == step || (beside && beside->proba > step->proba);
        };
        if (!step || step->proba >= FIGURE_DOUBT || !surer(at - 1) || !surer(at + 1))
            continue;
        std::u16string mended = text;
        mended[at] = figure;
        set_letters(w, mended);
        ++changed;
    }
    return changed;
}

} // namespace rereading

namespace rereading
{

int settle_chained_dashes(RnnReading& reading)
{
    // An en dash joins two numbers (a range, "6–8"); three groups of figures or more joined by
    // dashes are a date's or a code's ("2027-02-23", "1-800-555"), joined by hyphens. The reader
    // takes a monospaced face's hyphen, as long as its en dash, for one at places.
    constexpr char16_t EN_DASH = u'\u2013';
    const auto dash = [](char16_t c) { return c == u'-' || c == EN_DASH; };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        if (t.find(EN_DASH) == std::u16string::npos)
            continue;
        bool any = false;
        for (size_t i = 0; i < t.size();) {
            if (!is_figure_char(t[i])) {
                ++i;
                continue;
            }
            // The chain from this group of figures: each dash alone between two groups.
            size_t end = i, joins = 0;
            while (end < t.size() && is_figure_char(t[end]))
                ++end;
            while (end + 1 < t.size() && dash(t[end]) && is_figure_char(t[end + 1])) {
                ++joins, ++end;
                while (end < t.size() && is_figure_char(t[end]))
                    ++end;
            }
            if (joins >= 2)
                for (size_t k = i; k < end; ++k)
                    if (t[k] == EN_DASH)
                        t[k] = u'-', any = true, ++changed;
            i = end;
        }
        if (!any)
            continue;
        // One code unit for one: each character of the reader keeps its own.
        size_t at = 0;
        for (RnnChar& c : w.chars)
            for (char16_t& u : c.text)
                u = t[at++];
    }
    return changed;
}

} // namespace rereading
