// Case: capitals and small letters of one shape, small capitals, the capital I, a sentence's
// opening capital, and capitals read again alone.
#include "rules/case.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/lookalikes.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// The ink of a character's box: the blot of its inkiest column within the small letters' rows,
// followed a small letter's height beyond the box (a serif or a flag reaches out of it), or an
// empty blot. `seen` marks the blot's pixels alone.
Blot stem_blot(const LineImage& image, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    const int xh = core.height();
    const int x0 = std::max(0, box.left), x1 = std::min(image.width - 1, box.right);
    const int y0 = std::max(0, core.top), y1 = std::min(image.height - 1, core.baseline);
    int best = -1, bestInk = 0;
    for (int x = x0; x <= x1; ++x) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += ink(image, x, y) ? 1 : 0;
        if (n > bestInk)
            best = x, bestInk = n;
    }
    if (best < 0)
        return Blot {};
    const int middle = (y0 + y1) / 2;
    int seedY = -1;
    for (int d = 0; d <= (y1 - y0) / 2 + 1 && seedY < 0; ++d)
        if (ink(image, best, middle - d))
            seedY = middle - d;
        else if (ink(image, best, middle + d))
            seedY = middle + d;
    if (seedY < y0 || seedY > y1)
        return Blot {};
    const Blot window { std::max(0, box.left - xh), std::min(image.width - 1, box.right + xh), 0, image.height - 1, 0 };
    seen.assign(size_t(image.width) * size_t(image.height), 0);
    return blot_at(image, best, seedY, window, seen);
}

// A capital I's stem: as tall as a capital over the small letters, standing on their baseline,
// narrow, and at its head and foot reaching as far to one side as to the other (a serif I's bars,
// or none). A one's flag reaches left of its head by more than half a stem, a bracket's bars right
// of its head and foot; a bar's stem hangs below the baseline. The stem may lean (italic): its
// middle rows' centres give the lean.
bool is_plain_capital_stem(const LineImage& image, const Blot& b, const Core& core, const std::vector<uint8_t>& seen)
{
    constexpr int CAPITAL_RISE_SHARE = 4, FOOT_SHARE = 8, END_SHARE = 5;
    constexpr double MOST_LEAN = 0.4;
    const int xh = core.height();
    if (b.right < b.left || xh <= 0 || b.top > core.top - std::max(1, xh / CAPITAL_RISE_SHARE)
        || std::abs(b.bottom - core.baseline) > std::max(1, xh / FOOT_SHARE) || 2 * b.width() > b.height())
        return false;
    std::vector<int> lefts, rights;
    for (int y = b.top; y <= b.bottom; ++y) {
        int l = -1, r = -1;
        for (int x = b.left; x <= b.right; ++x)
            if (seen[size_t(y) * size_t(image.width) + size_t(x)] && ink(image, x, y))
                r = x, l = l < 0 ? x : l;
        if (l < 0)
            return false; // a stem has ink in every row
        lefts.push_back(l), rights.push_back(r);
    }
    const int h = b.height(), from = h / 4, to = h - 1 - h / 4;
    if (to - from < 2)
        return false;
    std::vector<int> widths;
    double sy = 0, sc = 0, syy = 0, syc = 0;
    for (int i = from; i <= to; ++i) {
        widths.push_back(rights[size_t(i)] - lefts[size_t(i)] + 1);
        const double c = 0.5 * (lefts[size_t(i)] + rights[size_t(i)]);
        sy += i, sc += c, syy += double(i) * i, syc += i * c;
    }
    const double n = double(widths.size()), den = n * syy - sy * sy;
    const double lean = den != 0 ? (n * syc - sy * sc) / den : 0, at0 = (sc - lean * sy) / n;
    const double stem = median_of(widths);
    if (std::abs(lean) > MOST_LEAN || 3 * stem > h)
        return false;
    const double slack = std::max(1.0, stem / 2);
    const auto reaches_evenly = [&](int first, int last) {
        double left = 0, right = 0;
        for (int i = std::max(0, first); i <= std::min(h - 1, last); ++i) {
            const double c = at0 + lean * i;
            left = std::max(left, c - stem / 2 - lefts[size_t(i)]);
            right = std::max(right, rights[size_t(i)] - c - stem / 2);
        }
        return std::abs(left - right) <= slack;
    };
    const int end = std::max(1, h / END_SHARE);
    return reaches_evenly(0, end - 1) && reaches_evenly(h - end, h - 1);
}

// The word's letters after its first character, its closing marks aside.
std::u16string letters_after_first(const RnnWord& w)
{
    std::u16string t;
    for (size_t i = 1; i < w.chars.size(); ++i)
        t += w.chars[i].text;
    while (!t.empty() && std::u16string_view(u".,;:!?'\u2019\"\u201D)").find(t.back()) != std::u16string_view::npos)
        t.pop_back();
    return t;
}

