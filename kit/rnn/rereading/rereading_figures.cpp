// Figures, notes and codes: option letters, note numbers and raised figures, letters kept beside
// the reader's spaces, ordinal numbers and indicators, figures the classic engine read unlike any
// letter, a plus between letters, a name numbered by a one, and the words of a web address.
#include "rereading_rules.h"

#include "dec_numbers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace rereading
{

int keep_classic_option_letters(RnnReading& reading, const std::u16string& classic)
{
    static constexpr std::u16string_view STROKE_LETTERS = u"lI";
    static constexpr std::u16string_view STROKE_MARKS = u"1!|]";
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        const std::u16string& c = p.classic;
        if (!is_option_name(c) || !is_option_name(p.text) || c.size() != p.text.size() || c[0] != p.text[0]
            || STROKE_LETTERS.find(c[1]) == std::u16string_view::npos
            || STROKE_MARKS.find(p.text[1]) == std::u16string_view::npos || c.substr(2) != p.text.substr(2))
            return false;
        set_letters(w, c);
        return true;
    });
}

int keep_classic_note_numbers(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        // The classic word's last character a stroke or the digit, never a quote of its own.
        const size_t n = word.size();
        if (n < 3 || read.size() != n || std::u16string_view(u"tlI1").find(word[n - 1]) == std::u16string_view::npos
            || (read[n - 1] != u'\'' && read[n - 1] != u'\u2019') || read.compare(0, n - 1, word, 0, n - 1) != 0)
            return std::optional<std::u16string>();
        const std::u16string numbered = with_note_number(word);
        return numbered.back() == u'1' && numbered[n - 2] == u'.' ? std::optional(numbered) : std::nullopt;
    });
}

int keep_classic_list_number(RnnReading& reading, const std::u16string& classic)
{
    // The strokes the reader takes a lone one for: a letter or a bracket (the I, a word of its
    // own, is left to the lexicon's rules).
    static constexpr std::u16string_view ONE_LOOKS = u"l[]|!";
    static constexpr std::array<std::u16string_view, 3> AFTER_NUMBER = { u"", u".", u")" };
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (reading.words.size() < 2 || classicWords.size() < 2)
        return 0;
    const std::u16string& number = classicWords.front();
    RnnWord& w = reading.words.front();
    const std::u16string read = w.text();
    if (number.empty() || number[0] != u'1' || read.size() != number.size()
        || ONE_LOOKS.find(read[0]) == std::u16string_view::npos || read.compare(1, std::u16string::npos, number, 1) != 0
        || std::find(AFTER_NUMBER.begin(), AFTER_NUMBER.end(), std::u16string_view(number).substr(1)) == AFTER_NUMBER.end())
        return 0;
    set_letters(w, number);
    spell_from_words(reading);
    return w.text() == number ? 1 : 0;
}

