// The decision of one word among its recognition alternatives: nodes (the readings of each
// blob within the weight margin of its best), paths (one node per blob, the best kept within the
// path budget), and penalties that give each path a type and a context weight from the lexicon
// environment, the word rules, numbers and symbols. The best path is the word's reading; its
// nodes go first in their blobs' alternative lists.
#pragma once

#include "dec_lexenv.h"
#include "dec_numbers.h"
#include "vek_page_records.h"

#include <cstdint>
#include <string>
#include <vector>

class VekError;
struct stt_al;
struct stt_nn;

enum DecPathType : int {
    DEC_UNKW = 0,
    DEC_WORD = 1,
    DEC_NUMB = 2,
    DEC_SYMBOL = 3,
    DEC_URL = 4,
    DEC_EMAIL = 5,
    DEC_REGEX = 6,
};

// Decision flags (the run's speed flags).
constexpr int DEC_FLAG_ALL_NODES = 1;
constexpr int DEC_FLAG_SPACES = 2;
constexpr int DEC_FLAG_RULES = 4;
constexpr int DEC_FLAG_BOLD = 8;
constexpr int DEC_FLAG_BUDGET_16 = 16, DEC_FLAG_BUDGET_32 = 32, DEC_FLAG_BUDGET_64 = 64;
constexpr int DEC_FLAG_MARGIN_64 = 128, DEC_FLAG_MARGIN_128 = 256;
constexpr int DEC_FLAGS_DEFAULT = 335;

constexpr int DEC_NO_CONTEXT = 255; // Wctxt of a path nothing vouches for
constexpr int DEC_MAX_BONUS = 90;
constexpr int DEC_MAX_NODE_TEXT = 31;

// The shape counts of a text's adjacent pairs, those ending at position `from` or later: case
// changes (a capital after a small letter) and changes between a digit and a letter either way.
int dec_case_changes(const std::u16string& t, size_t from = 1);
int dec_digit_letter_changes(const std::u16string& t, size_t from = 1);
constexpr int DEC_MAX_POSITIONS = 1024;

struct DecWeights {
    int word_context = 12;
    int number_context = 8;
    int margin = 64;
    int number_length = 2;
    int lowup = 8;    // per case change inside a word
    int numalpha = 8; // per change between digits and letters
    // What readings that disagree on the slant cost, out of 256 per unit of the smaller of the
    // upright and the italic leanings, and the word's own leaning from its line (positive italic).
    int italic = 84;
    int word_italic = 0;
    int typo = 128;   // neighbour typography, out of 256
    // The height of the line's small letters (0 unknown) and what a same-shape twin costs in the
    // case its blob's height speaks against: o where a capital's height stands, O at a small one.
    int small_height = 0;
    int twin_case = 24;
    // The line's own small letters' and capitals' heights where it holds enough of both to
    // measure (0 elsewhere): they weigh the case of a twin the line reader read (no shape).
    int own_small_height = 0;
    int capital_height = 0;
    // The lean of the line's upright letters' ink (vek_dec_line_lean), where it was measured.
    bool lean_known = false;
    int line_lean = 0;
};

// The median height of the blobs of line `l` whose line reading is a small letter of the x
// height that no capital shares a shape with (a, e, m, n, r; Greek α, ε, σ, ω; Cyrillic а, е); 0
// without such blobs.
int vek_dec_line_small_height(const LineList& lines, int l, const WordList& words, const BlobList& blobs);

// The median heights of line `l`'s small letters (as above) and of its capitals whose small
// letters look otherwise (A B D E F G H L N Q R T; Cyrillic А Б Е Р), each measured only where
// the line holds at least `at_least` of both; {0, 0} elsewhere.
struct DecCaseHeights {
    int small = 0, capital = 0;
};
DecCaseHeights vek_dec_line_case_heights(const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                                         int at_least = 2);

// The rows of a blob position (top, one past the bottom) for the typography of its readings.
struct DecBox {
    int top = 0, bottom = 0;
    int left = 0, right = 0;
};

// One reading of one blob.
struct DecReading {
    std::u16string text;
    int wocr = 0; // 0..255, lower is better
    int alt = 0;  // its place in the blob's shape's list of alternatives
    int italic = 0; // the shape's italic score of the reading (positive leans italic)
};

