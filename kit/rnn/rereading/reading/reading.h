// What a recurrent reading of one line gives and what the rules read it with: the reading's words
// and characters, the line image, the classic word boxes, the lexicon's counts and the reader.
#pragma once

#include "text/LookAlikes.h"
#include "vek_page_records.h"
#include "vek_run_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// Boxes in pixels of the image read (left, right, top, bottom), already truncated toward zero.
struct RnnBox {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct RnnChar {
    std::u16string text; // at most 31 units, each the low 16 bits of the reader's character
    RnnBox box;
    double proba = 0; // the reader's local probability
    bool italic = false, bold = false, dropcap = false;
    int point_size = -1, stretching = 100; // the reader's, taken only where fonts are taken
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
    // Rows of white paper the picture was given above and below the line's own rows (the page's
    // are not white): the reader finds the line's ink against the paper of its own rows.
    int paper_above = 0, paper_below = 0;
};

// The network's label probabilities over one line: frames after frames of `labels` values, the
// last the blank, the others the characters of `alphabet` in order.
struct LineActivations {
    std::vector<float> probs;
    int labels = 0;
    std::u16string alphabet;
    int frames() const { return labels > 0 ? int(probs.size() / size_t(labels)) : 0; }
};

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
    // How many line models the reader holds (a second one: receipt print's), the one its reads
    // use from now on (0 the first; its clones read with it too), and one read with the model
    // `model` whichever is in use (a negative status for a model it has not).
    virtual int models() const { return 1; }
    virtual void use_model(int /*model*/) {}
    virtual int model_in_use() const { return 0; }
    virtual int read_with(int model, const LineImage& image, RnnReading& out) { return model == 0 ? read(image, out) : -1; }
    // Whether a page whose lines look like receipt print is read with the second model at once,
    // before any line is read with both.
    virtual bool chooses_by_print_look() const { return false; }
};

// A classic word of a span, its box in the pixels of the span's image.
struct ClassicWordBox {
    std::u16string text;
    RnnBox box;
};

// The words of a text that the run's lexicons know (weight below 255), and how many words with
// a letter it has (lone letters aside, but four or more in a row are one unknown word spelled
// apart). `lexicon` may be null: nothing is known.
struct LexiconCount {
    int known = 0;
    int words = 0;
    int spelled = 0; // of the words, those spelled apart
};

// A word's look-alike letters made those of its alphabet (text/LookAlikes.h).
using common::fold_look_alikes;

constexpr char16_t CYRILLIC_YO = u'\u0451', CYRILLIC_CAPITAL_YO = u'\u0401';

constexpr char16_t LONG_S = u'\u017F';

// A letter put in at a place of a word: one of the changes a rule tries.
struct LetterChange {
    size_t at;
    char16_t letter;
};

// What opens a word before its first letter: quotation marks and brackets.
constexpr std::u16string_view OPENING_MARKS = u"\"'([{\u00AB\u00BB\u2018\u2019\u201A\u201C\u201D\u201E\u2039\u203A";

// A reader's word beside the classic word in its place, each with the span between its marks.
struct PairedWord {
    std::u16string text, classic;
    size_t a, b, ca, cb;
};

} // namespace rereading
