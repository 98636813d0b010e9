// The re-reading step: scoring, selection, line images, the pool of readers and the acceptance
// test. Lines are scored and selected on the caller's thread; each chosen line or word group is
// read again on the caller's thread or a pool thread; the lists change only under the exclusive
// lock, every other walk that can overlap a task holds the shared one.
#include "rereading.h"
#include "rereading_debug.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "base/quick_sort.h"
#include "dtw.h"
#include "text/LanguageLetters.h"
#include "text/ProgressMonitor.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace rereading
{

namespace
{

constexpr int OWNER = 0x1AA0;
constexpr char16_t CYRILLIC_YO = u'\u0451', CYRILLIC_CAPITAL_YO = u'\u0401';
constexpr char16_t LONG_S = u'\u017F';
// Two small letters joined read as a capital or two ("ll" as U, "ll" as II).
constexpr size_t CAPITALS_IN_SMALL = 2;
constexpr int CODE_TEXT = 2083;
// Informational lines of the step, one per replacement and one summary (tools read them).
constexpr int CODE_REPLACED = 2090;
constexpr int CODE_SUMMARY = 2091;
// A reading that the lexicon cannot tell from the classic one must be confident throughout.
constexpr double TIE_MEAN = 0.95;
constexpr double TIE_LEAST = 0.5;
// A tie over a classic reading its weights are sure of, that only reads small letters as others:
// the reader's letters there must be surer than that (it read t as f at three chances in four).
constexpr double SURE_TIE_LEAST = 0.9;
// Words broken by marks that put a line in doubt however known its other words (garbled_words).
constexpr int GARBLED_LINE_WORDS = 3;
// A page of a dozen lines at least, three quarters of them at four times the classic weights'
// threshold of doubt or more, is misread throughout.
constexpr size_t DOUBTFUL_PAGE_LINES = 12, DOUBTFUL_PAGE_NUM = 3, DOUBTFUL_PAGE_DEN = 4;
constexpr double FAR_IN_DOUBT = 4;
// A reading that only joins the classic engine's c and l into d, confident on the mean.
constexpr double SPLIT_LETTERS_MEAN = 0.9;
// A reading that only reads letters of one body as the twins their ink shows, confident on the
// mean.
constexpr double INK_TWINS_MEAN = 0.9;
// A reading that only spells as lexicon words the classic words spelled as no word is, likely
// enough on the mean: the floor a doubted classic line asks of any reading.
constexpr double GARBLED_WORDS_MEAN = 0.6;
// The classic weight a character above which a reading doubts itself.
constexpr double DOUBT_WEIGHT = 50;
// The reader's confidence under which the capital that opens a word may be another capital
// (settle_opening_capitals): a swash or blackletter capital it never saw ("Xusgabe" for "Ausgabe")
// it reads with four chances in five at most, where a word the lexicon lacks ("Immettere", whose
// twin "Ammettere" it holds) has its capital read surer.
constexpr double UNSURE_CAPITAL = 0.8;
// The reader's least confidence in each small letter of a sentence's first word whose sure capital
// the classic shapes read as pieces, for the lexicon to settle that capital.
constexpr double SURE_SMALL_LETTER = 0.9;
// Ink half a line's height tall is letters (small letters are over half of it), not marks.
constexpr int LETTER_HEIGHT_IN_LINE = 2;
// A short reading with more known words still needs every character better than a guess.
constexpr double LEXICON_LEAST = 0.2;
// The reader's least confidence in an abbreviation's capital it reads otherwise than the classic.
constexpr double ABBREVIATION_LEAST = 0.8;
// A reading of a doubtful line whose words the lexicon knows where it knew the classic ones
// little, likely enough on the mean to be read at all.
constexpr double LEXICON_SETTLES_MEAN = 0.75;
// A reading that only spells in Latin letters the words a Greek or Cyrillic page's templates
// could not read, confident on the mean.
constexpr double LATIN_WORDS_MEAN = 0.8;
// A Latin stretch taken alone from a refused reading: each of its characters better than a guess.
constexpr double LATIN_STRETCH_LEAST = 0.2;
// The reader's character in the place of a classic reject or tilde: better than even.
constexpr double UNKNOWN_PLACE_LEAST = 0.5;
// A camera's reading mostly of letters replaces a classic one of fragments when its characters
// are at least this likely on the mean.
constexpr double CAMERA_FRAGMENTS_MEAN = 0.5;
// The paper a camera's line image gets above and below its words, in hundredths of their height
// (kept clear of the neighbouring lines' ink: camsim's page and Pango pages photographed at 720p
// read 2.9 and 18.8, 29.3 % wrong with a third of the height, 2.4 and 17.0, 29.7 % with all of it).
constexpr int CAMERA_LINE_PAPER_PERCENT = 100;
// A reading mostly of letters replaces a classic one mostly of marks when its characters are at
// least this likely on the mean (the floor of a line not in doubt).
constexpr double FRAGMENTS_MEAN = 0.8;
// Blobs under this share of the page's word height are marks or specks, no letters: a line's
// letters are measured without them.
constexpr int SPECK_SHARE_OF_WORD = 4;
// The paper a doubtful line's picture gets above and below its words when the reading of the
// picture cut to them was refused, in hundredths of their height.
constexpr int DOUBT_LINE_PAPER_PERCENT = 25;
// The most languages a lexicon environment is asked for.
constexpr int LEXICON_LANGUAGES_MAX = 20;

std::u16string without_spaces(const std::u16string& t)
{
    std::u16string out;
    std::copy_if(t.begin(), t.end(), std::back_inserter(out), [](char16_t c) { return c != u' '; });
    return out;
}

// Spaces aside, the same text: nothing to replace.
bool same_text(const std::u16string& a, const std::u16string& b) { return without_spaces(a) == without_spaces(b); }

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

std::mutex g_lastMutex;
RereadingCounts g_last;

} // namespace

int side_margin(int lineHeight)
{
    return lineHeight > 0 ? 2 + lineHeight / 16 : 0;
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

namespace
{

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

// The word without the marks at its ends; empty when a mark is left inside it.
std::u16string letters_between_marks(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    std::u16string w = word.substr(a, b - a);
    return std::all_of(w.begin(), w.end(), is_letter) ? w : std::u16string();
}

} // namespace

// ---- Records and rules --------------------------------------------------------------------------

void TextElemConfidenceInfos::merge(const TextElemConfidenceInfos& other)
{
    ids.insert(ids.end(), other.ids.begin(), other.ids.end());
    vekString += u' ';
    vekString += other.vekString;
    nextElement = other.nextElement;
    if (other.reprocessWholeElement) {
        unknownOnly = (reprocessWholeElement ? unknownOnly : true) && other.unknownOnly;
        reprocessWholeElement = true;
        totalScoreDivScoreThreshold = std::max(totalScoreDivScoreThreshold, other.totalScoreDivScoreThreshold);
        wmaxTotalScoreDivWmaxScoreThreshold =
            std::max(wmaxTotalScoreDivWmaxScoreThreshold, other.wmaxTotalScoreDivWmaxScoreThreshold);
        averageWeight = (averageWeight + other.averageWeight) / 2;
    }
}

bool TextElemConfidenceInfos::greater_than(const TextElemConfidenceInfos& o) const
{
    auto ratio = [](double a, double b) -> int { // 1 greater, -1 smaller, 0 equal, 2 unordered
        if (std::isnan(a) || std::isnan(b))
            return 2;
        return a > b ? 1 : a < b ? -1 : 0;
    };
    for (auto [a, b] : {std::pair{totalScoreDivScoreThreshold, o.totalScoreDivScoreThreshold},
                        std::pair{wmaxTotalScoreDivWmaxScoreThreshold, o.wmaxTotalScoreDivWmaxScoreThreshold}}) {
        const int r = ratio(a, b);
        if (r == 2 || r == -1)
            return false;
        if (r == 1)
            return true;
    }
    if (ids != o.ids)
        return ids > o.ids;
    return parentId > o.parentId;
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

bool is_vek_string_to_be_replaced_by_rnn_string(const std::u16string& classic, const std::u16string& recurrent)
{
    if (classic.size() >= 4)
        return true;
    const size_t pieces = size_t(std::count(classic.begin(), classic.end(), u' ')) + 1;
    const std::u16string a = without_spaces(classic), b = without_spaces(recurrent);
    return !(a == b && a.size() <= pieces);
}

namespace
{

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

// A comma, a semicolon, a colon or a closing bracket before a word's letters ("måste ,'Inges" for
// "måste anges", "]{neas" for "líneas", ":für" for "für"): no word opens with one, so those marks
// are the pieces of a letter (or of a low quote) the classic cuts misread, and the letters after
// them are no word the lexicon can vouch for.
bool is_closing_mark(char16_t c)
{
    return c == u',' || c == u';' || c == u':' || c == u')' || c == u']' || c == u'}';
}

bool opens_with_closing_mark(const std::u16string& text, size_t from, size_t letters)
{
    return std::any_of(text.begin() + ptrdiff_t(from), text.begin() + ptrdiff_t(letters), is_closing_mark);
}

} // namespace

namespace {

// A word of the text: where it stands, and its letters without the punctuation around it.
struct TextPiece {
    size_t from, to, lettersFrom; // the piece is text[from, to); its letters start at lettersFrom
    std::u16string word;
};

std::vector<TextPiece> text_pieces(const std::u16string& text)
{
    std::vector<TextPiece> pieces;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != u' ')
            ++j;
        if (j == i)
            break;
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

} // namespace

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

void spell_from_words(RnnReading& reading)
{
    reading.text.clear();
    for (const RnnWord& w : reading.words) {
        if (!reading.text.empty())
            reading.text += u' ';
        reading.text += w.text();
    }
}

void set_letters(RnnWord& w, const std::u16string& text)
{
    size_t at = 0;
    for (RnnChar& c : w.chars)
        for (char16_t& u : c.text)
            if (at < text.size())
                u = text[at++];
}

namespace {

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

bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Before a number's digits only the small letters stand for figures: capitals begin names and
// codes ("O2", "S3").
bool is_small_figure_look_alike(char16_t c) { return c >= u'a' && c <= u'z' && figure_of(c) != 0; }

} // namespace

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

namespace {

// A Greek capital (Ά … Ϋ) or a Russian one (Ѐ … Я); the small letters of both.
bool is_greek_or_cyrillic_capital(char16_t c)
{
    return c == 0x386 || (c >= 0x388 && c <= 0x38F && c != 0x38B && c != 0x38D)
        || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x400 && c <= 0x42F);
}
bool is_greek_or_cyrillic_small(char16_t c)
{
    return c == 0x390 || (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

// The word holds a small letter of any of the three alphabets.
bool holds_small_letter(const std::u16string& w)
{
    return std::any_of(w.begin(), w.end(),
        [](char16_t c) { return is_letter(c) && !is_capital(c) && !is_greek_or_cyrillic_capital(c); });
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

// Whether the two readings have as many words, differ in one at least, and `changed` holds for
// each word they differ in (the classic word, the re-read one, its place).
template <class Changed>
bool each_changed_word(const std::u16string& classic, const std::u16string& recurrent, Changed changed)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    bool any = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        if (!changed(c[k], r[k], k, c.size()))
            return false;
        any = true;
    }
    return any;
}

// Where the next word begins: a capital (a sentence's start), a small letter, or neither known.
enum class Next { Unknown, Capital, Small };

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

bool is_end_mark(char16_t c) { return c == u'.' || c == u',' || c == u';' || c == u':'; }

// The word's end as the classic engine read it, where the recurrent reader's differs only in the
// mark after the last letter (its other letters may differ: "shel1." read "shell,"), in words of
// two readings of as many words: a period before a capital that the reader read as a comma or
// left out (a sentence's end: the classic shapes see the comma's tail below the base line, the
// reader at its line's scale often does not), a comma before a small letter that the reader read
// as a period (no sentence ends before a small letter), and at the reading's last word a mark the
// reader left out (its last steps lose small ink at the image's edge), and a colon or semicolon
// the reader left out (a light face's two small dots) where `stacked` lets it. Returns how many
// characters changed; `word` may grow by the one mark.
int sentence_marks_from(std::u16string& word, const std::u16string& classic, Next next, bool last, bool stacked)
{
    // The mark ends a word: a letter before it in the recurrent reading (the classic one may read
    // that letter as a look-alike digit).
    if (word.size() < 2 || classic.size() < 2 || !is_end_mark(classic.back()))
        return 0;
    const char16_t mark = classic.back();
    if (word.size() + 1 == classic.size() && is_letter(word.back())) {
        // The reader left the mark out of a word both read alike: where the classic letters
        // differ, the mark may be a piece of the letter it misread ("hé." for "há").
        if (classic.compare(0, word.size(), word) != 0)
            return 0;
        if ((mark == u'.' && next == Next::Capital) || last || (stacked && (mark == u':' || mark == u';'))) {
            word += mark;
            return 1;
        }
        return 0;
    }
    if (word.size() != classic.size() || !is_end_mark(word.back()) || word.back() == mark ||
        !is_letter(word[word.size() - 2]))
        return 0;
    if ((mark == u'.' && word.back() == u',' && next == Next::Capital) ||
        (mark == u',' && word.back() == u'.' && next == Next::Small)) {
        word.back() = mark;
        return 1;
    }
    return 0;
}

// The letters after which the classic engine reads a mark that the reader, in a reading of as
// many words, reads no mark after inside the line, with that mark ('n' and ',' where a swash n's
// tail reads "een,") and how many times: no sentence's mark, since no period before a capital is
// among them. The same mark after the same letter again is that letter's tail.
std::map<std::pair<char16_t, char16_t>, int> marks_read_as_letter_tails(
    const RnnReading& reading, const std::vector<std::u16string>& classicWords)
{
    std::map<std::pair<char16_t, char16_t>, int> tails;
    if (classicWords.size() != reading.words.size())
        return tails;
    for (size_t k = 0; k + 1 < reading.words.size(); ++k) {
        const std::u16string text = reading.words[k].text();
        const std::u16string& c = classicWords[k];
        if (text.empty() || !is_letter(text.back()) || c.size() != text.size() + 1 || !is_end_mark(c.back())
            || c.compare(0, text.size(), text) != 0)
            continue;
        if (c.back() == u'.' && begins_with_capital(reading.words[k + 1].text()))
            continue;
        ++tails[{ text.back(), c.back() }];
    }
    return tails;
}

// The classic word without the marks at its end, as the lexicon holds it.
std::u16string without_end_marks(std::u16string w)
{
    while (!w.empty() && !is_letter(w.back()))
        w.pop_back();
    return w;
}

// The word as the classic engine read it: a period for its comma before a capital, a comma for
// its period before a small letter (no sentence ends there), its marked letters for bare ones, or
// the marked letter the reader left out; changes `word` and returns how many characters changed,
// 0 when the two words differ otherwise.
int marks_from(std::u16string& word, const std::u16string& classic, Next next, bool aligned,
               const std::function<bool(const std::u16string&)>& known)
{
    const bool beforeCapital = next == Next::Capital;
    if (word.empty() || word == classic)
        return 0;
    // A letter doubled in a word the lexicon then does not know, where the classic word it
    // doubles is known ("äär" for "är"): the reader's steps read a wide letter twice.
    if (classic.size() + 1 == word.size() && doubles_a_letter(classic, word) && known(without_end_marks(classic))
        && !known(without_end_marks(word))) {
        word = classic;
        return 1;
    }
    if (word.size() + 1 == classic.size()) {
        // One marked letter more, and nothing else otherwise: the reader left the letter out
        // where the classic shapes saw its mark. Only a word the lexicon knows, of two letters at
        // least, since a speck read as an accented letter makes no known word.
        const size_t k = one_put_in_at(classic, word);
        if (k != std::u16string::npos && classic[k] != bare_letter(classic[k]) &&
            without_end_marks(classic).size() >= 2 && known(without_end_marks(classic))) {
            word = classic;
            return 1;
        }
    }
    if (word.size() != classic.size()) {
        // Words of two readings of as many words, in order: the same word read otherwise (">>."
        // read "»,"), whose end is the classic one's.
        if (!aligned || !beforeCapital || word.size() < 2 || word.back() != u',' || classic.back() != u'.')
            return 0;
        word.back() = u'.';
        return 1;
    }
    std::u16string out = word;
    // A plus inside a word (u+rwx) the reader reads as an asterisk: both are crossed strokes that
    // a blurred print leaves alike at the reader's scale, where the classic shape tells the plus's
    // long upright arms from the asterisk's six short ones.
    int accents = 0, period = 0, signs = 0;
    // The reader's small plural s of a word in capitals (CHAÎNEs) is its own: it stays.
    const std::u16string core = without_end_marks(word);
    const size_t pluralS = is_capitals_plural(core) ? core.size() - 1 : std::u16string::npos;
    for (size_t i = 0; i < word.size(); ++i) {
        const char16_t r = word[i], c = classic[i];
        if (r == c || (i == pluralS && c == u'S'))
            continue;
        const bool sentenceMark = (r == u',' && c == u'.' && beforeCapital) || (r == u'.' && c == u',' && next == Next::Small);
        if (i + 1 == word.size() && sentenceMark && word.size() > 1)
            ++period;
        else if (c != bare_letter(c) && bare_letter(c) == r)
            ++accents;
        else if (c == u'+' && r == u'*' && i > 0 && i + 1 < word.size())
            ++signs;
        else
            return 0;
        out[i] = c;
    }
    // Russian word lists spell ё as е, so that the lexicon cannot judge the mark: the classic ё
    // stays.
    bool yoAlone = true;
    for (size_t i = 0; i < word.size(); ++i)
        if (is_letter(classic[i]) && word[i] != classic[i])
            yoAlone = yoAlone && (classic[i] == CYRILLIC_YO || classic[i] == CYRILLIC_CAPITAL_YO);
    if (accents > 0 && !yoAlone) {
        const std::u16string marked = without_end_marks(classic), bare = word.substr(0, marked.size());
        if (!known(marked) && known(bare))
            return 0;
    }
    word = out;
    return accents + period + signs;
}

} // namespace

std::u16string words_of_alphabet(const std::u16string& text, const std::u16string& reference, common::AlphabetE page)
{
    common::AlphabetE line = common::major_letter_alphabet(reference, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = page;
    if (line == common::UNKNOWN_ALPHABET)
        return text;
    std::u16string out;
    for (const std::u16string& w : split_words(text)) {
        const common::AlphabetE a = common::major_letter_alphabet(w, true);
        if (a != common::UNKNOWN_ALPHABET && a != line)
            continue;
        if (!out.empty())
            out += u' ';
        out += w;
    }
    return out;
}

int keep_classic_marks(RnnReading& reading, const std::u16string& classic,
                       const std::function<bool(const std::u16string&)>& known, const std::u16string& following)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    const std::map<std::pair<char16_t, char16_t>, int> tails = marks_read_as_letter_tails(reading, classicWords);
    const auto tail_count = [&](char16_t letter, char16_t mark) {
        const auto it = tails.find({ letter, mark });
        return it == tails.end() ? 0 : it->second;
    };
    size_t cursor = 0;
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        const std::u16string text = w.text();
        const std::u16string next = k + 1 < reading.words.size() ? reading.words[k + 1].text() : following;
        const bool beforeCapital = begins_with_capital(next);
        const Next nextKind = beforeCapital ? Next::Capital : begins_with_small(next) ? Next::Small : Next::Unknown;
        // Readings of as many words are read word for word; otherwise a word is looked for a
        // few classic words on.
        const bool aligned = classicWords.size() == reading.words.size();
        const size_t from = aligned ? k : cursor, to = aligned ? k + 1 : cursor + LOOK_AHEAD;
        for (size_t j = from; j < classicWords.size() && j < to; ++j) {
            if (classicWords[j] == text) {
                cursor = j + 1;
                break;
            }
            std::u16string candidate = text;
            int n = marks_from(candidate, classicWords[j], nextKind, aligned, known);
            if (n == 0 && aligned) {
                candidate = text;
                // A mark the line's other words show to be a letter's tail is none at its end;
                // a colon read after a letter once in the line is the text's.
                const int seen = !text.empty() && is_letter(text.back()) && !classicWords[j].empty()
                    ? tail_count(text.back(), classicWords[j].back())
                    : 0;
                const bool last = k + 1 == reading.words.size();
                n = sentence_marks_from(candidate, classicWords[j], nextKind, last && seen == 0, last ? seen == 0 : seen == 1);
            }
            if (n > 0) {
                if (candidate.size() == text.size()) {
                    set_letters(w, candidate);
                } else if (candidate.size() < text.size()) {
                    // The one letter the reader read twice, where the two words part.
                    size_t at = 0;
                    while (at < candidate.size() && text[at] == candidate[at])
                        ++at;
                    remove_letter(w, at);
                } else {
                    // The one letter or mark the reader left out, where the two words part.
                    size_t at = 0;
                    while (at < text.size() && text[at] == candidate[at])
                        ++at;
                    insert_letter(w, at, candidate[at]);
                }
                changed += n;
                cursor = j + 1;
                break;
            }
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

namespace
{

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

// Walks the reading's words along the classic words in order (a recurrent word may have skipped a
// few); where `change` changes a recurrent word after a classic one, the walk goes on past that
// classic word. Returns how many words changed.
int walk_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(RnnWord&, const std::u16string&, const std::u16string&)>& change)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    size_t cursor = 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (size_t j = cursor; j < classicWords.size() && j < cursor + LOOK_AHEAD; ++j) {
            if (classicWords[j] == text) {
                cursor = j + 1;
                break;
            }
            if (change(w, text, classicWords[j])) {
                ++changed;
                cursor = j + 1;
                break;
            }
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

// The walk above, where `taken` gives the whole word a recurrent word takes from a classic one.
int take_from_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<std::optional<std::u16string>(const std::u16string&, const std::u16string&)>& taken)
{
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& text, const std::u16string& word) {
        const std::optional<std::u16string> t = taken(text, word);
        if (t)
            set_letters(w, *t);
        return t.has_value();
    });
}

} // namespace

namespace
{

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

} // namespace

int keep_classic_case(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        // A speck between the classic word's letters tells nothing of their case.
        const std::u16string letters = without_specks_between_letters(word, read);
        return differs_by_small_twins(read, letters) ? std::optional(small_letters_taken(read, letters)) : std::nullopt;
    });
}

namespace
{

bool is_ring_vowel(char16_t c) { return std::u16string_view(u"\u00E5\u00C5\u016F\u016E").find(c) != std::u16string_view::npos; }

// The classic vowel under a ring against the reader's same vowel under another mark.
bool ring_against_other_mark(char16_t read, char16_t classic)
{
    const auto bare = [](char16_t c) {
        return c == u'\u016F' ? u'u' : c == u'\u016E' ? u'U' : bare_letter(c);
    };
    return is_ring_vowel(classic) && !is_ring_vowel(read) && bare(read) == bare(classic) && bare(read) != read;
}

} // namespace

namespace {

// The reader's word and the classic one are letter for letter alike but where `may_differ` lets the
// two letters differ, and differ somewhere.
template <typename MayDiffer>
bool differ_only_where(const std::u16string& read, const std::u16string& word, MayDiffer may_differ)
{
    if (read.size() != word.size())
        return false;
    bool any = false;
    for (size_t k = 0; k < read.size(); ++k) {
        if (read[k] == word[k])
            continue;
        if (!may_differ(read[k], word[k]))
            return false;
        any = true;
    }
    return any;
}

} // namespace

int keep_classic_rings(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        return differ_only_where(read, word, ring_against_other_mark) ? std::optional(word) : std::nullopt;
    });
}

namespace
{

bool has_stroke_mark(char16_t c);
bool foreign_letter(char16_t c, const std::vector<int>& languages);

// The letter the page's languages write for a capital the classic shapes read under a mark of one
// stroke foreign to them (Û on a Portuguese page: Ú), when they write one only; the letter itself
// when they write it; 0 otherwise.
char16_t capital_of_languages(char16_t c, const std::vector<int>& languages)
{
    if (languages.empty() || !foreign_letter(c, languages))
        return c;
    if (!has_stroke_mark(c))
        return 0;
    char16_t kin = 0;
    for (char16_t x : common::characters_of_languages(languages))
        if (x != c && x != kin && has_stroke_mark(x) && bare_letter(x) == bare_letter(c)) {
            if (kin)
                return 0;
            kin = x;
        }
    return kin;
}

// A numbered name of capitals (NÚM1, ÅR2): its letters capitals and a digit among them, which no
// lexicon judges.
bool numbered_capitals(const std::u16string& word)
{
    const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t a = 0, b = word.size();
    while (a < b && !is_letter(word[a]) && !figure(word[a]))
        ++a;
    while (b > a && !is_letter(word[b - 1]) && !figure(word[b - 1]))
        --b;
    bool digit = false, letter = false;
    for (size_t k = a; k < b; ++k) {
        if (figure(word[k]))
            digit = true;
        else if (is_capital(word[k]))
            letter = true;
        else
            return false;
    }
    return digit && letter;
}

// The classic word with each marked capital as the page's languages write it
// (capital_of_languages); empty where they write none.
std::u16string capitals_of_languages(const std::u16string& word, const std::vector<int>& languages)
{
    std::u16string marked = word;
    for (char16_t& c : marked)
        if (is_capital(c) && c != bare_letter(c) && (c = capital_of_languages(c, languages)) == 0)
            return {};
    return marked;
}

bool bare_capital(char16_t read, char16_t word) { return is_capital(word) && bare_letter(word) == read; }

} // namespace

int keep_classic_capital_marks(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const std::u16string marked = capitals_of_languages(word, languages);
        return !marked.empty() && differ_only_where(read, marked, bare_capital) && known(letters_between_marks(marked))
            ? std::optional(marked)
            : std::nullopt;
    });
}

int keep_classic_marks_of_numbered_capitals(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const std::u16string marked = capitals_of_languages(word, languages);
        if (marked.empty() || !numbered_capitals(read))
            return std::optional<std::u16string>();
        std::u16string taken = read;
        bool any = false;
        for (size_t k = 0; k < read.size() && k < marked.size(); ++k) {
            if (read[k] == marked[k])
                continue;
            if (!bare_capital(read[k], marked[k]))
                break;
            taken[k] = marked[k], any = true;
        }
        return any ? std::optional(taken) : std::optional<std::u16string>();
    });
}

std::u16string twin_capitals_lowered(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    if (b - a < 2 || !std::all_of(word.begin() + ptrdiff_t(a), word.begin() + ptrdiff_t(b), is_letter))
        return word;
    bool small = dec_is_small(word[a]), twins = false;
    for (size_t k = a + 1; k < b; ++k) {
        const uint16_t c = word[k];
        if (dec_is_small(c))
            small = true;
        else if (!dec_case_twin(c))
            return word; // a capital of its own shape: the reader saw it (OpenSSL, McDonald)
        else
            twins = true;
    }
    if (!small || !twins)
        return word;
    std::u16string out = word;
    for (size_t k = a + 1; k < b; ++k)
        if (dec_is_capital(out[k]))
            out[k] = char16_t(dec_case_twin(out[k]));
    return out;
}

std::u16string strokes_between_capitals_raised(const std::u16string& word)
{
    std::u16string out = word;
    for (size_t k = 1; k + 1 < word.size(); ++k)
        if (word[k] == u'l' && is_capital(word[k - 1]) && is_capital(word[k + 1]))
            out[k] = u'I';
    return out;
}

namespace {

// Each word of the reading spelled anew by `respell`; the reading's text follows when one changed.
template <typename Respell>
int respell_words(RnnReading& reading, Respell respell)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const std::u16string spelled = respell(text);
        if (spelled != text)
            set_letters(w, spelled), ++changed;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

} // namespace

int raise_strokes_between_capitals(RnnReading& reading)
{
    return respell_words(reading, strokes_between_capitals_raised);
}

int lower_twin_capitals(RnnReading& reading)
{
    return respell_words(reading, twin_capitals_lowered);
}

namespace
{

bool foreign_letter(char16_t c, const std::vector<int>& languages)
{
    return common::count_letters_foreign_to(std::u16string(1, c), languages) > 0;
}

// `to` is `from` letter for letter, each letter the same or, where `from`'s is foreign to the
// languages, a letter of theirs; at least one so.
bool takes_letters_of_languages(const std::u16string& from, const std::u16string& to, const std::vector<int>& languages)
{
    if (from.size() != to.size() || common::holds_letters_of_other_alphabets(from, languages))
        return false;
    bool any = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] == to[i])
            continue;
        if (!foreign_letter(from[i], languages) || !is_letter(to[i]) || foreign_letter(to[i], languages))
            return false;
        any = true;
    }
    return any;
}

// A letter put in at a place of a word: one of the changes a rule tries.
struct LetterChange {
    size_t at;
    char16_t letter;
};

// The one change among `tries` that makes `word` a word the lexicon knows; none when no change
// does, or more than one does (the lexicon cannot tell which letter was meant).
std::optional<LetterChange> sole_known_change(
    std::u16string word, const std::vector<LetterChange>& tries, const std::function<bool(const std::u16string&)>& known)
{
    std::optional<LetterChange> found;
    int twins = 0;
    for (const LetterChange& c : tries) {
        const char16_t read = word[c.at];
        word[c.at] = c.letter;
        if (known(word))
            found = c, ++twins;
        word[c.at] = read;
    }
    return twins == 1 ? found : std::nullopt;
}

} // namespace

bool mends_foreign_letters(
    const std::u16string& classic, const std::u16string& recurrent, const std::vector<int>& languages)
{
    return takes_letters_of_languages(without_spaces(classic), without_spaces(recurrent), languages);
}

int keep_classic_letters_of_languages(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const bool mended = common::count_letters_foreign_to(read, languages) > 0
            && takes_letters_of_languages(read, word, languages);
        return mended ? std::optional(word) : std::nullopt;
    });
}

int settle_foreign_letters_by_lexicon(
    RnnReading& reading, const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known)
{
    const std::u16string letters = common::characters_of_languages(languages);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        if (misread_foreign_letters(text, languages) != 1)
            continue;
        // The word without the marks at its ends, as the lexicon holds words.
        const auto [a, b] = span_between_marks(text);
        std::u16string core = text.substr(a, b - a);
        const auto at
            = std::find_if(core.begin(), core.end(), [&](char16_t c) { return foreign_letter(c, languages); });
        if (core.size() < 2 || at == core.end() || known(core))
            continue;
        const char16_t read = *at;
        const size_t place = size_t(at - core.begin());
        std::vector<LetterChange> tries;
        for (char16_t x : letters)
            if (x != read && bare_letter(x) == bare_letter(read) && is_letter(x))
                tries.push_back({ place, x });
        const std::optional<LetterChange> twin = sole_known_change(core, tries, known);
        if (!twin)
            continue;
        text[a + place] = twin->letter;
        set_letters(w, text);
        ++changed;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

namespace
{
// A Latin-1 letter whose mark is one stroke over it: an acute, a grave, a circumflex or a tilde.
bool has_stroke_mark(char16_t c)
{
    static constexpr std::u16string_view STROKES = u"ÀÁÂÃÈÉÊÌÍÎÑÒÓÔÕÙÚÛÝàáâãèéêìíîñòóôõùúûý";
    return STROKES.find(c) != std::u16string_view::npos;
}
} // namespace

std::u16string foreign_stroke_mark_settled(
    const std::u16string& word, const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known)
{
    if (misread_foreign_letters(word, languages) != 1)
        return {};
    const auto at = std::find_if(word.begin(), word.end(), [&](char16_t c) { return foreign_letter(c, languages); });
    if (at == word.end() || !has_stroke_mark(*at))
        return {};
    const char16_t read = *at;
    const std::u16string letters = common::characters_of_languages(languages);
    std::vector<char16_t> kin;
    for (char16_t x : letters)
        if (x != read && has_stroke_mark(x) && bare_letter(x) == bare_letter(read)
            && std::find(kin.begin(), kin.end(), x) == kin.end())
            kin.push_back(x);
    if (kin.empty())
        return {};
    // The run of letters the mark stands in, as the lexicon holds words ("NÚMERO" of "NÚMERO(s)").
    const size_t place = size_t(at - word.begin());
    size_t a = place, b = place + 1;
    while (a > 0 && is_letter(word[a - 1]))
        --a;
    while (b < word.size() && is_letter(word[b]))
        ++b;
    std::u16string settled = word;
    std::optional<char16_t> found;
    for (char16_t x : kin) {
        std::u16string run = word.substr(a, b - a);
        run[place - a] = x;
        if (known(run)) {
            if (found)
                return {};
            found = x;
        }
    }
    if (!found)
        return {};
    settled[place] = *found;
    return settled;
}

namespace
{
// Rewrites each word's text where `rewrite` changes it and keeps its length, then respells the
// line from its words; returns how many words changed.
template <class Rewrite>
int rewrite_words(RnnReading& reading, Rewrite&& rewrite)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const std::u16string read = text;
        if (!rewrite(text) || text == read || text.size() != read.size())
            continue;
        set_letters(w, text);
        ++changed;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}
} // namespace

int settle_lookalikes_by_lexicon(RnnReading& reading, const void* lexicon, const uint8_t* charset)
{
    if (!lexicon)
        return 0;
    const auto* env = static_cast<const stt_lexenv*>(lexicon);
    return rewrite_words(reading, [&](std::u16string& text) {
        if (text.find(u'i') != std::u16string::npos && vek_dec_marked_i(text, env, charset) < 0)
            return false;
        return text.find_first_of(u"[]{}l") == std::u16string::npos
            || (vek_dec_lookalike_brackets(text, env, charset) >= 0
                && vek_dec_numbered_by_one(text, env, charset) >= 0);
    });
}

int settle_codes_and_ordinals(RnnReading& reading, const uint8_t* charset)
{
    std::u16string before;
    return rewrite_words(reading, [&](std::u16string& text) {
        const std::u16string read = text;
        vek_dec_litre_sign(before, text, charset);
        vek_dec_degree_sign(before, text, charset);
        before = read;
        vek_dec_code_parts(text, charset);
        vek_dec_country_code(text, charset);
        vek_dec_ordinal_digits(text, charset);
        vek_dec_version_v(text, charset);
        return true;
    });
}

int keep_classic_roman_numbers(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view ROMAN = u"IVXLCDM";
    const auto value_of = [&](char16_t c) {
        static constexpr int VALUES[] = { 1, 5, 10, 50, 100, 500, 1000 };
        return VALUES[ROMAN.find(c)];
    };
    // A Roman number as its value is written (no "IIII", "VX" or "IVI"), two letters at least,
    // one I at least and a letter besides I.
    const auto roman = [&](std::u16string_view t) {
        if (t.size() < 2 || t.find(u'I') == t.npos || t.find_first_not_of(u'I') == t.npos
            || t.find_first_not_of(ROMAN) != t.npos)
            return false;
        int value = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            const int v = value_of(t[k]);
            value += k + 1 < t.size() && v < value_of(t[k + 1]) ? -v : v;
        }
        static constexpr std::pair<int, std::u16string_view> WRITTEN[] = {
            { 1000, u"M" }, { 900, u"CM" }, { 500, u"D" }, { 400, u"CD" }, { 100, u"C" }, { 90, u"XC" },
            { 50, u"L" }, { 40, u"XL" }, { 10, u"X" }, { 9, u"IX" }, { 5, u"V" }, { 4, u"IV" }, { 1, u"I" },
        };
        std::u16string written;
        for (const auto& [v, part] : WRITTEN)
            for (; value >= v && written.size() <= t.size(); value -= v)
                written += part;
        return written == t;
    };
    // The word between its opening and closing marks.
    const auto core = [](std::u16string_view t) {
        constexpr std::u16string_view MARKS = u"([{\u00AB\u201E\u201C\"'\u2018\u2019\u201D\u00BB)]}.,;:!?";
        const size_t a = t.find_first_not_of(MARKS);
        const size_t b = t.find_last_not_of(MARKS);
        return a == t.npos ? std::u16string_view() : t.substr(a, b - a + 1);
    };
    std::vector<std::u16string> numbers;
    for (const std::u16string& w : split_words(classic))
        if (const std::u16string_view n = core(w); roman(n))
            numbers.emplace_back(n);
    if (numbers.empty())
        return 0;
    return rewrite_words(reading, [&](std::u16string& text) {
        const std::u16string_view n = core(text);
        if (n.find_first_of(u"1l") == n.npos)
            return false;
        std::u16string asI(n);
        std::replace(asI.begin(), asI.end(), u'1', u'I');
        std::replace(asI.begin(), asI.end(), u'l', u'I');
        if (std::find(numbers.begin(), numbers.end(), asI) == numbers.end())
            return false;
        text.replace(size_t(n.data() - text.data()), n.size(), asI);
        return true;
    });
}

namespace
{

// Letters heavy ink makes another's (read, meant): an i whose dot ran into its stem reads l, or I
// where its serifs spread, and a U whose diaeresis blotted into it reads O.
constexpr std::array<std::pair<char16_t, char16_t>, 3> kHeavyLookalikes = {{
    {u'l', u'i'}, {u'I', u'i'}, {u'O', u'\u00DC'},
}};

} // namespace

namespace
{

// The words of a reading whose runs of letters `mend` rewrites, letter for letter (it tells
// whether it changed the run), each taking its new letters; `skip` leaves a word (its place and
// text) as it is.
int mend_letter_runs(RnnReading& reading, const std::function<bool(std::u16string& letters)>& mend,
                     const std::function<bool(size_t, const std::u16string&)>& skip = nullptr)
{
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        std::u16string text = w.text();
        if (skip && skip(n, text))
            continue;
        bool mended = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (!mend(letters))
                continue;
            text.replace(a, b - a, letters);
            mended = true;
        }
        if (mended) {
            set_letters(w, text);
            ++changed;
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

} // namespace

int settle_heavy_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("ls" beside "is").
    constexpr size_t MIN_LETTERS = 3;
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            for (const auto& [x, y] : kHeavyLookalikes)
                // A capital read for a small letter only within a word; one that opens it is
                // that word's capital, and the lexicon's small word would hide it.
                if (letters[k] == x && !(is_capital(x) && !is_capital(y) && k == 0))
                    tries.push_back({ k, y });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

namespace
{

// Where a word holds f's and t's.
std::vector<size_t> f_t_places(const std::u16string& letters)
{
    std::vector<size_t> at;
    for (size_t k = 0; k < letters.size(); ++k)
        if (letters[k] == u'f' || letters[k] == u't')
            at.push_back(k);
    return at;
}

// The spellings of a word with its f's and t's read one for the other that the lexicon knows: how
// many, the last of them in `found`. The word as it stands counts only `withItself`; a word with
// more than `most` of them is tried as it stands alone (too many spellings to tell one).
int known_f_t_spellings(const std::u16string& letters, size_t most, bool withItself,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<size_t> at = f_t_places(letters);
    if (at.size() > most)
        at.clear();
    int twins = 0;
    // Bit i of `swaps` swaps the i-th.
    for (unsigned swaps = withItself ? 0 : 1; swaps < (1u << at.size()); ++swaps) {
        std::u16string spelled = letters;
        for (size_t i = 0; i < at.size(); ++i)
            if (swaps & (1u << i))
                spelled[at[i]] = spelled[at[i]] == u'f' ? u't' : u'f';
        if (known(spelled))
            found = spelled, ++twins;
    }
    return twins;
}

} // namespace

int settle_f_t_lookalikes(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    // Fewer letters tell no word ("it", "if"); more f's and t's than this in one word are too many
    // spellings for the lexicon to tell one.
    constexpr size_t MIN_LETTERS = 3, MOST_F_T = 3;
    // A word's halves broken at a line's end are no words of a lexicon ("tion" beside "fion").
    const auto broken = [&](size_t n, const std::u16string& text) {
        return (n == 0 && tailFirst) || ends_broken_at_line_end(text);
    };
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const size_t f_t = f_t_places(letters).size();
        if (f_t == 0 || f_t > MOST_F_T || letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::optional<std::u16string> found;
        if (known_f_t_spellings(letters, MOST_F_T, false, known, found) != 1)
            return false;
        letters = *found;
        return true;
    }, broken);
}

int settle_k_read_for_f(RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3, MOST_K = 2, MOST_F_T = 3;
    const auto broken = [&](size_t n, const std::u16string& text) {
        return (n == 0 && tailFirst) || ends_broken_at_line_end(text);
    };
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        std::vector<size_t> at;
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == u'k')
                at.push_back(k);
        if (at.empty() || at.size() > MOST_K || letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::optional<std::u16string> found;
        int twins = 0;
        // Bit i of `read` reads the i-th k as an f; the word's f's and t's either way too.
        for (unsigned read = 1; read < (1u << at.size()); ++read) {
            std::u16string spelled = letters;
            for (size_t i = 0; i < at.size(); ++i)
                if (read & (1u << i))
                    spelled[at[i]] = u'f';
            twins += known_f_t_spellings(spelled, MOST_F_T, true, known, found);
        }
        if (twins != 1)
            return false;
        letters = *found;
        return true;
    }, broken);
}

namespace
{

// Capitals of the broken faces that the reader, trained on few of them, takes for others of a
// like outline (read, meant): the A, two bows over a foot, for an X, Z or R, for an A with a
// diaeresis or a Greek alpha with its accent; the E, a bow open to the right, for a G; and the
// small f, a stem under a flag crossed by its bar, for that E.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kBrokenCapitalLookalikes = {{
    {u'X', u'A'}, {u'Z', u'A'}, {u'R', u'A'}, {u'\u00C4', u'A'}, {u'\u0386', u'A'}, {u'G', u'E'}, {u'E', u'f'},
}};

// And those it reads as two letters, the first a capital (read, its second letter, meant): the
// Ü, its bow's right side a stem apart under the dots, for a C or a U and an l.
constexpr std::array<std::tuple<char16_t, char16_t, char16_t>, 2> kBrokenCapitalPairs = {{
    {u'C', u'l', u'\u00DC'}, {u'U', u'l', u'\u00DC'},
}};

// The letters of a broken face the reader takes one for another inside its words (read, meant):
// the f, t and k, one stem under a flag, a bar or an arm, for each other, and the t, as low as
// the small letters, for the r.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 3> kBrokenFaceLetters = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"},
}};

// The spellings of a word with its broken face's letters (kBrokenFaceLetters) read as the others
// they may be, itself among them, that the lexicon knows: how many, the last of them in `found`.
// A word with more than `most` of those letters is tried as it stands alone.
int known_broken_face_spellings(const std::u16string& letters, size_t most,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<std::pair<size_t, std::u16string_view>> at;
    for (size_t k = 0; k < letters.size(); ++k)
        for (const auto& [read, meant] : kBrokenFaceLetters)
            if (letters[k] == read)
                at.push_back({ k, meant });
    if (at.size() > most)
        at.clear();
    int twins = 0;
    std::u16string spelled = letters;
    // Each letter in turn as read, then as each of the others it may be.
    const std::function<void(size_t)> spell = [&](size_t i) {
        if (i == at.size()) {
            if (known(spelled))
                found = spelled, ++twins;
            return;
        }
        const size_t k = at[i].first;
        spell(i + 1);
        for (char16_t meant : at[i].second)
            spelled[k] = meant, spell(i + 1);
        spelled[k] = letters[k];
    };
    spell(0);
    return twins;
}

} // namespace

std::optional<std::u16string> broken_capital_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well (kBrokenFaceLetters), up
    // to this many.
    constexpr size_t MIN_LETTERS = 2, MOST_LOOKALIKES = 3;
    if (letters.size() < MIN_LETTERS || known(letters))
        return std::nullopt;
    std::optional<std::u16string> found;
    int twins = 0;
    for (size_t k = 0; k + 1 < letters.size(); ++k) {
        // A capital opens a word or a compound's part: a small letter follows it.
        if (!is_letter(letters[k + 1]) || is_capital(letters[k + 1]) || dec_is_capital(letters[k + 1]))
            continue;
        for (const auto& [read, meant] : kBrokenCapitalLookalikes) {
            if (letters[k] != read)
                continue;
            std::u16string spelled = letters;
            spelled[k] = meant;
            twins += known_broken_face_spellings(spelled, MOST_LOOKALIKES, known, found);
        }
    }
    if (twins != 1)
        return std::nullopt;
    return found;
}

int settle_broken_capital_pairs(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well, up to this many.
    constexpr size_t MOST_LOOKALIKES = 3;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        for (size_t i = 0; i + 2 < w.chars.size(); ++i) {
            const std::u16string& first = w.chars[i].text;
            const std::u16string& second = w.chars[i + 1].text;
            const std::u16string& after = w.chars[i + 2].text;
            // The pair opens a word or a compound's part: no letter before it, a small one after.
            if (first.size() != 1 || second.size() != 1 || after.empty() || !is_letter(after[0]) || is_capital(after[0])
                || (i > 0 && !w.chars[i - 1].text.empty() && is_letter(w.chars[i - 1].text.back())))
                continue;
            const auto pair = std::find_if(kBrokenCapitalPairs.begin(), kBrokenCapitalPairs.end(),
                [&](const auto& p) { return std::get<0>(p) == first[0] && std::get<1>(p) == second[0]; });
            if (pair == kBrokenCapitalPairs.end())
                continue;
            size_t at = 0; // where the pair's letter stands in the word's text
            for (size_t k = 0; k < i; ++k)
                at += w.chars[k].text.size();
            const std::u16string text = w.text();
            size_t end = at;
            while (end < text.size() && is_letter(text[end]))
                ++end;
            if (known(text.substr(at, end - at)))
                continue;
            RnnWord merged = w;
            merged.chars[i].text.assign(1, std::get<2>(*pair));
            merged.chars[i].box.right = std::max(merged.chars[i].box.right, merged.chars[i + 1].box.right);
            merged.chars.erase(merged.chars.begin() + ptrdiff_t(i + 1));
            std::u16string spelled = merged.text();
            std::optional<std::u16string> found;
            if (known_broken_face_spellings(spelled.substr(at, end - 1 - at), MOST_LOOKALIKES, known, found) != 1)
                continue;
            spelled.replace(at, found->size(), *found);
            set_letters(merged, spelled);
            w = merged;
            ++changed;
            break;
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int settle_broken_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const std::optional<std::u16string> found = broken_capital_spelling(letters, known);
        if (!found)
            return false;
        letters = *found;
        return true;
    });
}

namespace
{

// Small letters whose width tells nothing of a round letter's: stems and hooks.
bool is_narrow_letter(char16_t c) { return std::u16string_view(u"fijlrt").find(c) != std::u16string_view::npos; }

// The middle one of the values; 0 for none.
int median_of(std::vector<int> v)
{
    if (v.empty())
        return 0;
    const auto middle = v.begin() + ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

} // namespace

int drop_letters_read_twice(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // A character holding one letter twice no wider than this many times that letter alone: a
    // letter read twice; two letters side by side are near twice as wide.
    constexpr double ONE_LETTER_WIDE = 1.4;
    // Two letters on one blob (touching, or a ligature) take at least this share of the two
    // letters' widths side by side.
    constexpr double TWO_LETTERS_SHARE = 0.75;
    constexpr size_t FEWEST_ROUND = 3; // round letters to measure a letter by when it stands nowhere alone
    std::map<char16_t, std::vector<int>> alone;
    std::vector<int> round;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || !is_letter(c.text[0]) || c.box.right <= c.box.left)
                continue;
            alone[c.text[0]].push_back(c.box.right - c.box.left);
            if (!is_capital(c.text[0]) && !is_narrow_letter(c.text[0]))
                round.push_back(c.box.right - c.box.left);
        }
    const int roundWidth = round.size() >= FEWEST_ROUND ? median_of(round) : 0;
    // A letter's width on the line: alone, else a round small letter's; 0 when nothing tells.
    const auto width_of = [&](char16_t letter) {
        const auto it = alone.find(letter);
        return it != alone.end() ? median_of(it->second)
            : !is_capital(letter) && !is_narrow_letter(letter) ? roundWidth : 0;
    };
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        size_t start = 0;
        for (size_t k = 0; k < w.chars.size(); start += w.chars[k].text.size(), ++k) {
            const RnnChar& c = w.chars[k];
            if (c.text.size() != 2 || !is_letter(c.text[0]) || !is_letter(c.text[1]))
                continue;
            const char16_t first = c.text[0], second = c.text[1];
            const int wide = c.box.right - c.box.left;
            const int firstWidth = width_of(first), secondWidth = width_of(second);
            if (first == second) {
                if (firstWidth <= 0 || wide >= ONE_LETTER_WIDE * firstWidth)
                    continue;
            } else {
                // Two letters no wider than the wider alone: the reader read one letter of a face
                // it never saw as two ("sg" for a blackletter s, "Сс" for a heavy с).
                const int one = std::max(firstWidth, secondWidth);
                const int two = (firstWidth > 0 ? firstWidth : one) + (secondWidth > 0 ? secondWidth : one);
                if (one <= 0 || wide >= ONE_LETTER_WIDE * one || wide >= TWO_LETTERS_SHARE * two)
                    continue;
            }
            const std::u16string text = w.text();
            for (const auto& [a, b] : letter_runs(text)) {
                if (start < a || start + 2 > b)
                    continue;
                const std::u16string twice = text.substr(a, b - a);
                if (known(twice))
                    break;
                const size_t at = start - a;
                const std::u16string withFirst = twice.substr(0, at + 1) + twice.substr(at + 2);
                const std::u16string withSecond = twice.substr(0, at) + twice.substr(at + 1);
                const bool firstKnown = known(withFirst), secondKnown = first != second && known(withSecond);
                size_t drop = std::u16string::npos;
                if (firstKnown && !secondKnown)
                    drop = start + 1;
                else if (secondKnown && !firstKnown)
                    drop = start;
                else if (firstKnown && dec_case_twin(first) == second && n > 0) {
                    // One letter whose two cases share their shape, known either way: a capital
                    // after a sentence's end, else the small letter.
                    const std::u16string before = reading.words[n - 1].text();
                    const bool opens = !before.empty() && std::u16string_view(u".!?").find(before.back()) != std::u16string_view::npos;
                    drop = dec_is_capital(first) == opens ? start + 1 : start;
                }
                if (drop != std::u16string::npos) {
                    remove_letter(w, drop);
                    ++changed;
                }
                break;
            }
            if (w.text().size() != text.size())
                break; // one a word: its characters moved
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int settle_long_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        std::u16string round = letters;
        std::vector<LetterChange> tries;
        for (size_t i = 0; i < round.size(); ++i)
            if (round[i] == LONG_S) {
                round[i] = u's';
                tries.push_back({ i, u'h' }), tries.push_back({ i, u'f' });
            }
        if (tries.empty() || known(round))
            return false;
        const std::optional<LetterChange> meant = sole_known_change(round, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

bool sets_no_long_s(const std::vector<std::u16string>& words)
{
    // One line's worth of s's tells no habit; a long-s page's misread round s's stay few beside
    // its long ones.
    constexpr int MIN_ROUND_PLACES = 10, ROUND_PER_LONG = 10;
    int round = 0, longS = 0;
    for (const std::u16string& w : words)
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] == LONG_S)
                ++longS;
            else if (w[i] == u's' && i + 1 < w.size() && is_letter(w[i + 1]))
                ++round;
        }
    return round >= MIN_ROUND_PLACES && round >= ROUND_PER_LONG * longS;
}

std::u16string without_long_s(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    std::u16string out = word;
    for (const auto& [begin, end] : letter_runs(word)) {
        std::u16string round = word.substr(begin, end - begin);
        std::vector<LetterChange> tries;
        for (size_t i = 0; i < round.size(); ++i)
            if (round[i] == LONG_S) {
                round[i] = u's';
                for (const char16_t c : std::u16string_view(u"hfl\u00DF"))
                    tries.push_back({ i, c });
            }
        if (tries.empty())
            continue;
        if (!known(round))
            if (const std::optional<LetterChange> meant = sole_known_change(round, tries, known))
                round[meant->at] = meant->letter;
        out.replace(begin, end - begin, round);
    }
    return out;
}

namespace
{
// What opens a word before its first letter: quotation marks and brackets.
constexpr std::u16string_view OPENING_MARKS = u"\"'([{\u00AB\u00BB\u2018\u2019\u201A\u201C\u201D\u201E\u2039\u203A";

// The word ends a sentence: its last mark, closing quotes and brackets after it aside, is a
// period, a question or an exclamation mark.
bool ends_sentence(const std::u16string& word)
{
    const size_t end = word.find_last_not_of(u"\"')]}\u00BB\u2019\u201D\u203A");
    return end != std::u16string::npos && std::u16string_view(u".!?").find(word[end]) != std::u16string_view::npos;
}
} // namespace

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
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int settle_touching_rn(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation ("m" for metre, "cm").
    constexpr size_t MIN_LETTERS = 3;
    // Two narrow letters run together, read as the one they then look like (read, meant): an
    // r's arm touching the n after it reads m, an r touching an i reads n, an l touching an i h.
    // An n and an h are common letters of their own, and the lexicon knows a twin of many a name
    // ("lund", "lurid"): they are taken for the pair only where the reader was unsure of them.
    struct Touching {
        std::u16string_view read, letters;
        bool unsureOnly;
    };
    static constexpr std::array<Touching, 3> TOUCHING
        = {{ { u"m", u"rn", false }, { u"n", u"ri", true }, { u"h", u"li", true } }};
    constexpr double UNSURE = 0.95;
    // The reader's probability of the character holding the word's letter `at`.
    const auto proba_at = [](const RnnWord& w, size_t at) {
        size_t start = 0;
        for (const RnnChar& c : w.chars) {
            if (at < start + c.text.size())
                return c.proba;
            start += c.text.size();
        }
        return 1.0;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // From the word's end, so that the letters put in leave the places before them as they were.
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        bool mended = false;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const std::u16string letters = text.substr(run->first, run->second - run->first);
            if (letters.size() < MIN_LETTERS || known(letters))
                continue;
            size_t at = std::u16string::npos;
            const Touching* pair = nullptr;
            int twins = 0;
            for (const Touching& t : TOUCHING)
                for (size_t k = letters.find(t.read); k != std::u16string::npos; k = letters.find(t.read, k + 1))
                    if ((!t.unsureOnly || proba_at(w, run->first + k) < UNSURE)
                        && known(letters.substr(0, k) + std::u16string(t.letters) + letters.substr(k + t.read.size())))
                        at = run->first + k, pair = &t, ++twins;
            if (twins != 1)
                continue;
            // The character read holds the two letters, as one the reader read on one blob.
            size_t start = 0;
            for (RnnChar& c : w.chars) {
                if (at < start + c.text.size()) {
                    c.text.replace(at - start, pair->read.size(), pair->letters);
                    break;
                }
                start += c.text.size();
            }
            mended = true;
        }
        changed += mended;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int keep_passed_over_capitals(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters after the capital tell no word ("a" takes Da, Ja, Na alike).
    constexpr size_t MIN_LETTERS = 3;
    // A single letter's box this many of the line's letters wide has room for the one it lost.
    constexpr double ROOM_IN_LETTERS = 1.0;
    std::vector<int> widths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && is_letter(c.text[0]) && c.box.right > c.box.left)
                widths.push_back(c.box.right - c.box.left);
    if (widths.size() < 2 * MIN_LETTERS)
        return 0;
    std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2), widths.end());
    const double letterWidth = widths[widths.size() / 2];
    // The classic's first letters of its words: where several capitals make a known word, the one
    // the classic shapes read at a word's start decides.
    std::u16string classicFirsts;
    for (size_t k = 0; k < classic.size(); ++k)
        if ((k == 0 || classic[k - 1] == u' ') && is_capital(classic[k]))
            classicFirsts += classic[k];
    int kept = 0;
    for (RnnWord& w : reading.words) {
        if (w.chars.empty())
            continue;
        RnnChar& first = w.chars.front();
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::u16string letters = text.substr(a, b - a);
        if (a != 0 || first.text.empty() || !is_letter(first.text[0]) || is_capital(first.text[0])
            || letters.size() < MIN_LETTERS || !std::all_of(letters.begin(), letters.end(), [](char16_t c) {
                   return is_letter(c) && !is_capital(c);
               })
            || known(letters))
            continue;
        const int width = first.box.right - first.box.left;
        if (width - double(first.text.size()) * letterWidth < ROOM_IN_LETTERS * letterWidth)
            continue;
        std::u16string capitals;
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            if (known(std::u16string(1, c) + letters))
                capitals += c;
        if (capitals.size() > 1) {
            std::u16string read;
            for (char16_t c : capitals)
                if (classicFirsts.find(c) != std::u16string::npos)
                    read += c;
            capitals = read;
        }
        if (capitals.size() != 1)
            continue;
        // The capital takes the box's left part, its letters the rest as wide as the line's.
        RnnChar capital = first;
        capital.text = capitals;
        capital.box.right = std::max(first.box.left + 1, first.box.right - int(double(first.text.size()) * letterWidth));
        first.box.left = capital.box.right;
        w.chars.insert(w.chars.begin(), capital);
        ++kept;
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

int drop_ampersands_before_words(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t AMPERSAND = u'&';
    // Fewer letters tell no word ("&c" for et cetera).
    constexpr size_t MIN_LETTERS = 2;
    if (classic.find(AMPERSAND) != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (w.chars.empty() || text.size() <= MIN_LETTERS || text[0] != AMPERSAND)
            continue;
        const std::u16string rest = text.substr(1);
        const auto [a, b] = span_between_marks(rest);
        const std::u16string letters = rest.substr(a, b - a);
        if (a != 0 || letters.size() < MIN_LETTERS || !std::all_of(letters.begin(), letters.end(), is_letter)
            || !known(letters))
            continue;
        RnnChar& first = w.chars.front();
        if (first.text.size() == 1) {
            w.chars.erase(w.chars.begin());
            w.box.left = std::max(w.box.left, w.chars.front().box.left);
        } else
            first.text.erase(0, 1);
        ++dropped;
    }
    if (dropped > 0)
        spell_from_words(reading);
    return dropped;
}

int mend_f_ligatures(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // The letters a ligature sets after an f.
    constexpr std::u16string_view LIGATURE_SECONDS = u"li";
    // Fewer letters tell no word: an option's letter ("-f"), an abbreviation.
    constexpr size_t MIN_LETTERS = 3;
    int mended = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // From the word's end, so that a letter put in leaves the places before it as they were.
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const std::u16string letters = text.substr(run->first, run->second - run->first);
            if (letters.size() < MIN_LETTERS || letters.find_first_of(u"fF") == std::u16string::npos || known(letters))
                continue;
            size_t at = std::u16string::npos;
            char16_t second = 0;
            int twins = 0;
            for (size_t k = 0; k < letters.size(); ++k) {
                if (letters[k] != u'f' && letters[k] != u'F')
                    continue;
                for (char16_t c : LIGATURE_SECONDS)
                    if (known(letters.substr(0, k + 1) + c + letters.substr(k + 1)))
                        at = run->first + k + 1, second = c, ++twins;
            }
            if (twins != 1)
                continue;
            insert_letter(w, at, second);
            ++mended;
        }
    }
    if (mended > 0)
        spell_from_words(reading);
    return mended;
}

namespace
{

// Whether any word of the reading has a box (a reading without boxes cannot place a classic word).
bool has_placed_words(const RnnReading& reading)
{
    return std::any_of(reading.words.begin(), reading.words.end(),
                       [](const RnnWord& r) { return r.box.right > r.box.left; });
}

// The classic word put in as the reading's k-th word, with the classic box and full trust.
void insert_classic_word(RnnReading& reading, size_t k, const ClassicWordBox& c)
{
    RnnWord w;
    w.box = c.box;
    w.chars.push_back(RnnChar{c.text, c.box, 1.0});
    reading.words.insert(reading.words.begin() + ptrdiff_t(k), std::move(w));
}

} // namespace

int keep_dropped_classic_letters(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    // The vowels that are words alone (i, e, o, a, y, è, à, é): a speck is read l, ' or . rather.
    const auto letter = [](char16_t c) {
        return std::u16string_view(u"aeiouyAEIOUY").find(bare_letter(c)) != std::u16string_view::npos;
    };
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        if (c.text.size() != 1 || !letter(c.text[0]) || c.box.right <= c.box.left)
            continue;
        const int middle = (c.box.left + c.box.right) / 2;
        // The first recurrent word that ends after the letter's middle must begin after it (or
        // there is none: the letter ended the image, where the reader's last steps lose it).
        if (!has_placed_words(reading))
            break;
        size_t k = 0;
        while (k < reading.words.size() && reading.words[k].box.right <= middle)
            ++k;
        if (k < reading.words.size() && reading.words[k].box.left <= middle)
            continue;
        insert_classic_word(reading, k, c);
        ++kept;
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

int keep_classic_bullets(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    constexpr char16_t BULLET = u'\u2022';
    const auto mark = [](const std::u16string& t) {
        return t.size() == 1 && t[0] != BULLET && !is_letter(t[0]) && !(t[0] >= u'0' && t[0] <= u'9') && t[0] != u' ';
    };
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        if (c.text != std::u16string(1, BULLET) || c.box.right <= c.box.left)
            continue;
        if (!has_placed_words(reading))
            break;
        const int middle = (c.box.left + c.box.right) / 2;
        size_t k = 0;
        while (k < reading.words.size() && reading.words[k].box.right < middle)
            ++k;
        if (k < reading.words.size() && reading.words[k].box.left <= middle) {
            RnnWord& w = reading.words[k];
            if (w.chars.empty())
                continue;
            RnnChar& first = w.chars.front();
            if (first.box.left > middle || first.box.right < middle || !mark(first.text))
                continue;
            first.text = std::u16string(1, BULLET);
            if (w.chars.size() > 1) {
                RnnWord bullet;
                bullet.chars.push_back(first);
                bullet.box = { w.box.left, std::min(w.box.right, c.box.right), w.box.top, w.box.bottom };
                w.chars.erase(w.chars.begin());
                w.box.left = std::max(w.box.left, c.box.right + 1);
                reading.words.insert(reading.words.begin() + ptrdiff_t(k), std::move(bullet));
            }
            ++kept;
            continue;
        }
        insert_classic_word(reading, k, c);
        ++kept;
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

namespace
{
// Dots in a row that make a leader (a table of contents' dots, a form's dotted fill-in line):
// fewer are an ellipsis or a period.
constexpr int LEADER_LEAST_DOTS = 4;

// How many dots a classic word of dots alone holds (0 for any other word).
int leader_dots(const std::u16string& text)
{
    int dots = 0;
    for (char16_t c : text) {
        if (c == u'.' || c == u'\u00B7')
            ++dots;
        else if (c == u'\u2026')
            dots += 3;
        else if (c != u' ')
            return 0;
    }
    return dots;
}

// How many marks the classic decision could not read (DEC_REJECT) a word holds, when it holds nothing
// else (0 for any other word).
int unread_marks(const std::u16string& text)
{
    int marks = 0;
    for (char16_t c : text) {
        if (c == char16_t(DEC_REJECT))
            ++marks;
        else if (c != u' ')
            return 0;
    }
    return marks;
}

// The end of the leader that begins with the classic word i: its words of dots, and among them the
// words of unread marks no taller than twice its dots and standing on their line (a leader's dot
// the decision could not read, where the page has too few of them to learn their shape). A mark
// taller than that, a letter or a digit ends it, and it ends in a dot read as one. Counts its
// dots, the unread ones among them; none when it holds no dot read as one.
size_t leader_end(const std::vector<ClassicWordBox>& classic, size_t i, int& dots)
{
    const auto valid = [&](size_t k) { return classic[k].box.right > classic[k].box.left; };
    size_t j = i;
    while (j < classic.size() && valid(j) && (leader_dots(classic[j].text) > 0 || unread_marks(classic[j].text) > 0))
        ++j;
    while (j > i && leader_dots(classic[j - 1].text) == 0) // a leader ends in a dot read as one
        --j;
    int height = 0, bottom = INT_MIN;
    for (size_t k = i; k < j; ++k)
        if (leader_dots(classic[k].text) > 0) {
            height = std::max(height, classic[k].box.bottom - classic[k].box.top);
            bottom = std::max(bottom, classic[k].box.bottom);
        }
    dots = 0;
    if (bottom == INT_MIN)
        return i;
    size_t end = i;
    while (end < j) {
        const RnnBox& b = classic[end].box;
        if (leader_dots(classic[end].text) == 0 && (b.bottom - b.top > 2 * height || std::abs(b.bottom - bottom) > height))
            break;
        ++end;
    }
    while (end > i && leader_dots(classic[end - 1].text) == 0)
        --end;
    for (size_t k = i; k < end; ++k)
        dots += leader_dots(classic[k].text) + unread_marks(classic[k].text);
    return end;
}
} // namespace

namespace
{
// Figures, a decimal or group mark between two of them here and there (61, 3.08, 1,250.00): a
// page's number or an amount.
bool is_plain_number(const std::u16string& text)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (text.empty() || !digit(text.front()) || !digit(text.back()))
        return false;
    for (size_t k = 1; k + 1 < text.size(); ++k)
        if (!digit(text[k]) && !((text[k] == u'.' || text[k] == u',') && digit(text[k - 1]) && digit(text[k + 1])))
            return false;
    return true;
}

// The classic number after a leader in place of the reader's words over it, from the reading's
// word `from` on: the reader's steps over the leader's last dots read the figure beside them with
// a dot ("]" for 7, "6]" for 61, 8 for 9), where the classic shapes read each figure alone.
void keep_classic_number(RnnReading& reading, size_t from, const ClassicWordBox& number)
{
    if (!is_plain_number(number.text) || number.box.right <= number.box.left)
        return;
    const auto over = [&](const RnnWord& w) {
        const int middle = (w.box.left + w.box.right) / 2;
        return w.box.right > w.box.left && middle >= number.box.left && middle <= number.box.right;
    };
    size_t first = from;
    while (first < reading.words.size() && !over(reading.words[first]))
        ++first;
    size_t end = first;
    std::u16string read;
    while (end < reading.words.size() && over(reading.words[end]))
        read += reading.words[end++].text();
    if (first == end || read == number.text)
        return;
    reading.words.erase(reading.words.begin() + ptrdiff_t(first), reading.words.begin() + ptrdiff_t(end));
    insert_classic_word(reading, first, number);
}
} // namespace

int keep_classic_leaders(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (size_t i = 0; i < classic.size();) {
        int dots = 0;
        const size_t j = leader_dots(classic[i].text) > 0 || unread_marks(classic[i].text) > 0
            ? leader_end(classic, i, dots)
            : i;
        if (dots < LEADER_LEAST_DOTS || !has_placed_words(reading)) {
            i = std::max(j, i + 1);
            continue;
        }
        // A dot's room is its share of the leader: the reader's mark may stand anywhere in the room
        // of the first or the last dot.
        const int room = (classic[j - 1].box.right - classic[i].box.left) / (2 * dots);
        const int left = classic[i].box.left - room, right = classic[j - 1].box.right + room;
        const auto inside = [&](const RnnBox& b) {
            const int middle = (b.left + b.right) / 2;
            return b.right > b.left && middle >= left && middle <= right;
        };
        // The reader's characters over the leader give way to the classic dots; a word keeps its
        // characters outside it ("writes...-\u00AB" keeps "writes").
        for (size_t k = 0; k < reading.words.size();) {
            RnnWord& w = reading.words[k];
            const size_t before = w.chars.size();
            w.chars.erase(std::remove_if(w.chars.begin(), w.chars.end(), [&](const RnnChar& c) { return inside(c.box); }),
                          w.chars.end());
            if (w.chars.empty() && (before > 0 || inside(w.box))) {
                reading.words.erase(reading.words.begin() + ptrdiff_t(k));
                continue;
            }
            if (w.chars.size() != before) {
                // What stood on both sides of the leader ("namens......15" less its dots) is two words.
                const auto after = std::find_if(w.chars.begin(), w.chars.end(),
                                                [&](const RnnChar& c) { return (c.box.left + c.box.right) / 2 > right; });
                if (after != w.chars.begin() && after != w.chars.end()) {
                    RnnWord tail;
                    tail.chars.assign(after, w.chars.end());
                    tail.box = { tail.chars.front().box.left, tail.chars.back().box.right, w.box.top, w.box.bottom };
                    w.chars.erase(after, w.chars.end());
                    reading.words.insert(reading.words.begin() + ptrdiff_t(k) + 1, std::move(tail));
                }
                RnnWord& kept = reading.words[k];
                kept.box.left = kept.chars.front().box.left;
                kept.box.right = kept.chars.back().box.right;
            }
            ++k;
        }
        size_t at = 0;
        while (at < reading.words.size() && reading.words[at].box.left < left)
            ++at;
        for (size_t c = i; c < j; ++c) {
            const int unread = unread_marks(classic[c].text);
            const ClassicWordBox periods { std::u16string(size_t(std::max(unread, 0)), u'.'), classic[c].box };
            insert_classic_word(reading, at++, unread > 0 ? periods : classic[c]);
        }
        if (j < classic.size())
            keep_classic_number(reading, at, classic[j]);
        ++kept;
        i = j;
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

namespace
{

// Three periods in a row spelled as the glyph.
std::u16string with_ellipses(std::u16string t)
{
    for (size_t k = t.find(u"..."); k != std::u16string::npos; k = t.find(u"...", k + 1))
        t.replace(k, 3, u"\u2026");
    return t;
}

// The reader passes over a comma set close before an ellipsis ("\u00BB\u2026" for "\u00BB,\u2026"), a
// small mark beside the dots: where the classic word holds it and the reader's word over it is
// that word without it, the comma goes back before the reader's dots.
int keep_classic_commas_before_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        const std::u16string text = with_ellipses(c.text);
        const size_t at = text.find(u",\u2026");
        if (at == std::u16string::npos || at == 0 || c.box.right <= c.box.left)
            continue;
        std::u16string without = text;
        without.erase(at, 1);
        for (RnnWord& w : reading.words) {
            const int middle = (w.box.left + w.box.right) / 2;
            if (w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right
                || with_ellipses(w.text()) != without)
                continue;
            // The reader's characters before its dots spell the classic ones before the comma.
            size_t k = 0;
            std::u16string before;
            while (k < w.chars.size() && before.size() < at)
                before += w.chars[k++].text;
            if (before != text.substr(0, at) || k == 0 || k >= w.chars.size())
                continue;
            const RnnChar& prev = w.chars[k - 1];
            const RnnChar& next = w.chars[k];
            RnnChar comma = next;
            comma.text = u",";
            comma.box.left = std::min(prev.box.right, next.box.left);
            comma.box.right = std::max(prev.box.right, next.box.left);
            comma.proba = std::min(prev.proba, next.proba);
            w.chars.insert(w.chars.begin() + ptrdiff_t(k), comma);
            ++kept;
            break;
        }
    }
    return kept;
}

} // namespace

int keep_classic_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        const int dots = leader_dots(c.text);
        if (dots < 2 || dots >= LEADER_LEAST_DOTS || c.box.right <= c.box.left)
            continue;
        // The reader's word of dots over the classic one: the classic dots are the ink's own
        // pieces, one a dot, where the reader may spell one dot and an ellipsis for three.
        for (size_t k = 0; k < reading.words.size(); ++k) {
            RnnWord& w = reading.words[k];
            const std::u16string t = w.text();
            const int read = leader_dots(t);
            const int middle = (w.box.left + w.box.right) / 2;
            if (read == 0 || read == dots || w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right)
                continue;
            reading.words.erase(reading.words.begin() + ptrdiff_t(k));
            insert_classic_word(reading, k, c);
            ++kept;
            break;
        }
    }
    // The classic decision reads an ellipsis glyph where the page's three periods stand closer
    // than its dots: the reader's three periods over that word are the glyph.
    for (const ClassicWordBox& c : classic) {
        size_t glyphs = size_t(std::count(c.text.begin(), c.text.end(), u'\u2026'));
        if (glyphs == 0 || c.box.right <= c.box.left)
            continue;
        for (RnnWord& w : reading.words) {
            const int middle = (w.box.left + w.box.right) / 2;
            if (w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right)
                continue;
            const auto period = [&](size_t i) { return i < w.chars.size() && w.chars[i].text == u"."; };
            for (size_t i = 0; i + 2 < w.chars.size() && glyphs > 0; ++i) {
                if (!period(i) || !period(i + 1) || !period(i + 2) || (i > 0 && period(i - 1)) || period(i + 3))
                    continue;
                RnnChar& first = w.chars[i];
                first.text = u"\u2026";
                first.box.right = w.chars[i + 2].box.right;
                first.proba = std::min({ first.proba, w.chars[i + 1].proba, w.chars[i + 2].proba });
                w.chars.erase(w.chars.begin() + ptrdiff_t(i) + 1, w.chars.begin() + ptrdiff_t(i) + 3);
                --glyphs;
                ++kept;
            }
        }
    }
    kept += keep_classic_commas_before_ellipses(reading, classic);
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

namespace
{
// The digit and the letter it is read for in print (below, with the digits' look-alike rules).
bool is_digit_lookalike(char16_t digit, char16_t letter);
} // namespace

int keep_classic_periods(
    RnnReading& reading, const std::vector<ClassicWordBox>& classic, const std::u16string& following)
{
    const auto word_char = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    int kept = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || w.box.right <= w.box.left || w.chars.back().text.empty()
            || !word_char(w.chars.back().text.back()))
            continue;
        const std::u16string next = k + 1 < reading.words.size() ? reading.words[k + 1].text() : following;
        if (!begins_with_capital(next))
            continue;
        const char16_t last = w.chars.back().text.back();
        for (const ClassicWordBox& c : classic) {
            // The classic word ends in the reader's last letter (or the digit it looks like) and a
            // period: where the classic letter differs, the "period" may be a piece of the letter
            // it misread ("hé." for "há"). A letter broken into a stem and ticks ("NEWROO'I''." for
            // "NEWROOT.") leaves its pieces above the baseline: the period after them is the sentence's.
            const size_t n = c.text.size();
            const bool brokenLetter = n >= 3 && std::u16string_view(u"'\u2019\u2018`\"").find(c.text[n - 2])
                    != std::u16string_view::npos && is_letter(c.text[0]);
            if (n < 2 || c.text[n - 1] != u'.'
                || (c.text[n - 2] != last && !is_digit_lookalike(c.text[n - 2], last) && !brokenLetter))
                continue;
            // The two words end together, within half the classic word's height (a period and
            // the room before it); the classic word lies over the reader's word's end.
            const int slack = (c.box.bottom - c.box.top) / 2;
            if (c.box.left >= w.box.right || c.box.right < w.box.left || std::abs(c.box.right - w.box.right) > slack)
                continue;
            RnnChar period = w.chars.back();
            period.text = u".";
            period.box.left = std::min(period.box.right, c.box.right);
            period.box.right = std::max(period.box.right, c.box.right);
            period.proba = reading.min_proba;
            w.chars.push_back(period);
            w.box.right = std::max(w.box.right, c.box.right);
            ++kept;
            break;
        }
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

namespace
{

constexpr char16_t LEFT_DOUBLE_QUOTE = u'\u201C', RIGHT_DOUBLE_QUOTE = u'\u201D', LOW_DOUBLE_QUOTE = u'\u201E';

bool is_curly_double_quote(char16_t c)
{
    return c == LEFT_DOUBLE_QUOTE || c == RIGHT_DOUBLE_QUOTE || c == LOW_DOUBLE_QUOTE;
}

// The marks that may follow a closing quotation mark in its word.
bool follows_quotation(char16_t c) { return std::u16string_view(u",.;:!?)").find(c) != std::u16string_view::npos; }

// The place of the word's closing mark: its last character before the marks that may follow one.
size_t closing_place(const std::u16string& w)
{
    size_t k = w.size();
    while (k > 0 && follows_quotation(w[k - 1]))
        --k;
    return k == 0 ? std::u16string::npos : k - 1;
}

} // namespace

namespace
{

bool is_curly_quote(char16_t c) { return is_curly_double_quote(c) || c == u'\u2018' || c == u'\u2019'; }

// The curly quote the classic word whose edge stands where the reader's word's does reads at that
// edge (its first character, or its closing place), 0 for none.
char16_t classic_curly_at(const std::vector<ClassicWordBox>& classic, const RnnWord& w, bool start)
{
    for (const ClassicWordBox& c : classic) {
        const int slack = (c.box.bottom - c.box.top) / 2;
        if (c.text.empty() || std::abs(start ? c.box.left - w.box.left : c.box.right - w.box.right) > slack)
            continue;
        const size_t at = start ? 0 : closing_place(c.text);
        if (at != std::u16string::npos && is_curly_quote(c.text[at]))
            return c.text[at];
    }
    return 0;
}

} // namespace

int keep_classic_curly_quotes(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int changed = 0;
    const auto straight = [](char16_t c) { return c == u'"' || c == u'\''; };
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        if (w.box.right <= w.box.left || t.empty())
            continue;
        bool any = false;
        if (straight(t.front()))
            if (const char16_t c = classic_curly_at(classic, w, true))
                t.front() = c, any = true;
        const size_t end = closing_place(t);
        if (end != std::u16string::npos && end > 0 && straight(t[end]))
            if (const char16_t c = classic_curly_at(classic, w, false))
                t[end] = c, any = true;
        if (any)
            set_letters(w, t), ++changed;
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

namespace
{

// The quotation marks that open a quotation, each with the mark that closes it in the same print
// (German »…« and „…“, French «…», English “…” and ‘…’, Swedish ”…”, straight "…").
constexpr std::pair<char16_t, char16_t> kQuotePairs[] = {
    { u'\u00BB', u'\u00AB' },
    { u'\u00AB', u'\u00BB' },
    { u'\u201E', u'\u201C' },
    { u'\u201C', u'\u201D' },
    { u'\u201D', u'\u201D' },
    { u'\u201A', u'\u2018' },
    { u'\u2018', u'\u2019' },
    { u'"', u'"' },
};

// Where the reader's word `read` takes the quotation mark the classic word `word` has and it left
// out, the other of its pair in place: the place to put it before (`word` is `read` with that one
// mark more), or npos.
size_t lost_quote_place(const std::u16string& read, const std::u16string& word)
{
    if (read.size() < 2 || word.size() != read.size() + 1)
        return std::u16string::npos;
    for (const auto& [open, close] : kQuotePairs) {
        // The opening mark lost, the closing one read.
        if (word.front() == open && word.compare(1, std::u16string::npos, read) == 0) {
            const size_t end = closing_place(read);
            if (end != std::u16string::npos && end > 0 && read[end] == close)
                return 0;
        }
        // The closing mark lost, the opening one read.
        const size_t end = closing_place(word);
        if (read.front() == open && end != std::u16string::npos && end > 1 && word[end] == close
            && word.compare(0, end, read, 0, end) == 0
            && word.compare(end + 1, std::u16string::npos, read, end, std::u16string::npos) == 0)
            return end;
    }
    return std::u16string::npos;
}

} // namespace

namespace
{

// Whether the reader's word `text`, at `index` of the reading, is the classic `word` without the
// quotation mark that opens it, before letters or figures, and a later word of the reading closes
// that quotation (its pair's other mark, with none of its opening marks before it).
bool opening_quote_lost_before_later_close(const RnnReading& reading, size_t index, const std::u16string& text,
    const std::u16string& word)
{
    if (text.empty() || word.size() != text.size() + 1 || word.compare(1, std::u16string::npos, text) != 0
        || !(is_letter(text[0]) || (text[0] >= u'0' && text[0] <= u'9')))
        return false;
    for (const auto& [open, close] : kQuotePairs) {
        if (word.front() != open || open == u'"')
            continue;
        // The reader reads a double mark's closing one as any of them (settle_low_quotation_marks
        // settles which).
        const bool doubled = is_curly_double_quote(open);
        for (size_t k = index + 1; k < reading.words.size(); ++k)
            for (const char16_t c : reading.words[k].text()) {
                if (c == close || (doubled && c != open && (c == u'"' || is_curly_double_quote(c))))
                    return true;
                if (c == open)
                    return false;
            }
        return false;
    }
    return false;
}

} // namespace

int keep_classic_quote_pairs(RnnReading& reading, const std::u16string& classic)
{
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& text, const std::u16string& word) {
        size_t at = lost_quote_place(text, word);
        // The quotation closes on a later word of the line.
        if (at == std::u16string::npos && opening_quote_lost_before_later_close(reading, size_t(&w - reading.words.data()), text, word))
            at = 0;
        if (at == std::u16string::npos)
            return false;
        insert_letter(w, at, word[at]);
        return true;
    });
}

int keep_classic_hyphens(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    constexpr char16_t EN_DASH = u'\u2013';
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        if (w.box.right <= w.box.left || t.find(EN_DASH) == std::u16string::npos)
            continue;
        for (const ClassicWordBox& c : classic) {
            const int slack = (c.box.bottom - c.box.top) / 2;
            if (c.text.size() != t.size() || std::abs(c.box.left - w.box.left) > slack
                || std::abs(c.box.right - w.box.right) > slack)
                continue;
            bool any = false;
            for (size_t k = 0; k < t.size(); ++k)
                if (t[k] == EN_DASH && c.text[k] == u'-')
                    t[k] = u'-', any = true, ++changed;
            if (any) {
                set_letters(w, t);
                break;
            }
        }
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

namespace
{

// Joins each pair of neighbouring reader words that `pair` accepts and one classic word spans.
template <typename Pair> int join_reader_words_one_classic_word_spans(RnnReading& reading,
    const std::vector<ClassicWordBox>& classic, Pair pair)
{
    int joined = 0;
    for (size_t k = 0; k + 1 < reading.words.size();) {
        RnnWord &a = reading.words[k], &b = reading.words[k + 1];
        const bool oneClassicWord = pair(a, b)
            && std::any_of(classic.begin(), classic.end(),
                [&](const ClassicWordBox& c) { return c.box.left < a.box.right && c.box.right > b.box.left; });
        if (!oneClassicWord) {
            ++k;
            continue;
        }
        a.chars.insert(a.chars.end(), b.chars.begin(), b.chars.end());
        a.box.right = std::max(a.box.right, b.box.right);
        a.box.top = std::min(a.box.top, b.box.top), a.box.bottom = std::max(a.box.bottom, b.box.bottom);
        a.in_dictionary = false;
        reading.words.erase(reading.words.begin() + ptrdiff_t(k + 1));
        ++joined;
    }
    if (joined > 0)
        spell_from_words(reading);
    return joined;
}

} // namespace

int join_quoted_words_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        return vek_dec_quoted_word_cut(a.text(), b.text(), true) && a.box.right > a.box.left && b.box.right > b.box.left;
    });
}

namespace
{

std::u16string stem_before_bracketed_ending(const std::u16string& w);

} // namespace

int join_brackets_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    const auto lone_closing = [](const std::u16string& t) {
        return !t.empty() && (t[0] == u')' || t[0] == u']')
            && std::all_of(t.begin() + 1, t.end(), [](char16_t c) { return std::u16string_view(u"!,.:;?").find(c) != std::u16string_view::npos; });
    };
    // The classic word over the blank closes its bracket there too, read either way round.
    const auto classic_closes = [&](const RnnWord& a, const RnnWord& b) {
        return std::any_of(classic.begin(), classic.end(), [&](const ClassicWordBox& c) {
            size_t end = c.text.size();
            while (end > 0 && std::u16string_view(u"!,.:;?").find(c.text[end - 1]) != std::u16string_view::npos)
                --end;
            return c.box.left < a.box.right && c.box.right > b.box.left && end > 1
                && (c.text[end - 1] == u')' || c.text[end - 1] == u']');
        });
    };
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const std::u16string tb = b.text();
        if (a.box.right <= a.box.left || b.box.right <= b.box.left)
            return false;
        // A plural's ending in brackets set apart from its word ("DIRECTORY (ies)"): no text
        // parts them.
        if (!tb.empty() && tb[0] == u'(' && !stem_before_bracketed_ending(a.text() + tb).empty())
            return true;
        if (!lone_closing(tb))
            return false;
        DecOpenBrackets open;
        for (const RnnWord& w : reading.words) {
            open.read(w.text());
            if (&w == &a)
                break;
        }
        return open.opens(tb[0]) || classic_closes(a, b);
    });
}

int join_marks_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    const auto closing = [](char16_t c) { return std::u16string_view(u".,;:!?)]").find(c) != std::u16string_view::npos; };
    const auto opening = [](char16_t c) { return c == u'(' || c == u'['; };
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const std::u16string ta = a.text(), tb = b.text();
        const bool mark = !ta.empty() && !tb.empty() && (closing(tb.front()) || opening(ta.back()));
        return mark && a.box.right > a.box.left && b.box.right > b.box.left;
    });
}

namespace
{

// Twice a character's centre, of a reader's character that has a box of its own; -1 for none.
int doubled_centre(const RnnChar& ch)
{
    return ch.text.size() == 1 && ch.box.right > ch.box.left ? ch.box.left + ch.box.right : -1;
}

} // namespace

bool reader_characters_keep_the_pitch(const RnnReading& reading, int pitch)
{
    // Steps inside the reader's words, in halves of a pixel: one cell is 2 * pitch.
    int steps = 0, onePitch = 0;
    for (const RnnWord& w : reading.words)
        for (size_t k = 0; k + 1 < w.chars.size(); ++k) {
            const int a = doubled_centre(w.chars[k]), b = doubled_centre(w.chars[k + 1]);
            if (a < 0 || b < 0)
                continue;
            ++steps;
            const int step = b - a;
            if (PITCH_STEP_LOW_DEN * step >= 2 * PITCH_STEP_LOW_NUM * pitch
                && PITCH_STEP_HIGH_DEN * step <= 2 * PITCH_STEP_HIGH_NUM * pitch)
                ++onePitch;
        }
    return pitch > 0 && steps >= PITCH_STEPS_LEAST && PITCH_KEPT_DEN * onePitch >= PITCH_KEPT_NUM * steps;
}

int join_words_in_neighbouring_cells(RnnReading& reading, const std::vector<ClassicWordBox>& classic, int pitch)
{
    if (!reader_characters_keep_the_pitch(reading, pitch))
        return 0;
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const int left = a.chars.empty() ? -1 : doubled_centre(a.chars.back());
        const int right = b.chars.empty() ? -1 : doubled_centre(b.chars.front());
        // A blank cell between them sets the centres two cells apart; neighbouring cells, one.
        return left >= 0 && right > left && NEIGHBOUR_STEP_DEN * (right - left) < 2 * NEIGHBOUR_STEP_NUM * pitch;
    });
}

int settle_right_quotation_marks(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int changed = 0;
    // The classic word whose edge stands where the reader's word's does, and reads a curly mark there.
    const auto classic_curly = [&](const RnnWord& w, bool start) {
        const char16_t c = classic_curly_at(classic, w, start);
        return c != 0 && is_curly_double_quote(c);
    };
    // A line is set in one print: where it holds a curly double mark, its straight ones are the
    // reader's reading of the same mark.
    const bool curlyLine = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        const std::u16string t = w.text();
        return std::any_of(t.begin(), t.end(), [](char16_t c) { return c == LEFT_DOUBLE_QUOTE || c == RIGHT_DOUBLE_QUOTE; });
    });
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        for (char16_t& c : t)
            if (c == LEFT_DOUBLE_QUOTE)
                c = RIGHT_DOUBLE_QUOTE, ++changed;
        if ((curlyLine || w.box.right > w.box.left) && !t.empty()) {
            if (t.front() == u'"' && (curlyLine || classic_curly(w, true)))
                t.front() = RIGHT_DOUBLE_QUOTE, ++changed;
            const size_t end = closing_place(t);
            if (end != std::u16string::npos && end > 0 && t[end] == u'"' && (curlyLine || classic_curly(w, false)))
                t[end] = RIGHT_DOUBLE_QUOTE, ++changed;
        }
        set_letters(w, t);
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

bool low_quotation_left_open(const std::u16string& text, bool openBefore)
{
    bool open = openBefore;
    for (size_t k = 0; k < text.size(); ++k) {
        const bool wordStart = k == 0 || text[k - 1] == u' ' || text[k - 1] == u'\n';
        // Two commas open a quotation only before a letter: a face the templates do not know
        // reads as commas throughout (",,:it"). A period and a comma (the templates' reading of a
        // thin stroke) or two periods only before a capital: that face's cuts give them before
        // its small letters too (".,ÿen").
        const auto low = [&](size_t i) { return text[i] == u',' || text[i] == u'.'; };
        const bool commas = wordStart && k + 2 < text.size() && low(k) && low(k + 1)
            && (text.compare(k, 2, u",,") == 0 ? is_letter(text[k + 2]) : is_capital(text[k + 2]));
        // No comma opens a word: one before a capital is the mark's two strokes cut as one.
        const bool comma = wordStart && k + 1 < text.size() && text[k] == u',' && is_capital(text[k + 1]);
        if (text[k] == LOW_DOUBLE_QUOTE || commas || comma)
            open = true;
        else if (text[k] == RIGHT_DOUBLE_QUOTE || text[k] == u'"' || text[k] == LEFT_DOUBLE_QUOTE)
            open = false;
    }
    return open;
}

namespace
{

// Whether the classic word whose right edge stands where the reader's word's does ends with a
// double mark's two strokes after its letters.
bool classic_word_ends_with_two_strokes(const std::vector<ClassicWordBox>& classic, const RnnWord& w)
{
    if (w.box.right <= w.box.left)
        return false;
    for (const ClassicWordBox& c : classic) {
        const int slack = (c.box.bottom - c.box.top) / 2;
        const std::u16string& t = c.text;
        if (t.size() < 2 || std::abs(c.box.right - w.box.right) > slack)
            continue;
        const bool commas = t.size() >= 3 && t.compare(t.size() - 2, 2, u",,") == 0 && is_letter(t[t.size() - 3]);
        const bool mark = (t.back() == LOW_DOUBLE_QUOTE || t.back() == LEFT_DOUBLE_QUOTE) && is_letter(t[t.size() - 2]);
        return commas || mark;
    }
    return false;
}

} // namespace

int settle_low_quotation_marks(RnnReading& reading, bool openBefore, const std::vector<ClassicWordBox>* classic,
    bool closesLeft, const LineImage* image)
{
    int changed = 0;
    bool open = openBefore;
    bool highOpen = false; // a quotation opened with “, as English sets it
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        bool any = false;
        const size_t end = closing_place(t);
        for (size_t k = 0; k < t.size(); ++k) {
            const bool afterLetter = k > 0 && is_letter(t[k - 1]);
            if (t[k] == LOW_DOUBLE_QUOTE) {
                open = true;
            } else if (k == 0 && t[k] == u',' && t.size() > 1 && is_capital(t[1])) {
                // No comma opens a word: the reader took the low opening mark's two strokes for one.
                t[k] = LOW_DOUBLE_QUOTE, open = true, any = true, ++changed;
            } else if (open && (t[k] == RIGHT_DOUBLE_QUOTE || t[k] == u'"' || t[k] == LEFT_DOUBLE_QUOTE)) {
                open = false;
                if (t[k] != LEFT_DOUBLE_QUOTE)
                    t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            } else if (t[k] == LEFT_DOUBLE_QUOTE && k == 0 && t.size() > 1 && is_letter(t[1])) {
                highOpen = true;
            } else if (t[k] == RIGHT_DOUBLE_QUOTE && highOpen) {
                highOpen = false;
            } else if (closesLeft && t[k] == RIGHT_DOUBLE_QUOTE && k == end && afterLetter) {
                t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            } else if (t[k] == u',' && k + 1 == t.size() && afterLetter
                       && ((open && classic && classic_word_ends_with_two_strokes(*classic, w))
                           || (closesLeft && image && ends_with_two_low_strokes(*image, w, open)))) {
                open = false;
                t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            }
        }
        if (any)
            set_letters(w, t);
    }
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int keep_classic_end_mark(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view END_MARKS = u".,;:";
    const auto end_mark = [&](char16_t c) { return END_MARKS.find(c) != std::u16string_view::npos; };
    const int kept = walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& read, const std::u16string& word) {
        const size_t n = read.size();
        if (n < 3 || word.size() + 1 != n || !end_mark(read[n - 1]) || !end_mark(read[n - 2]) || read[n - 1] == read[n - 2]
            || !(is_letter(read[n - 3]) || (read[n - 3] >= u'0' && read[n - 3] <= u'9'))
            || read.compare(0, n - 2, word, 0, n - 2) != 0 || !end_mark(word.back()))
            return false;
        remove_letter(w, word.back() == read[n - 1] ? n - 2 : n - 1);
        return true;
    });
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

int drop_doubled_periods(RnnReading& reading, const std::u16string& classic)
{
    if (classic.find(u"..") != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        const size_t n = t.size();
        if (n < 3 || t[n - 1] != u'.' || t[n - 2] != u'.' || t[n - 3] == u'.'
            || std::none_of(t.begin(), t.end(), [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); }))
            continue;
        remove_letter(w, n - 1);
        ++dropped;
    }
    if (dropped > 0)
        spell_from_words(reading);
    return dropped;
}

int drop_doubled_low_quotes(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string twice = { LOW_DOUBLE_QUOTE, LOW_DOUBLE_QUOTE };
    if (classic.find(twice) != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        if (t.size() < 3 || t.compare(0, 2, twice) != 0 || t[2] == LOW_DOUBLE_QUOTE)
            continue;
        remove_letter(w, 1);
        ++dropped;
    }
    if (dropped > 0)
        spell_from_words(reading);
    return dropped;
}

namespace
{

// The marks print sets twice in a row for a meaning of their own (a path's "::" and "//", an
// option's "--", a rule of "==" or "**").
constexpr std::u16string_view kDoubledMarks = u":/-=*_#|!?+";

// For each character of `a`, the place in `b` of the character it is matched to in their longest
// common sequence, or npos.
std::vector<size_t> common_sequence_places(const std::u16string& a, const std::u16string& b)
{
    const size_t n = a.size(), m = b.size();
    // longest[i * (m + 1) + j]: the longest common sequence of a[i..] and b[j..].
    std::vector<int> longest((n + 1) * (m + 1), 0);
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            longest[i * (m + 1) + j] = a[i] == b[j]
                ? longest[(i + 1) * (m + 1) + j + 1] + 1
                : std::max(longest[(i + 1) * (m + 1) + j], longest[i * (m + 1) + j + 1]);
    std::vector<size_t> place(n, std::u16string::npos);
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j])
            place[i++] = j++;
        else if (longest[(i + 1) * (m + 1) + j] >= longest[i * (m + 1) + j + 1])
            ++i;
        else
            ++j;
    }
    return place;
}

// The reader's letters in a row (spaces aside), and the word and the letter in it of each.
struct LettersInRow {
    std::u16string text;
    std::vector<std::pair<size_t, size_t>> at;
};

LettersInRow letters_in_row(const RnnReading& reading)
{
    LettersInRow out;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const std::u16string t = reading.words[k].text();
        for (size_t i = 0; i < t.size(); ++i)
            out.at.emplace_back(k, i);
        out.text += t;
    }
    return out;
}

} // namespace

namespace
{

// A reader's word beside the classic word in its place, each with the span between its marks.
struct PairedWord {
    std::u16string text, classic;
    size_t a, b, ca, cb;
};

// Where the two readings of a line hold as many words, calls `keep` on each reader's word with the
// classic one in its place, but for a word broken at the line's end or carried on from the line
// above; counts the words it changed and respells the reading after.
int keep_from_paired_words(RnnReading& reading, const std::u16string& classic, bool tailFirst,
    const std::function<bool(RnnWord&, const PairedWord&)>& keep)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (classicWords.size() != reading.words.size())
        return 0;
    int kept = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        PairedWord p;
        p.text = reading.words[k].text();
        p.classic = classicWords[k];
        std::tie(p.a, p.b) = span_between_marks(p.text);
        std::tie(p.ca, p.cb) = span_between_marks(p.classic);
        const bool broken
            = (k == 0 && tailFirst) || (!p.text.empty() && (p.text.back() == u'-' || p.text.back() == u'\u00AD'));
        if (!broken && keep(reading.words[k], p))
            ++kept;
    }
    if (kept > 0)
        spell_from_words(reading);
    return kept;
}

} // namespace

int keep_classic_letter_of_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3; // shorter words fit too many letters to tell
    const bool abbreviations = reads_abbreviation_lookalikes(classic, reading.text);
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b - a != cb - ca)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        // A word of two is told only where the classic capital I opens it and the reader read an
        // l ("If" for "lf"): the two strokes are drawn alike in a sans face, the classic shapes saw
        // which.
        const bool openingI = word.size() == 2 && word[0] == u'l' && theirs[0] == u'I' && word[1] == theirs[1];
        if (word.size() < MIN_LETTERS && !openingI)
            return false;
        // An abbreviation's capital the reading was taken for is no letter the lexicon can vouch
        // for ("COs" for CDs).
        if (word == theirs || !std::all_of(word.begin(), word.end(), is_letter) || known(word)
            || (abbreviations && reads_abbreviation_lookalike(theirs, word)))
            return false;
        std::u16string found;
        int fits = 0;
        // The classic shapes lose a small accent more often than the reader invents one, and are
        // as sure of c as of e, of i as of l, in a face they never saw: their letter there tells
        // nothing.
        const auto telling = [](char16_t ours, char16_t classic) {
            const auto pair = [&](char16_t x, char16_t y) {
                return (ours == x && classic == y) || (ours == y && classic == x);
            };
            return is_letter(classic) && bare_letter(ours) != bare_letter(classic) && !pair(u'c', u'e')
                && !pair(u'i', u'l');
        };
        for (size_t i = 0; i < word.size() && fits < 2; ++i) {
            if (word[i] == theirs[i] || !telling(word[i], theirs[i]))
                continue;
            std::u16string trial = word;
            trial[i] = theirs[i];
            if (known(trial))
                found = trial, ++fits;
        }
        if (fits != 1)
            return false;
        set_letters(w, text.substr(0, a) + found + text.substr(b));
        return true;
    });
}

size_t syllable_read_twice_at(
    const std::u16string& classic, const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_LETTERS = 3; // a longer run read twice is a word's own repeat, not a lost step
    if (classic.size() <= word.size() || classic.size() - word.size() < 2 || classic.size() - word.size() > MOST_LETTERS)
        return std::u16string::npos;
    const size_t length = classic.size() - word.size();
    size_t found = std::u16string::npos;
    for (size_t at = 0; at + length <= word.size(); ++at) {
        // The classic letters before, after and twice over the place: its look-alike for a letter
        // of the syllable (s for a light face's g) may differ, the same in both copies.
        if (classic.compare(0, at, word, 0, at) != 0 || classic.compare(at + 2 * length, std::u16string::npos, word, at + length) != 0
            || classic.compare(at, length, classic, at + length, length) != 0)
            continue;
        const std::u16string syllable = word.substr(at, length);
        if (!std::all_of(syllable.begin(), syllable.end(), is_letter))
            continue;
        const std::u16string twice = word.substr(0, at + length) + word.substr(at);
        if (!known(twice))
            continue;
        if (found != std::u16string::npos)
            return std::u16string::npos; // two places fit: the lexicon cannot tell which
        found = at;
    }
    return found;
}

int keep_classic_letters_for_reader_digits(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3; // shorter words fit too many letters to tell
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b - a < MIN_LETTERS || b - a != cb - ca)
            return false;
        std::u16string word = text.substr(a, b - a);
        const std::u16string theirs = classicWord.substr(ca, cb - ca);
        if (!mixes_letters_and_digits(word) || known(word))
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (digit(word[i]) && is_digit_lookalike(word[i], theirs[i]))
                word[i] = theirs[i];
            else if (!is_letter(word[i]))
                return false;
        }
        if (!known(word))
            return false;
        set_letters(w, text.substr(0, a) + word + text.substr(b));
        return true;
    });
}

int keep_letter_the_reader_dropped(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    // Short words gain another word from one letter too easily ("the", "then"; "an", "and"): one
    // is given its letter back only where the reader's word is none ("ou" for "You").
    constexpr size_t MIN_LETTERS = 5, MIN_LETTERS_BESIDE_NO_WORD = 3;
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb - ca < MIN_LETTERS_BESIDE_NO_WORD || b >= a + cb - ca)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        if (!std::all_of(theirs.begin(), theirs.end(), is_letter))
            return false;
        const bool shortWord = cb - ca < MIN_LETTERS;
        // The one place where the classic word has a letter more; the rest the same letters.
        const size_t at = one_put_in_at(theirs, word);
        // The same capital where the classic engine cut a letter after it in two as well ("Yoll"
        // for "You"): more classic letters after the capital than the reader read in all, the
        // reader's word opening as they do, and a word only with the capital put back.
        const bool capitalBeforeCut = at == std::u16string::npos && is_capital(theirs[0]) && word.size() >= 2
            && theirs.size() >= word.size() + 2 && theirs[1] == word[0]
            && std::none_of(word.begin(), word.end(), is_capital) && std::all_of(word.begin(), word.end(), is_letter)
            && !known(word) && known(theirs.substr(0, 1) + word);
        if (capitalBeforeCut) {
            insert_letter(w, a, theirs[0]);
            return true;
        }
        if (at != std::u16string::npos) {
            if (!known(theirs) || (shortWord && known(word)))
                return false;
            insert_letter(w, a + at, theirs[at]);
            return true;
        }
        const size_t put = shortWord ? std::u16string::npos : syllable_read_twice_at(theirs, word, known);
        if (put == std::u16string::npos)
            return false;
        const size_t length = theirs.size() - word.size();
        for (size_t i = 0; i < length; ++i)
            insert_letter(w, a + put + length + i, word[put + i]);
        return true;
    });
}

int keep_classic_letters_for_reader_marks(RnnReading& reading, const std::u16string& classic, bool tailFirst)
{
    // Shorter words hold marks of codes and options ("u+rwx", "a=b"), where the classic shapes
    // read a letter for the mark as often.
    constexpr size_t MIN_LETTERS = 6, MIN_SHARED = 2;
    const auto word_mark = [](char16_t c) { return c == u'\'' || c == u'\u2019' || c == u'-' || c == u'.'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        if (theirs.size() < MIN_LETTERS || !std::all_of(theirs.begin(), theirs.end(), is_letter))
            return false;
        size_t at = std::u16string::npos;
        for (size_t i = 0; i < word.size(); ++i) {
            if (is_letter(word[i]))
                continue;
            if (at != std::u16string::npos || (word[i] >= u'0' && word[i] <= u'9') || word_mark(word[i]))
                return false;
            at = i;
        }
        if (at == std::u16string::npos || at < MIN_SHARED || at + MIN_SHARED >= word.size() || at >= theirs.size())
            return false;
        // The same letters before the mark, and after it the same letters, the one reading's
        // last letter beyond the other's at most.
        const std::u16string tail = word.substr(at + 1), theirTail = theirs.substr(at + 1);
        const size_t shared = std::min(tail.size(), theirTail.size());
        if (word.compare(0, at, theirs, 0, at) != 0 || shared < MIN_SHARED || tail.compare(0, shared, theirTail, 0, shared) != 0
            || std::max(tail.size(), theirTail.size()) > shared + 1)
            return false;
        std::u16string mended = word;
        mended[at] = theirs[at];
        set_letters(w, text.substr(0, a) + mended + text.substr(b));
        return true;
    });
}

namespace
{

// The letters' edits (put in, taken out, read otherwise) from `a` to `b`, counted up to `most` + 1.
size_t edits_between(const std::u16string& a, const std::u16string& b, size_t most)
{
    const size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > most)
        return most + 1;
    std::vector<size_t> row(m + 1), next(m + 1);
    for (size_t j = 0; j <= m; ++j)
        row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        next[0] = i;
        for (size_t j = 1; j <= m; ++j)
            next[j] = std::min({ row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
        std::swap(row, next);
    }
    return std::min(row[m], most + 1);
}

void respell_word(RnnWord& w, const std::u16string& text);

} // namespace

int keep_classic_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 5; // shorter words are two edits from too many others
    constexpr size_t MOST_EDITS = 2;
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb - ca < MIN_LETTERS || b <= a)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        // The classic shapes lose a mark more often than the reader invents one: a word that differs
        // by marks alone ("Problemlöser", "Problemloser") is the reader's, a compound the lexicon lacks.
        const auto bare = [](std::u16string t) {
            std::transform(t.begin(), t.end(), t.begin(), bare_letter);
            return t;
        };
        if (word == theirs || !std::all_of(word.begin(), word.end(), is_letter)
            || !std::all_of(theirs.begin(), theirs.end(), is_letter) || bare(word) == bare(theirs) || known(word)
            || !known(theirs) || edits_between(word, theirs, MOST_EDITS) > MOST_EDITS)
            return false;
        const std::u16string meant = text.substr(0, a) + theirs + text.substr(b);
        respell_word(w, meant);
        return w.text() == meant;
    });
}

int drop_strokes_joined_to_letters(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    const auto stroke = [](char16_t c) { return c == u'/' || c == u'\\' || c == u'|'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b <= a || w.chars.empty() || text.substr(a, b - a) != classicWord.substr(ca, cb - ca)
            || !known(text.substr(a, b - a)))
            return false;
        // The stroke and the letter beside it are the two ends of one character of the reader's.
        const std::u16string& first = w.chars.front().text;
        const std::u16string& last = w.chars.back().text;
        if (a == 1 && first.size() >= 2 && stroke(text[0]) && (ca == 0 || classicWord[ca - 1] != text[0])) {
            remove_letter(w, 0);
            return true;
        }
        if (b + 1 == text.size() && last.size() >= 2 && stroke(text[b])
            && (cb == classicWord.size() || classicWord[cb] != text[b])) {
            remove_letter(w, b);
            return true;
        }
        return false;
    });
}

int keep_classic_marks_between_digits(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string c = without_spaces(classic);
    const LettersInRow row = letters_in_row(reading);
    const std::u16string& r = row.text;
    if (c.size() < 3 || r.empty())
        return 0;
    const std::vector<size_t> place = common_sequence_places(c, r);
    const auto digit = [](char16_t x) { return x >= u'0' && x <= u'9'; };
    std::vector<std::pair<size_t, char16_t>> lacked; // the reader's place to put it before, the mark
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        if ((c[i] != u',' && c[i] != u'.') || place[i] != std::u16string::npos || !digit(c[i - 1]) || !digit(c[i + 1]))
            continue;
        const size_t before = place[i - 1], after = place[i + 1];
        if (before == std::u16string::npos || after != before + 1 || row.at[before].first != row.at[after].first)
            continue;
        lacked.emplace_back(after, c[i]);
    }
    // From the line's end, so that the places before stay where they were.
    for (auto it = lacked.rbegin(); it != lacked.rend(); ++it)
        insert_letter(reading.words[row.at[it->first].first], row.at[it->first].second, it->second);
    if (!lacked.empty())
        spell_from_words(reading);
    return int(lacked.size());
}

int keep_classic_section_numbers(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size() || read == word)
            return std::optional<std::u16string>();
        for (size_t k = 0; k < read.size(); ++k) {
            if (read[k] == word[k])
                continue;
            const bool section = k >= 2 && k + 1 < read.size() && read[k - 1] == u'(' && read[k + 1] == u')'
                && is_letter(read[k - 2]) && is_digit_lookalike(word[k], read[k]);
            if (!section)
                return std::optional<std::u16string>();
        }
        return std::optional(word);
    });
}

int keep_classic_doubled_marks(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string c = without_spaces(classic);
    const LettersInRow row = letters_in_row(reading);
    const std::u16string& r = row.text;
    const auto& at = row.at;
    if (c.empty() || r.empty())
        return 0;
    const std::vector<size_t> place = common_sequence_places(c, r);
    const auto placed = [&](size_t i) { return i < c.size() ? place[i] : r.size(); };
    // Each classic run of a mark set twice, where the reader's run at that place is shorter: the
    // characters on both sides of the two runs matched to each other (the two texts' edges
    // match), so that a garbled classic text matched here and there lends no mark.
    std::vector<size_t> doubled; // the reader's marks to double, once for each mark it lacks
    for (size_t a = 0; a < c.size();) {
        size_t b = a + 1;
        while (b < c.size() && c[b] == c[a])
            ++b;
        const size_t runStart = a, runEnd = b;
        a = b;
        if (runEnd - runStart < 2 || kDoubledMarks.find(c[runStart]) == std::u16string_view::npos)
            continue;
        size_t j = std::u16string::npos;
        for (size_t i = runStart; i < runEnd && j == std::u16string::npos; ++i)
            j = place[i];
        if (j == std::u16string::npos)
            continue;
        size_t p = j, q = j + 1;
        while (p > 0 && r[p - 1] == r[j])
            --p;
        while (q < r.size() && r[q] == r[j])
            ++q;
        const bool bounded = (runStart == 0 ? p == 0 : placed(runStart - 1) == p - 1) && placed(runEnd) == q;
        if (!bounded || q - p >= runEnd - runStart)
            continue;
        doubled.insert(doubled.end(), (runEnd - runStart) - (q - p), j);
    }
    // From the line's end, so that the places before stay where they were.
    std::sort(doubled.rbegin(), doubled.rend());
    for (size_t j : doubled) {
        RnnWord& w = reading.words[at[j].first];
        size_t start = 0, k = 0;
        while (start + w.chars[k].text.size() <= at[j].second)
            start += w.chars[k++].text.size();
        RnnChar& mark = w.chars[k];
        if (mark.text.size() > 1) {
            mark.text.insert(mark.text.begin() + ptrdiff_t(at[j].second - start), r[j]);
            continue;
        }
        RnnChar right = mark;
        mark.box.right = right.box.left = (mark.box.left + mark.box.right) / 2;
        w.chars.insert(w.chars.begin() + ptrdiff_t(k + 1), right);
    }
    if (!doubled.empty())
        spell_from_words(reading);
    return int(doubled.size());
}

int longest_lone_letter_run(const std::u16string& text)
{
    int best = 0, run = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        size_t j = i;
        int letters = 0;
        while (j < text.size() && text[j] != u' ')
            letters += is_letter(text[j++]) ? 1 : 0;
        if (j == i)
            break;
        // A letter after a hyphen is a program's option ("-c o -h"), set so in any line of a
        // manual, not a letter cut from its word.
        const bool option = text[i] == u'-' && j > i + 1 && (is_letter(text[i + 1]) || text[i + 1] == u'-');
        run = letters == 1 && !option ? run + 1 : 0;
        best = std::max(best, run);
        i = j;
    }
    return best;
}

int longest_short_piece_run(const std::u16string& text)
{
    int best = 0, run = 0;
    // A letter read as a digit (o as 0) is a piece of the word all the same; a piece with a mark
    // (the units of a list: "s, m, h,") is none.
    const auto letter_or_digit = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    for (const std::u16string& w : split_words(text)) {
        const bool piece = w.size() <= 2 && std::all_of(w.begin(), w.end(), letter_or_digit);
        run = piece ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

bool breaks_words_into_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    // Six pieces of one or two letters in a row are no sentence but a letter-spaced word that the
    // reader cut at its wider gaps ("У ни в ер с а ль но и").
    constexpr int SHORT_PIECES = 6;
    const int r = longest_lone_letter_run(recurrent), s = longest_short_piece_run(recurrent);
    return (r >= 3 && r > longest_lone_letter_run(classic)) || (s >= SHORT_PIECES && s > longest_short_piece_run(classic));
}

bool marks_between_letters(const std::u16string& t)
{
    bool afterLetter = false, mark = false;
    for (char16_t c : t) {
        if (is_letter(c)) {
            if (afterLetter && mark)
                return true;
            afterLetter = true, mark = false;
        } else if ((c >= u'0' && c <= u'9') || c == u' ') {
            afterLetter = false, mark = false;
        } else if (c != u'\'' && c != u'-' && c != u'.') {
            mark = true;
        }
    }
    return false;
}

int garbled_words(const std::u16string& text)
{
    int n = 0;
    for (const std::u16string& w : split_words(text))
        n += marks_between_letters(w);
    return n;
}

bool holds_unread_letter(const std::u16string& text)
{
    for (const std::u16string& w : split_words(text))
        if (w.find(char16_t(DEC_REJECT)) != std::u16string::npos
            && std::any_of(w.begin(), w.end(), [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); }))
            return true;
    return false;
}

bool holds_currency_pieces(const std::u16string& text)
{
    for (const std::u16string& w : split_words(text))
        if (w.size() >= 3 && !is_letter(w[0]) && !is_ascii_digit(w[0]) && is_capital(w[1]) && is_ascii_digit(w[2]))
            return true;
    return false;
}

std::u16string reader_fill_for_reject(const std::u16string& classic, const std::u16string& reader,
                                      const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_FILLED = 2; // a blob the decision could not read holds one letter or two run together
    const char16_t reject = char16_t(DEC_REJECT);
    const size_t at = classic.find(reject);
    if (at == std::u16string::npos || classic.find(reject, at + 1) != std::u16string::npos)
        return {};
    const std::u16string before = classic.substr(0, at), after = classic.substr(at + 1);
    if (before.empty() && after.empty())
        return {};
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto mark = [&](char16_t c) { return !is_letter(c) && !digit(c); };
    // The reader may set a mark before the word the classic lost ("41.9\x1F" read ":41.91"): the
    // word's read characters, then the fill, then the rest as the classic read them.
    if (reader.size() <= before.size() + after.size()
        || reader.compare(reader.size() - after.size(), after.size(), after) != 0)
        return {};
    const size_t end = reader.size() - after.size();
    size_t from = std::u16string::npos;
    for (size_t j = 0; j + before.size() <= end; ++j) {
        if (reader.compare(j, before.size(), before) == 0) {
            from = j + before.size();
            break;
        }
        if (!mark(reader[j]))
            return {};
    }
    if (from == std::u16string::npos || from >= end || end - from > MOST_FILLED)
        return {};
    const std::u16string fill = reader.substr(from, end - from);
    std::u16string rest = before + after;
    const bool letters = std::any_of(rest.begin(), rest.end(), [](char16_t c) { return is_letter(c); });
    const bool digits = std::any_of(rest.begin(), rest.end(), digit);
    if (letters == digits)
        return {}; // a word of marks alone, or of letters and digits: which the ink was is a guess
    if (digits)
        return std::all_of(fill.begin(), fill.end(), digit) ? fill : std::u16string();
    if (!std::all_of(fill.begin(), fill.end(), [](char16_t c) { return is_letter(c); }))
        return {};
    // A word of letters is filled only into a word the lexicon knows, the marks around it aside.
    std::u16string word = before + fill + after;
    size_t a = 0, b = word.size();
    while (a < b && mark(word[a]))
        ++a;
    while (b > a && mark(word[b - 1]))
        --b;
    return known(word.substr(a, b - a)) ? fill : std::u16string();
}

std::vector<std::u16string> reader_words_for(const std::vector<std::u16string>& classic, const std::u16string& reading)
{
    constexpr size_t MOST_FILLED = 2; // as reader_fill_for_reject
    std::vector<std::u16string> read = split_words(reading);
    if (read.size() == classic.size())
        return read;
    const char16_t reject = char16_t(DEC_REJECT);
    std::u16string joined;
    for (const std::u16string& t : classic)
        joined += t;
    const std::u16string reader = without_spaces(reading);
    const size_t at = joined.find(reject);
    if (at == std::u16string::npos || joined.find(reject, at + 1) != std::u16string::npos)
        return {};
    const size_t after = joined.size() - at - 1;
    if (reader.size() <= at + after || reader.size() - at - after > MOST_FILLED
        || reader.compare(0, at, joined, 0, at) != 0
        || reader.compare(reader.size() - after, after, joined, at + 1, after) != 0)
        return {};
    const std::u16string fill = reader.substr(at, reader.size() - at - after);
    std::vector<std::u16string> out;
    for (const std::u16string& t : classic) {
        std::u16string f = t;
        const size_t m = f.find(reject);
        if (m != std::u16string::npos)
            f.replace(m, 1, fill);
        out.push_back(f);
    }
    return out;
}

bool quotes_between_letters(const std::u16string& t)
{
    const auto first = std::find_if(t.begin(), t.end(), is_letter);
    if (first == t.end())
        return false;
    const auto last = std::find_if(t.rbegin(), t.rend(), is_letter).base();
    const auto quote = [](char16_t c) { return c == u'\'' || c == u'"' || c == u'`' || (c >= 0x2018 && c <= 0x201F); };
    return std::count_if(first, last, quote) >= 2;
}

bool small_between_capitals(const std::u16string& t)
{
    // The letters alone: an apostrophe the mark's piece was read as ("PRA'iFIX") does not part them.
    std::u16string letters;
    for (char16_t c : t)
        if (is_letter(c))
            letters.push_back(c);
        else if (c != u'\'' && c != u'\u2019')
            letters.push_back(u' ');
    for (size_t k = 1; k + 1 < letters.size(); ++k)
        if (is_capital(letters[k - 1]) && is_letter(letters[k]) && !is_capital(letters[k]) && is_capital(letters[k + 1]))
            return true;
    return false;
}

bool capital_between_small(const std::u16string& t)
{
    std::u16string letters;
    for (char16_t c : t)
        letters.push_back(is_letter(c) ? c : u' ');
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    for (size_t k = 1; k < letters.size(); ++k) {
        if (!small(letters[k - 1]) || !is_capital(letters[k]))
            continue;
        size_t m = k;
        while (m < letters.size() && is_capital(letters[m]))
            ++m;
        if (m - k <= CAPITALS_IN_SMALL && m < letters.size() && small(letters[m]))
            return true;
        // One capital closing a word of small letters ("specialfaU"): two joined small letters
        // at its end. A run of capitals (GnuPG) or a unit's one small letter (kW) is its own.
        if (m == k + 1 && (m == letters.size() || letters[m] == u' ') && k >= 2 && small(letters[k - 2]))
            return true;
    }
    return false;
}

bool has_latin_diacritic(const std::u16string& t)
{
    return std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; });
}

namespace
{

// The marks Latin alphabets put on a bare vowel: acute, grave, circumflex, tilde; and the tonos
// on a Greek small vowel (print sets Greek capitals without it).
struct AccentedForms {
    char16_t bare;
    std::u16string_view forms;
};
constexpr std::array<AccentedForms, 17> kAccentedForms = { {
    { u'a', u"\u00E1\u00E0\u00E2\u00E3" },
    { u'e', u"\u00E9\u00E8\u00EA" },
    { u'i', u"\u00ED\u00EC\u00EE" },
    { u'o', u"\u00F3\u00F2\u00F4\u00F5" },
    { u'u', u"\u00FA\u00F9\u00FB" },
    { u'A', u"\u00C1\u00C0\u00C2\u00C3" },
    { u'E', u"\u00C9\u00C8\u00CA" },
    { u'I', u"\u00CD\u00CC\u00CE" },
    { u'O', u"\u00D3\u00D2\u00D4\u00D5" },
    { u'U', u"\u00DA\u00D9\u00DB" },
    { u'\u03B1', u"\u03AC" },
    { u'\u03B5', u"\u03AD" },
    { u'\u03B7', u"\u03AE" },
    { u'\u03B9', u"\u03AF" },
    { u'\u03BF', u"\u03CC" },
    { u'\u03C5', u"\u03CD" },
    { u'\u03C9', u"\u03CE" },
} };

// A Greek small vowel with a tonos (ά έ ή ί ό ύ ώ, ΐ ΰ with a diaeresis).
bool is_greek_toned_vowel(char16_t c)
{
    return c == u'\u0390' || (c >= u'\u03AC' && c <= u'\u03AF') || c == u'\u03B0' || (c >= u'\u03CC' && c <= u'\u03CE');
}

} // namespace

bool has_accented_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    std::u16string w = letters_between_marks(word);
    if (w.size() < 3)
        return false;
    // A Greek word bears one tonos: one that has it lost none (the lexicon's second tonos of an
    // enclitic's word, "περίπτωσή μου", is no other reading).
    const bool toned = std::any_of(w.begin(), w.end(), is_greek_toned_vowel);
    for (size_t k = 0; k < w.size(); ++k) {
        const char16_t bare = w[k];
        for (const AccentedForms& f : kAccentedForms) {
            if (f.bare != bare || (toned && common::alphabet_of(bare) == common::GREEK_ALPHABET))
                continue;
            for (char16_t form : f.forms) {
                w[k] = form;
                if (in_lexicon(error, lexicon, w))
                    return true;
            }
        }
        w[k] = bare;
    }
    return false;
}

bool period_before_small_letter(const std::u16string& word, const std::u16string& next)
{
    if (word.size() < 3 || word.back() != u'.' || next.empty())
        return false;
    const char16_t last = word[word.size() - 2];
    if (!is_letter(last))
        return false; // "...", "1." and "(a)." end otherwise
    const char16_t first = bare_letter(next.front());
    return first >= u'a' && first <= u'z';
}

bool has_comma_split_twin(
    const VekError* error, const void* lexicon, const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_JOINED = 4; // "a, b" and the like join into no telling word
    // The piece read as a comma, or as an apostrophe where it stands high ("Standard' eingabe)").
    const bool piece = word.size() >= 2 && (word.back() == u',' || word.back() == u'\'' || word.back() == 0x2019);
    if (!lexicon || !piece || !is_letter(word[word.size() - 2]) || next.empty() || !is_letter(next.front()))
        return false;
    const std::u16string head = letters_between_marks(word);
    // A stroke alone after the comma is the word's last l read as a capital I ("ta, I" for "tal"):
    // one stroke in most faces, which the classic shapes tell apart by its height alone.
    if (next == u"I")
        return head.size() >= 2 && in_lexicon(error, lexicon, head + u'l');
    const std::u16string tail = letters_between_marks(next);
    if (!begins_with_small(next) || head.empty() || tail.empty() || head.size() + tail.size() < MIN_JOINED)
        return false;
    return in_lexicon(error, lexicon, head + tail);
}

namespace
{

// The letters a stroke standing alone may be, the digit 1 aside.
constexpr std::array<char16_t, 2> kStrokeLetters = { u'l', u'I' };

// The pieces the classic engine cuts a d into: its bowl and its stem, read c and l or c and j.
constexpr std::array<std::u16string_view, 2> kSplitD = {u"cl", u"cj"};

// Two letters whose ink touches, as the classic engine reads them: the stem of an i joined to a
// t's bar reads r (its dot left apart), an r's arm joined to an n reads m, a c's top joined to an
// l's stem reads d. First the reading, then the letters.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kTouchingPairs = {{
    {u"rt", u"it"}, {u"m", u"rn"}, {u"d", u"cl"},
}};

} // namespace

bool has_touching_pair_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 3 || in_lexicon(error, lexicon, w))
            continue;
        for (const auto& [read, letters] : kTouchingPairs)
            for (size_t k = w.find(read); k != std::u16string::npos; k = w.find(read, k + 1))
                if (in_lexicon(error, lexicon, w.substr(0, k) + std::u16string(letters) + w.substr(k + read.size())))
                    return true;
    }
    return false;
}

bool reads_touching_pairs_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    // The (classic, recurrent) positions from which no alignment reaches both ends, found with a
    // pair already mended (from there, with none mended, none reaches them either).
    std::vector<bool> dead((c.size() + 1) * (r.size() + 1), false);
    const std::function<bool(size_t, size_t, bool)> walk = [&](size_t i, size_t j, bool mended) -> bool {
        if (i == c.size() && j == r.size())
            return mended;
        if (dead[i * (r.size() + 1) + j])
            return false;
        if (i < c.size() && j < r.size() && c[i] == r[j] && walk(i + 1, j + 1, mended))
            return true;
        for (const auto& [read, letters] : kTouchingPairs)
            if (c.compare(i, read.size(), read) == 0 && r.compare(j, letters.size(), letters) == 0
                && walk(i + read.size(), j + letters.size(), true))
                return true;
        if (mended)
            dead[i * (r.size() + 1) + j] = true;
        return false;
    };
    return walk(0, 0, false);
}

bool has_period_split_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    // The word without the marks around it, as the lexicon holds words.
    const auto [a, b] = span_between_marks(word);
    const std::u16string w = word.substr(a, b - a);
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    for (size_t k = 1; k + 1 < w.size(); ++k)
        if (w[k] == u'.' && small(w[k - 1]) && small(w[k + 1]) && !in_lexicon(error, lexicon, w)
            && in_lexicon(error, lexicon, w.substr(0, k) + w.substr(k + 1)))
            return true;
    return false;
}

bool has_split_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    // Each run of letters on its own ("cl,accécler": "accécler").
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 3 || !lexicon)
            continue;
        for (std::u16string_view pieces : kSplitD) {
            const size_t at = w.find(pieces);
            if (at == std::u16string::npos)
                continue;
            if (!in_lexicon(error, lexicon, w))
                return true;
            for (size_t k = at; k != std::u16string::npos; k = w.find(pieces, k + 1)) {
                const std::u16string twin = w.substr(0, k) + u'd' + w.substr(k + 2);
                if (in_lexicon(error, lexicon, twin))
                    return true;
            }
        }
    }
    return false;
}

namespace
{

// Whether the lexicon knows `w` with one of its letters changed into that letter's twin of `pairs`.
template <size_t N>
bool has_one_letter_twin(const VekError* error, const void* lexicon, std::u16string w,
                         const std::array<std::pair<char16_t, char16_t>, N>& pairs)
{
    for (size_t k = 0; k < w.size(); ++k) {
        const char16_t read = w[k];
        for (auto [x, y] : pairs) {
            if (read != x && read != y)
                continue;
            w[k] = read == x ? y : x;
            const bool twin = in_lexicon(error, lexicon, w);
            w[k] = read;
            if (twin)
                return true;
        }
    }
    return false;
}

// Marked letters the classic shapes take for each other in small print: an a and an e under one
// accent, and an a under a ring or a diaeresis (the ring's hole closes into two dots).
constexpr std::array<std::pair<char16_t, char16_t>, 5> kSwapped = {{
    {u'\u00E1', u'\u00E9'}, {u'\u00E0', u'\u00E8'}, {u'\u00E2', u'\u00EA'}, {u'\u00E5', u'\u00E4'},
    {u'\u00C5', u'\u00C4'},
}};

bool is_swapped_accent(char16_t a, char16_t b)
{
    return std::any_of(kSwapped.begin(), kSwapped.end(),
                       [&](const auto& p) { return (a == p.first && b == p.second) || (a == p.second && b == p.first); });
}

} // namespace

bool has_swapped_accent_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    std::u16string w = letters_between_marks(word);
    return w.size() >= 2 && has_one_letter_twin(error, lexicon, w, kSwapped);
}

namespace
{

// Small letters the classic shapes take for each other in a face they never saw: an e whose
// bar is thin reads c (and a c beside a speck e), an l whose foot serif is cut from its stem
// reads i.
constexpr std::array<std::pair<char16_t, char16_t>, 2> kLookalikeLetters = {{
    {u'c', u'e'}, {u'l', u'i'},
}};

// A vowel of the Latin alphabet, bare or marked.
bool is_vowel(char16_t c)
{
    return std::u16string_view(u"aeiouyAEIOUY").find(bare_letter(c)) != std::u16string_view::npos;
}

} // namespace

bool has_lookalike_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 2)
            continue;
        // A known run without a vowel is one of the abbreviations the lexicons admit ("ct", "cc"),
        // which print writes more seldom than a word with a vowel the look-alike gives ("et", "ce").
        const bool unknown = !in_lexicon(error, lexicon, w);
        if (!unknown && std::any_of(w.begin(), w.end(), is_vowel))
            continue;
        if (has_one_letter_twin(error, lexicon, w, kLookalikeLetters))
            return true;
    }
    return false;
}

bool has_number_stroke_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2;
    if (!lexicon)
        return false;
    const std::u16string letters = letters_between_marks(word);
    if (letters.size() < MIN_CAPITALS + 1 || (letters.back() != u'I' && letters.back() != u'l'))
        return false;
    const std::u16string stem = letters.substr(0, letters.size() - 1);
    return std::all_of(stem.begin(), stem.end(), is_capital) && !lexicon_knows(error, lexicon, letters)
        && lexicon_knows(error, lexicon, stem);
}

bool has_guillemet_lookalike(const std::u16string& word)
{
    size_t b = word.size();
    while (b > 0 && std::u16string_view(u".,;:!?").find(word[b - 1]) != std::u16string_view::npos)
        --b;
    const std::u16string_view core(word.data(), b);
    return core.substr(0, 2) == u"<<" || core.substr(0, 2) == u">>" ||
           (core.size() >= 2 && (core.substr(core.size() - 2) == u">>" || core.substr(core.size() - 2) == u"<<"));
}

bool opens_with_stray_mark(const std::u16string& word)
{
    const auto first = std::find_if(word.begin(), word.end(), is_letter);
    if (first == word.begin() || first == word.end())
        return false;
    // "1,5kg", "3:a" set the mark inside a number.
    if (std::any_of(word.begin(), first, [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return std::any_of(word.begin(), first, is_closing_mark);
}

bool is_bracket_run(const std::u16string& word)
{
    return word.size() >= 2
        && std::all_of(word.begin(), word.end(), [](char16_t c) { return c == u'[' || c == u']'; });
}

bool holds_square_bracket_by_letters(const std::u16string& word)
{
    const auto square = [](char16_t c) { return c == u'[' || c == u']' || c == u'{' || c == u'}'; };
    // Letters wholly in one pair ("[x]") are a box's or a key's label, set square on purpose.
    const bool enclosed = word.size() >= 3 && word.front() == u'[' && word.back() == u']'
        && std::all_of(word.begin() + 1, word.end() - 1, is_letter);
    return !enclosed && std::any_of(word.begin(), word.end(), square)
        && std::any_of(word.begin(), word.end(), is_letter);
}

bool is_stem_run(const std::u16string& word)
{
    constexpr long STEMS = 3;
    return std::count(word.begin(), word.end(), u'1') >= STEMS
        && std::all_of(word.begin(), word.end(), [](char16_t c) { return c == u'1' || c == u'\'' || c == u'|'; });
}

// The classic shapes' reading of a blurred or broken hyphen.
constexpr char16_t TILDE = u'~';

bool has_tilde_for_hyphen(const std::u16string& word)
{
    constexpr std::u16string_view QUOTES = u"\"'\u00AB\u00BB\u201C\u201D\u201E\u2018\u2019";
    for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] != TILDE)
            continue;
        const bool afterLetter = k > 0 && is_letter(word[k - 1]);
        const bool quoted = k > 0 && k + 1 < word.size() && QUOTES.find(word[k - 1]) != std::u16string_view::npos
            && QUOTES.find(word[k + 1]) != std::u16string_view::npos;
        if (afterLetter || quoted)
            return true;
    }
    return false;
}

bool ends_in_bar_for_hyphen(const std::u16string& lastWord)
{
    constexpr char16_t EN_DASH = u'\u2013';
    return lastWord.size() >= 2 && (lastWord.back() == EN_DASH || lastWord.back() == TILDE)
        && is_letter(lastWord[lastWord.size() - 2]);
}

int hyphen_at_reading_end(RnnReading& reading)
{
    if (reading.words.empty() || !ends_in_bar_for_hyphen(reading.words.back().text()))
        return 0;
    std::u16string text = reading.words.back().text();
    text.back() = u'-';
    set_letters(reading.words.back(), text);
    spell_from_words(reading);
    return 1;
}

bool reads_classic_unknowns(const std::u16string& classic, const RnnReading& reading, double least)
{
    // A reject is one blob, of letters run together in a heavy print: up to this many characters.
    constexpr size_t READ_FOR_A_REJECT = 6;
    enum class Place { Kept, Hyphen, Any };
    // The classic text spaces aside, and what the reader may read in each of its places.
    std::u16string c;
    std::vector<Place> places;
    for (const std::u16string& w : split_words(classic)) {
        const bool tildes = has_tilde_for_hyphen(w);
        for (char16_t ch : w) {
            c += ch;
            places.push_back(ch == char16_t(DEC_REJECT) ? Place::Any
                    : tildes && ch == TILDE             ? Place::Hyphen
                                                        : Place::Kept);
        }
    }
    // The reader's characters, spaces aside.
    std::u16string r;
    std::vector<double> probas;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& ch : w.chars)
            for (char16_t unit : ch.text)
                if (unit != u' ')
                    r += unit, probas.push_back(ch.proba);
    // Which (classic place, reader character) pairs are reached from the start, with or without a
    // place read otherwise: -1 not reached, 0 read as the classic text, 1 with a place mended.
    const size_t n = c.size(), m = r.size();
    std::vector<int> reached((n + 1) * (m + 1), -1);
    const auto at = [&](size_t i, size_t j) -> int& { return reached[i * (m + 1) + j]; };
    at(0, 0) = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= m; ++j) {
            const int s = at(i, j);
            if (s < 0 || j == m)
                continue;
            if (r[j] == c[i]) {
                at(i + 1, j + 1) = std::max(at(i + 1, j + 1), s);
            } else if (places[i] == Place::Hyphen && r[j] == u'-' && probas[j] >= least) {
                at(i + 1, j + 1) = 1;
            } else if (places[i] == Place::Any) {
                for (size_t k = j; k < m && k - j < READ_FOR_A_REJECT && probas[k] >= least; ++k)
                    at(i + 1, k + 1) = 1;
            }
        }
    return at(n, m) == 1;
}

size_t letter_flag_read_as_apostrophe(
    const std::vector<std::u16string>& blobs, const std::function<bool(const std::u16string&)>& known)
{
    constexpr std::u16string_view CLOSING_MARKS = u".,;:!?)]";
    size_t last = blobs.size();
    while (last > 0 && blobs[last - 1].size() == 1 && CLOSING_MARKS.find(blobs[last - 1][0]) != std::u16string_view::npos)
        --last;
    if (last == 0 || blobs[last - 1] != u"r'")
        return std::u16string::npos;
    std::u16string letters;
    for (size_t k = 0; k + 1 < last; ++k)
        letters += blobs[k];
    letters += u'r';
    if (!std::all_of(letters.begin(), letters.end(), is_letter) || !known(letters))
        return std::u16string::npos;
    return last - 1;
}

char16_t unread_letter_fill(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_LETTERS = 3; // read ones: fewer leave the lexicon too many words to fit
    constexpr std::u16string_view SMALL = u"abcdefghijklmnopqrstuvwxyz\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6"
                                          u"\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F1\u00F2"
                                          u"\u00F3\u00F4\u00F5\u00F6\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FF\u0153\u00DF";
    constexpr std::u16string_view CAPITAL = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6"
                                            u"\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2"
                                            u"\u00D3\u00D4\u00D5\u00D6\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD\u0152";
    // A sentence's marks and quotes may stand around the word; a bracket or a bar there is as
    // often a letter misread, whose word no letter for the mark mends.
    constexpr std::u16string_view OPENING = u"(\"'\u00AB\u201C\u201E\u2018";
    constexpr std::u16string_view CLOSING = u").,;:!?\"'\u00BB\u201D\u2019";
    const char16_t reject = char16_t(DEC_REJECT);
    const auto inWord = [&](char16_t c) { return c == reject || is_letter(c); };
    size_t a = 0, b = word.size();
    while (a < b && !inWord(word[a]) && OPENING.find(word[a]) != std::u16string_view::npos)
        ++a;
    while (b > a && !inWord(word[b - 1]) && CLOSING.find(word[b - 1]) != std::u16string_view::npos)
        --b;
    const std::u16string core = word.substr(a, b - a);
    if (std::count(core.begin(), core.end(), reject) != 1 || !std::all_of(core.begin(), core.end(), inWord)
        || core.size() < MIN_LETTERS + 1)
        return 0;
    const size_t at = core.find(reject);
    bool capitals = true, small = true;
    for (size_t k = 0; k < core.size(); ++k) {
        if (k == at)
            continue;
        const bool capital = SMALL.find(core[k]) == std::u16string_view::npos && CAPITAL.find(core[k]) != std::u16string_view::npos;
        const bool lower = SMALL.find(core[k]) != std::u16string_view::npos;
        if (!capital && !lower)
            return 0; // a letter of another alphabet: the candidates are Latin
        capitals = capitals && capital;
        // A word of small letters may open with a capital.
        small = small && (lower || (k == 0 && capital));
    }
    std::u16string candidates;
    if (capitals)
        candidates = CAPITAL;
    else if (small)
        candidates = std::u16string(SMALL) + (at == 0 ? std::u16string(CAPITAL) : std::u16string());
    char16_t found = 0;
    std::u16string trial = core;
    for (char16_t c : candidates) {
        trial[at] = c;
        if (!known(trial))
            continue;
        // Opening a word, a letter fits in both cases as often as not: the small one is read.
        if (found != 0 && !(at == 0 && CAPITAL.find(c) == SMALL.find(found) && CAPITAL.find(c) != std::u16string_view::npos))
            return 0;
        if (found == 0)
            found = c;
    }
    return found;
}

namespace {

// "[0, 1)" and "(a, b]" are half-open intervals, set with a bracket of each kind on purpose: two
// items, a comma between them and nothing else.
bool is_interval(const std::u16string& marks, size_t open, size_t close)
{
    const std::u16string_view inside(marks.data() + open + 1, close - open - 1);
    const size_t comma = inside.find(u',');
    if (comma == std::u16string_view::npos || inside.find(u',', comma + 1) != std::u16string_view::npos)
        return false;
    const auto item = [](std::u16string_view v) {
        while (!v.empty() && v.front() == u' ')
            v.remove_prefix(1);
        while (!v.empty() && v.back() == u' ')
            v.remove_suffix(1);
        return !v.empty() && v.find(u' ') == std::u16string_view::npos;
    };
    return item(inside.substr(0, comma)) && item(inside.substr(comma + 1));
}

} // namespace

std::vector<std::pair<size_t, char16_t>> mismatched_bracket_mends(const std::u16string& marks)
{
    // Open brackets deeper than this are no text's: the rest are left as read.
    constexpr size_t DEEPEST = 8;
    std::vector<std::pair<size_t, char16_t>> mends;
    std::vector<size_t> open;
    for (size_t k = 0; k < marks.size(); ++k) {
        const char16_t c = marks[k];
        if (c == u'(' || c == u'[') {
            if (open.size() < DEEPEST)
                open.push_back(k);
        } else if ((c == u')' || c == u']') && !open.empty()) {
            const size_t o = open.back();
            open.pop_back();
            if (is_interval(marks, o, k))
                continue;
            if (marks[o] == u'[' && c == u')')
                mends.emplace_back(o, u'(');
            else if (marks[o] == u'(' && c == u']')
                mends.emplace_back(k, u')');
        }
    }
    return mends;
}

std::vector<std::pair<size_t, char16_t>> straight_double_quote_mends(
    const std::u16string& marks, char16_t opening, char16_t closing)
{
    std::vector<std::pair<size_t, char16_t>> mends;
    size_t opened = 0, printed = 0, straight = 0;
    for (const char16_t c : marks)
        opened += c == opening, printed += c == opening || c == closing, straight += c == u'"';
    // A page set in straight marks, or one whose few curly ones are misreadings of them (or
    // another print's, no quotation opened as the language opens it), keeps them.
    if (straight == 0 || opened == 0 || printed < straight)
        return mends;
    const auto blank = [&](size_t k) { return k >= marks.size() || marks[k] == u' ' || marks[k] == u'\n'; };
    bool open = false;
    for (size_t k = 0; k < marks.size(); ++k) {
        const char16_t c = marks[k];
        if (c == opening && opening != closing)
            open = true;
        else if (c == closing)
            open = false;
        if (c != u'"')
            continue;
        const bool afterInk = k > 0 && !blank(k - 1);
        const bool beforeWord = !blank(k + 1) && std::u16string_view(u".,;:!?)]").find(marks[k + 1]) == std::u16string_view::npos;
        // Its place tells a mark after a word's ink from one before it; a mark alone between
        // spaces (or before a comma) closes what is open.
        const bool closes = afterInk || (!beforeWord && open);
        mends.emplace_back(k, closes ? closing : opening);
        open = !closes && opening != closing;
    }
    return mends;
}

bool is_option_name(const std::u16string& word)
{
    size_t end = word.size();
    while (end > 2 && std::u16string_view(u".,;:)").find(word[end - 1]) != std::u16string_view::npos)
        --end;
    // "-," is a dash for a file, before its clause's comma.
    return end == 2 && (word[0] == u'-' || word[0] == TILDE) &&
           std::u16string_view(u".,;:)- ").find(word[1]) == std::u16string_view::npos;
}

bool is_lone_stroke(const std::u16string& word)
{
    size_t a = 0, b = word.size();
    while (a < b && std::u16string_view(u"\"'(\u201C\u2018\u00AB").find(word[a]) != std::u16string_view::npos)
        ++a;
    while (b > a && std::u16string_view(u".,;:!?)\"'\u201D\u2019\u00BB").find(word[b - 1]) != std::u16string_view::npos)
        --b;
    return b == a + 1 && (word[a] == u'l' || word[a] == u'1' || word[a] == u'I');
}

bool is_stroke_after_capitals(const std::u16string& previous, const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2;
    const std::u16string letters = letters_between_marks(previous);
    return is_lone_stroke(word) && letters.size() >= MIN_CAPITALS
        && std::all_of(letters.begin(), letters.end(), is_capital)
        && !is_ascii_digit(previous.empty() ? u' ' : previous.back());
}

bool is_split_capitals_word(const std::u16string& previous, const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_CAPITALS = 2; // of the word beside it
    const std::u16string letters = letters_between_marks(word);
    if (letters.size() < 2 || std::count(letters.begin(), letters.end(), u'l') != 1
        || !std::all_of(letters.begin(), letters.end(), [](char16_t c) { return c == u'l' || is_capital(c); }))
        return false;
    const auto capitals = [&](const std::u16string& w) {
        const std::u16string l = letters_between_marks(w);
        return l.size() >= MIN_CAPITALS && std::all_of(l.begin(), l.end(), is_capital);
    };
    return capitals(previous) || capitals(next);
}

bool is_digit_for_letter_word(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next)
{
    // The languages whose word o (or, the) the page's lexicon is of; lexicons hold no word of
    // one letter.
    static constexpr std::array<int, 5> WITH_O
        = { common::ITALIAN, common::SPANISH, common::PORTUGUESE, common::BRAZILIAN, common::GALICIAN };
    if (!lexicon || word != u"0")
        return false;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    if (std::find(WITH_O.begin(), WITH_O.end(), language) == WITH_O.end())
        return false;
    // Words of letters on both sides; a digit or none beside it makes a number of a sentence
    // ("returns 0 or 1").
    const auto wordly = [](const std::u16string& w) {
        return std::any_of(w.begin(), w.end(), is_letter)
            && std::none_of(w.begin(), w.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    (void)error;
    return wordly(previous) && wordly(next);
}

bool has_stroke_split_twin(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_OTHER = 3; // letters of the word the stroke was cut from
    if (!lexicon || (word != u"1" && word != u"l" && word != u"I"))
        return false;
    const auto known_with = [&](const std::u16string& w, bool before) {
        return std::any_of(kStrokeLetters.begin(), kStrokeLetters.end(),
            [&](char16_t stroke) { return in_lexicon(error, lexicon, before ? stroke + w : w + stroke); });
    };
    // The word before it must end in its letter and the word after it begin with one.
    const std::u16string head
        = is_letter(previous.empty() ? 0 : previous.back()) ? letters_between_marks(previous) : u"";
    const std::u16string tail = !next.empty() && is_letter(next.front()) ? letters_between_marks(next) : u"";
    return (head.size() >= MIN_OTHER && head == previous && known_with(head, false))
        || (tail.size() >= MIN_OTHER && known_with(tail, true));
}

bool misread_throughout(size_t lines, const std::vector<double>& doubts)
{
    const size_t far = size_t(std::count_if(doubts.begin(), doubts.end(), [](double d) { return d >= FAR_IN_DOUBT; }));
    return lines >= DOUBTFUL_PAGE_LINES && DOUBTFUL_PAGE_DEN * far >= DOUBTFUL_PAGE_NUM * lines;
}

bool mostly_unknown(const LexiconCount& n)
{
    return n.words > 0 && 2 * n.known < n.words;
}

bool changes_only_context_marks(const std::u16string& classic, const std::u16string& recurrent, bool left, bool right)
{
    return each_changed_word(
        classic, recurrent, [&](const std::u16string& cw, const std::u16string& rw, size_t k, size_t n) {
            const bool context = (k == 0 && left) || (k + 1 == n && right);
            return context && without_end_marks(cw) == without_end_marks(rw) && !without_end_marks(cw).empty();
        });
}

namespace
{

// The brackets of a text: the pairs it closes, and the closing brackets that end a word's letters
// or digits with no opening bracket before them ("printfl1)"). A bracket alone, or one closing a
// remark opened lines before, is no sign of a lost opening one.
struct BracketCount {
    int paired = 0, unopened = 0;
};

BracketCount count_brackets(const std::u16string& text)
{
    constexpr std::u16string_view OPENING = u"([{", CLOSING = u")]}";
    const auto wordly = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    std::u16string open;
    BracketCount n;
    bool afterText = false; // the word so far holds letters or digits
    for (char16_t c : text) {
        if (c == u' ') {
            afterText = false;
        } else if (OPENING.find(c) != std::u16string_view::npos) {
            open += c;
        } else if (const size_t k = CLOSING.find(c); k != std::u16string_view::npos) {
            if (!open.empty() && open.back() == OPENING[k])
                open.pop_back(), ++n.paired;
            else if (afterText && open.empty())
                ++n.unopened;
        } else if (wordly(c)) {
            afterText = true;
        }
    }
    return n;
}

} // namespace

namespace
{
// The least number of letters put in, taken out or changed that make `a` into `b`.
size_t letter_changes(const std::u16string& a, const std::u16string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
} // namespace

bool unpairs_brackets(const std::u16string& classic, const std::u16string& recurrent)
{
    const BracketCount c = count_brackets(classic), r = count_brackets(recurrent);
    if (!(r.unopened > c.unopened && r.paired < c.paired))
        return false;
    // Only a reading that is the classic text but for a few letters speaks for the classic
    // brackets: where the two differ throughout, the classic line is no reading to keep, and its
    // pair may be any two arcs of its misread letters.
    return 5 * letter_changes(classic, recurrent) <= classic.size();
}

bool loses_edge_characters(const std::u16string& classic, const std::u16string& recurrent)
{
    const auto word_char = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    // Marks that close or part what stands before them, which no word opens with: before a word's
    // first letter they are a speck read as a mark (":Er" for "Er").
    constexpr std::u16string_view NO_OPENING = u":;,!?)]}";
    // The classic text without spaces, each character marked when losing it loses text: a
    // letter, a digit, or a mark in a word that has a letter or digit.
    std::u16string c;
    std::vector<bool> text;
    for (size_t i = 0; i < classic.size();) {
        size_t j = classic.find(u' ', i);
        if (j == std::u16string::npos)
            j = classic.size();
        const bool wordly = std::any_of(classic.begin() + ptrdiff_t(i), classic.begin() + ptrdiff_t(j), word_char);
        for (size_t k = i; k < j; ++k) {
            const bool speck = k == i && k + 1 < j && NO_OPENING.find(classic[k]) != std::u16string_view::npos
                && word_char(classic[k + 1]);
            c += classic[k];
            text.push_back(wordly && !speck);
        }
        i = j + 1;
    }
    const std::u16string r = without_spaces(recurrent);
    if (r.empty() || r.size() >= c.size())
        return false;
    for (size_t at = c.find(r); at != std::u16string::npos; at = c.find(r, at + 1)) {
        bool lost = true;
        for (size_t k = 0; k < c.size() && lost; ++k)
            if ((k < at || k >= at + r.size()) && !text[k])
                lost = false;
        if (lost)
            return true;
    }
    return false;
}

namespace
{

// Where the recurrent text, spaces aside, is the classic one with one character put in beside
// the same character, or an s beside a sharp s (the reader's steps read its two s whole and one
// again): that place in the recurrent text (no spaces), else npos.
size_t repeated_addition(const std::u16string& c, const std::u16string& r)
{
    const size_t k = one_put_in_at(r, c);
    // r[k] is the added character; a run of it may have had any of its places.
    if (k == std::u16string::npos)
        return std::u16string::npos;
    const auto twin = [&](size_t at) { return r[at] == r[k] || (r[k] == u's' && r[at] == u'\u00DF'); };
    const bool repeated = (k > 0 && twin(k - 1)) || (k + 1 < r.size() && twin(k + 1));
    return repeated ? k : std::u16string::npos;
}

} // namespace

bool doubles_a_character(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const size_t k = repeated_addition(without_spaces(classic), r);
    if (k == std::u16string::npos)
        return false;
    const bool mark = !is_letter(r[k]) && !(r[k] >= u'0' && r[k] <= u'9');
    size_t first = k, last = k;
    while (first > 0 && r[first - 1] == r[k])
        --first;
    while (last + 1 < r.size() && r[last + 1] == r[k])
        ++last;
    return mark || first == 0 || last + 1 == r.size();
}

bool doubles_a_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const size_t k = repeated_addition(without_spaces(classic), r);
    return k != std::u16string::npos && is_letter(r[k]);
}

bool drops_a_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic);
    const size_t k = one_put_in_at(c, without_spaces(recurrent));
    return k != std::u16string::npos && is_letter(c[k]);
}

bool only_reads_letters_as_marks(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    const auto is_mark = [](char16_t ch) { return !is_letter(ch) && !(ch >= u'0' && ch <= u'9'); };
    if (c == r || r.size() != c.size())
        return false;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k] && (is_mark(c[k]) || !is_mark(r[k])))
            return false;
    return true;
}

bool only_swaps_small_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    // Marked letters aside: the classic shapes lose a mark more often than the reader invents one.
    const auto small = [](char16_t ch) { return ch >= u'a' && ch <= u'z'; };
    if (c == r || r.size() != c.size())
        return false;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k] && !(small(c[k]) && small(r[k])))
            return false;
    return true;
}

bool drops_marks_inside_words(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const auto alnum = [](char16_t ch) { return is_letter(ch) || (ch >= u'0' && ch <= u'9'); };
    size_t k = 0;
    bool dropped = false;
    for (const std::u16string& w : split_words(classic))
        for (size_t i = 0; i < w.size(); ++i) {
            if (k < r.size() && r[k] == w[i]) {
                ++k;
                continue;
            }
            const bool inside = (w[i] == u'.' || w[i] == u'-') && i > 0 && alnum(w[i - 1])
                && std::any_of(w.begin() + ptrdiff_t(i) + 1, w.end(), alnum);
            if (!inside)
                return false;
            dropped = true;
        }
    return dropped && k == r.size();
}

bool swaps_symbols_inside_words(const std::u16string& classic, const std::u16string& recurrent)
{
    // Marks of their own shape, never a piece of a letter the classic cuts made.
    constexpr std::u16string_view SYMBOLS = u"+*=#%&/\\<>^@$";
    const auto symbol = [&](char16_t c) { return SYMBOLS.find(c) != std::u16string_view::npos; };
    const auto alnum = [](char16_t c) { return is_letter(c) || is_ascii_digit(c); };
    return each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string& r, size_t, size_t) {
        if (c.size() != r.size())
            return false;
        bool swapped = false;
        for (size_t i = 0; i < c.size(); ++i) {
            if (c[i] == r[i])
                continue;
            const bool inside = i > 0 && i + 1 < c.size() && alnum(c[i - 1]) && alnum(c[i + 1]);
            if (!inside || !symbol(c[i]) || !symbol(r[i]))
                return false;
            swapped = true;
        }
        return swapped;
    });
}

bool lexicon_prefers_rereading(const LexiconCount& classic, const LexiconCount& recurrent)
{
    return recurrent.known > classic.known && recurrent.words - recurrent.known <= classic.words - classic.known;
}

bool respaces_into_known_words(const std::u16string& classic, const std::u16string& recurrent,
    const LexiconCount& classicLex, const LexiconCount& recurrentLex)
{
    const int classicUnknown = classicLex.words - classicLex.known;
    const int recurrentUnknown = recurrentLex.words - recurrentLex.known;
    return classic != recurrent && same_text(classic, recurrent) && recurrentLex.known >= classicLex.known
        && recurrentUnknown <= classicUnknown
        && (recurrentLex.known > classicLex.known || recurrentUnknown < classicUnknown);
}

bool joins_like_marks(const std::u16string& classic, const std::u16string& recurrent)
{
    if (classic == recurrent || !same_text(classic, recurrent))
        return false;
    const auto mark = [](char16_t c) { return c != u' ' && !is_letter(c) && !(c >= u'0' && c <= u'9'); };
    // Walk both texts together, their characters alike but for the spaces.
    size_t i = 0, j = 0;
    bool joined = false;
    while (i < classic.size() || j < recurrent.size()) {
        const bool cs = i < classic.size() && classic[i] == u' ', rs = j < recurrent.size() && recurrent[j] == u' ';
        if (cs && rs) {
            ++i, ++j;
        } else if (cs) {
            // A classic space the reader passes over: between two like marks alone.
            if (i == 0 || i + 1 >= classic.size() || !mark(classic[i - 1]) || classic[i + 1] != classic[i - 1])
                return false;
            joined = true;
            ++i;
        } else if (rs) {
            return false; // a space the reader adds
        } else {
            ++i, ++j;
        }
    }
    return joined;
}

namespace
{

// A word's blobs as runs of ink (overlapping blobs one), left to right.
std::vector<std::pair<int, int>> ink_runs(std::vector<std::pair<int, int>> blobs)
{
    std::sort(blobs.begin(), blobs.end());
    std::vector<std::pair<int, int>> runs;
    for (const auto& b : blobs)
        if (!runs.empty() && b.first < runs.back().second)
            runs.back().second = std::max(runs.back().second, b.second);
        else
            runs.push_back(b);
    return runs;
}

// The median gap between the runs of each word (none between the words); 0 with no gap.
int median_letter_gap(const std::vector<const std::vector<std::pair<int, int>>*>& words)
{
    std::vector<int> gaps;
    for (const auto* runs : words)
        for (size_t k = 1; k < runs->size(); ++k)
            gaps.push_back((*runs)[k].first - (*runs)[k - 1].second);
    if (gaps.empty())
        return 0;
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    return std::max(1, gaps[gaps.size() / 2]);
}

} // namespace

bool reader_spacing_fits_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    constexpr int SPACE_OVER_LETTER_GAP = 2;
    std::vector<std::vector<std::pair<int, int>>> words;
    for (const auto& blobs : classicWords)
        if (!blobs.empty())
            words.push_back(ink_runs(blobs));
    for (size_t w = 0; w < words.size(); ++w) {
        const std::vector<std::pair<int, int>>& runs = words[w];
        const int letterGap = median_letter_gap({&runs});
        for (int x : readerSpaces) {
            if (x <= runs.front().first || x >= runs.back().second)
                continue;
            const auto at = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first > x; });
            if (x < std::prev(at)->second)
                return false; // on a letter's ink
            if (letterGap == 0 || at->first - std::prev(at)->second < SPACE_OVER_LETTER_GAP * letterGap)
                return false;
        }
        if (w + 1 == words.size())
            continue;
        // The classic space to the next word, where the reader set none: its gap must be one of
        // the letters' of the two words.
        const int x0 = runs.back().second, x1 = words[w + 1].front().first;
        const int pairGap = median_letter_gap({&runs, &words[w + 1]});
        const bool kept = std::any_of(readerSpaces.begin(), readerSpaces.end(),
            [&](int x) { return x >= x0 - pairGap && x <= x1 + pairGap; });
        if (!kept && (pairGap == 0 || x1 - x0 >= SPACE_OVER_LETTER_GAP * pairGap))
            return false;
    }
    return true;
}

bool reads_as_fragments(const std::u16string& text)
{
    int letters = 0, marks = 0;
    for (char16_t c : text)
        if (c != u' ')
            ++(is_letter(c) ? letters : marks);
    return letters < marks;
}

bool marks_of_letter_height(const std::u16string& text, int lineHeight, int pageLineHeight)
{
    int letters = 0, marks = 0;
    for (char16_t c : text)
        if (c != u' ')
            ++(is_letter(c) || (c >= u'0' && c <= u'9') ? letters : marks);
    return marks > letters && pageLineHeight > 0 && LETTER_HEIGHT_IN_LINE * lineHeight >= pageLineHeight;
}

bool reads_split_letters_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    // Spaces aside, and a comma read for an apostrophe (the elision's d, read "cl,").
    const auto plain = [](const std::u16string& t) {
        std::u16string out;
        for (char16_t c : t)
            if (c != u' ')
                out += c == u',' || c == 0x2019 ? u'\'' : c;
        return out;
    };
    std::u16string c = plain(classic);
    const std::u16string r = plain(recurrent);
    bool mended = false;
    for (std::u16string_view pieces : kSplitD)
        for (size_t k = c.find(pieces); k != std::u16string::npos; k = c.find(pieces, k + 1)) {
            c = c.substr(0, k) + u'd' + c.substr(k + 2);
            mended = true;
        }
    return c == r ? mended : differ_only_where(c, r, is_swapped_accent);
}

namespace
{

// The letters a digit's shape is read for in print (5 for S, 1 for l or I, 0 for O).
constexpr std::array<std::pair<char16_t, std::u16string_view>, 7> kDigitLookAlikes = {{
    {u'0', u"OoD"}, {u'1', u"lIi"}, {u'2', u"Zz"}, {u'5', u"Ss"}, {u'6', u"Gb"}, {u'7', u"T"}, {u'8', u"B"},
}};

bool is_digit_lookalike(char16_t digit, char16_t letter)
{
    return std::any_of(kDigitLookAlikes.begin(), kDigitLookAlikes.end(), [&](const auto& p) {
        return p.first == digit && p.second.find(letter) != std::u16string_view::npos;
    });
}

// The recurrent word is the classic one with its digits that stand before a letter read as
// their look-alike letters, and no digit left ("55H!" for "SSH!", "f1lsystem"); a number at a
// word's end stays one (FICHERO1), and so does an ordinal's number of two digits or more (10th
// read Ioth, 10e read lOe: the reader, trained on words, takes the suffix for a word's end; a
// lone 1 before one may be the l of a word, 1e for le).
bool reads_digits_as_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    constexpr size_t ORDINAL_DIGITS = 2;
    if (classic.size() != recurrent.size() || !mixes_letters_and_digits(classic) ||
        vek_dec_is_ordinal(classic, ORDINAL_DIGITS) ||
        std::any_of(recurrent.begin(), recurrent.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool mended = false;
    for (size_t k = 0; k < classic.size(); ++k) {
        if (classic[k] == recurrent[k])
            continue;
        if (!is_digit_lookalike(classic[k], recurrent[k]) ||
            std::none_of(classic.begin() + ptrdiff_t(k) + 1, classic.end(), is_letter))
            return false;
        mended = true;
    }
    return mended;
}

// Both words are an option's name, the recurrent one with another letter or digit ("-e" for -c).
bool reads_option_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    if (classic.size() != recurrent.size() || classic == recurrent || !is_option_name(classic) ||
        !is_option_name(recurrent))
        return false;
    // The reader's 1 for the classic l or I is minus one as often as the option: its steps see a
    // stroke either way, and the classic shapes saw the letter's serifs.
    const char16_t r = recurrent[1];
    if (r == u'1' && (classic[1] == u'l' || classic[1] == u'I'))
        return false;
    // In a list of options the classic shapes lose a comma's tail and read a period ("-b." for
    // "-b,"): the reader's mark after the option's letter is taken as its letter is.
    const auto end_mark = [](char16_t c) { return c == u'.' || c == u','; };
    const bool endMarkOtherwise = classic.size() == 3 && end_mark(classic[2]) && end_mark(recurrent[2]);
    return (is_letter(r) || (r >= u'0' && r <= u'9')) && (classic.substr(2) == recurrent.substr(2) || endMarkOtherwise);
}

// The capitals drawn round, which a small or blurred face leaves alike to either reading.
constexpr std::u16string_view ROUND_CAPITALS = u"OQDCG";

// The capitals of an abbreviation of two or three (marks around them and a plural s aside, Greek
// or Cyrillic look-alikes as the Latin capitals they look like); empty for any other word.
std::u16string abbreviation_capitals(const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2, MAX_CAPITALS = 3;
    std::u16string letters = letters_between_marks(common::fold_to(word, common::LATIN_ALPHABET));
    if (is_capitals_plural(letters))
        letters.pop_back();
    const bool all = letters.size() >= MIN_CAPITALS && letters.size() <= MAX_CAPITALS
        && std::all_of(letters.begin(), letters.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
    return all ? letters : std::u16string();
}

// The word with its letters between marks as one bar: the marks around them as read.
std::u16string marks_around_letters(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    return word.substr(0, a) + u'|' + word.substr(b);
}

} // namespace

bool reads_abbreviation_lookalike(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = abbreviation_capitals(classic), r = abbreviation_capitals(recurrent);
    if (c.empty() || c.size() != r.size() || recurrent != common::fold_to(recurrent, common::LATIN_ALPHABET))
        return false;
    // One round capital read as another; where the word holds it twice, both alike ("CRC" for
    // the classic ORO: a geometric face draws its C as an open O), a letter of its own kept.
    size_t changed = 0;
    char16_t was = 0, now = 0;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k]) {
            if (ROUND_CAPITALS.find(c[k]) == std::u16string_view::npos
                || ROUND_CAPITALS.find(r[k]) == std::u16string_view::npos)
                return false;
            if (changed > 0 && (c[k] != was || r[k] != now))
                return false;
            was = c[k], now = r[k];
            ++changed;
        }
    return changed >= 1 && changed < c.size() && marks_around_letters(classic) == marks_around_letters(recurrent);
}

bool is_round_capital_abbreviation(const std::u16string& previous, const std::u16string& word, const std::u16string& next)
{
    // The classic templates' O, D and Q are the capitals they read for one another; a C or G
    // ("GNU", "GPG") they tell apart.
    constexpr std::u16string_view BOWLS = u"ODQ";
    const std::u16string c = abbreviation_capitals(word);
    return c.find_first_of(BOWLS.data(), 0, BOWLS.size()) != std::u16string::npos
        && (holds_small_letter(previous) || holds_small_letter(next));
}

bool reads_abbreviation_lookalikes(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::vector<std::u16string> words = split_words(classic);
    return each_changed_word(classic, recurrent, [&](const std::u16string& cw, const std::u16string& rw, size_t k, size_t n) {
        return reads_abbreviation_lookalike(cw, rw)
            && ((k > 0 && holds_small_letter(words[k - 1])) || (k + 1 < n && holds_small_letter(words[k + 1])));
    });
}

namespace
{

// The recurrent word is the classic one with its angle marks in pairs ("<<", ">>") read as the
// guillemets they stand for ("<<PIPE" for "«PIPE", ">>," for "»,"), nothing else read otherwise.
bool reads_guillemets_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    if (!has_guillemet_lookalike(classic))
        return false;
    std::u16string mended;
    for (size_t k = 0; k < classic.size(); ++k) {
        const bool pair = k + 1 < classic.size() && classic[k] == classic[k + 1];
        if (pair && classic[k] == u'<')
            mended += u'\u00AB', ++k;
        else if (pair && classic[k] == u'>')
            mended += u'\u00BB', ++k;
        else
            mended += classic[k];
    }
    return mended == recurrent;
}

} // namespace

namespace
{

// The recurrent word is the classic one with its last character, a 1 after a figure, read as the
// comma or period it is ("FILE1," for "FILE11"): set tight after a figure, a comma's tail stands
// where a 1's stem would, and the classic shapes take the pair for a number.
bool reads_figures_comma(const std::u16string& classic, const std::u16string& recurrent)
{
    const size_t n = classic.size();
    return n >= 2 && recurrent.size() == n && classic.back() == u'1' && is_ascii_digit(classic[n - 2])
        && (recurrent.back() == u',' || recurrent.back() == u'.') && classic.compare(0, n - 1, recurrent, 0, n - 1) == 0;
}

// The recurrent word is the classic one with a currency sign before its figures where the classic
// one reads a mark and a letter ("£77" for ":E77", "€5" for "(E5"): the pieces the classic cuts
// make of a sign its shapes do not hold, each read as sure as a letter.
bool reads_currency_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    constexpr std::u16string_view SIGNS = u"\u00A3\u20AC$\u00A5\u20BD";
    constexpr size_t PIECES = 2;
    if (classic.size() != recurrent.size() + PIECES - 1 || recurrent.size() < 2
        || SIGNS.find(recurrent[0]) == std::u16string_view::npos || !is_ascii_digit(recurrent[1]))
        return false;
    const bool pieces = !is_letter(classic[0]) && !is_ascii_digit(classic[0]) && is_letter(classic[1]);
    return pieces && classic.compare(PIECES, std::u16string::npos, recurrent, 1, std::u16string::npos) == 0;
}

} // namespace

bool mends_word_lookalikes(const std::u16string& classic, const std::u16string& recurrent)
{
    return each_changed_word(
        classic, recurrent, [](const std::u16string& cw, const std::u16string& rw, size_t, size_t) {
            return reads_digits_as_letters(cw, rw) || reads_option_letter(cw, rw) || reads_guillemets_whole(cw, rw)
                || reads_figures_comma(cw, rw) || reads_currency_whole(cw, rw);
        });
}

bool reads_split_one_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    bool mended = false;
    size_t i = 0, j = 0;
    while (i < c.size() && j < r.size()) {
        if (c[i] == r[j]) {
            ++i, ++j;
            continue;
        }
        const bool one = c[i] == u"1" && i + 1 < c.size() && is_letter(c[i + 1].front());
        if (!one || r[j].size() != c[i + 1].size() + 1 || (r[j].front() != u'I' && r[j].front() != u'l')
            || r[j].compare(1, std::u16string::npos, c[i + 1]) != 0)
            return false;
        mended = true;
        i += 2, ++j;
    }
    return mended && i == c.size() && j == r.size();
}

namespace
{

// The word without the punctuation around it.
std::u16string inner_word(const std::u16string& w)
{
    const auto wordly = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    const auto a = std::find_if(w.begin(), w.end(), wordly);
    const auto b = std::find_if(w.rbegin(), w.rend(), wordly).base();
    return a < b ? std::u16string(a, b) : std::u16string();
}

// A word with a letter, all its letters Latin.
bool spelled_in_latin(const std::u16string& w)
{
    bool letter = false;
    for (char16_t c : w) {
        const common::AlphabetE a = common::alphabet_of(c);
        if (a != common::UNKNOWN_ALPHABET && a != common::LATIN_ALPHABET)
            return false;
        letter = letter || a == common::LATIN_ALPHABET;
    }
    return letter;
}

// A word spelled as a word of `line` is: letters of that alphabet alone, the punctuation around
// them aside. The templates read digits, marks and strokes for the letters they do not hold.
bool spelled_in(const std::u16string& w, common::AlphabetE line)
{
    const std::u16string inner = inner_word(w);
    return !inner.empty()
        && std::all_of(inner.begin(), inner.end(), [&](char16_t c) { return common::alphabet_of(c) == line; });
}

// The letters of `text` in `line`'s alphabet, in order.
std::u16string letters_in(const std::u16string& text, common::AlphabetE line)
{
    std::u16string out;
    for (char16_t c : text)
        if (common::alphabet_of(c) == line)
            out += c;
    return out;
}

// Every character of `part` in `whole`, in order.
bool is_subsequence(const std::u16string& part, const std::u16string& whole)
{
    size_t at = 0;
    for (char16_t c : whole)
        if (at < part.size() && part[at] == c)
            ++at;
    return at == part.size();
}

std::u16string joined(const std::vector<std::u16string>& words, size_t from, size_t to)
{
    std::u16string out;
    for (size_t k = from; k < to; ++k)
        out += (k > from ? u" " : u"") + words[k];
    return out;
}

int digits_in(const std::u16string& text)
{
    return int(std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }));
}

// The letters of `text`, its look-alikes made Latin and the Latin capitals small.
std::u16string small_latin_letters(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : common::fold_to(text, common::LATIN_ALPHABET))
        if (common::alphabet_of(c) != common::UNKNOWN_ALPHABET)
            out += c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    return out;
}

// The reader's words are a code of small letters and digits ("xx00") where the classic words hold
// its letters alone, in either case and any alphabet that draws them so, and fewer of its
// digits: the templates read the digits as marks ("ХХ◊◊"). A word of look-alikes that keeps its
// digits ("ТЕМА1") is no such code, nor is one of capitals alone: the line's own placeholders
// are written so ("ΑΡΧΕΙΟ1"), and the letters cannot tell its alphabet.
bool reads_code_of_lost_digits(const std::u16string& classic, const std::u16string& recurrent,
                               const std::vector<std::u16string>& r)
{
    const bool smallLetter
        = std::any_of(recurrent.begin(), recurrent.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
    return smallLetter && std::any_of(r.begin(), r.end(), mixes_letters_and_digits)
        && digits_in(classic) < digits_in(recurrent) && small_latin_letters(classic) == small_latin_letters(recurrent);
}

// One stretch of classic words read otherwise (`classic`) and the reader's words in its place
// (`recurrent`): Latin words, one with a letter the line's alphabet has no form of, where the
// classic words are no words of that alphabet, or are the Latin ones without those letters
// ("ТЕМ" for TERM: the templates keep the look-alikes and lose the rest); or a Latin code whose
// digits the classic words lost.
bool reads_latin_stretch(const std::u16string& classic, const std::u16string& recurrent, common::AlphabetE line)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.empty() || r.empty() || !std::all_of(r.begin(), r.end(), spelled_in_latin))
        return false;
    if (reads_code_of_lost_digits(classic, recurrent, r))
        return true;
    const bool noWordOfLine
        = std::any_of(c.begin(), c.end(), [&](const std::u16string& w) { return !spelled_in(w, line); });
    const std::u16string kept = letters_in(common::fold_to(recurrent, line), line);
    const std::u16string classicLetters = letters_in(classic, line);
    if (common::major_letter_alphabet(recurrent, true) != common::LATIN_ALPHABET) {
        // Latin capitals that all have twins in the line's alphabet ("PIPE": Р, І, Р, Е) tell no
        // alphabet; the classic words in their place tell it where the templates kept the twins
        // they hold and lost one they do not ("Р:1:РЕ"): the line's own word of twins they
        // would have read whole ("Т:ЕМА" is ТЕМА with a speck).
        return std::none_of(c.begin(), c.end(), [&](const std::u16string& w) { return spelled_in(w, line); })
            && classicLetters.size() < kept.size() && is_subsequence(classicLetters, kept);
    }
    if (noWordOfLine)
        return true;
    return !kept.empty() && kept == classicLetters;
}

// The stretches between the words both readings hold, in order (the longest such sequence):
// the words read otherwise.
std::vector<WordStretch> stretches_read_otherwise(
    const std::vector<std::u16string>& c, const std::vector<std::u16string>& r)
{
    const size_t n = c.size(), m = r.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = c[i] == r[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<WordStretch> out;
    size_t i = 0, j = 0, ci = 0, rj = 0;
    while (i <= n && j <= m) {
        const bool end = i == n || j == m;
        if (!end && c[i] != r[j]) {
            (common[i + 1][j] >= common[i][j + 1] ? i : j)++;
            continue;
        }
        if (end)
            i = n, j = m;
        if (i > ci || j > rj)
            out.push_back({ ci, i, rj, j });
        ci = ++i, rj = ++j;
    }
    return out;
}

// The reader's words of `reading` [from, to): each character's probability, on the mean and the
// least.
void confidence_of(const RnnReading& reading, size_t from, size_t to, double& mean, double& least)
{
    double sum = 0;
    size_t n = 0;
    least = 1;
    for (size_t k = from; k < to; ++k)
        for (const RnnChar& ch : reading.words[k].chars)
            sum += ch.proba, ++n, least = std::min(least, ch.proba);
    mean = n ? sum / double(n) : 0;
}

// The reader's Latin word `rw` over the classic word `cw` of the line's alphabet, letter for
// letter: each letter the line has a twin of read as that twin (case aside), and at least one it
// has no form of read as a letter of the line ("ΙΟ." for "ID."): the templates hold no D and
// read the nearest shape they hold, however known the word they make.
bool reads_untwinned_in_nearest_shapes(const std::u16string& cw, const std::u16string& rw, common::AlphabetE line)
{
    const std::u16string ci = inner_word(cw), ri = inner_word(rw);
    if (ci.empty() || ci.size() != ri.size() || !spelled_in_latin(ri) || !spelled_in(ci, line))
        return false;
    const std::u16string folded = common::fold_to(ri, line);
    const auto small = [](char16_t ch) {
        const bool capital = (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) || (ch >= 0x410 && ch <= 0x42F);
        return capital ? char16_t(ch + 0x20) : ch;
    };
    bool untwinned = false;
    for (size_t i = 0; i < ri.size(); ++i) {
        if (!is_letter(ri[i]) || !is_letter(ci[i]))
            return false;
        if (common::alphabet_of(folded[i]) != line)
            untwinned = true;
        else if (small(folded[i]) != small(ci[i]))
            return false;
    }
    return untwinned;
}

// The reader's text lost a quote or a bracket that opens the classic text before its letters or
// closes it after them ("«Н\x1FР»" read "HUP»"): it misread the word's ends. Marks that open or
// close no word among them ("(;ρ") are pieces of a letter, no ends.
bool loses_quotes_at_ends(const std::u16string& classic, const std::u16string& read)
{
    constexpr std::u16string_view CLOSING = u")]}\"\u00BB\u201D\u203A";
    constexpr std::u16string_view AFTER_WORDS = u")]}\"'\u00BB\u2019\u201D\u203A.,;:!?";
    const auto first = std::find_if(classic.begin(), classic.end(), is_letter);
    const auto last = std::find_if(classic.rbegin(), classic.rend(), is_letter).base();
    const auto in = [](std::u16string_view set) { return [set](char16_t ch) { return set.find(ch) != set.npos; }; };
    const auto count = [](auto from, auto to, char16_t ch) { return std::count(from, to, ch); };
    const auto lost = [&](auto from, auto to, std::u16string_view quotes) {
        return std::any_of(from, to, [&](char16_t ch) {
            return in(quotes)(ch) && count(read.begin(), read.end(), ch) < count(classic.begin(), classic.end(), ch);
        });
    };
    if (first == classic.end())
        return false;
    return (std::all_of(classic.begin(), first, in(OPENING_MARKS)) && lost(classic.begin(), first, OPENING_MARKS))
        || (std::all_of(last, classic.end(), in(AFTER_WORDS)) && lost(last, classic.end(), CLOSING));
}

// The classic text holds a digit or a mark (a reject too) that the reader's text in its place does
// not ("«ар':»" against "«apt»"): the templates read a letter they hold no shape of as its pieces;
// unless the reader lost a quote at its ends.
bool holds_marks_against(const std::u16string& classic, const std::u16string& read)
{
    if (loses_quotes_at_ends(classic, read))
        return false;
    std::u16string marks = read;
    for (char16_t ch : classic) {
        if (is_letter(ch) || ch == u' ')
            continue;
        const size_t at = marks.find(ch);
        if (at == std::u16string::npos)
            return true;
        marks.erase(at, 1);
    }
    return false;
}

// The classic text `classic` holds the twins of the reader's Latin text `read` in the line's
// alphabet and no other letter, in order, and besides them marks `read` does not hold or nothing
// for its other letters: the templates kept the twins and broke the other letters into marks or
// lost them.
bool keeps_twins_alone(const std::u16string& classic, const std::u16string& read, common::AlphabetE line)
{
    const std::u16string kept = letters_in(common::fold_to(read, line), line), twins = letters_in(classic, line);
    const auto letters = [](const std::u16string& t) { return size_t(std::count_if(t.begin(), t.end(), is_letter)); };
    if (twins.empty() || twins != kept || letters(classic) != twins.size())
        return false;
    return holds_marks_against(classic, read) || (twins.size() < letters(read) && !loses_quotes_at_ends(classic, read));
}

// The reader's words [r0, r1) stand alone for the classic words [c0, c1): Latin words with a
// letter the line's alphabet has no form of, in the place of classic words none of which is a
// word of that alphabet, read confidently on their own characters.
bool stands_alone_as_latin(const std::vector<std::u16string>& c, const std::vector<std::u16string>& r,
    const RnnReading& reading, const WordStretch& s, common::AlphabetE line,
    const std::function<bool(const std::u16string&)>& noWord)
{
    if (s.classicFrom == s.classicTo || s.readFrom == s.readTo)
        return false;
    for (size_t k = s.readFrom; k < s.readTo; ++k)
        if (!spelled_in_latin(r[k]))
            return false;
    for (size_t k = s.classicFrom; k < s.classicTo; ++k)
        if (!noWord(c[k]))
            return false;
    // A Latin letter the line's alphabet has no form of ("c" in a Greek line, though Cyrillic
    // has one): the templates could not have read it.
    const std::u16string read = joined(r, s.readFrom, s.readTo), folded = common::fold_to(read, line);
    bool untwinned = false;
    for (size_t k = 0; k < read.size() && !untwinned; ++k)
        untwinned = common::alphabet_of(read[k]) == common::LATIN_ALPHABET && common::alphabet_of(folded[k]) != line;
    if (!untwinned)
        return false;
    double mean = 0, least = 0;
    confidence_of(reading, s.readFrom, s.readTo, mean, least);
    if (mean >= LATIN_WORDS_MEAN && least >= LATIN_STRETCH_LEAST)
        return true;
    // The classic words are the Latin words' twins alone, the letters the templates have no
    // form of lost or read as marks ("€ρ", "ρ" for "cp"): the ink tells the word Latin, and the
    // reader's unsure letter of a short word weighs on its mean; each character better than
    // even does.
    return least >= UNKNOWN_PLACE_LEAST && keeps_twins_alone(joined(c, s.classicFrom, s.classicTo), read, line);
}

} // namespace

bool reads_latin_words_whole(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference, common::AlphabetE page)
{
    common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = common::major_letter_alphabet(reference, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = page;
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    const std::vector<WordStretch> stretches = stretches_read_otherwise(c, r);
    return !stretches.empty() && std::all_of(stretches.begin(), stretches.end(), [&](const WordStretch& s) {
        return reads_latin_stretch(joined(c, s.classicFrom, s.classicTo), joined(r, s.readFrom, s.readTo), line);
    });
}

bool reads_latin_words_over_pieces(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference, common::AlphabetE page)
{
    if (!reads_latin_words_whole(classic, recurrent, reference, page))
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    const std::vector<WordStretch> stretches = stretches_read_otherwise(c, r);
    return std::all_of(stretches.begin(), stretches.end(), [&](const WordStretch& s) {
        const size_t n = s.classicTo - s.classicFrom;
        if (n > s.readTo - s.readFrom)
            return true;
        if (n < s.readTo - s.readFrom)
            return false;
        for (size_t k = 0; k < n; ++k) {
            const std::u16string& cw = c[s.classicFrom + k];
            if (!std::any_of(cw.begin(), cw.end(), is_letter) || !holds_marks_against(cw, r[s.readFrom + k]))
                return false;
        }
        return true;
    });
}

namespace
{

// The letters before a word's plural ending set in brackets ("FILE(s)", "DIRECTORY(ies)",
// "Datei(en)"), or none when it has no such ending. Manuals write an optional plural so; the
// lexicon knows the word before the bracket. Other letters in brackets are no ending ("printf(l)"
// is a manual page's section number misread).
std::u16string stem_before_bracketed_ending(const std::u16string& w)
{
    static const std::u16string_view ENDINGS[] = { u"s", u"es", u"ies", u"e", u"n", u"en", u"er", u"x" };
    const std::u16string inner = inner_word(w);
    const size_t open = inner.find(u'(');
    if (open == std::u16string::npos || open == 0)
        return {};
    const std::u16string ending = inner.substr(open + 1), stem = inner.substr(0, open);
    if (std::find(std::begin(ENDINGS), std::end(ENDINGS), ending) == std::end(ENDINGS)
        || !std::all_of(stem.begin(), stem.end(), is_letter) || w.find(u"(" + ending + u")") == std::u16string::npos)
        return {};
    return stem;
}

// A word's inner characters (the punctuation around it aside) no word is spelled with: a mark
// other than ' - . among them, or a digit with letters on both sides ("1<λειδί", "ΑΡΧΕ!01",
// "συμμετρ11<ό"). The classic templates read the pieces of a letter they hold no shape of so; a
// number before or after a word's letters (3D, FICHERO1) spells a word.
bool is_garbled_word(const std::u16string& w)
{
    const std::u16string inner = inner_word(w);
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto firstLetter = std::find_if(inner.begin(), inner.end(), is_letter);
    const auto lastLetter = std::find_if(inner.rbegin(), inner.rend(), is_letter).base();
    if (firstLetter == inner.end() || !stem_before_bracketed_ending(w).empty())
        return false;
    const bool mark = std::any_of(inner.begin(), inner.end(),
        [&](char16_t c) { return !is_letter(c) && !digit(c) && c != u'\'' && c != u'-' && c != u'.' && c != 0x2019; });
    return mark || std::any_of(firstLetter, lastLetter, digit);
}

// The word, a number after its letters aside (ΑΡΧΕΙΟ1: ΑΡΧΕΙΟ), or its ending in brackets
// (DIRECTORY(ies): DIRECTORY), is known.
bool known_with_its_number(const std::u16string& w, const std::function<bool(const std::u16string&)>& known)
{
    if (known(w))
        return true;
    const std::u16string stem = stem_before_bracketed_ending(w);
    if (!stem.empty())
        return known(stem);
    const std::u16string inner = inner_word(w);
    size_t end = inner.size();
    while (end > 0 && inner[end - 1] >= u'0' && inner[end - 1] <= u'9')
        --end;
    return end < inner.size() && end > 0 && known(inner.substr(0, end));
}

} // namespace

namespace
{

// The unit at `at` of the word's text taken out of the character holding it (a step of the
// lexicon holds a letter with its mark, "E."); a character left empty goes.
void erase_unit_of_word(RnnWord& w, size_t at)
{
    for (size_t i = 0; i < w.chars.size(); at -= w.chars[i].text.size(), ++i) {
        if (at >= w.chars[i].text.size())
            continue;
        w.chars[i].text.erase(at, 1);
        if (w.chars[i].text.empty())
            w.chars.erase(w.chars.begin() + ptrdiff_t(i));
        return;
    }
}

} // namespace

int drop_specks_read_inside_words(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, const std::u16string& classic)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    const auto read_so_by_classic = [&](const std::u16string& w) {
        return std::any_of(classicWords.begin(), classicWords.end(),
            [&](const std::u16string& c) { return inner_word(c) == inner_word(w); });
    };
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t at = text.find(u'.');
        if (std::count(text.begin(), text.end(), u'.') != 1 || at == 0 || at + 1 >= text.size()
            || !is_letter(text[at - 1]))
            continue;
        const char16_t next = text[at + 1];
        const bool figure = is_ascii_digit(next);
        // A small letter before a capital is an abbreviation's (Ph.D), no speck.
        if ((!is_letter(next) && !figure) || (!is_capital(text[at - 1]) && is_capital(next)))
            continue;
        std::u16string without = text;
        without.erase(at, 1);
        // Before a figure the period may part a word from its number (Fig.2): only where the
        // classic shapes read the word without it.
        if (!known_with_its_number(without, known) || (figure && !read_so_by_classic(without))
            || (!figure && known_with_its_number(text, known)))
            continue;
        erase_unit_of_word(w, at);
        ++dropped;
    }
    if (dropped > 0)
        spell_from_words(reading);
    return dropped;
}

bool mends_garbled_words(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    // A Latin word of a Greek or Cyrillic line, which its templates could not read either, may
    // stand beside the mended ones.
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    const bool latinWords = line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET;
    bool mended = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        const bool mends
            = is_garbled_word(c[k]) && !is_garbled_word(r[k]) && !known(c[k]) && known_with_its_number(r[k], known);
        if (!mends && !(latinWords && reads_latin_stretch(c[k], r[k], line)))
            return false;
        mended = mended || mends;
    }
    return mended;
}

std::u16string classic_pieces_joined(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const auto wordly = [](char16_t c) { return is_letter(c) || is_ascii_digit(c); };
    const auto letters = [&](const std::u16string& w) {
        std::u16string out;
        std::copy_if(w.begin(), w.end(), std::back_inserter(out), wordly);
        return out;
    };
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    // The words side by side, a pair of classic words taken for one reader's word where they
    // join into it; a word read otherwise is passed over on both sides.
    std::vector<bool> joinNext(c.size(), false);
    bool any = false;
    for (size_t i = 0, j = 0; i < c.size() && j < r.size(); ++i, ++j) {
        if (c[i] == r[j] || i + 1 >= c.size())
            continue;
        const std::u16string& a = c[i];
        const std::u16string& b = c[i + 1];
        const bool markAtCut = !wordly(a.back()) || !wordly(b.front());
        if (!markAtCut || !std::any_of(a.begin(), a.end(), is_letter) || !std::any_of(b.begin(), b.end(), is_letter))
            continue;
        const std::u16string whole = letters(r[j]);
        if (whole.size() < 2 || letters(a + b) != whole || !known(inner_word(r[j])))
            continue;
        joinNext[i] = any = true;
        ++i;
    }
    if (!any)
        return classic;
    std::u16string out;
    for (size_t i = 0; i < c.size(); ++i) {
        out += c[i];
        if (i + 1 < c.size() && !joinNext[i])
            out += u' ';
    }
    return out;
}

bool mends_capital_pieces(const std::u16string& classic, const std::u16string& recurrent)
{
    return each_changed_word(
        classic, recurrent, [](const std::u16string& cw, const std::u16string& rw, size_t, size_t) {
            return small_between_capitals(cw) && !small_between_capitals(rw) && !is_garbled_word(rw);
        });
}

bool reads_latin_twins(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    // The small form of a Latin, Greek or Cyrillic capital: the classic shapes of twins of one
    // shape (Х х, Р р) differ by their size alone.
    const auto small = [](char16_t ch) {
        const bool capital
            = (ch >= u'A' && ch <= u'Z') || (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) || (ch >= 0x410 && ch <= 0x42F);
        return capital ? char16_t(ch + 0x20) : ch;
    };
    // Quotes around a word or an option's dash before it set it apart as a literal ("«xx01»", "-E").
    const auto quotedOrOption = [](const std::u16string& w) {
        const bool option = w.size() > 1 && (w[0] == u'-' || w[0] == 0x2013 || w[0] == 0x2014);
        return option || std::any_of(w.begin(), w.end(), [](char16_t ch) {
            return ch == u'"' || ch == u'\'' || ch == 0x00AB || ch == 0x00BB || ch == 0x201C || ch == 0x201D
                || ch == 0x201E || ch == 0x2018 || ch == 0x2019;
        });
    };
    bool mended = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        const std::u16string inner = inner_word(c[k]);
        // Letters and their number ("Н1" of a heading) are as much the line's own code as a
        // Latin one, and the line shows no Latin the templates could read: only quotes or an
        // option's dash around the word tell it is a Latin literal. A letter between digits
        // ("240x288") is no word of the line.
        const auto digits = std::find_if(inner.begin(), inner.end(), is_ascii_digit);
        const bool lettersThenNumber = digits != inner.end() && digits != inner.begin()
            && std::all_of(inner.begin(), digits, is_letter) && std::all_of(digits, inner.end(), is_ascii_digit);
        if (lettersThenNumber && !quotedOrOption(c[k]))
            return false;
        const bool ofLine = std::any_of(inner.begin(), inner.end(), is_letter)
            && std::all_of(inner.begin(), inner.end(),
                [&](char16_t ch) { return common::alphabet_of(ch) == line || (ch >= u'0' && ch <= u'9'); });
        const std::u16string folded = common::fold_to(r[k], line);
        if (!spelled_in_latin(r[k]) || !ofLine || folded.size() != c[k].size())
            return false;
        for (size_t i = 0; i < folded.size(); ++i)
            if (small(folded[i]) != small(c[k][i]))
                return false;
        // An option's letter is a literal however the page writes that letter ("-с" read "-c").
        const bool option = c[k].size() > 1 && c[k][0] == u'-' && is_letter(c[k][1]);
        if (known_with_its_number(inner, known) && !option)
            return false;
        mended = true;
    }
    return mended;
}

std::vector<WordStretch> latin_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return {};
    // Digits or marks among the letters, or the line's letters in a word the lexicon does not know.
    const auto noWord = [&](const std::u16string& w) { return !spelled_in(w, line) || !known(w); };
    std::vector<std::u16string> r;
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    const std::vector<std::u16string> c = split_words(classic);
    std::vector<WordStretch> out;
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        // As many words on both sides: word for word, the runs of Latin words over classic
        // non-words are judged apart (the reader's other misreadings beside them not taken).
        const size_t n = s.classicTo - s.classicFrom;
        if (n == s.readTo - s.readFrom) {
            const auto latinPair
                = [&](size_t k) { return spelled_in_latin(r[s.readFrom + k]) && noWord(c[s.classicFrom + k]); };
            for (size_t k = 0; k < n;) {
                size_t end = k;
                while (end < n && latinPair(end))
                    ++end;
                WordStretch run { s.classicFrom + k, s.classicFrom + end, s.readFrom + k, s.readFrom + end };
                if (end > k && stands_alone_as_latin(c, r, reading, run, line, noWord)) {
                    // A known word of the line beside the Latin run, read in Latin letters its
                    // templates have no form of, is of that run ("user ID" over "υ5 ΙΟ"): the run
                    // is the line's witness of Latin.
                    const auto nearest = [&](size_t at) {
                        double mean = 0, least = 0;
                        confidence_of(reading, s.readFrom + at, s.readFrom + at + 1, mean, least);
                        return reads_untwinned_in_nearest_shapes(c[s.classicFrom + at], r[s.readFrom + at], line)
                            && mean >= LATIN_WORDS_MEAN && least >= LATIN_STRETCH_LEAST;
                    };
                    const size_t before = out.empty() || out.back().classicTo <= s.classicFrom
                        ? 0
                        : out.back().classicTo - s.classicFrom;
                    while (k > before && nearest(k - 1))
                        --k, --run.classicFrom, --run.readFrom;
                    while (end < n && !latinPair(end) && nearest(end))
                        ++end, ++run.classicTo, ++run.readTo;
                    out.push_back(run);
                }
                k = std::max(end, k + 1);
            }
        } else if (stands_alone_as_latin(c, r, reading, s, line, noWord)) {
            out.push_back(s);
        }
    }
    return out;
}

namespace
{

// A character between a word's first and last letters that no word is spelled with: a mark
// (quotes too) or a digit; the hyphen of a compound and the parentheses of a plural ("FILE(s)")
// aside. The classic templates read a letter of a face they hold no shape of as its pieces
// ("DIREC'I''ORY", "Ren1ove", "ina.[ ktiverat.").
bool is_stray_between_letters(char16_t c) { return !is_letter(c) && c != u'-' && c != u'(' && c != u')'; }

// So is a capital after a small letter: the strokes of an m or an n read as capital I's
// ("DobbiaIIto" for "Dobbiamo").
size_t strays_between_letters(const std::u16string& w)
{
    const auto first = std::find_if(w.begin(), w.end(), is_letter);
    if (first == w.end())
        return 0;
    const auto last = std::find_if(w.rbegin(), w.rend(), is_letter).base();
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    size_t n = 0;
    for (auto it = first; it != last; ++it)
        n += is_stray_between_letters(*it) || (it != first && is_capital(*it) && small(*(it - 1)));
    return n;
}

// The word's letters, bare of their accents: the classic engine reads an accent it has no shape
// of as a mark beside the letter ("NUM' EROs" for "NÚMEROs").
std::u16string bare_letters(const std::u16string& w)
{
    std::u16string out;
    for (char16_t c : w)
        if (is_letter(c))
            out += bare_letter(c);
    return out;
}

// The parts of a compound between its hyphens.
std::vector<std::u16string> hyphen_parts(const std::u16string& w)
{
    std::vector<std::u16string> out(1);
    for (char16_t c : w)
        if (c == u'-')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// A compound the reader read (`read`) for the classic one (`classic`): as many parts, each the
// classic one or a word `known` knows ("diff-Typ" for "diff-'I'yp": the lexicon knows Typ, and
// diff is the classic engine's own reading). The lexicon holds few compounds.
bool known_by_parts(
    const std::u16string& read, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    const std::vector<std::u16string> r = hyphen_parts(read), c = hyphen_parts(classic);
    if (r.size() < 2 || r.size() != c.size())
        return false;
    bool changed = false;
    for (size_t k = 0; k < r.size(); ++k) {
        if (r[k] == c[k])
            continue;
        if (!known(r[k]))
            return false;
        changed = true;
    }
    return changed;
}

// The classic stretch (spaces aside) with the note number 1 after its last word put back where the
// classic shapes read a stroke for it ("fichier.I", "radnummer. t", "RÉPI" for "RÉP1"): a last t,
// l, I or quote after a period, or a last I or l after two capitals or more; else unchanged. A
// stroke after a small letter is the word's own letter ("mail", "fit").
std::u16string with_note_number(const std::u16string& under)
{
    // Below a word's letters, a raised 1 loses its flag and reads as a stroke letter or a quote.
    static constexpr std::u16string_view AFTER_PERIOD = u"tlI'\u2019";
    static constexpr std::u16string_view AFTER_CAPITALS = u"Il";
    constexpr size_t MIN_CAPITALS = 2;
    const size_t n = under.size();
    if (n < 3 || !std::any_of(under.begin(), under.end() - 1, is_letter))
        return under;
    const char16_t last = under[n - 1];
    bool note = under[n - 2] == u'.' && AFTER_PERIOD.find(last) != std::u16string_view::npos;
    if (!note && AFTER_CAPITALS.find(last) != std::u16string_view::npos) {
        size_t capitals = 0;
        while (capitals + 1 < n && is_capital(under[n - 2 - capitals]))
            ++capitals;
        note = capitals >= MIN_CAPITALS;
    }
    if (!note)
        return under;
    std::u16string out = under;
    out.back() = u'1';
    return out;
}

// The marks a word may stand between or end with: quotes, brackets, a sentence's marks, a hyphen.
bool is_edge_mark(char16_t c)
{
    return std::u16string_view(u"\"'\u201C\u201D\u2018\u2019\u201E\u00AB\u00BB()[]{}.,;:!?-").find(c)
        != std::u16string_view::npos;
}

// The reader's word, in Latin letters, is the classic one with one run of pieces read as letters, the
// rest read the same, with as many marks around the letters: the run holds a digit or a mark (a
// degree sign, a quote inside the letters) and at most one letter, and is no shorter than what the
// reader read for it; at least as many letters around it stand as the reader read anew. The
// classic templates broke one letter of a face they hold no shape of into pieces ("Ren1ove" for
// "Remove", "°b-" for "ob-", "«0pt-mark" for "«apt-mark"), and the letters around them stand.
bool reads_pieces_as_letters(const std::u16string& classic, const std::u16string& read)
{
    const auto inner = [](const std::u16string& w) {
        size_t a = 0, b = w.size();
        while (a < b && is_edge_mark(w[a]))
            ++a;
        while (b > a && is_edge_mark(w[b - 1]))
            --b;
        return std::tuple(a, b, w.size() - b);
    };
    const auto [ca, cb, ce] = inner(classic);
    const auto [ra, rb, re] = inner(read);
    if (ca != ra || ce != re)
        return false;
    const std::u16string x = classic.substr(ca, cb - ca), y = read.substr(ra, rb - ra);
    // A Greek or Cyrillic page's templates read its Latin words as digits and twins: those words
    // are judged as Latin stretches.
    if (!spelled_in_latin(y))
        return false;
    size_t before = 0;
    while (before < x.size() && before < y.size() && x[before] == y[before])
        ++before;
    size_t after = 0;
    while (after < x.size() - before && after < y.size() - before && x[x.size() - 1 - after] == y[y.size() - 1 - after])
        ++after;
    const std::u16string_view run = std::u16string_view(x).substr(before, x.size() - before - after);
    const std::u16string_view anew = std::u16string_view(y).substr(before, y.size() - before - after);
    // A run of two letters' pieces (".î.r\3" for "ire") may hold a letter of each, among two
    // pieces of its own at least.
    constexpr size_t RUN_MAX = 3;
    const auto letters = size_t(std::count_if(run.begin(), run.end(), is_letter));
    const bool pieces = run.size() <= RUN_MAX ? letters <= 1 : run.size() <= 2 * RUN_MAX && 3 * letters <= run.size();
    return !anew.empty() && std::all_of(anew.begin(), anew.end(), is_letter) && anew.size() <= run.size()
        && pieces && letters < run.size() && before + after >= anew.size();
}

// The word's one figure stands between two small letters, and every other character of it, the
// marks around it aside, is a letter ("m6s", "fotogr6fico"): no number is written so.
bool figure_between_small_letters(const std::u16string& w)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    size_t a = 0, b = w.size();
    while (a < b && is_edge_mark(w[a]))
        ++a;
    while (b > a && is_edge_mark(w[b - 1]))
        --b;
    size_t figures = 0, at = 0;
    for (size_t k = a; k < b; ++k) {
        if (digit(w[k]))
            ++figures, at = k;
        else if (!is_letter(w[k]))
            return false;
    }
    return figures == 1 && at > a && at + 1 < b && small(w[at - 1]) && small(w[at + 1]);
}

// The strays of the reader's word (as strays_between_letters counts them) but for a word's own
// marks that both readings hold around the letters it read anew ("Acquire::ftp::ProxyLogin" for
// "Acqu.î.r\3::ftp::ProxyLogin"), and the capitals of the parts those marks set apart: such a
// word is the parts of a path or a name, and only the part read anew is the reader's. A word it
// read no letter of anew, or a capital in the part it read anew ("JavaScript" for "JavaScrlpt"),
// is judged whole.
size_t strays_read_anew(const std::u16string& read, const std::u16string& classic)
{
    size_t before = 0;
    while (before < read.size() && before < classic.size() && read[before] == classic[before])
        ++before;
    size_t after = 0;
    while (after < read.size() - before && after < classic.size() - before
        && read[read.size() - 1 - after] == classic[classic.size() - 1 - after])
        ++after;
    const size_t end = read.size() - after;
    if (std::none_of(read.begin() + ptrdiff_t(before), read.begin() + ptrdiff_t(end), is_letter))
        return strays_between_letters(read);
    const auto first = std::find_if(read.begin(), read.end(), is_letter);
    const auto last = std::find_if(read.rbegin(), read.rend(), is_letter).base();
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    // The shared marks nearest the part read anew, on each side.
    size_t markBefore = std::u16string::npos, markAfter = std::u16string::npos;
    for (auto it = first; it != last; ++it) {
        const auto at = size_t(it - read.begin());
        if (!is_stray_between_letters(*it))
            continue;
        if (at < before)
            markBefore = at;
        else if (at >= end && markAfter == std::u16string::npos)
            markAfter = at;
    }
    size_t n = 0;
    for (auto it = first; it != last; ++it) {
        const auto at = size_t(it - read.begin());
        const bool shared = at < before || at >= end;
        if (is_stray_between_letters(*it))
            n += !shared;
        else if (it != first && is_capital(*it) && small(*(it - 1)))
            n += !((at < before && markBefore != std::u16string::npos && at < markBefore)
                || (at >= end && markAfter != std::u16string::npos && at > markAfter));
    }
    return n;
}

// The reader's one word is the classic word with its number 1 after it, which the classic engine
// set apart as a stroke read I or l ("FILE I" for FILE1, "HOPP l," for HOPP1,): the segmentation
// cut the digit off the word of capitals, and the shapes took it for the letter.
bool reads_number_of_word(
    const std::vector<std::u16string>& c, const std::vector<std::u16string>& r, const WordStretch& s)
{
    if (s.classicTo - s.classicFrom != 2 || s.readTo - s.readFrom != 1)
        return false;
    const std::u16string& word = c[s.classicFrom];
    std::u16string stroke = c[s.classicFrom + 1];
    if (!is_lone_stroke(stroke) || word.empty() || !is_letter(word.back()))
        return false;
    for (char16_t& ch : stroke)
        if (ch == u'I' || ch == u'l')
            ch = u'1';
    return r[s.readFrom] == word + stroke;
}

} // namespace

std::vector<WordStretch> mended_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // At most this many classic pieces stand for the reader's words in one stretch.
    constexpr size_t PIECES_MAX = 3;
    std::vector<std::u16string> r;
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    const std::vector<std::u16string> c = split_words(classic);
    std::vector<WordStretch> out;
    // As many words on both sides: word for word, each judged apart; one classic word more, with a
    // word's number set apart in it: word for word around the number.
    std::vector<WordStretch> stretches;
    const auto word_for_word = [&](size_t cf, size_t rf, size_t count) {
        for (size_t k = 0; k < count; ++k)
            stretches.push_back({ cf + k, cf + k + 1, rf + k, rf + k + 1 });
    };
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        const size_t n = s.classicTo - s.classicFrom, m = s.readTo - s.readFrom;
        if (n == m) {
            word_for_word(s.classicFrom, s.readFrom, n);
            continue;
        }
        size_t k = 0;
        while (n == m + 1 && k < m
            && !reads_number_of_word(
                c, r, { s.classicFrom + k, s.classicFrom + k + 2, s.readFrom + k, s.readFrom + k + 1 }))
            ++k;
        if (n != m + 1 || k == m) {
            stretches.push_back(s);
            continue;
        }
        word_for_word(s.classicFrom, s.readFrom, k);
        stretches.push_back({ s.classicFrom + k, s.classicFrom + k + 2, s.readFrom + k, s.readFrom + k + 1 });
        word_for_word(s.classicFrom + k + 2, s.readFrom + k + 1, m - k - 1);
    }
    for (const WordStretch& s : stretches) {
        const size_t n = s.classicTo - s.classicFrom, m = s.readTo - s.readFrom;
        if (n == 0 || m == 0 || n > PIECES_MAX || m > n)
            continue;
        const std::u16string under = without_spaces(joined(c, s.classicFrom, s.classicTo));
        // The word's letters are the classic ones: only the digit is the reader's, which must
        // be better than a guess.
        if (reads_number_of_word(c, r, s)) {
            double mean = 0, least = 0;
            confidence_of(reading, s.readFrom, s.readTo, mean, least);
            if (least >= LATIN_STRETCH_LEAST)
                out.push_back(s);
            continue;
        }
        // Pieces the reader reads as one word are judged as one: the lexicon knows many a piece
        // ("NUM' EROs": num, eros).
        bool classicKnown
            = n > 1 ? known_with_its_number(under, known) : known_with_its_number(c[s.classicFrom], known);
        bool readKnown = true, readClean = true;
        for (size_t k = s.readFrom; k < s.readTo; ++k) {
            readKnown = readKnown
                && (known_with_its_number(r[k], known) || (n == 1 && known_by_parts(r[k], c[s.classicFrom], known)));
            readClean = readClean && strays_read_anew(r[k], n == 1 ? c[s.classicFrom] : under) == 0;
        }
        const std::u16string read = without_spaces(joined(r, s.readFrom, s.readTo));
        // The note number the reader read where the classic shapes read a stroke is the page's
        // digit, no letter read as one.
        const std::u16string numbered = with_note_number(under);
        const bool noteNumber = numbered != under && !read.empty() && read.back() == u'1';
        const std::u16string& digitsUnder = noteNumber ? numbered : under;
        // Each piece holds letters: a word of marks alone ("quieres ... ATENCION") is a word of
        // its own, no piece of a letter; nor does the note's number.
        const bool piecesOfLetters = std::all_of(c.begin() + long(s.classicFrom),
            c.begin() + long(s.classicTo - (noteNumber && n > 1 ? 1 : 0)),
            [](const std::u16string& w) { return std::any_of(w.begin(), w.end(), is_letter); });
        const bool piecesRead = n == 1 && m == 1 && reads_pieces_as_letters(under, read);
        // Nor may the reader read a letter as a digit ("FILE(5)"): the lexicon knows the word
        // without it.
        if (classicKnown || !readClean || !piecesOfLetters
            || (strays_between_letters(under) == 0 && !noteNumber && !piecesRead)
            || digits_in(read) > digits_in(digitsUnder))
            continue;
        const std::u16string a = bare_letters(digitsUnder), b = bare_letters(read);
        if (b.empty())
            continue;
        // The reader's letters are the classic ones without the pieces, or a word the lexicon
        // knows that keeps two thirds of them: the pieces read wrong, the letters around read
        // right; or one word whose pieces alone it read as letters.
        const std::vector<size_t> places = common_sequence_places(a, b);
        const size_t kept
            = size_t(std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
        const bool sameLetters = a == b;
        if (!sameLetters && !piecesRead && !(readKnown && 3 * kept >= 2 * std::max(a.size(), b.size())))
            continue;
        double mean = 0, least = 0;
        confidence_of(reading, s.readFrom, s.readTo, mean, least);
        // A word the lexicon knows settles the reader's unsure letter, as the lexicon beam chose
        // it; the classic letters without the pieces must each be better than a guess. A figure
        // standing alone between small letters is no word's own: where the reader reads it as
        // the letter that makes a word the lexicon knows, each of its letters better than a guess
        // is enough (a face whose accented or round letters the templates take for figures).
        const bool figureAmongLetters = piecesRead && readKnown && figure_between_small_letters(under);
        if ((mean >= LATIN_WORDS_MEAN && (readKnown || least >= LATIN_STRETCH_LEAST))
            || (figureAmongLetters && least >= LATIN_STRETCH_LEAST))
            out.push_back(s);
    }
    return out;
}

std::vector<WordStretch> lexicon_words_alone(const std::vector<ClassicWordBox>& classic, const RnnReading& reading,
    const std::function<bool(const std::u16string&)>& known)
{
    // At most this many classic pieces stand under the reader's one word.
    constexpr size_t PIECES_MAX = 3;
    // Shorter words the lexicon knows in numbers: a misread one is often another word.
    constexpr size_t LETTERS_MIN = 4;
    // Of the columns either covers, the share the reader's word and the classic pieces both cover.
    constexpr double BOX_AGREE = 0.75;
    std::vector<std::u16string> c, r;
    for (const ClassicWordBox& w : classic)
        c.push_back(w.text);
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    // The reader's word's columns, from its characters' boxes (its own box where they have none).
    const auto columns = [](const RnnWord& w) {
        int left = INT_MAX, right = INT_MIN;
        for (const RnnChar& ch : w.chars)
            if (ch.box.right > ch.box.left)
                left = std::min(left, ch.box.left), right = std::max(right, ch.box.right);
        return left < right ? std::pair(left, right) : std::pair(w.box.left, w.box.right);
    };
    const auto knownWord = [&](const std::u16string& w) { return known(w) || known(inner_word(w)); };
    std::vector<WordStretch> out;
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        for (size_t j = s.readFrom; j < s.readTo; ++j) {
            const auto [left, right] = columns(reading.words[j]);
            if (right <= left)
                continue;
            // The classic words of the stretch whose middles lie in the reader's word, side by side.
            size_t from = s.classicTo, to = s.classicFrom;
            for (size_t k = s.classicFrom; k < s.classicTo; ++k) {
                const int middle = (classic[k].box.left + classic[k].box.right) / 2;
                if (middle >= left && middle < right)
                    from = std::min(from, k), to = std::max(to, k + 1);
            }
            if (from >= to || to - from > PIECES_MAX)
                continue;
            int cl = INT_MAX, cr = INT_MIN;
            bool inside = true;
            for (size_t k = from; k < to; ++k) {
                const int middle = (classic[k].box.left + classic[k].box.right) / 2;
                inside = inside && middle >= left && middle < right;
                cl = std::min(cl, classic[k].box.left), cr = std::max(cr, classic[k].box.right);
            }
            const int both = std::min(right, cr) - std::max(left, cl),
                      either = std::max(right, cr) - std::min(left, cl);
            if (!inside || either <= 0 || both < BOX_AGREE * either)
                continue;
            // The reader's word: letters (a compound's hyphens aside) the lexicon knows.
            const std::u16string& read = r[j];
            const std::u16string inner = inner_word(read);
            const auto letters = size_t(std::count_if(inner.begin(), inner.end(), is_letter));
            if (letters < LETTERS_MIN || !knownWord(read)
                || !std::all_of(inner.begin(), inner.end(), [](char16_t ch) { return is_letter(ch) || ch == u'-'; }))
                continue;
            // The classic reading of its span no word the lexicon knows, its pieces run together
            // ("be staan" stands: the two readings differ in a space alone).
            const size_t n = to - from;
            const std::u16string under = without_spaces(joined(c, from, to));
            if (knownWord(under))
                continue;
            // The letters agree: two thirds of them kept; or of pieces, all their letters kept
            // and at least half the word's, the rest the ones the classic engine lost between them.
            const std::u16string a = bare_letters(under), b = bare_letters(read);
            const std::vector<size_t> places = common_sequence_places(a, b);
            const auto kept = size_t(
                std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
            const bool alike = 3 * kept >= 2 * std::max(a.size(), b.size());
            const bool lostBetween = n > 1 && kept == a.size() && 2 * kept >= b.size();
            if (!alike && !lostBetween)
                continue;
            double mean = 0, least = 0;
            confidence_of(reading, j, j + 1, mean, least);
            if (mean >= LATIN_WORDS_MEAN && least >= LEXICON_LEAST)
                out.push_back({ from, to, j, j + 1 });
        }
    }
    return out;
}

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

int keep_classic_lone_capital_i(RnnReading& reading, const std::u16string& classic)
{
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        // An option's letter (-l, -I) is any stroke; keep_classic_option_letters judges it.
        if (p.b != p.a + 1 || p.cb != p.ca + 1 || p.text[p.a] != u'l' || p.classic[p.ca] != u'I'
            || is_option_name(p.classic)
            || p.text.compare(0, p.a, p.classic, 0, p.ca) != 0 || p.text.substr(p.b) != p.classic.substr(p.cb))
            return false;
        set_letters(w, p.classic);
        return true;
    });
}

int keep_classic_final_sharp_s(RnnReading& reading, const std::u16string& classic)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb <= ca || classicWord[cb - 1] != SHARP_S || b <= a)
            return false;
        const std::u16string word = text.substr(a, b - a);
        size_t tail = 0;
        for (const std::u16string_view t : {u"ss", u"\u00DFs", u"s"})
            if (word.size() > t.size() && word.compare(word.size() - t.size(), t.size(), t) == 0) {
                tail = t.size();
                break;
            }
        if (tail == 0)
            return false;
        const std::u16string meant = text.substr(0, b - tail) + SHARP_S + text.substr(b);
        respell_word(w, meant);
        return w.text() == meant;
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

int keep_classic_letters_read_as_brackets(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view OPENING = u"([{", CLOSING = u")]}";
    static_assert(OPENING.size() == CLOSING.size());
    const std::u16string line = reading.text;
    // A bracket alone with no partner in the line, where the classic shapes read a stroke letter:
    // the reader's last steps take an i or l at its reading's edge for one ("ATTENZIONE: ]").
    const auto lone_stroke = [&](const std::u16string& read, const std::u16string& word) {
        const size_t open = OPENING.find(read[0]), close = CLOSING.find(read[0]);
        const bool unpaired = (open != std::u16string_view::npos && line.find(CLOSING[open]) == std::u16string::npos)
            || (close != std::u16string_view::npos && line.find(OPENING[close]) == std::u16string::npos);
        return unpaired && std::u16string_view(u"ilIj").find(word[0]) != std::u16string_view::npos;
    };
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size())
            return std::optional<std::u16string>();
        if (read.size() == 1)
            return lone_stroke(read, word) ? std::optional(word) : std::nullopt;
        // A bracket between two letters with its partner in the word is one ("file(s)").
        const auto lone_bracket = [&](size_t k) {
            const size_t open = OPENING.find(read[k]), close = CLOSING.find(read[k]);
            if (open != std::u16string_view::npos)
                return read.find(CLOSING[open], k + 1) == std::u16string::npos;
            if (close != std::u16string_view::npos)
                return read.rfind(OPENING[close], k) == std::u16string::npos;
            return false;
        };
        bool any = false;
        for (size_t k = 0; k < read.size(); ++k) {
            if (read[k] == word[k])
                continue;
            const bool inside = k > 0 && k + 1 < read.size() && is_letter(read[k - 1]) && is_letter(read[k + 1]);
            if (!inside || !lone_bracket(k) || !is_letter(word[k]))
                return std::optional<std::u16string>();
            any = true;
        }
        return any ? std::optional(word) : std::nullopt;
    });
}

namespace
{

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
} // namespace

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
        if (read.size() < p.at + tail.size() || read.compare(read.size() - tail.size(), tail.size(), tail) != 0)
            return std::nullopt;
        const std::u16string looks = read.substr(p.at, read.size() - tail.size() - p.at);
        // Dropped, a note's number leaves the sentence's mark after the letters; read, it is
        // marks alone. A power may be read as the figure it is.
        const bool power = p.kind == Raised::POWER;
        if (looks.size() > MAX_LOOKS || (looks.empty() && tail.empty() && !power)
            || !(std::all_of(looks.begin(), looks.end(), is_raised_look) || (power && looks == word.substr(p.at, 1))))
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
    if (changed > 0)
        spell_from_words(reading);
    return changed;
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
        const Raised kind = raised_after(text.substr(0, at), marks);
        RnnBox figure;
        if (kind == Raised::NONE || !raised_figure_in(image, w, at, looks, &figure))
            continue;
        const char16_t read = figure_alone(figure);
        if (read == 0)
            continue;
        const std::u16string meant = with_raised_figure(text.substr(0, at), read, kind, text.substr(end));
        respell_word(w, meant);
        changed += w.text() == meant;
    }
    // A formula's lowered figures (H₂O, CO₂), which the reader passes over between its capitals
    // or after the last: each read alone as the raised ones are, written as subscript figures.
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        if (text.size() < 2 || text.size() > MAX_FORMULA || !std::all_of(text.begin(), text.end(), is_capital))
            continue;
        bool mended = false;
        for (size_t at = text.size(); at >= 1; --at) {
            RnnBox figure;
            if (!raised_figure_place_lowered(image, w, at, &figure))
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
    if (changed > 0)
        spell_from_words(reading);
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
    if (changed > 0)
        spell_from_words(reading);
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

int keep_classic_opening_I(RnnReading& reading, const std::u16string& classic)
{
    constexpr size_t MIN_LETTERS = 3; // lm, ln alone are units and symbols
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        const auto [a, b] = span_between_marks(read);
        if (read.size() != word.size() || b < a + MIN_LETTERS || read[a] != u'l' || word[a] != u'I'
            || (read[a + 1] != u'n' && read[a + 1] != u'm') || read.compare(a + 1, std::u16string::npos, word, a + 1) != 0
            || read.compare(0, a, word, 0, a) != 0 || !std::all_of(read.begin() + ptrdiff_t(a), read.begin() + ptrdiff_t(b), is_letter))
            return std::optional<std::u16string>();
        // An option's letters after its hyphen are its own (-lncurses).
        if (a > 0 && read[a - 1] == u'-')
            return std::optional<std::u16string>();
        return std::optional(word);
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
    if (changed > 0)
        spell_from_words(reading);
    return changed;
}

int misread_foreign_letters(const std::u16string& text, const std::vector<int>& languages)
{
    return common::holds_letters_of_other_alphabets(text, languages)
        ? 0
        : common::count_letters_foreign_to(text, languages);
}

bool reads_twins_alone(const std::u16string& classic, const std::u16string& recurrent)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    return (line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET) && recurrent != classic
        && common::fold_to(recurrent, line) == classic;
}

bool brings_foreign_letters(const AcceptanceInput& in)
{
    return in.recurrentLex.known <= in.classicLex.known
        && misread_foreign_letters(in.recurrent, in.languages) > misread_foreign_letters(in.classic, in.languages);
}

std::vector<int> lexicon_languages(const void* lexicon)
{
    std::array<int, LEXICON_LANGUAGES_MAX> ids {};
    const int n
        = lexicon ? vek_lex_get_all_languages(static_cast<const stt_lexenv*>(lexicon), ids.data(), int(ids.size())) : 0;
    return std::vector<int>(ids.begin(), ids.begin() + std::clamp(n, 0, int(ids.size())));
}

bool reads_known_compound_apart(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    // The word's letters, the marks at its ends aside; empty where a mark stands among them.
    const auto letters = [](const std::u16string& w) {
        const auto [a, b] = span_between_marks(w);
        const std::u16string core = w.substr(a, b - a);
        return std::all_of(core.begin(), core.end(), is_letter) ? core : std::u16string();
    };
    const auto compound = [&](const std::u16string& w) {
        if (w.size() < 2 * PART_AT_LEAST || known(w))
            return false;
        for (size_t at = PART_AT_LEAST; at + PART_AT_LEAST <= w.size(); ++at)
            if (known(w.substr(0, at)) && known(w.substr(at)))
                return true;
        return false;
    };
    return each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string& r, size_t, size_t) {
        const std::u16string cw = letters(c), rw = letters(r);
        return !cw.empty() && !rw.empty() && compound(cw) && !known(rw) && !compound(rw);
    });
}

double least_proba_read_otherwise(const RnnReading& reading, const std::u16string& classic)
{
    std::u16string read;
    std::vector<double> proba;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            for (char16_t u : c.text)
                if (u != u' ')
                    read += u, proba.push_back(c.proba);
    const std::vector<size_t> place = common_sequence_places(read, without_spaces(classic));
    double least = 1;
    for (size_t i = 0; i < read.size(); ++i)
        if (place[i] == std::u16string::npos)
            least = std::min(least, proba[i]);
    return least;
}

bool accept_rereading(const AcceptanceInput& in)
{
    if (in.recurrent.empty() || brings_foreign_letters(in))
        return false;
    // The ink draws a twin of either alphabet alike: the line's own stays unless the twins are
    // a Latin literal's (see reads_latin_twins).
    if (!in.readsLatinTwins && reads_twins_alone(in.classic, in.recurrent))
        return false;
    // An abbreviation's round capital read otherwise and nothing else: the lexicon is no judge of
    // either spelling (see reads_abbreviation_lookalike), the reader's confidence in the capital
    // it reads otherwise is.
    if (in.mean_proba >= SPLIT_LETTERS_MEAN && in.leastReadOtherwise <= 1 && in.leastReadOtherwise >= ABBREVIATION_LEAST
        && reads_abbreviation_lookalikes(in.classic, in.recurrent))
        return true;
    // Latin words of a Greek or Cyrillic line over the pieces the templates broke them into: the
    // lexicon counts no Latin word, and the pieces as the short words of the line they spell by
    // chance; it judges neither (nor can it know the Latin words more where a span was read for
    // its unknown words), nor do the classic weights, as sure of pieces as of letters. The
    // reader's confidence does, each character it reads otherwise better than a guess; unsure on
    // the mean, better than even.
    const double leastOtherwise = in.leastReadOtherwise <= 1 ? in.leastReadOtherwise : in.min_proba;
    const double latinLeast = in.mean_proba >= LATIN_WORDS_MEAN ? LATIN_STRETCH_LEAST : UNKNOWN_PLACE_LEAST;
    if (leastOtherwise >= latinLeast && reads_latin_words_over_pieces(in.classic, in.recurrent, in.reference, in.page))
        return true;
    const bool lexiconKnowsNoLess = in.recurrentLex.known >= in.classicLex.known
        && in.recurrentLex.words - in.recurrentLex.known <= in.classicLex.words - in.classicLex.known;
    // The reader's letters for the classic ones are twins of one body whose ink shows the
    // reader's ("Sicherheitsstufe" for "Sicherbeitsstufe"): the ink judges where the lexicon
    // knows neither.
    if (in.readsTwinsTheInkTells && lexiconKnowsNoLess && in.mean_proba >= INK_TWINS_MEAN)
        return true;
    if (in.needsKnown
        && !(in.recurrentLex.known > in.classicLex.known
            && in.recurrentLex.words - in.recurrentLex.known <= in.classicLex.words - in.classicLex.known))
        return false;
    if ((in.mendsGarbledWords || in.mendsCapitalPieces) && lexiconKnowsNoLess && in.mean_proba >= GARBLED_WORDS_MEAN)
        return true;
    if (in.readsClassicUnknowns && lexiconKnowsNoLess)
        return true;
    const bool doubted = in.averageWeight > DOUBT_WEIGHT || in.marksOfLetters;
    if (!(doubted || in.mean_proba > 0.8))
        return false;
    // On a camera's picture the classic templates read letters a few pixels high as dots,
    // quotes and strokes: such a reading holds no text to keep, and a reading mostly of letters
    // replaces it unless the lexicon knows fewer of its words.
    if (in.cameraPicture && reads_as_fragments(in.classic) && !reads_as_fragments(in.recurrent) &&
        in.recurrentLex.known >= in.classicLex.known && in.mean_proba >= CAMERA_FRAGMENTS_MEAN)
        return true;
    // The reader's d where the classic engine cut one into c and l, or its á for the classic é,
    // and nothing else read otherwise: the lexicons know both spellings as often as not (clans,
    // dans; esté, está), and the classic weights are as sure of the pieces as of any letter, so
    // the reader's confidence decides unless the lexicon knows fewer of its words.
    // So are digits read for the letters they look like inside a word, and an option's letter,
    // and the page language's letters for the classic engine's foreign ones (â for ä);
    // and Latin words in a Greek or Cyrillic line, which the page's templates read as the
    // letters, digits and marks they hold: the page's lexicon judges neither spelling.
    const bool mendsLetters
        = (reads_split_letters_whole(in.classic, in.recurrent) || reads_touching_pairs_whole(in.classic, in.recurrent)
              || mends_word_lookalikes(in.classic, in.recurrent) || reads_split_one_whole(in.classic, in.recurrent)
              || mends_foreign_letters(in.classic, in.recurrent, in.languages))
        && in.mean_proba >= SPLIT_LETTERS_MEAN;
    const bool readsLatinWords
        = (reads_latin_words_whole(in.classic, in.recurrent, in.reference, in.page) || in.readsLatinTwins)
        && in.mean_proba >= LATIN_WORDS_MEAN;
    if (lexiconKnowsNoLess && (mendsLetters || readsLatinWords))
        return true;
    const bool moreProbableByLexicon = lexicon_prefers_rereading(in.classicLex, in.recurrentLex);
    // The least character of a short group must be likely, unless the lexicon already settles
    // it: an accented letter the reader is unsure of ("Após" for "Ap6s") is then still taken.
    // A doubtful classic reading whose words the lexicon mostly does not know, against one whose
    // words it mostly knows: the lexicon beam chose the reader's unsure letter (a faint one, or
    // one whose mark the classic lines set apart), so its least character is not asked. A classic
    // reading with no word at all (rejected characters and a lone letter) knows least of all.
    const bool classicKnowsLittle = mostly_unknown(in.classicLex) || in.classicLex.words == 0;
    const bool lexiconSettlesLine = doubted && moreProbableByLexicon && classicKnowsLittle
        && !mostly_unknown(in.recurrentLex) && in.mean_proba >= LEXICON_SETTLES_MEAN;
    const double least = in.classicWords > 3 || lexiconSettlesLine ? 0.0 : moreProbableByLexicon ? LEXICON_LEAST : 0.6;
    // A letter the classic shapes read the same needs no confidence of the reader's ("y" of "yoll"
    // read "you"): only the characters it reads otherwise are asked.
    const double leastAsked = in.leastReadOtherwise <= 1 ? in.leastReadOtherwise : in.min_proba;
    // Letters of a heavy print blotted together, or of a script face the classic shapes never saw,
    // read as the colons, quotes and strokes their pieces look like: a classic reading mostly of
    // marks holds no text to keep, and a likely one mostly of letters replaces it unless the
    // lexicon knows fewer of its words or more unknown. In doubt, read again with paper around it
    // (the first reading, cut to its words, refused), its least character need only be better
    // than a guess, as where the lexicon settles it: before, the second reading may be the better.
    const bool lettersForFragments = reads_as_fragments(in.classic) && !reads_as_fragments(in.recurrent)
        && lexiconKnowsNoLess && in.mean_proba >= FRAGMENTS_MEAN;
    const double floor = doubted && in.readAgain && lettersForFragments ? std::min(least, LEXICON_LEAST) : least;
    if (leastAsked < floor) // a minimum that is not a number passes
        return false;
    if (!is_vek_string_to_be_replaced_by_rnn_string(in.classic, in.recurrent))
        return false;
    if (loses_edge_characters(in.classic, in.recurrent) || unpairs_brackets(in.classic, in.recurrent))
        return false;
    // Lone letters escape the lexicon: a word read as its letters apart must not win by that,
    // nor may a reading spell more words apart unless the lexicon knows more of the line for it.
    if (breaks_words_into_letters(in.classic, in.recurrent))
        return false;
    if (in.recurrentLex.spelled > in.classicLex.spelled && in.recurrentLex.known <= in.classicLex.known)
        return false;
    // Not less probable by the lexicon than the classic reading: no fewer known words, no more
    // unknown ones; with as many known words, only a confident reading (every character likely).
    // On a camera's picture of small soft letters the classic templates break whole lines into
    // fragments (quotes, dots, lone letters) that count as no words at all, so that a recurrent
    // reading with a few misread words looked less probable than the fragments: there, more
    // known words decide.
    if (in.cameraPicture && in.recurrentLex.known > in.classicLex.known)
        return true;
    if (lettersForFragments)
        return true;
    const int classicUnknown = in.classicLex.words - in.classicLex.known;
    const int recurrentUnknown = in.recurrentLex.words - in.recurrentLex.known;
    // A classic line in doubt that read fewer words than its picture holds (letters lost to
    // pieces and marks): a reading confident throughout that knows more of its words, and a
    // larger share of them, wins though it has more words unknown.
    if (doubted && in.mean_proba > TIE_MEAN && in.min_proba >= TIE_LEAST && in.recurrentLex.known > in.classicLex.known
        && long(in.recurrentLex.known) * in.classicLex.words > long(in.classicLex.known) * in.recurrentLex.words)
        return true;
    if (in.recurrentLex.known < in.classicLex.known || recurrentUnknown > classicUnknown)
        return false;
    if (in.recurrentLex.known > in.classicLex.known)
        return true;
    // As many known words but fewer unknown ones: the classic reading cut a word into pieces
    // ("a, nvä, nd,'lf" for "användar"), and the lexicon settles a doubtful character as it
    // does with more known words.
    // A tie whose only change doubles a letter the classic weights were sure of ("späärrnyckel"
    // for "spärrnyckel"): the reader's steps read a wide letter twice, the lexicon knows neither.
    // Nor one that only loses a letter ("ale" for "alle", "SELinu-" for "SELinux-"): the steps over
    // narrow letters set close emit one for two, and the lexicon knows both words as often as
    // neither.
    if (!doubted && recurrentUnknown == classicUnknown
        && (doubles_a_letter(in.classic, in.recurrent) || drops_a_letter(in.classic, in.recurrent)))
        return false;
    // Nor may one whose only change reads letters as marks ("Maakt he!" for "Maakt het"): the
    // lexicon knows the words without their marks as well, and the classic shapes were sure of
    // the letters.
    // Nor may one that only takes periods or hyphens from inside words ("2x-style" for
    // "2.x-style"): marks the classic shapes were sure of, which the reader's steps lose.
    // Nor one that only reads a symbol between letters as another ("u*rwx" for "u+rwx"): the
    // classic shapes of a mark of its own are as sure as of a letter, the reader sees few of them.
    if (!doubted && recurrentUnknown == classicUnknown
        && (only_reads_letters_as_marks(in.classic, in.recurrent) || drops_marks_inside_words(in.classic, in.recurrent)
            || swaps_symbols_inside_words(in.classic, in.recurrent)))
        return false;
    // Nor may a tie take a compound the lexicon knows by its parts for a word it knows no way.
    if (recurrentUnknown == classicUnknown && in.readsCompoundApart)
        return false;
    const double tieLeast = recurrentUnknown < classicUnknown ? LEXICON_LEAST : TIE_LEAST;
    // The lexicon knows both readings alike and the classic weights were sure: the reader's
    // letters in place of the classic ones must be surer than a slip of its own.
    if (!doubted && recurrentUnknown == classicUnknown && leastAsked < SURE_TIE_LEAST
        && only_swaps_small_letters(in.classic, in.recurrent))
        return false;
    return in.mean_proba > TIE_MEAN && in.min_proba >= tieLeast;
}

// ---- The pool -----------------------------------------------------------------------------------

struct PosprocessWithROVIV::Pool {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    int running = 0;
    bool stopping = false;
    bool dropping = false;
    std::exception_ptr failure; // the first exception a task raised

    explicit Pool(int n)
    {
        try {
            for (int i = 0; i < n; ++i)
                threads.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Pool() { stop(); }

    void work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
                ++running;
            }
            try {
                task();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                tasks.clear(); // what is not started is dropped once a task failed
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                --running;
            }
            idle.notify_all();
        }
    }
    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failure || dropping)
                return;
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }
    // The caller's thread failed or was stopped: what is not started is dropped, and nothing more
    // is taken; running tasks finish.
    void drop_waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.clear();
        dropping = true;
    }
    // Every posted task finished (or dropped after a failure); its exception, if any.
    std::exception_ptr wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [&] { return tasks.empty() && running == 0; });
        return failure;
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            tasks.clear();
        }
        wake.notify_all();
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }
};

// ---- The step -----------------------------------------------------------------------------------

PosprocessWithROVIV::PosprocessWithROVIV(const VekError* error, LineReader& reader, stt_param* param,
                                         stt_image& image, stt_imcolor& grey, ZoneList& zones, CellList& cells,
                                         LineList& lines, WordList& words, BlobList& blobs, int workDepth,
                                         int nbThreads)
    : error_(error), reader_(reader), param_(param), image_(image), grey_(grey), zones_(zones), cells_(cells),
      lines_(lines), words_(words), blobs_(blobs), nbThreads_(nbThreads)
{
    compute_and_set_depth_parameters(workDepth);
    if (param_ && param_->context && param_->context->roviv_post_debug) {
        const char* folder = param_->settings ? param_->settings->debug_directory : nullptr;
        debug_ = std::make_unique<RereadingDebug>(folder ? folder : "", error_, words_);
    }
    freeReaders_.push_back(&reader_);
    if (nbThreads_ >= 2) {
        for (int i = 1; i < nbThreads_; ++i) {
            std::unique_ptr<LineReader> c;
            try {
                c = reader_.clone();
            } catch (...) {
            }
            if (!c)
                throw common::KitError("Could not clone engines for roviv reprocessing in multi-threaded mode");
            freeReaders_.push_back(c.get());
            clones_.push_back(std::move(c));
        }
        pool_ = std::make_unique<Pool>(nbThreads_);
    }
}

PosprocessWithROVIV::~PosprocessWithROVIV()
{
    pool_.reset(); // tasks not started are dropped, running ones finish, threads are joined
}

void PosprocessWithROVIV::compute_and_set_depth_parameters(int depth)
{
    if (depth < 0 || (depth > 100 && depth != 1000))
        throw common::KitError("workDepth is not in the range [0, 100] or equal to 1000");
    reprocessAll_ = depth == 1000;
    depthRatio_ = depth / 100.0;
}

LineReader* PosprocessWithROVIV::take_reader()
{
    std::lock_guard<std::mutex> lock(enginePoolMutex_);
    if (freeReaders_.empty())
        throw common::KitError("no free engine for roviv reprocessing"); // cannot happen: as many readers as threads
    LineReader* r = freeReaders_.back();
    freeReaders_.pop_back();
    return r;
}

void PosprocessWithROVIV::give_back(LineReader* r)
{
    std::lock_guard<std::mutex> lock(enginePoolMutex_);
    freeReaders_.push_back(r);
}

void PosprocessWithROVIV::post(std::function<void()> task)
{
    if (pool_)
        pool_->post(std::move(task));
    else
        task();
}

void PosprocessWithROVIV::lines_of_text_zones(const std::function<void(int zone, int line)>& f)
{
    int zguard = zones_.slots() + 1;
    for (int z = zones_.first; z >= 0 && zguard-- > 0; z = zones_.next(z)) {
        const stt_zone& Z = zones_[z];
        std::vector<int> firsts;
        if (Z.type == ZONE_TABLE) {
            int cguard = cells_.slots() + 1;
            for (int c = Z.first_child; cells_.live(c) && cguard-- > 0; c = cells_[c].right_in_zone)
                if (cells_[c].first_line != -1)
                    firsts.push_back(cells_[c].first_line);
        } else if (Z.type == ZONE_TEXT && Z.first_child != -1) {
            firsts.push_back(Z.first_child);
        }
        for (int first : firsts) {
            int lguard = lines_.slots() + 1;
            for (int l = first; lines_.live(l) && lguard-- > 0; l = lines_[l].next_in_parent)
                f(z, l);
        }
    }
}

void PosprocessWithROVIV::blobs_of_line(
    int l, const std::function<void(int w, int b)>& blob, const std::function<void(int w)>& wordEnd)
{
    int wguard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
            blob(w, b);
        if (wordEnd)
            wordEnd(w);
    }
}

void PosprocessWithROVIV::build_blob_properties()
{
    auto map = std::make_shared<BlobPropertyMap>();
    map->max_load_factor(1.0);
    lines_of_text_zones([&](int, int l) {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        std::vector<VEKBlobProperties> v;
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                VEKBlobProperties p;
                p.left = B.rect.x0, p.right = B.rect.x1, p.top = B.rect.y0, p.bottom = B.rect.y1;
                p.is_italic = B.style & BLOB_ITALIC;
                p.is_bold = B.style & BLOB_BOLD;
                p.is_underline = B.style & BLOB_UNDERLINED;
                p.key_pro = B.shape;
                p.blob_index = b;
                v.push_back(p);
            }
        }
        std::stable_sort(v.begin(), v.end(),
                         [](const VEKBlobProperties& a, const VEKBlobProperties& b) { return a.centre() < b.centre(); });
        (*map)[l] = std::move(v);
    });
    map_ = std::move(map);
    claimed_.clear();
    for (const auto& [line, props] : *map_)
        for (const VEKBlobProperties& b : props)
            claimed_.push_back({ int16_t(b.left), int16_t(b.right), int16_t(b.top), int16_t(b.bottom) });
}

void PosprocessWithROVIV::note_joined_ink()
{
    std::vector<LineBlobs> lines;
    lines_of_text_zones([&](int z, int l) {
        const auto it = map_->find(l);
        if (it == map_->end())
            return;
        LineBlobs b;
        b.line = l, b.zone = z;
        for (const VEKBlobProperties& p : it->second)
            b.blobs.push_back({int16_t(p.left), int16_t(p.right), int16_t(p.top), int16_t(p.bottom)});
        lines.push_back(std::move(b));
    });
    joinedInk_ = find_joined_ink(lines);
}

std::u16string PosprocessWithROVIV::alphabet_reference(const Span& s)
{
    if (s.isLine || common::major_letter_alphabet(s.classic, true) != common::UNKNOWN_ALPHABET)
        return s.classic;
    std::u16string text;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        if (!lines_.live(s.line))
            return s.classic;
        int guard = words_.slots() + 1;
        for (int w = lines_[s.line].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
            text += word_text(w) + u' ';
    }
    const common::AlphabetE line = common::major_letter_alphabet(text, true);
    return line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET ? text : s.classic;
}

std::u16string PosprocessWithROVIV::word_text(int w)
{
    uint16_t* t = nullptr;
    if (vek_dtw_string(error_, &words_[w], blobs_, &t) != 0 || !t)
        return {};
    std::u16string s;
    for (const uint16_t* p = t; *p; ++p)
        s.push_back(char16_t(*p));
    free_with_hook(t);
    return s;
}

void PosprocessWithROVIV::curl_classic_quotes()
{
    // Marks that may stand between a quote and its word's edge: a closing quote's comma or period,
    // an opening one's bracket.
    constexpr std::u16string_view EDGE_MARKS = u".,;:!?()[]";
    const auto edge_mark = [&](int b) {
        const std::u16string t = first_alternative(blobs_[b]);
        return t.size() == 1 && EDGE_MARKS.find(t[0]) != std::u16string_view::npos;
    };
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        const PageInk page = page_ink(lines_[l].inverted == 1);
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            // A mark standing alone as a word is measured against its line.
            const bool alone = words_[w].leftmost_blob == words_[w].rightmost_blob;
            const vek_rect& W = alone ? lines_[l].rect : words_[w].rect;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                sblob& B = blobs_[b];
                if (B.nb_alternatives == 0 || B.alternatives[1] != 0
                    || (B.alternatives[0] != u'"' && B.alternatives[0] != u'\''))
                    continue;
                // At the word's edge, marks aside; between letters only an apostrophe, which
                // curls as a right quote ("n’est") where the page's quotes curl.
                bool first = true, last = true;
                int guard = blobs_.slots() + 1;
                for (int o = B.left_in_word; blobs_.live(o) && guard-- > 0 && first; o = blobs_[o].left_in_word)
                    first = edge_mark(o);
                guard = blobs_.slots() + 1;
                for (int o = B.right_in_word; blobs_.live(o) && guard-- > 0 && last; o = blobs_[o].right_in_word)
                    last = edge_mark(o);
                // High on its word: a piece of a broken letter read as a tick reaches lower.
                const vek_rect& r = B.rect;
                const bool inside = !first && !last;
                if ((inside && B.alternatives[0] != u'\'') || !r.valid() || 2 * r.y1 > W.y0 + W.y1)
                    continue;
                LineImage mark;
                mark.width = r.x1 - r.x0, mark.height = r.y1 - r.y0, mark.bytes_per_row = (mark.width + 7) / 8;
                mark.bits.assign(size_t(mark.bytes_per_row) * size_t(mark.height), 0);
                for (int y = 0; y < mark.height; ++y)
                    for (int x = 0; x < mark.width; ++x)
                        if (page(r.x0 + x, r.y0 + y))
                            mark.bits[size_t(y) * size_t(mark.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                const char16_t curly = curly_quote_of_mark(mark, B.alternatives[0] == u'"');
                if (curly != 0 && (!inside || curly == u'\u2019'))
                    B.alternatives[0] = uint16_t(curly);
            }
        }
    });
}

void PosprocessWithROVIV::fill_unread_letters()
{
    const auto* lexicon = lexicon_set();
    if (!lexicon)
        return;
    // The mark's blob against the word's letters: a speck is far narrower or lower, a blob of
    // two letters run together far wider.
    constexpr double NARROWEST = 0.5, WIDEST = 2.0, LOWEST = 0.5;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int unread = -1;
            std::vector<int> widths, heights;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                if (B.nb_alternatives >= 1 && B.alternatives[0] == DEC_REJECT && B.alternatives[1] == 0)
                    unread = b;
                else if (B.nb_alternatives >= 1 && B.alternatives[1] == 0 && is_letter(char16_t(B.alternatives[0]))
                    && B.rect.valid())
                    widths.push_back(B.rect.x1 - B.rect.x0), heights.push_back(B.rect.y1 - B.rect.y0);
            }
            if (unread < 0 || widths.empty() || !blobs_[unread].rect.valid())
                continue;
            const std::u16string text = word_text(w);
            char16_t letter = 0;
            {
                std::lock_guard<std::mutex> lx(lexiconMutex_);
                letter = unread_letter_fill(text, [&](const std::u16string& t) { return lexicon_knows(error_, lexicon, t); });
            }
            if (letter == 0)
                continue;
            std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
            std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
            const double width = widths[widths.size() / 2], height = heights[heights.size() / 2];
            sblob& U = blobs_[unread];
            const double uw = U.rect.x1 - U.rect.x0, uh = U.rect.y1 - U.rect.y0;
            if (uw < NARROWEST * width || uw > WIDEST * width || uh < LOWEST * height)
                continue;
            U.alternatives[0] = uint16_t(letter);
        }
    });
}

void PosprocessWithROVIV::mend_bracket_pairs()
{
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    int zone = -1;
    std::u16string marks;
    std::vector<int> blobs;
    const auto mend = [&]() {
        for (const auto& [k, round] : mismatched_bracket_mends(marks))
            blobs_[blobs[k]].alternatives[0] = uint16_t(round);
        marks.clear(), blobs.clear();
    };
    lines_of_text_zones([&](int z, int l) {
        if (z != zone)
            mend(), zone = z;
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                // A blob read as more than one character is no bracket alone.
                marks += B.nb_alternatives >= 1 && B.alternatives[1] == 0 ? char16_t(B.alternatives[0]) : u' ';
                blobs.push_back(b);
            }
        }
    });
    mend();
}

void PosprocessWithROVIV::settle_ordinal_rings()
{
    const std::vector<int> languages = lexicon_languages(lexicon_set());
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    if (vek_dec_ordinal_rings(error_, words_, blobs_, lines_, cells_, zones_,
            param_ && param_->context ? param_->context->allowed : nullptr, languages)
        < 0)
        throw std::bad_alloc();
}

void PosprocessWithROVIV::settle_page_long_s()
{
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        if (!draws_every_s_long(pageEndingS_)) {
            settle_long_s_of_roman_page();
            return;
        }
    }
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(l, [&](int, int b) {
            for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                if (blobs_[b].alternatives[i] == u'\u017F')
                    blobs_[b].alternatives[i] = u's';
        });
    });
}

void PosprocessWithROVIV::settle_long_s_of_roman_page()
{
    // Every word of the page as decided, with the blob and unit of each of its characters.
    struct Word {
        std::u16string text;
        std::vector<std::pair<int, int>> units;
    };
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<Word> words(1);
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(
            l,
            [&](int, int b) {
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                    words.back().text.push_back(char16_t(blobs_[b].alternatives[i])), words.back().units.emplace_back(b, i);
            },
            [&](int) { words.emplace_back(); });
    });
    std::vector<std::u16string> texts;
    bool anyLong = false;
    for (const Word& w : words)
        texts.push_back(w.text), anyLong = anyLong || w.text.find(LONG_S) != std::u16string::npos;
    if (!anyLong || !sets_no_long_s(texts))
        return;
    std::lock_guard<std::mutex> lx(lexiconMutex_);
    const void* lexicon = lexicon_set();
    const auto known = [&](const std::u16string& t) { return lexicon && in_lexicon(error_, lexicon, t); };
    for (const Word& w : words) {
        if (w.text.find(LONG_S) == std::u16string::npos)
            continue;
        const std::u16string meant = without_long_s(w.text, known);
        for (size_t k = 0; k < meant.size() && k < w.units.size(); ++k)
            if (meant[k] != w.text[k])
                blobs_[w.units[k].first].alternatives[w.units[k].second] = meant[k];
    }
}

void PosprocessWithROVIV::drop_letter_flags_read_as_apostrophes()
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            std::vector<std::u16string> texts;
            std::vector<int> blobs;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
                texts.push_back(first_alternative(blobs_[b])), blobs.push_back(b);
            size_t flagged = std::u16string::npos;
            {
                std::lock_guard<std::mutex> lx(lexiconMutex_);
                flagged = letter_flag_read_as_apostrophe(
                    texts, [&](const std::u16string& t) { return in_lexicon(error_, lexicon, t); });
            }
            if (flagged == std::u16string::npos)
                continue;
            sblob& B = blobs_[blobs[flagged]];
            B.alternatives[1] = 0;
            B.nb_alternatives = 1;
        }
    });
}

void PosprocessWithROVIV::settle_page_straight_quotes()
{
    char16_t opening = 0, closing = 0;
    if (right_quotation_marks())
        opening = closing = RIGHT_DOUBLE_QUOTE;
    else if (low_quotation_marks())
        opening = LOW_DOUBLE_QUOTE, closing = low_quotations_close_left() ? LEFT_DOUBLE_QUOTE : RIGHT_DOUBLE_QUOTE;
    else
        return;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::u16string marks;
    std::vector<std::pair<int, int>> units; // the blob and its unit of each of marks' characters
    const auto gap = [&](char16_t c) { marks += c, units.emplace_back(-1, 0); };
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(
            l,
            [&](int, int b) {
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                    marks += char16_t(blobs_[b].alternatives[i]), units.emplace_back(b, i);
            },
            [&](int) { gap(u' '); });
        gap(u'\n');
    });
    for (const auto& [k, mark] : straight_double_quote_mends(marks, opening, closing))
        if (units[k].first >= 0)
            blobs_[units[k].first].alternatives[units[k].second] = uint16_t(mark);
}

void PosprocessWithROVIV::note_first_words()
{
    firstWords_.clear();
    lines_of_text_zones([&](int, int l) {
        const int w = lines_[l].leftmost_word();
        if (words_.live(w))
            firstWords_[l] = word_text(w);
    });
}

std::u16string PosprocessWithROVIV::first_word_after_line(int l) const
{
    if (!lines_.live(l))
        return {};
    const auto it = firstWords_.find(lines_[l].next_in_parent);
    return it == firstWords_.end() ? std::u16string() : it->second;
}

int PosprocessWithROVIV::tallest_word_height(int l) const
{
    int tallest = 0, guard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
        tallest = std::max(tallest, words_[w].rect.y1 - words_[w].rect.y0);
    return tallest;
}

int PosprocessWithROVIV::median_tallest_word_height()
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<int> heights;
    lines_of_text_zones([&](int, int l) {
        if (lines_[l].leftmost_word() != -1)
            heights.push_back(tallest_word_height(l));
    });
    if (heights.empty())
        return 0;
    const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

bool PosprocessWithROVIV::score_line(int l, double& r1, double& r2, double& average, std::u16string& text,
                                     int& nwords)
{
    text.clear();
    nwords = 0;
    const stt_segocr* c = param_ ? param_->context : nullptr;
    long W = 0, Wmax = 0, chars = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const word& Wd = words_[w];
            if (vek_dtw_string_inter(error_, &Wd, blobs_) != 0)
                return false;
            uint16_t* t = nullptr;
            if (vek_dtw_string(error_, &Wd, blobs_, &t) != 0 || !t) {
                errorpath(error_, OWNER, 192, CODE_TEXT);
                return true;
            }
            int n = 0;
            for (const uint16_t* p = t; *p; ++p, ++n)
                text.push_back(char16_t(*p));
            free_with_hook(t);
            // An ellipsis glyph is judged as the three periods the reader spells it.
            const size_t glyphs = size_t(std::count(text.end() - n, text.end(), u'\u2026'));
            if (glyphs > 0) {
                text = text.substr(0, text.size() - size_t(n)) + with_periods_for_ellipses(text.substr(text.size() - size_t(n)));
                n += 2 * int(glyphs);
            }
            text.push_back(u' ');
            int sum = 0, worst = 0;
            if (vek_dtw_stringweight(error_, c ? c->shapes : nullptr, c ? c->classifier : nullptr,
                                     c ? static_cast<const stt_lexenv*>(c->lexicon_set) : nullptr,
                                     c ? c->allowed : nullptr, &Wd, blobs_, &sum, &worst) != 0)
                return true;
            chars += n, W += sum, Wmax += worst, ++nwords;
        }
    }
    if (!text.empty())
        text.pop_back();
    r1 = double(W) / (8.0 * double(chars));
    r2 = double(Wmax) / (24.0 * double(nwords));
    if (chars > 0)
        average = double(W) / double(chars);
    return W > 8 * chars || Wmax > 24 * long(nwords);
}

int PosprocessWithROVIV::previous_word_id(int w)
{
    if (w == -1)
        return -1;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    return words_.live(w) ? words_[w].left_in_line : -1;
}

int PosprocessWithROVIV::next_word_id(int w)
{
    if (w == -1)
        return -1;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    return words_.live(w) ? words_[w].right_in_line : -1;
}

std::vector<ClassicWordBox> PosprocessWithROVIV::classic_word_boxes(int first, int stop, int originX, int originY)
{
    std::vector<ClassicWordBox> out;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        out.push_back({word_text(w), RnnBox{r.x0 - originX, r.x1 - originX, r.y0 - originY, r.y1 - originY}});
    }
    return out;
}

std::vector<std::pair<int, int>> wide_blanks(std::vector<std::pair<int, int>> wordColumns, int letterHeight)
{
    std::vector<std::pair<int, int>> out;
    if (letterHeight <= 0)
        return out;
    std::sort(wordColumns.begin(), wordColumns.end());
    // A word's letters may reach this far past its box's edge in the grey (blur, a serif's foot).
    const int reach = letterHeight / 2;
    int right = INT_MIN;
    for (const auto& [left, end] : wordColumns) {
        if (right != INT_MIN && left - right >= WIDE_BLANK_OVER_HEIGHT * letterHeight)
            out.emplace_back(right + reach, left - reach);
        right = std::max(right, end);
    }
    return out;
}

void paper_over_blanks(LineImage& img, const std::vector<std::pair<int, int>>& blanks)
{
    if (img.grey.size() != size_t(img.width) * size_t(img.height))
        return;
    for (const auto& [from, to] : blanks)
        for (int y = 0; y < img.height; ++y)
            for (int x = std::max(0, from); x < std::min(img.width, to); ++x) {
                const bool ink = img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8));
                if (!ink)
                    img.grey[size_t(y) * size_t(img.width) + size_t(x)] = 255;
            }
}

std::vector<vek_rect> plain_letters(const std::vector<vek_rect>& line, const vek_rect& band)
{
    std::vector<vek_rect> out;
    if (line.size() < PLAIN_LETTERS_LEAST)
        return out;
    std::vector<int> tops, bottoms;
    for (const vek_rect& r : line)
        tops.push_back(r.y0), bottoms.push_back(r.y1);
    const int small_top = median_of(tops), base = median_of(bottoms);
    const int letter = base - small_top;
    if (letter <= 0)
        return out;
    // The descenders' and ascenders' reach, of letters (a comma's is shorter) and the shallower
    // quarter of them: the joined ones, reaching farther, may be as many as the others.
    std::vector<int> deep, high;
    for (const vek_rect& r : line) {
        if (r.y1 - r.y0 < letter)
            continue;
        if (PLAIN_REACH_SHARE * (r.y1 - base) > letter)
            deep.push_back(r.y1);
        if (PLAIN_REACH_SHARE * (small_top - r.y0) > letter)
            high.push_back(r.y0);
    }
    std::sort(deep.begin(), deep.end());
    std::sort(high.begin(), high.end());
    const int slack = std::max(PLAIN_SLACK_ROWS, letter / PLAIN_SLACK_SHARE);
    const int lowest = deep.empty() ? base + slack : deep[deep.size() / 4] + slack;
    const int highest = high.empty() ? small_top - slack : high[high.size() - 1 - high.size() / 4] - slack;
    for (const vek_rect& r : line)
        if (r.x1 > band.x0 && r.x0 < band.x1 && r.y1 > band.y0 && r.y0 < band.y1 && r.y1 <= lowest && r.y0 >= highest)
            out.push_back(r);
    return out;
}

void paper_over_foreign_ink(LineImage& img, const std::vector<vek_rect>& foreign, const PageInk& page, int originX,
                            int originY, int bandTop, int bandBottom)
{
    const int W = img.width, H = img.height;
    if (img.grey.size() != size_t(W) * size_t(H) || foreign.empty())
        return;
    const auto own = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H
            && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)));
    };
    std::vector<uint8_t> theirs(size_t(W) * size_t(H), 0);
    bool any = false;
    for (const vek_rect& r : foreign)
        for (int y = std::max(0, r.y0 - originY); y < std::min(H, r.y1 - originY); ++y)
            for (int x = std::max(0, r.x0 - originX); x < std::min(W, r.x1 - originX); ++x)
                if (!own(x, y) && page(originX + x, originY + y))
                    theirs[size_t(y) * size_t(W) + size_t(x)] = 1, any = true;
    if (!any)
        return;
    // Only their ink that comes down past the band's first row: a mark standing apart inside the
    // band (one the classic lines set in no blob of this line) may be this line's. (The tops of
    // the line below stay: in heavy print they take much of the rows under the base line, and the
    // reader, reading the line whole, reads it worse with them half gone.)
    enum : uint8_t { CANDIDATE = 1, ERASED = 2 };
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y <= std::min(bandTop, H - 1); ++y)
        for (int x = 0; x < W; ++x)
            if (theirs[size_t(y) * size_t(W) + size_t(x)] == CANDIDATE)
                theirs[size_t(y) * size_t(W) + size_t(x)] = ERASED, stack.push_back({ x, y });
    if (stack.empty())
        return; // none of it comes down into the band
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < W && ny < H && theirs[size_t(ny) * size_t(W) + size_t(nx)] == CANDIDATE)
                    theirs[size_t(ny) * size_t(W) + size_t(nx)] = ERASED, stack.push_back({ nx, ny });
            }
    }
    // Made the paper's own tone (the middle grey of the band's paper): white on a grey page is a
    // patch the reader reads as ink's edge.
    std::vector<long> tones(256, 0);
    long paper = 0;
    for (int y = std::max(0, bandTop); y < std::min(H, bandBottom); ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t g = img.grey[size_t(y) * size_t(W) + size_t(x)];
            if (!own(x, y) && theirs[size_t(y) * size_t(W) + size_t(x)] == 0 && g > FOREIGN_PAPER_LEAST)
                ++tones[g], ++paper;
        }
    uint8_t tone = 255;
    for (long seen = 0, g = 0; paper > 0 && g < 256; ++g)
        if ((seen += tones[size_t(g)]) * 2 >= paper) {
            tone = uint8_t(g);
            break;
        }
    // Their ink's blurred edge, save within a pixel of the bits' own ink.
    const std::vector<uint8_t> nearTheirs = within_reach(theirs, W, H, FOREIGN_BLUR_REACH, ERASED);
    const std::vector<uint8_t> nearOwn = within_reach(ink_of_bits(img), W, H, 1, 1);
    for (size_t at = 0; at < img.grey.size(); ++at)
        if (nearTheirs[at] && !nearOwn[at])
            img.grey[at] = tone;
}

bool PosprocessWithROVIV::make_image(const Span& s, LineImage& img, int& ox, int& oy, int paperPercent)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    const int first = s.first, stop = s.stop;
    const bool reverse = s.reverse;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    int guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        if (!any)
            x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1, any = true;
        else
            x0 = std::min<int>(x0, r.x0), x1 = std::max<int>(x1, r.x1), y0 = std::min<int>(y0, r.y0),
            y1 = std::max<int>(y1, r.y1);
    }
    if (!any || !image_.data)
        return false;
    const PageInk page_bit = page_ink(reverse);
    // Ink joined to another line through the leading: the picture is cut to the line's band (a
    // joined blob's other half stays out, its neighbour's letters in).
    vek_rect box{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
    const bool byRows = joined_line_box(joinedInk_, s.line, box);
    if (byRows)
        y0 = box.y0, y1 = box.y1;
    const auto [bound0, bound1] = line_bounds(s.line);
    std::vector<std::pair<int, int>> period; // a period after the last word that no blob holds
    std::tie(x0, x1) = grow_over_unclaimed_ink(
        page_bit, claimed_, { int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1) }, bound0, bound1, &period);
    const int inkW = x1 - x0, H = y1 - y0;
    if (inkW <= 0 || H <= 0)
        return false;
    // Paper on both sides: the recognizer drops a letter whose ink touches the image's side.
    const int pad = side_margin(H);
    x0 -= pad;
    const int W = inkW + 2 * pad;
    // On a camera's picture the line always gets paper above and below (others as asked): the
    // recognizer reads letters a few pixels high better with some of the page around them, as
    // its training lines were cut (the neighbouring lines' ink stays out, the line's ink being
    // its words' blobs).
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    const int above = H * (camera ? CAMERA_LINE_PAPER_PERCENT : paperPercent) / 100;
    const int top = y0 - above, rows = H + 2 * above;
    ox = x0, oy = top;
    img.width = W, img.height = rows, img.bytes_per_row = (W + 7) / 8;
    img.resolution = image_.resolution > 0 ? image_.resolution : 300;
    img.widening = widening_;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(rows), 0);
    auto ink_rect = [&](int rx0, int rx1, int ry0, int ry1) {
        for (int y = std::max(ry0, y0); y < std::min(ry1, y1); ++y)
            for (int x = std::max(rx0, x0 + pad); x < std::min(rx1, x1); ++x)
                if (page_bit(x, y))
                    img.bits[size_t(y - top) * size_t(img.bytes_per_row) + size_t((x - x0) / 8)] |=
                        uint8_t(0x80 >> ((x - x0) % 8));
    };
    // Cut to the band, the line's own blobs and the neighbours' joined ones that reach into it:
    // on a skewed page the band's rows hold pieces of the lines above and below too.
    if (byRows)
        for (const vek_rect& r : joined_blobs_into(joinedInk_, s.line, box))
            ink_rect(r.x0, r.x1, r.y0, r.y1);
    std::vector<int> heights;
    std::vector<std::pair<long, int>> byArea;
    guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
            const sblob& B = blobs_[b];
            if (B.style & BLOB_DROPCAP)
                return false;
            const int h = B.rect.y1 - B.rect.y0;
            // A period or a speck of a noisy page beside a lone letter made the letter look too
            // tall for its line ("и" among specks, never read again).
            if (SPECK_SHARE_OF_WORD * h >= pageWordHeight_) {
                heights.push_back(h);
                byArea.push_back({ long(B.rect.x1 - B.rect.x0) * long(h), h });
            }
            ink_rect(B.rect.x0, B.rect.x1, B.rect.y0, B.rect.y1);
        }
    }
    add_unclaimed_ink(img, x0 + pad, x1, y0, y1, x0, top, page_bit);
    img.period_x0 = img.period_x1 = 0;
    for (const auto& [px, py] : period) {
        const int x = px - x0, y = py - top;
        img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        img.period_x0 = img.period_x1 > img.period_x0 ? std::min(img.period_x0, x) : x;
        img.period_x1 = std::max(img.period_x1, x + 1);
    }
    // Too tall: the tallest blob more than 2.5 times the mean of the upper half of the others,
    // specks aside (a blob joined to another line is cut to the band instead).
    std::stable_sort(byArea.begin(), byArea.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& p : byArea)
        heights.push_back(p.second);
    if (heights.size() >= 3 && !byRows) {
        const int A = upper_half_mean_height(heights);
        const int tallest = *std::max_element(heights.begin(), heights.end());
        if (A <= 0 || double(tallest) / double(A) > 2.5)
            return false;
    }
    // Each word's columns and the tallest word, in the image's pixels.
    std::vector<std::pair<int, int>> wordColumns;
    int letterHeight = 0;
    guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        wordColumns.emplace_back(r.x0 - x0, r.x1 - x0);
        letterHeight = std::max(letterHeight, int(r.y1 - r.y0));
    }
    if (grey_.data && grey_.width == image_.width && grey_.height == image_.height && grey_.bytes_per_row >= grey_.width) {
        img.grey.assign(size_t(W) * size_t(rows), 255);
        const auto blanks = wide_blanks(wordColumns, letterHeight);
        // The paper above and below stays paper: the grey is taken whole, not by the line's
        // blobs, and the neighbouring lines' ink reaching into it would be read as this line's.
        for (int y = above; y < above + H; ++y)
            for (int x = pad; x < W - pad; ++x) {
                const int px = x0 + x, py = top + y;
                if (px >= 0 && py >= 0 && px < grey_.width && py < grey_.height) {
                    const uint8_t v = grey_.data[size_t(py) * size_t(grey_.bytes_per_row) + size_t(px)];
                    img.grey[size_t(y) * size_t(W) + size_t(x)] = reverse ? uint8_t(255 - v) : v;
                }
            }
        paper_over_blanks(img, blanks);
        // The letters of the line above reaching into the line's rows (descenders, set tight):
        // the bits hold none of their ink, the grey copy all of it, and the reader reads a
        // descender's tip over a letter as its accent or as a quote.
        std::vector<vek_rect> foreign;
        if (map_)
            for (const auto& [l, props] : *map_) {
                if (l == s.line)
                    continue;
                std::vector<vek_rect> theirs;
                for (const VEKBlobProperties& b : props)
                    theirs.push_back({ int16_t(b.left), int16_t(b.right), int16_t(b.top), int16_t(b.bottom) });
                for (const vek_rect& r : plain_letters(theirs, { int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1) }))
                    if (r.y0 < y0 && 2 * (r.y1 - r.y0) >= letterHeight)
                        foreign.push_back(r);
            }
        paper_over_foreign_ink(img, foreign, page_bit, x0, top, y0 - top, y1 - top);
    }
    return true;
}

bool PosprocessWithROVIV::low_quotation_marks() const
{
    const void* lexicon = lexicon_set();
    return lexicon
        && vek_dec_has_quotation_mark_low(vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon)));
}

bool PosprocessWithROVIV::low_quotations_close_left() const
{
    using namespace common;
    static constexpr std::array CLOSING_LEFT = { GERMAN, DANISH, ICELANDIC, CZECH_REPUBLIC, SLOVAK, SLOVENIAN,
        RUSSIAN, BYELORUSSIAN, UKRAINIAN, MACEDONIAN, BULGARIAN, ESTONIAN, LITHUANIAN, LATVIAN, LUXEMB };
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return false;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    return std::find(CLOSING_LEFT.begin(), CLOSING_LEFT.end(), language) != CLOSING_LEFT.end();
}

common::AlphabetE PosprocessWithROVIV::page_alphabet() const
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return common::UNKNOWN_ALPHABET;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    return common::get_alphabet_of_language(common::Language(common::LanguageE(language))).value;
}

bool PosprocessWithROVIV::right_quotation_marks() const
{
    const void* lexicon = lexicon_set();
    return lexicon
        && vek_dec_has_right_quotation_marks(vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon)));
}

PageInk PosprocessWithROVIV::page_ink(bool reverse) const
{
    return { image_.data, image_.width, image_.height, size_t(image_.bytes_per_row), reverse };
}

bool PosprocessWithROVIV::holds_lost_ink(int l)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    vek_rect box {};
    bool any = false;
    int guard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); w != -1 && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        if (any)
            box = { std::min(box.x0, r.x0), std::max(box.x1, r.x1), std::min(box.y0, r.y0), std::max(box.y1, r.y1) };
        else
            box = r;
        any = true;
    }
    if (!any)
        return false;
    vek_rect band = box;
    if (joined_line_box(joinedInk_, l, band))
        return true;
    const bool reverse = lines_[l].inverted == 1;
    return !unclaimed_pieces(page_ink(reverse), claimed_, box).empty();
}

void PosprocessWithROVIV::add_unclaimed_ink(LineImage& img, int px0, int px1, int py0, int py1, int originX,
                                            int originY, const PageInk& page_bit) const
{
    for (const InkPiece& piece :
        unclaimed_pieces(page_bit, claimed_, { int16_t(px0), int16_t(px1), int16_t(py0), int16_t(py1) }))
        for (const auto& [px, py] : piece.pixels) {
            const int x = px - originX, y = py - originY;
            img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
}

std::pair<int, int> PosprocessWithROVIV::line_bounds(int l) const
{
    const line& L = lines_[l];
    vek_rect r {};
    if (L.in_cell ? cells_.live(L.parent) : zones_.live(L.parent))
        r = L.in_cell ? cells_[L.parent].rect : zones_[L.parent].rect;
    if (r.x1 <= r.x0)
        return { 0, image_.width };
    return { std::max(0, int(r.x0)), std::min<int>(image_.width, r.x1) };
}

void PosprocessWithROVIV::log_replacement(bool isLine, const std::u16string& classic, const std::u16string& recurrent)
{
    if (error_)
        error_->logging(OWNER, 160, CODE_REPLACED,
                        std::string(isLine ? "re-read line: " : "re-read words: ") + utf8_of(classic) + " \t=> " +
                            utf8_of(recurrent));
}

int PosprocessWithROVIV::read_span(
    const Span& s, int paperPercent, LineImage& img, RnnReading& reading, int& ox, int& oy)
{
    if (!make_image(s, img, ox, oy, paperPercent))
        return -1;
    if (!debug_ && sampleReadings_.take(img, reading))
        return reading.has_line ? 0 : -1;
    LineReader* reader = take_reader();
    int status;
    try {
        status = reader->read(img, reading);
        if (status == 0 && debug_)
            debug_->print_vek_solution_in_current_debug_dir(s.classic, s.debugFolder, *reader);
    } catch (...) {
        give_back(reader);
        throw;
    }
    give_back(reader);
    return status == 0 && reading.has_line ? 0 : -1;
}

void PosprocessWithROVIV::reread_span(const Span& s)
{
    LineImage img;
    RnnReading reading;
    int ox = 0, oy = 0;
    const bool read = read_span(s, 0, img, reading, ox, oy) == 0;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        if (s.isLine)
            ++counts_.linesRead;
        else
            counts_.wordsRead += s.classicWords;
    }
    bool taken = read && take_reading(s, reading, ox, oy, &img);
    RnnReading refused;
    const int refusedX = ox, refusedY = oy;
    // A refused reading's words may still be taken alone below, their look-alike figures settled
    // by the ink of this picture first (the picture is read again with paper).
    if (read && !taken) {
        refused = std::move(reading);
        settle_stemmed_eights_in_codes(refused, img);
    }
    bool readAgain = false;
    // The picture is cut to the line's ink rows; a line of capitals with a descender, or of small
    // letters alone, fills them otherwise than the reader's training lines did, and it misreads
    // the letters' size or shape. A doubtful line whose reading was refused is read once more
    // with paper above and below it.
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    if (!taken && !camera && (s.averageWeight > DOUBT_WEIGHT || s.marksOfLetters)) {
        img = LineImage();
        reading = RnnReading();
        readAgain = read_span(s, DOUBT_LINE_PAPER_PERCENT, img, reading, ox, oy) == 0;
        taken = readAgain && take_reading(s, reading, ox, oy, &img, true);
    }
    // Refused whole, a reading may still hold Latin words the page's templates could not read, or
    // words whose letters they broke into pieces; they are taken alone, from the first reading,
    // else from the one with paper.
    int stretchWords = read && !taken ? take_stretches_alone(s, refused, refusedX, refusedY) : 0;
    if (!taken && stretchWords == 0 && readAgain) {
        settle_stemmed_eights_in_codes(reading, img);
        stretchWords = take_stretches_alone(s, reading, ox, oy);
    }
    if (!taken && stretchWords == 0) {
        if (read)
            fill_rejects_from(s, refused);
        if (read || readAgain)
            settle_classic_leaning_i(s, img, ox, oy);
        return;
    }
    std::lock_guard<std::mutex> lock(countsMutex_);
    rereadLines_.insert(s.line);
    if (!taken)
        counts_.wordsReplaced += stretchWords;
    else if (s.isLine)
        ++counts_.linesReplaced;
    else
        counts_.wordsReplaced += s.classicWords;
}

void PosprocessWithROVIV::fill_rejects_from(const Span& s, const RnnReading& reading)
{
    std::vector<int> words;
    std::vector<std::u16string> texts;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const std::u16string t = without_spaces(word_text(w));
            if (t.empty())
                continue;
            words.push_back(w), texts.push_back(t);
        }
    }
    const void* lexicon = lexicon_set();
    settle_foreign_stroke_marks(words, texts, lexicon);
    const std::vector<std::u16string> fitted = reader_words_for(texts, reading.text);
    if (fitted.size() != words.size())
        return;
    for (size_t k = 0; k < words.size(); ++k) {
        if (texts[k].find(char16_t(DEC_REJECT)) == std::u16string::npos)
            continue;
        std::u16string fill;
        {
            std::lock_guard<std::mutex> lx(lexiconMutex_);
            fill = reader_fill_for_reject(texts[k], fitted[k], [&](const std::u16string& t) {
                return !lexicon || lexicon_knows(error_, lexicon, t);
            });
        }
        if (fill.empty())
            continue;
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(words[k]))
            continue;
        int guard = blobs_.slots() + 1;
        for (int b = words_[words[k]].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word) {
            sblob& B = blobs_[b];
            if (B.nb_alternatives >= 1 && B.alternatives[0] == DEC_REJECT && B.alternatives[1] == 0) {
                size_t i = 0;
                for (; i < fill.size(); ++i)
                    B.alternatives[i] = uint16_t(fill[i]);
                B.alternatives[i] = 0;
                B.nb_alternatives = 1;
                break;
            }
        }
    }
}

void PosprocessWithROVIV::settle_foreign_stroke_marks(
    const std::vector<int>& words, std::vector<std::u16string>& texts, const void* lexicon)
{
    const std::vector<int> languages = lexicon_languages(lexicon);
    for (size_t k = 0; k < words.size(); ++k) {
        std::u16string settled;
        {
            std::lock_guard<std::mutex> lx(lexiconMutex_);
            settled = foreign_stroke_mark_settled(texts[k], languages, [&](const std::u16string& t) {
                return lexicon && lexicon_knows(error_, lexicon, t);
            });
        }
        if (settled.empty())
            continue;
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(words[k]))
            continue;
        // The blob whose first reading holds the changed letter takes the language's letter there;
        // the word's blobs must spell its text.
        size_t at = 0;
        while (at < settled.size() && settled[at] == texts[k][at])
            ++at;
        std::u16string spelled;
        sblob* holder = nullptr;
        size_t inHolder = 0;
        int guard = blobs_.slots() + 1;
        for (int b = words_[words[k]].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word) {
            sblob& B = blobs_[b];
            if (B.nb_alternatives < 1)
                continue;
            for (size_t i = 0; i < std::size(B.alternatives) && B.alternatives[i] != 0; ++i) {
                if (spelled.size() == at)
                    holder = &B, inHolder = i;
                spelled += char16_t(B.alternatives[i]);
            }
        }
        if (!holder || spelled != texts[k])
            continue;
        holder->alternatives[inHolder] = uint16_t(settled[at]);
        texts[k] = settled;
    }
}

void PosprocessWithROVIV::settle_classic_leaning_i(const Span& s, const LineImage& img, int ox, int oy)
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    // The span's classic words as a reading, one character a blob, in the picture's pixels.
    RnnReading classic;
    std::vector<std::vector<int>> blobsOf;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            RnnWord word;
            std::vector<int> ids;
            int inWord = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && inWord-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                RnnChar c;
                for (size_t i = 0; i < std::size(B.alternatives) && B.alternatives[i] != 0; ++i)
                    c.text += char16_t(B.alternatives[i]);
                if (B.nb_alternatives < 1 || c.text.empty())
                    continue;
                c.box = RnnBox { B.rect.x0 - ox, B.rect.x1 - 1 - ox, B.rect.y0 - oy, B.rect.y1 - 1 - oy };
                word.chars.push_back(c), ids.push_back(b);
            }
            if (word.chars.empty())
                continue;
            word.box = { word.chars.front().box.left, word.chars.back().box.right, 0, img.height - 1 };
            classic.words.push_back(word), blobsOf.push_back(ids);
        }
    }
    const RnnReading before = classic;
    {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        const std::vector<int> languages = lexicon_languages(lexicon);
        const auto known = [&](const std::u16string& t) { return in_lexicon(error_, lexicon, t); };
        if (settle_leaning_i_marks(classic, img, known, [&](char16_t letter) {
                return common::count_letters_foreign_to(std::u16string(1, letter), languages) == 0;
            }) == 0)
            return;
    }
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    for (size_t k = 0; k < classic.words.size(); ++k)
        for (size_t i = 0; i < classic.words[k].chars.size(); ++i) {
            const std::u16string& was = before.words[k].chars[i].text;
            const std::u16string& now = classic.words[k].chars[i].text;
            const int b = blobsOf[k][i];
            if (now == was || now.size() != was.size() || !blobs_.live(b))
                continue;
            sblob& B = blobs_[b];
            // The blob keeps the reading it had when it was looked at, or is left alone.
            bool same = true;
            for (size_t j = 0; j < was.size() && same; ++j)
                same = B.alternatives[j] == uint16_t(was[j]);
            if (!same)
                continue;
            for (size_t j = 0; j < now.size(); ++j)
                B.alternatives[j] = uint16_t(now[j]);
        }
}

int PosprocessWithROVIV::take_stretches_alone(const Span& s, const RnnReading& reading, int ox, int oy)
{
    const void* lexicon = lexicon_set();
    const auto inLexicon = [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; };
    // Without a lexicon, every word spelled in the line's letters is one.
    const auto known = [&](const std::u16string& word) { return !lexicon || inLexicon(word); };
    std::vector<WordStretch> stretches;
    // The span's words with their boxes, words of spaces alone aside, for the reader's single words.
    std::vector<ClassicWordBox> boxes;
    for (ClassicWordBox& b : classic_word_boxes(s.first, s.stop, ox, oy))
        if (!split_words(b.text).empty())
            boxes.push_back({ without_spaces(b.text), b.box });
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        stretches = latin_stretches_alone(s.classic, reading, known);
        if (stretches.empty())
            stretches = mended_stretches_alone(s.classic, reading, inLexicon);
        // A word the lexicon settles, clear of the stretches taken (each placed between classic
        // words that still stand).
        if (lexicon && boxes.size() == split_words(s.classic).size())
            for (const WordStretch& w : lexicon_words_alone(boxes, reading, inLexicon)) {
                const bool clear = std::none_of(stretches.begin(), stretches.end(),
                    [&](const WordStretch& t) { return w.classicFrom <= t.classicTo && t.classicFrom <= w.classicTo; });
                if (clear)
                    stretches.push_back(w);
            }
        std::sort(stretches.begin(), stretches.end(),
            [](const WordStretch& a, const WordStretch& b) { return a.classicFrom < b.classicFrom; });
    }
    if (stretches.empty())
        return 0;
    // The span's classic words, as the classic text spells them.
    const std::vector<std::u16string> classic = split_words(s.classic);
    std::vector<int> ids;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        // A word whose text is spaces alone (a space the classic engine read as a blob) is no
        // word of the span's text.
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
            if (!split_words(word_text(w)).empty())
                ids.push_back(w);
        if (ids.size() != classic.size())
            return 0;
        for (size_t k = 0; k < ids.size(); ++k)
            if (without_spaces(word_text(ids[k])) != classic[k])
                return 0;
    }
    const std::vector<std::vector<std::pair<int, int>>> blobColumns = span_blob_columns(s);
    int replaced = 0;
    for (const WordStretch& st : stretches) {
        RnnReading part;
        part.has_line = true;
        part.language = reading.language;
        part.words.assign(reading.words.begin() + long(st.readFrom), reading.words.begin() + long(st.readTo));
        spell_from_words(part);
        const std::u16string under = joined(classic, st.classicFrom, st.classicTo);
        const std::u16string following = st.classicTo < classic.size() ? classic[st.classicTo] : s.following;
        // A number and its unit the reader runs together over classic words parted ("907mm" over
        // "90,7 mm") part, and get their classic mark back, as a whole line's reading does.
        part_numbers_from_units(part, blobColumns, ox);
        keep_classic_marks_between_digits(part, under);
        {
            std::lock_guard<std::mutex> lock(lexiconMutex_);
            keep_classic_marks(part, under, inLexicon, following);
            keep_classic_plus_between_letters(part, under, inLexicon);
            keep_classic_numbering_one(part, under, inLexicon);
        }
        if (loses_edge_characters(under, part.text) || doubles_a_character(under, part.text)
            || unpairs_brackets(under, part.text))
            continue;
        const int before = st.classicFrom == 0 ? s.before : ids[st.classicFrom - 1];
        const int after = st.classicTo == ids.size() ? s.after : ids[st.classicTo];
        int first;
        {
            std::unique_lock<std::shared_mutex> lock(resultsMutex_);
            first = link_reading_into_line(
                { lines_, words_, blobs_ }, *map_, part, ox, oy, before, after, s.line, s.reverse, &made_);
        }
        if (first < 0)
            continue;
        if (debug_)
            debug_->print_replaced_words(s.line, first, under, part.text);
        log_replacement(false, under, part.text);
        replaced += int(st.classicTo - st.classicFrom);
    }
    return replaced;
}

std::vector<std::vector<std::pair<int, int>>> PosprocessWithROVIV::span_blob_columns(const Span& s)
{
    std::vector<std::vector<std::pair<int, int>>> out;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int guard = words_.slots() + 1;
    for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        out.emplace_back();
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
            out.back().emplace_back(blobs_[b].rect.x0, blobs_[b].rect.x1);
    }
    return out;
}

std::vector<int> reader_spaces(const RnnReading& reading, int originX)
{
    std::vector<int> out;
    for (size_t k = 1; k < reading.words.size(); ++k)
        out.push_back(originX + (reading.words[k - 1].box.right + reading.words[k].box.left) / 2);
    return out;
}

namespace
{
bool is_opening_bracket(const std::u16string& t) { return t == u"(" || t == u"["; }

// The classic blobs' columns on a line, all its words' together: the ink's blanks between them.
struct InkBlanks {
    explicit InkBlanks(const std::vector<std::vector<std::pair<int, int>>>& blobColumns)
    {
        for (const auto& word : blobColumns)
            ink.insert(ink.end(), word.begin(), word.end());
        std::sort(ink.begin(), ink.end());
    }
    // The ink's blank about column x: 0 inside a blob or off the ink.
    int blank_at(int x) const
    {
        int right = INT_MIN;
        for (const auto& [x0, x1] : ink) {
            if (x0 > x && right != INT_MIN && right <= x)
                return x0 - right;
            if (x0 <= x && x < x1)
                return 0;
            right = std::max(right, x1);
        }
        return 0;
    }
    std::vector<std::pair<int, int>> ink;
};
} // namespace

int join_after_opening_brackets(
    RnnReading& reading, const std::vector<std::vector<std::pair<int, int>>>& blobColumns, int originX)
{
    const InkBlanks ink(blobColumns);
    const auto blank_at = [&](int x) { return ink.blank_at(x); };
    const std::vector<int> spaces = reader_spaces(reading, originX);
    std::vector<int> blanks;
    for (size_t k = 0; k < spaces.size(); ++k)
        if (!reading.words[k].chars.empty() && !is_opening_bracket(reading.words[k].chars.back().text))
            blanks.push_back(blank_at(spaces[k]));
    constexpr size_t LEAST_SPACES = 3;
    if (blanks.size() < LEAST_SPACES)
        return 0;
    std::nth_element(blanks.begin(), blanks.begin() + ptrdiff_t(blanks.size() / 2), blanks.end());
    const int middle = blanks[blanks.size() / 2];
    int joined = 0;
    for (size_t k = spaces.size(); k-- > 0;) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || !is_opening_bracket(w.chars.back().text) || reading.words[k + 1].chars.empty())
            continue;
        if (3 * blank_at(spaces[k]) >= 2 * middle)
            continue;
        RnnWord& next = reading.words[k + 1];
        w.chars.insert(w.chars.end(), next.chars.begin(), next.chars.end());
        w.box = { std::min(w.box.left, next.box.left), std::max(w.box.right, next.box.right),
            std::min(w.box.top, next.box.top), std::max(w.box.bottom, next.box.bottom) };
        reading.words.erase(reading.words.begin() + ptrdiff_t(k) + 1);
        ++joined;
    }
    if (joined > 0)
        spell_from_words(reading);
    return joined;
}

namespace
{
bool is_figure(const std::u16string& t) { return t.size() == 1 && t[0] >= u'0' && t[0] <= u'9'; }
bool is_letter_text(const std::u16string& t) { return t.size() == 1 && is_letter(t[0]); }
} // namespace

int part_numbers_from_units(
    RnnReading& reading, const std::vector<std::vector<std::pair<int, int>>>& blobColumns, int originX)
{
    constexpr int SPACE_OVER_LETTER_GAP = 2;
    std::vector<std::vector<std::pair<int, int>>> words;
    for (const auto& blobs : blobColumns)
        if (!blobs.empty())
            words.push_back(ink_runs(blobs));
    std::vector<const std::vector<std::pair<int, int>>*> all;
    for (const auto& runs : words)
        all.push_back(&runs);
    const int letterGap = median_letter_gap(all);
    if (letterGap == 0 || words.size() < 2)
        return 0;
    // The classic space about column x (between two of its words) and its width, 0 without.
    const auto classic_space_at = [&](int x) {
        for (size_t w = 1; w < words.size(); ++w)
            if (words[w - 1].back().second <= x && x < words[w].front().first)
                return words[w].front().first - words[w - 1].back().second;
        return 0;
    };
    // The word's first `n` characters a number: figures, a decimal or group mark between them.
    const auto number = [](const RnnWord& w, size_t n) {
        return std::all_of(w.chars.begin(), w.chars.begin() + ptrdiff_t(n),
            [](const RnnChar& c) { return is_figure(c.text) || c.text == u"," || c.text == u"."; });
    };
    int parted = 0;
    for (size_t k = reading.words.size(); k-- > 0;) {
        RnnWord& w = reading.words[k];
        for (size_t i = w.chars.size(); i-- > 1;) {
            const RnnChar &a = w.chars[i - 1], &b = w.chars[i];
            if (!is_figure(a.text) || !is_letter_text(b.text) || b.box.left < a.box.right || !number(w, i))
                continue;
            if (classic_space_at(originX + (a.box.right + b.box.left) / 2) < SPACE_OVER_LETTER_GAP * letterGap)
                continue;
            RnnWord tail;
            tail.chars.assign(w.chars.begin() + ptrdiff_t(i), w.chars.end());
            tail.box = { tail.chars.front().box.left, w.box.right, w.box.top, w.box.bottom };
            w.chars.erase(w.chars.begin() + ptrdiff_t(i), w.chars.end());
            w.box.right = w.chars.back().box.right;
            reading.words.insert(reading.words.begin() + ptrdiff_t(k) + 1, std::move(tail));
            ++parted;
            break;
        }
    }
    if (parted > 0)
        spell_from_words(reading);
    return parted;
}

void settle_reread_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& following)
{
    settle_periods(reading, image), settle_colons(reading, image), settle_hooked_commas(reading, image);
    drop_speck_periods(reading, image);
    settle_raised_ones(reading, image), settle_dotted_hyphens(reading, image);
    settle_small_capitals(reading, image);
    // The reader takes a dash for a hyphen where the lexicon's words hold none (a dash opening a
    // line, "— När"): its bar is two small letters' height long, a hyphen's under one.
    settle_dashes(reading, image);
    // The strokes of script letters the reader took for marks, and the marks it passed over.
    drop_strokes_read_as_marks(reading, image), split_words_at_joining_strokes(reading, image);
    // The reader passes over a light face's small period (one the classic lines dropped as a
    // speck, that the picture took in after its word) as it does a script face's commas.
    if (image.period_x0 < image.period_x1)
        put_back_periods(reading, image, image.period_x0, image.period_x1);
    put_back_sentence_periods(reading, image, begins_with_capital, following);
    put_back_commas(reading, image);
    put_back_hyphens_beside_quotes(reading, image);
    settle_short_en_dashes(reading, image);
}

bool PosprocessWithROVIV::take_reading(
    const Span& s, RnnReading& reading, int ox, int oy, const LineImage* image, bool readAgain)
{
    fold_look_alikes(reading);
    if (image)
        settle_reread_marks_by_ink(reading, *image, s.following);
    // Mended before it is judged and told, so the report says what the page keeps.
    if (s.stop < 0)
        hyphen_at_reading_end(reading);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        settle_lookalikes_by_lexicon(reading, lexicon_set(),
                                  param_ && param_->context ? param_->context->allowed : nullptr);
    }
    {
        // The speck of a broken letter read as a period inside a word ("FIL.E2" for FILE2).
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        drop_specks_read_inside_words(
            reading, [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); },
            s.classic);
    }
    keep_classic_case(reading, s.classic);
    keep_classic_rings(reading, s.classic);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        keep_classic_capital_marks(reading, s.classic,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); },
            lexicon_languages(lexicon));
    }
    lower_twin_capitals(reading);
    raise_strokes_between_capitals(reading);
    AcceptanceInput in;
    in.classic = s.classic;
    in.recurrent = reading.text;
    in.reference = alphabet_reference(s);
    in.page = page_alphabet();
    in.averageWeight = s.averageWeight;
    in.marksOfLetters = s.marksOfLetters;
    in.needsKnown = s.needsKnown;
    in.readAgain = readAgain;
    in.mean_proba = reading.mean_proba;
    in.min_proba = reading.min_proba;
    in.leastReadOtherwise = least_proba_read_otherwise(reading, s.classic);
    in.classicWords = s.classicWords;
    in.cameraPicture = param_ && param_->context && param_->context->camera_picture;
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        const std::u16string classicJoined = classic_pieces_joined(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
        in.classicLex = lexicon_count(error_, lexicon, words_of_alphabet(classicJoined, in.reference, in.page));
        in.recurrentLex = lexicon_count(error_, lexicon, words_of_alphabet(reading.text, in.reference, in.page));
        in.languages = lexicon_languages(lexicon);
        in.mendsGarbledWords = mends_garbled_words(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; });
    }
    in.mendsCapitalPieces = mends_capital_pieces(s.classic, reading.text);
    in.readsTwinsTheInkTells = image && reads_twins_the_ink_tells(reading, *image, s.classic);
    in.readsClassicUnknowns = reads_classic_unknowns(s.classic, reading, UNKNOWN_PLACE_LEAST);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        in.readsCompoundApart = reads_known_compound_apart(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
        in.readsLatinTwins = reads_latin_twins(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
    }
    const bool respaced = respaces_into_known_words(in.classic, in.recurrent, in.classicLex, in.recurrentLex)
        && (joins_like_marks(in.classic, in.recurrent)
            || reader_spacing_fits_ink(span_blob_columns(s), reader_spaces(reading, ox)));
    const bool accepted = (!same_text(in.classic, in.recurrent) || respaced) && accept_rereading(in);
    if (debug_ && image && !s.debugFolder.empty())
        debug_->print_reading(s.debugFolder, *image, in, accepted);
    if (!accepted)
        return false;
    const std::vector<ClassicWordBox> classicBoxes = classic_word_boxes(s.first, s.stop, ox, oy);
    keep_dropped_classic_letters(reading, classicBoxes);
    keep_classic_bullets(reading, classicBoxes);
    keep_classic_leaders(reading, classicBoxes);
    keep_classic_ellipses(reading, classicBoxes);
    join_after_opening_brackets(reading, span_blob_columns(s), ox);
    part_numbers_from_units(reading, span_blob_columns(s), ox);
    keep_classic_periods(reading, classicBoxes, s.following);
    keep_classic_marks_between_digits(reading, s.classic);
    keep_classic_marks_of_numbered_capitals(reading, s.classic, in.languages);
    keep_classic_section_numbers(reading, s.classic);
    keep_classic_note_numbers(reading, s.classic);
    keep_classic_option_letters(reading, s.classic);
    keep_classic_lone_capital_i(reading, s.classic);
    // A reading that differs from the classic text only by the raised figures it is given back
    // still brings the reader's spaces ("Gruppenname sein3." for "G ruppenname sei n3."): it is
    // judged below on its text before them.
    const std::u16string beforeFigures = reading.text;
    int figuresGiven = keep_classic_raised_figures(reading, s.classic, image);
    if (image) {
        LineReader* reader = take_reader();
        try {
            figuresGiven += read_raised_figures_alone(reading, *image, *reader);
        } catch (...) {
            give_back(reader);
            throw;
        }
        give_back(reader);
    }
    keep_classic_letters_read_as_brackets(reading, s.classic);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        keep_classic_ordinal_numbers(
            reading, s.classic, [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; });
    }
    keep_classic_ordinal_indicators(reading, s.classic, vek_dec_writes_ordinal_indicators(in.languages));
    keep_classic_unlike_figures(reading, s.classic);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        const auto known = [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); };
        keep_classic_plus_between_letters(reading, s.classic, known);
        keep_classic_numbering_one(reading, s.classic, known);
    }
    keep_classic_opening_I(reading, s.classic);
    const RnnReading read = reading;
    keep_classic_letters_of_languages(reading, s.classic, in.languages);
    keep_classic_final_sharp_s(reading, s.classic);
    // The reading's first word opens a sentence: the line or the word before it ends one, or the
    // line opens its block.
    bool firstOpensSentence = false;
    // A reading from the line's start after a line broken in a word opens with the word's tail.
    bool tailFirst = false;
    {
        if (s.before == -1) {
            std::shared_lock<std::shared_mutex> results(resultsMutex_);
            if (lines_.live(s.line) && lines_.live(lines_[s.line].prev_in_parent)) {
                const int end = lines_[lines_[s.line].prev_in_parent].rightmost_word();
                const std::u16string t = words_.live(end) ? word_text(end) : std::u16string();
                tailFirst = ends_broken_at_line_end(t);
                firstOpensSentence = ends_sentence(t);
            } else
                firstOpensSentence = lines_.live(s.line);
        } else {
            std::shared_lock<std::shared_mutex> results(resultsMutex_);
            firstOpensSentence = words_.live(s.before) && ends_sentence(word_text(s.before));
        }
    }
    keep_classic_letters_for_reader_marks(reading, s.classic, tailFirst);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        if (lexicon)
            keep_classic_letter_of_known_word(reading, s.classic,
                [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, tailFirst);
        if (lexicon)
            keep_classic_letters_for_reader_digits(reading, s.classic,
                [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, tailFirst);
        if (lexicon)
            keep_letter_the_reader_dropped(
                reading, s.classic,
                [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, tailFirst);
        if (lexicon)
            drop_strokes_joined_to_letters(
                reading, s.classic,
                [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, tailFirst);
        if (lexicon)
            keep_classic_known_word(
                reading, s.classic,
                [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, tailFirst);
    }
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        keep_classic_marks(
            reading, s.classic,
            [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; }, s.following);
    }
    if (image) {
        drop_marks_without_ink(reading, read, *image);
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        if (lexicon)
            put_back_lost_marks(
                reading, *image, [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; },
                [&](char16_t letter) { return common::count_letters_foreign_to(std::u16string(1, letter), in.languages) == 0; });
        settle_diaeresis_circumflex(reading, *image, [&](const std::u16string& word) {
            return lexicon && lexicon_count(error_, lexicon, word).known > 0;
        });
        if (lexicon)
            settle_flat_topped_a(
                reading, *image, [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; });
    }
    // Heavy ink runs a comma's tail into its head, and the classic shapes read a period: the ink of
    // a period kept from them judges it again.
    if (image)
        settle_periods(reading, *image);
    // The reader's spaces with the classic letters: judged as a respaced reading is, below.
    bool respacedWithClassicLetters = false;
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        if (lexicon) {
            const auto known = [&](const std::u16string& word) { return in_lexicon(error_, lexicon, word); };
            mend_f_ligatures(reading, known);
            settle_heavy_lookalikes(reading, known);
            settle_f_t_lookalikes(reading, known, tailFirst);
            settle_k_read_for_f(reading, known, tailFirst);
            // A blackletter's round s drawn as an 8, read as ss, passed over or read as the a; the
            // last is often in a word whose broken capital is misread too ("Xuarichtung" for
            // "Ausrichtung"), settled next.
            if (image) {
                settle_round_s_read_twice(reading, *image);
                put_back_round_s_passed_over(reading, *image, known);
                settle_round_s_read_as_a(reading, *image, [&](const std::u16string& word) {
                    return known(word) || broken_capital_spelling(word, known).has_value();
                });
            }
            settle_broken_capitals(reading, known);
            settle_broken_capital_pairs(reading, known);
            if (image) {
                settle_hooked_long_s(reading, *image, known);
                settle_brackets_read_for_long_s(reading, *image, known);
            }
            settle_touching_rn(reading, known);
            drop_letters_read_twice(reading, known);
            settle_opening_capitals(reading, known, s.classic, firstOpensSentence);
            if (image) {
                settle_dotless_i(reading, *image, known), settle_descender_v(reading, *image, known);
                settle_twin_letters_by_ink(reading, *image, known, s.classic);
                settle_letters_read_once(reading, *image);
                settle_k_read_for_f_by_ink(reading, *image, known);
                settle_small_z_read_as_figure(reading, *image);
                settle_lone_o_read_as_zero(reading, *image);
                settle_stemmed_eights_in_codes(reading, *image);
                settle_leaning_i_marks(reading, *image, known, [&](char16_t letter) {
                    return common::count_letters_foreign_to(std::u16string(1, letter), in.languages) == 0;
                });
                settle_ring_marks(reading, *image, known, [&](char16_t letter) {
                    return common::count_letters_foreign_to(std::u16string(1, letter), in.languages) == 0;
                });
            }
            if (take_classic_letters_beside_reader_spaces(reading, s.classic, known) > 0)
                respacedWithClassicLetters
                    = respaces_into_known_words(s.classic, reading.text, in.classicLex,
                          lexicon_count(error_, lexicon, words_of_alphabet(reading.text, s.classic)))
                    && reader_spacing_fits_ink(span_blob_columns(s), reader_spaces(reading, ox));
            settle_foreign_letters_by_lexicon(reading, in.languages, known);
            drop_ampersands_before_words(reading, s.classic, known);
            keep_passed_over_capitals(reading, s.classic, known);
        }
    }
    // Last of the letters, when the lexicon has judged the reading: the lexicons spell with the
    // round s, and a book's long s is the reader's s.
    if (image) {
        WordEndingS ending;
        settle_long_s(reading, *image, &ending);
        std::lock_guard<std::mutex> lock(countsMutex_);
        pageEndingS_.stems += ending.stems, pageEndingS_.round += ending.round;
    }
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        if (lexicon)
            settle_long_s_lookalikes(reading, [&](const std::u16string& word) { return in_lexicon(error_, lexicon, word); });
    }
    // Last: the classic period kept for the reader's comma may follow its own period ("output.,").
    drop_doubled_periods(reading, s.classic);
    drop_doubled_low_quotes(reading, s.classic);
    keep_classic_end_mark(reading, s.classic);
    keep_classic_doubled_marks(reading, s.classic);
    keep_classic_roman_numbers(reading, s.classic);
    settle_codes_and_ordinals(reading, param_ && param_->context ? param_->context->allowed : nullptr);
    if (image)
        settle_round_letters_in_codes(reading, *image, param_ && param_->context ? param_->context->allowed : nullptr),
            settle_strokes_in_codes(reading, *image, param_ && param_->context ? param_->context->allowed : nullptr);
    keep_classic_quote_pairs(reading, s.classic);
    keep_classic_curly_quotes(reading, classicBoxes);
    // The classic shapes read a curly apostrophe inside a word as a comma and the reader as a
    // straight one: the mark's own ink tells its shape, as on the line-picture roads.
    if (image)
        settle_quote_shapes(reading, *image);
    int pitch = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        if (lines_.live(s.line))
            pitch = lines_[s.line].pitch;
    }
    const bool fixedPitch = pitch > 0;
    if (fixedPitch) {
        keep_classic_hyphens(reading, classicBoxes), join_marks_the_classic_joins(reading, classicBoxes);
        join_words_in_neighbouring_cells(reading, classicBoxes, pitch);
    }
    join_quoted_words_the_classic_joins(reading, classicBoxes);
    join_brackets_the_classic_joins(reading, classicBoxes);
    if (right_quotation_marks())
        settle_right_quotation_marks(reading, classicBoxes);
    // The text the line would take, the classic marks and letters put back, is judged as the
    // reading was: the reader's other readings of marks ("traitement," for "traitement.") hid
    // that it had only lost an edge's letter ("as de nouveau" for "Pas de nouveau") or doubled
    // a character. Mended back to the classic text, it has nothing to give.
    if (loses_edge_characters(s.classic, reading.text) || doubles_a_character(s.classic, reading.text)
        || unpairs_brackets(s.classic, reading.text)
        || (same_text(s.classic, reading.text) && (figuresGiven == 0 || same_text(s.classic, beforeFigures))
            && !respaced && !respacedWithClassicLetters)
        || (!s.isLine && changes_only_context_marks(s.classic, reading.text, s.leftContext, s.rightContext)))
        return false;
    // After the judgement: the classic pairs its quotations so too, and a reading that differs from
    // it only by its quotes still brings the reader's spaces.
    if (low_quotation_marks())
        settle_low_quotation_marks(reading, s.lowQuoteOpen, &classicBoxes, low_quotations_close_left(), image);
    // A web address's scheme and ending after the judgement too: it weighs them as read.
    settle_web_address_words(reading);
    int first;
    {
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        first = link_reading_into_line({lines_, words_, blobs_}, *map_, reading, ox, oy, s.before, s.after, s.line,
                                       s.reverse, &made_);
    }
    if (first < 0)
        return false;
    if (debug_) {
        if (s.isLine)
            debug_->print_replaced_lines(s.line, s.classic, reading.text);
        else
            debug_->print_replaced_words(s.line, s.first, s.classic, reading.text);
    }
    log_replacement(s.isLine, s.classic, reading.text);
    return true;
}

void PosprocessWithROVIV::reprocess_full_lines(std::vector<int>& leftLines, common::ProgressMonitor& monitor)
{
    std::vector<std::shared_ptr<TextElemConfidenceInfos>> records;
    std::vector<int> wordCounts;
    // Lines whose classic words are mostly unknown to the lexicon are read again whatever their
    // weights and the depth: the classic weights can be confident about a line read wrong
    // throughout (letters of another alphabet, a face the dictionary never saw), and the
    // acceptance test still keeps the classic reading unless the recurrent one is more probable.
    // So are lines read as marks whose ink is as tall as letters, and they are in doubt.
    std::unordered_set<int> unknownLines, marksLines;
    const void* lexicon = lexicon_set();
    const int pageLineHeight = pageWordHeight_;
    // The lines a quotation opened with „ runs into, from the classic text of the zone's lines in
    // their order: the reading of one line cannot see where its quotation opened.
    const bool lowQuotes = low_quotation_marks();
    std::unordered_set<int> quotedLines;
    int quoteZone = -1;
    bool quoteOpen = false;
    lines_of_text_zones([&](int z, int l) {
        double r1 = 0, r2 = 0, average = 0;
        std::u16string text;
        int n = 0;
        bool candidate = score_line(l, r1, r2, average, text, n);
        if (lowQuotes) {
            if (z != quoteZone)
                quoteZone = z, quoteOpen = false;
            if (quoteOpen)
                quotedLines.insert(l);
            quoteOpen = low_quotation_left_open(text, quoteOpen);
        }
        int height = 0;
        {
            std::shared_lock<std::shared_mutex> lock(resultsMutex_);
            height = tallest_word_height(l);
        }
        if (marks_of_letter_height(text, height, pageLineHeight)) {
            unknownLines.insert(l);
            marksLines.insert(l);
            candidate = true;
        }
        // Three words or more whose letters marks break ("mol:en", "l:r/:,ouder"): the classic
        // templates read a face they never saw as letters and pieces, each piece as sure as a
        // letter, and the known words between them keep the line from being mostly unknown.
        if (garbled_words(text) >= GARBLED_LINE_WORDS) {
            unknownLines.insert(l);
            candidate = true;
        }
        // Letters the classic engine set in no line, or ink joined to a neighbour line, inside
        // the line's words: those letters are missing from its reading ("[s riva" for "(skriva",
        // the k joined to a g above), however sure its weights are of the rest.
        if (holds_lost_ink(l)) {
            unknownLines.insert(l);
            candidate = true;
        }
        // A mark the decision could not read among a word's letters or digits ("\x1Fou", "41.9\x1F"):
        // the word is missing a letter however sure the weights are of the rest of the line.
        if (holds_unread_letter(text)) {
            unknownLines.insert(l);
            candidate = true;
        }
        // A currency sign cut into a mark and a letter ("V :E77"), as sure as the line's letters.
        if (holds_currency_pieces(text)) {
            unknownLines.insert(l);
            candidate = true;
        }
        if (lexicon) {
            LexiconCount lex;
            {
                std::lock_guard<std::mutex> lock(lexiconMutex_);
                lex = lexicon_count(error_, lexicon, text);
            }
            if (mostly_unknown(lex)) {
                unknownLines.insert(l);
                candidate = true;
            }
        }
        records.push_back(std::make_shared<TextElemConfidenceInfos>(l, z, l, candidate, r1, r2, average, text));
        wordCounts.push_back(n);
    });
    counts_.lines = int(records.size());
    if (debug_)
        debug_->print_debug_information_about_lines(records);
    std::unordered_map<int, int> wordsOf;
    for (size_t i = 0; i < records.size(); ++i)
        wordsOf[records[i]->order] = wordCounts[i];
    common::quick_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a->greater_than(*b);
    });
    const size_t N = records.size();
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    std::vector<double> doubts; // of the lines in doubt
    for (const auto& r : records)
        if (r->reprocessWholeElement)
            doubts.push_back(r->totalScoreDivScoreThreshold);
    const bool throughout = depthRatio_ > 0 && misread_throughout(N, doubts);
    size_t c = 0;
    // The lines chosen are read once the page's widening is known; the progress is reported as
    // each is handed to the readers, as when every line was handed on as soon as it was chosen.
    std::vector<Span> spans;
    std::vector<size_t> chosenAt; // the record of each span
    for (size_t i = 0; i < N; ++i) {
        const TextElemConfidenceInfos& R = *records[i];
        const bool pastDepth = double(c) / double(N) >= depthRatio_;
        // Lines mostly unknown to the lexicon are read again whatever the depth. A camera's
        // picture: the classic templates misread its small soft letters throughout, and are as
        // sure of a short line read wrong ("it i:.", a heading) as of one read right, so every
        // line is read again; the acceptance test keeps the classic reading where it stands.
        const bool beyondDepth = depthRatio_ > 0 && unknownLines.count(R.order) > 0;
        const bool everyLine = reprocessAll_ || (camera && depthRatio_ > 0);
        if (everyLine || (R.reprocessWholeElement && (!pastDepth || beyondDepth || throughout))) {
            Span s;
            s.line = R.order;
            {
                std::shared_lock<std::shared_mutex> lock(resultsMutex_);
                s.first = lines_[s.line].leftmost_word();
                s.reverse = lines_[s.line].inverted == 1;
            }
            s.classic = with_periods_for_ellipses(with_plain_powers(R.vekString));
            s.following = first_word_after_line(s.line);
            s.averageWeight = R.averageWeight;
            s.marksOfLetters = marksLines.count(R.order) > 0;
            s.classicWords = std::max(1, wordsOf[R.order]);
            s.isLine = true;
            s.lowQuoteOpen = quotedLines.count(R.order) > 0;
            if (debug_) {
                boost::filesystem::path folder;
                debug_->set_rnn_debug_dir_for_line(s.line, folder);
                s.debugFolder = folder.string();
            }
            spans.push_back(std::move(s));
            chosenAt.push_back(i);
            ++c;
        } else {
            leftLines.push_back(R.order);
        }
    }
    widening_ = page_widening(spans);
    for (size_t i = 0, next = 0; i < N; ++i) {
        monitor.report_percent(double(next) * 100.0 / double(N));
        if (next < spans.size() && chosenAt[next] == i) {
            const Span& s = spans[next++];
            post([this, s] { reread_span(s); });
        }
    }
}

namespace {

// Lines read both ways to choose the page's widening, and how much a condensed face's line is
// widened: a narrow face's letters (Liberation Sans Narrow, Nimbus Sans Narrow, a face set
// tight) reach the reader narrower than any it learnt, and it loses the r of "ri" and "rr".
constexpr size_t WIDENING_SAMPLE_LINES = 6;
constexpr double CONDENSED_WIDENING = 1.3;
// The page is widened when the reader is surer of its widened readings of nearly every sample
// line (a blackletter face, narrow too, gains on some lines and loses on others), and on the mean
// by this much at least.
constexpr double WIDENING_SURER = 0.01;
// Only a page whose doubtful lines' classic words give a letter less than this share of their
// height on the median line is sampled (a common face's letters take about 0.44 to 0.5 of it, a
// narrow face's 0.33 to 0.38, a blackletter's 0.43): the sample costs twelve line readings, which
// a common face's page would pay for nothing.
constexpr double NARROW_LETTERS = 0.42;

} // namespace

double PosprocessWithROVIV::letter_width_share(const Span& s)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int width = 0, height = 0;
    size_t letters = 0;
    int guard = words_.slots() + 1;
    for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        // Words of marks alone (a table of contents' leader dots, dashes) are no letters: their
        // many narrow marks would make any face's page look condensed.
        const std::u16string text = word_text(w);
        if (std::none_of(text.begin(), text.end(), [](char16_t c) { return is_letter(c) || is_ascii_digit(c); }))
            continue;
        const vek_rect& r = words_[w].rect;
        width += r.x1 - r.x0;
        height = std::max(height, int(r.y1 - r.y0));
        letters += size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return c != u' '; }));
    }
    return letters > 0 && height > 0 ? double(width) / double(letters) / height : 0;
}

double PosprocessWithROVIV::page_widening(const std::vector<Span>& spans)
{
    std::vector<double> shares;
    for (const Span& s : spans)
        if (const double share = letter_width_share(s); share > 0)
            shares.push_back(share);
    if (shares.empty())
        return 1.0;
    std::nth_element(shares.begin(), shares.begin() + ptrdiff_t(shares.size() / 2), shares.end());
    // A page with fewer doubtful lines than the sample reads well as it is, and they are too few
    // to judge by.
    if (shares[shares.size() / 2] >= NARROW_LETTERS || spans.size() < WIDENING_SAMPLE_LINES)
        return 1.0;
    // Every sample line must be read both ways, and nearly all read surer widened: once that
    // cannot be, the rest of the sample would not change the answer.
    const int mostNotSurer = int(WIDENING_SAMPLE_LINES) - (int(WIDENING_SAMPLE_LINES) * 4 + 4) / 5;
    int lines = 0, surer = 0;
    double gain = 0;
    for (size_t i = 0; i < WIDENING_SAMPLE_LINES; ++i) {
        LineImage img;
        int ox = 0, oy = 0;
        if (!make_image(spans[i], img, ox, oy, 0))
            return 1.0;
        RnnReading asIs, widened;
        LineReader* reader = take_reader();
        int first = -1, second = -1;
        try {
            img.widening = 1.0;
            first = reader->read(img, asIs);
            img.widening = CONDENSED_WIDENING;
            second = reader->read(img, widened);
        } catch (...) {
            give_back(reader);
            throw;
        }
        give_back(reader);
        // The line is read again later at the page's widening: one of these is that reading.
        if (!debug_) {
            if (second == 0)
                sampleReadings_.keep(img, widened);
            img.widening = 1.0;
            if (first == 0)
                sampleReadings_.keep(img, asIs);
        }
        if (first != 0 || second != 0 || !asIs.has_line || !widened.has_line)
            return 1.0;
        ++lines;
        surer += widened.mean_proba > asIs.mean_proba;
        gain += widened.mean_proba - asIs.mean_proba;
        if (lines - surer > mostNotSurer)
            return 1.0;
    }
    const bool condensed =
        lines >= int(WIDENING_SAMPLE_LINES) && surer * 5 >= lines * 4 && gain >= WIDENING_SURER * lines;
    return condensed ? CONDENSED_WIDENING : 1.0;
}

namespace {

using WordRecord = std::shared_ptr<TextElemConfidenceInfos>;

// Selection: the most doubtful words up to `depthRatio` of `wordCount`, at least one, those a
// rule found doubtful first (a word the classic weights are sure of, "55H", ties with every
// trusted word by its ratios); the kept ones back in page order. Words past the depth are no
// longer to be read again.
void keep_most_doubtful(std::vector<WordRecord>& records, int wordCount, double depthRatio)
{
    common::quick_sort(records.begin(), records.end(), [](const WordRecord& a, const WordRecord& b) {
        if (a->reprocessWholeElement != b->reprocessWholeElement)
            return a->reprocessWholeElement;
        return a->greater_than(*b);
    });
    std::vector<WordRecord> anyDepth;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const WordRecord& r) {
                                     if (!r->reprocessWholeElement || !r->anyDepth)
                                         return false;
                                     anyDepth.push_back(r);
                                     return true;
                                 }),
                  records.end());
    size_t keep = size_t(double(wordCount) * depthRatio);
    if (keep == 0)
        keep = 1;
    for (size_t i = keep; i < records.size(); ++i)
        records[i]->reprocessWholeElement = false;
    if (records.size() > keep)
        records.resize(keep);
    records.insert(records.end(), anyDepth.begin(), anyDepth.end());
    common::quick_sort(records.begin(), records.end(), [](const WordRecord& a, const WordRecord& b) {
        return std::pair(a->parentId, a->order) < std::pair(b->parentId, b->order);
    });
}

// The words to read again, grouped along each line's chain: doubtful words at most two
// trusted words apart are read as one group, the words between them included. A trusted word
// right after a doubtful one that `piece` (by word id) calls a piece of the word joins the group.
std::vector<TextElemConfidenceInfos> group_doubtful_words(
    const std::vector<WordRecord>& records, const std::function<bool(int)>& piece)
{
    std::vector<TextElemConfidenceInfos> groups;
    for (const WordRecord& R : records) {
        if (!R->reprocessWholeElement)
            continue;
        TextElemConfidenceInfos gap;
        int j = 3;
        for (WordRecord r = R; r; r = r->nextElement) {
            if (r->reprocessWholeElement) {
                if (j > 2) {
                    groups.push_back(*r);
                    groups.back().nextElement.reset();
                } else {
                    groups.back().merge(gap);
                    groups.back().merge(*r);
                    groups.back().nextElement.reset();
                }
                gap = TextElemConfidenceInfos();
                j = 0;
            } else if (j == 0 && r->ids.size() == 1 && piece(r->ids.front())) {
                groups.back().merge(*r);
                groups.back().nextElement.reset();
            } else {
                gap.merge(*r);
                ++j;
            }
            r->reprocessWholeElement = false;
        }
    }
    return groups;
}

} // namespace

std::shared_ptr<TextElemConfidenceInfos> PosprocessWithROVIV::word_doubt(int w, int l, int k,
                                                                         const stt_lexenv* lexicon)
{
    const stt_segocr* ctx = param_ ? param_->context : nullptr;
    const word& Wd = words_[w];
    const std::u16string text = with_periods_for_ellipses(word_text(w));
    uint8_t weight = 255;
    if (lexicon) {
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        uint8_t language = 0;
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        if (vek_dtw_string_lex(error_, lexicon, units.data(), &language, &weight) != 0)
            weight = 255;
    }
    bool twin = false;
    if (lexicon) {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        twin = has_accented_twin(error_, lexicon, text) || has_split_letter_twin(error_, lexicon, text)
            || has_touching_pair_twin(error_, lexicon, text)
            || has_period_split_twin(error_, lexicon, text) || has_swapped_accent_twin(error_, lexicon, text)
            || has_lookalike_letter_twin(error_, lexicon, text) || has_number_stroke_twin(error_, lexicon, text)
            || (is_lone_stroke(text) && vek_lex_master_language(lexicon) == LEX_ENGLISH);
    }
    // The word after it, on its line or first on the next one.
    std::u16string next;
    if (words_.live(Wd.right_in_line))
        next = word_text(Wd.right_in_line);
    else
        next = first_word_after_line(l);
    twin = twin || period_before_small_letter(text, next) || has_guillemet_lookalike(text) || is_bracket_run(text)
        || is_stem_run(text)
        || opens_with_stray_mark(text)
        || is_option_name(text)
        || has_plural_s_twin(text) || has_tilde_for_hyphen(text)
        || text.find(char16_t(DEC_REJECT)) != std::u16string::npos;
    if (lexicon && !twin) {
        const std::u16string previous = words_.live(Wd.left_in_line) ? word_text(Wd.left_in_line) : std::u16string();
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        twin = has_comma_split_twin(error_, lexicon, text, next)
            || has_stroke_split_twin(error_, lexicon, previous, text, next)
            || is_digit_for_letter_word(error_, lexicon, previous, text, next);
    }
    if (!twin) {
        const std::u16string previous = words_.live(Wd.left_in_line) ? word_text(Wd.left_in_line) : std::u16string();
        // An abbreviation the lexicon knows is known by its small letters ("IO" as io).
        twin = is_stroke_after_capitals(previous, text) || is_split_capitals_word(previous, text, next)
            || (weight != 255 && is_round_capital_abbreviation(previous, text, next));
    }
    const bool lookalike = holds_square_bracket_by_letters(text);
    twin = twin || lookalike;
    if (is_consistent_word(text) && weight != 255 && !twin)
        return std::make_shared<TextElemConfidenceInfos>(w, l, k, false, 0, 0, 0, text);
    int sum = 0, worst = 0;
    vek_dtw_stringweight(error_, ctx ? ctx->shapes : nullptr, ctx ? ctx->classifier : nullptr, lexicon,
                         ctx ? ctx->allowed : nullptr, &Wd, blobs_, &sum, &worst);
    if (vek_dtw_string_inter(error_, &Wd, blobs_) != 0)
        sum = worst = 0;
    const double L = double(text.size());
    const double r1 = double(sum) / std::floor(5.6 * L);
    const double r2 = double(worst) / (0.7 * 24);
    // An unknown word mixing letters and digits ("opci6n", "DATEl1") is doubtful however
    // confident its characters: the classic weights do not tell a 6 from a ó of a face they never
    // saw. Marks between letters ("n,'lmn", "t:inicas") are how the classic engine breaks letters
    // it does not know; its weights are confident about the pieces.
    if (r1 > 1 || r2 > 1 || Wd.rect.y1 - Wd.rect.y0 <= 4 || mixes_letters_and_digits(text)
        || marks_between_letters(text) || quotes_between_letters(text)
        || (lexicon && weight == 255 && (has_latin_diacritic(text) || capital_between_small(text))) || twin) {
        auto doubtful = std::make_shared<TextElemConfidenceInfos>(w, l, k, true, r1, r2, L > 0 ? sum / L : 0, text);
        doubtful->anyDepth = lookalike;
        return doubtful;
    }
    auto record = std::make_shared<TextElemConfidenceInfos>(w, l, k, false, 0, 0, 0, text);
    // The first word after a line that ends in a hyphen is a word's tail ("tions"), which no
    // lexicon holds: the lexicon would take any word the reader makes of it ("fions").
    bool tail = false;
    if (k == 0 && lines_.live(lines_[l].prev_in_parent)) {
        const int end = lines_[lines_[l].prev_in_parent].rightmost_word();
        const std::u16string t = words_.live(end) ? word_text(end) : std::u16string();
        tail = ends_broken_at_line_end(t);
    }
    if (lexicon && weight == 255 && !tail && is_plain_small_word(text))
        record->reprocessWholeElement = record->unknownOnly = true;
    return record;
}

PosprocessWithROVIV::Span PosprocessWithROVIV::span_of_group(const TextElemConfidenceInfos& g,
                                                             std::unordered_map<int, std::u16string>& wordTexts,
                                                             bool reverse)
{
    Span s;
    s.line = g.parentId;
    s.reverse = reverse;
    const int first = g.ids.front(), last = g.ids.back();
    const int left = previous_word_id(first), right = next_word_id(last);
    s.first = left == -1 ? first : left;
    s.stop = right == -1 ? -1 : next_word_id(right);
    std::u16string text;
    if (left != -1)
        text = wordTexts[left] + u' ';
    text += g.vekString;
    if (right != -1)
        text += u' ' + wordTexts[right];
    s.classic = with_periods_for_ellipses(with_plain_powers(text));
    if (s.stop == -1)
        s.following = first_word_after_line(s.line);
    else if (const auto it = wordTexts.find(s.stop); it != wordTexts.end())
        s.following = it->second;
    s.before = left == -1 ? -1 : previous_word_id(left);
    s.after = right == -1 ? -1 : next_word_id(right);
    s.leftContext = left != -1;
    s.rightContext = right != -1;
    s.averageWeight = g.averageWeight;
    s.classicWords = int(g.ids.size());
    s.isLine = false;
    if (debug_) {
        boost::filesystem::path folder;
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        debug_->set_rnn_debug_dir_for_word(first, folder);
        s.debugFolder = folder.string();
    }
    return s;
}

void PosprocessWithROVIV::reprocess_words(const std::vector<int>& leftLines)
{
    if (leftLines.empty())
        return;
    const stt_segocr* ctx = param_ ? param_->context : nullptr;
    const auto* lexicon = ctx ? static_cast<const stt_lexenv*>(ctx->lexicon_set) : nullptr;
    // Each line's words as a chain of records behind a head record of its own.
    std::vector<WordRecord> records;
    std::unordered_map<int, std::u16string> wordTexts;
    wordTexts.max_load_factor(1.0);
    std::unordered_map<int, bool> reverseOf;
    int wordCount = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        for (int l : leftLines) {
            if (!lines_.live(l))
                continue;
            reverseOf[l] = lines_[l].inverted == 1;
            WordRecord previous = std::make_shared<TextElemConfidenceInfos>();
            records.push_back(previous);
            int k = 0;
            int guard = words_.slots() + 1;
            for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line, ++k) {
                WordRecord r = word_doubt(w, l, k, lexicon);
                previous->nextElement = r;
                records.push_back(r);
                previous = r;
                wordTexts[w] = r->vekString;
                ++wordCount;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        counts_.words = wordCount;
    }
    keep_most_doubtful(records, wordCount, depthRatio_);
    if (debug_)
        debug_->print_debug_information_about_words(records);
    // A letter alone after a doubtful word, as close to the word after it as to the doubtful one,
    // is a piece of one word with both that the classic cuts set apart ("mocl i fier" for
    // "modifier"): read with the group, so that the picture reaches the word after it and the
    // whole word is read. Nearer the doubtful word, it is that word's end ("specificera, d").
    const auto piece = [&](int w) {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(w) || !words_.live(words_[w].left_in_line) || !words_.live(words_[w].right_in_line))
            return false;
        const std::u16string& t = wordTexts[w];
        if (t.size() != 1 || !is_letter(t[0]))
            return false;
        const int before = words_[w].rect.x0 - words_[words_[w].left_in_line].rect.x1;
        const int after = words_[words_[w].right_in_line].rect.x0 - words_[w].rect.x1;
        return after <= before;
    };
    // Words in doubt only as unknown to the lexicon are read alone, outside the groups: a group
    // they widened took the reader's other changes to trusted words with it.
    std::vector<WordRecord> unknownOnly;
    for (const WordRecord& r : records)
        if (r->reprocessWholeElement && r->unknownOnly)
            unknownOnly.push_back(r), r->reprocessWholeElement = false;
    std::unordered_set<int> grouped;
    // So is a letter alone just before a group, as near it as to the word before it, where that
    // word is one character too ("1 i bre" for "libre"): the picture then reaches the word's first
    // stroke as well. A letter after a word of its own is a word (the Greek article η).
    const auto take_piece_before = [&](TextElemConfidenceInfos& g) {
        const int left = previous_word_id(g.ids.front()), before = previous_word_id(left);
        const bool lone = before != -1 && wordTexts[before].size() == 1;
        if (left != -1 && lone && !grouped.count(left) && piece(left)) {
            g.ids.insert(g.ids.begin(), left);
            g.vekString = wordTexts[left] + u' ' + g.vekString;
        }
    };
    for (TextElemConfidenceInfos g : group_doubtful_words(records, piece)) {
        if (g.ids.empty())
            continue;
        take_piece_before(g);
        grouped.insert(g.ids.begin(), g.ids.end());
        const Span s = span_of_group(g, wordTexts, reverseOf[g.parentId]);
        post([this, s] { reread_span(s); });
    }
    for (const WordRecord& r : unknownOnly) {
        if (grouped.count(r->ids.front()))
            continue;
        TextElemConfidenceInfos g = *r;
        g.nextElement.reset();
        take_piece_before(g);
        Span s = span_of_group(g, wordTexts, reverseOf[g.parentId]);
        s.needsKnown = true;
        post([this, s] { reread_span(s); });
    }
}

std::vector<int> match_zone_lines(const std::vector<WordBoxes>& classic, const std::vector<WordBoxes>& model)
{
    // More than half the words of `a` have their middle inside a word of `b`.
    const auto mostly_within = [](const WordBoxes& a, const WordBoxes& b) {
        int inside = 0;
        for (const vek_rect& w : a) {
            const int x = (w.x0 + w.x1) / 2, y = (w.y0 + w.y1) / 2;
            inside += std::any_of(b.begin(), b.end(), [&](const vek_rect& o) {
                return o.valid() && x >= o.x0 && x < o.x1 && y >= o.y0 && y < o.y1;
            });
        }
        return 2 * inside > int(a.size());
    };
    // A line that shares its words, one way or both, with two lines of the other reading is cut
    // otherwise: it stands for none.
    std::vector<int> partnerOfModel(model.size(), -1), partnersOfModel(model.size(), 0);
    std::vector<int> partnersOfClassic(classic.size(), 0);
    for (size_t m = 0; m < model.size(); ++m)
        for (size_t c = 0; c < classic.size(); ++c) {
            const bool modelIn = mostly_within(model[m], classic[c]), classicIn = mostly_within(classic[c], model[m]);
            if (modelIn && classicIn)
                partnerOfModel[m] = int(c);
            if (modelIn || classicIn)
                ++partnersOfModel[m], ++partnersOfClassic[c];
        }
    for (size_t m = 0; m < model.size(); ++m)
        if (partnerOfModel[m] < 0 || partnersOfModel[m] != 1 || partnersOfClassic[size_t(partnerOfModel[m])] != 1)
            partnerOfModel[m] = -1;
    return partnerOfModel;
}

bool cut_from_classic_text(const std::u16string& classic, const std::u16string& model)
{
    const std::u16string c = without_spaces(classic), m = without_spaces(model);
    return !m.empty() && m.size() < c.size() && c.find(m) != std::u16string::npos;
}

bool PosprocessWithROVIV::whole_line_span(int l, Span& s)
{
    double r1 = 0, r2 = 0, average = 0;
    int n = 0;
    s = Span{};
    score_line(l, r1, r2, average, s.classic, n);
    if (n == 0)
        return false;
    s.line = l;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        s.first = lines_[l].leftmost_word();
        s.reverse = lines_[l].inverted == 1;
    }
    s.following = first_word_after_line(l);
    s.averageWeight = average;
    s.classicWords = n;
    s.isLine = true;
    return true;
}

void PosprocessWithROVIV::choose_zone_readings()
{
    int zguard = zones_.slots() + 1;
    for (int z = zones_.first; z >= 0 && zguard-- > 0; z = zones_.next(z)) {
        const stt_zone& Z = zones_[z];
        if (Z.type != ZONE_TEXT || Z.first_child == -1)
            continue;
        std::vector<int> classic;
        std::vector<WordBoxes> classicBoxes;
        std::vector<vek_rect> wanted;
        int lguard = lines_.slots() + 1;
        for (int l = Z.first_child; lines_.live(l) && lguard-- > 0; l = lines_[l].next_in_parent) {
            // Reversed lines are read by the line phase, which draws them dark on light; a line
            // the phases re-read keeps the reading they found more probable, as on the default road.
            if (lines_[l].inverted == 1 || rereadLines_.count(l))
                continue;
            classic.push_back(l);
            WordBoxes& boxes = classicBoxes.emplace_back();
            int wguard = words_.slots() + 1;
            for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line)
                boxes.push_back(words_[w].rect);
            wanted.insert(wanted.end(), boxes.begin(), boxes.end());
        }
        // A model line stands for a classic line only by sharing its words' places: with no
        // classic word to share, no line of the zone is worth the model's reading.
        std::vector<ZoneLine> model;
        if (wanted.empty() || zoneReader_->read(z, wanted, model) != 0)
            continue;
        const auto s16 = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
        std::vector<WordBoxes> modelBoxes;
        for (const ZoneLine& m : model) {
            WordBoxes& boxes = modelBoxes.emplace_back();
            for (const RnnWord& w : m.reading.words)
                boxes.push_back({s16(w.box.left), s16(w.box.right), s16(w.box.top), s16(w.box.bottom)});
        }
        const std::vector<int> partner = match_zone_lines(classicBoxes, modelBoxes);
        for (size_t m = 0; m < model.size(); ++m) {
            Span s;
            if (partner[m] < 0 || !model[m].reading.has_line || !whole_line_span(classic[size_t(partner[m])], s))
                continue;
            ++counts_.zoneLines;
            // Compared letter for letter once its look-alikes are those of its alphabet, as the
            // acceptance test compares it.
            fold_look_alikes(model[m].reading);
            if (cut_from_classic_text(s.classic, model[m].reading.text))
                continue;
            if (take_reading(s, model[m].reading, 0, 0, nullptr)) {
                // The line's box is the model's: its segmentor found the line on a straightened
                // zone, where the classic box of a turned line runs over its neighbours' rows.
                {
                    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
                    lines_[s.line].rect = model[m].rect;
                }
                ++counts_.zoneLinesReplaced;
            }
        }
    }
}

int PosprocessWithROVIV::run(common::ProgressMonitor& monitor)
{
    monitor.report_percent(0);
    std::vector<int> leftLines;
    build_blob_properties();
    curl_classic_quotes();
    note_joined_ink();
    note_first_words();
    pageWordHeight_ = median_tallest_word_height();
    common::SubProgressMonitor sub(&monitor);
    sub.start_new_phase(85);
    sub.report_percent(0);
    std::exception_ptr failure;
    try {
        // The zone road at a work depth of 0 runs its choice alone.
        const bool phases = !zoneReader_ || reprocessAll_ || depthRatio_ > 0;
        // A picture of one line read whole needs neither phase, nor the zone road's lines.
        if (!phases || !reread_line_picture()) {
            if (phases) {
                reprocess_full_lines(leftLines, sub);
                sub.start_new_phase(15);
                sub.report_percent(0);
                reprocess_words(leftLines);
            }
            // The zone road's lines go against the classic lines the phases kept, once every
            // task has ended.
            if (zoneReader_) {
                if (pool_)
                    if (std::exception_ptr task = pool_->wait())
                        std::rethrow_exception(task);
                choose_zone_readings();
            }
        }
    } catch (...) {
        failure = std::current_exception();
        // A stop ends the step as soon as the reads under way are done.
        if (pool_)
            pool_->drop_waiting();
    }
    if (pool_) {
        std::exception_ptr task = pool_->wait();
        if (!failure)
            failure = task;
    }
    if (failure)
        std::rethrow_exception(failure);
    fill_unread_letters();
    mend_bracket_pairs();
    settle_ordinal_rings();
    settle_page_long_s();
    settle_page_straight_quotes();
    drop_letter_flags_read_as_apostrophes();
    // Every task has ended: the new blobs get their prototypes here, in page order, since the
    // shape library may learn one for each; then the new records take their place in the lists'
    // order, whatever order the threads linked them in.
    {
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        ClassicShapes classic;
        classic.shapes = param_ && param_->context ? param_->context->shapes : nullptr;
        classic.bits = image_.data;
        classic.rows = image_.height;
        classic.bytes_per_row = image_.bytes_per_row;
        give_prototype_keys({lines_, words_, blobs_}, *map_, made_.blobs, classic);
        settle_new_records({lines_, words_, blobs_}, made_);
        made_ = NewRecords{};
        hyphens_at_line_ends({lines_, words_, blobs_});
    }
    finish();
    monitor.report_percent(100);
    return 0;
}

void PosprocessWithROVIV::finish()
{
    {
        std::lock_guard<std::mutex> lock(g_lastMutex);
        g_last = counts_;
    }
    if (error_)
        error_->logging(OWNER, 160, CODE_SUMMARY,
                        "re-reading: lines " + std::to_string(counts_.lines) + " read " +
                            std::to_string(counts_.linesRead) + " replaced " + std::to_string(counts_.linesReplaced) +
                            "; words " + std::to_string(counts_.words) + " read " + std::to_string(counts_.wordsRead) +
                            " replaced " + std::to_string(counts_.wordsReplaced) +
                            (zoneReader_ ? "; zone lines " + std::to_string(counts_.zoneLines) + " taken " +
                                               std::to_string(counts_.zoneLinesReplaced)
                                         : std::string()));
}

RereadingCounts reread_page(const VekError* error, LineReader& reader, stt_param* param, stt_image* image,
                            stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                            BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads)
{
    if (!image || !grey || !zones || !cells || !lines || !words || !blobs)
        throw common::KitError("roviv reprocessing has no page");
    common::DummyProgressMonitor quiet;
    PosprocessWithROVIV step(error, reader, param, *image, *grey, *zones, *cells, *lines, *words, *blobs, workDepth,
                             threads);
    step.run(monitor ? *monitor : quiet);
    return step.counts();
}

RereadingCounts choose_zone_lines(const VekError* error, LineReader& reader, ZoneReader& zoneReader, stt_param* param,
                                  stt_image* image, stt_imcolor* grey, ZoneList* zones, CellList* cells,
                                  LineList* lines, WordList* words, BlobList* blobs, int workDepth,
                                  common::ProgressMonitor* monitor, int threads)
{
    if (!image || !grey || !zones || !cells || !lines || !words || !blobs)
        throw common::KitError("roviv zone reading has no page");
    common::DummyProgressMonitor quiet;
    PosprocessWithROVIV step(error, reader, param, *image, *grey, *zones, *cells, *lines, *words, *blobs, workDepth,
                             threads);
    step.read_zones_first(&zoneReader);
    step.run(monitor ? *monitor : quiet);
    return step.counts();
}

RereadingCounts last_counts()
{
    std::lock_guard<std::mutex> lock(g_lastMutex);
    return g_last;
}

} // namespace rereading