namespace
{

// What the reader takes a small raised figure for: a quote, a degree or ordinal sign, a question
// mark (a raised 2), an ampersand or exclamation mark (a raised 8 or 1).
constexpr std::u16string_view RAISED_LOOKS = u"'\u2018\u2019\"\u201C\u201D\u00B0\u00BA\u00AA?*&!^`\u00B4~";

// Marks a sentence puts after a note's number.
constexpr std::u16string_view AFTER_NOTE = u".,;:!?";

// The superscript figures 1 to 9.
constexpr std::u16string_view SUPERSCRIPTS = u"\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079";

// A raised figure's text beside the letters before it: none, a note's number, a power.
enum class Raised { NONE, NOTE, POWER };

bool is_raised_look(char16_t c) { return RAISED_LOOKS.find(c) != std::u16string_view::npos; }

// The raised looks that are quotes.
constexpr std::u16string_view QUOTE_LOOKS = u"'\u2018\u2019\"\u201C\u201D";

bool is_quote_look(char16_t c) { return QUOTE_LOOKS.find(c) != std::u16string_view::npos; }

// What the reader takes a period under a raised figure's foot for: a comma (the figure's tail
// over it) or a question mark (a 2's curve over it), where the classic shapes read the period's
// own blob beneath the figure.
constexpr std::u16string_view PERIOD_UNDER_FIGURE_LOOKS = u",?";

// The reader's sentence marks after a note's figure against the classic ones: the same, or the
// classic period first read as a comma or question mark, the others the same ("aktiviert5."
// read "aktiviert>,").
bool marks_after_figure_fit(const std::u16string& read, const std::u16string& classic)
{
    if (read == classic)
        return true;
    return !classic.empty() && read.size() == classic.size() && classic[0] == u'.'
        && PERIOD_UNDER_FIGURE_LOOKS.find(read[0]) != std::u16string_view::npos
        && read.compare(1, std::u16string::npos, classic, 1, std::u16string::npos) == 0;
}

// What the reader takes a blurred raised figure for where the classic shapes read the figure: a
// hyphen or a closing angle (a 2's, 3's or 5's curves run into a bar or a point at the line's
// scale). Never without the classic figure: a hyphen after a word is most often one.
constexpr std::u16string_view BLURRED_RAISED_LOOKS = u"->";

bool is_raised_look_beside_classic_figure(char16_t c)
{
    return is_raised_look(c) || BLURRED_RAISED_LOOKS.find(c) != std::u16string_view::npos;
}

// The places after a word's last letter that its sentence marks take (from its end).
size_t sentence_marks_at_end(const std::u16string& word)
{
    size_t n = 0;
    while (n < word.size() && AFTER_NOTE.find(word[word.size() - 1 - n]) != std::u16string_view::npos)
        ++n;
    return n;
}

// What a raised figure after `stem`, with `marks` sentence marks after it, is. A note's number
// follows a word of three letters or more, or of two before a sentence's mark ("is5."); a figure
// raised after a unit's symbol of one or two letters with no mark after it (m², km³), or after a
// number (10³), is its power.
Raised raised_after(const std::u16string& stem, size_t marks)
{
    constexpr size_t MIN_LETTERS = 3, MIN_LETTERS_BEFORE_MARK = 2, MAX_UNIT = 2;
    if (stem.empty())
        return Raised::NONE;
    if ((stem.size() <= MAX_UNIT && marks == 0 && std::all_of(stem.begin(), stem.end(), is_letter))
        || std::all_of(stem.begin(), stem.end(), is_ascii_digit))
        return Raised::POWER;
    const char16_t before = stem.back();
    if (!is_letter(before) && before != u'\u00BB' && before != u'\u00AB' && before != u')')
        return Raised::NONE;
    const auto letters = size_t(std::count_if(stem.begin(), stem.end(), is_letter));
    return letters >= (marks > 0 ? MIN_LETTERS_BEFORE_MARK : MIN_LETTERS) ? Raised::NOTE : Raised::NONE;
}

// The image's columns of the reader's letters at..at+n-1 of the word hold a raised figure's ink
// (its box into `figure`); when n is 0, those of the characters on either side of the place (the
// reader's boxes of a letter and a period share the columns of a figure passed over between them,
// and neither a letter's ink, reaching down to the line, nor a period's stands so high), or at the
// word's end those of its last character and twice as many after it.
bool raised_figure_in(const LineImage& image, const RnnWord& w, size_t at, size_t n, RnnBox* figure = nullptr)
{
    int left = INT_MAX, right = INT_MIN, before = INT_MIN, beforeRight = INT_MIN, after = INT_MAX;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && !c.text.empty())
            before = c.box.left, beforeRight = c.box.right;
        if (start == at + n && !c.text.empty())
            after = c.box.right;
        if (end > at && start < at + n)
            left = std::min(left, c.box.left), right = std::max(right, c.box.right);
        start = end;
    }
    if (n == 0) {
        if (before == INT_MIN)
            return false;
        left = before;
        right = after != INT_MAX ? after : beforeRight + 2 * (beforeRight - before + 1);
    }
    return left <= right && holds_raised_figure(image, left, right, figure);
}

// The image's columns about the place `at` of the word's letters (after its letter at-1) hold a
// lowered figure's ink (its box into `figure`): those of the characters on either side, or at the
// word's end those of its last character and as many after it.
bool raised_figure_place_lowered(const LineImage& image, const RnnWord& w, size_t at, RnnBox* figure)
{
    int before = INT_MIN, beforeRight = INT_MIN, after = INT_MAX;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && !c.text.empty())
            before = c.box.left, beforeRight = c.box.right;
        if (start == at && !c.text.empty())
            after = c.box.right;
        start = end;
    }
    if (before == INT_MIN)
        return false;
    const int right = after != INT_MAX ? after : beforeRight + (beforeRight - before + 1);
    return holds_lowered_figure(image, before, right, figure);
}