bool all_small_latin(const std::u16string& t, size_t least)
{
    return t.size() >= least && std::all_of(t.begin(), t.end(), [](char16_t c) { return is_small_latin(c); });
}

// The languages of which a capital I alone is a word: English's pronoun, Swedish's preposition,
// Italian's article; elsewhere a lone one before a word is the figure (1 exactamente).
bool reads_lone_capital_i(int language)
{
    return language == common::ENGLISH || language == common::ENGLISH_UK || language == common::SWEDISH
        || language == common::ITALIAN;
}

// The ink of a character that stands within the small letters' rows, neither rising over them
// nor descending under them by more than a sixth of their height (no stem rising or descending);
// none (right < left) where its ink is joined to a neighbour's or is too small to tell.
Blot standing_within_small_letters(const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int OFF_IN_X_HEIGHT = 6, MIN_X_HEIGHT = 6;
    const int xh = core.height();
    const Blot b = largest_blot_in(blots, box);
    if (xh < MIN_X_HEIGHT || !blot_apart(b, box)
        || OFF_IN_X_HEIGHT * std::abs(b.top - core.top) > xh || OFF_IN_X_HEIGHT * std::abs(b.bottom - core.baseline) > xh)
        return Blot {};
    return b;
}

// A character's ink shaped as a small capital D: it stands within the small letters' rows (no
// b's stem rising, no p's descending) and closes one counter, from its upper third down into its
// lower third (a small P's closes over its middle, a small B's are two).
bool small_d_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const std::vector<Blot> counters = counters_of(image, b);
    if (counters.size() != 1)
        return false;
    const int third = b.height() / 3;
    return counters.front().top < b.top + third && counters.front().bottom > b.bottom - third;
}

// A character's ink shaped as a small capital T: it stands within the small letters' rows on one
// stem across its middle row, and its top rows reach over a stem's width further to either side
// of the stem, the shorter side two thirds of the longer at least (an r's flag reaches to its
// right alone, a serif to its left by less).
bool small_t_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int TOP_ROWS_IN_HEIGHT = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const int middle = (b.top + b.bottom) / 2;
    if (runs_in_row(image, middle, b.left - 1, b.right + 1) != 1)
        return false;
    const auto [stemLeft, stemRight] = ink_edges(image, middle, middle + 1, b.left, b.right);
    const auto [barLeft, barRight] = ink_edges(image, b.top, b.top + std::max(1, b.height() / TOP_ROWS_IN_HEIGHT), b.left, b.right);
    const int stem = stemRight - stemLeft + 1, left = stemLeft - barLeft, right = barRight - stemRight;
    return stem > 0 && left > stem && right > stem && 3 * std::min(left, right) >= 2 * std::max(left, right);
}

// A character's ink shaped as a small capital F: it stands within the small letters' rows on one
// stem, its top reaching right of the stem as a bar (and to its left by a serif at most), an arm
// reaching right of it again about its middle, apart from the bar (stem alone between them), and
// nothing but the stem under its lower third (an E's foot). An r's flag reaches right at its top
// alone.
bool small_f_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int TOP_ROWS_IN_HEIGHT = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const int h = b.height(), low = b.bottom - h / 4;
    if (runs_in_row(image, low, b.left - 1, b.right + 1) != 1)
        return false;
    const auto [stemLeft, stemRight] = ink_edges(image, low, low + 1, b.left, b.right);
    const int stem = stemRight - stemLeft + 1;
    const int barEnd = b.top + std::max(1, h / TOP_ROWS_IN_HEIGHT);
    const auto [barLeft, barRight] = ink_edges(image, b.top, barEnd, b.left, b.right);
    if (stem <= 0 || barRight - stemRight <= stem || stemLeft - barLeft > stem)
        return false;
    // The rows from under the bar down: the stem alone, then the arm within the middle third.
    const auto right_of_row = [&](int y) { return ink_edges(image, y, y + 1, b.left, b.right).second; };
    bool apart = false, arm = false;
    for (int y = barEnd; y <= b.top + 2 * h / 3 && !arm; ++y) {
        const int reach = right_of_row(y) - stemRight;
        if (reach <= 1)
            apart = true;
        else if (apart && reach > stem && y >= b.top + h / 3)
            arm = true;
    }
    if (!arm)
        return false;
    for (int y = b.bottom - h / 3; y <= b.bottom; ++y)
        if (right_of_row(y) - stemRight > stem)
            return false;
    return true;
}

