// The letters and words of a reading as the rules see them: letters, capitals and figures, the
// words of a text and the marks around them, what the lexicon knows of them, and a reader's word
// spelt anew letter by letter with its boxes.
#include "reading/words.h"
#include "reading/reading.h"

#include "dec_chars.h"
#include "dec_lexenv.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dtw.h"
#include "image/image.h"
#include "image/scaling.h"
#include "text/LanguageLetters.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// The Greek capital vowels and the same under a tonos (Ά from U+0386 …).
constexpr std::array<std::pair<char16_t, char16_t>, 7> kGreekCapitalTonos = { {
    { u'\u0391', u'\u0386' },
    { u'\u0395', u'\u0388' },
    { u'\u0397', u'\u0389' },
    { u'\u0399', u'\u038A' },
    { u'\u039F', u'\u038C' },
    { u'\u03A5', u'\u038E' },
    { u'\u03A9', u'\u038F' },
} };

bool opens_with_closing_mark(const std::u16string& text, size_t from, size_t letters)
{
    return std::any_of(text.begin() + ptrdiff_t(from), text.begin() + ptrdiff_t(letters), is_closing_mark);
}

// A word of the text: where it stands, and its letters without the punctuation around it.
struct TextPiece {
    size_t from, to, lettersFrom; // the piece is text[from, to); its letters start at lettersFrom
    std::u16string word;
};

// The length of the run of periods at text[k] where it is a leader's (four or more: an ellipsis has
// three), else 0.
size_t leader_run_at(const std::u16string& text, size_t k)
{
    constexpr size_t LEADER_RUN = 4;
    size_t n = 0;
    while (k + n < text.size() && text[k + n] == u'.')
        ++n;
    return n >= LEADER_RUN ? n : 0;
}

// A leader's dots part words as a space does: the reader sets them against the word before them
// and the figure after them ("Oder.......5.89"), which are no one word. What it reads between two
// runs of a leader's dots is dots it misread ("....so...."), no word of the text.
std::vector<TextPiece> text_pieces(const std::u16string& text)
{
    std::vector<TextPiece> pieces;
    size_t i = 0;
    while (i < text.size()) {
        bool afterLeader = false;
        while (i < text.size() && (text[i] == u' ' || leader_run_at(text, i) > 0)) {
            afterLeader = text[i] != u' ';
            i += afterLeader ? leader_run_at(text, i) : 1;
        }
        size_t j = i;
        while (j < text.size() && text[j] != u' ' && leader_run_at(text, j) == 0)
            ++j;
        if (j == i)
            break;
        if (afterLeader && leader_run_at(text, j) > 0) {
            i = j;
            continue;
        }
        size_t a = i, b = j;
        while (a < b && !is_letter(text[a]) && !(text[a] >= u'0' && text[a] <= u'9'))
            ++a;
        while (b > a && !is_letter(text[b - 1]) && !(text[b - 1] >= u'0' && text[b - 1] <= u'9'))
            --b;
        pieces.push_back({i, j, a, text.substr(a, b - a)});
        i = j;
    }
    return pieces;
}

bool lone_letter(const TextPiece& p) { return p.word.size() == 1 && is_letter(p.word[0]); }

bool letter_pair(const TextPiece& p)
{
    return p.word.size() == 2 && is_letter(p.word[0]) && is_letter(p.word[1]);
}

// Pieces of a word spelled apart: a run of lone letters, and letter pairs between them, that holds
// SPELLED_APART lone letters or more and at least twice as many lone letters as pairs. A wide
// face's letters that the classic cuts set apart one by one and now and then two together ("p e ro
// i o n e r" for "perationer") are one word, and a pair among them ("ro") that happens to be a word
// the lexicon knows is no known word of the line. A run starts and ends on a lone letter: a pair
// beside the letters of a list ("de a b c d") stays a word. A piece with neither letter nor digit
// (a cut letter's stroke read as a mark or not read at all) stands among the letters and leaves
// the run whole.
std::vector<bool> spelled_apart(const std::vector<TextPiece>& pieces, int& runs)
{
    constexpr int SPELLED_APART = 4;
    std::vector<bool> in(pieces.size(), false);
    runs = 0;
    size_t k = 0;
    while (k < pieces.size()) {
        if (!lone_letter(pieces[k])) {
            ++k;
            continue;
        }
        size_t end = k, last = k; // last: the run's last lone letter
        int lone = 0, pairs = 0, pairsBefore = 0;
        for (; end < pieces.size() && (lone_letter(pieces[end]) || letter_pair(pieces[end]) || pieces[end].word.empty());
             ++end)
            if (lone_letter(pieces[end]))
                ++lone, last = end, pairsBefore = pairs;
            else if (!pieces[end].word.empty())
                ++pairs;
        if (lone < SPELLED_APART || lone < 2 * pairsBefore) {
            ++k; // the lone letters after this one may still make a run of their own
            continue;
        }
        ++runs;
        for (size_t m = k; m <= last; ++m)
            in[m] = true;
        k = last + 1;
    }
    return in;
}