// The place of the one comma or period a word of capitals holds between two of them (H,O): a
// formula's lowered figure the reader took for the mark, as a sentence sets none there.
size_t formula_figure_look(const std::u16string& text)
{
    size_t look = std::u16string::npos;
    for (size_t k = 1; k + 1 < text.size(); ++k) {
        if (text[k] != u',' && text[k] != u'.')
            continue;
        if (look != std::u16string::npos || !is_capital(text[k - 1]) || !is_capital(text[k + 1]))
            return std::u16string::npos;
        look = k;
    }
    return look;
}

// The image's columns of the word's characters at the places a..b-1 (the capitals on either
// side of a formula's figure) hold a lowered figure's ink, below the line or, a face's own
// subscript, standing on it smaller than the small letters (its box into `figure`).
bool lowered_figure_between(const LineImage& image, const RnnWord& w, size_t a, size_t b, RnnBox* figure)
{
    int left = INT_MAX, right = INT_MIN;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end > a && start < b && !c.text.empty())
            left = std::min(left, c.box.left), right = std::max(right, c.box.right);
        start = end;
    }
    return left <= right
        && (holds_lowered_figure(image, left, right, figure) || holds_small_figure_on_line(image, left, right, figure));
}

// The word's character before the place `at` is a closing bracket with none opening before it
// whose box holds the middle of the figure's ink: the reader read the figure's stroke as the
// bracket ("invoerbestanden)." for "invoerbestanden¹.").
bool bracket_over_figure(const RnnWord& w, size_t at, const RnnBox& figure)
{
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && c.text == u")") {
            const int middle = (figure.left + figure.right) / 2;
            std::u16string before;
            for (const RnnChar& b : w.chars) {
                if (&b == &c)
                    break;
                before += b.text;
            }
            return before.find(u'(') == std::u16string::npos && c.box.left <= middle && middle <= c.box.right;
        }
        start = end;
    }
    return false;
}

// The word `stem` + the figure + `tail`, the figure a superscript one for a power.
std::u16string with_raised_figure(const std::u16string& stem, char16_t figure, Raised kind, const std::u16string& tail)
{
    const char16_t written = kind == Raised::POWER ? SUPERSCRIPTS[size_t(figure - u'1')] : figure;
    return stem + written + tail;
}

} // namespace

int keep_classic_raised_figures(RnnReading& reading, const std::u16string& classic, const LineImage* image)
{
    constexpr size_t MAX_LOOKS = 2;
    struct Place {
        size_t at = std::u16string::npos;
        Raised kind = Raised::NONE;
    };
    const std::vector<std::u16string> classicWords = split_words(classic);
    // The place of the classic word's one figure between its letters and its sentence marks.
    const auto figure_place = [&](const std::u16string& word) {
        const size_t marks = sentence_marks_at_end(word), end = word.size() - marks;
        if (end < 2 || word[end - 1] < u'1' || word[end - 1] > u'9')
            return Place {};
        const Raised kind = raised_after(word.substr(0, end - 1), marks);
        return kind == Raised::NONE ? Place {} : Place { end - 1, kind };
    };
    // The reader's letters in the figure's place (at, and how many), or none when it read the
    // word otherwise.
    const auto looks_at = [&](const std::u16string& read, const std::u16string& word,
                              const Place& p) -> std::optional<std::pair<size_t, size_t>> {
        if (p.at == std::u16string::npos || read.size() + 1 < word.size() || read.compare(0, p.at, word, 0, p.at) != 0)
            return std::nullopt;
        const std::u16string tail = word.substr(p.at + 1);
        if (read.size() < p.at + tail.size())
            return std::nullopt;
        const std::u16string readTail = read.substr(read.size() - tail.size());
        if (!marks_after_figure_fit(readTail, tail))
            return std::nullopt;
        const std::u16string looks = read.substr(p.at, read.size() - tail.size() - p.at);
        // Dropped, a note's number leaves the sentence's mark after the letters; read, it is
        // marks alone. A power may be read as the figure it is, and so may a note's whose
        // period the reader took for another mark.
        const bool power = p.kind == Raised::POWER, periodMisread = readTail != tail;
        if (looks.size() > MAX_LOOKS || (looks.empty() && tail.empty() && !power)
            || !(std::all_of(looks.begin(), looks.end(), is_raised_look_beside_classic_figure)
                || ((power || periodMisread) && looks == word.substr(p.at, 1))))
            return std::nullopt;
        return std::pair(p.at, looks.size());
    };
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    size_t cursor = 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (size_t j = cursor; j < classicWords.size() && j < cursor + LOOK_AHEAD; ++j) {
            const std::u16string& word = classicWords[j];
            const Place p = figure_place(word);
            const std::optional<std::pair<size_t, size_t>> looks = looks_at(text, word, p);
            if (!looks) {
                if (word == text) {
                    cursor = j + 1;
                    break;
                }
                continue;
            }
            // A power is told by its ink alone: without the image it is left as read.
            const bool raised
                = image ? raised_figure_in(*image, w, looks->first, looks->second) : p.kind != Raised::POWER;
            if (raised) {
                const std::u16string meant
                    = with_raised_figure(word.substr(0, p.at), word[p.at], p.kind, word.substr(p.at + 1));
                respell_word(w, meant);
                changed += w.text() == meant;
            }
            cursor = j + 1;
            break;
        }
    }
    return changed;
}