// A character's ink shaped as a small capital Q: it stands within the small letters' rows, closes
// a counter, its left side round (ink in its two leftmost columns over less than three quarters
// of its height, where a D's stem stands all of it), and a tail stands apart from both its sides
// across the bowl's lower half at its middle (an O's and an a's bowls are paper there).
bool small_q_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int MIN_WIDTH = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left || b.width() < MIN_WIDTH || counters_of(image, b).empty())
        return false;
    const int h = b.height();
    int leftRows = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        leftRows += ink_in(image, b.left, b.left + 1, y, y);
    if (4 * leftRows >= 3 * h)
        return false;
    const int y = b.top + 5 * h / 8, middle = (b.left + b.right) / 2;
    return runs_in_row(image, y, b.left - 1, b.right + 1) == 3 && ink_in(image, middle - 1, middle + 1, y, y);
}

// The small letter a character stands for where its ink is shaped as the small capital of
// another: a b's or a p's as a small D, an r's as a small T or a small F, a d's or an a's as a
// small Q, in a word the lexicon does not know as read (`wordKnown`: a serif face's r on a
// dithered page reaches to both sides too); 0 for none.
char16_t small_capital_meant(
    const LineImage& image, const std::vector<Blot>& blots, const RnnChar& c, const Core& core, bool wordKnown)
{
    if ((c.text == u"b" || c.text == u"p") && small_d_shaped(image, blots, c.box, core))
        return u'd';
    if (c.text == u"r" && !wordKnown && small_t_shaped(image, blots, c.box, core))
        return u't';
    if (c.text == u"r" && !wordKnown && small_f_shaped(image, blots, c.box, core))
        return u'f';
    if ((c.text == u"d" || c.text == u"a") && !wordKnown && small_q_shaped(image, blots, c.box, core))
        return u'q';
    return 0;
}

// The two letters are one another's case twin of one shape (и И, с С, o O).
bool same_shape_case_twins(char16_t a, char16_t b)
{
    if (common::alphabet_of(a) == common::UNKNOWN_ALPHABET || common::alphabet_of(b) == common::UNKNOWN_ALPHABET)
        return false;
    const int twin = nn_case_entry(a);
    return twin != 0 && (twin < 0 ? -twin : twin) == b && nn_case_type(a) == 1 && nn_case_type(b) == 1;
}

// The small letter `small` is the twin of the capital `capital` of one shape, or the look-alike
// of that twin in its own alphabet (the reader's Latin C over the classic Cyrillic с).
bool small_twin_of(char16_t capital, char16_t small)
{
    if (nn_case_entry(small) >= 0)
        return false;
    if (same_shape_case_twins(capital, small))
        return true;
    const int twin = nn_case_entry(capital);
    const common::AlphabetE own = common::alphabet_of(small);
    return twin > 0 && own != common::UNKNOWN_ALPHABET && common::alphabet_of(capital) != own
        && same_shape_case_twins(capital, char16_t(twin))
        && common::fold_to(std::u16string(1, char16_t(twin)), own) == std::u16string(1, small);
}

// `classic` is `word` with some of its capitals small letters of the same shape, and nothing else
// read otherwise.
bool differs_by_small_twins(const std::u16string& word, const std::u16string& classic)
{
    if (word.size() != classic.size() || word == classic)
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (word[k] != classic[k] && !small_twin_of(word[k], classic[k]))
            return false;
    return true;
}

// The word `word` takes from `classic` (differs_by_small_twins): the classic small letters, in the
// reader's alphabet where the two read a letter in two. The reader's alphabet is the word's (its
// other letters told it, or fold_look_alikes gave a lone letter the line's); the classic one is
// the page's templates', which hold no other ("-c" read "-с" on a Cyrillic page).
std::u16string small_letters_taken(const std::u16string& word, const std::u16string& classic)
{
    std::u16string out = word;
    for (size_t k = 0; k < word.size(); ++k)
        if (word[k] != classic[k])
            out[k] = same_shape_case_twins(word[k], classic[k]) ? classic[k] : char16_t(nn_case_entry(word[k]));
    return out;
}

// The top row of the ink in the columns of `box` (-1 where they hold none).
int ink_top_in(const LineImage& image, const RnnBox& box)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = std::max(0, box.left); x <= std::min(image.width - 1, box.right); ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                return y;
    return -1;
}

// The word without the marks between its letters that the reader's word `read` in its place does
// not hold (a hyphen or an apostrophe a word holds aside): a speck the classic shapes read as a
// mark ("соста.вить").
std::u16string without_specks_between_letters(const std::u16string& word, const std::u16string& read)
{
    const auto first = std::find_if(word.begin(), word.end(), is_letter);
    const auto last = std::find_if(word.rbegin(), word.rend(), is_letter).base();
    if (first >= last)
        return word;
    std::u16string out(word.begin(), first);
    for (auto it = first; it != last; ++it)
        if (is_letter(*it) || *it == u'-' || *it == u'\'' || read.find(*it) != std::u16string::npos)
            out += *it;
    return out.append(last, word.end());
}


// A word's letters between its marks, in capitals with figures after them at most (FILE2), and its
// capitals alone before those figures; nothing where it holds a small letter, a figure among its
// capitals or fewer capitals than `least`.
struct CapitalWord {
    std::u16string core, capitals;
};