struct DecPath {
    std::vector<int> nodes; // one per position, indexes into DecDecision::nodes
    std::u16string text;
    int wocr = 0, wtypo = 0, wlowup = 0, wnumalpha = 0, nb_chars = 0;
    int witalic = 0;                  // readings leaning apart, upright against italic
    int italic_up = 0, italic_it = 0; // their leanings summed, each side
    int wbreaksp = 0; // what the spaces the path reads inside the word cost
    int Wsum = 0, Wctxt = DEC_NO_CONTEXT, type = DEC_UNKW, wlex = 0, lex_attr = 0, lex_id = -1;
    bool case_folded = false; // a word the lexicon holds with its first letter capitalised only
};

struct DecNode {
    int position = 0;
    int reading = 0; // index in the position's readings (-1 for the reject placeholder)
    std::u16string text;
    int wocr = 0;
    int italic = 0;
    // The linguistic and typographic weights of the best path through the node (after the
    // penalties; with DEC_FLAG_ALL_NODES every alternative of the chosen path's positions has one).
    bool has_path = false;
    int best_wling = 0, best_wtyp = 0;
};

// The paths by their weight Wsum, best first, those of equal weight in the order they came in;
// the first `keep` of them kept.
void dec_sort_paths(std::vector<DecPath>& paths, size_t keep = SIZE_MAX);

// A path's linguistic weight (context and the changes inside the word, 0 at the largest bonus)
// and its typographic weight, the two weights its nodes carry into their blobs' alternatives.
int vek_dec_path_calc_wlinguistic(const DecPath& p);
int vek_dec_path_calc_wtypographic(const DecPath& p);

struct DecDecision {
    std::vector<DecNode> nodes;
    std::vector<DecPath> paths; // best first
};

// The nodes of `position` in the order their blobs list them: the chosen path's node first, the
// others by their best path's weights plus their own recognition weight, then by index.
std::vector<int> vek_dec_alt_sort_nodes(const DecDecision& d, int position);

// Spaces a word's paths may read at wide gaps between its blobs: the blob of each position, the
// gap above which a space is sure and the scale of the gaps tried below it (both 0: none).
struct DecSpaces {
    const BlobList* blobs = nullptr;
    const std::vector<int>* members = nullptr;
    int sure_gap = 0, scale = 0;
};

// The paths over the nodes of `chains` (one list of nodes a position, indexes into d.nodes), grown
// position by position over every node of the next and cut to `budget` by weight after each (as
// dec_sort_paths cuts them), into d.paths; the topology of neighbouring readings weighed on the
// blobs' boxes with the classifier where there are boxes.
void dec_build_paths(const std::vector<std::vector<int>>& chains, int budget, const DecWeights& w, DecDecision& d,
    const std::vector<DecBox>* boxes = nullptr, stt_nn* classifier = nullptr);

// Rebuilds the path's text from its nodes, re-counts its case and digit-letter changes and its
// sum of weights (before penalties).
void vek_dec_path_retext(const DecDecision& d, DecPath& p, const DecWeights& w);

// The path budget and the weight margin of the flags; 0 when the flags give none.
int dec_path_budget(int flags);
int dec_alternative_margin(int flags);

// Decides one word of `positions` blobs; with their boxes, each reading is also weighed by how it
// stands beside the readings before it (the topology score of the stage table). 0 with `out`
// filled (no path when a position count is 0 or above the bound), -1 when the flags give no
// budget or margin or the lexicon fails.
// With `split` (the positions of a word hyphenated at its line's end, followed by those of its
// continuation on the next line), the lexicon is asked for the joined word without the hyphen.
// `budget` (0: the flags') bounds the paths kept.
int vek_dec_word_choose(const stt_lexenv* env, const std::vector<std::vector<DecReading>>& positions,
                        const DecWeights& weights, int flags, DecDecision* out,
                        const std::vector<DecBox>* boxes = nullptr, stt_nn* classifier = nullptr,
                        const DecSpaces* spaces = nullptr, int split = 0, int budget = 0);

// The strokes of a word's text (positions whose node reads the stroke glyph alone, `nodeTexts`
// the texts of its positions in order) with no small letter beside them whose shape tops the stem
// with serifs both ways, as no one and the l of most faces are not drawn: the capital I, which the
// charset must permit. The lexicon and the letters around it would otherwise settle a lone stroke
// ("„I“ für sizeof(int)") as some abbreviation's l.
void vek_dec_serifed_strokes(std::u16string& text, const std::vector<std::u16string>& nodeTexts,
                             const std::vector<DecStrokeTop>& tops, const uint8_t* charset);