ReaderConfidence confidence_beside_given_figures(const RnnReading& reading, const RnnReading& figured)
{
    double least = 1, sum = 0;
    size_t count = 0, given = 0;
    for (size_t i = 0; i < reading.words.size(); ++i) {
        const std::vector<RnnChar>& read = reading.words[i].chars;
        // The characters between those the figures left alike at either end were given back.
        size_t a = read.size(), b = read.size();
        if (i < figured.words.size() && figured.words[i].text() != reading.words[i].text()) {
            const std::vector<RnnChar>& mended = figured.words[i].chars;
            a = 0;
            while (a < read.size() && a < mended.size() && read[a].text == mended[a].text)
                ++a;
            size_t m = mended.size();
            while (b > a && m > a && read[b - 1].text == mended[m - 1].text)
                --b, --m;
        }
        for (size_t k = 0; k < read.size(); ++k) {
            if (k >= a && k < b) {
                ++given;
                continue;
            }
            least = std::min(least, double(read[k].proba));
            sum += read[k].proba;
            ++count;
        }
    }
    if (given == 0 || count == 0)
        return { reading.min_proba, reading.mean_proba };
    return { least, sum / double(count) };
}

int read_raised_figures_alone(RnnReading& reading, const LineImage& image, LineReader& reader)
{
    // The reader reads a figure alone surely, or it is left as it was.
    constexpr double FIGURE_LEAST = 0.5;
    // A formula's capitals: a longer word of capitals is a word.
    constexpr size_t MAX_LOOKS = 2, MAX_FORMULA = 4;
    // The figure 1-9 the reader reads alone in the box, 0 for anything else.
    const auto figure_alone = [&](const RnnBox& figure) -> char16_t {
        RnnReading alone;
        if (reader.read(picture_of_box(image, figure), alone) != 0 || !alone.has_line)
            return 0;
        std::u16string read = alone.text;
        read.erase(std::remove(read.begin(), read.end(), u' '), read.end());
        if (read.size() != 1 || read[0] < u'1' || read[0] > u'9' || alone.min_proba < FIGURE_LEAST)
            return 0;
        return read[0];
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t marks = sentence_marks_at_end(text), end = text.size() - marks;
        // The figure read as marks (one or two) before the sentence's marks, or passed over
        // before them.
        size_t looks = 0;
        while (looks < MAX_LOOKS && looks < end && is_raised_look(text[end - 1 - looks]))
            ++looks;
        if (looks == 0 && marks == 0)
            continue;
        const size_t at = end - looks;
        // Quotes closing what a quote opened in the word are the pair's (”uniq”).
        if (looks > 0 && std::all_of(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(end), is_quote_look)
            && std::any_of(text.begin(), text.begin() + ptrdiff_t(at), is_quote_look))
            continue;
        const Raised kind = raised_after(text.substr(0, at), marks);
        RnnBox figure;
        if (kind == Raised::NONE || !raised_figure_in(image, w, at, looks, &figure))
            continue;
        const char16_t read = figure_alone(figure);
        if (read == 0)
            continue;
        const size_t from = looks == 0 && bracket_over_figure(w, at, figure) ? at - 1 : at;
        const std::u16string meant = with_raised_figure(text.substr(0, from), read, kind, text.substr(end));
        respell_word(w, meant);
        changed += w.text() == meant;
    }
    // A formula's lowered figures (H₂O, CO₂), which the reader passes over between its capitals
    // or after the last, or takes for a comma or period between them (H,O): each read alone as
    // the raised ones are, written as subscript figures.
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t look = formula_figure_look(text);
        size_t capitals = 0;
        for (size_t k = 0; k < text.size(); ++k)
            capitals += is_capital(text[k]) ? 1 : 0;
        if (text.size() < 2 || capitals > MAX_FORMULA || capitals + (look != std::u16string::npos) != text.size())
            continue;
        bool mended = false;
        if (look != std::u16string::npos) {
            RnnBox figure;
            const char16_t read = lowered_figure_between(image, w, look - 1, look + 2, &figure) ? figure_alone(figure) : 0;
            if (read == 0)
                continue;
            text[look] = char16_t(u'\u2080' + (read - u'0'));
            mended = true;
        }
        for (size_t at = text.size(); at >= 1 && !mended; --at) {
            RnnBox figure;
            // A face's subscript set on the line, smaller than the small letters, stands between
            // two capitals; after the last, the next word's ink is too near to tell it.
            const bool placed = raised_figure_place_lowered(image, w, at, &figure)
                || (at < text.size() && lowered_figure_between(image, w, at - 1, at + 1, &figure));
            if (!placed)
                continue;
            const char16_t read = figure_alone(figure);
            if (read == 0)
                continue;
            text.insert(text.begin() + ptrdiff_t(at), char16_t(u'\u2080' + (read - u'0')));
            mended = true;
        }
        if (mended) {
            respell_word(w, text);
            changed += w.text() == text;
        }
    }
    return changed;
}

