// Re-reading of the classic engine's doubtful lines and words with the recurrent line reader:
// the classic weights score every line and word, the worst (up to the work depth) are cut out
// of the page as images of their own blobs, read again, and a reading that the acceptance test
// finds more probable than the classic one is written into the engine's lists in its place.
//
// The recurrent reader is reached through LineReader (reading/reading.h), so that the lists' side
// (scoring, image building, linking) does not depend on how a reading is obtained;
// RovivLineReader is the one over the module's roviv_ engines. The rules that mend a reading are
// in rules/, run in the order of rule_table.cpp (README.md).
#pragma once

#include "ink/ink.h"
#include "reading/reading.h"
#include "rules/long_s.h"
#include "rules/periods_commas.h"
#include "vek_stages.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace rereading
{

// The pieces the classic engine cuts a d into: its bowl and its stem, read c and l or c and j.
constexpr std::array<std::u16string_view, 2> kSplitD = {u"cl", u"cj"};
// Marked letters the classic shapes take for each other in small print: an a and an e under one
// accent, and an a under a ring or a diaeresis (the ring's hole closes into two dots).
constexpr std::array<std::pair<char16_t, char16_t>, 5> kSwapped = {{
    {u'\u00E1', u'\u00E9'}, {u'\u00E0', u'\u00E8'}, {u'\u00E2', u'\u00EA'}, {u'\u00E5', u'\u00E4'},
    {u'\u00C5', u'\u00C4'},
}};

// The classic weight a character above which a reading doubts itself.
constexpr double DOUBT_WEIGHT = 50;
// The reader's character in the place of a classic reject or tilde: better than even.
constexpr double UNKNOWN_PLACE_LEAST = 0.5;








// The white columns put on each side of a line image of that height before it is read.
int side_margin(int lineHeight);

// A blank between two words of a line this many times its tallest word's height or more is paper
// (a ledger's item and its price, a table's columns), not a word space.
constexpr int WIDE_BLANK_OVER_HEIGHT = 3;
// The columns of the line image's wide blanks (first, end): between words (their columns, in
// any order) that far apart, less half the height on each side for the words' own blur.
std::vector<std::pair<int, int>> wide_blanks(std::vector<std::pair<int, int>> wordColumns, int letterHeight);
// The grey copy made paper over those columns wherever its bits hold no ink: the reader, reading
// the whole line, reads the specks and grain of a copied page's blank as dashes and letters, where
// the blobs (and the unclaimed ink the bits keep) hold none. Nothing without a grey copy.
void paper_over_blanks(LineImage& img, const std::vector<std::pair<int, int>>& blanks);
// The letters (boxes) of a line that meet `band` and reach no lower than its descenders and no
// higher than its ascenders do, by a sixteenth of its letters' height (a row at least): set
// tight, a letter that reaches farther holds ink of the next line joined to it (a mark, a
// letter's top). None for a line of fewer than three boxes.
constexpr size_t PLAIN_LETTERS_LEAST = 3;
constexpr int PLAIN_REACH_SHARE = 8, PLAIN_SLACK_SHARE = 16, PLAIN_SLACK_ROWS = 1;
std::vector<vek_rect> plain_letters(const std::vector<vek_rect>& line, const vek_rect& band);
// A blurred edge reaches this many pixels past the ink of the bits.
constexpr int FOREIGN_BLUR_REACH = 2;
// Paper is lighter than this grey (the reader's models take 128 and darker for ink).
constexpr int FOREIGN_PAPER_LEAST = 128;
void paper_over_foreign_ink(LineImage& img, const std::vector<vek_rect>& foreign, const PageInk& page, int originX,
                            int originY, int bandTop, int bandBottom);
// The grey copy made paper, as paper_over_foreign_ink does, over each piece of the page's ink
// (8-connected, followed up to `box`'s width beyond its sides and twice its height above and
// below) that reaches into `box` (the line's own ink box, in page pixels) and whose box is mostly
// outside it and as long or as high as the line (a fill-in rule the line is typed on, a
// neighbour's descender or ascender; an accent over the box is the line's), or whose ink is mostly
// within `neighbours` (the other lines' letters' boxes). The bits' own ink and a pixel round it
// stay; nothing without a grey copy.
void paper_over_stray_ink(LineImage& img, const PageInk& page, int originX, int originY, const vek_rect& box,
                          const std::vector<vek_rect>& neighbours);




// Whether a view's reading is unsure enough to look at its line in another view: its
// log-likelihood under the view below `perFrame` a frame. False for a reading the view cannot
// weigh (no other view's reading could then be kept over it).
bool unsure_of_its_reading(const LineActivations& view, const std::u16string& text, double perFrame);
// A refused reading the network gives each frame of on average e^-0.02 (98%) of its weight or
// more is not looked at again: on the page sets, those a second view read otherwise were as often
// worse as better.
constexpr double UNSURE_LOG_LIKELIHOOD_PER_FRAME = -0.02;
// What the lexicons gave a reading in the reader's search (natural log units): ln 2 for each
// letter after the first of a word read through them, as a scan's line is searched.
double lexicon_say(const RnnReading& reading);


// Over a roviv_ engine: not owned unless `owned` (clones are).
class RovivLineReader : public LineReader
{
public:
    RovivLineReader(roviv_engine* engine, bool owned);
    ~RovivLineReader() override;
    RovivLineReader(const RovivLineReader&) = delete;
    RovivLineReader& operator=(const RovivLineReader&) = delete;
    int read(const LineImage& image, RnnReading& out) override;
    bool activations(LineActivations& out) override;
    std::unique_ptr<LineReader> clone() override;
    roviv_engine* engine() override { return engine_; }
    const VekRecurrentReader* walkers() override;
    void set_debug_folder(const std::string& utf8) override;

private:
    // The engine's reading of `image` as it stands, without the memory.
    int read_from_engine(const LineImage& image, RnnReading& out);
    bool activations_from_engine(LineActivations& out);

    roviv_engine* engine_;
    bool owned_;
    // A page's views often hand the reader a picture it has just read (a word that is its whole
    // line, a sample line read again at the page's widening): the last few readings are kept
    // with the picture they were read from and given again, the same as the engine would give.
    struct Remembered {
        LineImage image;
        int status = 0;
        RnnReading reading;
        bool viewAsked = false, viewKept = false; // activations asked of this reading, and given
        LineActivations view;
    };
    static constexpr size_t REMEMBERED_READINGS = 4;
    std::vector<Remembered> remembered_;
    size_t nextRemembered_ = 0;
    int last_ = -1;             // the entry of the last read; -1: none
    bool lastByEngine_ = false; // the engine read the last read's picture (not given from memory)
    bool remember_ = true;      // off while the engine writes its debug output, one set a read
};

// Two line readers, the first the general line model and the second receipt print's: every read
// goes to the one in use (the first until use_model), which the reader and all its clones share.
class ModelChoiceReader : public LineReader
{
public:
    // `byPrintLook`: a page of receipt print's look is read with the second model at once; without
    // it only the sample of lines read with both chooses.
    ModelChoiceReader(LineReader& first, LineReader& second, bool byPrintLook = true);
    int read(const LineImage& image, RnnReading& out) override;
    bool activations(LineActivations& out) override;
    std::unique_ptr<LineReader> clone() override;
    roviv_engine* engine() override { return in_use().engine(); }
    const VekRecurrentReader* walkers() override { return in_use().walkers(); }
    void set_debug_folder(const std::string& utf8) override;
    int models() const override { return 2; }
    void use_model(int model) override { *choice_ = model == 1 ? 1 : 0; }
    int model_in_use() const override { return *choice_; }
    int read_with(int model, const LineImage& image, RnnReading& out) override;
    bool chooses_by_print_look() const override { return byPrintLook_; }

private:
    ModelChoiceReader(std::unique_ptr<LineReader> first, std::unique_ptr<LineReader> second,
                      std::shared_ptr<std::atomic<int>> choice, bool byPrintLook);
    LineReader& in_use() const { return *choice_ == 1 ? *second_ : *first_; }
    std::unique_ptr<LineReader> ownFirst_, ownSecond_; // a clone's
    LineReader* first_;
    LineReader* second_;
    LineReader* lastRead_; // whose activations tell the last read
    std::shared_ptr<std::atomic<int>> choice_;
    bool byPrintLook_;
};


struct VEKBlobProperties {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool is_italic = false, is_bold = false, is_underline = false;
    int key_pro = -1;
    int blob_index = -1;
    double centre() const { return (left + right) / 2; }
};
using BlobPropertyMap = std::unordered_map<int, std::vector<VEKBlobProperties>>;

// The element of a (non-empty) vector sorted by centre closest to `centre`; a tie goes right.
const VEKBlobProperties& closest_blob(const std::vector<VEKBlobProperties>& v, double centre);


struct ListsRef {
    LineList& lines;
    WordList& words;
    BlobList& blobs;
};

// Replaces the words strictly between `before` and `after` (-1: the line's start / end) of line
// `lineIndex` by the reading's words, each with one blob a character, placed at `originX/Y`.
// Words and blobs identical to old ones (box and text) are taken back with all their classic
// properties; new blobs take style from the closest recorded classic blob. Returns the first
// new word, or -1 when the reading has no word or a list cannot grow (the line then keeps its
// old words, unchanged). Throws a common::KitError when the map has no entry for a non-empty
// map's line.
// New blobs are marked as the recurrent reader's (`font` 1); with `made`, each new word and blob
// is listed there (for give_prototype_keys and settle_new_records).
struct PendingKey {
    int index = -1; // of the word or blob
    int line = -1;
};
struct NewRecords {
    std::vector<PendingKey> words, blobs;
};
// With a font mark (a zone read whole: the reader's fonts taken), new blobs take the reader's
// point size and stretching and carry the mark as their font; without (0), the recurrent
// reader's mark 1.
int link_reading_into_line(ListsRef lists, const BlobPropertyMap& map, const RnnReading& reading, int originX,
                           int originY, int before, int after, int lineIndex, bool reverseVideo,
                           NewRecords* made = nullptr, int fontMark = 0);

// The zone reading's lines into the engine's lists (the stage table's vek_rnn_words_into_line).
int rnn_words_into_line(LineList& lines, WordList& words, BlobList& blobs, const std::vector<VekRnnWord>& reading,
                        int line, int before, int language, int fontMark, std::vector<int>* madeWords,
                        std::vector<int>* madeBlobs);

// The new words and blobs still in the lists, on their line (blobs still the recurrent
// reader's), each once, in page order: line, then box, then text.
std::vector<PendingKey> live_in_page_order(ListsRef lists, const std::vector<PendingKey>& made, bool blobs);

// Moves the new words and blobs still in the lists to their lists' end in page order, each in
// its own slot. Later stages walk the lists in their order (the formatter numbers fonts by it),
// and pool threads link their lines in any order: this makes that order the same.
void settle_new_records(ListsRef lists, const NewRecords& made);

// At the end of a line (`following` -1), a last character that reads exactly "-" becomes a soft
// hyphen (U+00AD): the word goes on on the next line. The last word is found from `word` along
// the reading links, its last character along its blobs'. Nothing else changes.
void post_processing_replace_hyphen_end_of_line(ListsRef lists, int word, int following);

// Each line's last word so ended takes a hyphen. Returns the number changed.
int hyphens_at_line_ends(ListsRef lists);


// The classic engine's shape library and the page bitmap (one bit a pixel, 1 = ink) that new
// blobs are keyed against.
struct ClassicShapes {
    stt_al* shapes = nullptr;
    const uint8_t* bits = nullptr;
    int rows = 0, bytes_per_row = 0;
};

// Gives a new blob the prototype key and alternative of the shape library that the classic
// engine's later stages read (its word weights, the font step's shape matches, separation): the
// closest recorded classic blob's prototype when the two boxes are the same and that prototype
// holds the blob's text, otherwise the prototype found for (or learned from) the blob's ink with
// its text. Style bits and colours are not touched here. Nothing is stored when no prototype is
// found (key and alternative stay -1). Throws the unregistered-line text like the linking.
void give_prototype_key(sblob& blob, const BlobPropertyMap& map, int lineIndex, const ClassicShapes& classic);
// A blob's first (best) text.
std::u16string first_alternative(const sblob& b);

// The pending blobs still live, still on their line and still the recurrent reader's, keyed in
// page order (line, then box, then text), so that the library learns the same prototypes in the
// same order whatever order the threads linked their lines in.
void give_prototype_keys(ListsRef lists, const BlobPropertyMap& map, const std::vector<PendingKey>& madeBlobs,
                         const ClassicShapes& classic);


struct TextElemConfidenceInfos {
    std::vector<int> ids;
    int parentId = -1;
    int order = -1;
    bool reprocessWholeElement = false;
    double totalScoreDivScoreThreshold = 0;
    double wmaxTotalScoreDivWmaxScoreThreshold = 0;
    double averageWeight = 0;
    // In doubt only as a plain word the lexicon does not know (is_plain_small_word): read again
    // alone, and its reading taken only where the lexicon knows more of it.
    bool unknownOnly = false;
    // In doubt for a look-alike mark the classic shapes are sure of (a square bracket by letters):
    // read whatever the depth, as few words hold one, and left out of the depth's count so that
    // it takes no other doubtful word's place.
    bool anyDepth = false;
    // Trusted but for a look-alike twin the lexicon knows too (has_known_lookalike_twin): read
    // again alone, and only the twin's letter taken where the reader reads it and nothing else
    // otherwise (lookalike_twin_read).
    bool twinOnly = false;
    // Read again alone, outside the groups, whose other words the reader would read otherwise too.
    bool alone = false;
    bool capitalInside = false; // doubted for capital_inside_sentence
    std::u16string vekString;
    std::shared_ptr<TextElemConfidenceInfos> nextElement;

    TextElemConfidenceInfos() = default;
    TextElemConfidenceInfos(int id, int parent, int ord, bool whole, double r1, double r2, double average,
                            std::u16string text)
        : ids{id}, parentId(parent), order(ord), reprocessWholeElement(whole), totalScoreDivScoreThreshold(r1),
          wmaxTotalScoreDivWmaxScoreThreshold(r2), averageWeight(average), vekString(std::move(text))
    {
    }
    void merge(const TextElemConfidenceInfos& other);
    // Descending order: ratios, then ids, then parent; an unordered ratio is never greater.
    bool greater_than(const TextElemConfidenceInfos& other) const;
};



// Where a word is a range of two numbers parted by one dash read as a hyphen ("16-46", "(12-43),"),
// the dash's place in it: the second number above the first, of as many figures or one more, and
// neither opening with a 0, not a code's or a telephone's parts ("54-3247", "2024-01"); and the
// dash, `dashWidth` wide beside figures `figureHeight` tall, as long as an en dash, which no
// hyphen of a proportional face is. A monospaced face draws its hyphen and its en dash alike, and
// its ranges take the en dash as any face's do. std::u16string::npos for none.
size_t hyphen_of_range(const std::u16string& word, int dashWidth, int figureHeight);

// The words of a text that marks_between_letters finds broken.
int garbled_words(const std::u16string& text);
// A word of the text holding a mark the decision could not read (DEC_REJECT) beside a letter or
// a digit: a letter of it is missing. Words of such marks alone (a leader's unread dots) are not.
bool holds_unread_letter(const std::u16string& text);
// A word of the text that opens with a mark and a capital before a figure (":E77", "(E5"): the
// pieces the classic shapes cut a currency sign they do not hold into, each read as sure as a
// letter. The reader reads the sign whole (reads_currency_whole takes it).
bool holds_currency_pieces(const std::u16string& text);
// What the reader read for the classic word's one mark the decision could not read (DEC_REJECT):
// the one or two characters between the letters the classic read before and after it
// ("\x1Fcaped" read "escaped": "es"), a mark the reader set before the word aside. Digits fill a
// number; letters fill a word of letters only into a word `known` knows. Empty when none fits.
std::u16string reader_fill_for_reject(const std::u16string& classic, const std::u16string& reader,
                                      const std::function<bool(const std::u16string&)>& known);
// The reader's word for each of a span's classic words (spaces left out of them): the reading's
// words where it parts the span as they are; else, where the span holds one unread mark and the
// reading, its spaces left out, is the classic letters with one or two characters in its place
// ("N a c h r i cht sehen." for "Nachr\x1Fcht sehen."), the classic words with them filled in.
// Empty when neither.
std::vector<std::u16string> reader_words_for(const std::vector<std::u16string>& classic, const std::u16string& reading);
// The most words in a row that have a single letter each ("t a n d a r d": 7); an option ("-c")
// is none.
int longest_lone_letter_run(const std::u16string& text);
// The most words in a row of one or two letters or digits and nothing else ("У ни в ер с": 5).
int longest_short_piece_run(const std::u16string& text);
// The recurrent text reads a word as its letters apart (letter-spaced print): three lone letters
// in a row, or six pieces of one or two letters, more than the classic text has.
bool breaks_words_into_letters(const std::u16string& classic, const std::u16string& recurrent);
// Letters with a mark other than ' - . between them ("t:inicas", "n,'lmn"): doubtful when the
// lexicon does not know the word.
bool marks_between_letters(const std::u16string& text);
// Two quote marks or more between a word's letters ("DIREC'I''ORY", "diff-'I'yp"): the classic
// shapes read a capital T or a letter's serifs of a face they never saw so; a word holds one
// apostrophe ("aujourd'hui"). Doubtful, known or not.
bool quotes_between_letters(const std::u16string& text);
// One small letter between two capitals, apostrophes aside ("PRA'iFIXaa", "DATFiI"): the piece of
// a capital's mark or a capital's broken stroke read as a letter. Doubtful, known or not (camel
// case, "PhD", costs a reading and keeps its text where the recurrent reading is no better).
bool small_between_capitals(const std::u16string& text);
// One or two capitals between small letters ("automaticaUy", "SheIIoptionen"): the classic
// shapes read two joined small letters, or a small letter of a face they never saw, as a capital.
// Doubtful when the lexicon does not know the word (camel case, "ProxyLogin", costs a reading and
// keeps its text where the recurrent reading is no better).
bool capital_between_small(const std::u16string& text);
// A Latin letter with a diacritic (à … ɏ): in a word the lexicon does not know, the classic
// engine has likely taken one accent for another (â for å, ô for õ), confident about the letter.
bool has_latin_diacritic(const std::u16string& text);
// The word (punctuation around it aside, three letters or more) is a lexicon word with a mark
// on one of its bare vowels (está for esta, líneas for lineas, più for piu, σύνδεση for συνδεση).
// The classic shapes lose a small accent more often than they invent one, and with the mark lost
// the lexicon cannot tell: such a word is doubtful, known or not, and the recurrent reader, which
// sees the mark, settles it. `lexicon` may be null: no word has one.
bool has_accented_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// A word that ends in a period before a word that begins with a small letter (`next`: the word
// after it on its line, or the first of the next line): a sentence ends before a capital, and the
// classic shapes take an acute's stroke beside a letter for a period ("este. vazio" for "está
// vazio"). Doubtful, known or not; the recurrent reader keeps an abbreviation's period.
bool period_before_small_letter(const std::u16string& word, const std::u16string& next);
// A word ending in a comma before a word that begins with a small letter (`next`, as for
// period_before_small_letter), the two words' letters together a lexicon word ("inleda, nde" for
// "inledande", "var, a" for "vara"): in small print the classic shapes read a piece of a letter as
// a comma and the segmentation sets a space after it. Doubtful, known or not; the recurrent
// reader sees the whole letter. So is one before a capital I alone whose letters with an l after
// them are a lexicon word ("ta, I" for "tal"). A piece read as an apostrophe, high beside the
// letter, is doubtful as the comma ("Standard' eingabe)"). `lexicon` may be null: no word has one.
bool has_comma_split_twin(
    const VekError* error, const void* lexicon, const std::u16string& word, const std::u16string& next);
// A word of letters ending in an exclamation mark before one that opens with letters of its case,
// the two joined with a stroke for the mark (I between capitals, l or i between small letters) a
// lexicon word or a compound of two ("REFERENT! EBESTAND" for "REFERENTIEBESTAND"): a stroke
// whose foot a thin print cut off reads "!", and the segmentation sets a space after it. Doubtful;
// the recurrent reader sees the whole stroke. `lexicon` may be null: no word has one.
bool has_exclamation_split_twin(
    const VekError* error, const void* lexicon, const std::u16string& word, const std::u16string& next);
// The word holds "cl" or "cj" where print has a d whose bowl and stem the classic engine cut
// apart: the word is no lexicon word, or with those pieces read as d it is one too ("clans" for
// "dans", "accécler" for "accéder", "puecje" for "puede"). `lexicon` may be null: none is.
bool has_split_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// A run of the word's letters is no lexicon word, and with one of the readings the classic engine
// makes of two touching letters read as the letters, or its rn for an m whose arches a gap parts,
// it is one or a compound of two ("urt" for "uit", "vemietigd" for "vernietigd",
// "Prograrnmneustart" for Programm|neustart). `lexicon` may be null: none is.
bool has_touching_pair_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// The word is a lexicon word, or a compound of two (four letters each at least: the lexicon holds
// few compounds; the later part written small, "umbruch" for the lexicon's Umbruch) whose joint is
// none of `cuts` (places in the word where a mark was taken out: a compound's hyphen stands at its
// joint, "Benutzer-ID", a speck anywhere, "Seitenum-bruch" for Seiten|umbruch).
bool known_or_compound(
    const VekError* error, const void* lexicon, const std::u16string& w, const std::vector<size_t>& cuts = {});
// So, or a German compound whose first part (four letters at least) is joined as German joins
// it: a lexicon noun with the joint's s ("Gültigkeitsprüfung"), or a verb's stem, the verb a
// lexicon word ("Prüfwert", of prüfen). For a German page's words alone.
bool known_or_joined_compound(const VekError* error, const void* lexicon, const std::u16string& w);
// The word (punctuation around it aside) holds periods between letters of one case, and without
// them is a lexicon word that with them is none ("th.e" for "the", "p.ri.ma", "PROGRAM.MNAME"): a
// speck or a letter's piece on a worn or compressed page that the classic engine read as a period.
// Pieces of one letter each are an abbreviation's ("U.S.A"). `lexicon` may be null: none is.
bool has_period_split_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// The word (punctuation around it aside) holds one hyphen between letters of one case, its pieces
// two letters long or more and not both lexicon words, and without it is a lexicon word that with
// it is none ("Seitenum-bruch", "STARTARG-UMENT"): a speck or a blur at the x-height's middle read
// as a hyphen. A compound of two words ("Benutzer-ID") keeps its hyphen. `lexicon` may be null.
bool has_hyphen_split_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// The word (punctuation around it aside) with an á read for an é or the other way (à è, â ê), or an
// å for an ä, is a lexicon word: the classic shapes take the two for each other in small print
// ("esté" for "está", "läst" for "låst"), and both are words as often as not. `lexicon` may be null: no word has one.
bool has_swapped_accent_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// A run of letters of the word that the lexicon does not know, or knows only as an abbreviation
// without a vowel ("ct", "cc"), is a lexicon word with one of its letters read as its look-alike
// the other way, c for e or e for c, i for l or l for i ("thc" for "the", "ciean" for "clean",
// "ct" for "et"): the classic shapes are sure of either in a face they never saw, and their
// weights cannot tell. Doubtful; the reader sees the e's bar and the i's dot. `lexicon` may be
// null: no word has one.
// A word the lexicon knows that it knows too with one letter changed into that letter's look-alike
// (c and e, l and i, h and b, a and o; f and t, r or s): the classic shapes of a face
// they never saw take one for the other with confidence, and the lexicon vouches for either
// ("ore" for "are", "he" for "be"). Doubtful, its reading judged by lookalike_twin_read.
bool has_known_lookalike_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// The reader's reading of a span whose classic text `classic` holds a word at [at, at + length):
// where it reads the span alike but for spaces and one letter of that word, read as its look-alike
// of has_known_lookalike_twin, and `known` knows the word so spelled, the letter's place in the
// word and the letter read.
// The small letter of a Latin, Greek or Cyrillic capital, 0 for none.
char16_t small_of_capital(char16_t c);
// As lookalike_twin_read, the one letter read otherwise the word's first capital, read as its
// small letter (capital_inside_sentence).
std::optional<std::pair<size_t, char16_t>> small_capital_read(const std::u16string& classic, size_t at,
    size_t length, const std::u16string& reading, const std::function<bool(const std::u16string&)>& known);
std::optional<std::pair<size_t, char16_t>> lookalike_twin_read(const std::u16string& classic, size_t at,
    size_t length, const std::u16string& reading, const std::function<bool(const std::u16string&)>& known);
bool has_lookalike_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// A run of letters of the word that the lexicon does not know, which exactly one of its b's read
// as an h makes a lexicon word ("passpbrase" for "passphrase", "sbort" for "short"): a blurred
// h's leg runs into its foot serif and closes as a b's bowl, and the classic shapes are sure of
// the b. Doubtful; the reader sees the paper between the h's legs. `lexicon` may be null: no
// word has one.
bool has_h_read_as_b_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// A word of capitals ending in I or l, quotes and marks around it aside, that the lexicon does
// not know, whose capitals before that stroke it knows ("HOPPI" for HOPP1): the word's number 1,
// read as the stroke letter it looks like. Doubtful; the reader sees the digit's flag. `lexicon`
// may be null: no word has one.
bool has_number_stroke_twin(const VekError* error, const void* lexicon, const std::u16string& word);
// Two angle marks in a row ("<<", ">>") at a word's edge or as a word: the classic shapes' reading
// of the guillemets « and », each of two chevrons, that the recurrent reader reads whole.
bool has_guillemet_lookalike(const std::u16string& word);
// A word of two brackets or more and nothing else ("[[", "]]"): no text sets them so, but the
// classic shapes read so the l of a face whose l ends in a curled foot, cut from its word.
bool is_bracket_run(const std::u16string& word);
// A square or curly bracket in a word of letters ("exec[].", "double].", "{по"): the classic shapes
// take a round bracket's arc, blurred or small, for a square one and are sure of it; prose sets
// round ones there far more often. Doubtful; the reader sees the arc. Not letters wholly in one
// square pair ("[x]"), a box's or a key's label.
bool holds_square_bracket_by_letters(const std::u16string& word);
// A word of three 1s or more and nothing else but quotes or bars among them ("111111", "'11'11"):
// the classic shapes' reading of the stems of m, n or u ("mm") of a face they never saw, sure of
// each, so the word is doubted however confident; a number of ones the reader reads as it is.
bool is_stem_run(const std::u16string& word);
// A comma, a semicolon, a colon or a closing bracket before a word's first letter, no digit among
// the marks (",,C“", ":für", ")und"): no word opens so; the classic cuts read the low quote „ as
// two commas and take a bold f's ball for a colon. Doubtful; the reader reads the marks whole.
bool opens_with_stray_mark(const std::u16string& word);
// A word of letters alone that ends in a slash ("Schlüsse/"): the classic shapes read a face's
// narrow slanted l so, sure of it. Doubtful; the reader reads the end's ink with the word.
bool closes_with_stray_mark(const std::u16string& word);
// A word of letters alone that ends in an apostrophe ("PIN'"): a plural's possessive, or a speck
// the classic shapes read so. Doubtful where the classic weights doubt the known word.
bool closes_with_apostrophe(const std::u16string& word);
// A word broken at its line's end (`head`, its hyphen last) whose tail opens the next line in small
// letters (`tail`), the two joined a word the lexicon does not know, nor a compound of two
// ("ause-" "ben", "Io-" "giciei"): the lexicon knows neither piece, so that neither is doubted
// as unknown. Doubtful, both.
bool breaks_unknown_word(const VekError* error, const void* lexicon, const std::u16string& head, const std::u16string& tail);
// A word of letters that ends in a hyphen inside its line, a word of five letters or more after
// it ("cette- signature"): a compound's hyphen with a gap cut after it, or a speck read so; a
// suspended compound's hyphen is followed by a conjunction. Doubtful.
bool hyphen_before_long_word(const std::u16string& word, const std::u16string& nextOnLine);
// A capitalised word of small letters after a word that ends in a small letter on its line, which
// the lexicon knows small only ("might Just be"): the classic shapes of a face they never saw
// read a small letter as its capital by its height alone. Doubtful.
bool capital_inside_sentence(
    const VekError* error, const void* lexicon, const std::u16string& previous, const std::u16string& word);
// A word opening with a period or a comma before a letter or a figure, after a word that ends in a
// figure ("2 .x-style", "1 ,5"): the point's side bearing beside a narrow figure is as wide as a
// narrow word space, which the classic word break takes for one. Doubtful.
bool opens_with_point_after_figure(const std::u16string& previous, const std::u16string& word);
// A tilde beside letters or standing alone between quotes ("ausgegebe~", "CD~", "«~»"): the
// classic shapes take a hyphen's bar, bent by blur or a JPEG's blocks, for a tilde, sure of it,
// and text sets a tilde before a path or a number ("~/.profile", "~5") rather than after a word.
// Doubtful whatever its weights: the reader, which sees whether the bar waves, settles it.
bool has_tilde_for_hyphen(const std::u16string& word);
// The one letter that, read for the word's one mark the decision could not read (DEC_REJECT),
// makes the word a word `known` knows ("CO\x1FANDO" for COMANDO, "VALO\x1F" for VALOR): the
// classic templates hold no shape of that letter in a face they never saw, and the lexicon tells
// which the ink was. The mark must stand among three letters or more, with nothing but a
// sentence's marks and quotes around them; the letter is in the word's case (small or capital
// where the mark opens a word of small letters). 0 when no letter or more than one fits.
char16_t unread_letter_fill(const std::u16string& word, const std::function<bool(const std::u16string&)>& known);
// Of a word's blobs (each one's first reading, in reading order), the one holding its last
// letter r read with an apostrophe ("der'": a blackletter r's flag, cut off its stem, read as the
// mark) whose mark is the letter's ink: it closes the word, only closing marks after it, and
// `known` knows the word's letters without it. npos for none.
size_t letter_flag_read_as_apostrophe(
    const std::vector<std::u16string>& blobs, const std::function<bool(const std::u16string&)>& known);
// The marks of a text (one character a blob, in reading order) whose brackets pair a round with
// a square one or a brace ("[.sig oder .asc)", "(long double]", "{по ... 0)"): where each such
// pair's square bracket or brace is, and the round one it becomes. Print pairs a bracket with its
// own kind, and the classic shapes of a face they never saw (or a fax's broken curve) take one for
// the other by a pixel of its ends; prose sets round ones far more often. A closing bracket with no opening one before it (":]", a list's "a)") pairs
// with nothing.
std::vector<std::pair<size_t, char16_t>> mismatched_bracket_mends(const std::u16string& marks);
// The page's straight double marks (a text of one character a blob, in reading order, words
// parted by spaces, lines by newlines) that a page printing `opening` and `closing` sets as
// those: where each is, and the mark it becomes, `closing` after a word's ink or before no word while a
// quotation is open, `opening` else. A page is set in one print, and the classic templates and
// the reader, trained mostly on straight and English marks, read a language's own marks
// straight on lines that show no curly one beside them; a page whose straight marks are as many
// as its curly ones or more is left as read.
std::vector<std::pair<size_t, char16_t>> straight_double_quote_mends(
    const std::u16string& marks, char16_t opening, char16_t closing);
// A word of one stroke read l, 1 or I, quotes and brackets around it aside ("l, (1), "I,): in
// English text the decision makes a lone stroke the pronoun I unless numbers stand about it,
// and its digit 1 otherwise, which one word of a sentence ("than 1 allows") cannot tell.
// Doubtful where English is the master language: the reader sees the stroke's serifs.
bool is_lone_stroke(const std::u16string& word);
// A word of one stroke read 1, l or I, set apart from the word before it or after it, that with
// the stroke as l or I is a lexicon word ("travai 1" for travail, "1 nserisci" for Inserisci):
// the classic shapes read the stroke as the digit, and the segmentation set the digit apart.
// Doubtful; the recurrent reader sees the stroke in its word. `lexicon` may be null: none is.
// A lone stroke (1, l, I) after a word of capitals ("HOPP I och HOPP2"): the word's number 1,
// which the segmentation set apart and the shapes read as a letter. Doubtful; the recurrent
// reader sees the digit beside the word.
bool is_stroke_after_capitals(const std::u16string& previous, const std::u16string& word);
// A word of capitals but for one small l ("Fl", "FlLE"), beside a word of capitals ("Fl LE" for
// FILE): the shapes read the capital I as its look-alike l, and the segmentation cut the word
// beside the narrow letter. Doubtful; the recurrent reader reads the word whole.
bool is_split_capitals_word(const std::u16string& previous, const std::u16string& word, const std::u16string& next);
// A lone 0 between words of letters on a page whose master language has the word o (Italian,
// Spanish, Portuguese: "la passphrase 0 il PIN"): the classic shapes of a face they never saw
// tell the round letter from the digit by its height alone. Doubtful; the recurrent reader sees
// the line's letters around it. `lexicon` may be null: none is.
bool is_digit_for_letter_word(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next);
bool has_stroke_split_twin(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next);
// The reading is the classic text, spaces aside, with a character for one or more of the
// characters the classic engine rejected (DEC_REJECT: a blob it could not read at all, both
// hyphens of "Little-Endian-" in a face it never saw; up to a few characters for one, the letters
// of a heavy print run together into one blob) or a hyphen for its tildes that stand where
// hyphens do (has_tilde_for_hyphen), and nothing else read otherwise, each of those characters at
// least `least` likely. The classic reading holds no letter or mark there, and the reader sees
// whether a bar waves: accept_rereading takes such a reading whatever the classic weights (sure of
// the tilde, silent on a reject) when the lexicon knows no fewer words; its other characters change
// nothing.
bool reads_classic_unknowns(const std::u16string& classic, const RnnReading& reading, double least);
// The recurrent text is the classic one, spaces aside, with the two letters for one or more of the
// classic readings of a touching pair (it for rt, rn for m, cl for d), and nothing else read
// otherwise. accept_rereading takes it as it takes a whole d.
bool reads_touching_pairs_whole(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text has the classic one's words, each changed one with as many characters and
// letters in place of the classic characters it reads otherwise ("Slutstatus" for "Slutstdtus",
// "O" for "0"), and `known` knows no changed word either way: the lexicon ties, and the
// characters both read alike tell nothing of the few read otherwise.
bool reads_unknown_letters_otherwise(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known);


// The short-reading rule: a classic text of under four characters is kept when the recurrent
// text has the same characters (spaces aside) and the classic one had one per piece.
bool is_vek_string_to_be_replaced_by_rnn_string(const std::u16string& classic, const std::u16string& recurrent);
// Spaces aside, fewer letters than other characters: the classic templates' dots, quotes and
// strokes for letters a few pixels high.
bool reads_as_fragments(const std::u16string& text);
// Spaces aside, fewer letters and digits than other characters: a line of figures read as
// colons, brackets and quotes.
bool reads_as_marks(const std::u16string& text);
// A line read as marks (spaces aside, more characters neither letters nor digits than letters and
// digits) whose ink is as tall as letters: its tallest word half the page's median (of each line's
// tallest word) or more. The
// classic templates, sure of each piece, read a word broken into pieces so ("[.···,.,11.··'," for
// a word); type's own lines of marks (an ellipsis, asterisks, a rule of dots) are a fraction of a
// line's height. Doubtful, whatever its weights.
bool marks_of_letter_height(const std::u16string& text, int lineHeight, int pageLineHeight);
// Fewer than half of the words with a letter known: the line is read again whatever the depth.
bool mostly_unknown(const LexiconCount& n);
// A page of `lines` lines (a dozen at least) whose lines in doubt, by `doubts` (each one's classic
// weights over their threshold), are three quarters of them at four times the threshold or more:
// misread throughout (a fax's broken letters, a face the templates never saw), its every line
// in doubt is read again whatever the depth.
bool misread_throughout(size_t lines, const std::vector<double>& doubts);
// The recurrent text, spaces aside, is the classic one with only letters, digits or a word's own
// punctuation (the period of "end.") cut from its start or end: the reader missed ink at the
// image's edges ("Sicherheitsstufe" read "icherheitsstufe", "avisos." read "avisos"). Marks
// standing alone ("' word", ". . This") may go: those are specks the classic engine read; so may a
// mark no word opens with before a word's first letter (":Er").
bool loses_edge_characters(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text breaks a pair of brackets the classic one closed, and holds more closing
// brackets that end a word's letters or digits with no opening bracket before them: the reader
// took the opening arc for a stroke ("printfl1)" for "printf(1)"); the classic shapes tell a
// bracket by its pair. Only where the two texts differ by a fifth of the classic's characters at
// most: a classic line misread throughout pairs arcs of its letters.
bool unpairs_brackets(const std::u16string& classic, const std::u16string& recurrent);
// A word group's reading that differs from the classic text only in the marks at the end of the
// trusted words read with the group for their context (the first word when `left`, the last
// when `right`), the group's own words read alike: it gives nothing but marks the classic shapes
// were sure of ("script." for "script, Acquire::ftp::ProxyLogin").
bool changes_only_context_marks(const std::u16string& classic, const std::u16string& recurrent, bool left, bool right);
// The recurrent text, spaces aside, is the classic one with one character doubled: a mark
// anywhere ("success.." for "success.", "writing,," for "writing,"), or the first or last
// character. The lexicon cannot tell a doubled mark, and an edge's ink read twice gains nothing.
bool doubles_a_character(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text, spaces aside, is the classic one with one letter left out ("ale" for
// "alle", "SELinu-context" for "SELinux-context").
bool drops_a_letter(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text, spaces aside, is the classic one with letters or digits read as marks, and
// nothing else changed ("he!" for "het").
bool only_reads_letters_as_marks(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text, spaces aside, is the classic one with small bare Latin letters (a to z) read
// as others of them, and nothing else changed ("hef" for "het", "apf-get" for "apt-get").
bool only_swaps_small_letters(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text, spaces aside, is the classic one with periods or hyphens taken from inside
// its words (a letter or digit before, one after), and nothing else changed ("2x-style" for
// "2.x-style", "(Unter)Schlüssel" for "(Unter-)Schlüssel"): the reader's steps at its line's scale
// lose a small mark between letters.
bool drops_marks_inside_words(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text drops marks from inside words (drops_marks_inside_words), and each classic
// word it changes is one `stray` calls a word split by a speck (has_period_split_twin,
// has_hyphen_split_twin: "Seitenum-bruch" read "Seitenumbruch").
bool drops_stray_marks(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& stray);
// The two texts have as many words, and each word they differ in only holds another symbol (+ * =
// # % & / \\ < > ^ @ $) for the classic one between letters or digits ("u*rwx," for "u+rwx,").
bool swaps_symbols_inside_words(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text has more words the lexicon knows than the classic one, and no more
// unknown ones.
bool lexicon_prefers_rereading(const LexiconCount& classic, const LexiconCount& recurrent);
// The recurrent text is the classic one with its spaces set otherwise, and the lexicon prefers
// it: more known words, or fewer unknown ones and no fewer known ("keyboard,movethe" read
// "keyboard, move the", "inloggn ingsskript" read "inloggningsskript"): a word space too narrow
// for the classic word break to see, or a letter gap it took for one, which the reader saw.
// Otherwise the same text spaces aside gives nothing.
bool respaces_into_known_words(const std::u16string& classic, const std::u16string& recurrent,
    const LexiconCount& classicLex, const LexiconCount& recurrentLex);
// The recurrent text is the classic one with spaces left out, each between two like marks (": :"
// for "::", ". ." for ".."), and none put in: the two marks' side bearings set them as far apart as
// a narrow word space, which the classic word break takes for one; no word begins with the mark
// that ends the word before it. The ink then tells nothing (reader_spacing_fits_ink).
bool joins_like_marks(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text is the classic one with spaces put in, each between a letter or figure and
// a quotation mark or guillemet ("fichier «" for "fichier«"), and none left out: the lexicon
// knows a word without its marks, so it tells nothing of the space; the ink does
// (reader_spacing_fits_ink).
bool sets_quotes_apart(const std::u16string& classic, const std::u16string& recurrent);
// So with spaces put in, each between a number and a word of three letters or more after it
// ("19 janv." for "19janv."): an ordinal's or a unit's ending (10th, 5km) stays with its number.
bool sets_number_apart(const std::u16string& classic, const std::u16string& recurrent);
// So with spaces put in, each after a dash that opens a word, before a letter or a figure ("- A
// chave" for "-A chave"): an option's hyphen is set tight to its letter, a list's dash a word space
// apart, which the ink tells (parted_gaps_fit_ink).
bool sets_dash_apart(const std::u16string& classic, const std::u16string& recurrent);
// How many words of the classic text are the two pieces the classic engine cut a d into (cl),
// which the recurrent text, as many words, reads as the lone d.
int split_letters_read_alone(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text is the classic one with spaces left out, each between a figure and a period
// or a comma before a letter or a figure ("2 .x-style" for "2.x-style"), and none put in
// (opens_with_point_after_figure). The lexicon knows neither; the ink judges (reader_spacing_fits_ink).
bool joins_point_to_figure(const std::u16string& classic, const std::u16string& recurrent);
// Whether the reader passes over only classic spaces beside a point or comma that stands between
// figures, spaces aside ("2 . 90" read "2.90": a monospaced face's point fills a whole cell).
bool closes_points_between_figures(const std::u16string& classic, const std::u16string& recurrent);
// Whether the reader puts a space in beside a point or comma that stands between figures, spaces
// aside ("64. 15" for "64.15": a wide point's cell taken for a word space).
bool parts_points_between_figures(const std::u16string& classic, const std::u16string& recurrent);
// The classic words' blobs by their columns [x0, x1), word by word, and the columns where the
// reader's words part: the reader's spacing is the ink's. Each place inside a classic word is a
// gap of that word's ink at least twice as wide as the median gap between its letters
// (overlapping blobs one), so a word space, not the joint of a compound's parts that the lexicon
// knows apart ("Er stellungszeit"); and each classic space the reader passes over is narrower
// than twice the median letter gap of its two words.
bool reader_spacing_fits_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces);
// The classic spaces the reader passes over are each less than half as wide as the narrowest it
// keeps (blobs and spaces as for reader_spacing_fits_ink), one of each at least: a point's side
// bearing beside its figure ("2 .x"), not a word space, whatever the letters' own gaps.
bool joined_gaps_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces);
// The gaps the reader parts inside classic words (blobs and spaces as for reader_spacing_fits_ink)
// are each at least half as wide as the narrowest classic space it keeps, one of each at least: a
// word space the classic word break missed, however few the word's letter gaps to measure by.
bool parted_gaps_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces);
// The classic spaces the reader passes over are each narrower than twice the median letter gap
// of their two words (as for reader_spacing_fits_ink), and no place the reader parts lies on a
// letter's ink: a sure reader's word breaks, where it may part letters whose gap the face sets
// narrow ("SR@" for "SR @") but not join words the ink sets apart ("Cash:" for "Cash :").
bool reader_breaks_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces);
struct AcceptanceInput;
// The reading respaces the classic text into words the lexicon knows more of
// (respaces_into_known_words), and the ink shows its spaces: spaces left out between like marks
// (joins_like_marks), or the reader's spacing the ink's (reader_spacing_fits_ink), or each gap it
// parts a word space (parted_gaps_fit_ink: "-L följer" for "-Lföljer", a word of two letters' gaps
// too few to measure by).
bool respaces_into_known_words_by_ink(const AcceptanceInput& in,
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces);
// Whether a recurrent reading replaces the classic one: it must be there, be probable enough
// by its characters' probabilities (the least of a group of up to three words at least 0.6, or
// 0.2 when the lexicon prefers the recurrent text, none when it knows most of the recurrent
// words and few of the doubtful classic ones), pass the short-reading rule, not only lose
// edge characters of the classic text, spell no more words apart (unless it knows more words),
// and not be less probable by the lexicon: the recurrent text must have at least as many known
// words as the classic one, more of them, or as many with a confident reading (mean
// probability above 0.9). A reading of the lexicon beam is counted as it reads: the classic
// reading's words were chosen through the same lexicons, so the counts weigh two readings that
// the lexicons decided, and the floors weigh the beam's path by the reader's own probabilities.
struct AcceptanceInput {
    std::u16string classic;
    std::u16string recurrent;
    // The classic text whose letters tell the span's alphabet: the span's own, else its line's
    // (a word span of digits and marks, "[(_)2567", tells none).
    std::u16string reference;
    double averageWeight = 0; // the classic weight per character
    bool marksOfLetters = false; // read as marks of letters' height: in doubt whatever its weight
    double mean_proba = 0, min_proba = 1;
    // The least likely of the reader's characters the classic text does not share (its longest
    // common sequence with the reading, spaces aside); above 1 when not measured, min_proba then.
    double leastReadOtherwise = 2;
    int classicWords = 1; // words of the classic span
    LexiconCount classicLex, recurrentLex;
    bool cameraPicture = false; // the page is a camera's picture of small soft letters
    bool mendsGarbledWords = false; // see mends_garbled_words
    bool mendsCapitalPieces = false; // see mends_capital_pieces
    bool readsClassicUnknowns = false; // see reads_classic_unknowns
    bool readsUnknownLettersOtherwise = false; // see reads_unknown_letters_otherwise
    bool readsLatinTwins = false; // see reads_latin_twins
    std::vector<int> languages; // the page's languages (none: their letters are not judged)
    // The span was read again only for a word the lexicon does not know: taken only where the
    // lexicon knows more of its words and no more unknown ones, the reader's confidence aside
    // (a face the reader never saw is read as confidently wrong as the classic weights read it).
    bool needsKnown = false;
    bool readsCompoundApart = false; // see reads_known_compound_apart
    bool dropsStrayMarks = false; // see drops_stray_marks
    bool readsTwinsTheInkTells = false; // see reads_twins_the_ink_tells
    int marksTheInkLacks = 0; // see marks_the_ink_lacks
    int colonsTheInkLacks = 0; // see colons_the_ink_lacks
    bool readsSmallTwinsBelowFigures = false; // see reads_small_twins_below_figures
    // The doubtful span's second reading, with paper around its words, the first refused: no
    // other reading of it follows.
    bool readAgain = false;
    // The page language's alphabet: a span and line of twins and marks alone (a table's cell,
    // "ОО:") tell none, and a Greek or Cyrillic page's templates read Latin words so.
    common::AlphabetE page = common::UNKNOWN_ALPHABET;
    // The page was told receipt print by its look and read with the receipt model: a reading the
    // rules refuse is weighed again by the learned choice (receipt_choice_takes_reading).
    bool receiptPrint = false;
};
bool accept_rereading(const AcceptanceInput& in);
// The verdict of the rules alone, the learned choice of receipt print aside.
bool accept_rereading_by_rules(const AcceptanceInput& in);
// The learned choice on a page of receipt print (receipt_choice_weights.h, made by
// tools/ocrpages/receipt_choice.py on drawn receipts' lines): the log-odds that the reading is
// nearer the printed text than the classic one, from the reader's confidence, the classic weight,
// both texts' shares of letters and figures, odd marks and thin strokes, the lexicon's counts and
// the texts' lengths; it takes the reading over its bound.
double receipt_choice_log_odds(const AcceptanceInput& in);
bool receipt_choice_takes_reading(const AcceptanceInput& in);
// The least likely of the reading's characters that the classic text does not share, matched by
// their longest common sequence with spaces aside: 1 when it shares them all.
double least_proba_read_otherwise(const RnnReading& reading, const std::u16string& classic);
// The recurrent text has the classic one's words but for words where the classic one is a
// compound of two words `known` knows, four letters each at least ("standaard|uitvoer."), and
// the recurrent one, unknown, is no such compound ("standaardubvoer."): the lexicon holds few
// compounds, so both count as unknown and a tie would take the reader's misread letters.
bool reads_known_compound_apart(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known);
// The classic reading is of a Greek or Cyrillic line, and the recurrent text differs from it only
// by twins of its letters in another alphabet ("H1" for "Н1"): the ink tells neither, and
// accept_rereading keeps the line's own unless reads_latin_twins takes the reader's.
bool reads_twins_alone(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text holds more misread foreign letters than the classic one, and the lexicon
// knows no more of its words for them: the reader, trained on many languages, misread a letter
// the page's language writes (ä), which the classic shapes, limited to its letters, read as it is.
bool brings_foreign_letters(const AcceptanceInput& in);
// The languages of a lexicon environment, none without one.
std::vector<int> lexicon_languages(const void* lexicon);
// The recurrent text has the classic one's words, each the same or, where the classic word is
// spelled as no word is (a mark other than ' - . among its letters, or a digit between them:
// "1<λειδί" for "κλειδί", "ΑΡΧΕ!01" for "ΑΡΧΕΙΟ1") and unknown to `known`, a word `known` knows
// (a number after its letters, or an ending in brackets, aside: "FILE1", "FILE(s)") spelled as
// words are, or a Latin word of a Greek or Cyrillic line as reads_latin_words_whole finds one
// ("Ε'ΌΡ." for "EOF."). The classic templates read a letter
// they hold no shape of as its pieces, each as sure as any letter: the classic weights tell
// nothing there, and the lexicon judges the reader's word. accept_rereading takes such a reading
// whatever the classic weights when the reader is likely enough on the mean and the lexicon knows
// no fewer words.
bool mends_garbled_words(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known);
// The classic text with the space taken out between two of its words wherever the classic
// engine cut one word in two at a mark ("thin' gs:" where the reader reads "things:"): the mark
// stands at the cut, the pieces' letters and digits are those of the reader's word there, and
// `known` knows that word. Counted as read, each piece may be a word the lexicon knows
// ("thin", "gs"), so that the classic reading seemed to know more words than one that read the
// word whole; joined, the pieces are the one word they stand for, unknown with the mark inside.
std::u16string classic_pieces_joined(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known);
// A reading that differs from the classic one only in words where the classic shapes read a small
// letter between capitals (small_between_capitals), spelling each without one and with no mark
// among its letters ("PRA'iFIXaa" read "PRÄFIXaa"): a word in capitals no lexicon holds leaves the
// lexicon no say, and the mended words' letters are the capitals' own. Taken when likely enough
// on the mean, as mends_garbled_words.
bool mends_capital_pieces(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text is the classic one with a d for one or more of its "cl" or "cj" (a d whose bowl
// and stem the classic engine cut apart) or an á for its é or the other way (à è, â ê; å ä), spaces
// aside and a comma read for an apostrophe ("cl,accécler" for "d'accéder"), and nothing else
// read otherwise. accept_rereading takes such a reading when the reader is confident on the
// mean and the lexicon knows no fewer words.
bool reads_split_letters_whole(const std::u16string& classic, const std::u16string& recurrent);
// The recurrent text has the classic one's words, each the same or mended of a look-alike the
// classic shapes read: digits before a letter of the word read as the letters they look like,
// none left ("55H!" for "SSH!", "f1lsystem"; FICHERO1 and an ordinal's number of two digits or
// more, 10th, keep their number), or an option's name
// with another letter ("-e" for "-c"; not the digit 1 for its l or I), or the classic pairs of
// angle marks read as the guillemets they stand for ("<< PIPE >>," for "« PIPE »,"), or a word's
// last 1 after a figure read as the comma or period it is ("FILE1," for "FILE11"), or a currency
// sign before figures where the classic shapes read a mark and a letter ("£77" for ":E77").
// accept_rereading takes it as it takes a whole d.
bool mends_word_lookalikes(const std::u16string& classic, const std::u16string& recurrent);
// The word is such an abbreviation holding an O, D or Q in running text (a small letter in the
// word before or after it): the classic templates read a small face's D as an O, which the
// lexicon then knows by its small letters ("IO" for ID), so such a word the lexicon knows is
// doubtful.
bool is_round_capital_abbreviation(const std::u16string& previous, const std::u16string& word, const std::u16string& next);
// The recurrent text has the classic one's words but where the classic one reads a lone 1 before
// a word of letters, which the recurrent one reads as that word with an I or an l before it
// ("INV-2026" for "1 NV-2026"): the classic cuts set the stroke of a word's first letter apart and
// read it as the figure. accept_rereading takes it as it takes a whole d.
bool reads_split_one_whole(const std::u16string& classic, const std::u16string& recurrent);
// The classic reading is of a Greek or Cyrillic line (by its telling letters), and the recurrent
// text has the classic one's words but for stretches it reads as Latin words, each stretch with a
// letter the line's alphabet has no form of, in the place of classic words that are no words of
// that alphabet (digits or marks among the letters: "1:)γ ε5." for "bytes.", "Ьа5епс" for
// "basenc") or that are the Latin words' look-alikes alone ("ТЕМ," for "TERM,"); a stretch of
// Latin twins alone ("PIPE") where the classic words are no words and their letters the twins
// with one lost ("Р:1:РЕ"). The templates of
// such a page hold no Latin letter. accept_rereading takes it when the reader is confident on
// the mean and the lexicon knows no fewer words. A real word of the line ("ТЕМА", "η" read "n")
// is no such stretch. So is a stretch the reader reads as a code of Latin letters and digits
// whose letters the classic words hold, in either case, without its digits ("«ХХ◊◊»," for
// "«xx00»,"); a code whose digits the classic words kept ("ТЕМА1") has no alphabet to tell.
// The line's alphabet is that of `reference`'s telling letters where `classic`'s tell none, and
// `page` where neither tells.
bool reads_latin_words_whole(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference = {}, common::AlphabetE page = common::UNKNOWN_ALPHABET);
// reads_latin_words_whole holds, and each stretch of Latin words stands over the pieces the
// templates broke them into: more classic words than the reader's ("{:г19 па !1'1е," for
// "trigname,"), or as many, each with a digit or a mark the reader's word in its place does not
// hold ("«ар(:»" for "«apt»").
// The lexicon counts no Latin word of the line, but such pieces as the short words of the line
// they spell by chance (па, ар): accept_rereading then lets the reader's confidence judge them.
// A word of the line read in Latin letters ("ТЕМ," for "TERM,", "На" for "Ha") stays the
// lexicon's to judge.
bool reads_latin_words_over_pieces(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference = {}, common::AlphabetE page = common::UNKNOWN_ALPHABET);
// The classic reading is of a Greek or Cyrillic line, and the recurrent text has the classic one's
// words, each the same or read in Latin letters that are all twins of the classic word's letters
// (the same shape, case aside: "«x»" for "«Х»", "-P." for "-Р.", digits kept), where the classic
// word, a number after its letters aside, is no word `known` (the page's lexicon, a lone letter
// too) knows: the templates of such a page hold no Latin letter and read a Latin name, option or
// code in the twins they hold; a word of the page's language written in twins ("с", "ТЕМА1")
// stays, unless an option's dash sets it apart ("-с" read "-c"), and so does a word of letters and their number ("Н1") that no quotes or option's dash
// set apart as a literal ("«хх01»"). accept_rereading takes it as it takes Latin words read whole.
bool reads_latin_twins(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known);
// Classic words [classicFrom, classicTo) of a span read as the reader's words [readFrom, readTo).
struct WordStretch {
    size_t classicFrom = 0, classicTo = 0, readFrom = 0, readTo = 0;
};
// The stretches of a reading of a Greek or Cyrillic span, refused as a whole, that are taken
// alone in the classic words' place: where the reading has as many words as the classic stretch
// it reads otherwise, word for word each run of Latin words over classic ones, else the stretch
// whole; each Latin words with a letter the line's alphabet has no form of, none of the classic
// words under it a word of that alphabet (digits or marks among its letters, or letters of the
// alphabet that `known`, the page's lexicon, does not know: "ρι." for "apt."), and the reader
// confident on the stretch's own characters (on the mean, and each better than a guess),
// whatever it read elsewhere on the line. A word beside such a run over a word `known` knows is
// of the run where the reader reads the twins the classic word holds and a letter the line's
// alphabet has no form of in another's place ("user ID" over "υ5 ΙΟ").
std::vector<WordStretch> latin_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The stretches of a reading of a span, refused as a whole, that mend letters the classic engine
// broke into pieces, taken alone in the classic words' place: one to three classic words, not all
// known to `known` (the page's lexicon), with a mark or digit between their letters ("DIREC'I''ORY.",
// "NUM' EROs", "ina.[ ktiverat."), read as no more words with no such character, whose letters are
// the classic ones without the pieces (accents aside: the templates read an accent they have no
// shape of as a mark), or words `known` knows that keep two thirds of the classic letters (a
// compound: each part it changed), or one word whose pieces alone (and a letter beside them) it
// read as letters, the letters around them the same ("Ren1ove" for "Remove"); or a word and a
// lone stroke after it read as the word with its number 1 ("FILE I" for FILE1), and a note's
// number 1 after a word's period or capitals that the classic shapes read as a stroke letter or
// a quote ("radnummer. t", "secundario.I", "RÉPI"). The reader confident on the stretch's own
// characters, whatever it read elsewhere on the line.
std::vector<WordStretch> mended_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The single words of a reading of a span, refused as a whole for its other words, that are taken
// alone in the classic words' place: a word of letters (four or more) that `known`, the page's
// lexicon, knows, over one to three classic words (`classic`, in the image's pixels) whose
// middles lie in its columns and whose columns agree with its own (three quarters of those
// either covers), that are no word it knows, their pieces run together; the letters alike
// (two thirds kept), or of pieces, all their letters kept and at least half the reader's, the
// rest the ones the classic engine lost between them ("veri ca e" for "verificatie": a joined
// fi or ti it could not cut); and the reader's word likely on the mean and each character
// better than a guess. The classic engine's reading of a word the lexicon does not know, where
// the reader reads one it knows, is most often the classic engine's own fault.
std::vector<WordStretch> lexicon_words_alone(const std::vector<ClassicWordBox>& classic, const RnnReading& reading,
    const std::function<bool(const std::u16string&)>& known);









// A short tight picture (a line cut from a book's page, a label) is one text line whatever page
// analysis made of it: no line at all, or the line cut into several lines or zones, each a few
// words. Such a picture is read whole by the recurrent reader, with its own margins, as its
// training lines were, rather than piece by piece from the classic boxes.
struct PictureShape {
    int width = 0, height = 0, resolution = 300; // the page, working pixels
    int inkWidth = 0, inkHeight = 0;             // the box of its black pixels
    int lines = 0;                               // the text lines page analysis found
    int tallestLine = 0;                         // the tallest of their boxes
};
bool is_line_picture(const PictureShape& s);

// Whether the whole picture's reading replaces the classic lines: by the lexicon first (no fewer
// known words, and more of them wins); where it cannot tell (old spelling, names, another
// alphabet mixed in, no classic line at all), by the reader's mean character probability.
// A classic line its own weights doubt (average weight above 50 a character) is taken over more
// readily: with as many known words at a lower probability, against more known words only
// with a confident one.
bool accept_line_picture_reading(const AcceptanceInput& in);

// A whole reading of a one-line picture that needs no classic reading to be judged against: the
// reader's mean character probability as high as the acceptance asks over a doubted classic
// line (0.6), and no word spelled apart.
bool stands_without_classic_reading(const AcceptanceInput& in);

// The band of ink rows of a picture (grey, one byte a pixel, rows packed) that holds one text
// line, its first and last rows: rows with a tenth of the inkiest row's ink, runs no further
// apart than an eighth of the tallest one taken as one (capitals and small letters), no other run
// half as tall (another line), the picture at most four bands tall and the ink twice as wide;
// none (0 rows) when it is not such a picture.
struct LineBand {
    int first = 0, last = -1;
    int rows() const { return last - first + 1; }
};
// A picture given as one line (given_as_line) may be of any height and length, its band five
// rows tall at least.
LineBand line_picture_rows(const uint8_t* grey, int width, int height, bool given_as_line = false);
// The ink joined to the picture's bottom row that lies wholly below the band, at most a quarter of
// its height: the tips of the next line's letters where the picture was cut from its page (a
// line's own descenders hang from its letters). One flag a pixel.
std::vector<bool> neighbour_edge_ink(const uint8_t* grey, int width, int height, const LineBand& band);
// The neighbouring lines' fragments at the picture's top and foot, flagged in `edge` (one flag a
// pixel): past the row of least darkness between the line's band and the edge, where the rows
// darken again toward the edge over much of the line's length, the rows that the dark grey joined
// to the edge row spans (the line above's descenders, the next line's tops, joined to the line's
// own descenders or apart, with their blurred rims), measured under the picture's `paper` tone.
// The line's own ink there stays: a mark apart at the top (an accent), what reaches past the row
// from the band at the foot (a descender, a comma's tail).
void mark_neighbour_lines(const uint8_t* grey, int width, int height, uint8_t paper, std::vector<bool>& edge);


// Where a line picture's tones put the model's fixed threshold wrong (faint grey print whose ink
// lies above it; a camera's dark or shadowed paper below it), a grey of the picture in which that
// threshold is the picture's own cut: the paper's tone per stretch of columns three picture
// heights wide, ink what lies deeper below it than half the depth of the picture's darkest
// hundredth.
// Empty where the fixed threshold lies well between ink and paper all along the line (clean
// print), or the picture holds no ink to speak of.
std::vector<uint8_t> tone_measure(const uint8_t* grey, int width, int height);

// A picture of one text line (grey, one byte a pixel, rows packed) made the line image the reader
// reads: its band of ink (line_picture_rows) without the neighbouring lines' fragments at its top
// and foot (neighbour_edge_ink, mark_neighbour_lines), the ink box grown by half its height on
// every side, the picture's paper past its edges. False when the
// picture is not one line (given_as_line: its caller knows it is one, so any margin and any
// length are a line's, but not ink to every edge of it) or has no ink at the model's level.
// `whole`: the whole picture instead, its own margins as the training tool reads a line picture
// (the neighbours' fragments still made paper). `origin`: where the image's pixel (0, 0) lies in the
// picture.
bool line_picture_image(const uint8_t* grey, int width, int height, int resolution, bool given_as_line,
                        LineImage& img, bool whole = false, std::pair<int, int>* origin = nullptr);
// A line image twice as wide and tall at twice the resolution, each pixel's grey the linear
// blend of the four nearest of the image's (its centre between them), the bits its ink at the
// model's level.
LineImage line_image_enlarged_twice(const LineImage& image);
// What a line read alone knows of its languages: the words their lexicons hold and the letters
// they write, which the marks the ink shows over letters are settled by (settle_marks_by_words).
struct LineWords {
    std::function<bool(const std::u16string&)> known;
    std::function<bool(char16_t)> writes;
};
// That line image read and its reading settled against its ink (commas, colons, dashes, periods,
// quotes, the long s) as the page road settles a line's, and with `words` its letters' marks
// (settle_marks_by_words): false when it is not one line or reads as none. The reader may throw.
bool read_line_picture(LineReader& reader, const uint8_t* grey, int width, int height, int resolution,
                       bool given_as_line, RnnReading& reading, const LineWords* words = nullptr);
// Where a line picture too long for the reader to read whole (over 250 of its band's heights) is
// cut: the end column (one past) of each stretch, the last the picture's width; each stretch at most
// 200 bands long, cut at the middle of the widest run of columns without ink 100 to 200 bands
// from the last cut, else at the column of least ink.
std::vector<int> line_stretch_ends(const uint8_t* grey, int width, int height, int bandRows);
// Such a line read stretch by stretch as read_line_picture reads a line, the stretches' words in a row,
// their boxes in the picture's pixels.
bool read_line_picture_in_stretches(LineReader& reader, const uint8_t* grey, int width, int height, int resolution,
                                 bool given_as_line, int bandRows, RnnReading& reading, const LineWords* words);
// The marks over a line's letters settled as the page road settles them once the lexicon may be
// asked: a mark the reader lost put back where the ink shows it, its shape told, and the word with
// it is known (put_back_lost_marks, the words as read counting as known: "È", "MÅL" read "E", "MAL"), an i under an accent's stroke made the
// accented i (settle_leaning_i_marks: "capítulo" read "capitulo"), a ring or two dots over an a
// told apart (settle_ring_marks). The count of words changed.
int settle_marks_by_words(RnnReading& reading, const LineImage& image, const LineWords& words);
// The words and letters of the languages set on the engine, through its lexicons (a word set in
// capitals or capitalised known as its small letters spell it); none (no `known`) without languages.
LineWords line_words_of(roviv_engine* engine);
// A picture of one text line (grey, one byte a pixel, rows packed), read whole before the classic
// engine reads it: 1 and the reading's text (look-alike letters folded) when it stands without the
// classic reading; 0 when the picture is not one line or the classic reading is to judge it (the
// page road then reads it as usual). The reader may throw.
int read_line_picture_first(const VekError* error, LineReader& reader, const void* lexicon, const uint8_t* grey,
                            int width, int height, int resolution, std::u16string& text);

// The marks of a re-read line's reading mended by their ink in the line's picture, in order:
// periods, colons, commas, raised ones, dotted hyphens and dashes settled, strokes read as marks
// dropped, the periods, commas and quoted hyphens the reader passed over put back, short en dashes
// made hyphens. `following` is the text after the reading on its line.
void settle_reread_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& following);







struct RereadingCounts {
    int lines = 0, linesRead = 0, linesReplaced = 0;
    int words = 0, wordsRead = 0, wordsReplaced = 0;
    int zoneLines = 0, zoneLinesReplaced = 0; // the zone road's model lines set against a classic line
    int secondViews = 0, secondViewsWon = 0; // refused unsure spans read in a second view; those it read better
    int secondViewsTaken = 0; // of those, the ones whose second reading the acceptance took
    // Of a reader with a receipt model: the sample's lines read with both, those the receipt model
    // read surer, and whether the page was then read with it.
    int modelSample = 0, modelSampleSurer = 0;
    double modelSampleGain = 0; // the receipt model's mean probability less the general one's, a line
    bool receiptModel = false;
    // The page's lines measured for the look of receipt print, their look together
    // (lines_print_look), and whether that look alone chose the receipt model (no line then read
    // twice).
    int printLookLines = 0;
    double printLookLogOdds = 0;
    double printLookSpan = 0; // the page width those lines span, in line heights
    bool receiptPrintLook = false;
    int linesSure = 0; // of the lines read on such a page, those whose one reading stood as read
};


// A line of a text zone as the line model's page segmentor cut and read it: its box on the page
// and its reading, the boxes of its words and characters in page pixels.
struct ZoneLine {
    vek_rect rect;
    RnnReading reading;
};

// Reads a text zone whole with the line model.
class ZoneReader
{
public:
    virtual ~ZoneReader() = default;
    // 0 and the zone's lines in reading order, or a negative status (the classic lines are then
    // kept). `wanted`: the boxes of the classic words a model line may stand for; a line that
    // comes near none stands for no classic line, and may be left out unread. May throw.
    virtual int read(int zone, const std::vector<vek_rect>& wanted, std::vector<ZoneLine>& out) = 0;
};

// For each model line of a zone (the boxes of its words), the classic line of the zone it stands
// for (the boxes of its words), or -1. The two stand for each other when more than half the words
// of each have their middle inside a word of the other, and neither does so with another line of
// the other reading: a model line over two classic lines (or two over one) cut the text
// otherwise, and its reading cannot take the place of one classic line's. Words, not line boxes:
// the box of a turned line runs over its neighbours' rows.
using WordBoxes = std::vector<vek_rect>;
// The model's text, spaces aside, is the classic one with characters cut from its start or end,
// whatever they are: the line model's segmentor cuts a zone's lines tight and loses the marks at
// their ends (a list's dash, a sentence's period or comma) that the lexicon cannot see, so such
// a model line never takes a classic line's place.
bool cut_from_classic_text(const std::u16string& classic, const std::u16string& model);
std::vector<int> match_zone_lines(const std::vector<WordBoxes>& classic, const std::vector<WordBoxes>& model);

// Readings of line pictures already made (the page's widening sample, each line read both
// ways; the model sample, each line read by both models), so that a picture read again gets the
// reading made of it instead of a second read: the reader's reading is its picture's alone. A
// picture must equal the kept one in every field, and be read by the same model.
bool same_picture(const LineImage& a, const LineImage& b);
class KeptReadings
{
public:
    // `model`: the reader's model that read it (-1: whichever the reader had in use); `view`: the
    // network's output of that reading, where it was asked.
    void keep(const LineImage& picture, const RnnReading& reading, int model = -1, const LineActivations* view = nullptr);
    // The reading kept of a picture the same as `picture`, read by `model`, into `out` (and its
    // output into `view` where asked: then only a reading kept with its output), no longer kept;
    // false when there is none.
    bool take(const LineImage& picture, RnnReading& out, int model = -1, LineActivations* view = nullptr);

private:
    struct Kept {
        LineImage picture;
        RnnReading reading;
        int model = -1;
        bool viewKept = false;
        LineActivations view;
    };
    std::mutex mutex_;
    std::vector<Kept> kept_;
};

// Whether the widening sample reads a condensed face: every line read surer widened (`widened`,
// the mean probability of line i read widened; none when it cannot be read) than as it is
// (`asIs`) but at most one in five, and on the mean by WIDENING_SURER at least. The widened
// readings (of `columns` columns a line) are asked for only as long as the answer can still be
// yes, the answer the same in whatever order they come.
bool sample_reads_condensed(const std::vector<double>& asIs, const std::vector<int>& columns,
    const std::function<std::optional<double>(size_t)>& widened);

// The letters `settled` reads other than `before` (the same words, one character a blob:
// `blobsOf[k][i]` the blob of word k's character i) written into their blobs, where the blob
// still reads as `before` does and the character keeps its length. A word given more or fewer
// characters, or a reading with words added or dropped, is left as it was.
void write_settled_letters(const RnnReading& before, const RnnReading& settled,
    const std::vector<std::vector<int>>& blobsOf, BlobList& blobs);

class RereadingDebug;

struct RuleInput;
struct RuleTableAccess;

class PosprocessWithROVIV
{
    // The rule table's adapters read the step's lists and lexicon as its own stages do.
    friend struct RuleInput;
    friend struct RuleTableAccess;

public:
    // Throws a common::KitError on a work depth outside [0, 100] and not 1000, and when readers
    // for the threads cannot be made.
    PosprocessWithROVIV(const VekError* error, LineReader& reader, stt_param* param, stt_image& image,
                        stt_imcolor& grey, ZoneList& zones, CellList& cells, LineList& lines, WordList& words,
                        BlobList& blobs, int workDepth, int nbThreads);
    ~PosprocessWithROVIV();
    PosprocessWithROVIV(const PosprocessWithROVIV&) = delete;
    PosprocessWithROVIV& operator=(const PosprocessWithROVIV&) = delete;

    // Both phases; a failure in any task (the caller's or a pool thread's) leaves as the first
    // exception raised, after every task has finished.
    int run(common::ProgressMonitor& monitor);
    const RereadingCounts& counts() const { return counts_; }
    // The zone road: after the phases, every text zone is read whole by `zones` and each model
    // line takes the place of the classic line it stands for where the acceptance test finds it
    // more probable; a line the phases wrote a reading into keeps it. Not owned.
    void read_zones_first(ZoneReader* zones) { zoneReader_ = zones; }

    // The black part of a page bitmap read as one recurrent line with the step's own reader: a
    // new text zone holding one new line with the reading's words and characters (their texts;
    // no boxes, no scores). 0; -1 when an element cannot be added; -2 when the engine could not
    // read the image (the new zone then has no line). Failures are reported through the logger.
    int recognize_whole_image_as_one_line(const stt_image& page) const;
    // Zone `zone` (whose record is `zoneRecord`) becomes a text zone whose only line is a new,
    // empty one (its index and record handed out); the zone's rectangle of `image` (one bit a
    // pixel) is read as one line into the caller's `result`, to be walked by the caller.
    // 0; -1 when the line cannot be added (`result` is then deleted and the zone untouched); -2
    // when nothing could be read (reported; `result` stays the caller's, without a reading).
    int recognize_whole_zone_as_one_line(roviv_ocr_result* result, int zone, line** newLine, stt_zone& zoneRecord,
                                         int& newIndex, const common::BasicImage& image) const;

private:
    struct Pool;
    struct Span {
        int first = -1, stop = -1; // image range: first word, stop word (-1: to the line's end)
        int before = -1, after = -1;
        int line = -1;
        int oldWords = -1; // -1: the whole line
        bool reverse = false;
        std::u16string classic;
        std::u16string following; // the classic word after the image's range (the next line's first)
        double averageWeight = 0;
        bool marksOfLetters = false; // see marks_of_letter_height
        int classicWords = 1;
        bool leftContext = false, rightContext = false; // a trusted word read each side of the group
        bool isLine = false;
        bool lowQuoteOpen = false; // a quotation opened with „ on the lines before runs into this one
        bool needsKnown = false; // see TextElemConfidenceInfos::unknownOnly
        int twinWord = -1; // see TextElemConfidenceInfos::twinOnly: the word whose twin is looked for
        int capitalWord = -1; // the span's one word, doubted for capital_inside_sentence
        bool receiptRoad = false; // a whole line of a page told receipt print: see take_sure_reading
        std::string debugFolder; // the element's debug folder when the debug output is on
    };

    void compute_and_set_depth_parameters(int workDepth);
    bool reread_line_picture();
    void finish();
    bool line_picture_image(LineImage& image, int& originX, int& originY);
    int new_text_zone_line(const vek_rect& rect);
    void clear_line(int l);
    int line_height(int l) const;
    void fit_line_box(int l);
    void build_blob_properties();
    void note_joined_ink();
    void lines_of_text_zones(const std::function<void(int zone, int line)>& f);
    // Each blob of a line's words in reading order, then `wordEnd` after each word's last.
    void blobs_of_line(int l, const std::function<void(int w, int b)>& blob,
                       const std::function<void(int w)>& wordEnd = {});
    // The height of a line's tallest word box: a word is short enough that a skewed page's rise
    // along it stays small, where the line's box grows by the rise along the whole line.
    int tallest_word_height(int l) const;
    // The median tallest_word_height of the text lines that hold words.
    int median_tallest_word_height();
    bool score_line(int l, double& r1, double& r2, double& average, std::u16string& text, int& nwords);
    void choose_zone_readings();
    // The classic line `l` whole as a span, its text, weight and words from the classic scores;
    // false when the line has no word.
    bool whole_line_span(int l, Span& s);
    // A reading of span `s` (its boxes from `originX/Y`) written into the lists in the classic
    // reading's place when the acceptance test finds it more probable; whether it was. With the
    // debug output on, the picture read (null: none) and the decision are written.
    bool take_reading(
        const Span& s, RnnReading& reading, int originX, int originY, const LineImage* image, bool readAgain = false);
    // The steps of take_reading, in its order. Before the acceptance test: the reading mended by
    // its ink, the lexicon and the classic text, then what the test weighs (`pointJoined`: a point
    // joined to its figure, which the lexicon cannot judge).
    void settle_reading_before_judgement(const Span& s, RnnReading& reading, const LineImage* image);
    AcceptanceInput judged_input(
        const Span& s, const RnnReading& reading, const LineImage* image, bool readAgain, bool& pointJoined);
    // Once accepted, the reading is mended by the rules of the stages after the judgement
    // (rule_table.h). Whether its first word opens a sentence, and whether it is the tail of a
    // word broken at the line before's end:
    struct LineOpening {
        bool opensSentence = false, tailFirst = false;
    };
    LineOpening line_opening(const Span& s);
    // The rules' input for span `s`'s reading, read from `image` (null: none).
    RuleInput span_rules(const Span& s, RnnReading& reading, const LineImage* image);
    // The word-ending s's that settle_long_s tallied on span `s`'s reading, for the page's rules
    // (pageEndingS_, finalStems_).
    void note_word_ending_s(const Span& s, const RnnReading& reading, const WordEndingS& ending);
    // Line `l`'s pitch (0: proportional print).
    int line_pitch(int l);
    // The columns [x0, x1) of the span's classic blobs, word by word (reader_spacing_fits_ink).
    std::vector<std::vector<std::pair<int, int>>> span_blob_columns(const Span& s);
    // The stretches of a refused reading of span `s` that are taken alone (latin_stretches_alone)
    // written into the lists in the classic words' place, the classic words around them kept;
    // how many classic words they replaced.
    int take_stretches_alone(const Span& s, const RnnReading& reading, int originX, int originY);
    // A reading refused whole still tells what a blob the decision could not read held, where its
    // word reads as the classic one around it (reader_fill_for_reject).
    void fill_rejects_from(const Span& s, const RnnReading& reading);
    // A reading refused whole still tells of a sentence's period the classic lines dropped past
    // the line's last word: where its picture took in that lost dot (in the columns period0 ..
    // period1 - 1, LineImage::period_x0) and the reader read a period over it after the last
    // word, the classic line's last word, ending in a letter or figure, takes the period (a
    // tracked word's, set a letter's width away: "d i s p o n i b i l i ."). True when it did.
    bool put_back_lost_period(const Span& s, const RnnReading& refused, int period0, int period1);
    // The words of a refused reading's span (`words`, their texts `texts`) with a letter foreign
    // to the page's languages under a mark of one stroke take the languages' letter
    // (foreign_stroke_mark_settled), in their blob and in `texts`.
    void settle_foreign_stroke_marks(const std::vector<int>& words, std::vector<std::u16string>& texts, const void* lexicon);
    // The classic words of a span whose reading was refused, each i whose mark in the line's
    // picture (`img`, its origin at ox, oy on the page) leans as an accent's stroke taking that
    // accent where the word with it is known (settle_leaning_i_marks), and each b whose foot
    // stands open as an h's where the word with the h is known (settle_h_read_as_b_by_ink), in
    // their blobs.
    void settle_classic_leaning_i(const Span& s, const LineImage& img, int ox, int oy);
    // The classic words of a span as a reading of one character a blob, in the line's picture
    // (`img`, its origin at ox, oy on the page), the words `leftOut` aside, given to `settle` with
    // the lexicon's look-up; the letters it changes go into their blobs. The count `settle` gives.
    int settle_classic_letters(const Span& s, const LineImage& img, int ox, int oy,
        const std::function<int(RnnReading&, const std::function<bool(const std::u16string&)>&)>& settle,
        const std::unordered_set<int>& leftOut = {});
    // On every line, in the classic words no reading was written into, each b the lexicon leaves
    // open whose foot stands open as an h's (settle_b_the_lexicon_leaves_open_by_ink), and each L
    // opening small letters whose foot curls out as an l's (settle_curled_capital_l): a line the
    // classic shapes are sure of is never re-read.
    void settle_page_twins_by_ink();
    // Whether line `l`, its classic text `text`, is read again whatever its weights and the depth;
    // `marksOfLetters` tells whether for marks as tall as letters (see marks_of_letter_height).
    bool read_again_whatever_weights(
        int l, const std::u16string& text, int pageLineHeight, const void* lexicon, bool& marksOfLetters);
    bool opens_with_drop_capital(int l);
    // The span that reads the whole line of record `r` again.
    Span span_of_line(const TextElemConfidenceInfos& r, bool marksOfLetters, int classicWords, bool lowQuoteOpen);
    // The spans chosen, record chosenAt[k] of the n the k-th, handed to the readers in order.
    void post_chosen_lines(
        const std::vector<Span>& spans, const std::vector<size_t>& chosenAt, size_t n, common::ProgressMonitor& monitor);
    void reprocess_full_lines(std::vector<int>& leftLines, common::ProgressMonitor& monitor);
    void reprocess_words(const std::vector<int>& leftLines);
    // Word `w`, k-th of line `l`: its text and whether (and how much) it is in doubt.
    std::shared_ptr<TextElemConfidenceInfos> word_doubt(int w, int l, int k, const stt_lexenv* lexicon);
    // The image range of a group of doubtful words: the group and one word on each side.
    Span span_of_group(const TextElemConfidenceInfos& g, std::unordered_map<int, std::u16string>& wordTexts,
                       bool reverse);
    void post(std::function<void()> task);
    void reread_span(const Span& span);
    // A page told receipt print is read by the receipt model a line at a time: every line of
    // `records` (the lines in the order they are handed on) becomes a whole line's span on that
    // road, `chosenAt` each span's record; none is left for the word groups but a line that opens
    // with a drop capital.
    void read_every_line_whole(const std::vector<std::shared_ptr<TextElemConfidenceInfos>>& records,
                               std::vector<Span>& spans, std::vector<size_t>& chosenAt, std::vector<int>& leftLines,
                               const std::function<Span(const TextElemConfidenceInfos&)>& spanOf);
    // On a page told receipt print, a line the receipt model read sure of in its first view (its
    // picture cut as the model's training lines were) stands as read: no acceptance test, second
    // view, words read alone or rules. False where the reader was unsure, for the usual road.
    bool take_sure_reading(const Span& s, const RnnReading& reading, int ox, int oy, const LineImage* image);
    // A taken reading linked into the span's line in place of its classic words, and logged.
    bool write_reading(const Span& s, const RnnReading& reading, int ox, int oy);
    // The twin letter of the span's word `w` that the reader reads sure of it (lookalike_twin_read,
    // or small_capital_read for a capital), put in its classic blob.
    void settle_twin_letter(const Span& s, int w, const RnnReading& reading, bool capital);
    // The span's picture; `paperPercent` of its height as paper above and below (a camera's
    // picture gets its own), and at its sides too when `paperAround`. With `paperOverStrays`, the
    // grey copy holds no page ink but the line's own (paper_over_stray_ink).
    bool make_image(const Span& s, LineImage& image, int& originX, int& originY, int paperPercent,
                    bool paperAround = false, bool paperOverStrays = false);
    // The recorded blobs of every line but `line` (map_), a list a line.
    std::vector<const std::vector<VEKBlobProperties>*> other_lines_blobs(int line) const;
    // The box of the span's classic words, in pixels of the page; false when it has none. Under
    // resultsMutex_.
    bool span_words_box(const Span& s, int& x0, int& x1, int& y0, int& y1) const;
    // Where the reading of a refused span's first picture (`firstText`, its lexicons' say
    // `firstSay`, the network's output `firstView`) is unsure, the span's picture grown by half its
    // height on every side is read; its reading, where both views' outputs support it best and the
    // acceptance finds it more probable, is taken; whether it was.
    bool take_second_view(
        const Span& s, const std::u16string& firstText, double firstSay, const LineActivations& firstView);
    // The span's picture and its reading: 0, or -1 when there is no picture or no reading. With
    // `firstView`, the network's output for the reading (none where the reader cannot tell it).
    int read_span(const Span& s, int paperPercent, LineImage& image, RnnReading& reading, int& originX, int& originY,
                  bool paperAround = false, LineActivations* firstView = nullptr);
    // A lone word of small letters (a table's cell), framed tight at its sides too, is read as
    // capitals and brackets ("VЛV)" for "или"): refused twice, it is read once more with paper all
    // round it, and taken as one word only (the paper spaces out a long word's letters).
    bool take_lone_word_read_with_paper_around(const Span& s);
    // The widening the page's lines are read at: the first lines to be read again read as they
    // are and widened, and widened where that makes clearly more of their words known.
    double page_widening(const std::vector<Span>& spans);
    // Of a reader with a receipt model: the model the page's lines are read with, the receipt
    // model where the print's look over `everyLine` (all the page's lines) is a receipt's, or
    // where it reads most of a sample of the lines chosen (`spans`) surer than the general one;
    // the general model where fewer than LEAST_MODEL_SAMPLE_LINES lines are chosen.
    void choose_page_model(const std::vector<Span>& spans, const std::vector<Span>& everyLine);
    // Whether the ink of the page's lines looks like receipt print, the measures noted in counts_.
    bool tell_print_look(const std::vector<Span>& everyLine);
    // One line of the widening sample read at `widening` from its picture `img` (made first when
    // empty), the reading kept for the line's later reading; false when the line cannot be read.
    bool sample_reading(const Span& s, double widening, LineImage& img, RnnReading& reading);
    // The width a letter of the span's classic words takes, in shares of their height.
    double letter_width_share(const Span& s);
    // The ink of the page rectangle x0..x1, y0..y1 that no text line's classic blob holds, in
    // pieces the size of a letter that cross the rectangle's middle row, put into the image
    // (whose top left is the page's originX, originY).
    void add_unclaimed_ink(LineImage& image, int x0, int x1, int y0, int y1, int originX, int originY,
                           const PageInk& page_bit) const;
    // The page's master language opens and closes quotations with ” (vek_dec_has_right_quotation_marks).
    bool right_quotation_marks() const;
    // The page's master language opens quotations with „ (vek_dec_has_quotation_mark_low).
    bool low_quotation_marks() const;
    // And closes them with “ (German, Czech, Russian, …), where Dutch, Polish or Hungarian close
    // them with ”.
    bool low_quotations_close_left() const;
    // The alphabet of the page's master language, unknown without a lexicon.
    common::AlphabetE page_alphabet() const;
    // The page's ink, reversed for a line in reverse video.
    PageInk page_ink(bool reverse) const;
    // Line `l`'s words hold ink of another line joined to it, or letter-sized ink no text line's
    // classic blob holds (see unclaimed_pieces), or a period no blob holds follows its last word
    // (see grow_over_unclaimed_ink).
    bool holds_lost_ink(int l);
    // The columns a line's ink may take: its zone's, its cell's in a table; the page's when that
    // has no box.
    std::pair<int, int> line_bounds(int line) const;
    // The classic words of an image's range with their boxes in the image's pixels.
    std::vector<ClassicWordBox> classic_word_boxes(int first, int stop, int originX, int originY);
    LineReader* take_reader();
    void give_back(LineReader* reader);
    // A reader of the pool for one scope, given back on every way out of it.
    class BorrowedReader
    {
    public:
        explicit BorrowedReader(PosprocessWithROVIV& owner) : owner_(owner), reader_(owner.take_reader()) {}
        ~BorrowedReader() { owner_.give_back(reader_); }
        BorrowedReader(const BorrowedReader&) = delete;
        BorrowedReader& operator=(const BorrowedReader&) = delete;
        LineReader* operator->() const { return reader_; }
        LineReader& operator*() const { return *reader_; }

    private:
        PosprocessWithROVIV& owner_;
        LineReader* reader_;
    };
    void log_replacement(bool isLine, const std::u16string& classic, const std::u16string& recurrent);
    // A word holding a drop capital: no picture takes it (its capital is lines tall).
    bool holds_drop_capital(int w);
    int previous_word_id(int w);
    int next_word_id(int w);
    std::u16string word_text(int w);
    // The classic text whose letters tell span `s`'s alphabet (AcceptanceInput::reference): its
    // own, else, where it tells none, its whole line's when that is Greek or Cyrillic.
    std::u16string alphabet_reference(const Span& s);
    // Each line's first word as the classic engine read it, noted before any task runs, so that
    // what a rule sees of the next line does not hang on which task ran first.
    void note_first_words();
    // Each classic quote at a word's edge (a tick read as ' or ", high on its word) whose ink on
    // the page curls (curly_quote_of_mark) takes that curly quote: the classic templates read
    // each tick of a curly double quote as a straight one, and the decision, which joins two of
    // them, has no page to tell their curl by. Before any task runs, so that every line, read
    // again or not, is judged with it.
    void curl_classic_quotes();
    // The page's periods' and commas' heights (PageStops) from the classic blobs.
    PageStops page_stops();
    // Each word's one mark the decision could not read, as wide as a letter of the word, takes
    // the letter unread_letter_fill finds. Once every task has ended: the reader judges the word
    // with its mark unread, as a doubtful word (a letter the lexicon fits tells nothing of the
    // word's other letters), and the lexicon fills only what the reader left.
    void fill_unread_letters();
    // The brackets of each text zone that mismatched_bracket_mends finds, once every task has
    // ended (a pair may open on one line and close on the next).
    void mend_bracket_pairs();
    // The page's rings after numbers that are ordinal indicators, once its words are final
    // (vek_dec_ordinal_rings).
    void settle_ordinal_rings();
    // Every long s of the page's words made round where the word-ending s's of the lines read
    // again (pageEndingS_) show a face that draws every s long: a line whose words end in no s
    // cannot tell it by itself, and the long s never ends a word in any spelling that writes it.
    // Once every task has ended.
    void settle_page_long_s();
    // On a page whose print sets no long s (sets_no_long_s), each long s read made the letter meant.
    void settle_long_s_of_roman_page();
    // The page's words as decided, each with its line and the blob and unit of each character.
    struct PageWord {
        int line;
        std::u16string text;
        std::vector<std::pair<int, int>> units;
    };
    std::vector<PageWord> page_words(); // under resultsMutex_
    // The word-ending stems that lines read again left undecided (finalStems_), each made a ß where
    // the page's word-ending s's (pageEndingS_) show a face that ends its words with the round s
    // (as many round as stems at least, and not draws_every_s_long) and the lexicon knows the word
    // so spelled: a blackletter's ß, which the reader takes for an s. Once every task has ended.
    void settle_page_final_stems();
    // The hooked l's that lines read again left to the page (hookedLs_), each made a long s in
    // its word, as it was linked into its line, where the page's words show a print that sets the
    // long s: long s's in three words at least, and not sets_no_long_s. Once every task has ended.
    void settle_page_hooked_ls();
    // Each word broken at a line's end and carried on to the next line of its column, its letters
    // settled as one word's (settle_broken_word_lookalikes). Once every task has ended: the lines
    // are read apart, and each saw only its own part.
    void settle_page_broken_lookalikes();
    // The page's straight double marks that straight_double_quote_mends finds, in a language that
    // prints its own marks (Swedish ”…”, the low „ and its closing mark). Once every task has ended:
    // the lines left to the classic reading show no curly mark of their own.
    void settle_page_straight_quotes();
    // Each range's hyphen the classic shapes read for an en dash as long as one (hyphen_of_range).
    // Once every task has ended.
    void settle_page_range_dashes();
    // Each word's last letter r read with an apostrophe from its one blob ("der'" for "der", the
    // flag of a blackletter r cut off its stem) made the r alone where the lexicon knows the word
    // without the mark: the mark's ink is the letter's. Once every task has ended: the reader
    // reads the r whole where it reads the word again.
    void drop_letter_flags_read_as_apostrophes();
    std::u16string first_word_after_line(int l) const;
    // The page's lexicons (null when the engine has none); read under lexiconMutex_.
    const void* lexicon_set() const { return param_ && param_->context ? param_->context->lexicon_set : nullptr; }

    const VekError* error_;
    LineReader& reader_;
    stt_param* param_;
    stt_image& image_;
    stt_imcolor& grey_;
    ZoneList& zones_;
    CellList& cells_;
    LineList& lines_;
    WordList& words_;
    BlobList& blobs_;
    double depthRatio_ = 0;
    double widening_ = 1.0; // of every line image read (page_widening), set before any is read
    KeptReadings sampleReadings_; // the widening sample's readings (page_widening)
    KeptReadings modelSampleReadings_; // the model sample's readings with their outputs (choose_page_model)
    bool reprocessAll_ = false;
    int nbThreads_ = 1;
    // Owned by the step and shared with every task, so that no task outlives what it reads.
    std::shared_ptr<const BlobPropertyMap> map_;
    JoinedInk joinedInk_; // from the classic blobs, before any task runs
    std::vector<vek_rect> claimed_; // the boxes of map_'s blobs
    NewRecords made_; // the new words and blobs, under resultsMutex_
    std::mutex enginePoolMutex_;
    std::vector<std::unique_ptr<LineReader>> clones_;
    std::vector<LineReader*> freeReaders_; // the caller's reader and the clones not in use
    std::mutex lexiconMutex_;
    std::shared_mutex resultsMutex_;
    std::mutex countsMutex_;
    RereadingCounts counts_;
    WordEndingS pageEndingS_; // the word-ending s's of the lines read again, under countsMutex_
    // A hooked l left to the page: its line, its word as read, its place in the word's text.
    struct PageHookedL {
        int line;
        std::u16string word;
        size_t at;
    };
    std::vector<PageHookedL> hookedLs_; // under countsMutex_
    std::vector<PageHookedL> finalStems_; // the same of settle_long_s's undecided s's, under countsMutex_
    std::unordered_map<int, std::u16string> firstWords_; // by line, see note_first_words
    int pageWordHeight_ = 0; // median_tallest_word_height, noted before any task runs
    PageStops pageStops_; // page_stops, noted before any task runs
    std::unique_ptr<RereadingDebug> debug_; // null unless the run's debug switch is on
    ZoneReader* zoneReader_ = nullptr;
    std::unordered_set<int> rereadLines_; // lines the phases wrote a reading into, under countsMutex_
    std::unique_ptr<Pool> pool_; // last: joined first
};

// The engine step of the stage table: throws a common::KitError (or the reader's exception) on
// failure.
void vek_roviv_lines(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* image,
                     stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                     BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads);

// The zone road's step of the stage table: the lines re-read as by vek_roviv_lines up to the work
// depth (none at 0), then every text zone read whole by the engine's line model (`sides`: the
// zones' outlines), each model line in the place of the classic line it stands for, among those
// the re-reading kept, where the acceptance test finds it more probable. Throws like
// vek_roviv_lines.
void vek_roviv_zones(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* image,
                     stt_imcolor* grey, ZoneList* zones, SideList* sides, CellList* cells, LineList* lines,
                     WordList* words, BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads);

// The zone road's step over any readers (tests); returns what it read and replaced.
RereadingCounts choose_zone_lines(const VekError* error, LineReader& reader, ZoneReader& zoneReader, stt_param* param,
                                  stt_image* image, stt_imcolor* grey, ZoneList* zones, CellList* cells,
                                  LineList* lines, WordList* words, BlobList* blobs, int workDepth,
                                  common::ProgressMonitor* monitor, int threads);

// The step over any reader (tests); returns what it read and replaced.
RereadingCounts reread_page(const VekError* error, LineReader& reader, stt_param* param, stt_image* image,
                            stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                            BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads);

// The counts of the last step run in this process (the tools print them).
RereadingCounts last_counts();

} // namespace rereading