// The symbols of units of measure two letters long or more, Latin and Cyrillic, as print sets
// them after a quantity ("16,8 mm", "458 kg"): no lexicon holds them.
constexpr std::u16string_view kUnitSymbols[] = {
    u"mm", u"cm", u"dm", u"km", u"mg", u"kg", u"ml", u"cl", u"dl", u"hl", u"ms", u"ns", u"Hz", u"kHz", u"MHz", u"GHz",
    u"kW", u"MW", u"kWh", u"kV", u"mA", u"kB", u"KB", u"MB", u"GB", u"TB", u"kPa",
    u"\u043C\u043C", u"\u0441\u043C", u"\u043A\u043C", u"\u043C\u0433", u"\u043A\u0433", u"\u043C\u043B", // мм см км мг кг мл
};

bool is_unit_symbol(const std::u16string& w)
{
    return std::find(std::begin(kUnitSymbols), std::end(kUnitSymbols), std::u16string_view(w)) != std::end(kUnitSymbols);
}

// A piece that is a number: figures, and the marks between them ("16,8", "1.250").
bool is_number_piece(const TextPiece& p)
{
    const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return !p.word.empty() && figure(p.word.front()) && figure(p.word.back())
        && std::none_of(p.word.begin(), p.word.end(), is_letter);
}

// A word of three capitals or more and a small ending of two letters (ARGUMENTen): the word in
// capitals, as the lexicon holds it; any other word as it is.
std::u16string capitals_of_small_ending(const std::u16string& w)
{
    constexpr size_t ENDING = 2, CAPITALS_AT_LEAST = 3;
    const auto small = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    if (w.size() < CAPITALS_AT_LEAST + ENDING || !std::all_of(w.end() - ENDING, w.end(), small)
        || !std::all_of(w.begin(), w.end() - ENDING, is_capital))
        return w;
    std::u16string out = w;
    for (size_t k = w.size() - ENDING; k < w.size(); ++k)
        out[k] = char16_t(w[k] - u'a' + u'A');
    return out;
}

// A word the classic cuts split at a stray apostrophe after its letters, the rest set apart
// ("Standard' eingabe" for "Standardeingabe", "NUM’ EROs"): the piece ends on the mark right
// after a letter, the next one opens on a letter, and only the two joined are a word the lexicon
// knows. The pieces, each a word it may know by chance, are one word misread.
bool split_at_stray_apostrophe(
    const VekError* error, const void* lexicon, const std::u16string& text, const std::vector<TextPiece>& pieces, size_t k)
{
    if (!lexicon || k + 1 >= pieces.size())
        return false;
    const TextPiece& a = pieces[k];
    const TextPiece& b = pieces[k + 1];
    const bool apostrophe = a.to >= 2 && (text[a.to - 1] == u'\'' || text[a.to - 1] == u'\u2019') && is_letter(text[a.to - 2])
        && a.lettersFrom + a.word.size() == a.to - 1;
    if (!apostrophe || b.word.empty() || b.lettersFrom != b.from || !is_letter(b.word.front()))
        return false;
    std::u16string joined = a.word + b.word;
    if (!std::all_of(joined.begin(), joined.end(), is_letter))
        return false;
    if (is_capitals_plural(joined))
        joined.back() = u'S';
    return lexicon_knows(error, lexicon, joined);
}

// The small letters drawn as their capitals at a smaller size, and the figures drawn as the
// capitals I and O: among a letter-spaced word's capitals, a capital the reader read small or as
// the figure ("vERRÀ", "EL1MINATA").
constexpr std::u16string_view SMALL_TWINS = u"cosuvwxz";

constexpr std::u16string_view FIGURE_TWINS = u"10", FIGURE_CAPITALS = u"IO";

bool is_capital_twin(char16_t c)
{
    return SMALL_TWINS.find(c) != std::u16string_view::npos || FIGURE_TWINS.find(c) != std::u16string_view::npos;
}

// The letters, the twins among two capitals or more made capitals; otherwise as they are.
std::u16string with_twin_capitals(std::u16string w)
{
    if (std::count_if(w.begin(), w.end(), is_capital) < 2
        || !std::all_of(w.begin(), w.end(), [](char16_t c) { return is_capital(c) || is_capital_twin(c); }))
        return w;
    for (char16_t& c : w) {
        const size_t figure = FIGURE_TWINS.find(c);
        if (figure != std::u16string_view::npos)
            c = FIGURE_CAPITALS[figure];
        else if (!is_capital(c))
            c = char16_t(c - u'a' + u'A');
    }
    return w;
}