int settle_classic_raised_powers(RnnReading& classic, const LineImage& image)
{
    int changed = 0;
    for (RnnWord& w : classic.words) {
        const std::u16string text = w.text();
        const size_t marks = sentence_marks_at_end(text), end = text.size() - marks;
        if (end < 2 || text[end - 1] < u'1' || text[end - 1] > u'9'
            || raised_after(text.substr(0, end - 1), marks) != Raised::POWER)
            continue;
        // The figure's blob and the one before it, each read as one character.
        RnnChar* figure = nullptr;
        const RnnChar* before = nullptr;
        size_t start = 0;
        for (RnnChar& c : w.chars) {
            if (start == end - 1 && c.text.size() == 1)
                figure = &c;
            else if (start + c.text.size() == end - 1)
                before = &c;
            start += c.text.size();
        }
        // A number raised whole (a note's) raises no power of its own.
        if (!figure || !before || !holds_raised_figure(image, figure->box.left, figure->box.right)
            || holds_raised_figure(image, before->box.left, before->box.right))
            continue;
        figure->text = std::u16string(1, SUPERSCRIPTS[size_t(figure->text[0] - u'1')]);
        ++changed;
    }
    return changed;
}

int keep_classic_periods_under_read_figures(RnnReading& reading, const std::u16string& classic)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    int changed = 0;
    const auto figure = [](char16_t c) { return c >= u'1' && c <= u'9'; };
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        // A note's figure set after the sentence's period ("fichier.1"), the period lost to the
        // reader under the raised figure's foot: the classic word of the same letters holds it
        // before its reading of the figure ("fichier.l"). After a capital, the figure numbers
        // the word ("FICHIER1").
        if (text.size() >= 2 && figure(text.back()) && is_letter(text[text.size() - 2])
            && !is_capital(text[text.size() - 2])) {
            const size_t stem = text.size() - 1;
            const bool classicPeriod = std::any_of(classicWords.begin(), classicWords.end(), [&](const std::u16string& c) {
                return c.size() == text.size() + 1 && c[stem] == u'.' && c.compare(0, stem, text, 0, stem) == 0;
            });
            if (!classicPeriod || raised_after(text.substr(0, stem), 1) != Raised::NOTE)
                continue;
            const std::u16string meant = text.substr(0, stem) + u'.' + text.back();
            respell_word(w, meant);
            changed += w.text() == meant;
            continue;
        }
        if (text.size() < 3 || PERIOD_UNDER_FIGURE_LOOKS.find(text.back()) == std::u16string_view::npos
            || !figure(text[text.size() - 2]))
            continue;
        const size_t stem = text.size() - 2;
        const bool classicPeriod = std::any_of(classicWords.begin(), classicWords.end(), [&](const std::u16string& c) {
            return c.size() == text.size() && c.back() == u'.' && c.compare(0, stem, text, 0, stem) == 0;
        });
        if (!classicPeriod || raised_after(text.substr(0, stem), 1) != Raised::NOTE)
            continue;
        text.back() = u'.';
        respell_word(w, text);
        changed += w.text() == text;
    }
    return changed;
}

