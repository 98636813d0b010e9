#include "dec_post.h"

#include "dec_chars.h"
#include "dec_decide.h"
#include "dec_numbers.h"
#include "dec_page.h"
#include "dec_special.h"
#include "vek_logger.h"
#include "vek_stages.h"
#include "text/LookAlikes.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

namespace {

constexpr int NOT_FOUND = 255;
constexpr uint16_t LOW_QUOTE = 0x201E, HIGH_QUOTE = 0x201C, DEGREE = 0x00B0;
constexpr int PROTOTYPE_TEXT = 64; // room for one text of a shape's alternative
constexpr int UNITS_PER_BLOB = 32; // room a blob's solution takes in a word's text
constexpr int ITALIC_MEAN = 4;     // a word leaning more than this on the mean is italic
constexpr int MAX_WEIGHT = 255;
constexpr int LOG_POSTPROCESS = 8; // the logger's flag of the post-processing sections
constexpr int CODE_NO_MEMORY = 145;

// Languages (lexicon numbers) whose quotations open with a low mark.
constexpr std::array<int, 28> LOW_QUOTATION_LANGUAGES = {2,  8,  9,  10, 15, 18, 19, 20, 21,  22,  23,  24,  25,  32,
                                                         33, 34, 35, 36, 38, 39, 40, 41, 42, 79, 155, 166, 167, 168};

// Languages (lexicon numbers) whose quotations open and close with the high mark ”: Swedish, Finnish.
constexpr std::array<int, 2> RIGHT_QUOTATION_LANGUAGES = { 7, 29 };
constexpr uint16_t RIGHT_QUOTE = 0x201D;

bool ends_in_symbol(const std::u16string& t) { return !t.empty() && dec_is_symbol(t.back()); }
bool all_symbols(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_symbol(c); });
}

using Alternative = DecBlobAlternative;

// No alternative may weigh less than the first: the first gives up typographic weight where it
// has it, else the ones behind it take on typographic weight (its excess over 255 linguistic).
void align_behind_first(std::vector<Alternative>& list)
{
    if (list.empty())
        return;
    Alternative& first = list.front();
    int s = first.sum();
    for (size_t d = 0; d < list.size();) {
        size_t j = d;
        while (j < list.size() && list[j].sum() >= s)
            ++j;
        if (j == list.size())
            break;
        int g = list[j].sum();
        const int h = first.typ;
        if (h >= s - g) {
            first.typ = h - (s - g);
        } else {
            first.typ = 0;
            const int add = s - h - g;
            for (size_t k = j; k < list.size(); ++k) {
                Alternative& a = list[k];
                const int typ = a.typ + add;
                if (typ <= MAX_WEIGHT) {
                    a.typ = typ;
                } else {
                    a.typ = MAX_WEIGHT;
                    a.lic += typ - MAX_WEIGHT;
                    if (a.typ + a.lic > 2 * MAX_WEIGHT)
                        a.lic = MAX_WEIGHT;
                }
            }
            g = s - h;
        }
        d = j + 1;
        s = g;
    }
}

// One element for the forced reading: its tag, word, the reading it replaced and the new one.
void log_forced(const VekError* error, const char* tag, const sblob& b, const std::u16string& from,
                const std::u16string& to)
{
    VekLogger* log = error ? error->logger() : nullptr;
    if (!log || !(log->dumpFlags() & LOG_POSTPROCESS))
        return;
    std::ostringstream& out = log->stream();
    std::u16string description;
    for (const char* c = tag; c && *c; ++c)
        description += char16_t(static_cast<unsigned char>(*c));
    out << "<DEC_PPROC Description=\"";
    log->logUnicode(description.c_str());
    out << "\" WORD_ID=\"" << b.word << "\" FromSol=\"";
    log->logUnicode(from.c_str());
    out << "\">";
    log->logUnicode(to.c_str());
    out << "</DEC_PPROC>\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}

// The word's neighbours: the last blob of the previous word and the first of the next.
int last_blob_of(const WordList& words, int w) { return words.live(w) ? words[w].rightmost_blob : -1; }
int first_blob_of(const WordList& words, int w) { return words.live(w) ? words[w].leftmost_blob : -1; }

// The class of a neighbouring word's character: 0 no such word, +1 a letter, -1 a digit, a
// symbol or anything else (a word without a readable blob, an empty solution).
int neighbour_score(const WordList& words, const BlobList& blobs, int w, bool last)
{
    if (!words.live(w))
        return 0;
    const int b = last ? words[w].rightmost_blob : words[w].leftmost_blob;
    if (!blobs.live(b))
        return -1;
    const std::u16string t = vek_dec_blob_text(blobs[b]);
    if (t.empty())
        return -1;
    const char16_t c = last ? t.back() : t.front();
    return dec_is_capital(c) || dec_is_small(c) ? 1 : -1;
}

template <class Visit>
int each_word(const VekError* error, const ZoneList& zones, const CellList& cells, const LineList& lines,
              const WordList& words, Visit visit)
{
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
                if (visit(l, w) < 0)
                    return -1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
}

// The shape's alternative texts in order, up to the first one `stop` accepts: its index, or -1.
template <class Stop>
int first_shape_alternative(const VekError* error, stt_al* shapes, int key, Stop stop, std::u16string* text)
{
    const VekStages& st = vek_stages();
    int n = 0;
    if (!shapes || key < 0 || !st.alproaltn || !st.alproalt || st.alproaltn(error, shapes, key, &n) < 0)
        return -1;
    for (int k = 0; k < n; ++k) {
        uint16_t units[PROTOTYPE_TEXT + BLOB_ALTERNATIVE_UNITS] = {};
        uint8_t weight = NOT_FOUND;
        if (st.alproalt(error, shapes, key, k, units, &weight) < 0)
            return -1;
        std::u16string t;
        for (int i = 0; i < PROTOTYPE_TEXT && units[i]; ++i)
            t += char16_t(units[i]);
        if (stop(t)) {
            *text = t;
            return k;
        }
    }
    return -1;
}

} // namespace

int vek_dec_has_quotation_mark_low(int language)
{
    return std::find(LOW_QUOTATION_LANGUAGES.begin(), LOW_QUOTATION_LANGUAGES.end(), language) !=
                   LOW_QUOTATION_LANGUAGES.end()
               ? 1
               : 0;
}

int vek_dec_has_right_quotation_marks(int language)
{
    return std::find(RIGHT_QUOTATION_LANGUAGES.begin(), RIGHT_QUOTATION_LANGUAGES.end(), language)
            != RIGHT_QUOTATION_LANGUAGES.end()
        ? 1
        : 0;
}

int vek_dec_pproc_update_blob(const std::u16string& text, const char* tag, sblob& b, const VekError* error)
{
    std::vector<Alternative> list = vek_dec_blob_alternatives(b);
    const std::u16string from = vek_dec_blob_text(b);
    // The weights of the alternative that reads the text, else of the current first.
    Alternative first;
    const auto same = std::find_if(list.begin(), list.end(), [&](const Alternative& a) { return a.text == text; });
    if (same != list.end()) {
        first = *same;
        list.erase(same);
    } else if (!list.empty()) {
        first = list.front();
    }
    first.text = text;
    if (list.size() >= size_t(BLOB_MAX_ALTERNATIVES))
        list.pop_back();
    list.insert(list.begin(), first);
    std::stable_sort(list.begin() + 1, list.end(),
                     [](const Alternative& a, const Alternative& c) { return a.sum() < c.sum(); });
    align_behind_first(list);
    vek_dec_blob_write_alternatives(b, list);
    log_forced(error, tag, b, from, text);
    return 0;
}

int vek_dec_single_blob(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                        const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset)
{
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        word& W = words[w];
        const int b = W.leftmost_blob;
        if (W.nb_blobs != 1 || !blobs.live(b))
            return 0;
        sblob& B = blobs[b];
        const std::u16string sol = vek_dec_blob_text(B);
        if (sol.empty() || (sol[0] != u'1' && sol[0] != u'0'))
            return 0;
        const int previous = neighbour_score(words, blobs, W.left_in_line, true);
        const int next = neighbour_score(words, blobs, W.right_in_line, false);
        int s = previous + next;
        if (!words.live(W.left_in_line) && !words.live(W.right_in_line))
            --s;
        std::u16string text;
        if (sol[0] == u'1') {
            if (!dec_permitted(charset, u'I'))
                return 0;
            const int k = first_shape_alternative(error, shapes, B.shape, [](const std::u16string& t) {
                return !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), [](char16_t c) { return c == DEC_STROKE; });
            }, &text);
            if (k < 0 || k != B.alt() || s <= 1)
                return 0;
            vek_dec_pproc_update_blob(std::u16string(text.size(), u'I'), "SingleBlob_1_I", B, error);
        } else {
            if (!dec_permitted(charset, u'O'))
                return 0;
            const int k = first_shape_alternative(error, shapes, B.shape, [](const std::u16string& t) { return t == u"o"; }, &text);
            if (k < 0 || k != B.alt() || !(s > 1 || (previous > 0 && s == 0)))
                return 0;
            vek_dec_pproc_update_blob(u"O", "SingleBlob_0_O", B, error);
        }
        W.lexicon = 0;
        return 0;
    });
}

namespace {

std::u16string word_text_of(const WordList& words, const BlobList& blobs, int w)
{
    std::u16string t;
    if (!words.live(w))
        return t;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        t += vek_dec_blob_text(blobs[b]);
    return t;
}

// The word read before word w of line l: the one on its left, else the previous line's last,
// else "." (a zone's first word starts a sentence).
std::u16string word_before(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int w)
{
    const word& W = words[w];
    if (words.live(W.left_in_line))
        return word_text_of(words, blobs, W.left_in_line);
    const ::line& L = lines[l];
    if (lines.live(L.prev_in_parent))
        return word_text_of(words, blobs, lines[L.prev_in_parent].rightmost_word());
    return u".";
}

// Digits and no letter: 3, 2022, 0, 1. (a number of a list, a status, a year).
bool is_number(const std::u16string& t)
{
    bool digit = false;
    for (char16_t c : t) {
        if (dec_is_letter(c) && !dec_is_digit(c))
            return false;
        digit = digit || dec_is_digit(c);
    }
    return digit;
}

bool ends_sentence(const std::u16string& t)
{
    return !t.empty() && std::u16string_view(u".!?:").find(t.back()) != std::u16string_view::npos;
}

bool line_has_number(const WordList& words, const std::vector<bool>& numbers, const LineList& lines, int l,
                     int except)
{
    if (!lines.live(l))
        return false;
    int guard = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
        if (w != except && size_t(w) < numbers.size() && numbers[size_t(w)])
            return true;
    return false;
}

// The capital O of the three alphabets.
constexpr std::u16string_view CAPITAL_OS = u"O\u039F\u041E";

// The languages (lexicon numbers) with a word i, whose capital begins sentences: Italian's
// article (I campi), Swedish's preposition (I filen).
constexpr std::array<int, 2> SMALL_I_WORD_LANGUAGES = { 5, 7 };

// Whether a lone I or l of word w begins a sentence of a language whose word i it is: the word
// before it ends a sentence (or there is none) and a word of small letters follows.
bool has_small_i_word(int language)
{
    return std::find(SMALL_I_WORD_LANGUAGES.begin(), SMALL_I_WORD_LANGUAGES.end(), language)
        != SMALL_I_WORD_LANGUAGES.end();
}

bool begins_sentence_as_word_i(int language, const std::u16string& before, const std::u16string& next)
{
    return has_small_i_word(language) && (before.empty() || ends_sentence(before)) && !next.empty()
        && dec_is_small(next[0]);
}

bool is_capital_o(char16_t c) { return CAPITAL_OS.find(c) != std::u16string_view::npos; }

// The blob of a word that reads one of `sought` (by default a look-alike of a digit: an O, I or
// l), with at most an opening parenthesis or quotation mark before it and closing punctuation
// after it; -1 when the word is not such.
int lone_lookalike_blob(
    const WordList& words, const BlobList& blobs, int w,
    const std::function<bool(char16_t)>& sought = [](char16_t c) { return is_capital_o(c) || c == u'I' || c == u'l'; })
{
    int found = -1;
    bool after = false;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        // An opening quotation mark may still read as two apostrophes, made one mark later.
        if (found < 0 && !after && (t == u"(" || t == u"\"" || t == u"\u201C" || t == u"''"))
            continue;
        if (t.size() != 1)
            return -1;
        const char16_t c = t[0];
        if (found < 0 && sought(c)) {
            found = b;
            after = true;
            continue;
        }
        // After it: closing punctuation, or a speck read as an underscore (O_,).
        if (found < 0 || std::u16string_view(u".,;:)_").find(c) == std::u16string_view::npos)
            return -1;
    }
    return found;
}

// A zero is narrower than the O of its font: in print its box is 0.6 to 0.8 as wide as tall,
// the O's about as wide as tall. Narrower than that, the box is no round letter at all.
constexpr int ZERO_MIN_ASPECT_PERCENT = 55, ZERO_MAX_ASPECT_PERCENT = 82;
// Measured against the font's own O a zero is 0.63 to 0.86 as wide; against its square capitals
// (D, H, N, U) 0.62 to 0.85, where the O is 0.86 or more as wide as they are. A monospaced font
// draws all of them as wide as each other: no cue there, and the O stays.
constexpr int ZERO_OF_O_PERCENT = 90, ZERO_OF_SQUARE_PERCENT = 84;
// A box at least nine tenths as wide as the same measures, or as tall, is an O whatever it was
// read: the zeros of the text faces are at most 0.87 as wide as tall (a bold Bookman's aside).
constexpr int O_OF_O_PERCENT = 90;
// A zero is as tall as the digits, well above the small letters.
constexpr int ZERO_OF_XHEIGHT_PERCENT = 120;
// The square capitals of the three alphabets.
constexpr std::u16string_view SQUARE_CAPITALS = u"DHNU\u0397\u039D\u041D";

// The widths of the capitals among `capitals` read inside words of two or more letters on line
// l, blob `except` aside.
void capital_widths(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int except,
    std::u16string_view capitals, std::vector<int>& widths)
{
    if (!lines.live(l))
        return;
    int guard = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
        if (words[w].nb_blobs < 2)
            continue;
        // A word of one letter and its punctuation (O. O,) is the lone round measured itself.
        const std::u16string text = word_text_of(words, blobs, w);
        if (std::count_if(text.begin(), text.end(), [](char16_t c) { return dec_is_letter(c); }) < 2)
            continue;
        int inner = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && inner-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (b != except && t.size() == 1 && capitals.find(t[0]) != std::u16string_view::npos
                && blobs[b].rect.valid())
                widths.push_back(blobs[b].rect.x1 - blobs[b].rect.x0);
        }
    }
}

// The median width of the capitals among `capitals` on line l and the lines beside it, blob
// `except` aside; 0 when they hold none.
int median_capital_width(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int except,
    std::u16string_view capitals)
{
    std::vector<int> widths;
    for (int k : { l, lines[l].prev_in_parent, lines[l].next_in_parent })
        capital_widths(words, blobs, lines, k, except, capitals, widths);
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

// What blob b of line l is measured against: the median width of the O read in words of its line
// and the lines beside it, else of their square capitals, else its own height; with the share of
// it a zero's width reaches at most.
struct RoundMeasure {
    int width, zeroPercent;
};

RoundMeasure round_measure(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int b)
{
    if (const int o = median_capital_width(words, blobs, lines, l, b, CAPITAL_OS))
        return { o, ZERO_OF_O_PERCENT };
    if (const int square = median_capital_width(words, blobs, lines, l, b, SQUARE_CAPITALS))
        return { square, ZERO_OF_SQUARE_PERCENT };
    return { blobs[b].rect.y1 - blobs[b].rect.y0, ZERO_MAX_ASPECT_PERCENT };
}

// Whether blob b of line l, read O (in any alphabet), is drawn as a zero: narrower than its round
// measure allows an O.
bool shaped_as_zero(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int b)
{
    const vek_rect& r = blobs[b].rect;
    const int width = r.x1 - r.x0, height = r.y1 - r.y0;
    if (!r.valid() || width * 100 < height * ZERO_MIN_ASPECT_PERCENT)
        return false;
    if (lines[l].xheight > 0 && height * 100 < lines[l].xheight * ZERO_OF_XHEIGHT_PERCENT)
        return false;
    const RoundMeasure m = round_measure(words, blobs, lines, l, b);
    return width * 100 <= m.width * m.zeroPercent;
}

// Whether blob b of line l, read 0, is drawn as an O beyond doubt: about as wide as its round
// measure.
bool shaped_as_o(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int b)
{
    const vek_rect& r = blobs[b].rect;
    if (!r.valid())
        return false;
    return (r.x1 - r.x0) * 100 >= round_measure(words, blobs, lines, l, b).width * O_OF_O_PERCENT;
}

// Whether blob b of line l is drawn as the O of its own font: about as wide as the narrowest O
// read in the words of its line (two at least). No zero of a text face is, so numbers on the
// lines beside do not make it one; only a number on its own line (an old-style figure's row, a
// code) still may.
bool drawn_as_fonts_o(const WordList& words, const BlobList& blobs, const LineList& lines, int l, int b)
{
    const vek_rect& r = blobs[b].rect;
    std::vector<int> widths;
    capital_widths(words, blobs, lines, l, b, CAPITAL_OS, widths);
    return r.valid() && widths.size() >= 2
        && (r.x1 - r.x0) * 100 >= *std::min_element(widths.begin(), widths.end()) * O_OF_O_PERCENT;
}

} // namespace

std::vector<bool> vek_dec_number_words(const WordList& words, const BlobList& blobs)
{
    std::vector<bool> numbers(size_t(std::max(0, words.slots())), false);
    for (int w = 0; w < words.slots(); ++w)
        numbers[size_t(w)] = words.live(w) && is_number(word_text_of(words, blobs, w));
    return numbers;
}

namespace
{

// How a blob's shape tops its stroke: serifs both ways as an I and never a one is drawn, or a
// bare stem without the flag of a one.
DecStrokeTop stroke_top_of(stt_al* shapes, const sblob& b)
{
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    return m.bits ? vek_dec_stroke_top(m.bits, m.height, m.width) : DecStrokeTop::Unknown;
}

} // namespace

int vek_dec_lone_digits_among_numbers(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                      const LineList& lines, const CellList& cells, const ZoneList& zones,
                                      const uint8_t* charset, const std::vector<bool>& numbersRead, stt_al* shapes)
{
    if (!dec_permitted(charset, u'0') && !dec_permitted(charset, u'1'))
        return 0;
    // The numbers as the word decision read them, before a lone digit between letters became
    // its letter (the 1 of "iguais, 1 se" is a number to its line's 0).
    std::vector<bool> numbers = vek_dec_number_words(words, blobs);
    for (size_t i = 0; i < numbers.size() && i < numbersRead.size(); ++i)
        numbers[i] = numbers[i] || (numbersRead[i] && words.live(int(i)));
    // Decided on the readings as they were: a digit written here is no number for the next word.
    struct Change {
        int blob;
        char16_t digit; // or the letter I or l
    };
    std::vector<Change> changes;
    // The pronoun I is a word of English alone; the other lexicons hold I as a letter or a
    // numeral, which numbers do not stand beside.
    int weight = 0, kind = 0, found = 0;
    const int language = vek_lex_master_language(env);
    const int englishI = language == LEX_ENGLISH ? vek_dec_lex_find(env, u"I", &weight, &kind, &found) : 0;
    if (englishI < 0)
        return -1;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int b = lone_lookalike_blob(words, blobs, w);
        if (b < 0)
            return 0;
        const char16_t c = vek_dec_blob_text(blobs[b])[0];
        const char16_t digit = is_capital_o(c) ? u'0' : u'1';
        if (!dec_permitted(charset, digit))
            return 0;
        const word& W = words[w];
        const std::u16string previous = word_text_of(words, blobs, W.left_in_line);
        const ::line& L = lines[l];
        const bool besideCount = !is_capital_o(c) || !drawn_as_fonts_o(words, blobs, lines, l, b);
        const bool amongNumbers = line_has_number(words, numbers, lines, l, w) ||
                                  (besideCount && (line_has_number(words, numbers, lines, L.prev_in_parent, -1) ||
                                                   line_has_number(words, numbers, lines, L.next_in_parent, -1)));
        const std::u16string next = word_text_of(words, blobs, W.right_in_line);
        if (begins_sentence_as_word_i(language, word_before(words, blobs, lines, l, w), next)) {
            if (c == u'l')
                changes.push_back({ b, u'I' });
            return 0;
        }
        // A unit follows its number itself: after the number's comma or semicolon the stroke
        // begins the list's next item (nor 0, 1 if).
        const bool listed = !previous.empty() && (previous.back() == u',' || previous.back() == u';');
        const bool afterNumber = !listed && words.live(W.left_in_line) && size_t(W.left_in_line) < numbers.size()
                                 && numbers[size_t(W.left_in_line)];
        // After a number the stroke is its unit l (8,7 l), which these lexicons' word i read I.
        if (c == u'I' && afterNumber && has_small_i_word(language) && dec_permitted(charset, u'l')) {
            changes.push_back({ b, u'l' });
            return 0;
        }
        const DecStrokeTop top = c == u'l' || c == u'I' ? stroke_top_of(shapes, blobs[b]) : DecStrokeTop::Unknown;
        const bool serifs = top == DecStrokeTop::Serifs;
        if (c == u'l') {
            if (afterNumber)
                return 0;
            // In English the stroke is the pronoun, unless numbers stand about it or it numbers
            // a sentence.
            const bool numbering = (previous.empty() || ends_sentence(previous)) && !next.empty() && dec_is_capital(next[0]);
            const bool pronoun = englishI > 0 && !amongNumbers && !numbering;
            // A bare stem with no number about is no one, whose flag shows a pixel at least: a
            // letter's name in prose (S pour sizeof(short), I pour), where a lone l is no word.
            // Before a capital it may be a code's first letter split from it (1 NV-2026), which
            // the re-reading joins again only to a figure.
            const bool beforeCapital = !next.empty() && dec_is_capital(next[0]);
            const bool bare = top == DecStrokeTop::Bar && !amongNumbers && !beforeCapital;
            changes.push_back({b, pronoun || ((serifs || bare) && dec_permitted(charset, u'I')) ? u'I' : digit});
            return 0;
        }
        // A number that begins a sentence before a capital: a list's or a note's (1 Un simple).
        const bool numbersASentence = c == u'I' && (previous.empty() || ends_sentence(previous)) &&
                                      !next.empty() && dec_is_capital(next[0]);
        // A zero's shape tells it where no number does; an initial (O.) keeps its letter, but a
        // period after a closing bracket ends the sentence (по умолчанию 0).).
        const int after = blobs[b].right_in_word;
        const bool initial = blobs.live(after) && vek_dec_blob_text(blobs[after]) == u".";
        const bool zeroShaped = is_capital_o(c) && !initial && shaped_as_zero(words, blobs, lines, l, b);
        if (!numbersASentence && !amongNumbers && !zeroShaped)
            return 0;
        if (c == u'I') {
            if (englishI == 0 && !serifs)
                changes.push_back({b, digit});
            return 0;
        }
        // O: the sentence goes on before it, on its line or from the line before.
        std::u16string before = previous;
        if (!words.live(W.left_in_line) && lines.live(L.prev_in_parent))
            before = word_text_of(words, blobs, lines[L.prev_in_parent].rightmost_word());
        if (!before.empty() && !ends_sentence(before))
            changes.push_back({b, digit});
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const Change& ch : changes) {
        sblob& B = blobs[ch.blob];
        vek_dec_pproc_update_blob(std::u16string(1, ch.digit), "LoneDigitAmongNumbers", B, error);
        if (words.live(B.word) && dec_is_digit(ch.digit))
            words[B.word].lexicon = DEC_NUMB;
    }
    return 0;
}