std::optional<CapitalWord> capital_word(const std::u16string& text, size_t least)
{
    const auto [a, b] = span_between_marks(text);
    const std::u16string core = b > a ? text.substr(a, b - a) : std::u16string();
    const bool small = std::any_of(core.begin(), core.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); });
    if (small || std::count_if(core.begin(), core.end(), is_capital) < ptrdiff_t(least))
        return std::nullopt;
    size_t letters = core.size();
    while (letters > 0 && is_ascii_digit(core[letters - 1]))
        --letters;
    std::u16string capitals = core.substr(0, letters);
    // A figure or a mark among the capitals ("BE9T1D2"): no word, and no capitals to look up.
    if (!std::all_of(capitals.begin(), capitals.end(), is_capital))
        capitals.clear();
    return CapitalWord { core, capitals };
}

// The word of capitals read alone is the line's word read better: the lexicon knows its capitals,
// and it has as many characters as the line's word or up to three more (a reading alone that
// loses letters is another word the ink does not show: "KANTE" for "GXATTE"), half of them at
// least the line's word's own characters in their order.
bool reads_word_better(const CapitalWord& alone, const CapitalWord& read, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_GAINED = 3;
    if (alone.capitals.empty() || alone.core == read.core || alone.core.size() < read.core.size()
        || alone.core.size() > read.core.size() + MOST_GAINED)
        return false;
    const std::vector<size_t> places = common_sequence_places(read.core, alone.core);
    const size_t common = size_t(std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
    return 2 * common >= alone.core.size() && known(alone.capitals);
}

// What the reader reads for a capital's plain stem in blurred print, inside a word of capitals:
// square brackets and bars for an I, with a period for an L's foot ("F[[.E1" for FILE1). A round
// bracket is a word's own ("SOURCE(S)"), a period alone an abbreviation's ("U.S.A").
constexpr std::u16string_view STEM_MARKS = u"[]|!";

constexpr std::u16string_view STEM_PIECES = u"[]|!.";

// The word between its marks, when it is capitals with stem marks among them (one at least) and
// no small letter: two capitals at least, figures after them at most.
bool capitals_with_stem_marks(const std::u16string& text)
{
    constexpr ptrdiff_t LEAST_CAPITALS = 2;
    const auto [a, b] = span_between_marks(text);
    if (b <= a)
        return false;
    const std::u16string core = text.substr(a, b - a);
    const auto stem = [](char16_t c) { return STEM_MARKS.find(c) != std::u16string_view::npos; };
    const auto piece = [](char16_t c) { return STEM_PIECES.find(c) != std::u16string_view::npos; };
    return std::any_of(core.begin(), core.end(), stem) && std::count_if(core.begin(), core.end(), is_capital) >= LEAST_CAPITALS
        && std::all_of(core.begin(), core.end(), [&](char16_t c) { return is_capital(c) || piece(c); });
}

// Whether the ink in `box` is a stem whose foot curls out to the right: its two lowest rows each
// start right of the stem's left side, by half the stem's width and two columns at least (a sans
// l's tail). An L's bar meets its stem square, the rows of its bar starting under the stem (a
// sans) or left of it (a serif, an italic's leaning stem); one ragged row of a worn copy is not
// two. The stem's columns are those of the ink's second fourth of rows, over the foot.
bool curls_at_foot(const LineImage& image, const RnnBox& box)
{
    constexpr int LEAST_CURL = 2, LEAST_HEIGHT = 8;
    const int x0 = std::max(0, box.left), x1 = std::min(image.width - 1, box.right);
    const int y0 = std::max(0, box.top), y1 = std::min(image.height - 1, box.bottom);
    const auto edges = [&](int y) {
        int left = -1, right = -1;
        for (int x = x0; x <= x1; ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        return std::make_pair(left, right);
    };
    int top = -1, bottom = -1;
    for (int y = y0; y <= y1; ++y)
        if (edges(y).first >= 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    const int height = bottom - top + 1;
    if (top < 0 || height < LEAST_HEIGHT)
        return false;
    std::vector<int> lefts, rights;
    for (int y = top + height / 4; y <= top + height / 2; ++y) {
        const auto [l, r] = edges(y);
        if (l >= 0)
            lefts.push_back(l), rights.push_back(r);
    }
    if (lefts.empty())
        return false;
    const int stemLeft = median_of(lefts), stemRight = median_of(rights);
    const int curl = std::max(LEAST_CURL, (stemRight - stemLeft + 1) / 2);
    return edges(bottom).first - stemLeft >= curl && edges(bottom - 1).first - stemLeft >= curl;
}

// The reader's confidence under which the capital that opens a word may be another capital
// (settle_opening_capitals): a swash or blackletter capital it never saw ("Xusgabe" for "Ausgabe")
// it reads with four chances in five at most, where a word the lexicon lacks ("Immettere", whose
// twin "Ammettere" it holds) has its capital read surer.
constexpr double UNSURE_CAPITAL = 0.8;

// The reader's least confidence in each small letter of a sentence's first word whose sure capital
// the classic shapes read as pieces, for the lexicon to settle that capital.
constexpr double SURE_SMALL_LETTER = 0.9;

} // namespace

int settle_opening_capital_i(RnnReading& reading, const LineImage& image)
{
    // The short words a capital I opens, read after a one or a bracket in the same word (It, Il,
    // Ils, In, Is, If, Im, Ich); a figure before small letters is a unit's or an ordinal's (1st, 1er).
    static const std::u16string_view TAILS[] = { u"t", u"l", u"ls", u"n", u"s", u"f", u"m", u"ch" };
    if (reading.words.empty() || reading.words.front().chars.empty())
        return 0;
    RnnWord& w = reading.words.front();
    RnnChar& first = w.chars.front();
    if (first.text != u"1" && first.text != u"[" && first.text != u"|")
        return 0;
    bool word = false;
    if (w.chars.size() > 1) {
        const std::u16string tail = letters_after_first(w);
        word = std::find(std::begin(TAILS), std::end(TAILS), tail) != std::end(TAILS)
            && (reading.words.size() < 2 || reading.words[1].chars.empty()
                || (!reading.words[1].chars.front().text.empty() && is_letter(reading.words[1].chars.front().text.front())));
    } else if (reading.words.size() > 1 && reads_lone_capital_i(reading.language)) {
        // The word alone (I think, I de, I membri): a word of two small letters or more after
        // it, no figure's unit (1 x).
        std::u16string next = reading.words[1].text();
        while (!next.empty() && std::u16string_view(u".,;:!?").find(next.back()) != std::u16string_view::npos)
            next.pop_back();
        word = all_small_latin(next, 2);
    }
    if (!word)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const Core core = core_beside(skewed_core(image, line), first.box);
    std::vector<uint8_t> seen;
    const Blot stem = stem_blot(image, first.box, core, seen);
    if (!is_plain_capital_stem(image, stem, core, seen))
        return 0;
    first.text = u"I";
    spell_from_words(reading);
    return 1;
}


int settle_dotted_capital_i_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: "In" beside "in" is a sentence's own choice.
    constexpr size_t MIN_LETTERS = 3;
    // The dot stands within half the small letters' height over them: a capital's top stands
    // higher, and its stem runs up to it unbroken.
    constexpr int DOT_REACH_DEN = 2;
    std::optional<SkewedCore> skew;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        if (runs.empty())
            continue;
        const auto [a, b] = runs.front();
        if (b - a < MIN_LETTERS || text[a] != u'I' || is_capital(text[a + 1]))
            continue;
        std::u16string letters = text.substr(a, b - a);
        letters[0] = u'i';
        if (!known(letters))
            continue;
        // The I's character and its share of the box: the reader reads the letters of one
        // connected blot in one character ("Ins"), each an equal share of its columns.
        RnnChar* holder = nullptr;
        size_t offset = 0;
        for (RnnChar& c : w.chars) {
            if (offset == a && !c.text.empty() && c.text[0] == u'I')
                holder = &c;
            offset += c.text.size();
        }
        if (!holder)
            continue;
        RnnBox share = holder->box;
        share.right = share.left + (share.right - share.left + 1) / int(holder->text.size()) - 1;
        if (share.right < share.left)
            continue;
        if (!skew) {
            const Core line = measured_core(image);
            if (line.baseline < 0)
                return changed;
            skew = skewed_core(image, line);
        }
        const Core core = core_beside(*skew, share);
        const int xh = core.height();
        if (xh < DOT_REACH_DEN * 2)
            continue;
        // The ink met first from the share's left in each row, its width: the I's, or the i's,
        // without the next letter's.
        const auto first_run = [&](int y) {
            int x = share.left;
            while (x <= share.right && !ink(image, x, y))
                ++x;
            const int start = x;
            while (x <= share.right && ink(image, x, y))
                ++x;
            return x - start;
        };
        // Over the small letters' top, the dot: rows of ink over a bare row and the stem's top
        // under it; or, where heavy ink ran the dot into its stem, a serif that flags out at the
        // small letters' top wider than anything over it. A capital's stem runs up unbroken, as
        // wide as its top or narrower (its serifs stand at its top and foot).
        const int from = std::max(0, core.top - xh / DOT_REACH_DEN);
        bool dot = false, gap = false, stem = false;
        int widestOver = 0, widestTop = 0;
        for (int y = from; y < core.top; ++y) {
            const int width = first_run(y);
            widestOver = std::max(widestOver, width);
            if (width > 0 && !gap)
                dot = true;
            else if (width == 0 && dot)
                gap = true;
            else if (width > 0 && gap)
                stem = true;
        }
        for (int y = core.top; y <= core.top + xh / 4; ++y)
            widestTop = std::max(widestTop, first_run(y));
        stem = stem || (gap && widestTop > 0);
        const bool flagged = widestOver > 0 && 4 * widestTop >= 5 * widestOver && widestTop - widestOver >= 2;
        if (!((dot && gap && stem) || flagged) || ink_in(image, share.left, share.right, 0, from - 1))
            continue;
        holder->text[0] = u'i';
        ++changed;
    }
    return changed;
}