int take_figures_in_blobs(RnnReading& classic, const std::function<int(RnnReading&)>& give)
{
    RnnReading given = classic;
    if (give(given) == 0 || given.words.size() != classic.words.size())
        return 0;
    int changed = 0;
    for (size_t k = 0; k < classic.words.size(); ++k) {
        std::vector<RnnChar>& chars = classic.words[k].chars;
        const std::vector<RnnChar>& now = given.words[k].chars;
        // A figure put in where none was read has no blob of its own to hold it.
        if (now.size() != chars.size() || given.words[k].text() == classic.words[k].text())
            continue;
        for (size_t i = 0; i < chars.size(); ++i)
            chars[i].text = now[i].text;
        ++changed;
    }
    return changed;
}

int take_classic_letters_beside_reader_spaces(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters, or more changes, and the classic letters are another word, not a misreading.
    constexpr size_t MIN_LETTERS = 4, MAX_CHANGES = 2;
    const std::vector<std::u16string> classicWords = split_words(classic);
    const auto core = [](const std::u16string& w) {
        const auto [a, b] = span_between_marks(w);
        return w.substr(a, b - a);
    };
    int changed = 0;
    for (size_t i = 0; i + 1 < reading.words.size(); ++i) {
        const std::u16string first = reading.words[i].text(), second = reading.words[i + 1].text();
        if (first.empty() || second.empty())
            continue;
        for (const std::u16string& c : classicWords) {
            if (c.size() <= first.size() || c.size() <= second.size())
                continue;
            // The reader's space falls inside the classic word; one side of it the reader read as the
            // classic engine did.
            size_t target = 0;
            std::u16string letters;
            if (c.compare(0, first.size(), first) == 0)
                target = i + 1, letters = c.substr(first.size());
            else if (c.compare(c.size() - second.size(), second.size(), second) == 0)
                target = i, letters = c.substr(0, c.size() - second.size());
            else
                continue;
            const std::u16string read = reading.words[target].text();
            const std::u16string classicCore = core(letters), readCore = core(read);
            const size_t changes = letter_changes(read, letters);
            if (classicCore.size() < MIN_LETTERS || changes == 0 || changes > MAX_CHANGES
                || !std::all_of(classicCore.begin(), classicCore.end(), is_letter) || known(readCore)
                || !known(classicCore))
                continue;
            respell_word(reading.words[target], letters);
            if (reading.words[target].text() == letters)
                ++changed;
            break;
        }
    }
    return changed;
}

int keep_classic_ordinal_numbers(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    // The letters of the three alphabets a one and a zero are read for.
    const auto lookalike = [](char16_t digit, char16_t letter) {
        constexpr std::u16string_view ONES = u"lIi|\u0399\u0406\u0131", ZEROS = u"oOD\u03BF\u039F\u043E\u041E";
        return (digit == u'1' && ONES.find(letter) != std::u16string_view::npos)
            || (digit == u'0' && ZEROS.find(letter) != std::u16string_view::npos) || is_digit_lookalike(digit, letter);
    };
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size() || !vek_dec_is_ordinal(word))
            return std::optional<std::u16string>();
        bool digits = true, mended = false;
        for (size_t k = 0; k < word.size(); ++k) {
            const bool digit = word[k] >= u'0' && word[k] <= u'9';
            digits = digits && (digit || !is_letter(word[k]));
            if (read[k] == word[k])
                continue;
            if (!digit || !digits || !lookalike(word[k], read[k]))
                return std::optional<std::u16string>();
            mended = true;
        }
        return mended && !known(read) ? std::optional(word) : std::nullopt;
    });
}