namespace
{

bool reads_digit(const BlobList& blobs, int b)
{
    if (!blobs.live(b))
        return false;
    const std::u16string t = vek_dec_blob_text(blobs[b]);
    return t.size() == 1 && t[0] >= u'0' && t[0] <= u'9';
}

} // namespace

int vek_dec_listed_capital_figures(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    // The capitals drawn like a figure and the figure each stands for.
    constexpr std::u16string_view CAPITALS = u"SZBG", FIGURES = u"5286";
    // Figures and the comma or semicolon after them, an opening bracket before them at most.
    const auto number_listed = [](const std::u16string& t) {
        const size_t from = !t.empty() && (t[0] == u'(' || t[0] == u'[') ? 1 : 0;
        return t.size() >= from + 2 && (t.back() == u',' || t.back() == u';')
               && std::all_of(t.begin() + ptrdiff_t(from), t.end() - 1, [](char16_t c) { return dec_is_digit(c); });
    };
    std::vector<std::pair<int, char16_t>> changes;
    const int walked = each_word(error, zones, cells, lines, words, [&](int, int w) {
        const int b = lone_lookalike_blob(words, blobs, w, [&](char16_t c) { return CAPITALS.find(c) != CAPITALS.npos; });
        if (b < 0 || !number_listed(word_text_of(words, blobs, words[w].left_in_line)))
            return 0;
        // A period after it makes it an abbreviation (1, S. 5).
        const int after = blobs[b].right_in_word;
        if (blobs.live(after) && vek_dec_blob_text(blobs[after]) == u".")
            return 0;
        const char16_t figure = FIGURES[CAPITALS.find(vek_dec_blob_text(blobs[b])[0])];
        if (dec_permitted(charset, figure))
            changes.emplace_back(b, figure);
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const auto& [b, figure] : changes) {
        vek_dec_pproc_update_blob(std::u16string(1, figure), "ListedCapitalFigure", blobs[b], error);
        if (words.live(blobs[b].word))
            words[blobs[b].word].lexicon = DEC_NUMB;
    }
    return 0;
}

int vek_dec_lone_zeros_drawn_as_o(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset, const std::vector<bool>& numbersRead)
{
    if (!dec_permitted(charset, u'O'))
        return 0;
    std::vector<int> os; // decided on the readings as they were
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int b = lone_lookalike_blob(words, blobs, w, [](char16_t c) { return c == u'0'; });
        if (b < 0 || neighbour_score(words, blobs, words[w].left_in_line, true) <= 0)
            return 0;
        const ::line& L = lines[l];
        const bool besideCount = !drawn_as_fonts_o(words, blobs, lines, l, b);
        const bool amongNumbers = line_has_number(words, numbersRead, lines, l, w)
            || (besideCount
                && (line_has_number(words, numbersRead, lines, L.prev_in_parent, -1)
                    || line_has_number(words, numbersRead, lines, L.next_in_parent, -1)));
        if (!amongNumbers && shaped_as_o(words, blobs, lines, l, b))
            os.push_back(b);
        return 0;
    });
    if (walked < 0)
        return -1;
    for (int b : os) {
        vek_dec_pproc_update_blob(u"O", "LoneZeroDrawnAsO", blobs[b], error);
        if (words.live(blobs[b].word))
            words[blobs[b].word].lexicon = 0;
    }
    return 0;
}

namespace
{

// A small o fills the x-height, with its overshoot a little more; a degree sign or a raised
// ordinal stands at half of it, a zero or a capital O a third or more above it.
constexpr int SMALL_O_MIN_OF_XHEIGHT_PERCENT = 80;

// Whether number word w is set in lining figures: a 0, 1 or 2 of it stands as tall as a zero does
// over its line's small letters. Old-style figures set those three at the small letters' height
// (their other digits rise or hang, as tall as lining ones), so only they tell the two apart.
bool set_in_lining_figures(const WordList& words, const BlobList& blobs, const LineList& lines, int w)
{
    if (!words.live(w) || !lines.live(words[w].line) || lines[words[w].line].xheight <= 0)
        return false;
    const int xheight = lines[words[w].line].xheight;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        const vek_rect& r = blobs[b].rect;
        if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'2' && r.valid()
            && (r.y1 - r.y0) * 100 >= xheight * ZERO_OF_XHEIGHT_PERCENT)
            return true;
    }
    return false;
}

// neighbour_score of word w's last letter: a word of letters and the comma, semicolon or colon
// after it ("se definite, o O per") is still a word of letters before what follows.
int letters_before(const WordList& words, const BlobList& blobs, int w)
{
    if (!words.live(w))
        return 0;
    int b = words[w].rightmost_blob;
    for (int guard = blobs.slots(); blobs.live(b) && guard-- > 0; b = blobs[b].left_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        if (t.size() != 1 || std::u16string_view(u",;:").find(t[0]) == std::u16string_view::npos)
            break;
    }
    if (!blobs.live(b) || b == words[w].rightmost_blob)
        return neighbour_score(words, blobs, w, true);
    const std::u16string t = vek_dec_blob_text(blobs[b]);
    return !t.empty() && (dec_is_capital(t.back()) || dec_is_small(t.back())) ? 1 : -1;
}

} // namespace

int vek_dec_lone_small_o(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset, const std::vector<bool>& numbersRead)
{
    if (!dec_permitted(charset, u'o'))
        return 0;
    struct Candidate {
        int line, word, blob;
    };
    std::vector<Candidate> candidates; // decided on the readings as they were
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int b = lone_lookalike_blob(words, blobs, w, [](char16_t c) { return c == u'0' || c == u'O'; });
        const ::line& L = lines[l];
        if (b < 0 || L.xheight <= 0 || !blobs[b].rect.valid())
            return 0;
        const word& W = words[w];
        if (letters_before(words, blobs, W.left_in_line) <= 0
            && neighbour_score(words, blobs, W.right_in_line, false) <= 0)
            return 0;
        const int height = blobs[b].rect.y1 - blobs[b].rect.y0;
        if (height * 100 >= L.xheight * SMALL_O_MIN_OF_XHEIGHT_PERCENT
            && height * 100 < L.xheight * ZERO_OF_XHEIGHT_PERCENT)
            candidates.push_back({ l, w, b });
        return 0;
    });
    if (walked < 0)
        return -1;
    // Old-style figures stand at the small letters' height: among numbers the digit stays. The
    // other small o's read as zeros are no numbers for it, nor are numbers set in lining figures,
    // whose zero stands well above the small letters.
    std::vector<bool> numbers = numbersRead;
    for (const Candidate& c : candidates)
        if (size_t(c.word) < numbers.size())
            numbers[size_t(c.word)] = false;
    for (size_t w = 0; w < numbers.size(); ++w)
        if (numbers[w] && set_in_lining_figures(words, blobs, lines, int(w)))
            numbers[w] = false;
    std::vector<int> os;
    for (const Candidate& c : candidates) {
        const ::line& L = lines[c.line];
        if (!line_has_number(words, numbers, lines, c.line, c.word)
            && !line_has_number(words, numbers, lines, L.prev_in_parent, -1)
            && !line_has_number(words, numbers, lines, L.next_in_parent, -1))
            os.push_back(c.blob);
    }
    for (int b : os) {
        vek_dec_pproc_update_blob(u"o", "LoneSmallO", blobs[b], error);
        if (words.live(blobs[b].word))
            words[blobs[b].word].lexicon = 0;
    }
    return 0;
}

namespace
{

// Where a letter's mark stands in its blob's bitmap: its rows and the columns its ink spans.
struct MarkBox {
    int top = 0, gap = 0, x0 = 0, x1 = -1;
    bool found = false;
    // Parted from its letter by a blank row, not joined by a stem; its ink then ends at `end`
    // (a diamond dot's narrow foot, which `gap` leaves out, included).
    bool apart = false;
    int end = 0;
};

bool ink_at(const uint32_t* bits, int width, int x, int y)
{
    const int wpr = (width + 31) / 32;
    return (bits[size_t(y) * size_t(wpr) + size_t(x / 32)] >> (31 - x % 32)) & 1u;
}

MarkBox find_mark(const uint32_t* bits, int height, int width)
{
    MarkBox m;
    if (!bits || height < 3 || width < 1)
        return m;
    // A row's ink span: from its first inked column to its last, 0 when blank.
    const auto span = [&](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (ink_at(bits, width, x, y))
                last = x, first = first < 0 ? x : first;
        return first < 0 ? 0 : last - first + 1;
    };
    int top = 0;
    while (top < height && span(top) == 0)
        ++top;
    // The mark ends at a blank row, or where a stroke no wider than a third of it joins it to
    // its letter (a small face's ring set on the a).
    int gap = top, widest = 0;
    while (gap < height) {
        const int s = span(gap);
        if (s == 0 || (gap > top + 1 && 3 * s <= widest))
            break;
        widest = std::max(widest, s);
        ++gap;
    }
    int below = gap;
    while (below < height && span(below) == 0)
        ++below;
    // Nothing under it, or more than half the blob: no mark standing apart (a heavy face's
    // diaeresis run into its letter, cut only at the tail of its foot).
    if (gap >= height || below >= height || 2 * (gap - top) > height - top)
        return m;
    m.top = top, m.gap = gap, m.x0 = width, m.end = gap;
    while (m.end < height && span(m.end) != 0 && 3 * span(m.end) <= widest)
        ++m.end;
    m.apart = m.end < height && span(m.end) == 0;
    for (int y = top; y < gap; ++y)
        for (int x = 0; x < width; ++x)
            if (ink_at(bits, width, x, y))
                m.x0 = std::min(m.x0, x), m.x1 = std::max(m.x1, x);
    m.found = m.x1 >= m.x0;
    return m;
}

} // namespace

MarkInk vek_dec_mark_ink(const uint32_t* bits, int height, int width)
{
    const MarkBox m = find_mark(bits, height, width);
    if (!m.found)
        return MarkInk::None;
    const auto ink = [&](int x, int y) { return ink_at(bits, width, x, y); };
    const int top = m.top, gap = m.gap, x0 = m.x0, x1 = m.x1;
    const int bw = x1 - x0 + 1, bh = gap - top;
    // The pieces of ink (8-connected) and of paper (4-connected) in the box; a piece of paper
    // that reaches no side of the box is a hole.
    std::vector<int> label(size_t(bw) * size_t(bh), -1);
    const auto at = [&](int x, int y) -> int& { return label[size_t(y - top) * size_t(bw) + size_t(x - x0)]; };
    int pieces = 0, holes = 0;
    std::vector<std::pair<int, int>> rowsOf; // each ink piece's first and last row
    std::vector<std::pair<int, int>> stack;
    for (int y = top; y < gap; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (at(x, y) >= 0)
                continue;
            const bool isInk = ink(x, y) != 0;
            const int id = int(rowsOf.size()) + holes + pieces; // any fresh value
            bool touchesSide = false;
            int firstRow = y, lastRow = y;
            stack.assign(1, { x, y });
            at(x, y) = id;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                touchesSide = touchesSide || cx == x0 || cx == x1 || cy == top || cy == gap - 1;
                firstRow = std::min(firstRow, cy), lastRow = std::max(lastRow, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0 && dy == 0) || (!isInk && dx != 0 && dy != 0))
                            continue;
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < x0 || nx > x1 || ny < top || ny >= gap || at(nx, ny) >= 0 || (ink(nx, ny) != 0) != isInk)
                            continue;
                        at(nx, ny) = id;
                        stack.push_back({ nx, ny });
                    }
            }
            if (isInk) {
                ++pieces;
                rowsOf.push_back({ firstRow, lastRow });
            } else if (!touchesSide) {
                ++holes;
            }
        }
    if (pieces == 1)
        return holes > 0 ? MarkInk::Ring : MarkInk::OnePiece;
    if (pieces == 2 && holes == 0 && rowsOf[0].first <= rowsOf[1].second && rowsOf[1].first <= rowsOf[0].second)
        return MarkInk::TwoDots;
    return MarkInk::Other;
}

bool vek_dec_diaeresis_joined(const uint32_t* bits, int height, int width)
{
    if (!bits || height < 3 || width < 1)
        return false;
    const auto runs = [&](int y) {
        std::vector<std::pair<int, int>> r;
        for (int x = 0; x < width; ++x)
            if (ink_at(bits, width, x, y) && (x == 0 || !ink_at(bits, width, x - 1, y)))
                r.push_back({ x, x });
            else if (ink_at(bits, width, x, y))
                r.back().second = x;
        return r;
    };
    int top = 0;
    while (top < height && runs(top).empty())
        ++top;
    // The dots: the top rows of two runs, each run within the same two columns' spans.
    int y = top, l0 = width, l1 = -1, r0 = width, r1 = -1;
    for (; y < height; ++y) {
        const auto r = runs(y);
        if (r.size() != 2)
            break;
        l0 = std::min(l0, r[0].first), l1 = std::max(l1, r[0].second);
        r0 = std::min(r0, r[1].first), r1 = std::max(r1, r[1].second);
    }
    const int rows = y - top;
    if (rows < 2 || y >= height || l1 >= r0 || runs(y).size() != 1 || 3 * rows > height - top)
        return false;
    // Each dot about as wide as tall, the two alike.
    const int lw = l1 - l0 + 1, rw = r1 - r0 + 1;
    if (lw > 2 * rows + 1 || rw > 2 * rows + 1 || rows > 2 * std::min(lw, rw) + 1 || lw > 2 * rw || rw > 2 * lw)
        return false;
    // The letter under them, within the dots' span beside them (a letter run into it stays
    // out): a U's or an H's stems span its width, a diaeresis sits well within it and over its
    // middle.
    const int dots = r1 - l0 + 1, w0 = std::max(0, l0 - dots), w1 = std::min(width - 1, r1 + dots);
    int b0 = width, b1 = -1;
    for (int k = y; k < height; ++k)
        for (int x = w0; x <= w1; ++x)
            if (ink_at(bits, width, x, k))
                b0 = std::min(b0, x), b1 = std::max(b1, x);
    const int body = b1 - b0 + 1;
    return 3 * dots <= 2 * body && 6 * std::abs((l0 + r1) - (b0 + b1)) <= 2 * body;
}

MarkShape vek_dec_mark_shape(const uint32_t* bits, int height, int width)
{
    MarkShape shape;
    // A stroke stands apart: the mark on a stem is a ring's, or the top of a double-storey a.
    const MarkBox m = find_mark(bits, height, width);
    if (!m.apart || vek_dec_mark_ink(bits, height, width) != MarkInk::OnePiece)
        return shape;
    int x0 = m.x0, x1 = m.x1;
    for (int y = m.gap; y < m.end; ++y)
        for (int x = 0; x < width; ++x)
            if (ink_at(bits, width, x, y))
                x0 = std::min(x0, x), x1 = std::max(x1, x);
    shape.width = x1 - x0 + 1, shape.height = m.end - m.top;
    const auto runs = [&](int y) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            if (ink_at(bits, width, x, y) && (x == x0 || !ink_at(bits, width, x - 1, y)))
                ++n;
        return n;
    };
    // A circumflex's apex is narrow; a diaeresis blurred into one piece is wide at its top too.
    // Its arms part in its lower half, though one may end a row below the other (a scan's uneven
    // edge), leaving its last row a single run.
    int apex = 0;
    for (int x = x0; x <= x1; ++x)
        apex += ink_at(bits, width, x, m.top) ? 1 : 0;
    bool parted = false;
    for (int y = m.top + shape.height / 2; y < m.end && !parted; ++y)
        parted = runs(y) >= 2;
    shape.armsBelow = shape.height >= 2 && parted && runs(m.top) == 1 && 2 * apex <= shape.width;
    shape.armsAbove = shape.height >= 2 && runs(m.top) >= 2 && runs(m.end - 1) == 1;
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = m.top; y < m.end; ++y)
        for (int x = x0; x <= x1; ++x)
            if (ink_at(bits, width, x, y)) {
                n += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
            }
    shape.pixels = int(n);
    // Each pixel a unit square: its own spread, a twelfth, keeps a one-pixel stroke's axes apart.
    const double vx = sxx / n - (sx / n) * (sx / n) + 1.0 / 12, vy = syy / n - (sy / n) * (sy / n) + 1.0 / 12;
    const double cxy = sxy / n - (sx / n) * (sy / n);
    const double mid = (vx + vy) / 2, half = std::sqrt((vx - vy) * (vx - vy) / 4 + cxy * cxy);
    shape.elongation = std::sqrt((mid + half) / std::max(mid - half, 1e-9));
    // The long axis's angle over the horizontal, rows counted upwards: positive rises rightwards.
    shape.degrees = 0.5 * std::atan2(-2 * cxy, vx - vy) * 180.0 / 3.14159265358979;
    return shape;
}

namespace
{

// The vowels a ring is drawn over, each with its other marks (diaeresis, circumflex, grave,
// acute, tilde) and its ring.
struct RingFamily {
    std::u16string_view others;
    char16_t ring, diaeresis;
};
constexpr std::array RING_FAMILIES = {
    RingFamily { u"\u00E4\u00E2\u00E0\u00E1\u00E3", u'\u00E5', u'\u00E4' },
    RingFamily { u"\u00C4\u00C2\u00C0\u00C1\u00C3", u'\u00C5', u'\u00C4' },
    RingFamily { u"\u00FC\u00FB\u00F9\u00FA\u0169", u'\u016F', u'\u00FC' },
    RingFamily { u"\u00DC\u00DB\u00D9\u00DA\u0168", u'\u016E', u'\u00DC' },
};

// The small vowels whose mark is a stroke: the i with its dot, and each vowel under an acute,
// a grave, a circumflex and a diaeresis (0 where the vowel has no such letter).
struct StrokeFamily {
    char16_t dot, acute, grave, circumflex, diaeresis;
};
constexpr std::array STROKE_FAMILIES = {
    StrokeFamily { u'i', u'\u00ED', u'\u00EC', u'\u00EE', u'\u00EF' },
    StrokeFamily { 0, u'\u00E9', u'\u00E8', u'\u00EA', u'\u00EB' },
    StrokeFamily { 0, u'\u00E1', u'\u00E0', u'\u00E2', u'\u00E4' },
    StrokeFamily { 0, u'\u00F3', u'\u00F2', u'\u00F4', u'\u00F6' },
    StrokeFamily { 0, u'\u00FA', u'\u00F9', u'\u00FB', u'\u00FC' },
};

// A dot is round: its axes within half again of each other. An acute or a grave is a stroke at
// least twice as long as thick, slanting by 15 to 75 degrees (flat faces set theirs at about 20;
// an upright oval dot, at nearly 90, and a macron or tilde, nearly flat, are no slant).
constexpr double DOT_MOST_ELONGATION = 1.5;
constexpr double STROKE_LEAST_ELONGATION = 2.0;
constexpr double STROKE_LEAST_DEGREES = 15, STROKE_MOST_DEGREES = 75;

} // namespace

MarkStroke vek_dec_mark_stroke(const MarkShape& m)
{
    if (m.pixels == 0 || m.armsAbove)
        return MarkStroke::Unknown;
    if (m.armsBelow)
        return MarkStroke::Circumflex;
    const double slant = std::fabs(m.degrees);
    if (m.elongation >= STROKE_LEAST_ELONGATION && slant >= STROKE_LEAST_DEGREES && slant <= STROKE_MOST_DEGREES)
        return m.degrees > 0 ? MarkStroke::Acute : MarkStroke::Grave;
    if (m.elongation < DOT_MOST_ELONGATION)
        return MarkStroke::Dot;
    return MarkStroke::Unknown;
}

