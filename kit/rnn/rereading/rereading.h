// Re-reading of the classic engine's doubtful lines and words with the recurrent line reader:
// the classic weights score every line and word, the worst (up to the work depth) are cut out
// of the page as images of their own blobs, read again, and a reading that the acceptance test
// finds more probable than the classic one is written into the engine's lists in its place.
//
// The recurrent reader is reached through LineReader, so that the lists' side (scoring, image
// building, linking) does not depend on how a reading is obtained; RovivLineReader is the one
// over the module's roviv_ engines.
#pragma once

#include "text/LookAlikes.h"
#include "vek_page_records.h"
#include "vek_run_records.h"

#include <array>
#include <atomic>
#include <climits>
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
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VekError;
struct roviv_engine;
struct roviv_ocr_result;
struct stt_al;
struct stt_lexenv;
struct VekStages;
struct VekRecurrentReader;

namespace common
{
class BasicImage;
class ProgressMonitor;
}

namespace rereading
{

// ---- What a recurrent reading of one line image gives -------------------------------------------

// Boxes in pixels of the image read (left, right, top, bottom), already truncated toward zero.
struct RnnBox {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct RnnChar {
    std::u16string text; // at most 31 units, each the low 16 bits of the reader's character
    RnnBox box;
    double proba = 0; // the reader's local probability
    bool italic = false, bold = false, dropcap = false;
};

struct RnnWord {
    std::vector<RnnChar> chars;
    RnnBox box;
    bool in_dictionary = false;

    // The word's letters in a row: a character of the reader holds one letter or, where it read
    // several on one connected blob ("AO", "fi"), all of them.
    std::u16string text() const
    {
        std::u16string t;
        for (const RnnChar& c : chars)
            t += c.text;
        return t;
    }
};

// The first line of the first text zone of the first page (only that line is written back), and
// the text, mean and least character probability over every line of that zone.
struct RnnReading {
    bool has_line = false;
    std::vector<RnnWord> words;
    std::u16string text;
    double mean_proba = 0;
    double min_proba = 1;
    int language = 255; // the reader's first language, low byte
};

// One line image: one bit a pixel, most significant first, 1 = ink; an optional grey copy of the
// same region (one byte a pixel, rows packed).
struct LineImage {
    int width = 0, height = 0, bytes_per_row = 0, resolution = 300;
    // Read as if its letters were this many times wider (a condensed face's, which the reader
    // reads best stretched to a common face's proportions): 1 for as it is.
    double widening = 1.0;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> grey;
    // The columns [period_x0, period_x1) of a period after the last word that no classic blob
    // holds, which the picture took in; none when empty.
    int period_x0 = 0, period_x1 = 0;
};

// Whether the line image's bits hold ink at (x, y); outside the image is paper.
inline bool ink_pixel(const LineImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width && y < img.height
        && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
}
// A line image's small letters' rows: its inkiest row and the rows about it holding a third of
// that row's ink at least; baseline -1 on an image without ink.
struct SmallLetterRows {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};
SmallLetterRows small_letter_rows(const LineImage& img);
// The ink pixels of row y (0 <= y < height) of a line image whose bits hold all its rows: those
// of its width, never the bits past it that fill the row's last byte or bytes.
int row_ink(const LineImage& img, int y);
// Those of its columns x0..x1 (inclusive, 0 <= x0, x1 < width).
int ink_between(const LineImage& img, int y, int x0, int x1);

// A blot of a line image's ink, its pixels connected eight ways: its box (inclusive) and pixels.
struct InkBlot {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
};
// The blots of the ink of the rows top..bottom (the rows outside them taken for paper) that reach
// into the rows from..to, in the order a walk of those rows, each left to right, first meets them.
std::vector<InkBlot> ink_blots(const LineImage& img, int top, int bottom, int from, int to);
// The ink connected eight ways to (x, y) (which counts whatever it holds) through the ink of the
// window's columns and rows that `seen` (img.width bytes a row) does not mark, each pixel marked
// as it is reached: its box and pixels.
InkBlot ink_blot_at(const LineImage& img, int x, int y, const InkBlot& window, std::vector<uint8_t>& seen);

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
// The grey copy made paper over the ink of `foreign` (the boxes of the line above's letters, in
// page pixels; the image's pixel (0, 0) is the page's (originX, originY)) that its bits do not
// hold and that comes down into the band (rows bandTop to bandBottom - 1) past its first row, and
// over that ink's blurred edge, save within a pixel of the bits' own ink: made the middle tone of
// the band's paper. Nothing without a grey copy; the bits are never touched.
struct PageInk;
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
// 1 where a pixel of the `width` x `height` mask (row by row) within `reach` pixels each way
// (the square window, cut to the mask) holds `marked`, else 0; all 0 for a mask of another size.
std::vector<uint8_t> within_reach(const std::vector<uint8_t>& mask, int width, int height, int reach, uint8_t marked);
// The line image's bits one byte a pixel (1 for ink), row by row; all paper where the bits do
// not hold its rows.
std::vector<uint8_t> ink_of_bits(const LineImage& img);

// A letter of the Latin, Greek or Cyrillic alphabets and their kin, as words are spelled with.
bool is_letter(char16_t c);
// Where the word's letters begin and end, the marks at its ends aside; and the word so cut.
std::pair<size_t, size_t> span_between_marks(const std::u16string& word);
std::u16string trimmed_of_marks(const std::u16string& word);

// The network's label probabilities over one line: frames after frames of `labels` values, the
// last the blank, the others the characters of `alphabet` in order.
struct LineActivations {
    std::vector<float> probs;
    int labels = 0;
    std::u16string alphabet;
    int frames() const { return labels > 0 ? int(probs.size() / size_t(labels)) : 0; }
};

// The log-likelihood of a text under a line's activations: the log of the sum over every
// alignment of its characters to the frames (blanks between, a character held over frames, a
// blank between two equal ones) of the product of the labels' probabilities. -infinity where
// the text holds a character the alphabet lacks or cannot fit the frames.
double ctc_log_likelihood(const LineActivations& view, const std::u16string& text);
// Of the readings of one line, the one its views support best together: the highest sum over the
// views of its log-likelihood under each, plus its own `prior` (the lexicon's say; none: 0 each).
// The first on a tie, and the first where any reading cannot be weighed under some view.
size_t best_supported_reading(const std::vector<std::u16string>& readings, const std::vector<LineActivations>& views,
    const std::vector<double>& prior = {});
// Two readings of one line, in the views' images whose pixel (0, 0) lies at `origin` in a frame
// both share (the picture's), spliced word by word: where their words differ (the runs between
// the words both read alike), each run is taken from the reading whose run raises the sum, over
// the views, of the text's log-likelihood, plus `knownLetterGain` for each letter after the
// first of a word the lexicons know under each view. From the better whole reading, a run is
// flipped to the other's where that sum rises, until none does. The boxes are those of the frame
// of the reading whose characters it mostly holds (`from`: 0 or 1; on a tie the one it started
// from); the text one blank between words, the probabilities its characters'. The first reading
// unchanged where either cannot be weighed under some view.
struct SplicedReading {
    RnnReading reading;
    size_t from = 0;
    bool mixed = false; // runs of both readings
};
// More readings than two are spliced in turn, each into what the ones before it made; `from`
// is then the index of the reading whose frame the boxes are in. Of three or more, a run's words
// one reading alone reads, where every word of the other side is read alike by two, are not
// taken where they turn a word the lexicons know into words they do not or hold more words (a
// space the others do not read): two views reading alike outvote a third's sharper output.
// With `known`, a word's say is asked of the lexicons (spliced_word_say).
using KnownWord = std::function<bool(const std::u16string&)>;
SplicedReading spliced_reading(const std::vector<const RnnReading*>& readings,
    const std::vector<std::pair<int, int>>& origin, const std::vector<LineActivations>& views,
    double knownLetterGain, const KnownWord& known = {});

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
// One word's part of it, `knownLetterGain` a letter after its first where it was read through them.
double word_lexicon_say(const RnnWord& word, double knownLetterGain);
// Its part in the splice of a line's views: where `known` knows its letters between their marks,
// `knownLetterGain` each after the first of those letters, however its view's search read it;
// else word_lexicon_say.
double spliced_word_say(const RnnWord& word, double knownLetterGain, const KnownWord& known);

class LineReader
{
public:
    virtual ~LineReader() = default;
    // 0 and the reading, or a negative status (the classic reading is then kept). May throw.
    virtual int read(const LineImage& image, RnnReading& out) = 0;
    // The label probabilities the last read gave its line; false for a reader that cannot tell
    // them (a line picture is then read in one view).
    virtual bool activations(LineActivations& /*out*/) { return false; }
    // A reader of its own for another thread; null when none can be made.
    virtual std::unique_ptr<LineReader> clone() = 0;
    // The reader's own engine and the walkers over its result holders, for the operations that
    // hand a reading on as the engine gives it; null (both) for a reader without them.
    virtual roviv_engine* engine() { return nullptr; }
    virtual const VekRecurrentReader* walkers() { return nullptr; }
    // Where the engine writes its own debug output from now on; nothing for a reader without it.
    virtual void set_debug_folder(const std::string& /*utf8*/) {}
};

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
    roviv_engine* engine_;
    bool owned_;
};

// ---- Blob properties recorded before any line changes -------------------------------------------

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

// ---- Writing a reading into the lists -----------------------------------------------------------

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
int link_reading_into_line(ListsRef lists, const BlobPropertyMap& map, const RnnReading& reading, int originX,
                           int originY, int before, int after, int lineIndex, bool reverseVideo,
                           NewRecords* made = nullptr);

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

// Whether a line's last word ends in a character read as an en dash or a tilde right after a
// letter: the hyphen of a word broken at the line's end. Heavy ink lengthens a hyphen, or runs it
// into its letter, until the reader takes it for an en dash (the classic shapes for a tilde); an
// en dash set against a word joins a range ("1990–2000") and no line breaks after it.
bool ends_in_bar_for_hyphen(const std::u16string& lastWord);
// Each line's last word so ended takes a hyphen. Returns the number changed.
int hyphens_at_line_ends(ListsRef lists);
// The reading of a line read whole, its last word so ended, takes a hyphen. Its text follows.
// Returns the number changed (0 or 1).
int hyphen_at_reading_end(RnnReading& reading);

// ---- The classic prototype of a new blob --------------------------------------------------------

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

// ---- The confidence record, classic word boxes, a reading's spaces (rereading.cpp) --------------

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
// The page columns where the reader's words part: midway between each word's box and the next's,
// the reading's image at `originX`.
std::vector<int> reader_spaces(const RnnReading& reading, int originX);
// Two words of an accepted reading joined where the first ends in an opening bracket and the ink's
// blank at the reader's space between them (`blobColumns`, the classic blobs' columns on the page;
// the reading's boxes from `originX`) is under two thirds of the middle blank at its other spaces,
// three of them at least: print sets no space after an opening bracket, and the reader takes the
// bracket's side bearing for one ("FILE( s)"). Returns how many joined.
int join_after_opening_brackets(
    RnnReading& reading, const std::vector<std::vector<std::pair<int, int>>>& blobColumns, int originX);
// A word of an accepted reading parted where a number (figures, a decimal or group mark between
// them) and a letter after it ("12V") stand across a space of the classic words (`blobColumns`,
// their blobs' columns; the reading's boxes from `originX`) twice the line's middle gap between
// letters or more: a number and its unit are set a word space apart ("12 V", "19 janv."), which
// the reader passes over where the classic engine parts them. Returns how many parted.
int part_numbers_from_units(
    RnnReading& reading, const std::vector<std::vector<std::pair<int, int>>>& blobColumns, int originX);
// A classic word of a span, its box in the pixels of the span's image.
struct ClassicWordBox {
    std::u16string text;
    RnnBox box;
};

// ---- Letters, words and the lexicon (rereading_words.cpp) ---------------------------------------

// Ordinary characters inside a word: letters, digits, ' - . and anything outside printable ASCII.
bool is_consistent_word(const std::u16string& text);
// A word of small letters, a capital first at most, three letters or more, the punctuation around
// it aside.
bool is_plain_small_word(const std::u16string& text);
// The words of a text that the run's lexicons know (weight below 255), and how many words with
// a letter it has (lone letters aside, but four or more in a row are one unknown word spelled
// apart). `lexicon` may be null: nothing is known.
struct LexiconCount {
    int known = 0;
    int words = 0;
    int spelled = 0; // of the words, those spelled apart
};
LexiconCount lexicon_count(const VekError* error, const void* lexicon, const std::u16string& text);
// Three letters or more, all capitals but a final small s: a plural of a word in capitals
// (FICHIERs, SOURCEs, URLs), which lexicon_count looks up as the word in capitals.
bool is_capitals_plural(const std::u16string& word);
// A word of capitals ending in S (punctuation around it aside) that may be such a plural: the
// classic shapes of s and S differ by their size alone, which the word's capitals around it
// decide. Doubtful: the reader sees the s beside the capitals' height.
bool has_plural_s_twin(const std::u16string& word);
// A word with both letters and digits: doubtful when the lexicon does not know it.
bool mixes_letters_and_digits(const std::u16string& text);
// The letter without its diacritic (é: e, Ç: C; a Greek small vowel without its tonos, ё: е); any
// other character is itself.
char16_t bare_letter(char16_t c);// A classic word with one letter foreign to `languages` whose mark is one stroke over it (Û, Ù, î
// A word's look-alike letters made those of its alphabet (text/LookAlikes.h).
using common::fold_look_alikes;
// A word of Greek capitals, two letters or more, without the tonos of its letters: print sets
// words in capitals without accents, and the lexicon beam, whose lexicon capitalizes its accented
// words letter by letter, reads "ΠΗΓΉ" for "ΠΗΓΗ". Any other word is kept as it is.
std::u16string drop_tonos_of_capitals(const std::u16string& word);
// The look-alike letters of old-style figures in a number made digits: in each run of letters and
// digits, the letters between two digits, all look-alikes ("1o39", "3s1"), and a run's last letters
// after its digits when all are o ("1o", "40o": a small 0). The letters a number is written with
// stay (the plural "1870s", the ordinal "1st", a page's side "619b", the format "4to"), as do
// letters before a run's first digit ("M5s", "A4"): there the word, not the number, is misread;
// unless they are small look-alikes before a run that is a number without them ("s64", "g1").
// Capitals before the digits stay ("O2").
std::u16string figures_of_number(const std::u16string& word);
// The text with its superscript figures one to three (m², 10³) written as the plain ones: the
// re-reading's rules take a raised figure from the classic text as the figure the shapes read and
// judge by its place what it is (keep_classic_raised_figures).
std::u16string with_plain_powers(std::u16string text);
// The text with each ellipsis glyph (U+2026) written as three periods: the reader spells the
// glyph's dots as periods, so a line is judged on its letters as before the classic decision
// told the glyph from three periods; keep_classic_ellipses puts the glyph back.
std::u16string with_periods_for_ellipses(const std::u16string& text);
// A word of one letter, at most a clause's marks after it ("a", "и,"): no quote, bracket or dash
// about it that would make it a name or an option, no period that would make it an abbreviation
// (p., v.), which mixed text writes in its other alphabet as often as not.
bool is_lone_letter(const std::u16string& word);
// All three over every word of a reading, its characters and its text; a lone letter's look-alike
// is folded to the line's alphabet (the reader's own gives no alphabet to one letter).
void fold_look_alikes(RnnReading& reading);
// The reading's text spelled again from its words' characters, one space between words.
void spell_from_words(RnnReading& reading);
// A rule's count of changes, the reading spelled anew from its words when it changed anything:
// what the rule runner does after each rule, for a rule that another calls.
int respelled(RnnReading& reading, int changed);
// The text spell_from_words gives the reading.
std::u16string spelled_text(const RnnReading& reading);
// Word k of the reading joined with the word after it (its characters after k's, its box taken in);
// the reading's text is not spelled again.
void join_with_next_word(RnnReading& reading, size_t k);
// Each run of the reading's words spelled apart (four lone letters at least, twice as many as
// the letter pairs between them, the last one's marks aside) made one word where `known` knows
// the letters joined (long s's round): a word set letter-spaced to fill its line, or stressed so
// ("S t a n d a r d e i n st e l l u n g"), which the reader reads letter by letter. Its text
// follows. The count of runs joined.
int join_letters_spelled_apart(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// Each run of lone letters (four at least, marks after them aside) whose whole the lexicon does
// not know, split into words where the gap between two letters is over 3/2 of the run's median
// gap, or after a letter's marks: every word of two letters or more joined where `known` knows
// them all, the small letters drawn as their capitals (v, o, s...) among two capitals or more
// made capitals. Capitals letter-spaced over a heading ("N O T A v E R R À" for "NOTA VERRÀ"): the
// reader reads them one by one, the letter gaps against the run's word gaps tell the words. The
// count of runs joined.
int join_tracked_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// `text`, as long as the word's letters, written back into its characters letter by letter:
// each character keeps its number of letters.
void set_letters(RnnWord& w, const std::u16string& text);

// ---- The tests that put a classic word or line in doubt (rereading_doubt.cpp) -------------------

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
// What the reader read for each of the classic word's marks the decision could not read, when it
// holds two or more, each between letters read (letters alone, marks around them aside): the
// one or two letters of each, where the reader's word is the read letters with them in between
// one way only, into a word `known` knows, the marks around it as the classic read them. Empty
// when none fits.
std::vector<std::u16string> reader_fills_for_rejects(const std::u16string& classic, const std::u16string& reader,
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
// A command option's name: a dash or a tilde, then one letter or mark, and at most closing
// punctuation ("-c", "~l,", "-[."). The lexicon knows its letter alone as a word, which tells
// nothing, and the classic shapes take c for e, t for l, a dash for a tilde there.
bool is_option_name(const std::u16string& word);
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

// ---- The acceptance test (rereading_acceptance.cpp) ---------------------------------------------

// The short-reading rule: a classic text of under four characters is kept when the recurrent
// text has the same characters (spaces aside) and the classic one had one per piece.
bool is_vek_string_to_be_replaced_by_rnn_string(const std::u16string& classic, const std::u16string& recurrent);
// Spaces aside, fewer letters than other characters: the classic templates' dots, quotes and
// strokes for letters a few pixels high.
bool reads_as_fragments(const std::u16string& text);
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
// The recurrent text, spaces aside, is the classic one with a letter doubled anywhere
// ("späärrnyckel" for "spärrnyckel", "xarggs" for "xargs").
bool doubles_a_letter(const std::u16string& classic, const std::u16string& recurrent);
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
};
bool accept_rereading(const AcceptanceInput& in);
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
// The letters of `text` foreign to the page's languages (common::count_letters_foreign_to: å on
// a German page) where it holds no letter of another alphabet: in a line of Greek words on a
// German page, the marked Latin letters are as often that text's, which the classic shapes,
// holding the languages' letters alone, read no better.
int misread_foreign_letters(const std::u16string& text, const std::vector<int>& languages);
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
// Each period the reading holds inside a word of one period, between two letters (a small one
// before a capital aside: Ph.D), that `known` does not know with it and knows without it (its
// number after its letters aside) dropped: the reader reads the speck of a broken or smeared
// letter as a period ("FIL.E2", "L.e"), and no word is spelled so. So is one between a letter
// and a figure ("FILE.1") where the `classic` text reads the word without it. Its text follows.
// The count dropped.
int drop_specks_read_inside_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic = {});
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
// Both words are an abbreviation of two or three capitals (a plural s and the marks around it
// aside), the recurrent one with one round capital read as another ("ID" for the classic IO,
// "CDs" for COs, "CRC" for ORO, each of its kind alike; a Greek or Cyrillic classic capital as the
// Latin one it looks like), a capital kept, the marks
// around it as the classic read them. The lexicon knows the classic spelling by its small
// letters as often as not (io, cos), which tells nothing of an abbreviation.
bool reads_abbreviation_lookalike(const std::u16string& classic, const std::u16string& recurrent);
// The word is such an abbreviation holding an O, D or Q in running text (a small letter in the
// word before or after it): the classic templates read a small face's D as an O, which the
// lexicon then knows by its small letters ("IO" for ID), so such a word the lexicon knows is
// doubtful.
bool is_round_capital_abbreviation(const std::u16string& previous, const std::u16string& word, const std::u16string& next);
// Every word the two readings differ in is such an abbreviation read otherwise
// (reads_abbreviation_lookalike) in running text, a word beside it holding a small letter: among
// capitals (a heading, a page set in small capitals) a word of three capitals is a word ("QUE"),
// which the lexicon judges.
bool reads_abbreviation_lookalikes(const std::u16string& classic, const std::u16string& recurrent);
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

// ---- Case and the letters of the page's languages (rereading_case.cpp) --------------------------

// The recurrent text is the classic one, spaces aside, with a letter of `languages` for one or
// more of its letters foreign to them (common::count_letters_foreign_to: "certifikatbegäran" for
// "certifikatbegâran" on a Swedish page), and nothing else read otherwise: the classic engine
// reads a Latin page with every Latin letter, and on a face it never saw takes a mark for
// another. accept_rereading takes it as it takes a whole d.
bool mends_foreign_letters(
    const std::u16string& classic, const std::u16string& recurrent, const std::vector<int>& languages);
// A lone letter between marks read as the capital of a small letter of its shape («S» for «s»),
// on a line mostly of small letters, whose ink tops out at the small letters' height: the
// reader, with no letter beside it in its word, loses its size. Returns how many changed.
int settle_lone_twin_capitals_by_ink(RnnReading& reading, const LineImage& image);
// Whether the reading differs from the classic words (`classic`) only where it reads a small
// letter for the classic capital of its shape (x for Х, in its own alphabet too), in words that
// hold figures, each such letter's ink topping out well below the figures' beside it: a code's
// small letters the classic templates read as capitals («ХХ01» for «xx01»), which the ink's
// height tells where the lexicon knows neither.
bool reads_small_twins_below_figures(const RnnReading& reading, const LineImage& image, const std::u16string& classic);
// Each word of the reading that is a classic word but for capitals the classic engine read as
// small letters of the same shape (и И, с С, o O) takes the classic word's small letters: the
// reader, scaling the line to its rows, loses the letters' size ("ИЛИ" for "или" beside
// capitals), which the classic engine measures against the line's baseline. So does a capital
// whose small twin has a look-alike in the classic letter's alphabet (C over с), in the reader's
// alphabet: the classic templates of a Greek or Cyrillic page hold no Latin letter. Its capitals
// of such letters are not taken: its decision makes them capitals beside capitals ("AUto",
// "SOURCES").
// Classic words matched in order, each once, a few on at most. Its text follows. Returns how many
// words changed.
int keep_classic_case(RnnReading& reading, const std::u16string& classic);
// Each word of the reading that is a classic word but for vowels the classic word reads under a
// ring (å Å ů Ů) and the reader under another mark ("länga" over "långa") takes the classic
// word's letters: the classic decision reads a ring by its ink (one piece round a hole,
// vek_dec_marks_by_their_ink), where the reader guesses a mark of about its size. A classic
// diaeresis or a bare vowel against the reader's ring stays the reader's (the ink may not have
// shown the ring's hole). Classic words matched in order, each once, a few on at most. Its text
// follows. Returns how many words changed.
int keep_classic_rings(RnnReading& reading, const std::u16string& classic);
// Each word of the reading that is a classic word known to the lexicon (`known`, its letters
// between the marks at its ends) but for capitals the classic word reads under a mark and the
// reader bare ("LAGE" under "LÄGE") takes the classic word: a capital's mark stands at the top
// of the line's picture, where the reader passes over it. A capital under a mark of one stroke
// foreign to `languages` (Û in Portuguese) is their one letter of that capital under such a mark
// (Ú): the classic shapes take one such mark for another. None is taken where they write none or
// several. Classic words matched in order, each once, a few on at most. Its text follows.
// Returns how many words changed.
int keep_classic_capital_marks(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, const std::vector<int>& languages = {});
// Each word of the reading that is a numbered name of capitals (NUM2, ÅR3: capitals and digits,
// which no lexicon judges) takes the marks the classic word reads over its capitals where the
// reader reads them bare, up to the first letter the two read otherwise (the classic shapes break
// a capital the reader reads whole: "NÛlvl2" for NÚM2), foreign marks as keep_classic_capital_marks
// settles them. Classic words matched in order, each once, a few on at most. Its text follows.
// Returns how many words changed.
int keep_classic_marks_of_numbered_capitals(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages);
// The word with its capitals after the first letter made small where each is a letter whose two
// cases are one shape (o O, s S, с С, и И) and the word holds small letters there too: the reader,
// scaling a line to its rows, reads such a letter's size wrong ("xargS", "ИЛи"), where a word
// mixes the cases of its letters only with capitals of their own shape ("OpenSSL"). Its marks
// at either end, a word of other characters than letters or of capitals alone stay as they are.
std::u16string twin_capitals_lowered(const std::u16string& word);
// Every word of the reading so (twin_capitals_lowered); its text follows. The count changed.
int lower_twin_capitals(RnnReading& reading);
// The word with each small l that stands between two capitals a capital I: the reader, scaling
// the line to its rows, takes the stroke of a word in capitals for the small letter ("FlL1"),
// which print never sets between capitals.
std::u16string strokes_between_capitals_raised(const std::u16string& word);
// Every word of the reading so (strokes_between_capitals_raised); its text follows. The count
// changed.
int raise_strokes_between_capitals(RnnReading& reading);
// Each word of the reading that is a classic word but for letters foreign to `languages`
// (common::count_letters_foreign_to) where the classic word has letters of theirs ("Båndchens"
// over "Bändchens" on a German page) takes the classic word's letters: the reader, trained on
// many languages, confuses a mark of the same shape (å ä, ő ö), which the classic shapes,
// limited to the languages' letters, tell apart. Classic words matched in order, each once, a
// few on at most. Its text follows. Returns how many words changed.
int keep_classic_letters_of_languages(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages);
// Each word of the reading with one letter foreign to `languages` (misread_foreign_letters:
// "hanterás" on a Swedish page) that `known` does not know, marks at its ends aside, takes the
// one letter of theirs of the same bare letter (a, ä, å for á) that makes a word `known` knows,
// when only one does: the reader, trained on many languages, reads a speck or a serif as another
// language's mark. Not where the `classic` line holds the word letter for letter so, its mark
// too: the classic shapes saw that mark as well, and the word is another language's, quoted
// ("dispersé" in a French quotation on a German page, though German knows "disperse"). Returns
// how many words changed.
int settle_foreign_letters_by_lexicon(RnnReading& reading, const std::vector<int>& languages,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic = {});
// Each word of the reading that mixes a letter of an alphabet none of `languages` is written in
// with letters or figures of theirs ("τ0s" on a French page), and that `known` does not know,
// takes the classic word in its place, three letters at least, all of the languages' letters,
// where `known` knows it: no word mixes two alphabets, and the classic shapes, limited to the
// languages' letters, read a shape the reader took for another alphabet's. The classic capital
// opening it is made small inside a sentence (a word before it on the line ending none) where the
// reader read a small letter there ("Tous" for tous in a unicase face, whose t is the T drawn
// small). Words paired as keep_from_paired_words pairs them.
// Returns how many words changed.
int keep_classic_word_for_mixed_alphabets(RnnReading& reading, const std::u16string& classic,
    const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known, bool tailFirst);
// on a Portuguese page) as the one letter of theirs of the same bare letter and case under a mark
// of one stroke (acute, grave, circumflex, tilde: Ú, í): the classic shapes take one such
// mark over a capital or an i for another, while the ink of a mark is there, so neither the bare
// letter nor one of two dots or a ring is meant. The letter must make the run of letters it
// stands in a word `known` knows, and only one may (a name keeps its foreign mark). Empty when
// nothing changes.
std::u16string foreign_stroke_mark_settled(
    const std::u16string& word, const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known);
// The look-alikes the recurrent reader writes as the classic shapes do, settled by the classic
// decision's own rules in the reading's words (letter by letter) and its text: brackets for
// the stroke letters of a lexicon word ("]{neas" for "líneas": the l's serif and the acute's
// slant; vek_dec_lookalike_brackets), a capital word numbered by a 1 read as ] or l (FICHERO];
// vek_dec_numbered_by_one), an i whose acute or grave accent was read for its dot ("lineas";
// vek_dec_marked_i). `lexicon` may be null: nothing changes. Returns how many words changed.
int settle_lookalikes_by_lexicon(RnnReading& reading, const void* lexicon, const uint8_t* charset);
// The decision's rules for codes and ordinals in the reading's words (letter by letter) and its
// text: a code's tilde or en dash between its parts is the hyphen and a part of capitals takes I
// for the one at its start (vek_dec_code_parts); a number before an ordinal suffix or a time's h
// takes 1 and 0 for l, I and O (vek_dec_ordinal_digits); a version's v read as the Greek nu is
// the v (vek_dec_version_v); a stroke alone after a decimal quantity is the litre's l
// (vek_dec_litre_sign) and a mark before C or F after a number the degree sign
// (vek_dec_degree_sign); an account number's country code takes I for a one (vek_dec_country_code).
// Returns how many words changed.
int settle_codes_and_ordinals(RnnReading& reading, const uint8_t* charset);
// A Roman number of the classic line (VI, XIV: an I and a letter besides, as its value is
// written) that the reader reads with a one or an l for its I ("V1") keeps the classic I: the
// reader, knowing figures beside letters, takes the stroke after a capital for the one. The
// count of words changed.
int keep_classic_roman_numbers(RnnReading& reading, const std::u16string& classic);
// A word's last letter the classic engine read as the sharp s where the reader read an s there,
// two or its ß and an s ("das", "Verzeichnis" for the classic "daß", "Verzeichniß"): the ß. Older
// print ends words in it where today's spelling, and so the lexicon the reader's beam goes
// through, writes s or ss; the classic shapes read the ß even where they read the word's other
// letters wrong. Returns how many were kept.
int keep_classic_final_sharp_s(RnnReading& reading, const std::u16string& classic);
// A word of one stroke the classic engine read as the capital I, marks around it aside ("I",
// "„I“,"; no option's "-I"), where the reader read an l, the marks the same: the I. A lone l is a word of no
// language here, and the decision reads a stroke alone as l only after a number; the reader,
// trained on words, takes the stroke for the small letter, which a sans face draws as the I.
// Returns how many were kept.
int keep_classic_lone_capital_i(RnnReading& reading, const std::u16string& classic);
// A word the reader opens with an l before an n or an m ("lncoming", "lmmettere"), where the
// classic shapes read the capital I and the rest alike: no word of the Latin alphabets opens so,
// while In and Im open many; a sans face draws the two strokes alike, the classic shapes told
// them by height. An option's letters after a hyphen stay (-lncurses). Returns how many were kept.
int keep_classic_opening_I(RnnReading& reading, const std::u16string& classic);

// ---- Look-alike letters the lexicon settles (rereading_lookalikes.cpp) --------------------------

// The Latin letters of a run of letters read mixed with Cyrillic or Greek ones ("флаr", "Бaüm",
// "Μaΐου") made the letters of that alphabet they are drawn as (the italic т, п, и, г, д and й
// as m, n, u, r, g, ü) where the run so spelled is a word `known` takes, the run as read is not,
// and the line's languages (`writes`) write that alphabet. A run beside a figure is a code's and
// stays ("SL1nи"). Returns how many words changed.
int settle_script_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(char16_t)>& writes);
// The f ligatures (fi, fl) the reader read as their f alone, in a word the lexicon does not know:
// the letter after each f put back where that makes the word (each run of its letters apart,
// "backup-faggorna") one the lexicon knows, and only one letter does ("fera" for "flera",
// "fyttal" for "flyttal"). The reader's training lines were drawn without ligatures; print sets
// them in most book faces. `known` judges a run of letters. Returns how many letters were put back.
int mend_f_ligatures(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The letters heavy ink turns into others' (an i read l, or I within a word; a Ü read O) put
// back in a run of letters the lexicon does not know, where one such letter changed, and only
// one, makes it a word it knows ("Tellgröße", "exlt", "Oberprüfen"). `known` judges a run of
// letters; `knownAsRead`, where given, judges the run as read instead (a compound of two words
// the lexicon holds may be a misreading's, "Tell|größe", and count only for the mended run).
// Returns how many words changed.
int settle_heavy_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(const std::u16string&)>& knownAsRead = nullptr);
// A word broken at a line's end, as its head (the letters before the hyphen) and its tail (the
// next line's first letters): neither part is a word the lexicon can judge alone, so the
// look-alikes settle_heavy_lookalikes puts back went unsettled in it, and a light face's l read
// i with them. Where the joined word is one `known` does not know and one such letter of either
// part changed, and only one, makes it a word it knows ("Optlo-" "nen" for "Optio-" "nen", "foi-"
// "genden" for "fol-" "genden"), that letter is changed in its part. Tells whether one was.
bool settle_broken_word_lookalikes(
    std::u16string& head, std::u16string& tail, const std::function<bool(const std::u16string&)>& known);