// The number bonus of a text (factors: number context weight, number length weight).
int vek_dec_wnum(const std::u16string& text, int numberContext, int numberLength);
// The context value of the rule that matches the text (0..90) and the path type it gives.
int vek_dec_regex_flex_match(const std::u16string& text, const stt_lexenv* env, const DecWeights& w, int* type);

// A shape's readings as the decision weighs them: a letter whose capital has its shape (o and
// O) has both cases at its weight, the one its blob's height (rows) speaks against paying the
// twin-case weight when the line's small height is known; a capital I and a small l within the
// margin of each other read as the stroke (code 1), which the lexicon and the letters around it
// settle. A letter the charset does not permit is not added.
std::vector<DecReading> vek_dec_shape_twins(std::vector<DecReading> readings, int margin, const uint8_t* charset,
                                            int height, const DecWeights* weights);

// The readings of a blob: the alternatives of its shape in the shape library when it has one
// (only the confirmed alternative, with the digit or underscore it is often mistaken for, when
// the library confirmed one; only digit readings beside a confirmed digit reading), the blob's
// own first reading added, through vek_dec_shape_twins; else the texts it carries.
// The line reader's readings of a blob with the case twin of a single letter added: the twin
// whose case the blob's height speaks against (against weights' own_small_height and
// capital_height, nearer a third of their distance to one) pays twin_case; nothing without both.
std::vector<DecReading> vek_dec_carried_twins(std::vector<DecReading> readings, const uint8_t* charset, int height,
                                              const DecWeights* weights);

// A blob's readings with the letters of a touching pair added where it is read as the pair's
// joined shape ("it" for "rt", "rn" for "m"), at a cost over that reading: the lexicon takes them
// for a word that as read is none. A letter the charset does not permit is not added.
// With `dottedFirstStem` (the blob's ink holds a dot over its first stem) a pair beginning with
// an i's stem read dotless ("rt", "rn", "m") is the i's: its letters ("it", "in") take the
// reading's weight and the reading pays that cost, as no r, m or n carries a dot.
std::vector<DecReading> vek_dec_touching_pairs(std::vector<DecReading> readings, const uint8_t* charset,
                                               bool dottedFirstStem = false);
// Whether a dot over the first stem changes the readings vek_dec_touching_pairs makes: one of them
// begins with a pair read dotless whose letters the charset permits.
bool vek_dec_reads_dotless_stem(const std::vector<DecReading>& readings, const uint8_t* charset);

// True where a character bitmap (rows of 32-pixel words, the first pixel in the high bit) holds,
// apart from its main ink, a dot over the main ink's first column: a piece at most a third of the
// height tall and at most half the width wide, under it a clear row and then the main ink in its
// columns, the main ink beginning under the dot.
bool vek_dec_dot_over_first_stem(const uint32_t* bits, int height, int width);
// The same of a blob's shape in the shape library (false without one).
bool vek_dec_blob_dot_over_first_stem(stt_al* shapes, const sblob& b);
// A blob's character bitmap in the shape library (rows of 32-pixel words, the first pixel in the
// high bit); no bits where the blob has no shape or the library none to give.
struct DecBlobBitmap {
    const uint32_t* bits = nullptr;
    int height = 0, width = 0;
};
DecBlobBitmap vek_dec_blob_bitmap(stt_al* shapes, const sblob& b);