namespace
{

const RingFamily* ring_family(char16_t c)
{
    for (const RingFamily& f : RING_FAMILIES)
        if (f.ring == c || f.others.find(c) != std::u16string_view::npos)
            return &f;
    return nullptr;
}

// A plain i's dot counts as its mark; a plain i under two dots stays (a dot broken).
const StrokeFamily* stroke_family(char16_t c)
{
    for (const StrokeFamily& f : STROKE_FAMILIES)
        if (c == f.dot || c == f.acute || c == f.grave || c == f.circumflex || (c == f.diaeresis && f.dot == 0))
            return &f;
    return nullptr;
}

// The small letters with nothing over their x-height: beside them a blob's mark is its marked
// letter's.
constexpr std::u16string_view SHORT_PLAIN_LETTERS = u"acemnorsuvwxz";

// At most a fifth of a page's bare i's stand under a slanting stroke where its face dots them
// round (í is a Portuguese or Spanish i in twenty at most).
constexpr int BARE_I_STROKES_MOST_PART = 5;

char16_t strokes_dot_of(const StrokeFamily* f) { return f ? f->dot : char16_t(0xFFFF); }

// The family of a small vowel read bare and alone (a, e, o, u), whose marks all are strokes;
// nullptr for any other reading. The i is left out: its dot is its mark.
const StrokeFamily* bare_vowel_family(const std::u16string& t)
{
    static constexpr std::array<char16_t, 5> BARE = { 0, u'e', u'a', u'o', u'u' }; // as STROKE_FAMILIES
    static_assert(BARE.size() == STROKE_FAMILIES.size());
    if (t.size() != 1 || t[0] == 0)
        return nullptr;
    const auto k = std::find(BARE.begin(), BARE.end(), t[0]);
    return k == BARE.end() ? nullptr : &STROKE_FAMILIES[size_t(k - BARE.begin())];
}

// A blob of capitals read bare (heavy capitals touch: "LO") with one capital vowel a diaeresis
// goes over (A, O, U): the reading with that vowel under it; empty for any other reading.
std::u16string joined_diaeresis_of(const std::u16string& t)
{
    static constexpr std::u16string_view VOWELS = u"AOU", MARKED = u"\u00C4\u00D6\u00DC";
    size_t k = t.size();
    for (size_t j = 0; j < t.size(); ++j) {
        if (t[j] < u'A' || t[j] > u'Z')
            return {};
        if (VOWELS.find(t[j]) != std::u16string_view::npos)
            k = k == t.size() ? j : t.size() + 1;
    }
    if (k >= t.size())
        return {};
    std::u16string read = t;
    read[k] = MARKED[VOWELS.find(t[k])];
    return read;
}

// The letter of a stroke family that a mark's ink says; 0 where it says none of them.
char16_t stroke_member(const StrokeFamily& f, const uint32_t* bits, int height, int width)
{
    const MarkInk kind = vek_dec_mark_ink(bits, height, width);
    if (kind == MarkInk::TwoDots)
        return f.diaeresis;
    if (kind != MarkInk::OnePiece)
        return 0;
    switch (vek_dec_mark_stroke(vek_dec_mark_shape(bits, height, width))) {
    case MarkStroke::Dot:
        return f.dot;
    case MarkStroke::Acute:
        return f.acute;
    case MarkStroke::Grave:
        return f.grave;
    case MarkStroke::Circumflex:
        return f.circumflex;
    case MarkStroke::Unknown:
        break;
    }
    return 0;
}

} // namespace

namespace
{

// A blob's ink as the shapes hold it; no bits where they hold none.
struct BlobInk {
    const uint32_t* bits = nullptr;
    uint16_t height = 0, width = 0;
};

// Every blob of the page's words that `choose` reads again by its ink: `choose(text, ink)` gets the
// blob's text and a call that fetches its ink, and gives the blob's new text (empty: as it is);
// `choose(text, ink, rest)` gets besides the text of the word's other blobs.
template <class Choose>
int reread_by_ink(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, stt_al* shapes, const char* why, Choose choose)
{
    const auto bitmap = vek_stages().alprobmp;
    if (!shapes || !bitmap)
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            if (B.shape < 0)
                continue;
            const auto ink = [&] {
                BlobInk i;
                int status = 0;
                i.bits = bitmap(shapes, B.shape, &i.height, &i.width, &status);
                if (status != 0)
                    i.bits = nullptr;
                return i;
            };
            std::u16string to;
            if constexpr (std::is_invocable_v<Choose&, const std::u16string&, decltype(ink)&, const std::u16string&>) {
                std::u16string rest;
                int g = blobs.slots();
                for (int o = words[w].leftmost_blob; blobs.live(o) && g-- > 0; o = blobs[o].right_in_word)
                    if (o != b)
                        rest += vek_dec_blob_text(blobs[o]);
                to = choose(vek_dec_blob_text(B), ink, rest);
            } else {
                to = choose(vek_dec_blob_text(B), ink);
            }
            if (to.empty())
                continue;
            vek_dec_pproc_update_blob(to, why, B, error);
            words[w].lexicon = 0;
        }
        return 0;
    });
}

} // namespace

namespace
{

// An r's arm joins its stem: an r read under an accent standing apart is the i under it, its
// accent's top taken for the arm ("sarda" for "saída" in a face whose í has a short stem).
template <class Ink>
std::u16string marked_i_read_as_r(const Ink& ink, const uint8_t* charset)
{
    const BlobInk i = ink();
    if (!i.bits || vek_dec_mark_ink(i.bits, i.height, i.width) != MarkInk::OnePiece)
        return {};
    const StrokeFamily& family = STROKE_FAMILIES[0];
    static_assert(STROKE_FAMILIES[0].dot == u'i');
    char16_t to = 0;
    switch (vek_dec_mark_stroke(vek_dec_mark_shape(i.bits, i.height, i.width))) {
    case MarkStroke::Acute:
        to = family.acute;
        break;
    case MarkStroke::Grave:
        to = family.grave;
        break;
    case MarkStroke::Circumflex:
        to = family.circumflex;
        break;
    default:
        break;
    }
    if (to == 0 || !dec_permitted(charset, to))
        return {};
    return std::u16string(1, to);
}

} // namespace

int vek_dec_marks_by_their_ink(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset)
{
    // A face that draws its i's dot as a slanting stroke (a blackletter's) says nothing by it:
    // the bare i's read under a stroke must be few among the page's measured i's.
    int dots = 0, slanting = 0;
    if (reread_by_ink(error, words, blobs, lines, cells, zones, shapes, "MarkByItsInk",
            [&](const std::u16string& t, const auto& ink) -> std::u16string {
                if (t != u"i")
                    return {};
                const BlobInk i = ink();
                if (!i.bits || vek_dec_mark_ink(i.bits, i.height, i.width) != MarkInk::OnePiece)
                    return {};
                const MarkStroke m = vek_dec_mark_stroke(vek_dec_mark_shape(i.bits, i.height, i.width));
                dots += m == MarkStroke::Dot ? 1 : 0;
                slanting += m == MarkStroke::Acute || m == MarkStroke::Grave ? 1 : 0;
                return {};
            })
        < 0)
        return -1;
    const bool roundDots = slanting * BARE_I_STROKES_MOST_PART <= dots + slanting;
    return reread_by_ink(error, words, blobs, lines, cells, zones, shapes, "MarkByItsInk",
        [&](const std::u16string& t, const auto& ink) -> std::u16string {
            if (t == u"r")
                return marked_i_read_as_r(ink, charset);
            if (const std::u16string to = joined_diaeresis_of(t); !to.empty()) {
                // A heavy face runs a capital's diaeresis into its top: two dots over the
                // letter's middle, joined to it by a single stroke, which no bare capital draws.
                const BlobInk i = ink();
                if (!i.bits || !std::all_of(to.begin(), to.end(), [&](char16_t c) { return dec_permitted(charset, c); })
                    || !vek_dec_diaeresis_joined(i.bits, i.height, i.width))
                    return {};
                return to;
            }
            if (const StrokeFamily* bare = bare_vowel_family(t)) {
                // A bare vowel whose blob holds a mark standing apart above it: the shapes read
                // the vowel alone where a small print's mark is a few pixels ("Problemloser").
                const BlobInk i = ink();
                const char16_t to = i.bits ? stroke_member(*bare, i.bits, i.height, i.width) : 0;
                if (to == 0 || !dec_permitted(charset, to))
                    return {};
                return std::u16string(1, to);
            }
            // The marked letter; in a blob of several letters, the one such among small letters
            // that stand no higher than their x-height ("rî"), so that the mark is its own.
            size_t k = t.size();
            for (size_t j = 0; j < t.size(); ++j)
                if (ring_family(t[j]) || stroke_family(t[j]))
                    k = k == t.size() ? j : t.size() + 1;
                else if (SHORT_PLAIN_LETTERS.find(t[j]) == std::u16string_view::npos)
                    return {};
            if (k >= t.size())
                return {};
            const char16_t c = t[k];
            const RingFamily* family = ring_family(c);
            const StrokeFamily* strokes = stroke_family(c);
            const BlobInk i = ink();
            if (!i.bits)
                return {};
            const MarkInk mark = vek_dec_mark_ink(i.bits, i.height, i.width);
            char16_t to = 0;
            if (family && mark == MarkInk::Ring && c != family->ring)
                to = family->ring;
            else if (family && mark == MarkInk::TwoDots && c == family->ring)
                to = family->diaeresis;
            else if (strokes && (mark == MarkInk::OnePiece || (mark == MarkInk::TwoDots && c != strokes->dot)))
                to = stroke_member(*strokes, i.bits, i.height, i.width);
            if (c == strokes_dot_of(strokes) && to != c && !roundDots)
                return {};
            if (to == 0 || to == c || !dec_permitted(charset, to))
                return {};
            std::u16string read = t;
            read[k] = to;
            return read;
        });
}

namespace
{

// The small vowels under a mark over their x-height, each with its bare letter.
struct MarkedSmall {
    char16_t marked, bare;
};
constexpr std::array MARKED_SMALL = {
    MarkedSmall { u'\u00E0', u'a' }, MarkedSmall { u'\u00E1', u'a' }, MarkedSmall { u'\u00E2', u'a' },
    MarkedSmall { u'\u00E3', u'a' }, MarkedSmall { u'\u00E4', u'a' }, MarkedSmall { u'\u00E5', u'a' },
    MarkedSmall { u'\u00E8', u'e' }, MarkedSmall { u'\u00E9', u'e' }, MarkedSmall { u'\u00EA', u'e' },
    MarkedSmall { u'\u00EB', u'e' }, MarkedSmall { u'\u00F2', u'o' }, MarkedSmall { u'\u00F3', u'o' },
    MarkedSmall { u'\u00F4', u'o' }, MarkedSmall { u'\u00F5', u'o' }, MarkedSmall { u'\u00F6', u'o' },
    MarkedSmall { u'\u00F9', u'u' }, MarkedSmall { u'\u00FA', u'u' }, MarkedSmall { u'\u00FB', u'u' },
    MarkedSmall { u'\u00FC', u'u' },
};
static_assert(MARKED_SMALL.size() == 19);

// A mark rises a third of the x-height over its letter or more; a bare letter's overshoot and
// a blob's ragged edge stay within an eighth. The short letters' median height is the x-height
// as the line's own letters draw it (a line's core is its capitals' rows where capitals fill it).
constexpr int MARKLESS_MOST_OF_SHORT_PERCENT = 112;
constexpr size_t SHORT_LETTERS_LEAST = 3;

} // namespace

int vek_dec_marks_without_their_ink(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    std::vector<std::pair<int, char16_t>> bare; // decided on the readings as they were
    int line = -1;
    std::vector<int> shortHeights;
    std::vector<std::pair<int, char16_t>> marked; // of the line being walked
    const auto settle = [&] {
        if (shortHeights.size() >= SHORT_LETTERS_LEAST) {
            std::nth_element(shortHeights.begin(), shortHeights.begin() + long(shortHeights.size() / 2), shortHeights.end());
            const int median = shortHeights[shortHeights.size() / 2];
            for (const auto& [b, to] : marked)
                if (blobs[b].rect.valid() && (blobs[b].rect.y1 - blobs[b].rect.y0) * 100 <= median * MARKLESS_MOST_OF_SHORT_PERCENT)
                    bare.push_back({ b, to });
        }
        shortHeights.clear();
        marked.clear();
    };
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != line)
            settle(), line = l;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (t.size() != 1 || !blobs[b].rect.valid())
                continue;
            if (SHORT_PLAIN_LETTERS.find(t[0]) != std::u16string_view::npos)
                shortHeights.push_back(blobs[b].rect.y1 - blobs[b].rect.y0);
            for (const MarkedSmall& m : MARKED_SMALL)
                if (m.marked == t[0] && dec_permitted(charset, m.bare))
                    marked.push_back({ b, m.bare });
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    settle();
    for (const auto& [b, to] : bare) {
        vek_dec_pproc_update_blob(std::u16string(1, to), "MarkWithoutInk", blobs[b], error);
        if (words.live(blobs[b].word))
            words[blobs[b].word].lexicon = 0;
    }
    return 0;
}

int vek_dec_ink_pieces(const uint32_t* bits, int height, int width, int most)
{
    if (!bits || height < 1 || width < 1)
        return 0;
    const int wpr = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(wpr) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    std::vector<bool> seen(size_t(width) * size_t(height), false);
    std::vector<std::pair<int, int>> stack;
    int pieces = 0;
    for (int y = 0; y < height && pieces <= most; ++y)
        for (int x = 0; x < width && pieces <= most; ++x) {
            if (!ink(x, y) || seen[size_t(y) * size_t(width) + size_t(x)])
                continue;
            ++pieces;
            seen[size_t(y) * size_t(width) + size_t(x)] = true;
            stack.assign(1, { x, y });
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height || !ink(nx, ny)
                            || seen[size_t(ny) * size_t(width) + size_t(nx)])
                            continue;
                        seen[size_t(ny) * size_t(width) + size_t(nx)] = true;
                        stack.push_back({ nx, ny });
                    }
            }
        }
    return pieces;
}

int vek_dec_colons_without_their_dots(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t*)
{
    return reread_by_ink(error, words, blobs, lines, cells, zones, shapes, "ColonWithoutItsDots",
        [](const std::u16string& t, const auto& ink) -> std::u16string {
            if (t.size() != 2 || t[1] != u':' || !(dec_is_small(t[0]) || dec_is_capital(t[0])))
                return {};
            const BlobInk i = ink();
            if (!i.bits || vek_dec_ink_pieces(i.bits, i.height, i.width, 1) != 1)
                return {};
            return t.substr(0, 1);
        });
}

namespace {

constexpr char16_t GREEK_FIRST = 0x0370, GREEK_LAST = 0x03FF, CYRILLIC_FIRST = 0x0400, CYRILLIC_LAST = 0x04FF;
constexpr char16_t GREEK_SMALL_OMICRON = 0x03BF, GREEK_CAPITAL_OMICRON = 0x039F;
constexpr char16_t CYRILLIC_SMALL_O = 0x043E, CYRILLIC_CAPITAL_O = 0x041E;
// A round side moves in by a sixth of the ink's width at least, top to middle.
constexpr int ROUND_SIDE_DEN = 6;

// The round letter of the script and case of the letters beside it: the script most of them
// write, Latin among equals; small unless they are all capitals. 0 where the charset has none.
char16_t round_letter_among(const std::u16string& letters, const uint8_t* charset)
{
    int latin = 0, greek = 0, cyrillic = 0, small = 0, capitals = 0;
    for (char16_t c : letters) {
        if (!dec_is_letter(c) || dec_is_digit(c))
            continue;
        if (c >= GREEK_FIRST && c <= GREEK_LAST)
            ++greek;
        else if (c >= CYRILLIC_FIRST && c <= CYRILLIC_LAST)
            ++cyrillic;
        else
            ++latin;
        small += dec_is_small(c) ? 1 : 0;
        capitals += dec_is_capital(c) ? 1 : 0;
    }
    const bool capital = capitals > 0 && small == 0;
    const char16_t o = cyrillic > latin && cyrillic >= greek ? (capital ? CYRILLIC_CAPITAL_O : CYRILLIC_SMALL_O)
        : greek > latin                                      ? (capital ? GREEK_CAPITAL_OMICRON : GREEK_SMALL_OMICRON)
        : capital                                            ? u'O'
                                                             : u'o';
    return dec_permitted(charset, o) ? o : 0;
}

// Whether a bitmap's ink is round on both sides, as an O's is: its rows' first and last ink columns
// each move in by a sixth of its width at least, the one side about as far as the other. A D's
// straight stem, read as a bracket beside its bowl, does not.
bool round_both_sides(const uint32_t* bits, int height, int width)
{
    const int wpr = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(wpr) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    int leftMin = width, leftMax = -1, rightMin = width, rightMax = -1;
    for (int y = 0; y < height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (ink(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first < 0)
            continue;
        const int right = width - 1 - last;
        leftMin = std::min(leftMin, first), leftMax = std::max(leftMax, first);
        rightMin = std::min(rightMin, right), rightMax = std::max(rightMax, right);
    }
    if (leftMax < 0)
        return false;
    const int left = leftMax - leftMin, right = rightMax - rightMin;
    return ROUND_SIDE_DEN * std::min(left, right) >= width && 2 * std::min(left, right) >= std::max(left, right);
}

} // namespace

int vek_dec_round_letters_read_as_brackets(const VekError* error, WordList& words, BlobList& blobs,
    const LineList& lines, const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset)
{
    return reread_by_ink(error, words, blobs, lines, cells, zones, shapes, "RoundLetterReadAsBrackets",
        [&](const std::u16string& t, const auto& ink, const std::u16string& rest) -> std::u16string {
            if (t != u"()")
                return {};
            const BlobInk i = ink();
            if (!i.bits || vek_dec_ink_pieces(i.bits, i.height, i.width, 1) != 1 || !round_both_sides(i.bits, i.height, i.width))
                return {};
            const char16_t o = round_letter_among(rest, charset);
            return o ? std::u16string(1, o) : std::u16string();
        });
}

int vek_dec_zeros_in_codes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    if (!dec_permitted(charset, u'0'))
        return 0;
    std::vector<int> zeros; // decided on the readings as they were
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        bool letter = false;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            const bool o = t.size() == 1 && is_capital_o(t[0]);
            if (o && letter && (reads_digit(blobs, blobs[b].left_in_word) || reads_digit(blobs, blobs[b].right_in_word))
                && shaped_as_zero(words, blobs, lines, l, b))
                zeros.push_back(b);
            letter = letter
                || std::any_of(t.begin(), t.end(), [](char16_t c) { return dec_is_letter(c) && !dec_is_digit(c); });
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (int b : zeros)
        vek_dec_pproc_update_blob(u"0", "ZeroInCode", blobs[b], error);
    return 0;
}

int vek_dec_sentence_start_Il(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                              const LineList& lines, const CellList& cells, const ZoneList& zones,
                              const uint8_t* charset)
{
    if (!env || !dec_permitted(charset, u'I') || !dec_permitted(charset, u'l'))
        return 0;
    int weight = 0, kind = 0, language = 0;
    const int known = vek_dec_lex_find(env, u"il", &weight, &kind, &language);
    if (known <= 0)
        return known < 0 ? -1 : 0;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const word& W = words[w];
        const std::u16string text = word_text_of(words, blobs, w);
        if (text != u"li" && text != u"ll")
            return 0;
        const std::u16string before = word_before(words, blobs, lines, l, w);
        if (before.empty() || std::u16string_view(u".!?").find(before.back()) == std::u16string_view::npos)
            return 0;
        std::vector<int> members;
        int guard = blobs.slots();
        for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            members.push_back(b);
        if (members.size() == 1) {
            vek_dec_pproc_update_blob(u"Il", "SentenceStartIl", blobs[members[0]], error);
        } else if (members.size() == 2) {
            vek_dec_pproc_update_blob(u"I", "SentenceStartIl", blobs[members[0]], error);
            vek_dec_pproc_update_blob(u"l", "SentenceStartIl", blobs[members[1]], error);
        }
        return 0;
    });
}

int vek_dec_option_stroke(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    if (!dec_permitted(charset, u'I') || !dec_permitted(charset, u'l'))
        return 0;
    // A command's option: a word of a hyphen and letters, a closing comma or stop after them.
    const auto letters_of_option = [](const std::u16string& t) {
        size_t end = t.size();
        while (end > 0 && std::u16string_view(u",.;:").find(t[end - 1]) != std::u16string_view::npos)
            --end;
        return end >= 2 && t[0] == u'-' && std::all_of(t.begin() + 1, t.begin() + ptrdiff_t(end), dec_is_letter)
                   ? t.substr(1, end - 1)
                   : std::u16string();
    };
    int smallOptions = 0;
    std::vector<int> strokes; // the blobs of options read "-I"
    const int walked = each_word(error, zones, cells, lines, words, [&](int, int w) {
        const std::u16string option = letters_of_option(word_text_of(words, blobs, w));
        if (option.empty())
            return 0;
        if (std::all_of(option.begin(), option.end(), dec_is_small))
            ++smallOptions;
        if (option != u"I")
            return 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            if (vek_dec_blob_text(blobs[b]) == u"I")
                strokes.push_back(b);
        return 0;
    });
    if (walked < 0)
        return -1;
    // Options are small letters far more often than capitals; a page whose other options are
    // small letters names the one stroke l, which the sans faces draw as their I.
    if (smallOptions == 0)
        return 0;
    for (const int b : strokes)
        if (vek_dec_pproc_update_blob(u"l", "OptionStroke", blobs[b], error) < 0)
            return -1;
    return 0;
}