int settle_lone_twin_capitals_by_ink(RnnReading& reading, const LineImage& image)
{
    // The line's small letters are measured where they are most of its letters: twice its
    // capitals, four at least (a line of capitals has its capitals' rows for its core).
    constexpr int MIN_SMALL = 4, SMALL_PER_CAPITAL = 2;
    // A capital rises over the small letters by a third of their height in the text faces; a
    // letter whose top stands within an eighth of it of theirs is the small one.
    constexpr int SMALL_REACH_IN_CORE = 8;
    int small = 0, capitals = 0;
    for (const char16_t c : reading.text)
        small += dec_is_small(c), capitals += dec_is_capital(c);
    if (small < MIN_SMALL || small < SMALL_PER_CAPITAL * capitals)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        if (b != a + 1 || !dec_is_capital(text[a]) || !dec_case_twin(text[a]) || !dec_twin_heights_compare(text[a]))
            continue;
        const auto letter = std::find_if(w.chars.begin(), w.chars.end(),
            [&](const RnnChar& c) { return c.text.size() == 1 && c.text[0] == text[a]; });
        if (letter == w.chars.end())
            continue;
        const Core core = core_beside(skew, letter->box);
        int top = -1;
        for (int y = 0; y <= core.baseline && top < 0; ++y)
            if (ink_in(image, letter->box.left, letter->box.right, y, y))
                top = y;
        if (top < 0 || SMALL_REACH_IN_CORE * (core.top - top) > core.height())
            continue;
        letter->text.assign(1, char16_t(dec_case_twin(text[a])));
        ++changed;
    }
    return changed;
}