// A run of lone letters split into its words: a word ends at a gap wider than 3/2 of the run's
// median gap, or at a letter with marks after it. Each word as the run's indices [from, to); none
// where the words beside the run stand no further from it (the run is a longer word's part).
std::vector<std::pair<size_t, size_t>> tracked_words(const std::vector<RnnWord>& words, size_t from, size_t to,
    const std::function<bool(const RnnWord&)>& marked)
{
    constexpr int WORD_GAP_NUM = 3, WORD_GAP_DEN = 2;
    std::vector<int> gaps;
    for (size_t m = from; m + 1 < to; ++m)
        gaps.push_back(words[m + 1].box.left - words[m].box.right);
    std::vector<int> sorted = gaps;
    const int median = median_of(sorted);
    if (median <= 0)
        return {};
    const auto word_gap = [&](int gap) { return WORD_GAP_DEN * gap > WORD_GAP_NUM * median; };
    if ((from > 0 && !word_gap(words[from].box.left - words[from - 1].box.right))
        || (to < words.size() && !word_gap(words[to].box.left - words[to - 1].box.right)))
        return {};
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = from;
    for (size_t m = from; m + 1 < to; ++m)
        if (word_gap(gaps[m - from]) || marked(words[m])) {
            out.emplace_back(start, m + 1);
            start = m + 1;
        }
    out.emplace_back(start, to);
    return out;
}

// The letters that old-style figures look like: the reader, trained on lining figures, reads the
// small 0 of a book's number as an o, the 5 whose bowl hangs below the line as an s, the 1 as an l
// or a t, the 2 as a z, the 9 as a g. Not the capitals S and I of codes (ISO read "1S0"), nor the
// a of hexadecimal numbers.
struct FigureLookAlike {
    char16_t letter, digit;
};

constexpr std::array<FigureLookAlike, 7> kFigureLookAlikes = {{
    {u'o', u'0'}, {u'O', u'0'}, {u's', u'5'}, {u'l', u'1'}, {u't', u'1'}, {u'z', u'2'}, {u'g', u'9'},
}};

char16_t figure_of(char16_t letter)
{
    for (const FigureLookAlike& f : kFigureLookAlikes)
        if (f.letter == letter)
            return f.digit;
    return 0;
}

// Before a number's digits only the small letters stand for figures: capitals begin names and
// codes ("O2", "S3").
bool is_small_figure_look_alike(char16_t c) { return c >= u'a' && c <= u'z' && figure_of(c) != 0; }

bool is_greek_or_cyrillic_small(char16_t c)
{
    return c == 0x390 || (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

} // namespace

std::u16string without_spaces(const std::u16string& t)
{
    std::u16string out;
    std::copy_if(t.begin(), t.end(), std::back_inserter(out), [](char16_t c) { return c != u' '; });
    return out;
}

// Spaces aside, the same text: nothing to replace.
bool same_text(const std::u16string& a, const std::u16string& b) { return without_spaces(a) == without_spaces(b); }

// The same words in the same order: the text alike and its word breaks at the same places, however
// many spaces stand in a break or at the ends.
bool same_words(const std::u16string& a, const std::u16string& b)
{
    size_t i = 0, j = 0;
    const auto skip = [](const std::u16string& t, size_t& k) {
        while (k < t.size() && t[k] == u' ')
            ++k;
    };
    skip(a, i), skip(b, j);
    while (i < a.size() && j < b.size()) {
        const bool sa = a[i] == u' ', sb = b[j] == u' ';
        if (sa != sb || (!sa && a[i] != b[j]))
            break;
        if (sa) {
            skip(a, i), skip(b, j);
        } else
            ++i, ++j;
    }
    skip(a, i), skip(b, j);
    return i == a.size() && j == b.size();
}

// Where `longer` is `shorter` with one character put in: the first such place, else npos.
size_t one_put_in_at(const std::u16string& longer, const std::u16string& shorter)
{
    if (longer.size() != shorter.size() + 1)
        return std::u16string::npos;
    size_t k = 0;
    while (k < shorter.size() && longer[k] == shorter[k])
        ++k;
    return longer.compare(k + 1, std::u16string::npos, shorter, k, std::u16string::npos) == 0 ? k : std::u16string::npos;
}

// The word was broken at a line's end: its last mark is a hyphen (plain, Unicode or soft).
bool ends_broken_at_line_end(const std::u16string& word)
{
    return !word.empty() && (word.back() == u'-' || word.back() == u'\u2010' || word.back() == u'\u00AD');
}

bool is_letter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return true;
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000; // Latin-1 letters, Greek, Cyrillic and kin
}

std::pair<size_t, size_t> span_between_marks(const std::u16string& word)
{
    size_t a = 0, b = word.size();
    while (a < b && !is_letter(word[a]))
        ++a;
    while (b > a && !is_letter(word[b - 1]))
        --b;
    return { a, b };
}

std::u16string trimmed_of_marks(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    return word.substr(a, b - a);
}