// True where a character bitmap (rows of 32-pixel words, the first pixel in the high bit) is open
// on its right through its middle as a c is, and an e, whose bar meets its bowl there, is not: no
// ink in the right two fifths of the columns over the rows from two fifths to three fifths of its
// height, no row from a quarter to two thirds of its height one run of ink across four fifths of
// the width (an e's bar set high), and no paper closed in by the ink (an e's eye, however its bar
// slants). False under 10 rows or 5 columns.
bool vek_dec_open_on_the_right(const uint32_t* bits, int height, int width);
// A blob's readings with the e its shape ties with a c (the shapes weigh the two outlines almost
// alike, and the lexicon then takes Ine for Inc, ed for cd), and the o, O and 0 beside it, paying
// `cost` where the blob was read c first, one of them within the margin behind it, and its ink is
// open on the right, as none of them is.
void vek_dec_open_c(std::vector<DecReading>& readings, int margin, int cost, stt_al* shapes, const sblob& b);
// True where a character bitmap (rows of 32-pixel words, the first pixel in the high bit) holds,
// apart from its main ink, a piece over it: under the piece a clear row, then the main ink in
// its columns (or anywhere, where the main ink has none in them).
bool vek_dec_mark_over_body(const uint32_t* bits, int height, int width);
// Whether Latin letter c carries a mark set apart over it (acute, grave, circumflex, diaeresis,
// tilde, macron, breve, caron, double acute, dot); the ring, which faces join to the A, aside.
bool vek_dec_has_mark_above(char16_t c);
// Whether one of a blob's readings holds a letter with a mark over it.
bool vek_dec_reads_mark_above(const std::vector<DecReading>& readings);
// The readings of a blob with no ink over its body: those with a letter marked over it cost more.
std::vector<DecReading> vek_dec_without_marks_above(std::vector<DecReading> readings);
// True where a character bitmap (rows of 32-pixel words, the first pixel in the high bit) is a
// level bar: at least twice as wide as tall, its ink reaching the box's top and bottom rows (a
// pixel off from five rows on) in three of four columns of its middle (an eighth off each end).
// A tilde's wave reaches them only where it turns.
bool vek_dec_level_bar(const uint32_t* bits, int height, int width);
// The readings of a blob drawn as a level bar: the tilde costs more.
std::vector<DecReading> vek_dec_level_tildes(std::vector<DecReading> readings);
// vek_dec_level_bar of a blob's shape in the shape library (false without one).
bool vek_dec_blob_level_bar(stt_al* shapes, const sblob& b);
// vek_dec_mark_over_body of a blob's shape in the shape library (true without one).
bool vek_dec_blob_mark_over_body(stt_al* shapes, const sblob& b);

// The lean of a character bitmap's centre line (rows of 32-pixel words, the first pixel in the
// high bit), in 1/256 of a column per row, positive where the ink's middle moves right going up:
// the least-squares line of the rows' ink middles between a fifth of its height from the top and
// from the bottom (past serifs, a flag or a foot); with `firstRun`, of each row's first run of
// ink only (the first of two touching characters). 0 when it is under 8 rows or holds no ink.
int vek_dec_ink_lean(const uint32_t* bits, int height, int width, bool firstRun = false);
// The lean of a blob's shape in the shape library (0 without one).
int vek_dec_blob_lean(stt_al* shapes, const sblob& b, bool firstRun = false);
// The median lean of the shapes of line `l`'s blobs read surely (one reading) as a letter whose
// centre line stands upright in an upright face (i m n o u; Greek ι ο; Cyrillic и н о п): 0 in an
// upright line, about a fifth in an italic one. False without three such blobs.
bool vek_dec_line_lean(const LineList& lines, int l, const WordList& words, const BlobList& blobs, stt_al* shapes,
                       int* lean);
// A blob's leans: its whole ink's and its rows' first runs'.
struct DecLean {
    int whole = 0, first_run = 0;
};
// Faces set the slash as tall as the digits, and the shapes tie it with the one and the stroke
// letters, which the lexicon and the number rules then prefer (PIN for P/N, 11121 for 11/21):
// only the slant of its ink tells it. A position read as the slash and as an upright stroke (the
// stroke, 1, l, I, i, |, !, Greek and Cyrillic I) whose blob leans a fifth of a column per row or
// more beyond the line's upright letters loses the stroke readings, the slash taking the best
// weight of those it loses unless another reading (a comma's) is ahead of it. A slash read
// together with the one character it touches ("/N" beside "lN"), no reading of the blob ahead of
// that, is judged the same way on the lean of the rows' first runs. The other way round, on an
// italic line a lone blob read as the slash and a stroke whose measured lean is no more than a
// thirteenth of a column per row beyond the line's is a slanted I or 1: it loses the slash (the
// slash would win against the case and digit rules in words the lexicon does not know, FILE1 or
// SKIP1). Nothing changes without the line's lean.
void vek_dec_slanted_slashes(std::vector<std::vector<DecReading>>& positions, const std::vector<DecLean>& leans,
                             const DecWeights& weights);

std::vector<DecReading> vek_dec_blob_readings(const VekError* error, stt_al* shapes, const sblob& b, int margin,
                                              const uint8_t* charset = nullptr, const DecWeights* weights = nullptr);

// Drops the readings that the blobs' places in their word refuse, when the line's small height
// is known and another reading of the blob stays: a degree sign, or a reading of small marks
// only (quotes, an asterisk, a period or comma, a dash, guillemets), on a blob as tall as the
// small letters (a small letter the classifier, scaling every shape alike, read as the mark),
// and a comma between two letters on a blob that does not reach below the word's base line (a
// letter's foot or a touching pair's join cut off as a comma).
void vek_dec_refuse_misplaced(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                              int smallHeight);