int settle_small_capitals_read_as_letters(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // More places than this are too many spellings for the lexicon to tell one.
    constexpr size_t MOST_PLACES = 4;
    const auto with_small_capital_lookalike = [&](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.text == u"b" || c.text == u"p" || c.text == u"r" || c.text == u"d" || c.text == u"a";
        });
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), with_small_capital_lookalike))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!with_small_capital_lookalike(w))
            continue;
        const bool wordKnown = known(trimmed_of_marks(w.text()));
        std::vector<std::pair<size_t, char16_t>> places;
        for (size_t i = 0; i < w.chars.size(); ++i)
            if (const char16_t meant
                = small_capital_meant(image, blots, w.chars[i], core_beside(skew, w.chars[i].box), wordKnown))
                places.push_back({ i, meant });
        if (places.empty() || places.size() > MOST_PLACES)
            continue;
        // Bit k of `made` makes the k-th place its small capital's letter; one spelling alone the
        // lexicon knows.
        RnnWord found;
        int spellings = 0;
        for (unsigned made = 1; made < (1u << places.size()); ++made) {
            RnnWord spelled = w;
            for (size_t k = 0; k < places.size(); ++k)
                if (made & (1u << k))
                    spelled.chars[places[k].first].text.assign(1, places[k].second);
            if (known(trimmed_of_marks(spelled.text())))
                found = spelled, ++spellings;
        }
        if (spellings != 1)
            continue;
        w = found;
        ++changed;
    }
    return changed;
}


bool reads_small_twins_below_figures(const RnnReading& reading, const LineImage& image, const std::u16string& classic)
{
    // A small letter's top stands this share of the figures' height below theirs at least: the
    // text faces' x-height is under four fifths of their figures'.
    constexpr int LOWER_NUM = 1, LOWER_DEN = 8;
    if (image.bits.size() < size_t(image.bytes_per_row) * size_t(std::max(0, image.height)))
        return false;
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (classicWords.size() != reading.words.size())
        return false;
    bool any = false;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        const RnnWord& w = reading.words[n];
        const std::u16string& theirs = classicWords[n];
        if (w.text() == theirs)
            continue;
        if (w.text().size() != theirs.size())
            return false;
        std::vector<RnnBox> twins, figures;
        size_t at = 0;
        for (const RnnChar& c : w.chars)
            for (const char16_t r : c.text) {
                const char16_t k = theirs[at++];
                if (r != k && (c.text.size() != 1 || !small_twin_of(k, r)))
                    return false;
                if (r != k)
                    twins.push_back(c.box);
                else if (c.text.size() == 1 && is_ascii_digit(r))
                    figures.push_back(c.box);
            }
        int figureTop = image.height, baseline = -1;
        for (const RnnBox& f : figures)
            if (const int top = ink_top_in(image, f); top >= 0)
                figureTop = std::min(figureTop, top), baseline = std::max(baseline, std::min(f.bottom, image.height - 1));
        if (baseline <= figureTop)
            return false;
        for (const RnnBox& t : twins) {
            const int top = ink_top_in(image, t);
            if (top < 0 || LOWER_DEN * (top - figureTop) < LOWER_NUM * (baseline - figureTop))
                return false;
        }
        any = true;
    }
    return any;
}