int keep_classic_ordinal_indicators(RnnReading& reading, const std::u16string& classic, bool rings)
{
    // What the reader makes of a raised ring or a small raised a after digits: a quotation mark,
    // a prime or the degree sign; or nothing.
    constexpr std::u16string_view READ_FOR = u"\"'`\u00B0\u00B4\u2018\u2019\u201C\u201D\u2032\u2033";
    constexpr char16_t MASCULINE = 0x00BA, DEGREE = 0x00B0;
    const std::vector<std::u16string> classicWords = split_words(classic);
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& read, const std::u16string& word) {
        size_t at = word.find_first_of(u"\u00BA\u00AA");
        char16_t indicator = at == std::u16string::npos ? 0 : word[at];
        if (at == std::u16string::npos && rings) {
            // The classic ring after the digits, with no unit after its word (18° C).
            at = word.find(DEGREE);
            const auto next = std::find(classicWords.begin(), classicWords.end(), word);
            const bool unit = next != classicWords.end() && next + 1 != classicWords.end()
                && (next[1] == u"C" || next[1] == u"F" || next[1] == u"K");
            indicator = at != std::u16string::npos && !unit ? MASCULINE : 0;
        }
        if (!indicator || at == 0 || !(word[at - 1] >= u'0' && word[at - 1] <= u'9'))
            return false;
        std::u16string kept = word;
        kept[at] = indicator;
        if (!vek_dec_is_ordinal(kept))
            return false;
        const std::u16string head = word.substr(0, at), tail = word.substr(at + 1);
        if (read == head + tail) {
            insert_letter(w, at, indicator);
            return true;
        }
        if (read.size() == word.size() && read.compare(0, at, head) == 0
            && read.compare(at + 1, std::u16string::npos, tail) == 0
            && READ_FOR.find(read[at]) != std::u16string_view::npos) {
            set_letters(w, kept);
            return true;
        }
        return false;
    });
}

namespace
{

// The figures and the letters print draws alike enough for one to be read for the other.
bool draws_alike(char16_t digit, char16_t letter)
{
    static constexpr std::array<std::pair<char16_t, std::u16string_view>, 6> MORE = {{
        {u'0', u"QU"}, {u'1', u"tjJ|"}, {u'3', u"B"}, {u'4', u"A"}, {u'6', u"b"}, {u'9', u"gq"},
    }};
    return is_digit_lookalike(digit, letter)
        || std::any_of(MORE.begin(), MORE.end(), [&](const auto& p) {
               return p.first == digit && p.second.find(letter) != std::u16string_view::npos;
           });
}

// Capitals A to Z, two at least, then figures only, between the marks around the word ("(PT9662").
// Returns where the capitals start, or npos.
size_t code_of_capitals(const std::u16string& w)
{
    constexpr size_t MIN_CAPITALS = 2;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto capital = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    size_t a = 0, b = w.size();
    while (a < b && !digit(w[a]) && !is_letter(w[a]))
        ++a;
    while (b > a && !digit(w[b - 1]) && !is_letter(w[b - 1]))
        --b;
    size_t n = a;
    while (n < b && capital(w[n]))
        ++n;
    return n - a >= MIN_CAPITALS && n < b && std::all_of(w.begin() + ptrdiff_t(n), w.begin() + ptrdiff_t(b), digit)
        ? a
        : std::u16string::npos;
}

} // namespace

int keep_classic_unlike_figures(RnnReading& reading, const std::u16string& classic)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const size_t first = code_of_capitals(word);
        const bool ordinal = vek_dec_is_ordinal(word), code = first != std::u16string::npos;
        if (read.size() != word.size() || read == word || !(ordinal || code))
            return std::optional<std::u16string>();
        for (size_t k = 0; k < word.size(); ++k) {
            if (read[k] == word[k])
                continue;
            // An ordinal's figure read as a letter, or a code's capital read as a figure.
            const bool figureRead = ordinal && digit(word[k]) && is_letter(read[k]) && !draws_alike(word[k], read[k]);
            const bool capitalRead = code && k > first && is_letter(word[k]) && digit(read[k])
                && !draws_alike(read[k], word[k]);
            if (!figureRead && !capitalRead)
                return std::optional<std::u16string>();
        }
        return std::optional(word);
    });
}

int keep_classic_plus_between_letters(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size() || read == word || word.find(u'+') == std::u16string::npos)
            return std::optional<std::u16string>();
        for (size_t k = 0; k < word.size(); ++k) {
            if (read[k] == word[k])
                continue;
            const bool plus = word[k] == u'+' && k > 0 && k + 1 < word.size() && is_letter(word[k - 1])
                && is_letter(word[k + 1]) && is_letter(read[k]);
            if (!plus)
                return std::optional<std::u16string>();
        }
        const auto [a, b] = span_between_marks(read);
        if (a < b && known(read.substr(a, b - a)))
            return std::optional<std::u16string>();
        return std::optional(word);
    });
}