int vek_dec_stroke_before_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    if (!dec_permitted(charset, u'I'))
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        // The word's characters, each with its blob and its place in the blob's text: a blob
        // may read the stroke and the capital together (lD).
        std::u16string text;
        std::vector<std::pair<int, size_t>> from;
        std::vector<std::pair<int, std::u16string>> members;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            for (size_t k = 0; k < t.size(); ++k)
                from.emplace_back(int(members.size()), k);
            text += t;
            members.emplace_back(b, t);
        }
        std::vector<bool> changed(members.size(), false);
        const size_t smalls = size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return dec_is_small(c); }));
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] != u'l' && text[k] != u'i')
                continue;
            // After two capitals, ending the word or followed by no small letter, in a word with
            // no other small letter: the stroke closes a word in capitals (DATEI, ASCII), read l
            // or, where a speck stood over it or the shapes tied the two, i.
            const bool closes = k >= 2 && dec_is_capital(text[k - 1]) && dec_is_capital(text[k - 2])
                && (k + 1 == text.size() || !dec_is_small(text[k + 1])) && smalls == 1;
            if (!closes) {
                if (text[k] != u'l' || k + 1 == text.size() || !dec_is_capital(text[k + 1]))
                    continue;
                const bool starts = k == 0 || text[k - 1] == u'-' || dec_is_capital(text[k - 1]);
                const bool capitals = k + 2 == text.size() || !dec_is_small(text[k + 2]);
                if (!starts || !capitals)
                    continue;
            }
            const auto [member, at] = from[k];
            members[size_t(member)].second[at] = u'I';
            changed[size_t(member)] = true;
        }
        for (size_t m = 0; m < members.size(); ++m)
            if (changed[m])
                vek_dec_pproc_update_blob(members[m].second, "StrokeBeforeCapitals", blobs[members[m].first], error);
        return 0;
    });
}

namespace
{

// A digit one's foot and head may stray from the capitals' by this share of their height
// (percent) and a pixel; a bracket's reach past them is larger.
constexpr int ONE_STRAY_PERCENT = 8;

constexpr std::u16string_view BRACKETS = u"[]{}()";
bool reads_bracket(const std::u16string& t) { return t.size() == 1 && BRACKETS.find(t[0]) != std::u16string_view::npos; }

} // namespace

int vek_dec_bracket_ending_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                    const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    if (!dec_permitted(charset, u'1'))
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        std::vector<int> tops, bottoms;
        int last = -1, brackets = 0, guard = blobs.slots();
        bool small = false;
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            for (char16_t c : t) {
                small = small || dec_is_small(c);
                brackets += BRACKETS.find(c) != std::u16string_view::npos;
            }
            if (reads_bracket(t)) {
                last = b;
            } else if (!t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_capital(c); })) {
                if (last >= 0)
                    return 0; // the bracket must end the word's letters
                tops.push_back(blobs[b].rect.y0);
                bottoms.push_back(blobs[b].rect.y1);
            } else if (t.find_first_not_of(u".,;:") != std::u16string::npos || last < 0) {
                return 0; // only stops may follow it
            }
        }
        // Capitals alone before it, and no other bracket in the word that it could close.
        if (last < 0 || small || brackets != 1 || tops.size() < 2)
            return 0;
        const auto median = [](std::vector<int> v) {
            std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const int top = median(tops), bottom = median(bottoms), height = bottom - top;
        const sblob& B = blobs[last];
        const int stray = 1 + ONE_STRAY_PERCENT * height / 100;
        if (height <= 0 || std::abs(B.rect.y1 - bottom) > stray || std::abs(B.rect.y0 - top) > stray)
            return 0;
        std::u16string digit = u"1";
        for (const auto& a : vek_dec_blob_alternatives(B)) {
            if (a.text == u"1")
                break;
            if (a.text == u"I" && dec_permitted(charset, u'I')) {
                digit = u"I";
                break;
            }
        }
        return vek_dec_pproc_update_blob(digit, "BracketEndingCapitals", blobs[last], error);
    });
}

int vek_dec_capitals_lost_mark(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                               const LineList& lines, const CellList& cells, const ZoneList& zones,
                               const uint8_t* charset)
{
    if (!env)
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        std::vector<int> members;
        std::u16string text;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (t.size() != 1)
                return 0; // a blob of two characters is no one capital to mark
            members.push_back(b);
            text += t;
        }
        const std::u16string read = text;
        const int r = vek_dec_capital_lost_mark(text, env, charset);
        if (r <= 0)
            return r;
        // The shapes saw a mark on the letter (their alternatives hold a marked form of it): the
        // word's mark was lost, not left out by the print (ATENCION set without its accent).
        // Й is a letter of its own, which print never sets without its breve: an И where the
        // lexicon wants Й lost it (faint, or joined to the line above), whatever the shapes saw.
        constexpr char16_t CYRILLIC_CAPITAL_SHORT_I = 0x0419;
        for (size_t k = 0; k < members.size(); ++k) {
            if (text[k] == read[k] || text[k] == CYRILLIC_CAPITAL_SHORT_I)
                continue;
            const std::vector<Alternative> alternatives = vek_dec_blob_alternatives(blobs[members[k]]);
            if (std::none_of(alternatives.begin(), alternatives.end(), [&](const Alternative& a) {
                    return a.text.size() == 1 && vek_dec_is_marked_capital_of(a.text[0], read[k]);
                }))
                return 0;
        }
        for (size_t k = 0; k < members.size(); ++k)
            if (text[k] != read[k])
                vek_dec_pproc_update_blob(std::u16string(1, text[k]), "CapitalLostMark", blobs[members[k]], error);
        return 0;
    });
}

namespace
{

// Capitals whose small letters look otherwise, and small letters of the x-height whose capitals
// look otherwise: their readings tell their case, so their heights measure the line's.
constexpr std::u16string_view CASE_TELLING_CAPITALS = u"ABDEFGHLNQRT" u"\u0410\u0411\u0415\u0420\u0424";
constexpr std::u16string_view CASE_TELLING_SMALL = u"aemnr" u"\u0430\u0435";
// Capitals measured on a line before its twin words are judged against them.
constexpr size_t MIN_SURE_CAPITALS = 3;
// A twin word's letters stand at least this share of the capitals' height (percent); the line's
// small letters, where it has any, at most this share.
constexpr int TWIN_AT_CAPITAL_PERCENT = 90, SMALL_UNDER_CAPITAL_PERCENT = 80;

// The median height of line l's blobs read surely (one character) as one of `letters`; 0 with
// fewer than `atLeast` of them.
int median_sure_height(const WordList& words, const BlobList& blobs, const ::line& L, std::u16string_view letters,
                       size_t atLeast, int leastRows = 0)
{
    std::vector<int> heights;
    int wg = words.slots();
    for (int w = L.leftmost_word(); words.live(w) && wg-- > 0; w = words[w].right_in_line) {
        int bg = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const char16_t c = char16_t(B.alternatives[0]);
            if (c != 0 && B.alternatives[1] == 0 && letters.find(c) != std::u16string_view::npos
                && B.rect.y1 - B.rect.y0 >= leastRows)
                heights.push_back(B.rect.y1 - B.rect.y0);
        }
    }
    if (heights.empty() || heights.size() < atLeast)
        return 0;
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

// Each blob of `changes` given its one character, for the reason named; -1 where one fails.
int read_blobs_as(const std::vector<std::pair<int, char16_t>>& changes, const char* reason, BlobList& blobs,
                  const VekError* error)
{
    for (auto [b, c] : changes)
        if (vek_dec_pproc_update_blob(std::u16string(1, c), reason, blobs[b], error) < 0)
            return -1;
    return 0;
}

// Whether word w's text is two capitals at least and no small letter.
bool in_capitals(const WordList& words, const BlobList& blobs, int w)
{
    if (!words.live(w))
        return false;
    const std::u16string t = word_text_of(words, blobs, w);
    size_t capitals = 0;
    for (char16_t c : t) {
        if (dec_is_small(c))
            return false;
        capitals += dec_is_capital(c);
    }
    return capitals >= 2;
}

} // namespace

int vek_dec_twin_words_in_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    int line = -1, capital = 0, small = 0;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != line) {
            line = l;
            capital = median_sure_height(words, blobs, lines[l], CASE_TELLING_CAPITALS, MIN_SURE_CAPITALS);
            small = capital > 0 ? median_sure_height(words, blobs, lines[l], CASE_TELLING_SMALL, 1) : 0;
        }
        if (capital <= 0 || 100 * small > SMALL_UNDER_CAPITAL_PERCENT * capital)
            return 0;
        if (!in_capitals(words, blobs, words[w].left_in_line) && !in_capitals(words, blobs, words[w].right_in_line))
            return 0;
        std::vector<std::pair<int, char16_t>> members;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (t.size() != 1 || !dec_is_letter(t[0]))
                return 0;
            const char16_t twin = char16_t(dec_case_twin(t[0]));
            const sblob& B = blobs[b];
            if (!dec_is_small(t[0]) || !twin || !dec_permitted(charset, twin)
                || 100 * (B.rect.y1 - B.rect.y0) < TWIN_AT_CAPITAL_PERCENT * capital)
                return 0;
            members.emplace_back(b, twin);
        }
        if (members.size() < 2)
            return 0; // a lone letter (o, s) beside capitals may be a small word of its own
        for (auto [b, twin] : members)
            vek_dec_pproc_update_blob(std::u16string(1, twin), "TwinWordInCapitals", blobs[b], error);
        return 0;
    });
}

namespace
{
// Capitals of a word measured before its twin letters are judged against them.
constexpr size_t MIN_WORD_CAPITALS = 2;
// Latin capitals drawn as their small letters are, but larger.
constexpr std::u16string_view LATIN_SHAPE_TWINS = u"COSVWXZ";
} // namespace

int vek_dec_twin_letters_in_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                     const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    constexpr uint16_t UNMEASURED = BLOB_DROPCAP | BLOB_SUPERSCRIPT | BLOB_SUBSCRIPT;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        std::vector<int> capitals, twins;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string t = vek_dec_blob_text(B);
            if (t.size() != 1 || !dec_is_letter(t[0]))
                continue;
            const char16_t c = t[0];
            const char16_t capital = dec_is_small(c) ? char16_t(dec_case_twin(c)) : c;
            if (LATIN_SHAPE_TWINS.find(capital) != std::u16string_view::npos) {
                if (!(B.style & UNMEASURED))
                    twins.push_back(b);
            } else if (dec_is_small(c)) {
                return 0; // a small letter of its own shape: the word is no word of capitals
            } else if (CASE_TELLING_CAPITALS.find(c) != std::u16string_view::npos && B.alternatives[1] == 0
                       && !(B.style & UNMEASURED)) {
                capitals.push_back(B.rect.y1 - B.rect.y0);
            }
        }
        if (capitals.size() < MIN_WORD_CAPITALS || twins.empty())
            return 0;
        std::nth_element(capitals.begin(), capitals.begin() + ptrdiff_t(capitals.size() / 2), capitals.end());
        const int capital = capitals[capitals.size() / 2];
        for (int b : twins) {
            const char16_t c = vek_dec_blob_text(blobs[b])[0];
            const int rows = blobs[b].rect.y1 - blobs[b].rect.y0;
            const char16_t other = char16_t(dec_case_twin(c));
            const bool small = dec_is_small(c);
            if (!other || !dec_permitted(charset, other))
                continue;
            if ((small && 100 * rows >= TWIN_AT_CAPITAL_PERCENT * capital)
                || (!small && 100 * rows <= SMALL_UNDER_CAPITAL_PERCENT * capital))
                if (vek_dec_pproc_update_blob(std::u16string(1, other), "TwinLetterInCapitals", blobs[b], error) < 0)
                    return -1;
        }
        return 0;
    });
}

namespace {

// Capitals drawn as their small letters are, but larger (Latin C O S V W X Z, most of the
// Cyrillic alphabet): read alone on a line, nothing in their shapes tells their case.
constexpr std::u16string_view SHAPE_TWIN_CAPITALS = u"COSVWXZ"
    u"\u0412\u0413\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F\u0421\u0422\u0425\u0428"
    u"\u042A\u042B\u042C\u042D\u042E\u042F";
// Twins on a line before it is judged, and small letters measured on the line beside.
constexpr size_t MIN_TWINS = 2, MIN_SURE_SMALL = 1;
// The twins stand within this share (percent) of the small letters' height beside them.
constexpr int TWINS_AT_SMALL_PERCENT = 10;

// The small letters' height of line l, where its capitals, if it has them measured, stand clearly
// taller; 0 where it has none or cannot tell.
int small_height_of(const WordList& words, const BlobList& blobs, const LineList& lines, int l)
{
    if (!lines.live(l))
        return 0;
    const int small = median_sure_height(words, blobs, lines[l], CASE_TELLING_SMALL, MIN_SURE_SMALL);
    const int capital = median_sure_height(words, blobs, lines[l], CASE_TELLING_CAPITALS, 1);
    return small > 0 && (capital == 0 || 100 * small <= SMALL_UNDER_CAPITAL_PERCENT * capital) ? small : 0;
}

} // namespace

int vek_dec_twin_lines_at_the_small_height(const VekError* error, WordList& words, BlobList& blobs,
                                           const LineList& lines, const CellList& cells, const ZoneList& zones,
                                           const uint8_t* charset)
{
    std::vector<std::pair<int, char16_t>> changes;
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            std::vector<std::pair<int, char16_t>> members;
            std::vector<int> heights;
            bool twins = true;
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); twins && words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                int bg = blobs.slots();
                for (int b = words[w].leftmost_blob; twins && blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word) {
                    const std::u16string t = vek_dec_blob_text(blobs[b]);
                    const char16_t small = t.size() == 1 ? char16_t(dec_case_twin(t[0])) : 0;
                    twins = small && SHAPE_TWIN_CAPITALS.find(t[0]) != std::u16string_view::npos && dec_permitted(charset, small);
                    members.emplace_back(b, small);
                    heights.push_back(blobs[b].rect.y1 - blobs[b].rect.y0);
                }
            }
            if (!twins || members.size() < MIN_TWINS)
                continue;
            std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
            const int height = heights[heights.size() / 2];
            const auto at = [&](int small) {
                return small > 0 && 100 * std::abs(height - small) <= TWINS_AT_SMALL_PERCENT * small;
            };
            if (at(small_height_of(words, blobs, lines, lines[l].prev_in_parent))
                || at(small_height_of(words, blobs, lines, lines[l].next_in_parent)))
                changes.insert(changes.end(), members.begin(), members.end());
        }
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
    return read_blobs_as(changes, "TwinLineAtTheSmallHeight", blobs, error);
}

int vek_dec_twin_capitals_inside_sentences(const VekError* error, WordList& words, BlobList& blobs,
                                           const LineList& lines, const CellList& cells, const ZoneList& zones,
                                           const uint8_t* charset)
{
    // The first letter stands within this share (percent) of the height of the line's round small
    // letters (a, e: overshooting the x-height above and below as o, s, c do), and nearer it than
    // the capitals' height.
    constexpr int AT_SMALL_PERCENT = 12;
    constexpr std::u16string_view ROUND_SMALL = u"ae" u"\u0430\u0435";
    // Small letters measured on the line before their height is trusted.
    constexpr size_t MIN_SMALL = 3;
    // A word of twin capitals alone is judged from two letters: a lone one may be an initial.
    constexpr size_t MIN_TWIN_WORD = 2;
    // Marks that open a quoted or bracketed word before its first letter (a guillemet's chevrons
    // read as brackets: "{(").
    static constexpr std::u16string_view OPENING_MARKS = u"\u00AB\u201E\u201C\u2018\"'([{<";
    std::vector<std::pair<int, char16_t>> changes;
    int line = -1, small = 0, capital = 0;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != line) {
            line = l;
            small = small_height_of(words, blobs, lines, l) > 0
                ? median_sure_height(words, blobs, lines[l], ROUND_SMALL, MIN_SMALL)
                : 0;
            capital = median_sure_height(words, blobs, lines[l], CASE_TELLING_CAPITALS, 1);
        }
        if (small <= 0)
            return 0;
        // The word's blobs after its opening quotes or bracket («или»).
        int first = words[w].leftmost_blob;
        int guard = blobs.slots();
        const auto opening = [&](int b) {
            const std::u16string o = vek_dec_blob_text(blobs[b]);
            return !o.empty() && std::all_of(o.begin(), o.end(), [](char16_t c) {
                return OPENING_MARKS.find(c) != std::u16string_view::npos;
            });
        };
        while (blobs.live(first) && guard-- > 0 && opening(first))
            first = blobs[first].right_in_word;
        if (!blobs.live(first))
            return 0;
        const std::u16string t = vek_dec_blob_text(blobs[first]);
        if (t.size() != 1 || SHAPE_TWIN_CAPITALS.find(t[0]) == std::u16string_view::npos)
            return 0;
        const char16_t twin = char16_t(dec_case_twin(t[0]));
        if (!twin || !dec_permitted(charset, twin))
            return 0;
        // Small letters after it, up to the marks that end the word; or twin capitals alone.
        std::vector<std::pair<int, char16_t>> twins { { first, twin } };
        size_t letters = 0;
        bool marks = false;
        for (int b = blobs[first].right_in_word; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string bt = vek_dec_blob_text(blobs[b]);
            const char16_t smallTwin = bt.size() == 1 && !marks && SHAPE_TWIN_CAPITALS.find(bt[0]) != std::u16string_view::npos
                ? char16_t(dec_case_twin(bt[0]))
                : 0;
            if (smallTwin && letters == 0 && dec_permitted(charset, smallTwin)) {
                twins.emplace_back(b, smallTwin);
                continue;
            }
            for (char16_t c : bt) {
                if (dec_is_letter(c) && !marks && dec_is_small(c) && c != DEC_STROKE && twins.size() == 1)
                    ++letters;
                else if (dec_is_symbol(c) && c != DEC_REJECT)
                    marks = true;
                else
                    return 0;
            }
        }
        if (letters == 0 && twins.size() < MIN_TWIN_WORD)
            return 0;
        // Inside a sentence: the word before ends in a small letter or a comma.
        const std::u16string before = word_before(words, blobs, lines, l, w);
        if (before.empty() || !((dec_is_small(before.back()) && dec_is_letter(before.back())) || before.back() == u','))
            return 0;
        const auto atSmall = [&](int b) {
            const int rows = blobs[b].rect.y1 - blobs[b].rect.y0;
            return 100 * std::abs(rows - small) <= AT_SMALL_PERCENT * small && (capital == 0 || 2 * rows < small + capital);
        };
        if (std::all_of(twins.begin(), twins.end(), [&](const std::pair<int, char16_t>& m) { return atSmall(m.first); }))
            changes.insert(changes.end(), twins.begin(), twins.end());
        return 0;
    });
    if (walked < 0)
        return -1;
    return read_blobs_as(changes, "TwinCapitalInsideSentence", blobs, error);
}

int vek_dec_small_capitals_among_small_letters(const VekError* error, WordList& words, BlobList& blobs,
                                                const LineList& lines, const CellList& cells, const ZoneList& zones,
                                                const uint8_t* charset)
{
    constexpr uint16_t UNMEASURED = BLOB_DROPCAP | BLOB_SUPERSCRIPT | BLOB_SUBSCRIPT;
    // The capital stands within this share (percent) of the line's small letters' height.
    constexpr int AT_SMALL_PERCENT = 12;
    // Small letters measured on the line before their height is trusted.
    constexpr size_t MIN_SMALL = 3;
    std::vector<std::pair<int, char16_t>> changes;
    int line = -1, small = 0, tall = 0;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != line) {
            line = l;
            small = median_sure_height(words, blobs, lines[l], CASE_TELLING_SMALL, MIN_SMALL);
            // The capitals that stand clearly over the small letters: the face's small capitals
            // would pull a plain median down to the small height.
            const int clearlyOver = (100 * small + SMALL_UNDER_CAPITAL_PERCENT - 1) / SMALL_UNDER_CAPITAL_PERCENT;
            tall = small > 0 ? median_sure_height(words, blobs, lines[l], CASE_TELLING_CAPITALS, 1, clearlyOver) : 0;
        }
        if (small <= 0)
            return 0;
        // The word's capitals at the small height, and whether a small letter of its own shape
        // stands beside them (not o, s, ... nor the strokes i, j, l, which a small capital's
        // misreading may give): a word set all in small capitals keeps them.
        std::vector<std::pair<int, char16_t>> members;
        bool witness = false;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string t = vek_dec_blob_text(B);
            if (t.size() != 1)
                continue;
            const char16_t c = t[0];
            if (dec_is_letter(c) && dec_is_small(c) && c != DEC_STROKE && !dec_case_twin(c)
                && std::u16string_view(u"ijl").find(c) == std::u16string_view::npos)
                witness = true;
            if (c < u'A' || c > u'Z' || (B.style & UNMEASURED))
                continue;
            const int rows = B.rect.y1 - B.rect.y0;
            const char16_t lower = char16_t(c + 0x20);
            if (100 * std::abs(rows - small) <= AT_SMALL_PERCENT * small && (tall == 0 || 2 * rows < small + tall)
                && dec_permitted(charset, lower))
                members.emplace_back(b, lower);
        }
        if (witness)
            changes.insert(changes.end(), members.begin(), members.end());
        return 0;
    });
    if (walked < 0)
        return -1;
    return read_blobs_as(changes, "SmallCapitalAmongSmallLetters", blobs, error);
}