// A Latin capital, bare or marked (É, Å; Æ).
bool is_capital(char16_t c)
{
    const char16_t b = bare_letter(c);
    return (b >= u'A' && b <= u'Z') || c == u'\u00C6';
}

// Each run of letters of the word, as [begin, end) places: the lexicon holds words, not the marks
// between them ("dpkg-dcv": "dpkg", "dcv").
std::vector<std::pair<size_t, size_t>> letter_runs(const std::u16string& text)
{
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && !is_letter(text[i]))
            ++i;
        size_t j = i;
        while (j < text.size() && is_letter(text[j]))
            ++j;
        if (j > i)
            runs.push_back({ i, j });
        i = j;
    }
    return runs;
}

std::pair<size_t, size_t> letter_run_around(const std::u16string& text, size_t begin, size_t end)
{
    end = std::min(end, text.size());
    begin = std::min(begin, end);
    while (begin > 0 && is_letter(text[begin - 1]))
        --begin;
    while (end < text.size() && is_letter(text[end]))
        ++end;
    return { begin, end };
}

// The word without the marks at its ends; empty when a mark is left inside it.
std::u16string letters_between_marks(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    std::u16string w = word.substr(a, b - a);
    return std::all_of(w.begin(), w.end(), is_letter) ? w : std::u16string();
}

bool is_consistent_word(const std::u16string& t)
{
    if (t.empty())
        return false;
    if (t.size() <= 2)
        return true;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        const char16_t c = t[i];
        const bool ordinary = c < 0x21 || c > 0x7E || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                              (c >= u'A' && c <= u'Z') || c == u'\'' || c == u'-' || c == u'.';
        if (!ordinary)
            return false;
    }
    return true;
}

// A word of prose, which the lexicon ought to know. Unknown, it is doubtful however sure the
// classic weights are: in a face the templates never saw they read a single-storey a as o and an
// l as t throughout ("eoch", "muttipte"), with confidence.
bool is_plain_small_word(const std::u16string& text)
{
    const auto [a, b] = span_between_marks(text);
    if (b - a < 3)
        return false;
    for (size_t i = a; i < b; ++i) {
        const char16_t c = text[i];
        const bool capital = is_capital(c) || (c >= 0x391 && c <= 0x3A9) || (c >= 0x400 && c <= 0x42F);
        if (!is_letter(c) || (i > a && capital))
            return false;
    }
    return true;
}

bool in_lexicon(const VekError* error, const void* lexicon, const std::u16string& w)
{
    // The lexicons spell with the round s and the straight apostrophe: a word a book prints with
    // the long s or a curled apostrophe ("child’s") is that word.
    std::vector<uint16_t> units(w.begin(), w.end());
    std::replace(units.begin(), units.end(), uint16_t(LONG_S), uint16_t(u's'));
    std::replace(units.begin(), units.end(), uint16_t(u'\u2019'), uint16_t(u'\''));
    units.push_back(0);
    uint8_t language = 0, weight = 255;
    return vek_dtw_string_lex(error, static_cast<const stt_lexenv*>(lexicon), units.data(), &language, &weight) == 0
        && weight < 255;
}

bool in_lexicon_as_spelled(const VekError* error, const void* lexicon, const std::u16string& w)
{
    (void)error;
    std::vector<uint16_t> units(w.begin(), w.end());
    std::replace(units.begin(), units.end(), uint16_t(LONG_S), uint16_t(u's'));
    std::replace(units.begin(), units.end(), uint16_t(u'\u2019'), uint16_t(u'\''));
    return vek_lex_find_as_spelled(static_cast<const stt_lexenv*>(lexicon), units.data(), int(units.size())) == 1;
}

// The word is known to the lexicon as it is spelled, or, a word of Greek capitals, with a tonos
// on one of its vowels: print sets capitals without it, and the lexicon holds its toned words'
// capitals letter by letter (ΑΡΧΕΊΟ for αρχείο), so that no word in capitals with a tonos in its
// small letters was known.
bool lexicon_knows(const VekError* error, const void* lexicon, const std::u16string& w)
{
    if (in_lexicon(error, lexicon, w))
        return true;
    const bool greekCapitals = w.size() >= 2
        && std::all_of(w.begin(), w.end(), [](char16_t c) { return c >= 0x391 && c <= 0x3A9 && c != 0x3A2; });
    if (!greekCapitals)
        return false;
    std::u16string toned = w;
    for (size_t k = 0; k < w.size(); ++k)
        for (auto [bare, accented] : kGreekCapitalTonos) {
            if (w[k] != bare)
                continue;
            toned[k] = accented;
            if (in_lexicon(error, lexicon, toned))
                return true;
            toned[k] = bare;
        }
    return false;
}