// Reads without its comma each reading of a capital and a comma that one blob holds before a
// blob read as a small letter: the tail of a Q, drawn apart in some faces, which the shapes read
// as a comma joined to it ("Q,td." for Qtd.). A comma before a small letter, without a space, is
// no punctuation. The reading keeps its weight; where the capital alone is read too, the better
// weight of the two stays.
void vek_dec_capital_tails(std::vector<std::vector<DecReading>>& positions);

// Offers the capital alone, at a little more than its weight, for each reading of a capital and an
// apostrophe that one blob holds before a blob read as a capital: the arm of a heavy F or E
// blotted into a mark ("F'ICHIER"); the lexicon settles which.
void vek_dec_capital_quotes(std::vector<std::vector<DecReading>>& positions);

// Gives a hyphen reading to each blob the shapes left unread whose ink `bars` calls a level
// bar, no thicker than a third of the line's small height, that stands in the band of the small
// letters over the word's base line (the median bottom of its blobs as tall as the small
// letters): the bar of a heavy face at a size its shapes were not learned at. Blobs read
// otherwise, and every blob where the small height or the base line is unknown, stay as they are.
void vek_dec_unread_hyphens(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                            const std::vector<bool>& bars, int smallHeight);

// Makes a dash (U+2014) of each hyphen reading of a blob that is a thin bar half again the
// line's small height long or longer: the classifier, scaling every shape alike, tells a dash
// from a hyphen by nothing but its length, which it does not see. A hyphen is under the small
// letters' height long, an en dash about one, a dash about two. Nothing changes without the
// small height. The dash is the hyphen's typographic form: the languages' character sets, which
// list the hyphen, do not list it, and the re-reading writes it on the same measure.
void vek_dec_long_dashes(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                         int smallHeight);

// Makes a bullet (U+2022) of the period or middle-dot reading of a word that is one round blob
// over a third of the line's small height tall: a period's dot is about a fifth of it, a
// bullet's a half or more, and the classifier, scaling every shape alike, sees one round dot in
// both. Nothing changes without the small height.
void vek_dec_bullets(std::vector<std::vector<DecReading>>& positions, const std::vector<DecBox>& boxes,
                     int smallHeight);

// Decides word `w` of the lists from its blobs' readings and writes the chosen reading first in
// every blob (the other readings after it, up to the blob's room) with its place in the shape's
// list, the path type as the blobs' lexicon status and the lexicon's language. 0, or -1.
// The strokes, capital I's and letter O's of the chosen reading are settled by the special-shape
// rules in the permitted characters (null: all).
// With `spaces` (the line's word-break value and its refined value), the paths may read spaces
// at the word's wide gaps.
int vek_dec_word_blobs(const VekError* error, stt_al* shapes, stt_nn* classifier, const stt_lexenv* env,
                       const uint8_t* charset, WordList& words, int w, BlobList& blobs, const DecWeights& weights,
                       int flags, const DecSpaces* spaces = nullptr);

// What the page's driver asks of one word decision beyond vek_dec_word_blobs.
struct DecWordCall {
    // The next line's first word, decided together with a word hyphenated at its line's end
    // (its blobs' positions follow the word's); -1 for none.
    int continuation = -1;
    int budget = 0; // paths kept; 0: the flags' budget
    // 1 in the first iteration: a run of at least 5 blobs of one shape read as leader dots or a
    // rule ('.' and '-' only) in a word of more than 6 confirms that reading in the shape library
    // and keeps it as the blobs' only reading. 2 in the second.
    int mode = 2;
    const DecSpaces* spaces = nullptr; // not used for a hyphenated pair
    std::u16string* text = nullptr;    // out: the word's decided text (the pair's, joined)
    int* path_weight = nullptr;        // out: the chosen path's weight
    int* italic = nullptr;             // out: the mean italic score of the chosen readings
};

int vek_dec_word(const VekError* error, stt_al* shapes, stt_nn* classifier, const stt_lexenv* env,
                 const uint8_t* charset, WordList& words, int w, BlobList& blobs, const DecWeights& weights,
                 int flags, const DecWordCall& call);

// For the fuzz target: a word and the input's bytes as made-up alternatives, decided.
void dec_decide_fuzz(const stt_lexenv* env, const uint16_t* word, int length, const uint8_t* data, size_t size);