int keep_classic_case(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        // A speck between the classic word's letters tells nothing of their case.
        const std::u16string letters = without_specks_between_letters(word, read);
        return differs_by_small_twins(read, letters) ? std::optional(small_letters_taken(read, letters)) : std::nullopt;
    });
}







int read_capital_words_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer capitals are an abbreviation's, which no lexicon holds.
    constexpr size_t LEAST_CAPITALS = 4;
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const std::optional<CapitalWord> read = capital_word(text, LEAST_CAPITALS);
        const bool sure = std::all_of(w.chars.begin(), w.chars.end(), [&](const RnnChar& c) { return c.proba >= SURE_PROBA; });
        if (!read || w.chars.empty() || sure || (!read->capitals.empty() && (known(read->capitals) || known(read->core))))
            continue;
        std::optional<CapitalWord> meant;
        first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& alone) {
            const std::optional<CapitalWord> word = capital_word(alone, LEAST_CAPITALS);
            if (word && reads_word_better(*word, *read, known))
                meant = word;
            return meant.has_value();
        });
        if (!meant)
            continue;
        const auto [a, b] = span_between_marks(text);
        respell_word(w, text.substr(0, a) + meant->core + text.substr(b));
        ++changed;
    }
    return changed;
}

int read_capitals_read_as_stem_marks_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    // The word read alone may join a stem's pieces into one capital ("[." for L) or part none.
    constexpr size_t MOST_JOINED = 2;
    constexpr size_t LEAST_CAPITALS = 3;
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const bool unsure = std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.proba < SURE_PROBA && c.text.find_first_of(STEM_MARKS) != std::u16string::npos;
        });
        if (!unsure || !capitals_with_stem_marks(text))
            continue;
        const size_t core = trimmed_of_marks(text).size();
        std::optional<std::u16string> meant;
        first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& alone) {
            const std::optional<CapitalWord> word = capital_word(alone, LEAST_CAPITALS);
            if (word && !word->capitals.empty() && word->core.size() <= core && word->core.size() + MOST_JOINED >= core
                && known(word->capitals))
                meant = alone;
            return meant.has_value();
        });
        if (!meant)
            continue;
        // The figures after the capitals stand after the letters' span, in the line's reading and
        // in the word's alone: those read alone take the place of those read in the line.
        const auto with_figures = [](const std::u16string& t) {
            auto [a, b] = span_between_marks(t);
            while (b < t.size() && is_ascii_digit(t[b]))
                ++b;
            return std::pair(a, b);
        };
        const auto [a, end] = with_figures(text);
        const auto [ma, mb] = with_figures(*meant);
        respell_word(w, text.substr(0, a) + meant->substr(ma, mb - ma) + text.substr(end));
        ++changed;
    }
    return changed;
}

int read_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::u16string core = b > a ? text.substr(a, b - a) : std::u16string();
        const bool smallAfter = core.size() >= 2
            && std::all_of(core.begin() + 1, core.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); });
        // The capital the reader read unsurely, a character of its own.
        const RnnChar* first = nullptr;
        for (size_t at = 0, k = 0; k < w.chars.size() && !first; at += w.chars[k].text.size(), ++k)
            if (at == a)
                first = &w.chars[k];
        if (!smallAfter || !is_capital(core[0]) || !first || first->text.size() != 1 || first->proba >= SURE_PROBA
            || known(core))
            continue;
        const std::optional<std::u16string> alone = first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& t) {
            const std::u16string c = trimmed_of_marks(t);
            return c.size() == core.size() && c[0] != core[0] && is_capital(c[0])
                && c.compare(1, std::u16string::npos, core, 1, std::u16string::npos) == 0 && known(c);
        });
        if (!alone)
            continue;
        respell_word(w, text.substr(0, a) + trimmed_of_marks(*alone)[0] + text.substr(a + 1));
        ++changed;
    }
    return changed;
}


