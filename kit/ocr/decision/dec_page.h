// The decision of a page: every word of the text and table zones decided twice among its blobs'
// alternatives with the run's lexicon environment (a first iteration, the shape library's
// self-learning, a second iteration), the lines of an iteration spread over a pool of line jobs
// when the run asks for several decision threads, words hyphenated at a line's end decided
// together with their continuation after each iteration, then the page-wide passes.
#pragma once

#include "dec_decide.h"
#include "vek_page_records.h"
#include "vek_run_records.h"

struct stt_decdisplay;
class VekError;

#include <string>
#include <vector>

constexpr int DEC_OWNER = 0x1AA0;       // the decision's messages
constexpr int DEC_CODE_WORD = 2305;     // a word decision failed
constexpr int DEC_CODE_NO_MEMORY = 145; // a line's text buffer
constexpr int DEC_CODE_NO_MEMORY_GROWN = 146;
constexpr int DEC_NOT_HYPHENATED = 512; // word::hyphen_mark of a word not hyphenated at its line's end
constexpr int DEC_PROGRESS_PHASE = 4;

// Logger flags of the decision's debug sections.
constexpr int DEC_LOG_PAGE = 2 | 4;   // page, iterations, zones, cells and lines
constexpr int DEC_LOG_POST = 8;       // the page-wide passes

// The lines of the text zones and of the table zones' cells, in zone and cell order: the order
// every page-wide pass walks.
std::vector<int> vek_dec_page_lines(const ZoneList& zones, const CellList& cells, const LineList& lines);

// The small-letter height of every page line by line slot (vek_dec_line_small_height): a line
// with no sample (one of lowercase twins only, "вывод.", or of capitals and such words) takes the
// one of the line before it in its zone or cell, else of the line after, which the same face
// sets at the same size; 0 where neither has one.
std::vector<int> vek_dec_page_small_heights(
    const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words, const BlobList& blobs);

// 0, 1 when the progress callback or the host of the interactive walk asked to stop, -1 on
// failure. With `control` 1 and a display callback, the host walks the page's doubtful
// characters after the decision. `error` (may be null) is the page's error and log context.
int vek_dec_text(const VekError* error, stt_param* param, int control, void* verifyContext,
                 int (*verify)(void*, stt_decdisplay*, int, void*), ZoneList* zones, CellList* cells, LineList* lines,
                 WordList* words, BlobList* blobs);

// The whole decision without the interactive walk: 0, 1 (stopped) or -1.
int vek_dec_lines(const VekError* error, stt_param* param, ZoneList* zones, CellList* cells, LineList* lines,
                  WordList* words, BlobList* blobs);
// One iteration (1 or 2) over all lines with `budget` paths a word, then its hyphenation pass:
// 0, 1 (stopped) or -1.
int vek_dec_lines_one_iteration(const VekError* error, stt_param* param, ZoneList* zones, CellList* cells,
                                LineList* lines, WordList* words, BlobList* blobs, int budget, int iteration);
// The hyphenation pass of one iteration: every line's hyphenated last word decided with the next
// line's first word. 0 (a failed pair keeps what the words' own decisions gave).
int vek_dec_lines_post_processing_for_thread_safe(const VekError* error, stt_param* param, ZoneList* zones,
                                                  CellList* cells, LineList* lines, WordList* words, BlobList* blobs,
                                                  int budget, int iteration, const DecWeights& weights);

// Leader dots: in the text zones, a run of more than 5 blobs read "." inside a word (another blob
// after it) has each blob's shape confirmed as its "." or ".." reading when it has no confirmed
// reading yet. 0.
int vek_dec_confirm_leaders(const VekError* error, stt_al* shapes, const ZoneList& zones, const LineList& lines,
                            const WordList& words, const BlobList& blobs);

// The decision weights of an iteration: the margin of the flags (0 when they give none), the
// light typography of hand-printed text (text types 8 and 9).
DecWeights vek_dec_weights(int flags, int textType);

// A line's typographic parameters as its decision measures them.
struct DecLineParameters {
    int capheight = 0, xheight = 0, reliable = 0, digit_height = 0, baseline = 0, refined_break = 0, skew = 0;
};

// The decision of one line's words; a pooled job works on its own copy.
class LineDecision {
public:
    int max_paths = 0; // the path budget, raised to the blob count of a longer word
    int iteration = 1;
    DecWeights weights;
    const VekError* error = nullptr;
    stt_param* param = nullptr;
    LineList* lines = nullptr;
    WordList* words = nullptr;
    BlobList* blobs = nullptr;
    int status = 0; // -1 once a word decision of this worker failed
    // The page's small-letter heights by line slot, taken before the iteration's lines are
    // decided (vek_dec_page_small_heights); null: each line's own.
    const std::vector<int>* small_heights = nullptr;

    // Decides the words of line l (the zone's skew given): 0, or -1.
    int do_decision_all_words_on_a_line_thread_safe(int l, int skew);
    // Decides line l's hyphenated last word together with the next line's first word: 0, or -1.
    int do_decision_post_processing_on_a_line_for_thread_safe(int l, int skew);
    // The heights, baseline and skew (second iteration only; zero and `skew` in the first) and
    // the refined break value.
    DecLineParameters calculate_line_parameters(int l, int skew) const;
    int refine_break_value_between_words(int l) const;
    // The mean italic score of the first readings of the word's blobs' shapes.
    int calculate_sketchy_italic_weight(int w) const;
    // The italic history after a word of italic score `score`: a score of the same lean no
    // stronger than the history (and at most 30 away from upright) keeps it.
    static int calculate_italic_weight_with_history(int history, int score);

private:
    int decide(int w, int continuation, std::u16string* text, int* italic, const DecWeights& lineWeights,
               const DecSpaces* spaces);
    int small_height_of(int l) const;
};

// A blob's solution (its first alternative's text).
std::u16string vek_dec_blob_text(const sblob& b);
// One of the texts a blob carries, with its recognition, linguistic and typographic weights.
struct DecBlobAlternative {
    std::u16string text;
    int ocr = LEX_NOT_FOUND_WEIGHT, lic = LEX_NOT_FOUND_WEIGHT, typ = 0;
    int sum() const { return ocr + lic + typ; }
};
// The zero-terminated texts a blob carries, best first, with their weights; a blob with a text
// and no count carries that one.
std::vector<DecBlobAlternative> vek_dec_blob_alternatives(const sblob& b);
// Writes the alternatives into the blob in order while each text and its terminator fit (the
// first that does not ends the list), their weights held to 16 bits.
void vek_dec_blob_write_alternatives(sblob& b, const std::vector<DecBlobAlternative>& list);
// The words of line l, and the blobs of word w, in order.
std::vector<int> vek_dec_line_words(const LineList& lines, int l, const WordList& words);
std::vector<int> vek_dec_word_blob_list(const WordList& words, int w, const BlobList& blobs);