bool known_in_small_letters(const VekError* error, const void* lexicon, const std::u16string& w)
{
    // The small Greek vowels under a tonos (ά from α ...), and the final sigma.
    static constexpr std::u16string_view BARE = u"\u03B1\u03B5\u03B7\u03B9\u03BF\u03C5\u03C9",
                                         TONOS = u"\u03AC\u03AD\u03AE\u03AF\u03CC\u03CD\u03CE";
    static_assert(BARE.size() == TONOS.size());
    const bool greekCapitals = w.size() >= 2
        && std::all_of(w.begin(), w.end(), [](char16_t c) { return c >= 0x391 && c <= 0x3A9 && c != 0x3A2; });
    if (!greekCapitals)
        return false;
    std::u16string small = w;
    for (char16_t& c : small)
        c = char16_t(c + 0x20);
    if (small.back() == u'\u03C3')
        small.back() = u'\u03C2';
    if (in_lexicon(error, lexicon, small))
        return true;
    for (size_t k = 0; k < small.size(); ++k)
        if (const size_t v = BARE.find(small[k]); v != std::u16string_view::npos) {
            small[k] = TONOS[v];
            if (in_lexicon(error, lexicon, small))
                return true;
            small[k] = BARE[v];
        }
    return false;
}

// A comma, a semicolon, a colon or a closing bracket before a word's letters ("måste ,'Inges" for
// "måste anges", "]{neas" for "líneas", ":für" for "für"): no word opens with one, so those marks
// are the pieces of a letter (or of a low quote) the classic cuts misread, and the letters after
// them are no word the lexicon can vouch for.
bool is_closing_mark(char16_t c)
{
    return c == u',' || c == u';' || c == u':' || c == u')' || c == u']' || c == u'}';
}

LexiconCount lexicon_count(const VekError* error, const void* lexicon, const std::u16string& text)
{
    LexiconCount n;
    const std::vector<TextPiece> pieces = text_pieces(text);
    // Lone letters in a row are a word spelled apart ("C o n t e n t"), which no lexicon holds:
    // one unknown word, so that a reading cannot escape the lexicon by reading letters apart.
    int runs = 0;
    const std::vector<bool> apart = spelled_apart(pieces, runs);
    n.words += runs, n.spelled += runs;
    for (size_t k = 0; k < pieces.size(); ++k) {
        std::u16string w = pieces[k].word;
        // A lone letter (an option's name, an initial, a list's label) tells nothing: the
        // lexicon holds few of them, and counting it unknown refused readings that only
        // restored the letter.
        if (apart[k] || w.size() < 2 || !std::any_of(w.begin(), w.end(), is_letter))
            continue;
        if (!apart[k + 1 < pieces.size() ? k + 1 : k] && split_at_stray_apostrophe(error, lexicon, text, pieces, k)) {
            ++n.words, ++k; // one unknown word for both pieces
            continue;
        }
        // Nor does the plural of two capitals (CDs, IDs, PCs), an abbreviation's: no lexicon
        // holds it, and its letters in capitals are a word only by chance ("COs" as COS).
        constexpr size_t ABBREVIATION_PLURAL = 3;
        if (w.size() == ABBREVIATION_PLURAL && is_capitals_plural(w))
            continue;
        ++n.words;
        // A word of capitals with a small plural s (FICHIERs, URLs) is its plural in capitals
        // to the lexicon, which knows words in capitals but no case mixed within a word.
        if (is_capitals_plural(w))
            w.back() = u'S';
        // So is a plural ending of two small letters after capitals (ARGUMENTen).
        w = capitals_of_small_ending(w);
        // A mark the decision could not read stands in the word for a letter or more it lost
        // ("NO\x1F" for NOME, "VALO\x1F" for VALOR): the letters left are another word, which a
        // lexicon knows as often as not (no, il), so the word is not known as read.
        const bool unread = std::find(text.begin() + long(pieces[k].from), text.begin() + long(pieces[k].to),
                                char16_t(DEC_REJECT))
            != text.begin() + long(pieces[k].to);
        // A unit's symbol right after a quantity is as good as a known word.
        const bool unit = k > 0 && is_number_piece(pieces[k - 1]) && pieces[k].lettersFrom == pieces[k].from
            && is_unit_symbol(w);
        if (lexicon && !unread && !opens_with_closing_mark(text, pieces[k].from, pieces[k].lettersFrom)
            && (unit || lexicon_knows(error, lexicon, w)))
            ++n.known;
    }
    return n;
}

bool is_capitals_plural(const std::u16string& w)
{
    constexpr size_t MIN_CAPITALS = 2; // "As" and "Is" are words, not plurals of capitals
    return w.size() > MIN_CAPITALS && w.back() == u's' && std::all_of(w.begin(), w.end() - 1, is_capital);
}

bool has_plural_s_twin(const std::u16string& word)
{
    std::u16string w = letters_between_marks(word);
    if (w.empty() || w.back() != u'S')
        return false;
    w.back() = u's';
    return is_capitals_plural(w);
}