int vek_dec_inverted_exclamation(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                 const LineList& lines, const CellList& cells, const ZoneList& zones,
                                 const uint8_t* charset)
{
    constexpr int LANGUAGE_SPANISH = 4;
    constexpr char16_t INVERTED_EXCLAMATION = 0x00A1;
    if (!env || vek_lex_master_language(env) != LANGUAGE_SPANISH || !dec_permitted(charset, INVERTED_EXCLAMATION))
        return 0;
    int weight = 0, kind = 0, language = 0;
    const int known = vek_dec_lex_find(env, u"i", &weight, &kind, &language);
    if (known != 0)
        return known < 0 ? -1 : 0;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const word& W = words[w];
        if (!blobs.live(W.leftmost_blob) || W.leftmost_blob != W.rightmost_blob ||
            vek_dec_blob_text(blobs[W.leftmost_blob]) != u"i" || !words.live(W.right_in_line))
            return 0;
        const std::u16string next = word_text_of(words, blobs, W.right_in_line);
        if (next.empty() || !dec_is_letter(next.front()) || next.front() == DEC_STROKE)
            return 0;
        const std::u16string before = word_before(words, blobs, lines, l, w);
        if (before.empty() || std::u16string_view(u".!?:").find(before.back()) == std::u16string_view::npos)
            return 0;
        vek_dec_pproc_update_blob(std::u16string(1, INVERTED_EXCLAMATION), "InvertedExclamation",
                                  blobs[W.leftmost_blob], error);
        return 0;
    });
}

namespace {

// The letter of line `next` that a mark at `mark` stands just above: the mark's middle over the
// letter, the mark no wider than a letter and a half and, when its blob holds it alone
// (`markAlone`), no taller than a third of it, the gap
// between them under a quarter of the letter's height (an accent stands that close to its
// letter; an underscore of the line above stands a line's leading away from the next line's
// letters). -1 when there is none.
int letter_under_mark(const WordList& words, const BlobList& blobs, const ::line& next, const vek_rect& mark,
                      bool markAlone)
{
    const int middle = (mark.x0 + mark.x1) / 2;
    int wguard = words.slots();
    for (int w = next.leftmost_word(); words.live(w) && wguard-- > 0; w = words[w].right_in_line) {
        if (words[w].rect.x1 <= middle || words[w].rect.x0 > middle)
            continue;
        int bguard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && bguard-- > 0; b = blobs[b].right_in_word) {
            const vek_rect& r = blobs[b].rect;
            if (r.x0 > middle || r.x1 <= middle)
                continue;
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            const int height = r.y1 - r.y0, width = r.x1 - r.x0, gap = r.y0 - mark.y1;
            if (t.size() == 1 && dec_is_letter(t[0]) && !dec_is_digit(t[0]) && height > 0 &&
                2 * (mark.x1 - mark.x0) <= 3 * width && (!markAlone || 3 * (mark.y1 - mark.y0) <= height) &&
                gap >= 0 &&
                4 * gap < height)
                return b;
        }
    }
    return -1;
}

// Takes blob b out of word w (and the word out of its line when b was its only blob); the blob's
// slot is freed.
void drop_blob(LineList& lines, WordList& words, BlobList& blobs, int l, int w, int b)
{
    word& W = words[w];
    const sblob B = blobs[b];
    if (blobs.live(B.left_in_word))
        blobs[B.left_in_word].right_in_word = B.right_in_word;
    if (blobs.live(B.right_in_word)) {
        blobs[B.right_in_word].left_in_word = B.left_in_word;
        if (!blobs.live(B.left_in_word))
            blobs[B.right_in_word].spacing[0] = B.spacing[0]; // the word's gap before it
    }
    if (W.leftmost_blob == b)
        W.leftmost_blob = B.right_in_word;
    if (W.rightmost_blob == b)
        W.rightmost_blob = B.left_in_word;
    if (W.first_blob == b) {
        W.first_blob = B.next_in_word;
    } else {
        int guard = blobs.slots();
        for (int k = W.first_blob; blobs.live(k) && guard-- > 0; k = blobs[k].next_in_word)
            if (blobs[k].next_in_word == b) {
                blobs[k].next_in_word = B.next_in_word;
                break;
            }
    }
    blobs.remove(b);
    --W.nb_blobs;
    if (!blobs.live(W.leftmost_blob)) {
        ::line& L = lines[l];
        if (words.live(W.left_in_line))
            words[W.left_in_line].right_in_line = words[W.left_in_line].next_in_line = W.right_in_line;
        if (words.live(W.right_in_line))
            words[W.right_in_line].left_in_line = W.left_in_line;
        if (L.leftmost_word() == w)
            L.leftmost_word() = W.right_in_line;
        if (L.rightmost_word() == w)
            L.rightmost_word() = W.left_in_line;
        --L.nb_items;
        words.remove(w);
        return;
    }
    // The word's box is its blobs' again.
    bool first = true;
    int guard = blobs.slots();
    for (int k = W.leftmost_blob; blobs.live(k) && guard-- > 0; k = blobs[k].right_in_word) {
        const vek_rect& r = blobs[k].rect;
        if (first)
            W.rect = r, first = false;
        else
            W.rect = {std::min(W.rect.x0, r.x0), std::max(W.rect.x1, r.x1), std::min(W.rect.y0, r.y0),
                      std::max(W.rect.y1, r.y1)};
    }
}

// A blob of line `line`, word `word` chosen to go once the walk that chose it is over.
struct BlobDrop {
    int line, word, blob;
};

void drop_blobs(LineList& lines, WordList& words, BlobList& blobs, const std::vector<BlobDrop>& drops)
{
    for (const BlobDrop& d : drops)
        drop_blob(lines, words, blobs, d.line, d.word, d.blob);
}

// A guillemet's two chevrons read as two like marks, one blob each ("<<", "((", "{{"): the mark
// they make, 0 when they are none. A bracket or brace reaches past the capitals, a guillemet no
// higher than the small letters; its two chevrons are of one height, side by side, as close as a
// stroke is wide.
constexpr char16_t LEFT_GUILLEMET = u'\u00AB', RIGHT_GUILLEMET = u'\u00BB';
constexpr std::u16string_view OPENING_CHEVRONS = u"(<{", CLOSING_CHEVRONS = u")>}";
constexpr int HEIGHTS_NUM = 5, HEIGHTS_DEN = 4; // the taller chevron at most 5/4 of the other
constexpr int OVERLAP_NUM = 3, OVERLAP_DEN = 4; // rows shared: 3/4 of the shorter chevron at least
char16_t chevron_side(const std::u16string& t)
{
    if (t.size() != 1)
        return 0;
    if (OPENING_CHEVRONS.find(t[0]) != std::u16string_view::npos)
        return LEFT_GUILLEMET;
    return CLOSING_CHEVRONS.find(t[0]) != std::u16string_view::npos ? RIGHT_GUILLEMET : char16_t(0);
}
// The tallest a guillemet's chevron stands on a line: the small letters' height; where the line
// has too few small letters to measure it, a share of the capitals' height, else of the line's
// own (which holds any bracket of it whole).
constexpr int OF_CAPITALS_NUM = 3, OF_CAPITALS_DEN = 4;
constexpr int OF_LINE_NUM = 3, OF_LINE_DEN = 5;
int chevron_limit(const ::line& L)
{
    if (L.xheight > 0)
        return L.xheight;
    if (L.capheight > 0)
        return OF_CAPITALS_NUM * L.capheight / OF_CAPITALS_DEN;
    return OF_LINE_NUM * (L.rect.y1 - L.rect.y0) / OF_LINE_DEN;
}
// A closing guillemet's chevrons are read as commas too; a comma stands at most half the small
// letters' height, a chevron more than three fifths of it.
constexpr int COMMA_CHEVRON_NUM = 3, COMMA_CHEVRON_DEN = 5;
char16_t chevron_of(const sblob& b, int limit)
{
    const std::u16string t = vek_dec_blob_text(b);
    if (t == u",")
        return COMMA_CHEVRON_DEN * (b.rect.y1 - b.rect.y0) >= COMMA_CHEVRON_NUM * limit ? RIGHT_GUILLEMET : char16_t(0);
    return chevron_side(t);
}
// A guillemet read in one blob as its two chevrons ("<<", ",,"), no taller than the small letters:
// the mark, else 0.
char16_t guillemet_in(const sblob& b, int limit)
{
    const std::u16string t = vek_dec_blob_text(b);
    if (t.size() != 2 || t[0] != t[1] || b.rect.y1 - b.rect.y0 > limit)
        return 0;
    if (t[0] == u',')
        return COMMA_CHEVRON_DEN * (b.rect.y1 - b.rect.y0) >= COMMA_CHEVRON_NUM * limit ? RIGHT_GUILLEMET : char16_t(0);
    return chevron_side(t.substr(1));
}
// A low quotation mark's commas hang below the letters beside them in their word, a guillemet's
// chevrons stand on their base line: a mark whose foot is a quarter of its height or more below
// the foot of the nearest letter of its word (before it, else after it) hangs low.
bool hangs_below_letters(const BlobList& blobs, int b, const vek_rect& mark)
{
    for (const bool before : { true, false }) {
        int guard = blobs.slots();
        for (int k = before ? blobs[b].left_in_word : blobs[b].right_in_word; blobs.live(k) && guard-- > 0;
             k = before ? blobs[k].left_in_word : blobs[k].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[k]);
            if (t.empty() || !dec_is_letter(t[0]))
                continue;
            return 4 * (mark.y1 - blobs[k].rect.y1) >= mark.y1 - mark.y0;
        }
    }
    return false;
}
char16_t guillemet_of(const sblob& a, const sblob& b, int limit)
{
    const char16_t mark = chevron_of(a, limit);
    if (mark == 0 || chevron_of(b, limit) != mark)
        return 0;
    const int shorter = std::min(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
    const int taller = std::max(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
    const int shared = std::min(a.rect.y1, b.rect.y1) - std::max(a.rect.y0, b.rect.y0);
    const int narrower = std::min(a.rect.x1 - a.rect.x0, b.rect.x1 - b.rect.x0);
    if (shorter <= 0 || taller > limit || HEIGHTS_DEN * taller > HEIGHTS_NUM * shorter
        || OVERLAP_DEN * shared < OVERLAP_NUM * shorter || b.rect.x0 - a.rect.x1 > narrower)
        return 0;
    return mark;
}

} // namespace

namespace {

bool reads_hyphen(const sblob& b) { return b.alternatives[0] == u'-' && b.alternatives[1] == 0; }

// A bar: at least three times as long as thick.
bool bar_shaped(const sblob& b) { return 3 * (b.rect.y1 - b.rect.y0) <= b.rect.x1 - b.rect.x0; }

// A blob read as a hyphen and a figure after it.
bool reads_dash_and_figure(const sblob& b)
{
    const std::u16string t = vek_dec_blob_text(b);
    return t.size() == 2 && t[0] == u'-' && dec_is_digit(t[1]) && b.rect.valid();
}

// A blob read as a figure and a hyphen after it ("0-" of 10-43, the dash touching the 0).
bool reads_figure_and_dash(const sblob& b)
{
    const std::u16string t = vek_dec_blob_text(b);
    return t.size() == 2 && dec_is_digit(t[0]) && t[1] == u'-' && b.rect.valid();
}

bool reads_digit_alone(const BlobList& blobs, int b)
{
    if (!blobs.live(b))
        return false;
    const std::u16string t = vek_dec_blob_text(blobs[b]);
    return t.size() == 1 && dec_is_digit(t[0]);
}

// The median width of line l's blobs read as one figure, 0 without any.
int median_figure_width(const WordList& words, const BlobList& blobs, const LineList& lines, int l)
{
    std::vector<int> widths;
    int guard = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
        int inner = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && inner-- > 0; b = blobs[b].right_in_word)
            if (reads_digit_alone(blobs, b) && blobs[b].rect.valid())
                widths.push_back(blobs[b].rect.x1 - blobs[b].rect.x0);
    }
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2), widths.end());
    return widths[widths.size() / 2];
}

bool reads_letter(const BlobList& blobs, int b)
{
    if (!blobs.live(b))
        return false;
    const std::u16string t = vek_dec_blob_text(blobs[b]);
    return !t.empty() && dec_is_letter(t.front()) && !dec_is_digit(t.front());
}

} // namespace

int vek_dec_en_dashes(const VekError* error, const WordList& words, BlobList& blobs, const LineList& lines,
                      const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    // An en dash is half again a hyphen's length or longer (Times and Helvetica draw it nearly
    // twice as long) and shorter than an em dash's three times; the gap a word space leaves is
    // at least half a hyphen's length, where a digit's side bearing beside a dash is far less.
    constexpr int EN_DASH_NUM = 3, EN_DASH_DEN = 2, EM_DASH_IN_HYPHENS = 3, SPACE_GAP_IN_HYPHEN = 2;
    // A fixed-pitch face draws its en dash as long as its hyphen, its em dash a fifth longer or
    // more (Courier: 0.45 and 0.55 of an em), each within one cell.
    constexpr int FIXED_EM_DASH_NUM = 6, FIXED_EM_DASH_DEN = 5;
    constexpr size_t MEASURED_HYPHENS = 1;
    constexpr char16_t EN_DASH = 0x2013, EM_DASH = 0x2014;
    // The languages' character sets leave the dashes out: a page that may hold hyphens may hold
    // their longer form.
    if (!dec_permitted(charset, EN_DASH) && !dec_permitted(charset, u'-'))
        return 0;
    // A page set in a fixed pitch: more than half of its lines of some length (a short line, a page
    // number between dashes, a table's cell of digits, spaces its few characters evenly in any face).
    constexpr int LONG_LINE_BLOBS = 10;
    int longLines = 0, fixedLines = 0;
    std::vector<int> xheights;
    for (int l : vek_dec_page_lines(zones, cells, lines)) {
        int n = 0, guard = words.slots();
        for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
            n += words[w].nb_blobs;
        if (n < LONG_LINE_BLOBS)
            continue;
        ++longLines, fixedLines += lines[l].pitch > 0;
        if (lines[l].xheight > 0)
            xheights.push_back(lines[l].xheight);
    }
    const bool fixed = 2 * fixedLines > longLines;
    std::vector<int> hyphenLengths, bars, fixedBars;
    // A dash between two numbers joined in one blob with the figure after it ("16-40" cut as 1, 6,
    // -4, 0: an en dash reaches the 4's slant) or before it ("10-43" cut as 1, 0-, 4, 3), with the
    // dash's length: the blob's width but the line's figures'.
    std::vector<std::pair<int, int>> joinedBars;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            if (!fixed && reads_dash_and_figure(B) && reads_digit_alone(blobs, B.left_in_word)) {
                if (const int figure = median_figure_width(words, blobs, lines, l); figure > 0)
                    joinedBars.emplace_back(b, B.rect.x1 - B.rect.x0 - figure);
                continue;
            }
            // So is one joined with the figure before it, a figure after it.
            if (!fixed && reads_figure_and_dash(B) && reads_digit_alone(blobs, B.right_in_word)) {
                if (const int figure = median_figure_width(words, blobs, lines, l); figure > 0)
                    joinedBars.emplace_back(b, B.rect.x1 - B.rect.x0 - figure);
                continue;
            }
            if (!reads_hyphen(B) || !bar_shaped(B))
                continue;
            const int left = B.left_in_word, right = B.right_in_word;
            const bool besideLetter = reads_letter(blobs, left) || reads_letter(blobs, right);
            if (besideLetter)
                hyphenLengths.push_back(B.rect.x1 - B.rect.x0);
            if (fixed)
                fixedBars.push_back(b);
            else if (!besideLetter)
                bars.push_back(b);
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    if (bars.empty() && fixedBars.empty() && joinedBars.empty())
        return 0;
    // Without a hyphen beside letters, a proportional face's hyphen is measured by its small
    // letters: at most two thirds of their height long (a Helvetica's under half), where its en
    // dash is about their height; the hyphen taken is a little over that, so that a bar of five
    // sixths of their height is an en dash.
    constexpr int FALLBACK_HYPHEN_NUM = 5, FALLBACK_HYPHEN_DEN = 9;
    int hyphen = 0;
    if (hyphenLengths.size() >= MEASURED_HYPHENS) {
        std::nth_element(hyphenLengths.begin(), hyphenLengths.begin() + ptrdiff_t(hyphenLengths.size() / 2),
                         hyphenLengths.end());
        hyphen = hyphenLengths[hyphenLengths.size() / 2];
    } else if (!fixed && !xheights.empty()) {
        std::nth_element(xheights.begin(), xheights.begin() + ptrdiff_t(xheights.size() / 2), xheights.end());
        hyphen = FALLBACK_HYPHEN_NUM * xheights[xheights.size() / 2] / FALLBACK_HYPHEN_DEN;
    }
    if (hyphen <= 0)
        return 0;
    for (int b : fixedBars) {
        if (FIXED_EM_DASH_DEN * (blobs[b].rect.x1 - blobs[b].rect.x0) >= FIXED_EM_DASH_NUM * hyphen
            && vek_dec_pproc_update_blob(std::u16string(1, EM_DASH), "FixedPitchEmDash", blobs[b], error) < 0)
            return -1;
    }
    for (const auto& [b, length] : joinedBars) {
        if (EN_DASH_DEN * length < EN_DASH_NUM * hyphen || length >= EM_DASH_IN_HYPHENS * hyphen)
            continue;
        std::u16string text = vek_dec_blob_text(blobs[b]);
        text[text[0] == u'-' ? 0 : 1] = EN_DASH;
        if (vek_dec_pproc_update_blob(text, "EnDash", blobs[b], error) < 0)
            return -1;
    }
    for (int b : bars) {
        sblob& B = blobs[b];
        const int length = B.rect.x1 - B.rect.x0;
        if (EN_DASH_DEN * length < EN_DASH_NUM * hyphen || length >= EM_DASH_IN_HYPHENS * hyphen)
            continue;
        const auto spaced = [&](int x0, int x1) { return SPACE_GAP_IN_HYPHEN * (x1 - x0) >= hyphen; };
        const int left = B.left_in_word, right = B.right_in_word;
        std::u16string text(1, EN_DASH);
        if (blobs.live(left) && spaced(blobs[left].rect.x1, B.rect.x0))
            text.insert(text.begin(), u' ');
        if (vek_dec_pproc_update_blob(text, "EnDash", B, error) < 0)
            return -1;
        // The space after the dash goes before the digit it parts from it.
        if (blobs.live(right) && spaced(B.rect.x1, blobs[right].rect.x0) &&
            vek_dec_pproc_update_blob(u' ' + vek_dec_blob_text(blobs[right]), "EnDash", blobs[right], error) < 0)
            return -1;
    }
    return 0;
}

namespace
{

// Every blob of the page's words read as the degree sign becomes `text` where `beside` says so of
// the blob left or right of it in its word (`beside(ring, neighbour)`, the neighbour maybe dead).
template <class Beside>
int rings_read_as(const VekError* error, const WordList& words, BlobList& blobs, const LineList& lines,
                  const CellList& cells, const ZoneList& zones, const char16_t* text, const char* rule,
                  const Beside& beside)
{
    constexpr char16_t DEGREE_RING = 0x00B0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            if (vek_dec_blob_text(B) != std::u16string(1, DEGREE_RING) || !B.rect.valid())
                continue;
            if ((beside(B, B.left_in_word) || beside(B, B.right_in_word))
                && vek_dec_pproc_update_blob(text, rule, B, error) < 0)
                return -1;
        }
        return 0;
    });
}

} // namespace

int vek_dec_figures_read_as_rings(const VekError* error, const WordList& words, BlobList& blobs,
                                  const LineList& lines, const CellList& cells, const ZoneList& zones,
                                  const uint8_t* charset)
{
    // A degree sign is a small ring raised to the figures' tops, under half their height; a zero
    // is as tall as the figures and stands on their base line (in 8ths of the figure's height).
    constexpr int AS_TALL_NUM = 4, AS_TALL_DEN = 5, FOOT_OFF = 1, FOOT_DEN = 8;
    if (!dec_permitted(charset, u'0'))
        return 0;
    // A figure after a dash may carry the word space the dash pass put before it.
    const auto zero_beside = [&](const sblob& B, int k) {
        if (!blobs.live(k) || !blobs[k].rect.valid())
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[k]);
        if (t.empty() || !dec_is_digit(t.back()) || t.size() > (t.front() == u' ' ? 2u : 1u))
            return false;
        const vek_rect& f = blobs[k].rect;
        const int height = f.y1 - f.y0;
        return height > 0 && AS_TALL_DEN * (B.rect.y1 - B.rect.y0) >= AS_TALL_NUM * height
               && FOOT_DEN * std::abs(B.rect.y1 - f.y1) <= FOOT_OFF * height;
    };
    return rings_read_as(error, words, blobs, lines, cells, zones, u"0", "FigureReadAsRing", zero_beside);
}

