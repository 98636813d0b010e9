// The spaces of a line's reading weighed against the paper between its characters' ink: the
// network drops a space the picture shows plainly wide ("86%Of" for "86% Of") and, in a
// monospaced face, reads a space where a narrow character leaves its wide cell mostly paper
// ("APT: :Get" for "APT::Get").
#include "rereading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rereading
{

namespace
{

// A lost space stands only where its paper (in the band's rows) is wide against both kinds of the
// line's gaps: at least this share of the narrowest space the reading puts elsewhere (in the band's
// rows and in all), this many times the widest gap between its other letters, and this share of
// the band's rows. The letters of a line shorter than the band's least rows stand a pixel or two
// apart, spaces too.
constexpr double LOST_SPACE_OF_NARROWEST_SPACE = 0.75, LOST_SPACE_OF_WIDEST_LETTER_GAP = 2.0;
constexpr double LOST_SPACE_OF_BAND = 0.45, LOST_SPACE_MOST_BANDS = 2.0;
constexpr int LEAST_BAND_ROWS = 12;
// A monospaced line: the centres of a word's consecutive characters a pitch apart, this share of
// them within this share of the pitch, over this many pairs at least. A space between them is one
// cell more; a reading's space whose sides stand one cell apart is none.
constexpr double EVEN_PITCH_SHARE = 0.15, EVEN_SHARE = 0.85, EVENEST_SHARE = 0.92;
constexpr size_t LEAST_PITCHES = 8;
// Where the line's other spaces stand two cells apart (this share of them), a space up to this
// many pitches is one cell; where nothing else shows the cells, only up to the nearer bound and
// on the evenest lines.
constexpr double SPACES_OF_TWO_CELLS = 0.6, TWO_CELLS_SHARE = 0.2;
constexpr double ONE_CELL_WITH_SPACES = 1.25, ONE_CELL_ALONE = 1.1, LEAST_CELL = 0.5;

bool is_figure(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Beside a stop the gap is the face's (a period's narrow ink in its own advance), and figures are
// set on a fixed advance wide enough for an 8: neither tells a space by its paper.
bool gap_tells_nothing(char16_t a, char16_t b)
{
    constexpr std::u16string_view STOPS = u".,:;_";
    return STOPS.find(a) != std::u16string_view::npos || STOPS.find(b) != std::u16string_view::npos
        || (is_figure(a) && is_figure(b));
}

// No space comes after an opening mark or before a closing one; a straight quote ending a word
// closes it ("S' gaw" for "S'gaw": a quote's narrow ink stands apart in its advance).
bool space_stands_not(char16_t a, char16_t b, bool rightEndsWord)
{
    constexpr std::u16string_view OPENING = u"([{\u2018\u201C\u00AB\u201E", CLOSING = u")]}\u2019\u201D\u00BB";
    return OPENING.find(a) != std::u16string_view::npos || CLOSING.find(b) != std::u16string_view::npos
        || (rightEndsWord && (b == u'\'' || b == u'"'));
}

// One pair of consecutive characters of the reading: the word and character of the right one, and
// whether a space parts them.
struct Junction {
    size_t word = 0, ch = 0;
    bool space = false;
    char16_t left = 0, right = 0;
    bool rightEndsWord = false; // the right character the last of its word, one letter
    int gap = 0; // the widest run of paper columns between the two characters' middles
    int bandGap = 0; // the same in the band's rows: an overhang above or below it aside
    double distance = 0; // from the left character's middle to the right one's
    // The cells between their middles without a space: a character of the reader holding several
    // letters ("RE" on one blob) spans as many cells.
    double steps = 1;
};

double middle(const RnnBox& b)
{
    return (b.left + b.right) / 2.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

WordGaps measured_word_gaps(const LineImage& img)
{
    WordGaps m;
    if (img.width <= 0 || img.height <= 0 || img.bits.size() < size_t(img.bytes_per_row) * size_t(img.height))
        return m;
    int mostRow = 0;
    std::vector<int> rows(size_t(img.height), 0);
    for (int y = 0; y < img.height; ++y) {
        rows[size_t(y)] = row_ink(img, y);
        mostRow = std::max(mostRow, rows[size_t(y)]);
    }
    // The band: the rows from the first to the last holding a third of the fullest row's ink.
    int first = -1, last = -1;
    for (int y = 0; y < img.height; ++y)
        if (mostRow > 0 && 3 * rows[size_t(y)] >= mostRow)
            last = y, first = first < 0 ? y : first;
    m.columns.assign(size_t(img.width), 0);
    m.bandColumns.assign(size_t(img.width), 0);
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        const bool inBand = y >= first && y <= last;
        for (int x = 0; x < img.width; ++x)
            if (row[x / 8] & (0x80 >> (x % 8)))
                ++m.columns[size_t(x)], m.bandColumns[size_t(x)] += inBand;
    }
    m.band = first < 0 ? 0 : last - first + 1;
    return m;
}

int WordGaps::widest_paper(double from, double to, bool inBand) const
{
    const std::vector<int>& columns = inBand ? bandColumns : this->columns;
    int best = 0, run = 0;
    const int x0 = std::max(0, int(from)), x1 = std::min(int(columns.size()) - 1, int(to));
    for (int x = x0; x <= x1; ++x) {
        run = columns[size_t(x)] == 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

int settle_spaces_by_gaps(RnnReading& reading, const LineImage& img)
{
    const WordGaps m = measured_word_gaps(img);
    if (m.columns.empty() || m.band <= 0)
        return 0;
    std::vector<Junction> js;
    const RnnChar* previous = nullptr;
    for (size_t w = 0; w < reading.words.size(); ++w)
        for (size_t c = 0; c < reading.words[w].chars.size(); ++c) {
            const RnnChar& ch = reading.words[w].chars[c];
            if (ch.text.empty())
                continue;
            if (previous) {
                Junction j;
                j.word = w, j.ch = c, j.space = c == 0;
                j.left = previous->text.back(), j.right = ch.text.front();
                j.rightEndsWord = c + 1 == reading.words[w].chars.size() && ch.text.size() == 1;
                j.gap = m.widest_paper(middle(previous->box), middle(ch.box), false);
                j.bandGap = m.widest_paper(middle(previous->box), middle(ch.box), true);
                j.distance = middle(ch.box) - middle(previous->box);
                j.steps = double(previous->text.size() + ch.text.size()) / 2.0;
                js.push_back(j);
            }
            previous = &ch;
        }
    if (js.empty())
        return 0;
    std::vector<uint8_t> split(js.size(), 0), join(js.size(), 0);

    // Spaces lost at a gap as wide as the line's spaces and far wider than its letters' gaps, in
    // the band's rows (where the letters' bodies stand: "Of81" for "Of 81", the f's hood over the
    // gap); in all rows as wide as the line's spaces too (a T's bar over a y closes its gap).
    if (m.band >= LEAST_BAND_ROWS) {
        const auto gap_of = [](const Junction& j, bool inBand) { return inBand ? j.bandGap : j.gap; };
        // The narrowest of the reading's spaces; none where they show no paper (a camera's shadow
        // over the line): the gaps then tell nothing.
        const auto narrowest_space = [&](bool inBand) {
            int narrowest = -1;
            for (const Junction& j : js)
                if (j.space && !gap_tells_nothing(j.left, j.right))
                    narrowest = narrowest < 0 ? gap_of(j, inBand) : std::min(narrowest, gap_of(j, inBand));
            return narrowest;
        };
        const int narrowest = narrowest_space(false), narrowestInBand = narrowest_space(true);
        for (size_t k = 0; k < js.size() && narrowest > 0 && narrowestInBand > 0; ++k) {
            const Junction& j = js[k];
            if (j.space || gap_tells_nothing(j.left, j.right) || space_stands_not(j.left, j.right, j.rightEndsWord))
                continue;
            int widestOther = 0;
            for (size_t o = 0; o < js.size(); ++o)
                if (o != k && !js[o].space && !gap_tells_nothing(js[o].left, js[o].right))
                    widestOther = std::max(widestOther, js[o].bandGap);
            const double g = j.bandGap;
            split[k] = j.gap > 0 && j.gap >= LOST_SPACE_OF_NARROWEST_SPACE * narrowest
                && g >= LOST_SPACE_OF_NARROWEST_SPACE * narrowestInBand
                && g >= LOST_SPACE_OF_WIDEST_LETTER_GAP * std::max(widestOther, 1) && g >= LOST_SPACE_OF_BAND * m.band
                && g <= LOST_SPACE_MOST_BANDS * m.band;
        }
    }

    // Spaces added in a monospaced line between characters one cell apart.
    std::vector<double> pitches;
    size_t spaces = 0;
    for (const Junction& j : js)
        if (j.space)
            ++spaces;
        else
            pitches.push_back(j.distance / j.steps);
    if (pitches.size() >= LEAST_PITCHES) {
        const double pitch = median(pitches);
        if (pitch > 0) {
            const double even = double(std::count_if(pitches.begin(), pitches.end(),
                                    [&](double d) { return std::abs(d - pitch) <= EVEN_PITCH_SHARE * pitch; }))
                / double(pitches.size());
            // The cells between two characters' middles beyond their letters': two where a space parts them.
            const auto cells_of = [&](const Junction& j) { return j.distance / pitch - (j.steps - 1); };
            const size_t twoCells = size_t(std::count_if(js.begin(), js.end(),
                [&](const Junction& j) { return j.space && std::abs(cells_of(j) - 2.0) <= TWO_CELLS_SHARE; }));
            const bool cellsShown
                = twoCells >= 1 && double(twoCells) >= SPACES_OF_TWO_CELLS * double(spaces - 1);
            for (size_t k = 0; k < js.size(); ++k) {
                const double cells = cells_of(js[k]);
                join[k] = js[k].space && cells > LEAST_CELL
                    && ((even >= EVEN_SHARE && cellsShown && cells <= ONE_CELL_WITH_SPACES)
                        || (even >= EVENEST_SHARE && cells <= ONE_CELL_ALONE));
            }
        }
    }

    if (std::none_of(split.begin(), split.end(), [](uint8_t s) { return s; })
        && std::none_of(join.begin(), join.end(), [](uint8_t s) { return s; }))
        return 0;
    // The words again, parted and joined where the gaps tell; a word read whole keeps the
    // lexicons' say, a word parted or joined has none.
    std::vector<RnnWord> out;
    std::vector<std::pair<size_t, size_t>> source; // each new word's first word read, and its characters
    int changed = 0;
    size_t k = 0;
    for (size_t w = 0; w < reading.words.size(); ++w) {
        const RnnWord& word = reading.words[w];
        for (size_t c = 0; c < word.chars.size(); ++c) {
            const RnnChar& ch = word.chars[c];
            bool opens = c == 0 || out.empty();
            if (k < js.size() && js[k].word == w && js[k].ch == c) {
                const bool changes = js[k].space ? join[k] : split[k];
                opens = js[k].space != changes;
                changed += changes;
                ++k;
            }
            if (opens) {
                RnnWord fresh;
                fresh.box = ch.box;
                out.push_back(fresh), source.push_back({ w, 0 });
            }
            RnnWord& into = out.back();
            into.chars.push_back(ch);
            into.box.left = std::min(into.box.left, ch.box.left), into.box.right = std::max(into.box.right, ch.box.right);
            into.box.top = std::min(into.box.top, ch.box.top);
            into.box.bottom = std::max(into.box.bottom, ch.box.bottom);
            if (source.back().first == w)
                ++source.back().second;
        }
    }
    if (changed == 0)
        return 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const RnnWord& read = reading.words[source[i].first];
        out[i].in_dictionary = read.in_dictionary && source[i].second == read.chars.size()
            && out[i].chars.size() == read.chars.size();
    }
    reading.words = std::move(out);
    spell_from_words(reading);
    return changed;
}

} // namespace rereading