// An i (or an i under an accent) read for a blackletter's f put back in a run of letters the lexicon
// does not know, where one such letter made an f, and only one, makes it a word it knows ("Piad"
// for "Pfad"): where the f's bar runs into the letter before it (a P's bowl over it), its flag
// over the stem reads as the i's dot. `known` judges a run of letters. Returns how many words
// changed.
int settle_f_read_as_i(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The small f and t read one for the other in a run of letters the lexicon does not know, where
// one way of reading them again, and only one, makes it a word it knows ("aufenficati" for
// "autenticati", "aut" for "auf", "fhe" for "the"): the two differ only by the hook over the
// stem or the bar's side, which an italic's slant and a blackletter's broken strokes blur alike.
// Where no such spelling is known, a t may be the r as well, whose flag a blackletter sets at the
// t's bar ("ettorderlich" for "erforderlich"), in a run of four letters at least.
// A run holding more than three of them is left as read; `known` judges a run of letters. A word
// ending in a hyphen is left as read, and so is the first when `tailFirst` (the reading opens a
// line after one that ends in a hyphen). Returns how many words changed.
int settle_f_t_lookalikes(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// The small k read for an f in a run of letters the lexicon does not know, where reading one or
// both of its k's (two at most) as f, its f's and t's either way as settle_f_t_lookalikes does,
// makes it one word it knows and only one ("kunktioniert" for "funktioniert", "Prükwert" for
// "Prüfwert"): a blackletter's f and k share the stem and the flag at its top, and the reader,
// trained on few such faces, takes the one for the other. Halves of words broken at a line's end
// stay as settle_f_t_lookalikes leaves them. Returns how many words changed.
int settle_k_read_for_f(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// A capital of a broken face read as another of a like outline (an A as X, Z, R, Ä or a Greek Ά;
// an E as G; a small f as E) before a small letter, in a run of letters the lexicon does not know, put back
// where that, with the run's f's and t's read either way, its t's as r's and its k's as f's too
// (three such letters at most), makes one word it knows and only one ("Xntang" for "Anfang",
// "Gine" for "Eine", "Eüt" for "für"); where none does, its l's read as long s's and its E's as
// f's too ("Xnpallung" for "Anpaſſung", "XnEührungszeichen" for "Anführungszeichen"). `known`
// judges a run of letters. Returns how many words changed.
int settle_broken_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A capital inside a word of letters the lexicon does not know, before a small letter, read for a
// blackletter's ligature (the ff as an E, the fl as an A; two in a word at most), the word's
// opening capital as read or as settle_broken_capitals reads it, put back where one such spelling
// alone makes a word `known` knows, so or with the newer spelling's ss for its ß ("GEekt" for
// "Effekt", "GinAuß" for "Einfluß"). Its text follows. Returns how many words changed.
int settle_ligatures_read_as_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A capital of a broken face read as two letters (an Ü as Cl or Ul) opening a run of letters the
// lexicon does not know, before a small letter, made that capital where that, with the run's f's,
// t's and k's read as their lookalikes (three at most), makes one word it knows and only one
// ("Clbereinſtimmung" for "Übereinſtimmung"). `known` judges a run of letters. Returns how many
// words changed.
int settle_broken_capital_pairs(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// An ampersand before a small letter of its word, at its start or after its letters but not after
// a capital, made the blackletter letter the reader took it for, the capital A or the small f,
// where that (the run's f's, t's and k's read as their lookalikes, as broken_face_spelling does,
// and one long s as the f it looks like, or none) makes one word `known` knows and only one
// ("Hintergrund&ukträge" for "HintergrundAufträge", "&üt" for "für"). Three letters at least.
// Returns how many words changed.
int settle_ampersands_read_for_letters(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A run of letters as the lexicon (`known`) knows it, or else its one spelling with its f's, t's
// and k's read as a broken face's lookalikes (an f for a t, a t for an f or an r, a k for an f;
// three such letters at most) that it knows, if any.
std::optional<std::u16string> broken_face_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);
// A capital pi whose bar broke over its right stem, read as a T or a gamma and a one or an I
// ("Τ1ΗΓΗΣ" for ΠΗΓΗΣ), made the pi of the word's alphabet (Greek or Cyrillic) where the lexicon
// (`known`) knows the word so spelled and not as read. Returns how many words changed.
int settle_broken_pi(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A Greek theta whose bar small print lost, read as an omicron ("Οα" for "Θα"), put back in a run
// of letters the lexicon (`known`) does not know where that makes one word it knows, and only
// one of the run's omicrons does. Returns how many words changed.
int settle_theta_read_as_omicron(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The one spelling of a run of letters the lexicon (`known`) does not know that
// settle_broken_capitals would give it, if any.
std::optional<std::u16string> broken_capital_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);
// A character of the reader that holds one letter twice ("ss") in a box hardly wider than the
// letter alone on the line (or, a round small letter that stands nowhere alone, than the line's
// round letters), in a run of letters `known` does not know and knows with one of the two: the
// reader read one wide letter of a face it never saw twice ("repeatss." for "repeats.", "alss"
// for "als"), where two letters side by side would be near twice as wide. Two other letters in
// one character no wider than the wider of them alone, and well under the two side by side, are
// one letter read as two the same way ("sgind" for a blackletter "sind", "Сс" for a heavy "с"):
// the one `known` knows the run with stays; known with either, a letter whose two cases share a
// shape is the capital after a sentence's end and the small letter after any other word.
// Returns how many went.
int drop_letters_read_twice(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// Two narrow letters that touch put back where the reader read them as the one letter they then
// look like, in a run of letters the lexicon does not know, where one such letter so read, and
// only one, makes it a word it knows: an m for r and n ("altematieve" for "alternatieve",
// "vemietigd"), an n for r and i ("venficatie" for "verificatie"), an h for l and i ("pubhek"
// for "publiek"), these two only where the reader's character was unsure (under 0.95: the
// lexicon knows a twin of many a name, "lurid" of "lund"). In condensed faces an r's arm touches
// the letter after it and an l's foot the i, and the reader, like the classic shapes, reads the
// pair as the letter it then looks like. `known` judges a run of letters. Returns how many words
// changed.
int settle_touching_rn(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// An opening bracket between two small letters of a word, no closing bracket after it in the word,
// made an l where the run of letters then is a word `known` knows ("opmaak(etters" for
// "opmaakletters"): a script face's l leans and curves at its foot, and the reader takes it for a
// bracket, which no word holds between its letters unless it closes it ("file(s)"). Returns how
// many words changed.
int settle_brackets_read_for_l(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// An opening bracket, round or square, between a word's opening capital and its small letters
// (three at least), no closing bracket after it in the word, made an l where the word then is one
// `known` knows, or, its capital made the one other Latin capital that makes one, with that
// capital too ("D[ease" for "Please"): an old roman face's l, its foot serif spread, reads as a
// bracket, most of all beside a capital the reader misread too, and no word holds a bracket
// there unless it closes it ("A(B)"). Returns how many words changed.
int settle_brackets_read_for_l_after_capitals(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A long s (U+017F) in a run of letters that `known` does not know spelled with the round s, where
// one other letter its stem looks like in its place, h or f and only one of them, makes a word
// `known` knows ("ſär" for "här", "ſor" for "for"): a script face's h and a light face's f are a
// stem from well above the small letters, which the reader and settle_long_s take for a book's
// long s. Returns how many words changed.
int settle_long_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// The end of a run of letters that `known` does not know read as a blackletter's ß (the long s
// joined to a z) is read again: its long s alone read as an l, the z after it as an i or an s, or
// the two as an h ("mul" or "muli" for "muß", "Prozeh" for "Prozeß"), made the ß where the word
// is then one `known` knows, so or with the newer spelling's ss ("muss"), two letters before it
// at least. Returns how many words changed.
int settle_sharp_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// An l and an i inside a run of letters `known` does not know, read for a blackletter's ß (the long
// s joined to a z, as settle_sharp_s_lookalikes reads it at a word's end) that the older spelling
// sets inside a word ("palite" for "paßte"): made the ß where the run is then one `known` knows, so
// or with the newer spelling's ss, at one place alone. For a German page's words alone. Returns how
// many words changed.
int settle_sharp_s_read_as_li_inside(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// A long s before a z inside a run of letters `known` does not know read for a blackletter's ß, the
// long s joined to a z, which the reader reads as the two ("paſzt" for "paßt"): no spelling that
// writes the long s sets it before a z of its syllable. Made the ß where the run is then one
// `known` knows, so or with the newer spelling's ss. Returns how many words changed.
int settle_sharp_s_read_as_long_s_and_z(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// Each pair of s's read for a blackletter's ß (the long s joined to a z: "muſs" for "muß") made
// the ß where the image read shows the z: right of the long s's stem, in the second s's share of
// its box, a tail running from the small letters down under the baseline a fifth of their height,
// where a round s stands on it. The word so spelled, or with the newer spelling's ss, must be one
// `known` knows. Its text follows. Returns how many words changed.
int settle_sharp_s_by_tail(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Whether a page's words show a print that sets no long s: ten round s's at least where a long-s
// printer sets ſ (followed by a letter of their word: at its start and inside it), ten times as
// many as the long s's read. A page that sets it shows about as many long s's as such round ones.
bool sets_no_long_s(const std::vector<std::u16string>& words);
// `word` with each long s of its runs of letters made the letter `known` knows in its place:
// round s where the round spelling is known, else the one other letter (h, f, l, ß) whose change
// alone makes a known word, else round s. A page that sets no long s never printed one: the
// reader's long s there is a misread letter.
std::u16string without_long_s(const std::u16string& word, const std::function<bool(const std::u16string&)>& known);
// The capital that opens a word of a capital and small Latin letters, four letters or more, that
// `known` does not know, made the one other Latin capital (A to Z, Latin-1's with a mark) that
// makes it a word `known` knows, where only one does and the reader was unsure of the capital:
// the swash and blackletter capitals of faces it never saw read as others ("Xusgabe" for
// "Ausgabe", "Gxit" for "Exit", a Greek "Άrgument" for "Argument"). A capital the reader was sure
// of is settled too where the classic text, read in as many words, opens the word in its place
// (quotes and brackets aside) with another letter ("Dlease" beside the classic "l)tas" for
// "Please"; not pieces, "/\/\eep" for "Meep", but in a sentence's first word whose small letters
// the reader read sure: ":rit" for "Exit"): the reader reads a face it never saw as confidently
// wrong as right, and only the two readings agreeing confirm it. The reading's first word opens a
// sentence where `firstOpensSentence` says so, any other where the word before ends with a
// period, a question or an exclamation mark. A known word the classic text, in as many words, spells alike but for another capital, a
// known word too, takes the classic capital where the reader was unsure of its own ("Hingabe"
// beside the classic "Eingabe"): the lexicon cannot tell them apart. Returns how many words changed.
int settle_opening_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic = {}, bool firstOpensSentence = false);
// An ampersand the reader read against a word's first letter, where the letters after it are a
// word `known` and the classic reading of the span holds no ampersand, dropped: heavy ink runs an
// accent into its letter, and the reader reads the blot as "&" before the letter ("&être",
// "&êtes") or for it. Returns how many were dropped.
int drop_ampersands_before_words(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);
// A word's capital the reader passed over put back: where a word of small letters the lexicon
// does not know begins with a character whose box is a letter wider than the line's letters
// (the reader's steps spent on a wide italic or swash capital and gave it none: "uesto",
// "dvertencia"), the one capital that makes it a word `known` (or, of several, the one the
// classic reading `classic` begins a word with) goes before it. Returns how many were put back.
int keep_passed_over_capitals(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);

// ---- Marks between and around words (rereading_punctuation.cpp) ---------------------------------

// The classic reading's marks kept in an accepted recurrent reading, word by word where the two
// readings hold the same word (classic words matched in order, each once):
// - a period the classic engine read at a word's end that the recurrent reader read as a comma,
//   before a word that begins with a capital (a sentence's end: the classic shapes see the
//   comma's tail below the base line, the reader at its line's scale often does not), also on a
//   word read otherwise when both readings have as many words; and a comma the classic engine
//   read there that the reader read as a period, before a word that begins with a small letter
//   (no sentence ends there: the reader loses the comma's small tail);
// - an accent the classic engine read on a letter that the recurrent reader read bare (È for E
//   at a sentence's start, distribuí-lo): the classic shapes lose a small mark more often than
//   they invent one; kept when the classic word is known to `known` or the bare one is not;
// - a marked letter the classic engine read that the recurrent reader left out, the word
//   otherwise the same ("Não" read "No"): kept when the classic word is known to `known` (both
//   often are: não, no; está, est);
// - a sentence's marks after a word's last letter (a word whose other letters the readings read
//   otherwise too, in readings of as many words): a period before a capital that the reader read
//   as a comma or left out, a comma before a small letter that it read as a period, and a mark it
//   left out at the reading's last word (`following`: the word after the reading, on its line or
//   first on the next one, where the last word's next is told).
// The reader's small plural s after a word's capitals (CHAINEs for CHAÎNES) stays its own.
// A plus inside a word (u+rwx) that the reader read as an asterisk is the classic plus.
// A character of the reader may hold several letters (those it read on one connected blob:
// "AO", "fi"): words are compared letter by letter, and each character keeps its number of
// letters but the one a left-out letter goes into. The reading's text follows its words.
// Returns how many characters changed.
int keep_classic_marks(RnnReading& reading, const std::u16string& classic,
                       const std::function<bool(const std::u16string&)>& known,
                       const std::u16string& following = {});
// The one-vowel words of the classic reading that an accepted recurrent reading leaves out
// (their ink's middle outside every one of its words: the reader's steps pass over a narrow i, e
// or o standing alone, "ATTENZIONE: i seguenti" read "ATTENZIONE: seguenti", most of all at the
// image's end) put back in their place, in the reading's words and text. A reading whose words
// have no boxes is left as it is. Returns how many were put back.
int keep_dropped_classic_letters(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// A sentence's period the reader left out, put back from the classic word that ends where the
// reader's word ends, in the same letter and a period ("t." over the end of "korrekt"): in heavy
// print set close the period runs into the letter before it, and the reader at its line's scale
// passes over it, where the classic segmentation cut it off. Only before a word that begins with
// a capital (the reading's next word, or `following` after its last), and only after a letter or
// digit. A reading whose words have no boxes is left as it is. Before any other word, or at the
// reading's end before no capital, only with `image`, where a dot put_back_periods puts back
// stands at the classic period's columns: a period before a small letter is rarer, and the ink
// must show it. Returns how many were put back.
int keep_classic_periods(RnnReading& reading, const std::vector<ClassicWordBox>& classic,
    const std::u16string& following, const LineImage* image = nullptr);
// Each straight quote (" or ') at a reader's word's start or end (marks after it aside) made the
// curly quote the classic word at that edge of the image (its box within half its height of the
// reader's word's) reads there: the reader, trained mostly on straight quotes, reads a curly one
// straight, where the classic quotes were judged on the page's ink (curl_classic_quotes). Returns
// how many words changed.
// The quotation mark that opens a reader's word (»exec«) or closes it, where the reader left it out
// and the classic word in its place reads it with the rest of the word the same, when the reader
// read the other of its pair (exec« beside the classic »exec«): a quotation opens and closes in
// one print, and the reader loses a thin mark at its image's edge. So is the mark opening a word of
// letters or figures that a later word of the reading closes („La … de“). Returns how many were
// kept.
int keep_classic_quote_pairs(RnnReading& reading, const std::u16string& classic);
// The letters or figures, three at most, between a pair of quotation marks that the reader's word
// lost where the classic word in its place quotes them and reads the rest the same (”” for ”0”):
// the reader passes over a lone short character between two heavy marks, where the classic
// segmentation found its ink. Returns how many words changed.
int keep_classic_quoted_characters(RnnReading& reading, const std::u16string& classic);
int keep_classic_curly_quotes(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// In a language whose quotations open and close with ” (U+201D, Swedish): each “ of the reading
// made ”, and each straight " at a word's start or end (marks after it aside) made ” where the
// classic word at that edge of the image (its box within half its height of the reader's word's)
// read a curly double mark there: the reader, trained mostly on straight quotes, reads a curly
// one straight, and the classic shapes tell the two apart. Where the line's reading holds a curly
// double mark, each straight one at a word's start or end is made ” whatever the classic words
// read: a line is set in one print, and a small or blurred curly mark is no shape to tell. Returns
// how many marks changed.
int settle_right_quotation_marks(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// For a line set in a fixed pitch: each en dash of the reading made the hyphen the classic word
// at the same place (both edges within half its height, as many characters) reads there. A
// fixed-pitch face draws its en dash as long as its hyphen, within one cell, and the classic
// decision measured the bars against the page's hyphens; the reader takes a hyphen between
// spaces for a dash. Returns how many changed.
int keep_classic_hyphens(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// For a line set in a fixed pitch: two words of the reading joined where the second opens with a
// closing mark (.,;:!?)]) or the first ends with an opening bracket, and one classic word spans
// the blank between them. A narrow mark stands in the middle of its cell, and the blank beside
// it looks like a word space to the reader ("esto ." for "esto."); the classic words break by
// the cells. Returns how many joined.
int join_marks_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// Two words of the reading joined where they are one quoted word cut at a side bearing of its marks
// (vek_dec_quoted_word_cut, guillemets too: ” s”, „xx02 “,) and one classic word spans the blank between them:
// the reader takes the blank a wide mark leaves beside it for a word space. Returns how many joined.
int join_quoted_words_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// Two words of the reading joined where the second is a closing bracket alone (a clause's marks
// after it aside: "input ),") and one classic word spans the blank between them, where the
// reading opened a bracket of its kind before it or that classic word ends in a closing bracket:
// the reader takes the bracket's side bearing for a word space. So where the second is a plural's
// ending in brackets ("DIRECTORY (ies),"). Returns how many joined.
int join_brackets_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// A line's reader characters stand one a cell of `pitch` pixels: of the steps between the
// centres of neighbouring characters inside its words (at least PITCH_STEPS_LEAST of them), nine
// in ten or more are from 3/4 to 5/4 of the pitch. A line of a proportional face that happened to
// fit a pitch fails it: its i, l and m step by a third and by one em.
constexpr int PITCH_STEPS_LEAST = 8;
constexpr int PITCH_STEP_LOW_NUM = 3, PITCH_STEP_LOW_DEN = 4, PITCH_STEP_HIGH_NUM = 5, PITCH_STEP_HIGH_DEN = 4;
constexpr int PITCH_KEPT_NUM = 9, PITCH_KEPT_DEN = 10;
bool reader_characters_keep_the_pitch(const RnnReading& reading, int pitch);
// Two characters in neighbouring cells stand less than 6/5 of the pitch apart, centre to centre
// (a slanted face's a little more than one pitch); a word space is a blank cell between them, two
// pitches. A proportional line that a pitch fitted sets its word spaces about 5/4 of it apart.
constexpr int NEIGHBOUR_STEP_NUM = 6, NEIGHBOUR_STEP_DEN = 5;
// For a line set in a fixed pitch whose reader characters keep it: two words of the reading joined
// where the last character of the first and the first of the second stand in neighbouring cells and
// one classic word spans the blank between them. A narrow letter leaves most of its cell blank, and
// the reader takes the blank beside an i or an l for a word space ("e ingegeben", "Ar chi ef"); a
// word space in a fixed pitch is a whole blank cell. Returns how many joined.
int join_words_in_neighbouring_cells(RnnReading& reading, const std::vector<ClassicWordBox>& classic, int pitch);
// In a language whose quotations open with the low mark „ (German): the first closing double mark
// after a „ of the reading (”, “ or a straight ") made “, as the classic pairing of quotations
// makes it: the reader, trained mostly on English quotes, closes with ”. `openBefore`: a
// quotation the lines before opened with „ is still open at the line's start (a quotation runs on
// over a line break), so the line's first closing mark closes it. With `classic` (the classic
// words, in the image's pixels): a comma ending a word of letters while the quotation is open
// closes it as well where the classic word ending there (its right edge within half its height of
// the reader's word's) ends with two strokes low or high (",,", „ or “): the reader took one
// stroke of the closing mark, which some faces draw low, for a comma. Where the language closes
// with “ (`closesLeft`), whether a quotation is open or not: a ” closing a word of letters is
// made “, unless a “ opened a word before it on the line (an English quotation “…”), for the
// opening „ may stand lines before, where the classic text lost it; and with `image` (the image read) so is a comma ending a word of letters
// whose own ink is two strokes (ends_with_two_low_strokes). A comma opening a word before a
// capital is the „ that opens a quotation: no comma opens a word. Returns how many changed.
int settle_low_quotation_marks(RnnReading& reading, bool openBefore = false,
    const std::vector<ClassicWordBox>* classic = nullptr, bool closesLeft = false, const LineImage* image = nullptr);
// Whether a quotation opened with the low mark „ (or the two commas the classic cuts read for it,
// at a word's start before a letter; a period and a comma, two periods or one comma before a
// capital) is still open at the end of `text`, `openBefore` telling whether one was at
// its start: a closing double mark (“, ” or ") closes it.
bool low_quotation_left_open(const std::u16string& text, bool openBefore);
// The second of two periods ending a word of letters or digits dropped ("output.." for "output."):
// the reader's last steps over a period read it twice, and print has no such mark (an ellipsis
// has three). Nothing changes where the classic text has two periods in a row. Returns how many
// were dropped.
int drop_doubled_periods(RnnReading& reading, const std::u16string& classic);
// The second of two low quotes opening a word ("„„Générer" for "„Générer"): the reader's steps
// over the wide mark read it twice, and print opens a quotation with one. Nothing changes where
// the classic text has two in a row. Returns how many were dropped.
int drop_doubled_low_quotes(RnnReading& reading, const std::u16string& classic);
// A word the reader ends with two unlike end marks (".,", ",.", ";.") where the classic word in
// its place is the same word with one of them: the classic one taken ("successful.," for
// "successful,"). Print sets such a pair only after an abbreviation, which the classic engine
// reads with its period as well. Returns how many were taken.
int keep_classic_end_mark(RnnReading& reading, const std::u16string& classic);
// Each lone bullet (U+2022) of the classic reading, which the decision took from its round dot's
// size, kept where an accepted recurrent reading has put a mark on its ink (the reader, trained
// on few bullets, reads one as a guillemet, a dot or a star) or nothing at all. A reader's word
// that begins with that mark is parted from it. Returns how many were kept.
int keep_classic_bullets(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// A leader of the classic reading (four dots or more in a row of words of dots alone: a table of
// contents' dots to its page number, a dotted fill-in line) kept in an accepted recurrent reading:
// the reader, trained on prose, reads a long row of dots as dashes, guillemets and letters
// ("...--\u00AB\u00ABe..."). The reader's characters whose middle is over the leader give way to the
// classic dot words. Words of marks the classic decision could not read, no taller than twice the
// leader's dots and on their line, are dots of the leader, kept as periods; it ends in a dot read
// as one. A number right after a leader (figures, a decimal or group mark between two of them:
// a page's number, an amount) is the classic one too: the reader reads the figure beside the
// leader's last dot with it. Returns how many leaders were kept.
int keep_classic_leaders(RnnReading& reading, const std::vector<ClassicWordBox>& classic);

// ---- Leaders left out of the reader's picture (rereading_leader_cuts.cpp) ----------------------

// Columns [from, to) of a line picture.
struct ColumnCut {
    int from = 0, to = 0;
};
// The dots of a leader the reader is shown on each side of its cut.
constexpr int LEADER_DOTS_READ = 8;
// The middle of each leader of the classic words (a row of words of dots alone, in the picture's
// columns) whose ink holds more than 2 LEADER_DOTS_READ + 1 dots: from the paper after its first
// LEADER_DOTS_READ dots to the paper before its last ones. The reader reads a leader's dots as
// dashes and letters, which keep_classic_leaders gives back to the classic dots; on a table of
// contents they are most of the line, and the reader's time goes by the line's columns.
std::vector<ColumnCut> leader_cuts(const LineImage& img, const std::vector<ClassicWordBox>& classic);
// The picture without the columns of `cuts` (in order, apart): its ink, grey and period.
LineImage without_columns(const LineImage& img, const std::vector<ColumnCut>& cuts);
// The boxes of a reading of the picture without `cuts` brought back to the whole picture's columns.
void widen_back(RnnReading& reading, const std::vector<ColumnCut>& cuts);
// Two or three dots of the classic reading in a word of dots alone (an ellipsis set as periods)
// kept where an accepted recurrent reading spells a word of dots over them with another count
// of dots (".\u2026" for "..."): the classic dots are the ink's pieces. An ellipsis the classic
// decision read in a word (it measured the dots' pitch against the page's three periods) is kept
// where the reader spells three periods alone in a word over it. A comma the classic word sets
// right before its dots, which the reader's word over it passes over and is otherwise alike
// ("\u00BB\u2026" for "\u00BB,\u2026"), goes back before the reader's dots. Returns how many were kept.
int keep_classic_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic);
// A letter inside a word the reader read as a bracket with no partner in the word
// ("opmaak]etters" for "opmaakletters"), where the classic word is the same but for such
// letters: the classic letters. A stroke letter blurred thin at its foot reads as a bracket to the
// reader; the classic shapes read its stem. So is a lone i, l, I or j the reader read as a bracket
// alone with no partner in the line. Returns how many words were kept.
int keep_classic_letters_read_as_brackets(RnnReading& reading, const std::u16string& classic);
// The text without its words written in another alphabet than most of the telling letters of
// `reference` (the classic reading of the line, in the alphabet of the page's templates):
// "bytes", "ID" in a Greek line; one space between the words kept. The lexicons of the page's
// languages cannot judge such words: the classic templates read them as marks and digits, which
// count as no word, while the reader's Latin spelling would count as a word unknown, and the
// acceptance test would keep the marks. A reference whose letters tell no alphabet takes `page`'s;
// where that is unknown too, the text is kept.
std::u16string words_of_alphabet(
    const std::u16string& text, const std::u16string& reference, common::AlphabetE page = common::UNKNOWN_ALPHABET);

// Each apostrophe of the reading between two capitals of a word ("START'ARGUMENT": the arm of a T
// over the apex of an A, read as a mark) is taken out where the `classic` text holds none and
// `known` knows the word's letters without it. Returns how many were taken out; its text follows.
int drop_apostrophes_between_capitals(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);

// ---- The classic word kept where the lexicon knows it (rereading_known_words.cpp) ---------------

// Each mark of a run of like marks the classic text holds ("::", "//", "--") that the reading has
// fewer of at that place, put back beside the reader's ("Acquire:ftp:" for "Acquire::ftp::"): a
// reader that spells a line by steps needs a blank step between two like characters, which two
// narrow marks set close do not leave, while the classic engine reads each mark's ink as its own
// blob. Periods and commas aside (the classic shapes read a speck beside one as another). The
// two texts are matched character by character, spaces aside (their longest common sequence); a
// mark put back takes the right half of the reader's mark beside it. Returns how many went back.
int keep_classic_doubled_marks(RnnReading& reading, const std::u16string& classic);
// The guillemets of a quotation that the classic text reads as pairs of angles ("<<", ">>") and
// the reader as one angle each ("< bashbug >" for "« bashbug »"): a face drawing its guillemets'
// chevrons thin and apart reads to the reader as the less-than sign it saw, while the classic
// engine reads each chevron as its own blob. Only where the words are the same otherwise and the
// line holds both an opening and a closing pair. Returns how many words were mended.
int keep_classic_guillemets(RnnReading& reading, const std::u16string& classic);
// A comma or period the classic text holds between two digits ("4,7", "8.5") that the reading
// left out between the same two digits of one word, put back between them: the reader loses a
// small mark between figures (its tail at the picture's foot, a number alone in a table's cell),
// which the classic engine reads as a blob of its own. The texts are matched as by
// keep_classic_doubled_marks.
// Returns how many went back.
int keep_classic_marks_between_digits(RnnReading& reading, const std::u16string& classic);
// A manual's section number in brackets after a name ("printf(1)") that the reader read as the
// letter it looks like ("printf(l)"), where the classic word in its place has the figure: the
// classic figure. The reader, trained on words, takes the stroke between brackets for a letter.
// Returns how many words were kept.
int keep_classic_section_numbers(RnnReading& reading, const std::u16string& classic);
// A reader's word `known` does not know, its letters as many as those of the classic word in its
// place (the two readings of as many words), that with one of the classic letters where the two
// differ, and only one, is a word `known` knows ("vour" beside the classic "youl," for "your"):
// the reader and the classic shapes misread a face each their own way, seldom the same letter,
// and the lexicon tells whose letter it is. A word's halves broken at a line's end are no words
// of a lexicon: a word ending in a hyphen is left as read, and so is the first when `tailFirst`
// (the reading opens a line after one that ends in a hyphen). Returns how many letters were kept.
int keep_classic_letter_of_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// A reader's word `known` does not know that mixes letters and digits, as long as the classic
// word in its place (the two readings of as many words), where each digit stands on a classic
// letter of its look-alike (0 on o, 1 on l, 5 on s) and the word with those letters is one `known`
// knows ("s0on" beside the classic "soon"): the reader's steps over a round face take an o for the
// figure, where the classic shapes read it in its word. Words broken at a line's end are left as
// keep_classic_letter_of_known_word leaves them. Returns how many words were kept.
int keep_classic_letters_for_reader_digits(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// A reader's word `known` does not know where the classic word in its place (the two readings of
// as many words) is one it knows, five letters at least and two letters' edits away at most
// ("Flinweis" beside the classic "Hinweis"): the reader splits a wide letter of a face it never
// saw into two, or joins two, confidently, where the classic shapes read the word whole. The
// classic word's letters are taken, the marks at the word's ends kept as the reader read them.
// Words broken at a line's end are left as keep_classic_letter_of_known_word leaves them.
// Returns how many words were kept.
int keep_classic_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// A stroke (/, \, |) the reader read in one character with the letter at a word's end ("/A" of
// "/Anfrage"), where the classic word in its place spells the same letters, a word `known` knows,
// without it: the entry or exit stroke of a swash letter, not a mark of the text. Words broken at
// a line's end are left as keep_classic_letter_of_known_word leaves them. Returns how many went.
int drop_strokes_joined_to_letters(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// Where the classic word reads a run of two or three letters twice over ("seseven") that the
// reader's word at its place holds once ("geven"), the letters around it the same, the place in
// `word` where that run begins, when the reader's word with its run read twice is a word `known`
// knows ("gegeven") and no other place does so; npos otherwise. The reader's steps over a
// syllable repeated in a face it never saw pass over one of the two; the classic engine reads
// both, as look-alike letters maybe, but each copy alike.
size_t syllable_read_twice_at(
    const std::u16string& classic, const std::u16string& word, const std::function<bool(const std::u16string&)>& known);
// A reader's word one letter short of the classic word in its place (the two readings of as many
// words), the same letters but that one, where the classic word is one `known` knows ("scegliere"
// beside the classic "sceglierne", "aproach" beside "approach"): the reader loses a letter in a light face
// and one of a doubled pair between its steps, where the classic shapes saw its ink. Words of
// fewer than five letters are left as read (one letter makes another word of too many) unless
// the reader's word is none and the classic one three letters or more ("ou" beside the classic
// "You"), and so are a word's halves broken at a line's end, as keep_classic_letter_of_known_word
// leaves them.
// A syllable the classic word reads twice and the reader once is put back too
// (syllable_read_twice_at).
// Returns how many words changed.
int keep_letter_the_reader_dropped(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);
// A reader's word of letters with one mark inside it (opmaak/etters, Zertifikat=anforderung)
// beside a classic word of six letters or more, all letters, the same before the mark and after it
// (the one reading's last letter beyond the other's at most): the mark takes the classic letter.
// The reader reads a letter that an underline or its neighbour's ink touches as a mark, where
// the classic shapes cut and read the letter itself. Words broken at a line's end are left as read.
// Returns how many words changed.
int keep_classic_letters_for_reader_marks(RnnReading& reading, const std::u16string& classic, bool tailFirst = false);

// ---- Figures, notes and codes (rereading_figures.cpp) -------------------------------------------

// A note's number 1 after a word's period that the classic engine read as the digit or as a
// stroke letter (t, l, I) where the reader read a quote, the word otherwise the same: the digit
// ("fichier.l" and "fichier.'" for "fichier.1"). The reader, trained on quotes after sentences,
// takes the raised stroke for one; the classic shapes see its foot. Returns how many were kept.
int keep_classic_note_numbers(RnnReading& reading, const std::u16string& classic);
// A line's first word that the classic engine read as the figure one alone or before a period or
// a closing bracket (a list's number, "1." before "Exit status"), where the reader read a small l
// or a bracket or bar in its place, the marks after it the same ("l.", "["): the classic figure.
// A lone stroke opens no line's words but a number; the reader, trained on words, takes it for a
// letter, and on a fax's broken print for a bracket. Only on a line read whole, the classic's
// words after it. Returns 1 where it was kept.
int keep_classic_list_number(RnnReading& reading, const std::u16string& classic);
// An option's stroke letter the classic engine read (the l of "-l", the I of "-I") where the
// reader read the digit 1 or a mark of a stroke ("-1", "-!", "-]"), the option otherwise the same:
// the letter. The reader's steps see a stroke either way; the classic shapes saw the letter's
// foot and serifs. Returns how many were kept.
int keep_classic_option_letters(RnnReading& reading, const std::u16string& classic);
// A note's raised figure (1 to 9) that the classic engine read after a word's letters (three, or
// two before a sentence's mark), before its sentence marks, where the reader read a quote, a degree
// sign or another mark in its place or passed over it, the word otherwise the same ("gesandt'."
// and "sollen?." for "gesandt4.", "sollen2."): the classic word. The reader, reading the line at
// its letters' scale, takes the small raised figure for the mark it looks like; the classic shapes
// read it at its own size. With the image read, only where its ink there is a raised figure's
// (holds_raised_figure): a quote the classic shapes took for a 9 or a 1 stays. A figure after a
// unit's symbol of one or two letters with no sentence mark after it, or after a number ("m2",
// "km2", "103" in the classic text; "is5." is a note's) is a power: where the image holds a raised
// figure there, read as a mark, passed over or read as the figure, it is written as the
// superscript figure ("m²", "10³"); without the image it is left as read. A note's period under
// its figure that the reader read as a comma or question mark (the figure's tail or a 2's curve
// over it), the figure read as a mark or as itself, is the classic period ("bereit2?" and
// "aktiviert>," for "bereit2.", "aktiviert5."). Returns how many words changed.
int keep_classic_raised_figures(RnnReading& reading, const std::u16string& classic, const LineImage* image = nullptr);
// The reader's least and mean probability over the reading's characters but those `figured`
// (the reading after keep_classic_raised_figures and read_raised_figures_alone) gave a figure's
// place to: a figure read as a mark, given back after the reading is taken, asks no confidence of
// the reader ("Maschinenwörter°." for "Maschinenwörter2."). The reading's own where none was.
struct ReaderConfidence {
    double least = 1, mean = 1;
};
ReaderConfidence confidence_beside_given_figures(const RnnReading& reading, const RnnReading& figured);
// Each word of the reading that ends in a note's figure (one the reader's line passed over or read
// as a mark, read alone by read_raised_figures_alone) and a comma or question mark where the
// classic word of the same letters and length ends in a period: the period, which the reader took
// for another mark under the figure's foot ("werden8," for the classic "werden&."). So is a word
// of letters ending in a small one and a note's figure right after them where the classic word
// holds those letters, a period and one character more: the note set after the sentence's period
// ("fichier1" for the classic "fichier.l"; "FICHIER1" is a numbered word). Returns how many
// words changed.
int keep_classic_periods_under_read_figures(RnnReading& reading, const std::u16string& classic);
// The figures `give` gives a copy of the classic words (one character a blob, as
// settle_classic_letters gives them) taken into the words whose blobs hold them, one for one: a
// figure put in where the classic shapes read nothing has no blob and is left out. Returns how
// many words changed.
int take_figures_in_blobs(RnnReading& classic, const std::function<int(RnnReading&)>& give);
// Each classic word (one character a blob, as settle_classic_letters gives it) that ends in a
// power's figure as keep_classic_raised_figures tells it (10³, km²), the figure's blob the ink of
// a raised figure (holds_raised_figure) and the one before it not: the figure written as the
// superscript one, where the classic shapes read its shape alone and not its place ("103" for
// 10³). Its text follows. Returns how many words changed.
int settle_classic_raised_powers(RnnReading& classic, const LineImage& image);
// Each raised figure of a note's number or a power (as keep_classic_raised_figures tells them)
// that the reading holds as one or two marks, or passed over before a sentence's mark, with the
// image's ink there a raised figure's (holds_raised_figure) that `reader` reads alone, at its own
// size, as one figure 1 to 9 and surely (each character at one half or more): that figure in its
// place ("werden°." for "werden8."), a power's written as the superscript figure. The reader,
// reading the whole line at its letters' scale, sees too little of so small a figure. So is a
// lowered figure (holds_lowered_figure) the reader passed over after a capital of a word of two to
// four capitals, a formula's (H₂O, CO₂), or between two of them a face's subscript set on the line
// (holds_small_figure_on_line), or one it took for a comma or period between two capitals (H,O):
// written as the subscript figure. Returns how many words changed.
int read_raised_figures_alone(RnnReading& reading, const LineImage& image, LineReader& reader);
// Each word of capitals (four or more, figures after them at most: FILE2) that the lexicon does
// not know, its capitals alone neither, and that the reader read unsurely (a character under 0.8),
// read alone: the image's columns under its characters, then those with half the blank to each
// neighbour word, each as it is, a quarter wider and, where the line's stems stand sharper in
// columns so (an italic's), made upright from two slants, in turn. The first reading of one word of
// capitals whose capitals the lexicon knows, as long as the word or up to three characters longer
// and holding half its characters in their order, is taken, the word's marks kept ("GXATTE," read
// alone "GARANTIE"). A script face's swash capitals run their tails under their neighbours, which
// the reader, reading the whole line, takes for other letters; a word of capitals with a figure
// among them is so re-read too ("BE9T1D2"). Returns how many words changed.
int read_capital_words_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);
// Each word of two capitals or more whose character after its capitals the reader read unsurely
// (under 0.8), its picture read alone as it is: where that reading gives a figure after the
// capitals in the place of an unsure character, and changes no other character but unsure capitals
// for capitals, it is taken (a name's figure the reader took for a mark or a letter, "FILE)" read
// alone "FILE1", "KÉPI" read alone "RÉP1"). Returns how many words changed.
int read_figures_after_capitals_alone(RnnReading& reading, const LineImage& image, LineReader& reader);
// Each word of capitals (two or more, figures after them at most) with square brackets or bars among
// them, one read unsurely (under 0.8), and periods at most besides, read alone as
// read_capital_words_alone reads one: the first reading of a word of three capitals or more that
// the lexicon knows, figures after them at most, as long as the word or shorter by two characters
// at most, is taken, the word's marks kept: the reader takes a blurred capital's plain stem for a
// bracket, an L's foot for a period after it ("F[[.E1" for FILE1, read alone "FILE1"). Returns how
// many words changed.
int read_capitals_read_as_stem_marks_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);
// Each word of a capital and small letters that the lexicon does not know, its capital read unsurely
// (under 0.8), read alone as read_capital_words_alone reads one: the first reading that changes
// only that capital and makes a word the lexicon knows gives its capital ("Wo" read alone "No"):
// a swash capital reads as another, and of a short word the lexicon knows several twins, which
// its ink alone tells apart. Returns how many words changed.
int read_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);
// Each word of small letters after a sentence's end whose blank before it holds ink as tall as
// its letters or taller that no character claims, or whose first letter's box is wider by half
// than the line's letters', read alone with that ink as read_capital_words_alone reads one: the
// first reading that is a capital and the word's letters, a word the lexicon knows, gives its
// capital ("a" read alone "Na"): the reader passes over a swash capital it cannot place, and a
// sentence opens with a capital. Returns how many words changed.
int read_lost_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);
// Each comma or period the reader read as a word of its own after a word's letter or figure,
// where the first ink after that word (in the blank, or in the mark's box, which the reader
// stretches over the ink it passed over) is half as tall as the word's last character at least,
// read alone from that ink on as read_capital_words_alone reads one: where the first reading so
// is one to three figures and the mark, the figures go before it ("ist ," read alone "0," for
// "ist 0,"): no print sets a space before either, and the reader, reading the whole line, passes
// over an old style zero beside a blackletter's o's. Returns how many words changed.
int read_lost_figures_before_marks_alone(RnnReading& reading, const LineImage& image, LineReader& reader);
// Two of the reader's words that the classic engine read as one word (a word space too narrow
// for its gaps: "ofverplaatst" against "of vepiaatst"), where the classic letters on one side of
// the reader's space are a word `known` and the reader's are none, a letter or two apart: the
// reader's space and the classic letters ("of verplaatst"). Returns how many words changed.
int take_classic_letters_beside_reader_spaces(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);
// An ordinal the classic engine read (10th, 1ος, 2e) whose number's digits the reader read as
// the letters they look like, the word otherwise the same and no word the lexicon knows (`known`):
// the classic word ("Ioth" and the Greek "Ιος" for 10th and 1ος; "le" stays le). The reader,
// trained on words, takes the suffix for a word's end. Returns how many were kept.
int keep_classic_ordinal_numbers(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);
// An ordinal the classic engine read with its indicator after the number's digits (1º, 20ª),
// which the reader read as a quotation mark, a prime or the degree sign there, or passed over,
// the word otherwise the same: the classic word. The reader, trained on few ordinals, takes the
// raised ring or a for the marks it knows of that shape. With `rings` (the page's languages
// write the indicators), a classic degree sign there with no unit of temperature as the next
// classic word is the masculine indicator (vek_dec_ordinal_rings). Returns how many were kept.
int keep_classic_ordinal_indicators(RnnReading& reading, const std::u16string& classic, bool rings = false);
// A figure and a letter the two readings of a word put in one place, where no print draws the
// two alike (the T of "PT1091" read as a one, the 4 of "4e" read as the d of "de"): the classic
// word, where it is an ordinal (its figures' place) or a code of two capitals or more before its
// figures (its letters' place), the rest of the two words the same. The classic shapes do not
// take a T for a one; the reader, trained on words and numbers, reads its neighbours into it.
// Look-alikes (0 and O, 1 and l, 5 and S) are left to the rules that know them. Returns how
// many were kept.
int keep_classic_unlike_figures(RnnReading& reading, const std::u16string& classic);
// A plus sign the classic shapes read between two letters ("u+rwx", a file mode), where the reader
// read a letter in its place ("ukrwx") and the rest of the word alike: the classic word, where the
// reader's is no word the lexicon knows (`known`). A plus's two bars cross at the small letters'
// middle, which no letter's strokes do; the reader, trained on words, takes it for a k or a t.
// Returns how many were kept.
int keep_classic_plus_between_letters(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);
// A name of capitals the lexicon knows (`known`), two at least, that the reader closes with an
// exclamation mark where the classic shapes read one stroke there (a one, I, l, a bar or a
// bracket: "FICHIER!" against "FICHIERI"), the rest of the word alike: the name numbered by a one
// ("FICHIER1"). The classic shapes cut an exclamation mark's dot apart from its stem; one stroke
// to the foot is the figure, which the reader, trained on words, takes for the mark. Returns how
// many were kept.
int keep_classic_numbering_one(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);
// A web address's scheme (before ://) and its path's ending (after its last dot) one letter from
// one of the common ones, and from no other, made that one ("hftps://" for "https://", "ch3.htrml"
// for "ch3.html"): the reader, trained on words, takes an address's letters for a word's, while
// addresses open and end with these few. The host's own ending stays (.ph is no .php). The
// count of letters respelt.
int settle_web_address_words(RnnReading& reading);

// ---- A picture that holds one text line ---------------------------------------------------------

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

// The recognizer's `threshold` setting of its models: the grey level at or below which their
// training lines were marked as ink, and at which a line picture is measured.
constexpr int RNN_INK_THRESHOLD = 128;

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
// The lone specks of a line picture (grey, one byte a pixel, rows packed): its ink at the model's
// level in 8-connected blots, the letters' stroke the middle length of the rows' runs of ink within
// blots half as tall as the tallest, a speck a blot of at most half the stroke's square with
// paper about it (the mean grey around its box at least half-way from ink to the paper's tone).
// `speck`: one flag a pixel, set on the specks' pixels.
struct SpeckMeasure {
    int ink = 0;      // pixels of ink
    int stroke = 0;   // the letters' stroke width, pixels (0: no ink)
    int specks = 0;   // blots taken for specks
    int speckInk = 0; // their pixels
};
SpeckMeasure measure_specks(const uint8_t* grey, int width, int height, std::vector<bool>* speck = nullptr);
// That picture with its specks made `paper` where they hold a tenth to a half of its ink and its
// stroke is three pixels or more; empty (the picture to be read as it is) otherwise. `measure`:
// the grey the specks are found on where the fixed threshold is not the picture's own cut
// (tone_measure; its grain would be specks where the paper darkens past the threshold).
std::vector<uint8_t> line_picture_without_specks(const uint8_t* grey, int width, int height, uint8_t paper,
                                                 const uint8_t* measure = nullptr);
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
// Capitals read bare whose ink shows a mark apart where their accent stands (a Latin capital's
// over its top, a Greek capital's tonos before it at its top, the breve of Й) take the form with
// that mark the mark's shape and the languages allow and the lexicon knows ("NECESSITE" read for
// "NÉCESSITE", "ΑΝΙΧΝΕΥΣΗ" for "ΑΝΊΧΝΕΥΣΗ"); a lone letter the one its shape tells. A mark
// another character claims (a quote, an i's dot) or a stroke hanging from the capitals' top is
// none. The count of words changed.
int put_back_capitals_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);
// Whether the column stands in a character of the reading that is no letter (a quote, an
// apostrophe the reader read) or nearer another letter's middle than `own`'s: a mark there is
// that character's, not an accent of `own`.
bool column_claimed_by_other(const RnnReading& reading, int column, const RnnChar* own);
// Small vowels read bare (a word of two letters or more) whose mark the grey shows over them,
// too faint for the bits (a thin face's acute, a ring of one pixel's stroke): the form the mark's
// shape, the languages and the lexicon allow, the word as read known only where the shape tells
// the mark. The count of words changed.
int put_back_faint_small_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);
// A word of Greek capitals whose tonos the fold of look-alikes took (`unfolded`: the reading
// before it, its characters' boxes the same) gets it back where the ink shows a stroke of its own
// before the capital, under the capitals' top rows that may join it to the letter beside it, and
// the lexicon knows the word so. The count of words changed.
int keep_seen_tonos(RnnReading& reading, const RnnReading& unfolded, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known);
// Each word of letters but for one figure (two letters at least), that figure drawn like a letter
// (0 and O, 1 and l, 5 and s, ...) and read under a probability of 0.9, made that letter where the
// word so spelled is one `known` takes and the word as read is not, and no other look-alike letter
// makes one: the reader, at a line's scale, reads a round letter or a stroke of a known word as the
// figure ("IS0", "Al5"); a code's figures it reads surely. The letter keeps the case of the word's
// letters (of the one beside it where they mix). Its text follows. The count of words changed.
int settle_figures_in_known_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// Each word of figures and a number's marks (. , / : -) but for one letter between two figures,
// that letter drawn like a figure (O, D, Q and 0; I, l and 1; S and 5; ...) and read under a
// probability of 0.9 and under those of the figures beside it, made that figure ("1D0.87"), unless
// the run of figures with it, spelled as the capitals the figures are drawn like, is a word `known`
// takes. Where the figures are doubted as much, they may be letters read as figures ("1S0-8859-2"
// of "ISO-8859-2"). Its text follows. The count of words changed.
int settle_letters_in_numbers(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);
// Each en dash of a chain of three groups of figures or more joined by dashes alone ("2027-02\u201323",
// "2029\u201303\u201327") made a hyphen: an en dash joins two numbers only. Its text follows. The count made.
int settle_chained_dashes(RnnReading& reading);
// The words and letters of the languages set on the engine, through its lexicons (a word set in
// capitals or capitalised known as its small letters spell it); none (no `known`) without languages.
LineWords line_words_of(roviv_engine* engine);
// A picture of one text line (grey, one byte a pixel, rows packed), read whole before the classic
// engine reads it: 1 and the reading's text (look-alike letters folded) when it stands without the
// classic reading; 0 when the picture is not one line or the classic reading is to judge it (the
// page road then reads it as usual). The reader may throw.
int read_line_picture_first(const VekError* error, LineReader& reader, const void* lexicon, const uint8_t* grey,
                            int width, int height, int resolution, std::u16string& text);

// ---- The rules that settle a reading against its ink (rereading_marks.cpp) ----------------------

// Each comma of a reading whose ink in the image read is a round dot on the baseline made a
// period (the reader loses a comma's tail as easily as it sees one), unless it leans as an italic
// comma does (as tall as wide, its top right of its foot); a speck of grain there (no side an
// eighth of the small letters' height) is no dot. Its text follows. The count of commas made
// periods.
int settle_commas(RnnReading& reading, const LineImage& image);
// The heights of a page's periods and commas: the middle heights of the classic blobs read as the
// one or the other right after a word's letters; 0 where the page shows too few of either.
struct PageStops {
    int period = 0, comma = 0;
};
// Each comma ending a word (its letters, a closing bracket or quote) where a sentence ends (before
// a word `opens_sentence` takes, `following` after the reading's last word), whose ink in the
// image read reaches the baseline and is nearer the page's periods' height than its commas', made
// a period: on a fax or a grainy copy a period smears a row or two under the baseline, which no
// one line can tell from a small comma's tail, and the reader reads a comma ("TYPE, Exit" for
// "TYPE. Exit"); the page's own marks tell the two sizes, and the capital after it that a
// sentence ends there. Nothing changes on a page whose commas are not a third taller than its
// periods. Its text follows. The count made periods.
int settle_sentence_commas_by_page(RnnReading& reading, const LineImage& image, const PageStops& page,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following);
// Each semicolon ending a word whose lower mark in the image read reaches the baseline and is
// nearer the page's periods' height than its commas', made a colon: on a fax a colon's lower dot
// smears as a period does, and the reader reads a semicolon ("WARNING; the" for "WARNING: the").
// Nothing changes on a page whose commas are not a third taller than its periods. Its text follows.
// The count made colons.
int settle_semicolons_by_page(RnnReading& reading, const LineImage& image, const PageStops& page);
// Each asterisk between two letters of a word (u*rwx) made a plus where the ink in the middle of
// its step's columns reaches down under the small letters' middle and has its middle row under
// their top: a fax or a photo blurs a plus's arms into an asterisk's spokes, where an asterisk is
// raised, its spokes ending over that middle. Its text follows. The count made plus.
int settle_asterisks_between_letters(RnnReading& reading, const LineImage& image);
// The one small l of a word the lexicon does not know that, read as a t, makes a word it knows,
// made a t where the ink of its stem stops short of the line's ascenders (the median top of its
// b, d, h, k and l, four of them at least), under the middle between them and the small letters'
// top: a fax or a thin copy loses the t's bar, and the reader reads its stem ("ils" for "its",
// "elwas" for "etwas"). Its text follows. The count made t.
int settle_short_l_read_for_t(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each t of a reading whose ink stays within the small letters (it rises over them by a tenth of
// their height at most) made an r where the word so spelled is one the lexicon knows and the
// line's other t's rise a fifth of that height over them (one at least): a blackletter's r, its
// arm's flag over its stem, is read as the t it never rises to ("nut" for "nur", "et" for "er").
// Its text follows. The count of words changed.
int settle_low_t_read_for_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each period of a reading whose ink in the image read has a comma's tail (a head on the
// baseline joined to a tail a sixth of the small letters' height under it) made a comma: the reader at its line's scale loses a small tail, most of all in a face it never saw
// ("connexion." for "connexion,"). So is one whose grey spreads down from its head as a comma's
// tail does, and one run into its letter's foot, cut from it at a thin join, that has a comma's
// shape. Before a word of small letters, so is one whose bits narrow from their top to a point
// on the baseline (a Gothic face's wedge of a comma). A mark that cannot be told stays. Its text
// follows. The count of periods made commas.
int settle_periods(RnnReading& reading, const LineImage& image);
// settle_periods on a line read alone, for the periods no sentence's end, number or address
// sets: one ending a word that is not the line's last, and one between two letters of a word
// whose letters a comma parts elsewhere ("[sysv.gnu,both]"). A period beside a figure or another
// dot, in a word of an address, or ending the line stays as read. The count made commas.
int settle_periods_inside_line(RnnReading& reading, const LineImage& image);
// The mark under a character's stop (its last columns, a small letter's height wide, where it
// holds letters too) is one blot with a comma's tail: no round dot on the baseline, but a head
// reaching under it as far as a comma's does (is_comma's shape).
bool hangs_as_comma(const LineImage& image, const RnnChar& c);
// The ink under a character's stop, found as hangs_as_comma finds it, is no more than a speck of
// grain (no side an eighth of the small letters' height), or there is none apart from the letters.
bool stop_ink_is_grain(const LineImage& image, const RnnChar& c);
// Each period ending a word of a line read alone, after a letter or a closing quote or bracket,
// made a comma where the views' outputs (`views`, those the splice weighed) hold the line's text
// with a comma there within 1 of its log-likelihood with the period (before another word), or
// over it by 1.5 (ending the line), or within 3 before a word of small letters where the period's
// ink in `image` is a speck of grain or none (stop_ink_is_grain): the network's own say where the
// bits' shape misleads the ink tests. A period after a word of one letter, in or before an address or a site's or file's name,
// or before a number, stays.
// The count made commas.
int settle_commas_by_views(RnnReading& reading, const LineImage& image, const std::vector<LineActivations>& views);
// Each period at a word's first or last place, beside a letter or figure, whose ink in the image
// read is no more than half as wide and half as tall as that of the line's periods between two
// figures (their median; a broken letter of a poor scan reads as a period inside a word too): a
// speck of a copied page beside the word, which the reader reads as a period. A line with no
// period between figures keeps its dots. Its text follows. The count dropped.
int drop_speck_periods(RnnReading& reading, const LineImage& image);
// The one period of a word between two of its figures ("1.50", "10.01") made a comma where its ink
// has a comma's shape (a tail under its head, a grey spreading down as a tail does, or, under a
// head too small for either, two rows of grey a quarter as dark as it) and reaches
// two rows under the baseline at least (one, where those two rows of grey lie under it: a small
// face's comma cut by the line's threshold to its head): at a line's scale the reader takes a decimal comma for the
// period it reads far more often between figures. A word with two such stops or more (a date, a
// version, thousands) keeps its periods. Its text follows. The count made commas.
int settle_commas_between_figures(RnnReading& reading, const LineImage& image);
// Each colon of a reading whose lower mark in the image read has a comma's tail (as a comma is
// told from a period) made a semicolon: the reader, at its line's scale, loses the tail of a
// semicolon as it does a comma's. Its text follows. The count made semicolons.
int settle_colons(RnnReading& reading, const LineImage& image);
// A quote opening a word before its letter, or a period between two letters of a word, dropped
// where the image read holds no ink of its own there (no mark standing alone above the small
// letters' middle, no dot alone under it): the reader takes a stroke of a letter for a mark, the
// lead-in flourish of a swash or script capital for an opening quote, the ball at the foot of its
// S for a period ("‘BE.STAND"). On a skewed line a mark with ink of its own against the rows at
// its place stays too ("een.nl" at a camera line's high end), and so does a period in a web or
// mail address (a word holding "@" or "://", or beginning with "www"), which holds its periods
// between letters, where a camera's blur runs the dot into them ("www.unsafe.net"). Its text
// follows. The count dropped.
int drop_strokes_read_as_marks(RnnReading& reading, const LineImage& image);
// Each dash a reading holds beside a plus in its word, in one character or the next, dropped where
// one blot alone stands under the dash's columns, as tall as half its width at least and reaching
// on into the plus's: the reader takes a wide plus's bar for a dash of its own ("u—+rw" for
// "u+rw"), where a dash of its own is flat ink apart. Its text follows. The count dropped.
int drop_dashes_read_from_plus_bars(RnnReading& reading, const LineImage& image);
// A word of a reading split in two at an underscore between its letters where the image read
// holds no ink of its own there (a bar apart from the letters, from a quarter of the small
// letters' height over the baseline down): what the reader took for one is a letter's stroke
// swept down and on into the gap before the next word (the tail of a script N,
// "GEEN_GARANTIE"). Its text follows. The count split.
int split_words_at_joining_strokes(RnnReading& reading, const LineImage& image);
// Each two words of a reading, the one ending and the next beginning with a letter or figure, joined
// by an underscore where the image read holds a flat bar of its own in the gap between them, on
// the baseline or under it, within the two letters beside the gap: the reader at its line's scale
// takes a thin underscore for the space it stands in ("NT VMS" for "NT_VMS"). Its text follows.
// The count of underscores put back.
int put_back_underscores(RnnReading& reading, const LineImage& image);
// The same where the bar is too light or blurred for the image's bits (a camera's grey, a worn
// copy): looked for in its grey against the picture's own paper and ink, a period read on it taken
// for it ("NT. VMS"); and the line's first word opened by one where such a bar before it reaches to
// its first letter ("init" for "_init"). Its text follows. The count of underscores put back.
// `pictureTop`..`pictureBottom`: the image's rows that hold the picture it was cut from (a view
// puts paper past the picture's edges); a bar on an edge row is a neighbouring line's letters cut
// there, not a mark of this line's.
int put_back_faint_underscores(RnnReading& reading, const LineImage& image, int pictureTop = INT_MIN,
                               int pictureBottom = INT_MAX);
// Each word of a reading the lexicon does not know, holding an i (one to three) with no dot over
// its box (ink of its own over the small letters' top; a slanted ascender beside it is no dot), spelled
// with each such i dropped, or with the l, f or s before it and the i read as one h, or kept:
// where the lexicon knows just one of those spellings, the word takes it. The reader takes a
// script face's strokes for an undotted i: the flick ending an h's leg ("righits", "otlier",
// "tſie"), a joining stroke ("withi"). Its text follows. The count of words changed.
int settle_dotless_i(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each i of a reading's word whose own mark in the image read (ink alone wholly over the small
// letters' top, over its share of the box) leans as an acute's stroke does, its top right of its
// foot (í), or as a grave's, left (ì), where the languages write that letter (`writes`) and the
// word's letters with it make a word `known` knows: the reader at its line's scale takes a small
// accent for the i's dot, and the lexicon knows both spellings as often as not ("linea" and
// "línea"), which the mark's slant tells apart. Its text follows. The count of words changed.
int settle_leaning_i_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);
// Each a or u of a reading's word under a ring or two dots (å ä, ů ü and their capitals) whose
// mark in the image read is the other (one blot alone across the letter's middle column is a
// ring; two, one each side of it, two dots), where the languages write that letter (`writes`) and
// the word's letters with it make a word `known` knows: the reader at its line's scale takes a
// small ring for two dots and the reverse, and the lexicon knows both spellings as often as not
// ("frän" and "från"), which the mark's ink tells apart. Its text follows. The count of words
// changed.
int settle_ring_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);
// The marked forms of a bare vowel of Latin print (acute, grave, circumflex, tilde, diaeresis,
// ring), small or capital; empty for any other character.
std::u16string_view marked_vowel_forms(char16_t bare);
// The mark a marked letter carries.
enum class Accent { Acute, Grave, Circumflex, Tilde, Diaeresis, Ring, Breve, Unknown };
// The mark of a marked Latin vowel or capital, of Ñ and of Й; Unknown for any other character.
Accent accent_of(char16_t form);
// What the ink of a mark over a letter is by its shape (the decision's reading of a mark: pieces
// and holes, then a stroke's slant), from the image's bits in the columns left..right and rows
// top..bottom (inclusive), copied apart over a body of ink as a letter under its mark: Unknown
// where the shape says none surely.
Accent accent_in(const LineImage& img, int left, int top, int right, int bottom);
// Each v of a reading (a character of that one letter) whose box holds a y's tail (ink a third
// of the small letters' height under the baseline that runs up into a body over their middle,
// centred within the box) read as y: the reader at its line's scale loses a y's tail in a face
// whose y has a short one ("vet" for "yet", "vou"), and the lexicon knows both spellings as often
// as not; where the word with the y is one the lexicon knows, or where the word's one wide gap
// (twice any other of its gaps, a quarter of the small letters' height at least) parts it into
// two it knows, the reader having run "you" into the word before ("ifvou"): then two words. Its
// text follows. The count of words changed.
int settle_descender_v(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each letter of a pair of one body (f and t, f and l, g and q, b and h, p and y, i and l, c and e)
// in a reading's word the lexicon does not know read as the other where its ink says so and a
// witness agrees: the pair's letters in the reading's known words so shaped and never the letter
// itself so, the classic word (`classic`, the classic text of the words read) with the other letter
// there, or the lexicon knowing the word with it. An f's hook reaches right of its stem over its
// bar, a t's stem rises plain; an f's bar crosses its stem at the small letters' top, an l's rises
// plain there (an f's plain stem tells nothing: a heavy f's bar may run into its flag); a g's tail
// sweeps back under its bowl, a q's goes straight down; a b's bowl closes along the baseline, an
// h's leg stands apart from its stem; a y's arms draw in to where they meet (a p's bowl, as wide
// low as high, tells nothing: so is a fraktur y's); an i's stem stands under a dot apart (an l's
// plain top tells nothing: so is a worn i's whose dot ran into its stem); an e's bar runs across
// its middle (a c's open middle tells nothing: so is an e's whose thin bar came apart). The reader
// at its line's scale takes a geometric sans's t for an f ("aufenficati", "scripfs"), a q for a g
// ("unig"), an early roman's h, its leg curving in, for a b ("passpbrase"), a blackletter y, its
// arm closing on its stem, for a p ("Onlp") and a blackletter f, its bar short, for an l
// ("Verknüplungen"), and the lexicon cannot mend a word it lacks. Its text follows. The count of
// words changed.
int settle_twin_letters_by_ink(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic);
// Each letter of such a pair, one to a run of letters (three at least), in a word the lexicon knows
// both as read and with the other letter, read as the other where its ink says so as
// settle_twin_letters_by_ink measures it, unless another letter of the pair on the line is shaped
// as its twin: the reader takes a blackletter f for a t ("abtragen" for "abfragen") and its y for
// a p ("map" for "may") where the lexicon holds either word. Its text follows. The count of words
// changed.
int settle_twins_the_lexicon_leaves_open_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each capital I opening a word's first run of letters (three at least, the second small) with a
// dot over it, a blot of its own over the small letters in the I's share of its character's
// columns (no capital I has one), made the i where the lexicon (`known`) knows the word so: the
// reader, at its line's scale, takes a heavy face's i, its dot close over a serifed stem, for the
// capital ("»dpkg-dev« Installiert" for "installiert"). Its text follows. The count of words
// changed.
int settle_dotted_capital_i_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each b of a reading's word that the lexicon (`known`) does not know, where that b alone read as
// an h makes a word it knows, whose ink stands open at the foot as an h's leg does, paper between
// the two legs at the base line (bowl_foot), takes the h: a blurred or early roman h whose leg
// curves in under its arch reads as a b to the classic shapes, sure of it ("sbort" for "short").
// Its text follows. The count of words changed.
int settle_h_read_as_b_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each L opening a run of small letters (three at least) of a reading's word, not its first nor
// one after a sentence's end, that the lexicon (`known`) knows with an l, whose foot curls out to
// the right (its two lowest rows starting right of the stem by half the stem's width and two
// columns at least), made the l: a sans face whose l's tail curls out as an L's bar reads L to the
// classic shapes at a word's start ("Linhas" for "linhas"), where an L's bar meets its stem
// square. Its text follows. The count of words changed.
int settle_curled_capital_l(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each b of a reading's word, one to its run of letters, that the lexicon (`known`) does not hold
// to (it knows the word with an h in its place as well, or neither), whose ink stands open at the
// foot as an h's leg does (two bare columns at least between stem and leg from the small letters'
// middle down), takes the h; unless another b of the line stands open so, or an h closed: the
// classic shapes take a roman h, its serifs reaching in under the arch, for a b in words the
// lexicon cannot tell ("bole" for "hole", "bet" for "het", "passpbrase" in an Italian text). Its
// text follows. The count of words changed.
int settle_b_the_lexicon_leaves_open_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Whether the reading differs from the classic text of its words (`classic`) word for word in
// letters of one body alone (f and t, f and l, g and q, b and h, p and y, i and l, c and e: see
// settle_twin_letters_by_ink) or a period and a comma, or an apostrophe for a comma between two
// letters, one at least, and each such character's ink is shaped as the reader reads it (a round
// dot on the baseline a period, a tall mark hanging under it a comma, no mark low between the
// letters an apostrophe): an early roman's h whose leg curves in reads b in the classic shapes and h in the
// reader's ("Sicherbeitsstufe"), and a lexicon that lacks the word knows neither spelling, where
// the ink tells them apart. A character of several letters gives each an equal share of its box.
bool reads_twins_the_ink_tells(const RnnReading& reading, const LineImage& image, const std::u16string& classic);
// How many words of the classic text (`classic`, word for word with the reading's, each as long)
// the reader reads with letters in place of marks whose stroke hangs under the baseline (a
// bracket, a bar, a dollar sign), and nothing else read otherwise, where the ink under each such
// letter stands on the baseline: no such mark is there ("list)" for "(ist)", "SSH!" for "$SH!").
// The lexicon may know the word the mark cut off (ist, SH), which tells nothing; 0 where any other
// change stands or the ink holds such a stroke.
int marks_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic);
// How many words of the classic text (word for word with the reading's) end in a colon or a
// semicolon where the reader reads a period after the same letters, the ink under the reader's
// period a period's dot with no ink over it up to the small letters' top (no upper dot): a blurred
// period's dot the classic shapes took for a colon ("standaarduitvoer:"). 0 where any other change
// stands or the ink holds an upper dot.
int colons_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic);
// Each small letter of a reading whose character's box holds two blots of letter height that no
// other character's box of its word holds, each as wide and as tall as the middle of the line's
// same letters read one to a box (within a fifth; two of them at least), read twice: the reader
// at its line's scale reads a doubled letter once in a face it never saw ("Sobrescribe" for
// "Sobreescribe"), and the lexicon knows both spellings as often as not, so the ink alone
// decides. Its text follows. The count of letters doubled.
int settle_letters_read_once(RnnReading& reading, const LineImage& image);
// A k that stands on its stem alone in the small letters' lowest third (no leg apart from it)
// made an f, in a word the lexicon knows so spelled, even where it knows the word as read
// ("entkernte" for "entfernte"): a blackletter's f and k share the stem and the flag at its top,
// and only the k's leg tells them. Only on a line whose other known words show the measure holds
// in its face: a k or an f among them measured, every k on a leg and every f on a stem. Its text
// follows. The count of words changed.
int settle_k_read_for_f_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// A t whose box's own ink stands on two stems or three, each crossing the small letters' middle
// and rising a fourth of their height over them (none cut by the ink's sides), made the f's of
// as many stems, with the t it may end in ("Puter" for "Puffer"; "tritt" for "trifft", the t
// before it made the ligature's first f), where one such spelling alone makes a word the
// lexicon knows, even where it knows the word as read: a blackletter's f's run into the next
// letter read as one t. Only on a line whose other known words' t's stand on one stem each, one
// at least. Its text follows. The count of words changed.
int settle_t_read_for_f_stems(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// An r put back into a word where one of its letters of plain strokes (i, n, u, m) holds in its
// box one stroke more across the small letters' middle than its own (none cut by the box's sides:
// a neighbour's stroke the box reaches into is no letter's own), beside that letter on the one
// side where the word then is one the lexicon knows, its f's, t's and k's read as their
// lookalikes too (broken_face_spelling), even where it knows the word as read ("Nu" for "Nur",
// "wid" for "wird"): a blackletter's r, a stem under a small flag, is one the reader passes over,
// its steps spent on the letter beside it. So beside an a on a line that writes the long s, its
// bowl closing on its stem, where the stroke more is a stem of its own ink apart from the a's on
// the r's side, rising over none ("getagt" for "gefragt"). Its text follows. The count of words
// changed.
int put_back_passed_over_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each a of a word the lexicon (`known`) does not know as read whose ink, a blot of its own,
// closes two counters one over the other made the s, where the lexicon knows the word so: a
// blackletter's round s drawn as an 8 (Jessen) is read as the a, whose bowl closes one ("Falla"
// for "Falls", "Ea" for "Es"). Not on a line where an a of a word known as read closes two. Its
// text follows. The count of words changed.
int settle_round_s_read_as_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each character read as ss whose ink, a blot of its own within the small letters' rows, closes
// two counters one over the other made one s: the reader reads a blackletter's round s drawn as
// an 8 (Jessen), as wide as two letters, as ss ("dass" for "das"); two s's close four, an ß rises
// over the small letters. The lexicon knows both spellings as often as not, so the ink alone
// decides. Its text follows. The count of words changed.
int settle_round_s_read_twice(RnnReading& reading, const LineImage& image);
// A word of one small o, marks aside, whose ink rises a sixth of the small letters' height over
// them, twice as far as the line's o's inside words at least, and stands on the baseline made the
// figure 0: the reader takes a face's round zero for the letter ("o, 1" for "0, 1"), and no small
// o rises so. Its text follows. The count changed.
int settle_lone_o_read_as_zero(RnnReading& reading, const LineImage& image);
// A word of one figure 0, marks aside, after a word of letters and before one or the line's end, whose ink is as tall and as
// wide as the line's o's inside words and rises no higher, made the letter o where the lexicon
// holds o as a word, or between two letters alone (a list of letters: „d“, „0“, „u“): the reader
// takes a face's small round o for the zero ("firma, 0" for "firma, o" in OCR-A, whose zero stands
// as tall as its capitals). Its text follows. The count changed.
int settle_lone_zero_read_as_o(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// A word of one capital O, marks aside (no hyphen: an option's letter), between words holding
// small letters, where the classic word at its place (both edges within half its height) is a
// lone 0 and the O's ink is four fifths of its height wide or narrower, made the figure 0: the
// reader takes a zero alone in a sentence for the letter ("är O om" for "är 0 om", an exit
// status), where the classic shapes and the narrow ink tell the figure. Its text follows. The
// count changed.
int settle_lone_capital_o_read_as_zero(
    RnnReading& reading, const LineImage& image, const std::vector<ClassicWordBox>& classic);
// Each 8 of a code's word (two parts at least, a figure among them: ZIB2-O00O) whose ink's left
// edge runs straight down its middle rows made the B: a B's left side is its stem, where an 8's
// two bowls meet at a waist that comes in on both sides; the reader, reading a code's capitals
// among figures, takes the B for the figure. Its text follows. The count changed.
int settle_stemmed_eights_in_codes(RnnReading& reading, const LineImage& image);
// A letter's character (not an s) whose box holds two blots of letter height side by side, one
// of them, within the small letters' rows, closing two counters one over the other and the
// other not, given the s it passed over on that blot's side, where the lexicon (`known`) knows
// the word so: the reader, at its line's scale, gives a blackletter's round s drawn as an 8
// (Jessen) no character of its own beside a round letter ("e," for "es,", "ein" for "sein").
// Its text follows. The count of words changed.
int put_back_round_s_passed_over(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// A 2, a 3 or an 8, the one figure of a word of letters, beside a small letter ("x2", "p8") or,
// amid words of small letters, before the period or hyphen joining it to a letter of its word
// ("(2.B." for "(z.B.", "2-suffix"; there at the top of the line's round small letters too, three
// at least), whose ink's top stands at the small letters' top made the small z, or for the 8 the
// s: a figure rises over them, where a roman z stands at their height, a blackletter's, hanging
// under the baseline, reads as a 3, and a blackletter's round s drawn as an 8 (Jessen's) stands
// within them. Only on a line whose words of figures alone show figures rising over the small
// letters (a face's figures set at their height leave it). Its text follows. The count of letters
// changed.
int settle_small_z_read_as_figure(RnnReading& reading, const LineImage& image);
// The figure the reader read in one step with a letter, on that letter's one blob of ink, made
// nothing where it is the one figure of a word of letters (two at least) and looks like one of
// the letter's own strokes: a 3 or a 2 for a blackletter z's tail under the baseline or an ß's
// closing bow ("3zu" for "zu", "xz2", "daß3"), or the figure the letter itself looks like. Its
// text follows. The count of figures dropped.
int drop_figures_read_with_their_letters(RnnReading& reading);
// Each hyphen of a reading whose ink in the image read is a thin bar half again the small
// letters' height long or longer made a dash (U+2014): the reader reads a dash's bar as the hyphen it looks
// like at its line's scale. Its text follows. The count of hyphens made dashes.
int settle_dashes(RnnReading& reading, const LineImage& image);
// Each hyphen ending a word after a letter whose ink in the image read is a dot in the small
// letters' rows (no more than a quarter wider than tall, three rows or more, a sixth of their
// height wide at least, as a period is) made a period: a
// raised period the reader takes for the hyphen at its height. Its text follows. The count made.
int settle_dotted_hyphens(RnnReading& reading, const LineImage& image);
// Each hyphen of a reading whose ink is a hook (a head at the middle of the small letters over a
// stem down to the baseline, OCR-A's comma) made a comma: the reader sees the head's bar. The
// count made commas.
int settle_hooked_commas(RnnReading& reading, const LineImage& image);
// Each word's last s after a letter whose ink is such a hook made a comma: the reader reads the
// hook's head and stem as an s ("firmas" for "firma,"), whose ink rises to the small letters' top.
// The count made commas.
int settle_hooked_commas_read_as_s(RnnReading& reading, const LineImage& image);
// Each such bar in the image read that no character of the reading stands on (the reader passes
// over a dash between a word's marks as often as it reads it: "chief,subject" for "chief,—subject")
// put into the reading as a dash, in its word before the character right of it, between words at
// the end of the word before. Its text follows. The count of dashes put in.
int put_back_dashes(RnnReading& reading, const LineImage& image);
// Bars read as words alone, hyphens and en dashes mixed, whose ink in the image read is as long
// as each other (within an eighth, a pixel at least) and as thick (within a pixel), settled as one
// mark by their length against the median height of the line's figures: an en dash where it is
// nine twentieths of it or more, else a hyphen. A line with no figure, or whose alike bars were
// read the same, is left as read. Its text follows. The count of bars made the other mark.
int settle_lone_dashes_alike(RnnReading& reading, const LineImage& image);
// Each bar in the image read as long as a hyphen (a quarter of the small letters' height to half
// again that, twice as long as thick, thin, in the middle of their rows) that no character of the
// reading stands on, with a quotation mark of the reading its neighbour within a small letters'
// height, put in as a hyphen, in the mark's word, on the bar's side of it: the reader passes over a
// hyphen quoted alone ("”-”", „-“, »-«). Its text follows. The count put in.
int put_back_hyphens_beside_quotes(RnnReading& reading, const LineImage& image);
// The hyphen that ends a line's reading put back after its last word's last letter where the
// reader passed over it: one stroke alone right of the letter, within a small letters' height of
// it, in their rows and off the base line, a hyphen's length, flat or rising to the right (a face
// that slants its hyphen, "big-" read "big"). The count put back (0 or 1).
int put_back_line_end_hyphen(RnnReading& reading, const LineImage& image);
// Each en dash of a reading whose ink in the image read is one thin bar in the middle of the small
// letters' rows, shorter than four fifths of their height, made a hyphen: an en dash is about their
// height long or more, and the reader takes a hyphen quoted alone („-“) for the dash. The count made.
int settle_short_en_dashes(RnnReading& reading, const LineImage& image);
// The marks of a re-read line's reading mended by their ink in the line's picture, in order:
// periods, colons, commas, raised ones, dotted hyphens and dashes settled, strokes read as marks
// dropped, the periods, commas and quoted hyphens the reader passed over put back, short en dashes
// made hyphens. `following` is the text after the reading on its line.
void settle_reread_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& following);
// Each straight single quote of a reading whose ink in the image read is shaped as a curly one's
// (leaning, its top right of its foot, on a line whose letters stand upright; or a round head over
// a thin tail) made that curly quote: closing (U+2019) where its heavier half is above, opening
// (U+2018) where below. A quote closing a stretch that a quote straight by its ink opens is
// straight, as read or made curly (a pair is set alike). Its text follows. The count changed.
int settle_quote_shapes(RnnReading& reading, const LineImage& image);
// Each closing curly quote the reader read between the letters of a word (an apostrophe: "d’un")
// whose ink in the image read is measured as a straight quote's (neither leaning nor a round head
// over a thin tail, as settle_quote_shapes tells them) and is half as wide as tall at most, made the
// straight apostrophe: the reader, trained mostly on running text's curly apostrophes, reads the
// straight wedge of a plain face as curly ("d’utilisateur" for "d'utilisateur"). A line sets its
// apostrophes alike: where one is curly by its ink, none changes. Its text follows. The count changed.
int settle_curly_apostrophes_by_ink(RnnReading& reading, const LineImage& image);
// Each curly double quote of a reading (U+201C, U+201D) whose two ticks in the image read are
// measured straight (upright bars or wedges narrowing down, neither leaning nor a head over a tail
// on one side) made the straight one: the reader reads the plain wedges of a sans face's straight
// quotes curly ("“file\"" for "\"file\""). A line sets its quotes alike: where a tick of any
// double quote, straight or curly as read, is curly by its ink, none changes. Its text follows.
// The count changed.
int settle_curly_double_quotes_by_ink(RnnReading& reading, const LineImage& image);
// A printer sets the two double quotes of a pair alike: a pair around a stretch read one straight,
// one curly ("\u201C42\"", "\"root\u201D") is made straight where the straight one's two ticks
// are measured straight and no tick of the two is curly by its ink (the reader reads one wedge of a
// camera's or a worn line's straight pair with a curl, and the other as it is). Its text follows.
// The count changed.
int settle_mixed_double_quote_pairs(RnnReading& reading, const LineImage& image);

// The path of a quote mark's middle down its rows, from the grey copy (rereading_quote_ink.cpp):
// its rows of ink, how far its top third's middle stands right of its foot third's (as drawn, and
// made upright by the line's slant), how far the middles stray from a straight path (its bend), each
// as a share of its widest row's ink, and the share of its ink in its half-dark fringe.
struct QuoteInk {
    bool measured = false;
    int rows = 0;
    double lean = 0, lean_upright = 0, bend = 0, fringe = 0;
};
// The mark's measure; not measured without a grey copy, on a mark without contrast, or one of
// fewer than three rows.
QuoteInk quote_ink(const LineImage& image, const InkBlot& mark, double slant);
// A straight quote's wedge: five rows or more, sharp enough for a curl to show, its middle running
// straight, upright or (on a slanted line) along the slant.
bool quote_ink_is_wedge(const QuoteInk& ink, bool slanted);
// Each single curly quote (U+2018, U+2019) whose mark above the small letters is a wedge becomes a
// straight one; the text follows. The count changed.
int settle_curly_quotes_by_wedges(RnnReading& reading, const LineImage& image);
// The curly quote whose ink `mark` holds (a picture of the mark alone: the box of a classic blob
// read as a quote), or 0 for a straight or untold one. Each of its one or two ticks (grain aside)
// must curl the same way (see tick_curl in the source); two ticks, or a mark read as doubled, give
// the double quote (U+201C, U+201D), one tick the single (U+2018, U+2019).
char16_t curly_quote_of_mark(const LineImage& mark, bool doubled);
// Each quote, apostrophe or asterisk of a reading that ends its word after a letter, a period or a
// bracket, whose ink in the image read stands wholly above the small letters' middle, at least four
// fifths of their height tall and no more than two thirds as wide as tall, made the digit one: a
// footnote's raised mark ("file.1"), which the reader, at its line's scale, reads as the apostrophe
// it looks like (as an asterisk when heavy ink runs its flag into its stem); an apostrophe or a quote
// is half the small letters' height, an asterisk as wide as tall. So is the reading's first
// character, a tick of its own or before the first word's letters, with such ink: the raised number
// a footnote opens with ("¹ Exit with"), made a word of its own. Its text follows. The count changed.
int settle_raised_ones(RnnReading& reading, const LineImage& image);
// The reading's first character read as a one, a bracket or a bar, before letters: within its word
// before the letters of a short word a capital I opens (It, Il, Ils, In, Is, If, Im, Ich), or a word
// of its own before a word of two small letters or more (I de); whose ink in the image read is a
// capital I's plain stem (no one's flag, no bracket's bars, no bar's descent), made the capital I.
// Its text follows. The count changed (0 or 1).
int settle_opening_capital_i(RnnReading& reading, const LineImage& image);
// The reading's first character read as an opening bracket before a word's letters, with no
// closing bracket on the line: the capital I where the word with it is `known` and the word
// without it not, and its ink holds a stem taller than the small letters ("[t is" for "It is");
// dropped where the word without it is known and the word with an I not, and no such stem stands
// in its ink (a photographed line's shaded edge: "[wait for"). Its text follows. The count changed.
int settle_opening_brackets_by_words(RnnReading& reading, const LineImage& image,
                                     const std::function<bool(const std::u16string&)>& known);
// The reading's first character read as a dash, an underscore, an opening quote or bracket (none
// closing it on the line) before a word's letters, where the word without it is `known` and its
// columns hold no mark's ink of its own (only a grainy page's specks or a photographed line's
// shaded edge: "-gefunden", "_Evento"), dropped. Its text follows. The count changed.
int drop_opening_marks_without_ink(RnnReading& reading, const LineImage& image,
                                   const std::function<bool(const std::u16string&)>& known);
// Each capital (A to Z) of a reading's word that also holds a small letter of its own shape (a,
// é, h; not o, s, nor a stroke) whose ink in the image read stands no higher than the word's
// nearest short small letter and than the line's (its top at theirs, none above in its box) made
// that small letter: a face that draws some small letters as small capitals ("La" for la,
// "cHaQue"), which the reader, scaling the line to its rows, reads as capitals. A word of small
// capitals alone keeps them. Its text follows. The count changed.
int settle_small_capitals(RnnReading& reading, const LineImage& image);
// Whether the columns left..right of the image read hold, wholly in the upper half of the small
// letters' rows and above, ink standing alone that is two thirds of their height tall or more: a
// raised figure, not a quote's tick or an apostrophe. Its ink's box into `figure` when given.
bool holds_raised_figure(const LineImage& image, int left, int right, RnnBox* figure = nullptr);
// Whether the columns left..right of the image read hold, below the small letters' upper quarter
// and down past their line, ink standing alone that is half their height tall or more: a lowered
// figure (a formula's H₂O), not a comma. Its ink's box into `figure` when given.
bool holds_lowered_figure(const LineImage& image, int left, int right, RnnBox* figure = nullptr);
// Whether the columns left..right of the image read hold ink standing alone whose top stays a
// sixth of the small letters' height below theirs, that stands on their line (or below it) and
// is half their height tall or more: a face's subscript figure set on the line (H₂O).
bool holds_small_figure_on_line(const LineImage& image, int left, int right, RnnBox* figure = nullptr);
// The part of the image within `box` (its pixels, inclusive), with paper around it a quarter of
// its height wide, its grey copy too where the image has one: a picture of its own to read.
LineImage picture_of_box(const LineImage& image, const RnnBox& box);
// Each round dot on the baseline of the image read, a period's size, that no character of the
// reading stands on, put into the reading as a period after the character that ends last before
// it, when that one ends within a letter of it, holds no dot on the baseline itself and is
// followed by no letter and no period (the reader passes over a period before a mark or a number:
// "inf, its", "14 The"; a speck inside a word or a colon's lower dot is none). Between two figures,
// a dot the reader took into the second one's box, in its first columns, is that figure's foot and
// stays out. Its text follows. The count put in. With `from` < `to`, only a dot within the
// columns [from, to).
int put_back_periods(RnnReading& reading, const LineImage& image, int from = 0, int to = 0);
// put_back_periods for a picture of one line, a dot as tall as it is wide or taller alone: the
// threshold keeps a period's round rows, where the bits of a broken figure or a camera's grain
// between figures and after words lie flat ("062.5", "[7.36]", "vertical. scale"). On a line whose
// letters lean, an italic's sheared square period is flat too, and any dot passes. Its text
// follows. The count put in.
int put_back_round_periods(RnnReading& reading, const LineImage& image);
// Its ink strewn with lone specks (measure_specks): they hold a hundredth of its ink or more. A
// picture without a grey copy is not.
bool strewn_with_specks(const LineImage& image);
// put_back_round_periods for a line read alone, none put back where its ink is strewn with specks
// (a dot passed over there is as likely grain as a period), nor one whose darkest ink is lighter
// than the middle grey of the line's ink (a letter's thin stroke cut off at the threshold). The
// count put in.
int put_back_line_periods(RnnReading& reading, const LineImage& image);
// The line's last stop read as a period made a comma where the ink under it hangs as a comma's
// (hangs_as_comma): settle_periods_inside_line leaves a line's end as read, most often a sentence's
// end. The count made commas.
int settle_line_end_comma(RnnReading& reading, const LineImage& image);
// The word (its marks at the end aside) ends in a period, after a letter, and a site's or a
// file's known name ending in small letters ("debian.eu", "opcodes.h"): a name whose period stays.
bool ends_as_site_or_file_name(const std::u16string& word);
// A closing quote or bracket, which may follow a word's letters and precede its stop ("\"always\".").
bool closes_word(char16_t c);
// The word holds an e-mail address, a URL or a site's name ("@", "://", "www" in any case): its
// periods are no sentence's.
bool in_address(const std::u16string& word);
// A run of periods and ellipses read mixed within a word (".\u2026", "..\u2026", ".\u2026."): the reader,
// spelling one dot as an ellipsis and the next as a period, has counted neither; nor has it always
// a leader's run of periods ("...." read "..."). Where the ink under a mixed run, or a run of two
// periods or more, holds four round dots on the baseline or more, a period's size each (for a run
// of periods, other than as many as read), the run is that many periods, one over each dot; a run over fewer is
// left as read (three dots are an ellipsis glyph or three periods alike, and a face's spacing
// tells neither). The runs settled.
int settle_mixed_dot_runs(RnnReading& reading, const LineImage& image);
// A run of three periods or more (within a word or across words) spelled as its ink spaces it:
// where every gap between its dots is four fifths of the line's median space between words or
// wider, each dot a word of its own (". . .", the figure or word beside it a space off where its
// gap is as wide); where every gap is narrower, one word. A run spaced at places only, or whose
// boxes are not a dot's each, is left as read. The runs settled.
int settle_spaced_dot_runs(RnnReading& reading, const LineImage& image);
// In a line of a light face (strokes a seventh of the small letters' height or thinner), the dots
// put_back_periods puts back, anywhere in the line and as small as a stroke is wide (each with no
// other dot within a letter of it), found in the grey copy where there is one, but only at a
// word's end where a sentence ends: before a word
// `opens_sentence` takes (`following` after the reading's last word), or after its last word when
// nothing follows. The reader passes over a light face's small period as a speck wherever it
// stands, and the classic engine cleans it out of the bits as one. In any other face, a dot
// put_back_periods puts back that is wider and taller than the letters' stroke, where a sentence
// ends alike (the classic lines lose it with a word they misread). The count put in.
int put_back_sentence_periods(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following);
// Each raised point of the image read (early roman print's period, a round filled dot of a
// period's size in the middle of the small letters' rows, no other ink in its columns) that no
// mark of the reading stands on, put in as a period after the word whose last letter ends within
// a letter of it, where a sentence ends there as put_back_sentence_periods tells it. The count
// put in.
int put_back_raised_points(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following);
// Each comma of the image read (a blot from the lower half of the small letters' rows, a head on
// the baseline with a tail under it as settle_periods tells one, nothing over it) that no
// character of the reading stands on, put into the reading after the word whose last letter (figure,
// closing bracket or quote) ends within a letter of it: the reader passes over a script face's commas ("work and" for "work,
// and"). A blot as faint as grain (drop_specks_read_as_end_marks) is none. Its text follows. The
// count put in.
int put_back_commas(RnnReading& reading, const LineImage& image);
// Each s inside a word of a reading whose ink in the image read is one stem in its middle columns
// (of its half of the box when the character holds two joined letters, "sb"), from well above the
// small letters down into their lowest quarter, made a long s (U+017F): the reader, trained on
// round s, reads a book's long s (in Fraktur and italics it descends, in a Schwabacher or a roman
// it stands on the baseline) as an s. Where more of the line's word-ending s's are such stems than
// not, the face draws every s long (an early roman, a chancery script) and no spelling is shown:
// every long s of the reading, the reader's own too, is made round. Its text follows. The count
// changed. The line's word-ending s's, stems and round, are added to `tally` where it is given: a
// line with none of them is judged by its page's (settle_page_long_s). So are the words' last s's
// that stand as stems after their letters where the line's endings tell neither a face that ends
// its words round nor one that draws every s long (its one ending a stem: "das" for "daß"), each
// as its word's place in the reading and its own in the word's text, for the page to judge
// (settle_page_final_stems).
struct WordEndingS {
    int stems = 0, round = 0;
    std::vector<std::pair<size_t, size_t>> undecided;
};
int settle_long_s(RnnReading& reading, const LineImage& image, WordEndingS* tally = nullptr);
// Each round s inside a word of a reading made a long s (U+017F) where the image read holds a stem rising a third of the small letters' height over them and
// descending a sixth under the baseline, as a Fraktur long s does, nearer its share of the box
// than any other letter's that may own such a stem (f, ß, h, a capital): the reader's boxes lag a
// Fraktur's ink, and settle_long_s finds no stem in the s's own share ("Verſion" read "Version").
// A modern spelling's page, its s's round, takes its long s's back (settle_page_long_s). Its text
// follows. The count changed.
int settle_long_s_by_descent(RnnReading& reading, const LineImage& image);
// Each long s (a character of its own) opening a word of a reading whose box holds, in its right
// half, a stem from the small letters' middle down to the baseline, made an h where the word then
// is one `known` knows ("ſarde" for "harde"): a long s stands on its one stem, and the second is an
// h's leg, which the reader, seeing the ascender, passed over. Not within a word, where the
// reader's boxes lag a blackletter's ink and a long s's box holds the next letter's stem ("Weiſe").
// Its text follows. The count of words changed.
int settle_long_s_read_for_h(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Whether word-ending s's, as counted by settle_long_s, show a face that draws every s long: two
// stems at least, and more than round ones.
bool draws_every_s_long(const WordEndingS& s);
// Each small letter of `reading` with a mark above it (à, é, ö; not å, ç, ø) where `read`, the
// same reading before the classic letters were put back, has its bare letter in the same place,
// made bare again when the image read holds no ink over the small letters' top (the median top
// of the reading's a, c, e, m, n, o ..., two of them at least) in the middle of its box: the
// classic templates read a face's own letter (a single-storey a) as a marked one, with
// confidence, and where the lexicon knows both spellings or neither it cannot tell. Ink there,
// apart or run into the letter, may be its mark: it stays. Capitals and words whose characters
// differ in number stay. Its text follows. The count made bare.
int drop_marks_without_ink(RnnReading& reading, const RnnReading& read, const LineImage& image);
// Each comma or period the reader read after a word's last letter where the ink under the small
// letters' middle in its step's columns is grain alone: specks (each narrower and shorter than the
// line's stroke and than a sixth of its small letters' height), or blots whose darkness in the
// grey copy is under a third of a stroke's square at the letters' ink, where the least period is
// a stroke across and round. A mark run into its letter, or any other ink there, stays. Its text
// follows. The count dropped.
int drop_specks_read_as_end_marks(RnnReading& reading, const LineImage& image);
// The comma or period that the classic reading put after the reading's last word, where `read`,
// the same reading before the classic marks were put back, has none, dropped when the picture
// from that word's last letter to its end holds specks alone under the small letters' middle, as
// drop_specks_read_as_end_marks judges them: the classic shapes took a speck past the line's end
// for the mark ("per," for "per"). Its text follows. 1 when dropped, else 0.
int drop_classic_end_marks_on_specks(RnnReading& reading, const RnnReading& read, const LineImage& image);
// Each small letter under an acute or a grave (é, à, ò) made bare where the ink over the middle
// of its box, above the small letters' top, is specks alone (each narrower and shorter than the
// line's stroke and than a third of its small letters' height), one at least, and the lexicon
// knows the bare word: the reader takes a speck of a
// noisy copy over a letter for its accent ("sé" for "se"), where an accent is a stroke a third of
// the small letters' height long. Ink reaching down into the letter may be its mark blurred into
// it: it stays. Its text follows. The count made bare.
int drop_accents_on_specks(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each word of a reading given the one mark that makes it a word the lexicon (`known`) knows, on
// a bare vowel (not i, whose dot is no mark) over which the image read holds a mark's ink: ink
// standing alone above the small letters' middle within the vowel's columns, within a letter's
// height of them (of a capital's own top, over a capital) and on no other character's box. The ink's shape (two dots, a ring, a rising or
// falling stroke, a circumflex) leaves only its mark; where the lexicon knows the word as read too
// ("ate" and "até"), only a mark wholly over the small letters whose shape is told is taken, and
// so for a word of one vowel ("E" for "È"), whose marked letter must be one of the languages'
// (`ofLanguages`). The reader, trained on upright faces, passes over an accent that a slanted
// letter carries off to the right of its stem. Two vowels or two marks that each make a known
// word leave the word as read. Its text follows. The count marked.
int put_back_lost_marks(RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known,
                        const std::function<bool(char16_t)>& ofLanguages);
// Each word of a reading that the `classic` line reads letter for letter alike (the marks at its
// ends aside) but for small letters it reads under a mark `foreign` to the page's languages and
// the reader bare, takes those marked letters where the image read shows each mark's ink over
// its letter: apart, within a letter's height over the small letters, a third of their height
// across, of that mark's shape. A quoted word of another language ("dispersé", "être" on a German
// page) is one the lexicon cannot judge, and knows bare where the page's language has that word
// too; the reader, trained on the page's letters, reads it bare. Its text follows. The count of
// words changed.
int keep_classic_foreign_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& classic,
    const std::function<bool(char16_t)>& foreign);
// Each vowel of a reading under a diaeresis whose mark's ink is one caret (one piece, a narrow
// apex over two arms: vek_dec_mark_stroke's circumflex) takes the circumflex, and one under a
// circumflex whose ink is two dots apart takes the diaeresis: the reader, trained mostly on
// German blackletter, reads an Antiqua word's circumflex as the dots it sees far more often
// ("cöte" for "côte"). The ink's mark must stand apart over the small letters, a third of their
// height across; a word the lexicon (`known`) knows as read and not so spelled stays. Its text
// follows. The count changed.
int settle_diaeresis_circumflex(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Each Ä of a reading over which the image read holds no mark (no dots apart, none run into its
// top) and whose ink opens with a bar (one of its first four rows one run three quarters of the
// letter's width or more) made the A, where the lexicon (`known`) knows the word so: a broken face's A carries a
// flat bar over its apex, which the reader takes for the dots ("Ändere" for "Andere"). Its text
// follows. The count of words changed.
int settle_flat_topped_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// The letters of a word whose ink, a blot of its own, stands within the small letters' rows (no
// stem rising over them nor descending under them) shaped as the small capital of another made
// that letter, where one such spelling alone makes a word the lexicon (`known`) knows, even
// where it knows the word as read: a b or a p closing one counter down its height is a small D,
// the d ("pe" and "be" for "de", "stanbarb" for "standard"); an r whose top reaches as far to
// both sides of its stem is a small T, the t, and one with an arm apart from its top bar about its
// middle a small F, the f, and a d or an a whose round bowl holds a tail across its lower half a
// small Q, the q, in a word not known as read ("sranbard" for "standard", "spécirié" for
// "spécifié", "chaaue" for "chaque"). A face of small capitals
// draws those letters so, which the reader takes for the ones it knows without their stems, or
// with a flag for a bar. Its text follows. The count of words changed.
int settle_small_capitals_read_as_letters(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// The capital A the reader passed over, its ink kept in the box of the word's first letter, put
// back at the word's opening where the word, all small letters and three at least, is one the
// lexicon (`known`) does not know and knows with an A before it, and the box's leftmost ink rises
// as a capital before the letter's own and is shaped as an A (its top closed, two feet apart):
// a broken face's A, a bar over its apex, is a shape the reader never saw ("nzahl" for "Anzahl",
// where "Unzahl" is a word too but for a U open at the top). The word's f's, t's and k's may be
// that face's lookalikes too (broken_face_spelling: "ufkorderung" for "Aufforderung"). A word the
// lexicon knows under an R too, of the same outline, stays. The count of words changed.
int put_back_passed_over_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Whether a word of small letters, three at least, is one put_back_passed_over_a would look for
// a passed-over A before: the lexicon (`known`) knows it with an A before it (its f's, t's and
// k's read as a broken face's lookalikes if need be) and under no other capital of an A's
// outline. A rule settling a letter inside such a word counts it known ("bschnitt", the round s
// read as the a first: "bachnitt" for "Abschnitt").
bool known_after_passed_over_a(const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);
// A straight quote the reader read beside a curly single quote, in one word, dropped: the two
// are one mark read twice ("'\u2018as" for "\u2018as"); the curly one, which the reader reads only
// where it sees the mark's curl, stays, its box over both. Its text follows. The count dropped.
int settle_doubled_quotes(RnnReading& reading);
// Each zero of a code's part of figures and look-alike capitals (9582-6533-B, ZIB2-O00O) whose
// ink in the image read is a fifth wider than the code's other figures (2 to 9, two at least)
// or more, and of their height, made the capital O where the page permits it; and, in a code that
// then holds such an O, each O no wider than those figures made the zero. Faces set their
// figures to one width and draw the O as wide as a circle, where the reader, seeing figures
// around it, reads the round letter as the zero; a fixed pitch face draws the two alike, and its
// code keeps what was read. Its text follows. The count of characters changed.
int settle_round_letters_in_codes(RnnReading& reading, const LineImage& image, const uint8_t* charset);
// Each stroke (1, I, l) of a code's part of figures and look-alike capitals, in a code with a
// letter of its own, settled by the top of its ink in the image read as the decision settles a
// code's strokes (vek_dec_stroke_choice: an I's serifs, a one's flag, a bar that is no one), its
// height told against the code's figures: the reader, seeing figures around it, reads the I as
// the one. Its text follows. The count of characters changed.
int settle_strokes_in_codes(RnnReading& reading, const LineImage& image, const uint8_t* charset);
// An l before a small letter that rises over none (an e, an o) whose ink is a stem rising over the
// small letters with a hook at its top reaching a sixth of their height right of it, in a word
// the lexicon knows spelled with an s there: a long s (U+017F) whose descender a face leaves off
// (a Gothic's), which the reader takes for the l ("Diele" for "Dieſe"); two l's so, the second's
// hook measured and the first's up to the second's box, a doubled one ("lallen" for "laſſen").
// Before an i or a j, whose dot rises where a hook would, the hook is measured up to the next
// letter's box ("palliven" for "paſſiven"). Only on a line that writes a long s already (as read, or in an s whose ink settle_long_s takes
// for a long s's stem), or whose sure l's (in words known as read and not
// with an s there, before a small letter) all show a square top, one at least. Its text follows.
// The count of words changed.
int settle_hooked_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// An l of a reading's word (its place in reading.words, and in the word's text) that
// settle_hooked_long_s leaves to the page: a line that shows neither a long s nor a sure l cannot
// tell a Gothic's long s from a face's l ("Diele Option kann nur").
struct HookedL {
    size_t word, at;
};
// Each l before a small letter that rises over none, or a t (whose top, rising a little, stands in
// its own box), whose own ink (up to the next letter's box) hooks as settle_hooked_long_s
// measures, in a word the lexicon knows spelled with an s there: the long s of a page that writes
// it (PosprocessWithROVIV::settle_page_hooked_ls; "ilt" for "iſt"). An l the reader read in one
// character with the letters before it is measured in its share of the box.
std::vector<HookedL> hooked_ls_left_to_the_page(
    const RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// An opening bracket before a small letter, in a word that closes none after it, whose ink is one
// stem from well over the small letters down into their lowest quarter that goes no deeper than
// the baseline, where the word with an s in its place (and the letters after it) is one `known`
// knows: a long s standing on the baseline with a hook at its top (a Gothic's), which the reader
// takes for the bracket ("(ind" for "ſind"); a bracket goes as deep as the descenders. Known so
// with one other letter read as its lookalike too (an f, t or k as another of them, a t as an r,
// an l as a second long s, an e as a c, an a as an o), and with one such spelling alone, it takes
// that letter as well ("(ynchroniliert" for "ſynchroniſiert", "(allen" for "ſollen"). Between two
// letters, a compound of two known words joined at that s counts as known ("Integrität(prüfungen"),
// and so does one of more known parts, joined directly or by a linking s ("Proze((ausführung(umgebung").
// Its text follows. The count of words changed.
int settle_brackets_read_for_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// A word of letters alone that holds a long s and, spelled round, is a compound of parts `known`
// knows (four letters each at least, a later part written small, each joined to the next directly
// or by a linking s): the lexicon holds few compounds, and a blackletter book prints them long
// ("Prozeſſausführungſumgebung").
bool long_s_compound(const std::u16string& word, const std::function<bool(const std::u16string&)>& known);
// settle_brackets_read_for_long_s for the words it leaves a long_s_compound of `known`'s parts that
// `known` does not know whole, alone: settled before the reading is judged, as such a word is no
// lexicon word either way. The count of words changed.
int settle_brackets_in_long_s_compounds(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);
// Whether the ink of the mark ending word `w` (its last character's box; the box's last columns,
// a small letter's height wide, where the character holds letters too) in the image read is two
// strokes side by side below the small letters' middle, each hanging under the baseline as a
// comma does, as tall as each other and closer than a word space: a double mark set low. Two
// blots, or one with two runs of ink across a third of its rows (the gap filled at places), or
// with a lighter ridge down its grey between two valleys (a blurred scan's, filled throughout);
// with `quotationOpen`, a fainter ridge where the blot hangs a quarter of the small letters'
// height under the baseline or more.
bool ends_with_two_low_strokes(const LineImage& image, const RnnWord& w, bool quotationOpen = false);

// ---- Lines joined through the leading (heavy print set close) -----------------------------------

// The mean of the upper half of the heights, the tallest left out; 0 for fewer than three.
int upper_half_mean_height(std::vector<int> heights);

// A text line's blobs as the classic engine gave them, before any line changes.
struct LineBlobs {
    int line = -1, zone = -1;
    std::vector<vek_rect> blobs;
};
struct JoinedBlob {
    vek_rect rect;
    int line = -1, zone = -1; // of the line the blob is in
};
struct BlobBand {
    vek_rect box; // the line's blobs, those joined to another line aside
    int zone = -1;
};
// The blobs that join two lines of a zone: much taller than their line's letters, and covering
// half the band of another line of the zone; with each line's band, when there is any such blob.
struct JoinedInk {
    std::vector<JoinedBlob> blobs;
    std::unordered_map<int, BlobBand> bands; // by line; empty when no blob joins lines
};
JoinedInk find_joined_ink(const std::vector<LineBlobs>& lines);
// The box of a picture of `line`'s words (`box`, their union) when joined ink touches the line:
// its columns, the line's band for its rows. False, `box` untouched, when no joined blob is the
// line's or reaches into the picture.
bool joined_line_box(const JoinedInk& ink, int line, vek_rect& box);
// The joined blobs of other lines than `line` that reach into `box` (a picture of the line cut
// to its band, joined_line_box): the pieces of its letters that a neighbour's blob holds.
std::vector<vek_rect> joined_blobs_into(const JoinedInk& ink, int line, const vek_rect& box);

// ---- Ink that no line's blob holds -------------------------------------------------------------

// The page's bits (one a pixel, most significant first, set for ink) read as ink at (x, y):
// paper off the page; reversed for a line in reverse video. A plain value read inline: the
// unclaimed-ink search tests every pixel of a line's rows.
struct PageInk {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
    bool reverse = false;

    bool operator()(int x, int y) const
    {
        if (!bits || x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const bool ink = bits[size_t(y) * bytesPerRow + size_t(x / 8)] & (0x80 >> (x % 8));
        return ink != reverse;
    }
};

// A piece of ink, 4-connected: its pixels (page x, y), its columns x0..x1 - 1 and rows y0..y1 - 1,
// and whether its ink goes on past the region's first row upwards, past its last row downwards.
struct InkPiece {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::vector<std::pair<int, int>> pixels;
    bool passesAbove = false, passesBelow = false;
};
// The pieces of `ink` in `region` outside every `claimed` box that are the size of a letter (a
// sixteenth of the region's height squared) and cross the region's middle row.
std::vector<InkPiece> unclaimed_pieces(
    const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& region);
// Whether `piece` (of a line `rows` pixels high) is a form's tick box: its whole ink on the page a
// near-square frame no taller than two rows, inked out to its four corners, closing in paper over
// half its box.
bool tick_box_piece(const PageInk& ink, const InkPiece& piece, int rows);
// unclaimed_pieces without the tick boxes: the ink a line's picture takes in.
std::vector<InkPiece> unclaimed_letter_pieces(
    const PageInk& ink, const std::vector<vek_rect>& claimed, const vek_rect& region);
// The columns of a line's picture: its words' (`words`, with its rows) grown on either side over
// unclaimed pieces in those rows that follow one another no further apart than the rows' height,
// within bound0..bound1 - 1 and never past another claimed box that crosses the middle row; a
// piece that goes on above and below the rows (a rule) is no letter of the line. With `period`,
// the right end grows on over a lone dot no blob holds just after it in the lower half of the rows
// (a light face's period the classic lines took for a speck; a tracked line's, as far after its
// last letter as its last letters stand apart), whose pixels go into `period`.
std::pair<int, int> grow_over_unclaimed_ink(const PageInk& ink, const std::vector<vek_rect>& claimed,
    const vek_rect& words, int bound0, int bound1, std::vector<std::pair<int, int>>* period = nullptr);

// ---- The step -----------------------------------------------------------------------------------

struct RereadingCounts {
    int lines = 0, linesRead = 0, linesReplaced = 0;
    int words = 0, wordsRead = 0, wordsReplaced = 0;
    int zoneLines = 0, zoneLinesReplaced = 0; // the zone road's model lines set against a classic line
    int secondViews = 0, secondViewsWon = 0; // refused unsure spans read in a second view; those it read better
    int secondViewsTaken = 0; // of those, the ones whose second reading the acceptance took
};

// ---- The zone road: the line model's own lines against the classic ones -------------------------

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
// ways), so that a picture read again gets the reading made of it instead of a second read: the
// reader's reading is its picture's alone. A picture must equal the kept one in every field.
bool same_picture(const LineImage& a, const LineImage& b);
class KeptReadings
{
public:
    void keep(const LineImage& picture, const RnnReading& reading);
    // The reading kept of a picture the same as `picture` into `out`, no longer kept; false when
    // there is none.
    bool take(const LineImage& picture, RnnReading& out);

private:
    std::mutex mutex_;
    std::vector<std::pair<LineImage, RnnReading>> kept_;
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
    // The twin letter of the span's word `w` that the reader reads sure of it (lookalike_twin_read,
    // or small_capital_read for a capital), put in its classic blob.
    void settle_twin_letter(const Span& s, int w, const RnnReading& reading, bool capital);
    // The span's picture; `paperPercent` of its height as paper above and below (a camera's
    // picture gets its own), and at its sides too when `paperAround`. With `paperOverStrays`, the
    // grey copy holds no page ink but the line's own (paper_over_stray_ink).
    bool make_image(const Span& s, LineImage& image, int& originX, int& originY, int paperPercent,
                    bool paperAround = false, bool paperOverStrays = false);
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