int settle_curled_capital_l(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation ("Lt").
    constexpr size_t MIN_LETTERS = 3;
    int changed = 0;
    // The line's first word may open a sentence the line before ended: it is left as read.
    for (size_t n = 1; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        if (ends_sentence(reading.words[n - 1].text()))
            continue;
        const std::u16string text = w.text();
        bool any = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (letters.size() < MIN_LETTERS || letters[0] != u'L'
                || !std::all_of(letters.begin() + 1, letters.end(), [](char16_t c) { return !is_capital(c); }))
                continue;
            letters[0] = u'l';
            if (!known(letters))
                continue;
            size_t offset = 0;
            for (RnnChar& c : w.chars) {
                if (offset == a && c.text == u"L" && curls_at_foot(image, c.box))
                    c.text = u"l", any = true;
                offset += c.text.size();
            }
        }
        changed += any;
    }
    return changed;
}

int settle_opening_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic, bool firstOpensSentence)
{
    // Shorter words have a twin under another capital too often ("Bash", "Cash", "Dash").
    constexpr size_t MIN_LETTERS = 4;
    constexpr char16_t LATIN_END = u'\u0250'; // past Latin Extended-B
    // The capitals the Latin alphabets open a word with: A to Z and those of Latin-1 with a mark.
    const auto latin_capital
        = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7'); };
    const std::vector<std::u16string> classicWords = split_words(classic);
    const bool paired = !classic.empty() && classicWords.size() == reading.words.size();
    // The word k opens a sentence: the reading's first where the caller says so, else where the
    // word before ends one.
    const auto opens_sentence
        = [&](size_t k) { return k == 0 ? firstOpensSentence : ends_sentence(reading.words[k - 1].text()); };
    // Each letter after the capital read at SURE_SMALL_LETTER at least.
    const auto small_letters_sure = [](const RnnWord& w, const RnnChar* capital) {
        bool after = false;
        for (const RnnChar& c : w.chars) {
            if (after && std::any_of(c.text.begin(), c.text.end(), is_letter) && c.proba < SURE_SMALL_LETTER)
                return false;
            after = after || &c == capital;
        }
        return true;
    };
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || w.chars.front().text.empty())
            continue;
        std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        if (runs.empty())
            continue;
        // The word's first run of letters, a capital and small Latin letters after it; the capital
        // may be a Greek or Cyrillic one, which no Latin word opens with.
        const auto [a, b] = runs.front();
        const std::u16string letters = text.substr(a, b - a);
        const auto small_latin = [](char16_t c) { return is_letter(c) && !is_capital(c) && c < LATIN_END; };
        if (letters.size() < MIN_LETTERS || !(latin_capital(letters[0]) || is_greek_or_cyrillic_capital(letters[0]))
            || !std::all_of(letters.begin() + 1, letters.end(), small_latin))
            continue;
        const bool readerKnown = known(letters);
        // Only the character that holds the capital alone, read unsure.
        size_t start = 0;
        RnnChar* capital = nullptr;
        for (RnnChar& c : w.chars) {
            if (a < start + c.text.size()) {
                capital = c.text.size() == 1 ? &c : nullptr;
                break;
            }
            start += c.text.size();
        }
        if (!capital)
            continue;
        // A known word both readings spell alike but for the capital, which the reader was unsure
        // of: the lexicon cannot tell them apart, and the classic shapes' capital is the surer.
        if (readerKnown) {
            if (!paired || capital->proba >= UNSURE_CAPITAL)
                continue;
            const std::vector<std::pair<size_t, size_t>> theirs = letter_runs(classicWords[k]);
            if (theirs.empty())
                continue;
            const std::u16string classicLetters
                = classicWords[k].substr(theirs.front().first, theirs.front().second - theirs.front().first);
            if (classicLetters.size() != letters.size() || !latin_capital(classicLetters[0])
                || classicLetters[0] == letters[0] || classicLetters.compare(1, std::u16string::npos, letters, 1) != 0
                || !known(classicLetters))
                continue;
            capital->text = std::u16string(1, classicLetters[0]);
            ++changed;
            continue;
        }
        // A sure capital only where the classic shapes read another letter in its place. Pieces
        // there are no reading of it: a name inside a sentence ("/\/\eep" for "Meep") keeps the
        // reader's capital, the lexicon's twin ("Jeep") notwithstanding. A sentence's first word,
        // its small letters read sure, is rarely a name: there the swash capital the classic
        // shapes cut into pieces (":rit" for "Exit") is no evidence for the reader's.
        if (capital->proba >= UNSURE_CAPITAL) {
            if (!paired)
                continue;
            const std::u16string& theirs = classicWords[k];
            const size_t at = theirs.find_first_not_of(OPENING_MARKS);
            if (at != std::u16string::npos && is_letter(theirs[at]) ? theirs[at] == letters[0]
                                                                    : !(opens_sentence(k) && small_letters_sure(w, capital)))
                continue;
        }
        std::vector<LetterChange> tries;
        for (char16_t c = u'A'; c <= u'\u00DE'; ++c)
            if (latin_capital(c) && c != letters[0])
                tries.push_back({ 0, c });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            continue;
        capital->text = std::u16string(1, meant->letter);
        ++changed;
    }
    return changed;
}


} // namespace rereading