int vek_dec_letters_read_as_rings(const VekError* error, const WordList& words, BlobList& blobs,
                                  const LineList& lines, const CellList& cells, const ZoneList& zones,
                                  const uint8_t* charset)
{
    // A degree sign is raised to the tops of the letters beside it; an o stands on their base line
    // (within an eighth of the letter's height) and is a third of its height at least. Beside a
    // tall letter (a capital, an ascender) an o is under nine tenths of its height (AvantGarde's
    // large x-height near four fifths): a ring as tall is a capital the shapes missed (O, D).
    constexpr int FOOT_OFF = 1, FOOT_DEN = 8, LEAST_NUM = 1, LEAST_DEN = 3, TALL_NUM = 9, TALL_DEN = 10;
    constexpr std::u16string_view DESCENDERS = u"gjpqy", ASCENDERS = u"bdfhklt";
    if (!dec_permitted(charset, u'o'))
        return 0;
    // A letter of the word beside it whose foot is on the base line.
    const auto o_beside = [&](const sblob& B, int k) {
        if (!blobs.live(k) || !blobs[k].rect.valid())
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[k]);
        if (t.size() != 1 || !dec_is_letter(t[0]) || dec_is_digit(t[0])
            || DESCENDERS.find(t[0]) != std::u16string_view::npos)
            return false;
        const vek_rect& f = blobs[k].rect;
        const int height = f.y1 - f.y0, ring = B.rect.y1 - B.rect.y0;
        const bool tall = dec_is_capital(t[0]) || ASCENDERS.find(t[0]) != std::u16string_view::npos;
        return height > 0 && LEAST_DEN * ring >= LEAST_NUM * height
               && FOOT_DEN * std::abs(B.rect.y1 - f.y1) <= FOOT_OFF * height
               && (!tall || TALL_DEN * ring < TALL_NUM * height);
    };
    return rings_read_as(error, words, blobs, lines, cells, zones, u"o", "LetterReadAsRing", o_beside);
}

namespace
{

// The median top of the blobs of line l read as one letter of the x-height alone (a, c, e, m, n,
// o, ...); -1 when it holds none.
int small_letters_top(const WordList& words, const BlobList& blobs, const LineList& lines, int l)
{
    static constexpr std::u16string_view SMALL = u"acemnorsuvwxz";
    std::vector<int> tops;
    int guard = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
        int inner = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && inner-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (t.size() == 1 && SMALL.find(t[0]) != std::u16string_view::npos && blobs[b].rect.valid())
                tops.push_back(blobs[b].rect.y0);
        }
    }
    if (tops.empty())
        return -1;
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    return tops[tops.size() / 2];
}

} // namespace

int vek_dec_dot_beside_joined_stem(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    // The joined readings and the letters they stand for, the i first.
    static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> JOINED = {
        {{u"m", u"in"}, {u"rn", u"in"}, {u"rt", u"it"}}};
    // The letters that carry a dot or a mark as high of their own, and f and l, which a misread
    // i may stand for: a blob holding one may own the dot.
    static constexpr std::u16string_view DOTTED = u"ijfl\u00ec\u00ed\u00ee\u00ef";
    struct Mend {
        int line, word, blob, dot;
        std::u16string text;
    };
    std::vector<Mend> mends; // decided on the readings as they were
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int smallTop = -2; // measured when first needed
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            if (!B.rect.valid() || text.empty() || text.find_first_of(DOTTED) != std::u16string::npos)
                continue;
            // The one joined reading of the blob; a blob of more letters holds it at its start or end.
            size_t at = std::u16string::npos;
            const std::pair<std::u16string_view, std::u16string_view>* joined = nullptr;
            for (const auto& j : JOINED) {
                const size_t k = text.find(j.first);
                if (k != std::u16string::npos && (k == 0 || k + j.first.size() == text.size())
                    && text.find(j.first, k + 1) == std::u16string::npos && !joined)
                    at = k, joined = &j;
            }
            if (!joined)
                continue;
            if (!std::all_of(joined->second.begin(), joined->second.end(), [&](char16_t c) { return dec_permitted(charset, c); }))
                continue;
            const int width = B.rect.x1 - B.rect.x0, height = B.rect.y1 - B.rect.y0;
            // Where the joined letters stand, each letter of the blob given an equal share, and
            // their top: the blob's own where they are all of it, else the line's small letters'.
            const int n = int(text.size());
            const int x0 = B.rect.x0 + width * int(at) / n, x1 = B.rect.x0 + width * int(at + joined->first.size()) / n;
            int top = B.rect.y0;
            if (n > int(joined->first.size())) {
                if (smallTop == -2)
                    smallTop = small_letters_top(words, blobs, lines, l);
                if (smallTop < 0)
                    continue;
                top = smallTop;
            }
            for (const int d : {B.left_in_word, B.right_in_word}) {
                if (!blobs.live(d) || !blobs[d].rect.valid())
                    continue;
                const vek_rect& D = blobs[d].rect;
                const std::u16string mark = vek_dec_blob_text(blobs[d]);
                // A dot's size (a third of the joined letters' width and of the blob's height at
                // most), above the joined letters' top with a clear row between, its middle over
                // their first third, a letter's share of slack before it (a raised mark after the
                // letters stands past their middle).
                constexpr int DOT_PARTS = 3;
                const int middle = (D.x0 + D.x1) / 2, share = width / n;
                if (mark.size() != 1 || dec_is_letter(mark[0]) || dec_is_digit(mark[0])
                    || DOT_PARTS * (D.x1 - D.x0) > x1 - x0 || DOT_PARTS * (D.y1 - D.y0) > height || D.y1 >= top
                    || middle < x0 - (n > 1 ? share : 0) || DOT_PARTS * (middle - x0) > x1 - x0)
                    continue;
                mends.push_back({l, w, b, d,
                                 text.substr(0, at) + std::u16string(joined->second) + text.substr(at + joined->first.size())});
                break;
            }
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const Mend& m : mends) {
        if (!blobs.live(m.blob) || !blobs.live(m.dot))
            continue;
        if (vek_dec_pproc_update_blob(m.text, "DotBesideJoinedStem", blobs[m.blob], error) < 0)
            return -1;
        log_forced(error, "DotBesideJoinedStem", blobs[m.dot], vek_dec_blob_text(blobs[m.dot]), u"");
        drop_blob(lines, words, blobs, m.line, m.word, m.dot);
        words[m.word].lexicon = 0;
    }
    return 0;
}

namespace
{

// Whether the lexicon knows word w's letters, blob `without` left out and the marks at the word's
// ends aside: a word it does not know stays in doubt with the mark, for the re-reading to judge.
bool known_without(const stt_lexenv* env, const word& W, const BlobList& blobs, int without)
{
    std::u16string text;
    int guard = blobs.slots();
    for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        if (b != without)
            text += vek_dec_blob_text(blobs[b]);
    const auto letter = [](char16_t c) { return dec_is_letter(c); };
    const auto a = std::find_if(text.begin(), text.end(), letter);
    const auto z = std::find_if(text.rbegin(), text.rend(), letter).base();
    if (a >= z || !std::all_of(a, z, letter))
        return false;
    std::u16string letters(a, z);
    int weight = 0, kind = 0, language = -1;
    if (vek_dec_lex_find(env, letters, &weight, &kind, &language) > 0)
        return true;
    // A sentence's first word, which the lexicon holds in small letters.
    const char16_t first = letters[0];
    if (!((first >= u'A' && first <= u'Z') || (first >= 0xC0 && first <= 0xDE && first != 0xD7)))
        return false;
    letters[0] = char16_t(first + 0x20);
    return vek_dec_lex_find(env, letters, &weight, &kind, &language) > 0;
}

} // namespace

int vek_dec_dot_of_joined_i(const VekError* error, const stt_lexenv* env, LineList& lines, WordList& words,
                            BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!env)
        return 0;
    // The marks an i's dot is read as, a rejected blob among them; the dotted letters that lose it.
    static constexpr char16_t DOT_READINGS[] = {u'\'', u'\u2019', u'\u2018', u'`', u'\u00B4', u'.', u'\u00B7', DEC_REJECT, 0};
    static constexpr std::u16string_view DOTTED = u"ij";
    // A dot's sides: no side over half as long again as the other, three of them at most as tall
    // as the blob under it.
    constexpr int SQUARE_NUM = 3, SQUARE_DEN = 2, DOT_PARTS = 3;
    struct Drop {
        int line, word, blob, dot;
    };
    std::vector<Drop> drops;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int smallTop = -2; // measured when first needed
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            if (!B.rect.valid() || text.size() < 2 || text.find_first_of(DOTTED) == std::u16string::npos)
                continue;
            const int n = int(text.size()), width = B.rect.x1 - B.rect.x0, height = B.rect.y1 - B.rect.y0;
            for (const int d : {B.left_in_word, B.right_in_word}) {
                if (!blobs.live(d) || !blobs[d].rect.valid())
                    continue;
                const vek_rect& D = blobs[d].rect;
                const std::u16string mark = vek_dec_blob_text(blobs[d]);
                const int dw = D.x1 - D.x0, dh = D.y1 - D.y0;
                if (mark.size() != 1 || std::u16string_view(DOT_READINGS).find(mark[0]) == std::u16string_view::npos
                    || dw <= 0 || dh <= 0
                    || SQUARE_DEN * std::max(dw, dh) > SQUARE_NUM * std::min(dw, dh)
                    || DOT_PARTS * std::max(dw, dh) > height)
                    continue;
                // Over the share of a dotted letter, each letter of the blob given an equal one.
                const int middle = (D.x0 + D.x1) / 2;
                const int k = n * (middle - B.rect.x0) / std::max(width, 1);
                if (middle < B.rect.x0 || k >= n || DOTTED.find(text[size_t(k)]) == std::u16string_view::npos)
                    continue;
                if (smallTop == -2)
                    smallTop = small_letters_top(words, blobs, lines, l);
                if (smallTop < 0 || D.y1 > smallTop || !known_without(env, words[w], blobs, d))
                    continue;
                drops.push_back({l, w, b, d});
            }
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const Drop& d : drops) {
        if (!blobs.live(d.dot) || !blobs.live(d.blob))
            continue;
        log_forced(error, "DotOfJoinedI", blobs[d.dot], vek_dec_blob_text(blobs[d.dot]), u"");
        // The blob takes in its dot's box: what reads the blob's box again sees the whole letter.
        vek_rect& r = blobs[d.blob].rect;
        const vek_rect& q = blobs[d.dot].rect;
        r = {std::min(r.x0, q.x0), std::max(r.x1, q.x1), std::min(r.y0, q.y0), std::max(r.y1, q.y1)};
        drop_blob(lines, words, blobs, d.line, d.word, d.dot);
        words[d.word].lexicon = 0;
    }
    return 0;
}

int vek_dec_stem_at_small_height(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                 const LineList& lines, const CellList& cells, const ZoneList& zones,
                                 const uint8_t* charset)
{
    if (!env || !dec_permitted(charset, u'i'))
        return 0;
    // Letters of the x-height alone, whose top is the small letters' top.
    static constexpr std::u16string_view SMALL = u"acemnorsuvwxz";
    // The slack about the small letter's top and foot, in parts of its height.
    constexpr int SLACK_PARTS = 8;
    const auto small_letter = [&](int b) {
        if (!blobs.live(b) || !blobs[b].rect.valid())
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        return t.size() == 1 && SMALL.find(t[0]) != std::u16string_view::npos;
    };
    struct Mend {
        int word, blob;
    };
    std::vector<Mend> mends;
    const int walked = each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            if (!B.rect.valid() || (text != u"I" && text != u"l"))
                continue;
            const int n = small_letter(B.right_in_word) ? B.right_in_word : small_letter(B.left_in_word) ? B.left_in_word : -1;
            if (n < 0)
                continue;
            const vek_rect& S = blobs[n].rect;
            const int h = S.y1 - S.y0;
            if (h <= 0 || SLACK_PARTS * (S.y0 - B.rect.y0) > h || SLACK_PARTS * std::abs(B.rect.y1 - S.y1) > h)
                continue;
            std::u16string spelled;
            int inner = blobs.slots();
            for (int c = words[w].leftmost_blob; blobs.live(c) && inner-- > 0; c = blobs[c].right_in_word)
                if (c == b)
                    spelled.push_back(u'i');
                else
                    spelled.append(vek_dec_blob_text(blobs[c]));
            const auto letter = [](char16_t c) { return dec_is_letter(c); };
            const auto a = std::find_if(spelled.begin(), spelled.end(), letter);
            const auto z = std::find_if(spelled.rbegin(), spelled.rend(), letter).base();
            if (a >= z || !std::all_of(a, z, letter))
                continue;
            int weight = 0, kind = 0, language = -1;
            const int known = vek_dec_lex_find(env, std::u16string(a, z), &weight, &kind, &language);
            if (known < 0)
                return -1;
            if (known > 0)
                mends.push_back({w, b});
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const Mend& m : mends) {
        if (vek_dec_pproc_update_blob(u"i", "StemAtSmallHeight", blobs[m.blob], error) < 0)
            return -1;
        words[m.word].lexicon = 0;
    }
    return 0;
}

int vek_dec_marks_of_the_line_below(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                    const CellList& cells, const ZoneList& zones)
{
    std::vector<BlobDrop> drops;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const ::line& L = lines[l];
        if (!lines.live(L.next_in_parent))
            return 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            // The mark alone, or first in one blob with the line's own comma or period that it
            // touches ("_,"); in the lower half of its line: an underscore's place, and a mark's of
            // the line below.
            const std::u16string text = vek_dec_blob_text(B);
            const std::u16string rest = text.empty() ? text : text.substr(1);
            if (text.empty() || text[0] != u'_' || rest.size() > 1 ||
                (!rest.empty() && std::u16string_view(u",.;:").find(rest[0]) == std::u16string_view::npos) ||
                2 * B.rect.y0 < L.rect.y0 + L.rect.y1)
                continue;
            if (letter_under_mark(words, blobs, lines[L.next_in_parent], B.rect, rest.empty()) < 0)
                continue;
            if (rest.empty()) {
                log_forced(error, "MarkOfTheLineBelow", B, text, rest);
                drops.push_back({l, w, b});
            } else if (vek_dec_pproc_update_blob(rest, "MarkOfTheLineBelow", B, error) < 0) {
                return -1;
            }
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    drop_blobs(lines, words, blobs, drops);
    return 0;
}

namespace {
bool ticks_of_one_mark(const sblob& a, const sblob& b, bool (*tick)(char16_t));
bool comma_tick(char16_t c) { return c == u','; }
int letters_base(const WordList& words, const BlobList& blobs, int w, int least);

// Whether `mark` hangs a quarter of its height below the base line of word w's letters (their
// median foot): a round capital beside it (S, O) dips under the line, and the low mark's commas
// of a light face hang only a little below it ((„SPARSE“)).
bool hangs_below_base(const WordList& words, const BlobList& blobs, int w, const vek_rect& mark)
{
    const int base = letters_base(words, blobs, w, 1);
    return base >= 0 && 4 * (mark.y1 - base) >= mark.y1 - mark.y0;
}
} // namespace

int vek_dec_convert_quotation(const uint8_t* charset, const VekError* error, const stt_lexenv* env,
                              LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                              const ZoneList& zones)
{
    if (!vek_dec_has_quotation_mark_low(vek_lex_master_language(env)))
        return 0;
    const uint16_t mark = dec_permitted(charset, LOW_QUOTE) ? LOW_QUOTE : dec_permitted(charset, u'"') ? u'"' : 0;
    if (mark == 0)
        return 0;
    std::vector<BlobDrop> drops;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const ::line& L = lines[l];
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string sol = vek_dec_blob_text(blobs[b]);
            // Two commas side by side opening a word (or after its opening bracket), before more
            // than a mark: the low mark's two strokes, cut apart. No word opens with commas.
            const int second = blobs[b].right_in_word;
            const int before = blobs[b].left_in_word;
            const std::u16string opener = blobs.live(before) ? vek_dec_blob_text(blobs[before]) : std::u16string();
            if (opener.empty() || opener == u"(" || opener == u"[") {
                const int after = blobs.live(second) ? blobs[second].right_in_word : -1;
                const std::u16string rest = blobs.live(after) ? vek_dec_blob_text(blobs[after]) : std::u16string();
                // Hanging below the letters: a guillemet's chevrons read as commas stand on the base line.
                if (!rest.empty() && rest[0] != u',' && rest[0] != u'.' && ticks_of_one_mark(blobs[b], blobs[second], comma_tick)
                    && (hangs_below_letters(blobs, b, blobs[b].rect) || hangs_below_base(words, blobs, w, blobs[b].rect))) {
                    if (vek_dec_pproc_update_blob(std::u16string(1, char16_t(mark)), "ConvertQuotationMark", blobs[b], error) < 0)
                        return -1;
                    vek_rect& r = blobs[b].rect;
                    const vek_rect& q = blobs[second].rect;
                    r = { std::min(r.x0, q.x0), std::max(r.x1, q.x1), std::min(r.y0, q.y0), std::max(r.y1, q.y1) };
                    drops.push_back({ l, w, second });
                    b = second;
                    continue;
                }
            }
            if (sol.size() != 2 || !std::all_of(sol.begin(), sol.end(), [](char16_t c) { return c == u',' || c == u'.'; }))
                continue;
            int left = blobs[b].left_in_word;
            if (!blobs.live(left))
                left = last_blob_of(words, words.live(words[w].left_in_line) ? words[w].left_in_line : L.rightmost_word());
            if (!blobs.live(left) || ends_in_symbol(vek_dec_blob_text(blobs[left])))
                return 0;
            int right = blobs[b].right_in_word;
            if (!blobs.live(right))
                right = first_blob_of(words, words.live(words[w].right_in_line) ? words[w].right_in_line : L.leftmost_word());
            if (!blobs.live(right))
                return 0;
            const std::u16string next = vek_dec_blob_text(blobs[right]);
            if (next.empty() || all_symbols(next))
                return 0;
            vek_dec_pproc_update_blob(std::u16string(1, char16_t(mark)), "ConvertQuotationMark", blobs[b], error);
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    drop_blobs(lines, words, blobs, drops);
    return 0;
}

int vek_dec_right_quotation(const VekError* error, const stt_lexenv* env, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    // The language's own mark, whatever the page's character set: the classic sets hold “ alone.
    if (!vek_dec_has_right_quotation_marks(vek_lex_master_language(env)))
        return 0;
    const std::u16string left(1, char16_t(HIGH_QUOTE)), right(1, char16_t(RIGHT_QUOTE)), low(1, char16_t(LOW_QUOTE));
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            // Two commas in one blob (or the low mark) before a word's letters or after them:
            // the mark's two strokes, which the language sets high.
            const bool commas = text == u",," || text == low;
            const bool opens = commas && !blobs.live(B.left_in_word) && blobs.live(B.right_in_word)
                && !all_symbols(vek_dec_blob_text(blobs[B.right_in_word]));
            const bool closes = commas && !blobs.live(B.right_in_word) && blobs.live(B.left_in_word)
                && !ends_in_symbol(vek_dec_blob_text(blobs[B.left_in_word]));
            if ((text == left || opens || closes)
                && vek_dec_pproc_update_blob(right, "RightQuotation", blobs[b], error) < 0)
                return -1;
        }
        return 0;
    });
}

int vek_dec_pair_low_quotation(const uint8_t* charset, const VekError* error, const stt_lexenv* env,
    const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!vek_dec_has_quotation_mark_low(vek_lex_master_language(env)) || !dec_permitted(charset, HIGH_QUOTE)
        || !dec_permitted(charset, LOW_QUOTE))
        return 0;
    const std::u16string low(1, char16_t(LOW_QUOTE)), high(1, char16_t(HIGH_QUOTE));
    const auto opening = [&](const std::u16string& t) { return t == low || t == u",,"; };
    const auto closing = [](const std::u16string& t) {
        return t == u"\"" || t == u"\u201E" || t == u",," || t == u"\u00AB" || t == u"\u201D";
    };
    int openLine = -1; // the line whose quotation is open, -1 for none
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            const bool first = b == words[w].leftmost_blob;
            if (first && opening(text) && blobs.live(B.right_in_word)) {
                openLine = l;
                if (text != low && vek_dec_pproc_update_blob(low, "OpenLowQuotation", B, error) < 0)
                    return -1;
            } else if (!first && openLine == l && closing(text)) {
                openLine = -1;
                if (vek_dec_pproc_update_blob(high, "CloseLowQuotation", B, error) < 0)
                    return -1;
            }
        }
        return 0;
    });
}

namespace
{

bool is_stroke(char16_t c) { return c == u'l' || c == u'I' || c == u'1' || c == u'|'; }

constexpr char16_t GENERAL_PUNCTUATION_FIRST = 0x2000, GENERAL_PUNCTUATION_LAST = 0x206F;

// The median bottom of a word's letters at least `least` rows high, -1 without.
int letters_base(const WordList& words, const BlobList& blobs, int w, int least)
{
    std::vector<int> bottoms;
    int guard = blobs.slots();
    for (int b = words.live(w) ? words[w].leftmost_blob : -1; blobs.live(b) && guard-- > 0;
         b = blobs[b].right_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        // The general punctuation (quotation marks, dashes) lies past the case table, where the
        // letters of other scripts count: no letter here.
        const bool punctuation = !t.empty() && t[0] >= GENERAL_PUNCTUATION_FIRST && t[0] <= GENERAL_PUNCTUATION_LAST;
        if (!t.empty() && dec_is_letter(t[0]) && !punctuation && blobs[b].rect.y1 - blobs[b].rect.y0 >= least)
            bottoms.push_back(blobs[b].rect.y1);
    }
    if (bottoms.empty())
        return -1;
    std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
    return bottoms[bottoms.size() / 2];
}

// The base line near word w: the higher of the bottoms of its own letters and of the nearest
// words with letters before and after it on the line, -1 without.
int base_near(const WordList& words, const BlobList& blobs, int w, int least)
{
    int base = letters_base(words, blobs, w, least);
    for (const bool before : { true, false }) {
        int side = -1, walk = words.slots();
        for (int n = before ? words[w].left_in_line : words[w].right_in_line; words.live(n) && side < 0 && walk-- > 0;
             n = before ? words[n].left_in_line : words[n].right_in_line)
            side = letters_base(words, blobs, n, least);
        if (side >= 0)
            base = base < 0 ? side : std::min(base, side);
    }
    return base;
}

} // namespace