bool mixes_letters_and_digits(const std::u16string& t)
{
    const bool digit = std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    return digit && std::any_of(t.begin(), t.end(), is_letter);
}

std::u16string drop_tonos_of_capitals(const std::u16string& word)
{
    const auto plain = [](char16_t c) {
        for (auto [bare, accented] : kGreekCapitalTonos)
            if (c == accented)
                return bare;
        return c;
    };
    const auto greek_capital = [&](char16_t c) { return plain(c) >= 0x391 && plain(c) <= 0x3AB && plain(c) != 0x3A2; };
    size_t letters = 0;
    for (char16_t c : word) {
        if (greek_capital(c))
            ++letters;
        else if (is_letter(c))
            return word;
    }
    if (letters < 2)
        return word;
    std::u16string out = word;
    std::transform(out.begin(), out.end(), out.begin(), plain);
    return out;
}


int join_tracked_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t SPELLED_APART = 4, LEAST_LETTERS = 2;
    constexpr std::u16string_view MARKS = u".,;:!?";
    const auto letter_of = [&](const RnnWord& w) {
        std::u16string t = w.text();
        while (!t.empty() && MARKS.find(t.back()) != std::u16string_view::npos)
            t.pop_back();
        return t.size() == 1 && (is_letter(t[0]) || FIGURE_TWINS.find(t[0]) != std::u16string_view::npos)
            ? t
            : std::u16string();
    };
    const auto marked = [&](const RnnWord& w) { return w.text().size() > letter_of(w).size(); };
    std::vector<RnnWord>& words = reading.words;
    int joined = 0;
    for (size_t k = 0; k < words.size();) {
        size_t end = k;
        while (end < words.size() && !letter_of(words[end]).empty())
            ++end;
        if (end - k < SPELLED_APART) {
            k = std::max(end, k + 1);
            continue;
        }
        // Every word of the run two letters or more and known, its small twins among capitals
        // made capitals: the whole run known as one word is join_letters_spelled_apart's.
        const std::vector<std::pair<size_t, size_t>> pieces = tracked_words(words, k, end, marked);
        const bool all_known = pieces.size() >= 2 && std::all_of(pieces.begin(), pieces.end(), [&](const auto& p) {
            std::u16string letters;
            for (size_t m = p.first; m < p.second; ++m)
                letters += letter_of(words[m]);
            return letters.size() >= LEAST_LETTERS && std::any_of(letters.begin(), letters.end(), is_letter)
                && known(with_twin_capitals(letters));
        });
        if (!all_known) {
            k = end;
            continue;
        }
        std::vector<RnnWord> made;
        for (const auto& [a, b] : pieces) {
            std::u16string letters;
            for (size_t m = a; m < b; ++m)
                letters += letter_of(words[m]);
            const std::u16string capitals = with_twin_capitals(letters);
            RnnWord w = words[a];
            w.chars.clear();
            for (size_t m = a; m < b; ++m) {
                for (RnnChar c : words[m].chars) {
                    if (c.text == letter_of(words[m]))
                        c.text = std::u16string(1, capitals[m - a]);
                    w.chars.push_back(c);
                }
                const RnnBox& r = words[m].box;
                w.box.right = std::max(w.box.right, r.right);
                w.box.top = std::min(w.box.top, r.top), w.box.bottom = std::max(w.box.bottom, r.bottom);
            }
            w.in_dictionary = false;
            made.push_back(std::move(w));
        }
        words.erase(words.begin() + ptrdiff_t(k), words.begin() + ptrdiff_t(end));
        words.insert(words.begin() + ptrdiff_t(k), made.begin(), made.end());
        k += made.size();
        ++joined;
    }
    return joined;
}

std::u16string spelled_text(const RnnReading& reading)
{
    std::u16string text;
    for (const RnnWord& w : reading.words) {
        if (!text.empty())
            text += u' ';
        text += w.text();
    }
    return text;
}

void spell_from_words(RnnReading& reading) { reading.text = spelled_text(reading); }