int keep_classic_numbering_one(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_CAPITALS = 2;
    constexpr std::u16string_view STROKES = u"1Il|]";
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const size_t at = read.find(u'!');
        if (read.size() != word.size() || at == std::u16string::npos || STROKES.find(word[at]) == STROKES.npos
            || read.compare(0, at, word, 0, at) != 0 || read.compare(at + 1, std::u16string::npos, word, at + 1) != 0)
            return std::optional<std::u16string>();
        // The capitals run from the word's first letter to the mark; letters after it are another word's.
        size_t a = 0;
        while (a < at && !is_letter(read[a]))
            ++a;
        if (at - a < MIN_CAPITALS || !std::all_of(read.begin() + ptrdiff_t(a), read.begin() + ptrdiff_t(at), is_capital)
            || (at + 1 < read.size() && is_letter(read[at + 1])) || !known(read.substr(a, at - a)))
            return std::optional<std::u16string>();
        std::u16string numbered = read;
        numbered[at] = u'1';
        return std::optional(numbered);
    });
}

namespace
{

// Whether two spellings are one letter apart: one put in, taken out or changed.
bool one_letter_apart(std::u16string_view a, std::u16string_view b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() > b.size() + 1 || a == b)
        return false;
    size_t k = 0;
    while (k < b.size() && a[k] == b[k])
        ++k;
    return a.size() == b.size() ? a.substr(k + 1) == b.substr(k + 1) : a.substr(k + 1) == b.substr(k);
}

// The one spelling of `words` a letter apart from `read`, where `read` is none of them; none
// (empty) where none is or two are.
std::u16string_view one_letter_from(std::u16string_view read, const std::vector<std::u16string_view>& words)
{
    std::u16string_view found;
    for (std::u16string_view w : words) {
        if (w == read)
            return {};
        if (one_letter_apart(read, w)) {
            if (!found.empty())
                return {};
            found = w;
        }
    }
    return found;
}

// The word's letters [a, b) spelt `meant` instead, one letter apart from them.
void respell_letters(RnnWord& w, size_t a, size_t b, std::u16string_view meant)
{
    const std::u16string text = w.text();
    size_t k = a;
    while (k < b && k - a < meant.size() && text[k] == meant[k - a])
        ++k;
    if (meant.size() + a == b) {
        std::u16string respelt = text;
        respelt[k] = meant[k - a];
        set_letters(w, respelt);
    } else if (meant.size() + a > b) {
        insert_letter(w, k, meant[k - a]);
    } else {
        remove_letter(w, k);
    }
}

} // namespace

int settle_web_address_words(RnnReading& reading)
{
    static const std::vector<std::u16string_view> SCHEMES = { u"http", u"https", u"ftp" };
    static const std::vector<std::u16string_view> ENDINGS = { u"html", u"htm", u"pdf", u"php", u"txt", u"xml" };
    const auto small = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t scheme = text.find(u"://");
        if (scheme == std::u16string::npos)
            continue;
        size_t a = scheme;
        while (a > 0 && small(text[a - 1]))
            --a;
        // The address's path: from the first slash after its host.
        const size_t path = text.find(u'/', scheme + 3);
        size_t e = text.size();
        while (e > 0 && !small(text[e - 1]) && !(text[e - 1] >= u'0' && text[e - 1] <= u'9'))
            --e;
        size_t d = e;
        while (d > 0 && small(text[d - 1]))
            --d;
        const bool ending = path != std::u16string::npos && d > path + 1 && text[d - 1] == u'.' && d < e;
        // The ending first: respelling the scheme moves the letters after it.
        if (ending) {
            const std::u16string_view meant = one_letter_from(std::u16string_view(text).substr(d, e - d), ENDINGS);
            if (!meant.empty())
                respell_letters(w, d, e, meant), ++changed;
        }
        if (a == 0 || !small(text[a - 1])) {
            const std::u16string_view meant = one_letter_from(std::u16string_view(text).substr(a, scheme - a), SCHEMES);
            if (!meant.empty() && meant[0] == text[a])
                respell_letters(w, a, scheme, meant), ++changed;
        }
    }
    return changed;
}

} // namespace rereading