int vek_dec_bracket_read_as_colon(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!dec_permitted(charset, u'('))
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        // The blob whose reading ends in a stroke and a colon, with a letter after it, before a
        // closing bracket and after no opening one.
        int candidate = -1, guard = blobs.slots();
        bool letterAfter = false;
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (t.find_first_of(u"([{") != std::u16string::npos)
                return 0;
            if (t.find(u')') != std::u16string::npos) {
                if (candidate < 0 || !letterAfter)
                    return 0;
                std::u16string text = vek_dec_blob_text(blobs[candidate]);
                text.replace(text.size() - 2, 2, u"(");
                return vek_dec_pproc_update_blob(text, "BracketReadAsColon", blobs[candidate], error);
            }
            const size_t n = t.size();
            if (n >= 2 && t[n - 1] == u':' && is_stroke(t[n - 2]))
                candidate = b, letterAfter = false;
            else if (candidate >= 0 && !t.empty() && (dec_is_letter(t[0]) || (t[0] >= u'0' && t[0] <= u'9')))
                letterAfter = true;
        }
        return 0;
    });
}

int vek_dec_raised_strokes_quotation(const uint8_t* charset, const VekError* error, const LineList& lines,
    WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    // Where the language closes with U+201C (German, after a low opening mark), that one.
    constexpr char16_t HIGH_SIX = 0x201C, HIGH_NINE = 0x201D;
    const bool six = dec_permitted(charset, HIGH_SIX), nine = dec_permitted(charset, HIGH_NINE);
    if (!six && !nine)
        return 0;
    const char16_t OPENING = six ? HIGH_SIX : HIGH_NINE, CLOSING = nine ? HIGH_NINE : HIGH_SIX;
    struct Mark {
        int blob;
        char16_t c;
    };
    std::vector<Mark> marks;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int xheight = lines[l].xheight;
        const word& W = words[w];
        if (xheight <= 0)
            return 0;
        // Two strokes at the word's ends; two commas anywhere (a closing mark before the
        // sentence's full stop): the ticks of wide marks, as the CJK faces draw them, read
        // as commas, which hang from the base line.
        int guard = blobs.slots();
        for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string t = vek_dec_blob_text(B);
            const bool end = b == W.leftmost_blob || b == W.rightmost_blob;
            const bool strokes = end && t.size() == 2 && is_stroke(t[0]) && is_stroke(t[1]);
            if (!strokes && t != u",,")
                continue;
            // A quotation mark is shorter than the small letters; its foot stands at least half
            // their height over the base line, where a letter's or digit's rests on it.
            const int rows = B.rect.y1 - B.rect.y0;
            if (rows > xheight)
                continue;
            const int base = base_near(words, blobs, w, rows + 1);
            if (base < 0 || 2 * (base - B.rect.y1) < xheight)
                continue;
            const bool closing = b != W.leftmost_blob || (b == W.rightmost_blob && words.live(W.left_in_line));
            marks.push_back({ b, closing ? CLOSING : OPENING });
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const Mark& m : marks)
        if (vek_dec_pproc_update_blob(std::u16string(1, m.c), "RaisedStrokesQuotation", blobs[m.blob], error) < 0)
            return -1;
    return 0;
}

int vek_dec_raised_underscore(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!dec_permitted(charset, u'-'))
        return 0;
    std::vector<int> bars;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int xheight = lines[l].xheight;
        if (xheight <= 0)
            return 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            // A bar: no taller than a third of the small letters, its foot a quarter of their
            // height or more over the base line (a hyphen's stands at about half).
            const int rows = B.rect.y1 - B.rect.y0;
            if (vek_dec_blob_text(B) != u"_" || !B.rect.valid() || 3 * rows > xheight)
                continue;
            const int base = base_near(words, blobs, w, xheight / 2);
            if (base >= 0 && 4 * (base - B.rect.y1) >= xheight)
                bars.push_back(b);
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const int b : bars)
        if (vek_dec_pproc_update_blob(u"-", "RaisedUnderscore", blobs[b], error) < 0)
            return -1;
    return 0;
}

int vek_dec_pair_brackets(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
                          BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!dec_permitted(charset, u'(') || !dec_permitted(charset, u')'))
        return 0;
    // A remark in brackets runs over a few lines at most; an opening bracket left open longer
    // (a list's "1)" has none) pairs with nothing.
    constexpr int MOST_LINES = 3;
    const auto opening = [](char16_t c) { return c == u'(' || c == u'[' || c == u'{'; };
    const auto closing = [](char16_t c) { return c == u')' || c == u']' || c == u'}'; };
    const auto partner = [](char16_t c) { return c == u'(' ? u')' : c == u'[' ? u']' : u'}'; };
    struct Open {
        int blob, row;
        char16_t c;
    };
    std::vector<Open> open;
    int zone = -1, last = -1, row = 0;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (lines[l].parent != zone)
            open.clear(), zone = lines[l].parent;
        if (l != last)
            ++row, last = l;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string text = vek_dec_blob_text(blobs[b]);
            if (text.size() != 1)
                continue;
            const char16_t c = text[0];
            if (opening(c)) {
                open.push_back({b, row, c});
            } else if (closing(c) && !open.empty()) {
                const Open o = open.back();
                open.pop_back();
                // The templates tell the brackets apart by their ends alone: a pair read as two
                // kinds is round, the kind prose sets.
                if (partner(o.c) == c || row - o.row >= MOST_LINES || (o.c != u'(' && c != u')'))
                    continue;
                if (vek_dec_pproc_update_blob(u"(", "PairBrackets", blobs[o.blob], error) < 0
                    || vek_dec_pproc_update_blob(u")", "PairBrackets", blobs[b], error) < 0)
                    return -1;
            }
        }
        return 0;
    });
}

namespace {

// Two blobs side by side, each read as one tick, of one height and as close as a stroke is wide:
// the two strokes of one double quotation mark, which the segmentation cut apart.
bool ticks_of_one_mark(const sblob& a, const sblob& b, bool (*tick)(char16_t))
{
    const std::u16string ta = vek_dec_blob_text(a), tb = vek_dec_blob_text(b);
    if (ta.size() != 1 || tb.size() != 1 || !tick(ta[0]) || !tick(tb[0]))
        return false;
    const int shorter = std::min(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
    const int taller = std::max(a.rect.y1 - a.rect.y0, b.rect.y1 - b.rect.y0);
    const int shared = std::min(a.rect.y1, b.rect.y1) - std::max(a.rect.y0, b.rect.y0);
    const int narrower = std::min(a.rect.x1 - a.rect.x0, b.rect.x1 - b.rect.x0);
    return shorter > 0 && HEIGHTS_DEN * taller <= HEIGHTS_NUM * shorter && OVERLAP_DEN * shared >= OVERLAP_NUM * shorter
        && b.rect.x0 - a.rect.x1 <= narrower;
}

// Marks that a double quotation mark's two strokes are read as, one each.
bool quote_tick(char16_t c) { return c == u'\'' || c == u'\u2019' || c == u'\u2018' || c == u'\u00B4' || c == u'`'; }

} // namespace

int vek_dec_convert_double_quotation(const uint8_t* charset, const VekError* error, LineList& lines,
                                     WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!dec_permitted(charset, u'"'))
        return 0;
    std::vector<BlobDrop> drops;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string sol = vek_dec_blob_text(blobs[b]);
            if (sol.size() == 2 && quote_tick(sol[0]) && quote_tick(sol[1])) {
                vek_dec_pproc_update_blob(u"\"", "ConvertDoubleQuotationMark", blobs[b], error);
                continue;
            }
            const int next = blobs[b].right_in_word;
            if (!blobs.live(next) || !ticks_of_one_mark(blobs[b], blobs[next], quote_tick))
                continue;
            if (vek_dec_pproc_update_blob(u"\"", "ConvertDoubleQuotationMark", blobs[b], error) < 0)
                return -1;
            vek_rect& r = blobs[b].rect;
            const vek_rect& q = blobs[next].rect;
            r = { std::min(r.x0, q.x0), std::max(r.x1, q.x1), std::min(r.y0, q.y0), std::max(r.y1, q.y1) };
            drops.push_back({ l, w, next });
            b = next; // the second stroke pairs with nothing more
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    drop_blobs(lines, words, blobs, drops);
    return 0;
}

int vek_dec_dot_read_as_hyphen(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    // A hyphen is a bar, in every face more than half again as long as it is thick; a dot is about
    // as wide as tall. Three rows at least: below, a pixel decides the shape.
    // A dot is at most half as tall as the letter before it, and a sixth of it wide at least (a
    // speck of a copied page is less).
    constexpr int DOT_WIDTH_NUM = 5, DOT_WIDTH_DEN = 4, MIN_DOT_ROWS = 3, DOT_IN_LETTER = 2, LETTER_IN_DOT = 6;
    if (!dec_permitted(charset, u'.'))
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        int last = words[w].leftmost_blob, guard = blobs.slots();
        while (blobs.live(last) && blobs.live(blobs[last].right_in_word) && guard-- > 0)
            last = blobs[last].right_in_word;
        if (!blobs.live(last) || !reads_hyphen(blobs[last]) || !reads_letter(blobs, blobs[last].left_in_word))
            return 0;
        const vek_rect& r = blobs[last].rect;
        const vek_rect& letter = blobs[blobs[last].left_in_word].rect;
        const int width = r.x1 - r.x0, height = r.y1 - r.y0;
        if (height < MIN_DOT_ROWS || DOT_WIDTH_DEN * width > DOT_WIDTH_NUM * height
            || DOT_IN_LETTER * height > letter.y1 - letter.y0 || LETTER_IN_DOT * width < letter.y1 - letter.y0)
            return 0;
        return vek_dec_pproc_update_blob(u".", "DotReadAsHyphen", blobs[last], error) < 0 ? -1 : 0;
    });
}

int vek_dec_unread_bar_as_hyphen(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    // A hyphen's bar is twice as long as thick at least (a dot is about square), at most a third of
    // the small letters' height thick, shorter than they are tall (a dash is longer), and its
    // middle stands in the middle half of the small letters' height: an underscore lies on the
    // baseline, a macron or a tilde over the letters. The line's small letters are measured only
    // where three at least give their median top and foot.
    constexpr int BAR_LENGTH = 2, BAR_THICKNESS = 3, LEAST_SMALL = 3;
    static constexpr std::u16string_view SMALL = u"acemnorsuvwxz";
    if (!dec_permitted(charset, u'-'))
        return 0;
    int measured = -1, top = 0, foot = 0;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            if (B.alternatives[0] != DEC_REJECT || B.alternatives[1] != 0 || !B.rect.valid())
                continue;
            if (measured != l) {
                measured = l, top = foot = 0;
                std::vector<int> tops, feet;
                int outer = words.slots();
                for (int v = lines[l].leftmost_word(); words.live(v) && outer-- > 0; v = words[v].right_in_line) {
                    int inner = blobs.slots();
                    for (int c = words[v].leftmost_blob; blobs.live(c) && inner-- > 0; c = blobs[c].right_in_word) {
                        const std::u16string t = vek_dec_blob_text(blobs[c]);
                        if (t.size() == 1 && SMALL.find(t[0]) != std::u16string_view::npos && blobs[c].rect.valid())
                            tops.push_back(blobs[c].rect.y0), feet.push_back(blobs[c].rect.y1);
                    }
                }
                if (tops.size() >= size_t(LEAST_SMALL)) {
                    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
                    std::nth_element(feet.begin(), feet.begin() + ptrdiff_t(feet.size() / 2), feet.end());
                    top = tops[tops.size() / 2], foot = feet[feet.size() / 2];
                }
            }
            const int small = foot - top, width = B.rect.x1 - B.rect.x0, height = B.rect.y1 - B.rect.y0;
            const int middle2 = B.rect.y0 + B.rect.y1; // twice the bar's middle
            if (small <= 0 || height <= 0 || width < BAR_LENGTH * height || BAR_THICKNESS * height > small
                || width >= small || 4 * middle2 < 8 * top + 2 * small || 4 * middle2 > 8 * top + 6 * small)
                continue;
            if (vek_dec_pproc_update_blob(u"-", "UnreadBarAsHyphen", blobs[b], error) < 0)
                return -1;
        }
        return 0;
    });
}

int vek_dec_decimal_commas_by_page(const VekError* error, const LineList& lines, WordList& words, BlobList& blobs,
    const CellList& cells, const ZoneList& zones)
{
    constexpr size_t LEAST_COMMAS = 2;
    const auto figure = [&](int b) {
        if (!blobs.live(b))
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        return t.size() == 1 && dec_is_digit(t[0]);
    };
    // The marks between two figures of one word, by what they read.
    std::vector<int> commaHeights, periodsBetween, sentencePeriods;
    const int walked = each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            const vek_rect& r = blobs[b].rect;
            if (t != u"." && t != u",")
                continue;
            const int left = blobs[b].left_in_word, right = blobs[b].right_in_word;
            if (figure(left) && figure(right))
                (t == u"," ? commaHeights.push_back(r.y1 - r.y0) : periodsBetween.push_back(b));
            else if (t == u"." && !blobs.live(right) && blobs.live(left)) {
                const std::u16string before = vek_dec_blob_text(blobs[left]);
                if (!before.empty() && dec_is_letter(before.back()) && !dec_is_digit(before.back()))
                    sentencePeriods.push_back(r.y1 - r.y0);
            }
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    if (periodsBetween.empty() || commaHeights.size() < LEAST_COMMAS || periodsBetween.size() >= commaHeights.size())
        return 0;
    const auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // The shortest of the page's commas between figures, and its sentences' periods: a mark as
    // tall as the commas and taller than the periods is a comma whose tail the shapes missed.
    const int comma = *std::min_element(commaHeights.begin(), commaHeights.end());
    const int period = sentencePeriods.empty() ? 0 : median(sentencePeriods);
    if (comma <= period)
        return 0;
    for (int b : periodsBetween) {
        const vek_rect& r = blobs[b].rect;
        if (r.y1 - r.y0 >= comma && r.y1 - r.y0 > period
            && vek_dec_pproc_update_blob(u",", "DecimalCommaByPage", blobs[b], error) < 0)
            return -1;
    }
    return 0;
}

int vek_dec_sentence_commas_by_page(const VekError* error, const LineList& lines, WordList& words, BlobList& blobs,
    const CellList& cells, const ZoneList& zones)
{
    constexpr size_t LEAST_MARKS = 3;
    constexpr int TALLER_NUM = 4, TALLER_DEN = 3;
    constexpr int BASE_SLACK_NUM = 1, BASE_SLACK_DEN = 4;
    const auto text = [&](int b) { return blobs.live(b) ? vek_dec_blob_text(blobs[b]) : std::u16string(); };
    const auto ends_in_letter = [&](int b) {
        const std::u16string t = text(b);
        return !t.empty() && dec_is_letter(t.back()) && !dec_is_digit(t.back());
    };
    const auto ends_in_closing = [&](int b) {
        const std::u16string t = text(b);
        return !t.empty() && std::u16string_view(u")]\u201D\u2019\u00BB\"'").find(t.back()) != std::u16string_view::npos;
    };
    // The words in reading order: a line's last word is followed by the next line's first.
    std::vector<int> order;
    std::vector<int> periods, commas;
    const int walked = each_word(error, zones, cells, lines, words, [&](int, int w) {
        order.push_back(w);
        const int last = words[w].rightmost_blob;
        if (!blobs.live(last) || !ends_in_letter(blobs[last].left_in_word))
            return 0;
        const std::u16string mark = text(last);
        const vek_rect& r = blobs[last].rect;
        if (mark == u".")
            periods.push_back(r.y1 - r.y0);
        else if (mark == u",")
            commas.push_back(r.y1 - r.y0);
        return 0;
    });
    if (walked < 0)
        return -1;
    if (periods.size() < LEAST_MARKS || commas.size() < LEAST_MARKS)
        return 0;
    const auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int period = median(periods), comma = median(commas);
    if (period <= 0 || TALLER_DEN * comma < TALLER_NUM * period)
        return 0;
    const auto opens_with_capital = [&](int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            for (char16_t c : text(b)) {
                if (std::u16string_view(u"\"'(\u00AB\u201C\u201E").find(c) != std::u16string_view::npos)
                    continue;
                return dec_is_capital(c);
            }
        return false;
    };
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        const int w = order[i], last = words[w].rightmost_blob;
        if (!blobs.live(last) || text(last) != u"," || !words.live(order[i + 1]) || !opens_with_capital(order[i + 1]))
            continue;
        const int before = blobs[last].left_in_word;
        const bool letter = ends_in_letter(before);
        if (!letter && !ends_in_closing(before))
            continue;
        const vek_rect& r = blobs[last].rect;
        // A round letter dips under the base line (its overshoot, a row at 150 dpi), where the
        // period sits on it: the period's bottom may stand up to a quarter of the page's periods
        // over the letter's (an "a" before it).
        if (2 * (r.y1 - r.y0) > period + comma
            || (letter && BASE_SLACK_DEN * (blobs[before].rect.y1 - r.y1) > BASE_SLACK_NUM * period))
            continue;
        if (vek_dec_pproc_update_blob(u".", "SentenceCommaByPage", blobs[last], error) < 0)
            return -1;
    }
    return 0;
}

int vek_dec_specks_read_as_dots(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                const CellList& cells, const ZoneList& zones)
{
    // The periods of one line are of one size; grain and dust on a copied page that touch a
    // word's end are half a period or less both ways.
    constexpr int SPECK_IN_PERIOD = 2;
    const auto dot = [&](int b) { return blobs.live(b) && vek_dec_blob_text(blobs[b]) == u"."; };
    const auto digit = [&](int b) {
        if (!blobs.live(b))
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        return t.size() == 1 && dec_is_digit(t[0]);
    };
    const auto beside_letter = [&](int b) {
        if (!blobs.live(b))
            return false;
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        return !t.empty() && (dec_is_letter(t.back()) || dec_is_digit(t.back()));
    };
    // A line's periods between two figures (5.58, 19.11.2024): grain seldom falls there, so their
    // size is the line's periods' (a broken letter of a poor scan reads as a period between
    // letters too).
    std::map<int, std::pair<std::vector<int>, std::vector<int>>> inner;
    int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            if (dot(b) && digit(blobs[b].left_in_word) && digit(blobs[b].right_in_word)) {
                inner[l].first.push_back(blobs[b].rect.x1 - blobs[b].rect.x0);
                inner[l].second.push_back(blobs[b].rect.y1 - blobs[b].rect.y0);
            }
        return 0;
    });
    const auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::map<int, std::pair<int, int>> period;
    for (const auto& [l, sizes] : inner)
        period[l] = { median(sizes.first), median(sizes.second) };
    if (walked < 0)
        return -1;
    std::vector<BlobDrop> drops;
    // Whether blob b is at most 1/share of line l's periods both ways (false on a line without
    // periods to go by).
    const auto within_period = [&](int l, int b, int share) {
        const auto found = period.find(l);
        if (found == period.end())
            return false;
        const auto [wide, tall] = found->second;
        const vek_rect& r = blobs[b].rect;
        return share * (r.x1 - r.x0) <= wide && share * (r.y1 - r.y0) <= tall;
    };
    const auto speck = [&](int l, int b, int letter) {
        return dot(b) && beside_letter(letter) && within_period(l, b, SPECK_IN_PERIOD);
    };
    // Grain a third of the periods' size or less set apart after a word is a word of one period
    // alone; a period set apart by the page is as large as the others.
    constexpr int SPECK_ALONE_IN_PERIOD = 3;
    const auto lone_speck = [&](int l, int w) {
        const int b = words[w].leftmost_blob;
        const int before = words[w].left_in_line;
        if (!dot(b) || blobs.live(blobs[b].right_in_word) || !words.live(before)
            || !beside_letter(words[before].rightmost_blob))
            return false;
        return within_period(l, b, SPECK_ALONE_IN_PERIOD);
    };
    walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int first = words[w].leftmost_blob;
        if (blobs.live(first) && lone_speck(l, w))
            drops.push_back({ l, w, first });
        if (!blobs.live(first) || !blobs.live(blobs[first].right_in_word))
            return 0;
        int last = first, guard = blobs.slots();
        while (blobs.live(blobs[last].right_in_word) && guard-- > 0)
            last = blobs[last].right_in_word;
        if (speck(l, first, blobs[first].right_in_word))
            drops.push_back({ l, w, first });
        if (speck(l, last, blobs[last].left_in_word))
            drops.push_back({ l, w, last });
        return 0;
    });
    if (walked < 0)
        return -1;
    drop_blobs(lines, words, blobs, drops);
    return 0;
}

