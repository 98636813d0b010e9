// The geometry of a line image's ink that the rules measure (ink.cpp and the ink's other files).
#pragma once

#include "reading/reading.h"
#include "reading/words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rereading
{

// A line image's small letters' rows: its inkiest row and the rows about it holding a third of
// that row's ink at least; baseline -1 on an image without ink.
struct SmallLetterRows {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

// A blot of a line image's ink, its pixels connected eight ways: its box (inclusive) and pixels.
struct InkBlot {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
};

// The grey copy made paper over the ink of `foreign` (the boxes of the line above's letters, in
// page pixels; the image's pixel (0, 0) is the page's (originX, originY)) that its bits do not
// hold and that comes down into the band (rows bandTop to bandBottom - 1) past its first row, and
// over that ink's blurred edge, save within a pixel of the bits' own ink: made the middle tone of
// the band's paper. Nothing without a grey copy; the bits are never touched.
struct PageInk;

// Columns [from, to) of a line picture.
struct ColumnCut {
    int from = 0, to = 0;
};

// The dots of a leader the reader is shown on each side of its cut.
constexpr int LEADER_DOTS_READ = 8;

// The recognizer's `threshold` setting of its models: the grey level at or below which their
// training lines were marked as ink, and at which a line picture is measured.
constexpr int RNN_INK_THRESHOLD = 128;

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

// A piece of ink, 4-connected: its pixels (page x, y), its columns x0..x1 - 1 and rows y0..y1 - 1,
// and whether its ink goes on past the region's first row upwards, past its last row downwards.
struct InkPiece {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::vector<std::pair<int, int>> pixels;
    bool passesAbove = false, passesBelow = false;
};

// Below this many rows of small letters, a pixel is too large a share of a mark to judge it.
constexpr int MIN_X_HEIGHT = 8;

// A period's ink ends within an eighth of the small letters' height of the baseline, and is no
// more than half again as tall as wide; a mark reaching lower has a tail.
constexpr int PERIOD_DROP_IN_X_HEIGHT = 8;

constexpr int PERIOD_HEIGHT_PER_WIDTH_NUM = 3, PERIOD_HEIGHT_PER_WIDTH_DEN = 2;

// A period is a sixth to a half of the small letters' height wide (specks are smaller), and no
// flatter than two thirds as tall as wide.
constexpr int PERIOD_SIZE_IN_X_HEIGHT_MIN = 6, PERIOD_SIZE_IN_X_HEIGHT_MAX = 2;

// A comma's head is no wider than half the small letters' height; with its tail it is half again
// as tall as wide and reaches a sixth of that height under the baseline.
constexpr int COMMA_HEAD_IN_X_HEIGHT = 2, COMMA_DROP_IN_X_HEIGHT = 6;

// A bar is no more than a third of the small letters' height thick.
constexpr int BAR_THICKNESS_IN_X_HEIGHT = 3;

constexpr int MIN_QUOTE_ROWS = 3;

constexpr char16_t LEFT_QUOTE = u'\u2018', RIGHT_QUOTE = u'\u2019';

struct Core {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

struct Blot {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// The ink of one quote tick, measured row by row.
struct TickShape {
    bool measured = false;
    // Right (positive) or left of its foot's middle its top's stands, as a share of a pixel:
    // lean = lean_num / lean_den pixels.
    long lean_num = 0, lean_den = 1;
    long upper = 0, lower = 0; // ink above and below the tick's middle
    std::vector<int> widths; // ink per row, top first
};

struct SkewedCore {
    Core line, first, last;
    int firstMiddle = 0, lastMiddle = 0;
    bool skewed = false;
};

// A letter's largest blot wider than its box and half again is joined to a neighbour ("ft",
// "tt"): its shape tells nothing of the letter's.
constexpr int JOINED_WIDTH_NUM = 3, JOINED_WIDTH_DEN = 2;

// Whether the blot is a letter's own: found, and not joined to a neighbour as above.
inline bool blot_apart(const Blot& b, const RnnBox& box)
{
    return b.right >= b.left && JOINED_WIDTH_DEN * b.width() <= JOINED_WIDTH_NUM * (box.right - box.left + 1);
}

// Each picture is read as it is, with its letters a quarter wider and made upright from two
// slants: a swash capital's tail runs under its neighbour, which the wider or upright picture
// parts from it.
struct Look {
    double widening, slant;
};

constexpr std::array<Look, 4> LOOKS = { { { 1.0, 0 }, { 1.25, 0 }, { 1.0, 0.15 }, { 1.0, 0.25 } } };

SmallLetterRows small_letter_rows(const LineImage& img);

// The ink pixels of row y (0 <= y < height) of a line image whose bits hold all its rows: those
// of its width, never the bits past it that fill the row's last byte or bytes.
int row_ink(const LineImage& img, int y);

// Those of its columns x0..x1 (inclusive, 0 <= x0, x1 < width).
int ink_between(const LineImage& img, int y, int x0, int x1);

// The blots of the ink of the rows top..bottom (the rows outside them taken for paper) that reach
// into the rows from..to, in the order a walk of those rows, each left to right, first meets them.
std::vector<InkBlot> ink_blots(const LineImage& img, int top, int bottom, int from, int to);


// 1 where a pixel of the `width` x `height` mask (row by row) within `reach` pixels each way
// (the square window, cut to the mask) holds `marked`, else 0; all 0 for a mask of another size.
std::vector<uint8_t> within_reach(const std::vector<uint8_t>& mask, int width, int height, int reach, uint8_t marked);

// The line image's bits one byte a pixel (1 for ink), row by row; all paper where the bits do
// not hold its rows.
std::vector<uint8_t> ink_of_bits(const LineImage& img);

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

// That picture with its specks made `paper` where they hold a tenth to a half of its ink and its
// stroke is three pixels or more; empty (the picture to be read as it is) otherwise. `measure`:
// the grey the specks are found on where the fixed threshold is not the picture's own cut
// (tone_measure; its grain would be specks where the paper darkens past the threshold).
std::vector<uint8_t> line_picture_without_specks(const uint8_t* grey, int width, int height, uint8_t paper,
                                                 const uint8_t* measure = nullptr);

// The part of the image within `box` (its pixels, inclusive), with paper around it a quarter of
// its height wide, its grey copy too where the image has one: a picture of its own to read.
LineImage picture_of_box(const LineImage& image, const RnnBox& box);

// The mean of the upper half of the heights, the tallest left out; 0 for fewer than three.
int upper_half_mean_height(std::vector<int> heights);

JoinedInk find_joined_ink(const std::vector<LineBlobs>& lines);

// How many dots a classic word of dots alone holds (0 for any other word).
int leader_dots(const std::u16string& text);

bool ink(const LineImage& img, int x, int y);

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

SpeckMeasure measure_specks(const uint8_t* grey, int width, int height, std::vector<bool>* speck = nullptr);

// The box of a picture of `line`'s words (`box`, their union) when joined ink touches the line:
// its columns, the line's band for its rows. False, `box` untouched, when no joined blob is the
// line's or reaches into the picture.
bool joined_line_box(const JoinedInk& ink, int line, vek_rect& box);

// The joined blobs of other lines than `line` that reach into `box` (a picture of the line cut
// to its band, joined_line_box): the pieces of its letters that a neighbour's blob holds.
std::vector<vek_rect> joined_blobs_into(const JoinedInk& ink, int line, const vek_rect& box);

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

// Any ink in the columns x0..x1 of the rows y0..y1 (inclusive; outside the picture is paper).
bool ink_in(const LineImage& img, int x0, int x1, int y0, int y1);

// The small letters' rows from the ink of each row.
Core core_of_counts(const std::vector<int>& counts);

// The small letters' rows of the whole line, or of its columns x0..x1 when x0 <= x1.
Core core_rows(const LineImage& img, int x0 = 0, int x1 = -1);

// A mark the reader passed over put into a word at `at` over its ink, as unsure as the line's
// least sure character (the reader gave it no probability of its own); the word's box takes it in.
void put_mark(RnnWord& w, size_t at, std::u16string text, const Blot& ink, double proba);

// The ink connected to (x, y) within the window, eight ways; `seen` marks what was visited. The
// fill goes a run along a row at a time: a run reached is followed left and right while its
// pixels are open (ink of the window not yet seen), and the rows above and below it are read
// over its columns and one more each side for the open runs it touches, one pixel of each kept
// to be followed in turn (marked as it is kept). A pixel is marked once, by its run or as a kept
// pixel, and the blot holds what a pixel-by-pixel fill reaches: the same pixels, box and count.
Blot blot_at(const LineImage& img, int x, int y, const Blot& window, std::vector<uint8_t>& seen);

// `seen` cleared over the columns x0..x1 of the rows y0..y1, within the picture. A search for one
// character's mark starts its blots in a few columns and follows them within its window only,
// so that it marks nothing else: clearing those alone, not the whole line for every character,
// leaves it as clean as it needs (an enlarged line of leaders is a megabyte). A `seen` not yet
// of the picture's size is made so, clear.
void clear_seen(std::vector<uint8_t>& seen, const LineImage& img, int x0, int x1, int y0, int y1);

// `seen` cleared over the window and the columns box_left..box_right of the rows y0..y1 where
// the blots start.
void clear_seen(std::vector<uint8_t>& seen, const LineImage& img, const Blot& window, int box_left, int box_right,
    int y0, int y1);

// The mark under a character's box: the ink wholly in the lower half of the small letters' rows
// (or under their top `share`) and below, within the box's columns and half a letter beside
// them, nearest the box's middle. None (right < left) when no such ink stands alone there (a
// mark run into a letter).
Blot mark_under(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen, int share = 2);

bool has_comma_tail(const LineImage& img, const Blot& mark, const Core& core);

// A period: round, its ink ending near the baseline, and no ink under it in the rows a comma's
// tail would fill (a thin tail comes apart from its head on a bilevel scan), nor a comma's head
// narrowing to its tail.
bool is_period(const LineImage& img, const Blot& mark, const Core& core);

// A comma: one blot from the lower half of the small letters' rows, its head no wider than half
// their height, at least half again as tall as wide, reaching a sixth of their height under the
// baseline (a heavy one a fifth taller than wide, reaching a fifth; a short one reaching a fifth
// of its own height), where a period ends on it. A tail come apart from its head is not told from a speck
// under a period on a noisy page.
bool is_comma(const Blot& mark, const Core& core);

// The mark above a character's box: the ink wholly in the upper half of the small letters' rows
// and above, within the box's columns and half a letter beside them, no wider than a letter,
// nearest the box's middle. None (right < left) when no such ink stands alone there.
Blot mark_above(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen);

TickShape tick_shape(const LineImage& img, const Blot& mark);

// Leaning by a pixel and a quarter of the tick's width or more, rightwards (+1), leftwards (-1),
// or upright (0).
int lean_of(const TickShape& t, const Blot& mark);

// A tick with a head at one end narrowing to a tail at the other: the side the tail hangs from.
// One edge runs on from the head into the tail while the other draws in, twice as far and a pixel
// further at least (a wedge draws in on both sides alike). A closing mark's head is above, its
// tail on the left; an opening one's head below, its tail on the right. 0 for anything else.
char16_t head_and_tail_curl(const LineImage& img, const Blot& mark, const TickShape& t);

// A small comma (a blackletter's, a book face's at ten points) is a period's size and hangs only a
// pixel or two lower; a comma by its size and place whose head above narrows to a tail on the
// left, as a closing quote's does, is one.
bool has_comma_tail(const LineImage& img, const Blot& mark, const Core& core);

// The line's small-letter rows, or a core with no baseline when the picture is malformed or its
// letters are too small to measure marks against.
Core measured_core(const LineImage& image);

SkewedCore skewed_core(const LineImage& image, const Core& line);

Core core_beside(const SkewedCore& s, const RnnBox& box);

bool is_small_latin(char16_t c);

// A small letter of the Latin scripts (ASCII, Latin-1's, the long s, Latin Extended-A's).
bool is_small_latin(char16_t c);

// A stroke's width: the median run of ink along the small letters' rows (0 where they hold none).
int stroke_width(const LineImage& img, const Core& core);

// put_back_periods, each dot put back only where `takes` (the reading, the word and the place in
// it the period would go) says so; with `leastWidth`, a dot that wide is a period's size, where
// no other dot stands within the small letters' height of it.
bool letters_lean(const LineImage& image);

// Ink of its own in the columns x0..x1 and rows y0..y1: a blot starting there that, followed
// through the whole line, stays within `rows` (inclusive) and is no wider than `widest`. A stroke of
// a letter runs on into the letter's body.
bool lone_ink_in(
    const LineImage& img, int x0, int x1, int y0, int y1, int top, int bottom, int widest, std::vector<uint8_t>& seen);

// Heavy ink: the median run of ink along the small letters' rows, a stroke's width, over a
// quarter of their height (a book face's stems are a sixth, a script face's hairlines less). It
// runs a mark into the letter beside it, and its dots into their stems: a mark joined to a letter
// is no sign there that the reader made it up.
bool heavy_ink(const LineImage& img, const Core& core);

// Whether the line's letters lean as an italic's do: their stems stand sharper made upright from
// one of an italic's slants than as they are.
bool letters_lean(const LineImage& image);

// The mark over a letter's box with the pieces beside it in its rows (the two dots of a
// diaeresis): the ink standing alone above the small letters' middle, nearest the box's middle.
Blot whole_mark_above(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen);

// The diaeresis form of a capital read bare whose two dots a heavy face runs into its top
// (vek_dec_diaeresis_joined over the box's columns, the line's rows down to its baseline); 0
// where the capital takes none or its ink shows none.
char16_t joined_diaeresis_over(const LineImage& img, const RnnChar& c, const Core& core);

// Every blot of the image, eight ways connected.
std::vector<Blot> blots_of(const LineImage& image);

// The ink of a character: the largest blot whose middle stands within its box's columns (none,
// right < left, when the box holds no ink).
Blot largest_blot_in(const std::vector<Blot>& blots, const RnnBox& box);

// The leftmost and rightmost ink of the rows y0..y1 (before y1) within the columns; left > right
// for none.
std::pair<int, int> ink_edges(const LineImage& img, int y0, int y1, int x0, int x1);

// The words of a text, parted at its spaces.
std::vector<std::u16string> spaced_words(const std::u16string& text);

// The runs of ink across row y within the columns x0..x1; -1 where one crosses x0 or x1 (a
// neighbour's stroke the box cuts).
int runs_in_row(const LineImage& image, int y, int x0, int x1);

// The counters a character's ink closes: the runs of paper (four ways connected) within its
// blot's box that reach none of the box's sides, each a pixel at least.
std::vector<Blot> counters_of(const LineImage& image, const Blot& b);

// The line's small letters' rows and its stroke, or none (a stroke of 0) where they cannot be told.
std::pair<Core, int> core_and_stroke(const LineImage& image);

// How sharply the image's ink stands in columns with its rows shifted so (as upright_picture does):
// the sum of the squares of its columns' ink. An italic's stems stand upright, their ink in fewest
// columns, at its own slant.
int64_t column_sharpness(const LineImage& image, double slant);

// The line's lean, tested once a slant: made upright only where the line's stems stand sharper
// so, as an italic's do (an upright face's letters leaned back read as others: "WEST" for "DEST").
class LineLean
{
public:
    explicit LineLean(const LineImage& image) : image_(image) {}
    bool leans(size_t k)
    {
        if (!leans_[k])
            leans_[k] = column_sharpness(image_, LOOKS[k].slant) > column_sharpness(image_, 0);
        return *leans_[k];
    }

private:
    const LineImage& image_;
    std::array<std::optional<bool>, LOOKS.size()> leans_;
};

// The first reading alone of the reading's word n, one word, that `takes` takes, its pictures and
// looks in turn.
std::optional<std::u16string> first_reading_alone(const RnnReading& reading, size_t n, const LineImage& image,
    LineReader& reader, LineLean& lean, const std::function<bool(const std::u16string&)>& takes);

// The rows top..bottom (inclusive) of the ink in the columns x0..x1 of the image; bottom < top
// where they hold none.
std::pair<int, int> ink_rows_between(const LineImage& image, int x0, int x1);

// Whether the line image's bits hold ink at (x, y); outside the image is paper.
inline bool ink_pixel(const LineImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width && y < img.height
        && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
}

// Whether the reading holds a character `is` takes.
template <typename Is> bool reads_any(const RnnReading& reading, Is is)
{
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (is(c.text))
                return true;
    return false;
}

// Each character read as `read` whose ink `is_other` judges to be another mark becomes `other`;
// the reading is spelled again when any changed. Returns the number changed. The lexicon's steps
// of the reader hold a word's last letters with the mark after them ("en."): such a mark is
// judged in the step's last columns, a small letter's height wide.
template <typename Judge>
int settle_marks(
    RnnReading& reading, const LineImage& image, const char16_t* read, const std::u16string& other, Judge is_other)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::optional<SkewedCore> skew; // measured at the first mark met
    const std::u16string_view mark(read);
    std::vector<uint8_t> seen; // sized by the first search
    int changed = 0;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            const size_t n = c.text.size();
            const bool alone = c.text == mark;
            if (!alone
                && (n <= mark.size() || std::u16string_view(c.text).substr(n - mark.size()) != mark
                    || !is_letter(c.text[n - mark.size() - 1])))
                continue;
            if (!skew)
                skew = skewed_core(image, line);
            const Core core = core_beside(*skew, c.box);
            RnnBox box = c.box;
            if (!alone)
                box.left = std::max(c.box.left, c.box.right - core.height());
            if (!is_other(box, core, seen))
                continue;
            if (alone)
                c.text = other;
            else
                c.text.replace(n - mark.size(), mark.size(), other);
            ++changed;
        }
    if (changed == 0)
        return 0;
    spell_from_words(reading);
    return changed;
}

} // namespace rereading