int respelled(RnnReading& reading, int changed)
{
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

void join_with_next_word(RnnReading& reading, size_t k)
{
    RnnWord& w = reading.words[k];
    const RnnWord& next = reading.words[k + 1];
    w.chars.insert(w.chars.end(), next.chars.begin(), next.chars.end());
    w.box = { std::min(w.box.left, next.box.left), std::max(w.box.right, next.box.right),
        std::min(w.box.top, next.box.top), std::max(w.box.bottom, next.box.bottom) };
    reading.words.erase(reading.words.begin() + ptrdiff_t(k) + 1);
}

void set_letters(RnnWord& w, const std::u16string& text)
{
    size_t at = 0;
    for (RnnChar& c : w.chars)
        for (char16_t& u : c.text)
            if (at < text.size())
                u = text[at++];
}

// `letter` put before the word's letter `at` (after its last when `at` is their number): into
// the character that letter shares with the one before it, else as a character of its own in the
// room between its neighbours (none when they touch), in the style of the one before it.
void insert_letter(RnnWord& w, size_t at, char16_t letter)
{
    size_t start = 0;
    for (size_t k = 0; k < w.chars.size(); ++k) {
        RnnChar& c = w.chars[k];
        if (at > start && at < start + c.text.size()) {
            c.text.insert(c.text.begin() + ptrdiff_t(at - start), letter);
            return;
        }
        if (at == start && k > 0) {
            RnnChar added = w.chars[k - 1];
            added.text = std::u16string(1, letter);
            added.box.left = added.box.right;
            added.box.right = std::max(added.box.left, c.box.left);
            w.chars.insert(w.chars.begin() + ptrdiff_t(k), added);
            return;
        }
        start += c.text.size();
    }
    if (w.chars.empty()) {
        w.chars.push_back(RnnChar{std::u16string(1, letter), {}, 0});
        return;
    }
    const bool first = at == 0;
    RnnChar added = first ? w.chars.front() : w.chars.back();
    added.text = std::u16string(1, letter);
    // Before the first letter or after the last: the room just beside it.
    if (first)
        added.box.right = added.box.left;
    else
        added.box.left = added.box.right;
    w.chars.insert(first ? w.chars.begin() : w.chars.end(), added);
}

// The word's letter `at` taken out of its character; a character left without letters goes.
void remove_letter(RnnWord& w, size_t at)
{
    size_t start = 0;
    for (size_t k = 0; k < w.chars.size(); ++k) {
        std::u16string& t = w.chars[k].text;
        if (at < start + t.size()) {
            t.erase(at - start, 1);
            if (t.empty())
                w.chars.erase(w.chars.begin() + ptrdiff_t(k));
            return;
        }
        start += t.size();
    }
}

bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string with_plain_powers(std::u16string text)
{
    for (char16_t& c : text)
        c = c == u'\u00B9' ? u'1' : c == u'\u00B2' ? u'2' : c == u'\u00B3' ? u'3' : c;
    return text;
}

std::u16string with_periods_for_ellipses(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text)
        if (c == u'\u2026')
            out += u"...";
        else
            out += c;
    return out;
}

std::u16string figures_of_number(const std::u16string& word)
{
    std::u16string out = word;
    const auto alnum = [](char16_t c) { return is_ascii_digit(c) || is_letter(c); };
    for (size_t i = 0; i < out.size();) {
        if (!alnum(out[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < out.size() && alnum(out[j]))
            ++j;
        // Between digits: each gap of letters, all look-alikes.
        size_t lastDigit = std::u16string::npos;
        for (size_t k = i; k < j; ++k) {
            if (!is_ascii_digit(out[k]))
                continue;
            if (lastDigit != std::u16string::npos && k > lastDigit + 1
                && std::all_of(out.begin() + ptrdiff_t(lastDigit + 1), out.begin() + ptrdiff_t(k), figure_of))
                for (size_t m = lastDigit + 1; m < k; ++m)
                    out[m] = figure_of(out[m]);
            lastDigit = k;
        }
        // After the last digit: small zeros only.
        if (lastDigit != std::u16string::npos && lastDigit + 1 < j
            && std::all_of(out.begin() + ptrdiff_t(lastDigit + 1), out.begin() + ptrdiff_t(j),
                           [](char16_t c) { return c == u'o' || c == u'O'; }))
            for (size_t m = lastDigit + 1; m < j; ++m)
                out[m] = u'0';
        // Before the first digit: small look-alikes, when the run is a number without them.
        const auto first = std::find_if(out.begin() + ptrdiff_t(i), out.begin() + ptrdiff_t(j), is_ascii_digit);
        if (first != out.begin() + ptrdiff_t(i) && first != out.begin() + ptrdiff_t(j)
            && std::all_of(out.begin() + ptrdiff_t(i), first, [](char16_t c) { return is_small_figure_look_alike(c); })
            && std::all_of(first, out.begin() + ptrdiff_t(j), is_ascii_digit))
            std::transform(out.begin() + ptrdiff_t(i), first, out.begin() + ptrdiff_t(i), figure_of);
        i = j;
    }
    return out;
}

// The reading's words folded so, character by character.
bool is_lone_letter(const std::u16string& word)
{
    return !word.empty() && is_letter(word[0]) && std::all_of(word.begin() + 1, word.end(), [](char16_t c) {
        return std::u16string_view(u",;:!?").find(c) != std::u16string_view::npos;
    });
}

void fold_look_alikes(RnnReading& reading)
{
    if (reading.words.empty())
        return; // nothing to fold by, and the text stays as read
    const common::AlphabetE line = common::major_letter_alphabet(reading.text, true);
    reading.text.clear();
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // A letter alone as a word has no letters around it to tell its alphabet: the line's.
        // A token joined of runs of two alphabets ("slocate-формате") is folded run by run, and
        // one set as only Latin text is (an address, a unit after a degree sign) is Latin.
        const std::u16string latin = common::fold_latin_patterns(text);
        const std::u16string word = latin != text ? latin
            : is_lone_letter(text) && line != common::UNKNOWN_ALPHABET
            ? common::fold_to(text, line)
            : letter_runs(text).size() > 1 ? common::fold_look_alikes_by_runs(text, line)
                                           : fold_look_alikes(text, line);
        const std::u16string folded = figures_of_number(drop_tonos_of_capitals(word));
        if (folded != text && folded.size() == text.size())
            set_letters(w, folded);
        if (!reading.text.empty())
            reading.text += u' ';
        reading.text += w.text();
    }
}

char16_t bare_letter(char16_t c)
{
    // U+00C0..U+00FF; '*' where the code is no accented letter (× ÷ Æ Ð Þ ß æ ð þ).
    static constexpr std::u16string_view LATIN1 = u"AAAAAA*CEEEEIIII*NOOOOO*OUUUUY**aaaaaa*ceeeeiiii*nooooo*ouuuuy*y";
    static_assert(LATIN1.size() == 0x100 - 0xC0);
    if (c >= 0xC0 && c <= 0xFF) {
        const char16_t b = LATIN1[c - 0xC0];
        return b == u'*' ? c : b;
    }
    // The Greek small vowels under a tonos (ά έ ή ί from U+03AC, ό ύ ώ from U+03CC), and ё Ё.
    static constexpr std::u16string_view TONOS_AT_03AC = u"\u03B1\u03B5\u03B7\u03B9";
    static constexpr std::u16string_view TONOS_AT_03CC = u"\u03BF\u03C5\u03C9";
    if (c >= 0x3AC && c < 0x3AC + TONOS_AT_03AC.size())
        return TONOS_AT_03AC[c - 0x3AC];
    if (c >= 0x3CC && c < 0x3CC + TONOS_AT_03CC.size())
        return TONOS_AT_03CC[c - 0x3CC];
    if (c == CYRILLIC_YO || c == CYRILLIC_CAPITAL_YO)
        return c == CYRILLIC_YO ? u'\u0435' : u'\u0415';
    return c;
}

// A Greek capital (Ά … Ϋ) or a Russian one (Ѐ … Я); the small letters of both.
bool is_greek_or_cyrillic_capital(char16_t c)
{
    return c == 0x386 || (c >= 0x388 && c <= 0x38F && c != 0x38B && c != 0x38D)
        || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x400 && c <= 0x42F);
}