namespace
{

// An ellipsis glyph's dots stand wider apart than a face's three periods set in a row: its
// advance is most often a third of an em a dot, a period's a quarter. A page's runs of three dots
// whose pitch (to the x-height of their line) is this much over the page's narrowest are the glyph,
// up to where a word space between them (periods spaced apart) would widen it.
constexpr int GLYPH_PITCH_NUM = 6, GLYPH_PITCH_DEN = 5;    // over 6/5 of the narrowest
constexpr int SPACED_PITCH_NUM = 8, SPACED_PITCH_DEN = 5;  // up to 8/5 of it
// A fixed-pitch face sets its periods a cell apart and its ellipsis' three dots in one cell: a
// run whose pitch is 2/5 of the page's widest run or less is that glyph (" … " beside " ... "),
// where periods of a proportional face, spaced at a word space, stand only twice as far apart.
constexpr int CELL_PITCH_NUM = 2, CELL_PITCH_DEN = 5;
constexpr int CELL_PERIODS_NUM = 5, CELL_PERIODS_DEN = 6; // the periods a cell apart: 5/6 of the widest
constexpr int ELLIPSIS_DOTS = 3;

// Three dots in a row along a line's blobs (one blob may hold two or all of them), no other dot
// beside them.
struct DotRun {
    int line;
    std::vector<std::pair<int, int>> blobs; // (word, blob) in line order
    int pitch1000;                          // the dots' pitch in thousandths of the x-height
};

bool all_periods(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c == u'.'; });
}

} // namespace

int vek_dec_ellipsis_glyphs(const uint8_t* charset, const VekError* error, LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    constexpr char16_t ELLIPSIS = 0x2026;
    // The languages' sets hold no ellipsis (the shapes know no such glyph): it reads the periods'
    // ink, so it goes where periods may.
    if (!dec_permitted(charset, u'.'))
        return 0;
    // Each line's small letters' height, a line without any taking its neighbour's.
    const std::vector<int> small = vek_dec_page_small_heights(zones, cells, lines, words, blobs);
    std::vector<DotRun> runs;
    std::vector<std::pair<int, int>> chain; // the line's (word, blob) pairs
    int current = -1;
    const auto close_line = [&]() {
        for (size_t i = 0; i < chain.size();) {
            if (!all_periods(vek_dec_blob_text(blobs[chain[i].second]))) {
                ++i;
                continue;
            }
            size_t j = i;
            int dots = 0;
            while (j < chain.size() && all_periods(vek_dec_blob_text(blobs[chain[j].second])))
                dots += int(vek_dec_blob_text(blobs[chain[j++].second]).size());
            const int xheight = size_t(current) < small.size() ? small[size_t(current)] : 0;
            if (dots == ELLIPSIS_DOTS && xheight > 0) {
                // A dot is as wide as tall: the tallest of the run's blobs tells its size where a
                // blob holds two dots.
                int size = 0;
                for (size_t k = i; k < j; ++k)
                    size = std::max(size, blobs[chain[k].second].rect.y1 - blobs[chain[k].second].rect.y0);
                const int span = blobs[chain[j - 1].second].rect.x1 - blobs[chain[i].second].rect.x0;
                // Dots no taller than half the small letters (no commas or strokes read so).
                if (size > 0 && 2 * size <= xheight && span > size) {
                    DotRun run{ current, {}, 1000 * (span - size) / ((ELLIPSIS_DOTS - 1) * xheight) };
                    run.blobs.assign(chain.begin() + ptrdiff_t(i), chain.begin() + ptrdiff_t(j));
                    runs.push_back(std::move(run));
                }
            }
            i = j;
        }
        chain.clear();
    };
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != current) {
            if (current >= 0)
                close_line();
            current = l;
        }
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            chain.emplace_back(w, b);
        return 0;
    });
    if (walked < 0)
        return -1;
    if (current >= 0)
        close_line();
    if (runs.size() < 2)
        return 0;
    // The witnesses: the page's narrowest run, three periods of its face, and its widest, which
    // in a fixed-pitch face are periods one a cell.
    const auto [least, most] = std::minmax_element(runs.begin(), runs.end(), [](const DotRun& a, const DotRun& b) {
        return a.pitch1000 < b.pitch1000;
    });
    const int narrowest = least->pitch1000, widest = most->pitch1000;
    const auto glyph = [&](const DotRun& run) {
        if (CELL_PITCH_DEN * run.pitch1000 <= CELL_PITCH_NUM * widest)
            return true;
        return GLYPH_PITCH_DEN * run.pitch1000 > GLYPH_PITCH_NUM * narrowest
               && SPACED_PITCH_DEN * run.pitch1000 <= SPACED_PITCH_NUM * narrowest;
    };
    // The run's dots read as one blob of the first: its text, the others' ink.
    const auto gather = [&](const DotRun& run, const std::u16string& text, const char* why) {
        const auto [w, first] = run.blobs.front();
        vek_rect box = blobs[first].rect;
        for (const auto& [ww, b] : run.blobs) {
            const vek_rect& r = blobs[b].rect;
            box = { std::min(box.x0, r.x0), std::max(box.x1, r.x1), std::min(box.y0, r.y0), std::max(box.y1, r.y1) };
        }
        if (vek_dec_pproc_update_blob(text, why, blobs[first], error) < 0)
            return -1;
        blobs[first].rect = box;
        for (size_t k = 1; k < run.blobs.size(); ++k)
            drop_blob(lines, words, blobs, run.line, run.blobs[k].first, run.blobs[k].second);
        word& W = words[w];
        W.rect = { std::min(W.rect.x0, box.x0), std::max(W.rect.x1, box.x1), std::min(W.rect.y0, box.y0),
            std::max(W.rect.y1, box.y1) };
        return 0;
    };
    // Beside a fixed-pitch face's glyph, its periods one a cell are one word: the blank between
    // two cells' dots is no word space (". . ." for "...").
    const bool fixedPitch = std::any_of(runs.begin(), runs.end(),
        [&](const DotRun& run) { return CELL_PITCH_DEN * run.pitch1000 <= CELL_PITCH_NUM * widest; });
    const auto periods_apart = [&](const DotRun& run) {
        return fixedPitch && CELL_PERIODS_DEN * run.pitch1000 >= CELL_PERIODS_NUM * widest
               && run.blobs.front().first != run.blobs.back().first;
    };
    for (const DotRun& run : runs) {
        if (glyph(run) ? gather(run, std::u16string(1, ELLIPSIS), "EllipsisGlyph") < 0
                       : periods_apart(run) && gather(run, u"...", "PeriodsOneACell") < 0)
            return -1;
    }
    return 0;
}

int vek_dec_dots_on_the_base_line(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    constexpr char16_t MIDDLE_DOT = 0x00B7, BULLET = 0x2022;
    if (!dec_permitted(charset, u'.'))
        return 0;
    const auto height = [](const sblob& b) { return b.rect.y1 - b.rect.y0; };
    const auto dots = [&](const std::u16string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return c == MIDDLE_DOT || c == BULLET; });
    };
    // Short upright strokes read as strokes or quote marks ('1', 'l', 'I', an apostrophe; "li"
    // for two of them in one blob): a leader's dots in a face whose dots are narrow and upright
    // (Avant Garde's). Where the line's x-height is measured, marks no taller than a third of it,
    // each no wider than tall with gaps no wider than that, are no letters, digits or quote marks
    // when they sit on the base line.
    constexpr std::array<char16_t, 10> STROKES = { u'1', u'l', u'I', u'i', u'|', u'!', u'\'', u'`', 0x2018, 0x2019 };
    constexpr int STROKE_IN_XHEIGHT = 3;
    const auto stroke = [&](const sblob& b, const std::u16string& t, int xheight) {
        const long h = height(b), w = b.rect.x1 - b.rect.x0, n = long(t.size());
        return xheight > 0 && STROKE_IN_XHEIGHT * h <= xheight && n > 0 && w <= (2 * n - 1) * h &&
               std::all_of(t.begin(), t.end(), [&](char16_t c) {
                   return std::find(STROKES.begin(), STROKES.end(), c) != STROKES.end();
               });
    };
    // The median bottom of a word's letters and digits at least `least` rows high, -1 without.
    const auto base_of = [&](int w, int least) {
        std::vector<int> bottoms;
        int guard = blobs.slots();
        for (int b = words.live(w) ? words[w].leftmost_blob : -1; blobs.live(b) && guard-- > 0;
             b = blobs[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs[b]);
            if (!t.empty() && dec_is_letter(t[0]) && height(blobs[b]) >= least)
                bottoms.push_back(blobs[b].rect.y1);
        }
        if (bottoms.empty())
            return -1;
        std::nth_element(bottoms.begin(), bottoms.begin() + ptrdiff_t(bottoms.size() / 2), bottoms.end());
        return bottoms[bottoms.size() / 2];
    };
    std::vector<int> periods;
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int xheight = lines[l].xheight;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const sblob& B = blobs[b];
            const std::u16string text = vek_dec_blob_text(B);
            if (!dots(text) && !stroke(B, text, xheight))
                continue;
            // The base line: the higher of the bottoms of its own word's letters and of the
            // nearest words with letters before and after it on the line.
            const int least = 2 * height(B);
            int base = base_of(w, least);
            for (const bool before : { true, false }) {
                int n = before ? words[w].left_in_line : words[w].right_in_line, side = -1, walk = words.slots();
                for (; words.live(n) && side < 0 && walk-- > 0;
                     n = before ? words[n].left_in_line : words[n].right_in_line)
                    side = base_of(n, least);
                if (side >= 0)
                    base = base < 0 ? side : std::min(base, side);
            }
            // A large bullet (a fixed-pitch face's fills most of the small letters' height) comes
            // within half its height of the base line too, but its middle stands at the small
            // letters' middle, where a period's stays within a quarter of their height of it.
            const bool raised = xheight > 0 && base >= 0 && 4 * (2 * base - B.rect.y0 - B.rect.y1) >= 2 * xheight;
            if (base >= 0 && !raised && 2 * std::abs(B.rect.y1 - base) <= height(B))
                periods.push_back(b);
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (const int b : periods) {
        const std::u16string text(vek_dec_blob_text(blobs[b]).size(), u'.');
        if (vek_dec_pproc_update_blob(text, "DotOnTheBaseLine", blobs[b], error) < 0)
            return -1;
    }
    return 0;
}

namespace {

// Angle marks as tall as the capitals (a face that draws » as ≫) are no guillemet by their height:
// a less-than sign stands so too. They are one where two pair round a quotation on their line,
// set against its first and its last letter, the closing pair mirrored (»exit«, «exit»).
constexpr int TALL_CHEVRON_NUM = 5, TALL_CHEVRON_DEN = 4; // at most 5/4 of the capitals' height
struct TallChevrons {
    int line, word, blob, next;
    char16_t mark;
    bool opens; // else it closes
};
bool angle_mark(const sblob& b)
{
    const std::u16string t = vek_dec_blob_text(b);
    return t == u"<" || t == u">";
}
std::optional<TallChevrons> tall_chevrons(const LineList& lines, const BlobList& blobs, int l, int w, int b)
{
    const int next = blobs[b].right_in_word;
    if (!blobs.live(next) || !angle_mark(blobs[b]) || !angle_mark(blobs[next]))
        return std::nullopt;
    const ::line& L = lines[l];
    const int limit = L.capheight > 0 ? TALL_CHEVRON_NUM * L.capheight / TALL_CHEVRON_DEN : L.rect.y1 - L.rect.y0;
    const char16_t mark = guillemet_of(blobs[b], blobs[next], limit);
    if (mark == 0)
        return std::nullopt;
    const int before = blobs[b].left_in_word, after = blobs[next].right_in_word;
    if (!blobs.live(before) && reads_letter(blobs, after))
        return TallChevrons{ l, w, b, next, mark, true };
    if (reads_letter(blobs, before) && !reads_letter(blobs, after))
        return TallChevrons{ l, w, b, next, mark, false };
    return std::nullopt;
}

} // namespace

int vek_dec_convert_guillemets(const uint8_t* charset, const VekError* error, LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones)
{
    if (!dec_permitted(charset, LEFT_GUILLEMET) || !dec_permitted(charset, RIGHT_GUILLEMET))
        return 0;
    std::vector<BlobDrop> drops;
    std::vector<TallChevrons> tall;
    const auto merge = [&](int l, int w, int b, int next, char16_t mark) {
        if (vek_dec_pproc_update_blob(std::u16string(1, mark), "ConvertGuillemet", blobs[b], error) < 0)
            return -1;
        vek_rect& r = blobs[b].rect;
        const vek_rect& q = blobs[next].rect;
        r = { std::min(r.x0, q.x0), std::max(r.x1, q.x1), std::min(r.y0, q.y0), std::max(r.y1, q.y1) };
        drops.push_back({ l, w, next });
        return 0;
    };
    const int walked = each_word(error, zones, cells, lines, words, [&](int l, int w) {
        const int limit = chevron_limit(lines[l]);
        if (limit <= 0)
            return 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const bool commas = blobs[b].alternatives[0] == u',';
            if (commas && hangs_below_letters(blobs, b, blobs[b].rect))
                continue;
            if (const char16_t whole = guillemet_in(blobs[b], limit); whole != 0) {
                if (vek_dec_pproc_update_blob(std::u16string(1, whole), "ConvertGuillemet", blobs[b], error) < 0)
                    return -1;
                continue;
            }
            const int next = blobs[b].right_in_word;
            if (!blobs.live(next))
                break;
            const char16_t mark = guillemet_of(blobs[b], blobs[next], limit);
            if (mark == 0) {
                if (const auto t = tall_chevrons(lines, blobs, l, w, b)) {
                    tall.push_back(*t);
                    b = next;
                }
                continue;
            }
            if (merge(l, w, b, next, mark) < 0)
                return -1;
            b = next; // the second chevron pairs with nothing more
        }
        return 0;
    });
    if (walked < 0)
        return -1;
    for (size_t k = 0; k + 1 < tall.size(); ++k) {
        const TallChevrons &open = tall[k], &close = tall[k + 1];
        if (!open.opens || close.opens || open.line != close.line || open.mark == close.mark)
            continue;
        if (merge(open.line, open.word, open.blob, open.next, open.mark) < 0
            || merge(close.line, close.word, close.blob, close.next, close.mark) < 0)
            return -1;
        ++k;
    }
    drop_blobs(lines, words, blobs, drops);
    return 0;
}

int vek_dec_post_sscript(const uint8_t* charset, const VekError* error, WordList& words, BlobList& blobs,
                         const CellList& cells, const LineList& lines, const ZoneList& zones)
{
    if (!dec_permitted(charset, DEGREE))
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            const std::u16string sol = vek_dec_blob_text(B);
            if (!(B.style & BLOB_SUPERSCRIPT) || sol.size() != 1 || std::u16string_view(u"0Oo").find(sol[0]) == std::u16string_view::npos)
                continue;
            int left = B.left_in_word;
            if (!blobs.live(left))
                left = last_blob_of(words, words[w].left_in_line);
            int right = B.right_in_word;
            if (!blobs.live(right))
                right = first_blob_of(words, words[w].right_in_line);
            const auto degree = [&] {
                vek_dec_pproc_update_blob(std::u16string(1, char16_t(DEGREE)), "SSCRIPT_DEGREE", B, error);
                B.style = uint16_t(B.style & ~BLOB_SUPERSCRIPT);
            };
            // Both neighbours are tested, each on its own.
            if (blobs.live(left)) {
                const std::u16string t = vek_dec_blob_text(blobs[left]);
                if (!t.empty() && (t.back() == u'n' || t.back() == u'N' ||
                                   (dec_is_digit(t.back()) && !(blobs[left].style & BLOB_SUPERSCRIPT))))
                    degree();
            }
            if (blobs.live(right)) {
                const std::u16string t = vek_dec_blob_text(blobs[right]);
                if (t == u"C" || t == u"F" || t == u"K")
                    degree();
            }
        }
        return 0;
    });
}

int vek_dec_langid_word(const VekError* error, const stt_lexenv* env, BlobList& blobs, const word& w)
{
    try {
        std::vector<uint16_t> text;
        std::vector<int> members;
        int guard = blobs.slots();
        for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            members.push_back(b);
            const std::u16string sol = vek_dec_blob_text(blobs[b]);
            text.insert(text.end(), sol.begin(), sol.begin() + ptrdiff_t(std::min<size_t>(sol.size(), UNITS_PER_BLOB)));
        }
        if (members.empty())
            return 0;
        int language = vek_lex_master_language(env);
        if (!text.empty() && text.size() <= size_t(LEX_MAX_WORD) && vek_lex_is_loaded(env)) {
            text.push_back(0);
            int weight = NOT_FOUND, kind = 0;
            if (vek_lex_find(env, text.data(), &weight, &kind, &language) < 0)
                return -1;
        }
        for (int b : members) {
            blobs[b].language = uint8_t(language < 0 || language > 254 ? 255 : language);
            blobs[b].lexicon = w.lexicon;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
}

int vek_dec_langid(const VekError* error, const stt_lexenv* env, const CellList& cells, const ZoneList& zones,
                   const LineList& lines, WordList& words, BlobList& blobs)
{
    return each_word(error, zones, cells, lines, words,
                     [&](int, int w) { return vek_dec_langid_word(error, env, blobs, words[w]); });
}

int vek_dec_fixed_pitch(const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                        const ZoneList& zones)
{
    return each_word(nullptr, zones, cells, lines, words, [&](int l, int w) {
        if (lines[l].pitch <= 0)
            return 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            blobs[b].style = uint16_t(blobs[b].style | BLOB_FIX);
        return 0;
    });
}

int vek_dec_italic_normal(const VekError* error, stt_al* shapes, WordList& words, BlobList& blobs,
                          const LineList& lines, const CellList& cells, const ZoneList& zones)
{
    const auto witalic = vek_stages().alproalt_get_witalic;
    if (!shapes || !witalic)
        return 0;
    return each_word(error, zones, cells, lines, words, [&](int, int w) {
        long sum = 0;
        int n = 0, guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word, ++n) {
            int weight = 0;
            if (blobs[b].shape >= 0 && blobs[b].alt() >= 0 && witalic(error, shapes, blobs[b].shape, blobs[b].alt(), &weight) == 0)
                sum += weight;
        }
        if (n == 0 || sum / n <= ITALIC_MEAN)
            return 0;
        guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
            blobs[b].style = uint16_t(blobs[b].style | BLOB_ITALIC);
        return 0;
    });
}

namespace
{

// The lone nu of word w read as the unit V where the word before it holds figures and the nu
// stands nearly as tall as they do (a small letter stands at two thirds of their height or less).
int unit_v_after_number(const VekError* error, const WordList& words, BlobList& blobs, int w, const uint8_t* charset)
{
    constexpr int TALL_NUM = 5, TALL_DEN = 6; // of the figures' height
    const int before = words[w].left_in_line, nu = words[w].leftmost_blob;
    if (!words.live(before) || !blobs.live(nu) || !dec_permitted(charset, u'V'))
        return 0;
    int figures = 0, guard = blobs.slots();
    for (int b = words[before].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        const std::u16string t = vek_dec_blob_text(blobs[b]);
        if (t.size() == 1 && dec_is_digit(t[0]))
            figures = std::max(figures, blobs[b].rect.y1 - blobs[b].rect.y0);
    }
    if (figures <= 0 || TALL_DEN * (blobs[nu].rect.y1 - blobs[nu].rect.y0) < TALL_NUM * figures)
        return 0;
    return vek_dec_pproc_update_blob(u"V", "UnitVAfterNumber", blobs[nu], error) < 0 ? -1 : 0;
}

} // namespace

int vek_dec_look_alikes_of_word_alphabet(const VekError* error, WordList& words, BlobList& blobs,
                                         const LineList& lines, const CellList& cells, const ZoneList& zones,
                                         const uint8_t* charset)
{
    int line = -1;
    common::AlphabetE alphabet = common::UNKNOWN_ALPHABET;
    return each_word(error, zones, cells, lines, words, [&](int l, int w) {
        if (l != line) {
            line = l;
            std::u16string text;
            int guard = words.slots();
            for (int v = lines[l].leftmost_word(); words.live(v) && guard-- > 0; v = words[v].right_in_line)
                text += word_text_of(words, blobs, v) + u' ';
            alphabet = common::major_letter_alphabet(text, true);
        }
        // A table's cell of a number and its unit has no telling letter.
        if ((alphabet == common::GREEK_ALPHABET || alphabet == common::UNKNOWN_ALPHABET)
            && word_text_of(words, blobs, w) == u"\u03BD")
            return unit_v_after_number(error, words, blobs, w, charset);
        if (alphabet != common::GREEK_ALPHABET && alphabet != common::CYRILLIC_ALPHABET)
            return 0;
        const std::u16string read = word_text_of(words, blobs, w);
        std::u16string latin = common::fold_latin_patterns(read);
        if (latin == read && words.live(words[w].right_in_line))
            latin = common::fold_code_label(read, word_text_of(words, blobs, words[w].right_in_line));
        const std::u16string folded = latin != read ? latin : common::fold_look_alikes_by_runs(read, alphabet);
        if (folded == read || folded.size() < read.size())
            return 0;
        // Each blob's letters as folded; a pi that was two I's touching (a Roman number) takes both.
        std::vector<std::pair<int, std::u16string>> changes;
        size_t at = 0;
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            const std::u16string was = vek_dec_blob_text(blobs[b]);
            std::u16string now;
            for (const char16_t c : was) {
                if (at >= folded.size())
                    return 0;
                const bool joinedOnes = c == u'\u03A0' && folded.compare(at, 2, u"II") == 0;
                const std::u16string into = joinedOnes ? u"II" : std::u16string(1, folded[at]);
                const bool permitted = std::all_of(into.begin(), into.end(), [&](char16_t f) { return dec_permitted(charset, f); });
                now += into != std::u16string(1, c) && permitted ? into : std::u16string(1, c);
                at += into.size();
            }
            if (now != was)
                changes.emplace_back(b, now);
        }
        if (at != folded.size())
            return 0;
        for (const auto& [b, now] : changes)
            if (vek_dec_pproc_update_blob(now, "LookAlikesOfWordAlphabet", blobs[b], error) < 0)
                return -1;
        return 0;
    });
}