bool begins_with_capital(const std::u16string& w)
{
    for (char16_t c : w) {
        if (c == u'"' || c == u'\'' || c == u'(' || c == 0x00AB || c == 0x201C || c == 0x00BF || c == 0x00A1)
            continue;
        if (is_greek_or_cyrillic_capital(c))
            return true;
        return c != bare_letter(c) ? bare_letter(c) >= u'A' && bare_letter(c) <= u'Z' : (c >= u'A' && c <= u'Z');
    }
    return false;
}

std::vector<std::u16string> split_words(const std::u16string& text)
{
    std::vector<std::u16string> out;
    std::u16string w;
    for (char16_t c : text) {
        if (c == u' ') {
            if (!w.empty())
                out.push_back(std::move(w)), w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty())
        out.push_back(std::move(w));
    return out;
}

bool begins_with_small(const std::u16string& w)
{
    for (char16_t c : w) {
        if (c == u'"' || c == u'\'' || c == u'(' || c == 0x00AB || c == 0x201C)
            continue;
        const char16_t b = bare_letter(c);
        return (b >= u'a' && b <= u'z') || is_greek_or_cyrillic_small(c);
    }
    return false;
}


// The word's letters made `text`, letter by letter where the two differ in length.
void respell_word(RnnWord& w, const std::u16string& text)
{
    for (std::u16string now = w.text(); now != text && !now.empty(); now = w.text()) {
        size_t k = 0;
        while (k < now.size() && k < text.size() && now[k] == text[k])
            ++k;
        if (now.size() < text.size())
            insert_letter(w, k, text[k]);
        else if (now.size() > text.size())
            remove_letter(w, k);
        else {
            set_letters(w, text);
            break;
        }
        if (w.text() == now)
            break; // no room to put the letter in
    }
}

std::u16string joined(const std::vector<std::u16string>& words, size_t from, size_t to)
{
    std::u16string out;
    for (size_t k = from; k < to; ++k)
        out += (k > from ? u" " : u"") + words[k];
    return out;
}

double word_lexicon_say(const RnnWord& word, double knownLetterGain)
{
    return word.in_dictionary ? knownLetterGain * double(std::max<size_t>(word.text().size(), 1) - 1) : 0.0;
}

} // namespace rereading
