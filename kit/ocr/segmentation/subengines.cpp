// Sub-engine paths. Results come back as the engine's own records: a blob's weight from a
// confidence p is trunc((1 - p) * 255); an empty reading becomes U+001F with no alternative.
#include "sg_subengines.h"

#include "sg_base.h"
#include "sg_segment.h"
#include "sg_skew.h"
#include "zn_boxes.h"

#include "base/median.h"
#include "text/AllFontMetrics.h"
#include "text/Languages.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t UNREADABLE = 0x001F;
constexpr int TEXT_ROOM = 16;
constexpr uint8_t DIRECTION_RTL = 2;
constexpr int LTR_FROM_ENGINE = 2;
constexpr int DPI = 300;
constexpr int CODE_NOT_AVAILABLE = 1;
constexpr int CODE_READ_FAILED = 2;
// The lexicon weight the recurrent engine's writer gives a one-unit text (90 - 12 a unit).
constexpr uint16_t ONE_UNIT_TEXT_WEIGHT = 78;
// A recurrent character's text: at most 31 characters and the terminator.
constexpr int ZONE_TEXT_ROOM = 32;
// The slant across a zone, in rows, from which the zone is straightened before it is read.
constexpr int STRAIGHTEN_ROWS = 3;

int missing(const VekError* e, const char* text)
{
    if (e)
        e->logging(sg::OWNER, sg::SEVERITY, CODE_NOT_AVAILABLE, text);
    return -1;
}

uint16_t weight_of(double p) { return uint16_t(uint8_t(int((1.0 - std::clamp(p, 0.0, 1.0)) * 255))); }

bool recurrent_ready(const VekRecurrentReader& r)
{
    return r.create_result && r.delete_result && r.read && r.read_one_line && r.first_page && r.first_text_zone &&
           r.first_line && r.next_line && r.first_word && r.next_word && r.first_blob && r.next_blob && r.blob_box &&
           r.blob_value && r.blob_probability && r.line_box;
}

bool asian_ready(const VekAsianReader& a)
{
    return a.create_result && a.delete_result && a.read && a.first_page && a.first_zone && a.first_line &&
           a.next_line && a.first_word && a.next_word && a.first_blob && a.next_blob && a.blob_box &&
           a.blob_probability && a.blob_value;
}

// Fills a blob from a character reading.
void fill_blob(sblob& B, const wchar_t* text, double p, int inverted)
{
    B = sblob{};
    B.shape = -1;
    B.alt() = -1;
    B.point_size = -1;
    B.first_cleanup = -1;
    B.first_part = -1;
    B.style = inverted ? BLOB_INVERTED : 0;
    B.fcolor = inverted ? 1 : 0, B.bcolor = inverted ? 0 : 1;
    if (!text || !text[0]) {
        B.alternatives[0] = UNREADABLE;
        B.nb_alternatives = 0;
        return;
    }
    int n = 0;
    for (; n < BLOB_ALTERNATIVE_UNITS - 1 && text[n]; ++n)
        B.alternatives[n] = uint16_t(text[n]);
    B.alternatives[n] = 0;
    B.nb_alternatives = 1;
    B.weight_ocr[0] = weight_of(p);
}

// One line bitmap through the recurrent engine, as plain blobs at page position (x, y).
int recurrent_line(const VekError* e, BlobList& blobs, const uint8_t* bitmap, int rows, int words, int left, int limit,
                   int x, int y, int resolution, roviv_engine* engine, int inverted)
{
    const VekRecurrentReader& r = vek_stages().recurrent;
    if (!recurrent_ready(r) || !engine)
        return missing(e, SG_RECURRENT_MISSING);
    void* result = r.create_result();
    if (!result)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    r.read_one_line(engine, result, bitmap, nullptr, 32 * words, rows, 4 * words, resolution, resolution);
    int status = 0, previous = 0;
    bool first = true;
    const int page = r.first_page(result), zone = page < 0 ? -1 : r.first_text_zone(result, page);
    for (int l = zone < 0 ? -1 : r.first_line(result, zone), gl = 0; l >= 0 && status == 0 && gl < 1 << 20;
         l = r.next_line(result, l), ++gl)
        for (int w = r.first_word(result, l), gw = 0; w >= 0 && status == 0 && gw < 1 << 20; w = r.next_word(result, w), ++gw)
            for (int b = r.first_blob(result, w), gb = 0; b >= 0 && gb < 1 << 20; b = r.next_blob(result, b), ++gb) {
                const int k = blobs.insert(-2);
                if (k < 0) {
                    status = sg::no_memory(e, sg::CODE_NO_ELEMENT);
                    break;
                }
                wchar_t text[TEXT_ROOM] = {};
                r.blob_value(result, b, text, TEXT_ROOM);
                fill_blob(blobs[k], text, r.blob_probability(result, b), inverted);
                int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
                r.blob_box(result, b, &x0, &x1, &y0, &y1);
                if (x1 == x0 && x1 < left + limit)
                    ++x1;
                else if (x0 > left && x0 == x1)
                    --x0;
                if (y1 == y0 && y1 < rows)
                    ++y1;
                else if (y0 > 0 && y0 == y1)
                    --y0;
                sblob& B = blobs[k];
                B.rect = {sg::s16(x0), sg::s16(x1), sg::s16(y0), sg::s16(y1)};
                const int gap = first ? 0 : std::max(0, x0 - previous);
                B.spacing[0] = B.spacing[1] = B.spacing[2] = sg::s16(gap);
                previous = x1, first = false;
                if (r.blob_italic && r.blob_italic(result, b) == 1)
                    B.style |= BLOB_ITALIC;
                if (r.blob_underlined && r.blob_underlined(result, b) == 1)
                    B.style |= BLOB_UNDERLINED;
                if (r.blob_direction)
                    B.dir = r.blob_direction(result, b) == LTR_FROM_ENGINE ? 0 : DIRECTION_RTL;
            }
    (void)x, (void)y;
    r.delete_result(result);
    return status;
}


// What every blob of a zone read by the recurrent engine carries: the engine's first language
// (low byte) and the font mark, 100 + the catalogue's index of the font the engine's blobs are
// measured in (1 when the catalogue does not know that font: made by the recurrent engine, no
// font taken).
struct ZoneMarks {
    uint8_t language = 255;
    uint8_t font = 1;
};

uint8_t font_mark(const common::AllFontMetrics* fonts, uint8_t language)
{
    if (!fonts)
        return 1;
    int index = -1;
    try {
        index = fonts->fontIndex(language == common::THAI ? common::FontMetrics::Tahoma_FontName
                                                          : common::FontMetrics::TimesNewRoman_FontName);
    } catch (...) {
        index = -1; // an unreadable catalogue names no font
    }
    return index < 0 ? uint8_t(1) : uint8_t(100 + index);
}

// The gap of a blob to the blob read before it in the same zone.
struct Gap {
    bool first = true;
    int previous = 0;
};

double finite_probability(double p) { return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0; }

// Where a box of the recurrent reading lies on the page: the top-left corner (x, y) of the image
// read, and the vertical shear that image was straightened by. A column at distance c from the
// image's left edge was moved up by shift(c) - lift rows, so that a box's rows come back down by
// that much: the box spans the shifts of both its edge columns.
struct Origin {
    int x = 0, y = 0;
    int skew = 0; // rows per SKEW_UNIT columns
    int lift = 0; // the largest shift, when the shifts are positive
    static constexpr int SKEW_UNIT = 512;

    int shift(int c) const
    {
        const long long v = static_cast<long long>(skew) * c;
        return int(v >= 0 ? (v + SKEW_UNIT / 2) / SKEW_UNIT : -((-v + SKEW_UNIT / 2) / SKEW_UNIT));
    }
    vek_rect place(int x0, int x1, int y0, int y1) const
    {
        const int a = shift(x0) - lift, b = shift(x1) - lift;
        return {sg::s16(x0 + x), sg::s16(x1 + x), sg::s16(y0 + std::min(a, b) + y), sg::s16(y1 + std::max(a, b) + y)};
    }
};

// A recurrent character and a recurrent word as the engine read them, in the pixels of the picture
// read, so that a line's reading can be settled (specks dropped, letters spelled apart joined)
// before it becomes records.
struct ZoneChar {
    std::wstring text; // at most 31 characters
    double p = 0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int point_size = -1, stretching = 100;
    bool italic = false, dropcap = false, bold = false;
};

struct ZoneWord {
    std::vector<ZoneChar> chars;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool inDictionary = false;
};

std::vector<ZoneWord> read_line_words(const VekRecurrentReader& r, void* result, int l)
{
    std::vector<ZoneWord> out;
    for (int w = r.first_word(result, l), gw = 0; w >= 0 && gw < 1 << 20; w = r.next_word(result, w), ++gw) {
        ZoneWord& W = out.emplace_back();
        r.word_box(result, w, &W.x0, &W.x1, &W.y0, &W.y1);
        W.inDictionary = r.word_in_dictionary && r.word_in_dictionary(result, w) == 1;
        for (int b = r.first_blob(result, w), gb = 0; b >= 0 && gb < 1 << 20; b = r.next_blob(result, b), ++gb) {
            ZoneChar& C = W.chars.emplace_back();
            wchar_t text[ZONE_TEXT_ROOM] = {};
            r.blob_value(result, b, text, ZONE_TEXT_ROOM);
            text[ZONE_TEXT_ROOM - 1] = 0;
            C.text = text;
            C.p = finite_probability(r.blob_probability(result, b));
            r.blob_box(result, b, &C.x0, &C.x1, &C.y0, &C.y1);
            C.point_size = r.blob_point_size ? r.blob_point_size(result, b) : -1;
            C.stretching = r.blob_stretching ? r.blob_stretching(result, b) : 100;
            C.italic = r.blob_italic && r.blob_italic(result, b) == 1;
            C.dropcap = r.blob_dropcap && r.blob_dropcap(result, b) == 1;
            C.bold = r.blob_bold && r.blob_bold(result, b) == 1;
        }
    }
    return out;
}

// The words of a recurrent line as a chain of new words of engine line k, each with a blob per
// recurrent character, written by the recurrent engine's own list writer; then what this road
// adds: a blob's gap to the blob read before it in the zone, the word-end mark, and U+001F for an
// empty reading. -1 when a list cannot grow (what was made is in the `made` lists).
int line_words(const std::vector<ZoneWord>& reading, int k, const Origin& o, const ZoneMarks& m, Gap& gap,
               LineList& lines, WordList& words, BlobList& blobs, std::vector<int>& madeWords,
               std::vector<int>& madeBlobs)
{
    if (reading.empty())
        return 0;
    const auto write = vek_stages().vek_rnn_words_into_line;
    if (!write)
        return -1;
    std::vector<VekRnnWord> placed;
    for (const ZoneWord& in : reading) {
        VekRnnWord& W = placed.emplace_back();
        W.rect = o.place(in.x0, in.x1, in.y0, in.y1);
        W.inDictionary = in.inDictionary;
        for (const ZoneChar& c : in.chars) {
            VekRnnChar& C = W.chars.emplace_back();
            for (size_t i = 0; i < c.text.size() && c.text[i] && C.text.size() < BLOB_ALTERNATIVE_UNITS - 1; ++i)
                C.text.push_back(char16_t(uint32_t(c.text[i]) & 0xFFFF));
            C.rect = o.place(c.x0, c.x1, c.y0, c.y1);
            C.p = c.p;
            C.point_size = c.point_size, C.stretching = c.stretching;
            C.italic = c.italic, C.dropcap = c.dropcap, C.bold = c.bold;
        }
    }
    // A line that already has words (a second recurrent line of one classic line) goes on after them.
    const int before = lines[k].nb_items > 0 ? lines[k].rightmost_word() : -1;
    const int first = write(lines, words, blobs, placed, k, before, m.language, m.font, &madeWords, &madeBlobs);
    if (first < 0)
        return -1;
    for (int w = first, gw = words.slots(); words.live(w) && gw-- > 0; w = words[w].next_in_line) {
        int last = -1;
        for (int b = words[w].leftmost_blob, gb = blobs.slots(); blobs.live(b) && gb-- > 0;
             b = blobs[b].right_in_word) {
            sblob& B = blobs[b];
            if (B.alternatives[0] == 0) {
                B.alternatives[0] = UNREADABLE, B.alternatives[1] = 0;
                B.weight_lic[0] = ONE_UNIT_TEXT_WEIGHT;
            }
            const int g = gap.first ? 0 : std::max(0, B.rect.x0 - gap.previous);
            B.spacing[0] = B.spacing[1] = B.spacing[2] = sg::s16(g);
            gap.first = false, gap.previous = B.rect.x1;
            last = b;
        }
        if (last >= 0)
            blobs[last].word_mark = 1;
    }
    return 0;
}

// A recurrent character that is a mark rather than a letter or digit: ASCII punctuation and
// symbols, the Latin-1 signs, the general punctuation block. Every other character (accented
// Latin, Greek, Cyrillic) counts as a letter.
bool is_mark(wchar_t c)
{
    const uint32_t u = uint32_t(c);
    if (u < 0x80)
        return !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
    return (u >= 0xA0 && u <= 0xBF) || u == 0xD7 || u == 0xF7 || (u >= 0x2000 && u <= 0x206F);
}

// A line read as marks: most of its characters are marks, and the engine gave those marks little
// probability. Rows of specks (grain, dust, the broken ends of a rule) read so; the classic road
// drops such lines by their ink before reading them, this road by their reading.
constexpr double SPECK_PROBABILITY = 0.8;

bool read_as_specks(const VekRecurrentReader& r, void* result, int l)
{
    int count = 0, marks = 0;
    double sum = 0;
    for (int w = r.first_word(result, l), gw = 0; w >= 0 && gw < 1 << 20; w = r.next_word(result, w), ++gw)
        for (int b = r.first_blob(result, w), gb = 0; b >= 0 && gb < 1 << 20; b = r.next_blob(result, b), ++gb) {
            wchar_t text[ZONE_TEXT_ROOM] = {};
            r.blob_value(result, b, text, ZONE_TEXT_ROOM);
            text[ZONE_TEXT_ROOM - 1] = 0;
            ++count;
            bool mark = text[0] != 0;
            for (int i = 0; text[i] && mark; ++i)
                mark = is_mark(text[i]);
            if (mark) {
                ++marks;
                sum += finite_probability(r.blob_probability(result, b));
            }
        }
    return count > 0 && 2 * marks > count && sum < SPECK_PROBABILITY * marks;
}

// The picture a reading was made from: one bit a pixel, 1 = ink.
struct InkPicture {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0, bpl = 0;
};

bool is_letter_text(const std::wstring& t)
{
    if (t.empty())
        return false;
    for (wchar_t c : t)
        if (is_mark(c) || (c >= L'0' && c <= L'9'))
            return false;
    return true;
}

// A letter read at under this probability from pieces of ink no taller and no wider than a quarter
// of its line is a speck read as a letter (grain, a dot of dust beside a word): the line model reads a
// letter wherever its steps see ink, and only its doubt tells a speck from a small letter, whose
// x-height alone is twice that size.
constexpr double SPECK_LETTER_PROBABILITY = 0.5;
constexpr int SPECK_LINE_PARTS = 4;

// Whether the ink of the columns [x0, x1) within rows [y0, y1) of the picture is specks: there is
// some, and every piece of ink it touches (8-connected, followed beyond the box) is no taller and
// no wider than `limit`. A piece is followed only within `limit` of the box: one that reaches
// further is no speck.
bool ink_is_specks(const InkPicture& picture, int x0, int x1, int y0, int y1, int limit)
{
    x0 = std::max(0, x0), x1 = std::min(picture.width, x1);
    y0 = std::max(0, y0), y1 = std::min(picture.height, y1);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int wx0 = std::max(0, x0 - limit), wx1 = std::min(picture.width, x1 + limit);
    const int wy0 = std::max(0, y0 - limit), wy1 = std::min(picture.height, y1 + limit);
    const int ww = wx1 - wx0;
    const auto ink = [&](int x, int y) {
        return (picture.bits[size_t(y) * size_t(picture.bpl) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    };
    std::vector<uint8_t> seen(size_t(ww) * size_t(wy1 - wy0), 0);
    std::vector<std::pair<int, int>> stack;
    bool any = false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!ink(x, y) || seen[size_t(y - wy0) * size_t(ww) + size_t(x - wx0)])
                continue;
            any = true;
            int top = y, bottom = y, left = x, right = x;
            seen[size_t(y - wy0) * size_t(ww) + size_t(x - wx0)] = 1;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int ny = cy - 1; ny <= cy + 1; ++ny)
                    for (int nx = cx - 1; nx <= cx + 1; ++nx) {
                        if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height || !ink(nx, ny))
                            continue;
                        if (nx < wx0 || nx >= wx1 || ny < wy0 || ny >= wy1)
                            return false; // reaches beyond the window: larger than a speck
                        uint8_t& v = seen[size_t(ny - wy0) * size_t(ww) + size_t(nx - wx0)];
                        if (v)
                            continue;
                        v = 1;
                        top = std::min(top, ny), bottom = std::max(bottom, ny);
                        left = std::min(left, nx), right = std::max(right, nx);
                        if (bottom - top + 1 > limit || right - left + 1 > limit)
                            return false;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return any;
}

// Leaves out the letters of a line read at low probability from a speck: the ink of the letter's
// columns over the whole line's rows, each piece of it whole, so that a box the engine drew around
// part of a letter (a column of its stem, a step beside it) is judged by the whole letter. Words
// left without a character go. Returns how many letters went.
int drop_speck_letters(std::vector<ZoneWord>& words, const InkPicture& picture, int lineTop, int lineBottom)
{
    const int limit = (lineBottom - lineTop) / SPECK_LINE_PARTS;
    if (!picture.bits || limit <= 0)
        return 0;
    int dropped = 0;
    for (ZoneWord& w : words) {
        const auto speck = [&](const ZoneChar& c) {
            if (c.p >= SPECK_LETTER_PROBABILITY || !is_letter_text(c.text))
                return false;
            return ink_is_specks(picture, c.x0, std::max(c.x1, c.x0 + 1), lineTop, lineBottom, limit);
        };
        const size_t before = w.chars.size();
        w.chars.erase(std::remove_if(w.chars.begin(), w.chars.end(), speck), w.chars.end());
        dropped += int(before - w.chars.size());
        if (w.chars.size() != before && !w.chars.empty()) {
            w.x0 = w.chars.front().x0, w.x1 = w.chars.back().x1;
            for (const ZoneChar& c : w.chars)
                w.x0 = std::min(w.x0, c.x0), w.x1 = std::max(w.x1, c.x1);
        }
    }
    words.erase(std::remove_if(words.begin(), words.end(), [](const ZoneWord& w) { return w.chars.empty(); }),
                words.end());
    return dropped;
}

// Letter-spaced or monospaced print read with a space between every letter ("W O R D"): a run of
// at least three words of one letter each whose gaps are narrower than the line's other word
// gaps. The run is cut where a gap is half again as wide as the run's usual one (a real space,
// which adds a space's width to the spacing), and each piece of two letters or more becomes one
// word. A line whose words all stand alone has no other gap to weigh against and is cut by its
// own gaps only.
constexpr int SPELLED_RUN = 3;
constexpr double SPELLED_GAP_OF_WORD_GAP = 0.8;
constexpr double SPACE_OF_LETTER_GAP = 1.5;

bool lone_letter(const ZoneWord& w)
{
    return w.chars.size() == 1 && w.chars[0].text.size() == 1 && is_letter_text(w.chars[0].text);
}

int median(std::vector<int> v) { return common::upper_median_or(std::move(v), 0); }

void merge_into(ZoneWord& into, ZoneWord&& from)
{
    into.x0 = std::min(into.x0, from.x0), into.x1 = std::max(into.x1, from.x1);
    into.y0 = std::min(into.y0, from.y0), into.y1 = std::max(into.y1, from.y1);
    into.inDictionary = false; // the engine's answer was for the lone letter
    for (ZoneChar& c : from.chars)
        into.chars.push_back(std::move(c));
}

int join_spelled_letters(std::vector<ZoneWord>& words)
{
    const size_t n = words.size();
    for (size_t i = 1; i < n; ++i)
        if (words[i].x0 < words[i - 1].x0)
            return 0; // not left to right
    std::vector<int> wordGaps;
    for (size_t i = 1; i < n; ++i)
        if (!(lone_letter(words[i - 1]) && lone_letter(words[i])))
            wordGaps.push_back(words[i].x0 - words[i - 1].x1);
    const int wordGap = median(wordGaps);
    std::vector<ZoneWord> out;
    int joined = 0;
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && lone_letter(words[end]))
            ++end;
        if (end - i < SPELLED_RUN) {
            for (size_t j = i; j < std::max(end, i + 1); ++j)
                out.push_back(std::move(words[j]));
            i = std::max(end, i + 1);
            continue;
        }
        std::vector<int> gaps;
        for (size_t j = i + 1; j < end; ++j)
            gaps.push_back(words[j].x0 - words[j - 1].x1);
        const int usual = median(gaps);
        const bool spelled = wordGaps.empty() || usual < SPELLED_GAP_OF_WORD_GAP * wordGap;
        out.push_back(std::move(words[i]));
        for (size_t j = i + 1; j < end; ++j) {
            const int gap = words[j].x0 - words[j - 1].x1;
            if (spelled && gap <= std::max(SPACE_OF_LETTER_GAP * usual, usual + 1.0))
                merge_into(out.back(), std::move(words[j])), ++joined;
            else
                out.push_back(std::move(words[j]));
        }
        i = end;
    }
    words = std::move(out);
    return joined;
}

// A recurrent line's reading settled before it becomes records: speck letters out, letters spelled
// apart joined.
std::vector<ZoneWord> settled_line(const VekRecurrentReader& r, void* result, int l, const InkPicture& picture)
{
    std::vector<ZoneWord> words = read_line_words(r, result, l);
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    r.line_box(result, l, &x0, &x1, &y0, &y1);
    drop_speck_letters(words, picture, y0, y1);
    join_spelled_letters(words);
    return words;
}

// The ink pixels of a zone's picture, for its row profiles under several shears.
struct InkPoints {
    std::vector<int> x, y;
    int width = 0, height = 0;
};

InkPoints ink_points(const uint8_t* bitmap, int height, int width, int bpl)
{
    InkPoints p;
    p.width = width, p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bitmap[size_t(y) * size_t(bpl) + size_t(x / 8)] & (0x80 >> (x % 8)))
                p.x.push_back(x), p.y.push_back(y);
    return p;
}

// The sharpness of the zone's row profile straightened by the zoning's skew `skew` (0: as it is):
// the sum of squared ink counts a row.
long long profile_sharpness(const InkPoints& ink, int skew)
{
    const Origin o{0, 0, -skew};
    const int across = o.shift(ink.width - 1);
    const int lift = std::max(0, across);
    std::vector<long long> rows(size_t(ink.height + std::abs(across)), 0);
    for (size_t i = 0; i < ink.x.size(); ++i)
        ++rows[size_t(ink.y[i] + lift - o.shift(ink.x[i]))];
    long long sum = 0;
    for (long long v : rows)
        sum += v * v;
    return sum;
}

// The zone's own slant: the skew the skew measure would try (coarse steps over its range, then
// each value beside the best) whose profile is sharpest, 0 (as it is) among them; 0 as well when
// the sharpest slants by under STRAIGHTEN_ROWS across the zone.
constexpr int OWN_SKEW_COARSE_STEP = 4;

int sharpest_skew(const InkPoints& ink, long long& sharpness)
{
    int best = 0;
    sharpness = profile_sharpness(ink, 0);
    const auto tryAt = [&](int s) {
        if (s == 0 || std::abs(s) > SG_SKEW_LARGEST)
            return;
        const long long v = profile_sharpness(ink, s);
        if (v > sharpness)
            sharpness = v, best = s;
    };
    for (int s = -SG_SKEW_LARGEST; s <= SG_SKEW_LARGEST; s += OWN_SKEW_COARSE_STEP)
        tryAt(s);
    const int coarse = best;
    for (int d = 1; d < OWN_SKEW_COARSE_STEP; ++d)
        tryAt(coarse - d), tryAt(coarse + d);
    return std::abs(Origin{0, 0, -best}.shift(ink.width - 1)) >= STRAIGHTEN_ROWS ? best : 0;
}

// A zone's own slant is taken over its picture as it is only when it makes the profile sharper by
// this part: a page whose lines run straight always has some shear that profiles a little better
// on its grain, and a turned zone's lines stand out by far more.
constexpr double OWN_SKEW_GAIN = 1.25;

// The skew a zone is straightened by before it is read (0: read as it is). The zoning's skew is
// measured over the whole page: it is taken when it makes the zone's own row profile sharper; a
// zone turned otherwise than its page (pasted, photographed askew) is straightened by its own
// slant when that makes the profile clearly sharper than as it is.
int straightening_skew(const uint8_t* bitmap, int height, int width, int bpl, int zoneSkew)
{
    const InkPoints ink = ink_points(bitmap, height, width, bpl);
    if (ink.x.empty())
        return 0;
    const long long plain = profile_sharpness(ink, 0);
    const bool measured = std::abs(zoneSkew) <= SG_SKEW_LARGEST;
    if (measured && std::abs(Origin{0, 0, -zoneSkew}.shift(width - 1)) >= STRAIGHTEN_ROWS &&
        profile_sharpness(ink, zoneSkew) > plain)
        return zoneSkew;
    // Less ink than one row across the zone holds no line to straighten: a few specks, aligned by
    // some shear, would make its profile far sharper.
    if (ink.x.size() < size_t(width))
        return 0;
    long long own = -1;
    const int skew = sharpest_skew(ink, own);
    return skew != 0 && double(own) > OWN_SKEW_GAIN * double(plain) ? skew : 0;
}

// What a recurrent reading of part of the page takes from the run: the environment's page, the
// resolution, the marks of its blobs.
struct ZoneSetup {
    VekRecurrentPage environment;
    int resolution = DPI;
    ZoneMarks marks;
};

ZoneSetup zone_setup(stt_param* param, const stt_image* page, roviv_engine* engine)
{
    const VekStages& st = vek_stages();
    ZoneSetup s;
    const stt_segocr* c = param ? param->context : nullptr;
    if (st.vek_get_recurrent_page && c && c->environment)
        st.vek_get_recurrent_page(c->environment, &s.environment);
    s.resolution = page && page->resolution > 0 ? page->resolution : s.environment.resolution;
    if (s.resolution <= 0)
        s.resolution = DPI;
    s.marks.language = st.roviv_get_nth_language ? uint8_t(st.roviv_get_nth_language(engine, 0)) : uint8_t(255);
    s.marks.font = font_mark(s.environment.fontMetrics, s.marks.language);
    return s;
}

// White room around a cell's line image, so that its first and last letters are not read at the
// picture's edge: a quarter of its height on each side, two rows above and below.
constexpr int LINE_ROWS_ROOM = 2;

// One classic line of a table cell read by the recurrent engine from its own rectangle of the
// page (ink outside the rectangle, the cell's rules, is left out). Its box chain gives way to the
// recurrent words; a line read as specks, read as nothing or refused by the engine is left without
// words. -1 when a list cannot grow (what was made is in the `made` lists).
int cell_line(const VekError* e, const VekRecurrentReader& r, const stt_image& page, const ZoneSetup& s, int k,
              LineList& lines, WordList& words, BlobList& blobs, roviv_engine* engine, std::vector<int>& madeWords,
              std::vector<int>& madeBlobs)
{
    line& L = lines[k];
    const bool specks = L.first_box < 0; // the segmentation found it made of specks
    L.first_box = L.last_box = -1, L.first_word = -1, L.nb_items = 0;
    if (specks)
        return 0;
    const int x0 = std::max(0, int(L.rect.x0)), x1 = std::min(int(page.width), int(L.rect.x1));
    const int y0 = std::max(0, int(L.rect.y0)), y1 = std::min(int(page.height), int(L.rect.y1));
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const int side = std::max(2, (y1 - y0) / 4);
    const int W = x1 - x0 + 2 * side, H = y1 - y0 + 2 * LINE_ROWS_ROOM, bpl = (W + 7) / 8;
    std::vector<uint8_t> bits(size_t(bpl) * size_t(H), 0), grey(size_t(W) * size_t(H), 255);
    const bool hasGrey = s.environment.grey && s.environment.width == page.width &&
                         s.environment.height == page.height;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int ix = x - x0 + side, iy = y - y0 + LINE_ROWS_ROOM;
            const bool ink = (page.data[size_t(y) * size_t(page.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
            if (ink)
                bits[size_t(iy) * size_t(bpl) + size_t(ix / 8)] |= uint8_t(0x80 >> (ix % 8));
            grey[size_t(iy) * size_t(W) + size_t(ix)] =
                hasGrey ? s.environment.grey[size_t(y) * size_t(page.width) + size_t(x)] : ink ? 0 : 255;
        }
    void* result = r.create_result();
    if (!result)
        return -1;
    int status = 0;
    if (r.read_one_line(engine, result, bits.data(), grey.data(), W, H, bpl, s.resolution, s.resolution) != 0) {
        // The other cells are still read: the refused line is told, and keeps no words.
        const VekStages& st = vek_stages();
        const char* why = st.roviv_get_last_error ? st.roviv_get_last_error(engine) : nullptr;
        if (e)
            e->logging(sg::OWNER, sg::SEVERITY, CODE_READ_FAILED,
                       why && *why ? why : "The recurrent-network OCR engine could not read a line of a table cell.");
    } else {
        Gap gap;
        const int p = r.first_page(result), rz = p < 0 ? -1 : r.first_text_zone(result, p);
        for (int l = rz < 0 ? -1 : r.first_line(result, rz), g = 0; l >= 0 && g < 1 << 20 && status == 0;
             l = r.next_line(result, l), ++g)
            if (!read_as_specks(r, result, l))
                status = line_words(settled_line(r, result, l, InkPicture{bits.data(), W, H, bpl}), k,
                                    Origin{x0 - side, y0 - LINE_ROWS_ROOM}, s.marks, gap, lines,
                                    words, blobs, madeWords, madeBlobs);
    }
    r.delete_result(result);
    return status;
}
} // namespace

int vek_sg_roviv_line(const VekError* e, stt_param*, int inverted, BlobList& blobs, const uint8_t* bitmap, int rows,
                      int words, int left, int limit, int x, int y, int resolution, roviv_engine* engine)
{
    return recurrent_line(e, blobs, bitmap, rows, words, left, limit, x, y, resolution, engine, inverted);
}

// The rectangles of the picture read (straightened by `origin`) that hold the page's rectangles
// `wanted`, each LINE_REGION_ROOM wider on every side. A rectangle with its sides swapped or no
// area stands for the pixels between its sides, its middle among them.
std::vector<vek_rect> regions_read(const std::vector<vek_rect>& wanted, const Origin& origin)
{
    std::vector<vek_rect> out;
    for (const vek_rect& w : wanted) {
        const int x0 = std::min(w.x0, w.x1) - origin.x, x1 = std::max(w.x0, w.x1) + 1 - origin.x;
        const int wy0 = std::min(w.y0, w.y1), wy1 = std::max(w.y0, w.y1) + 1;
        // A box's rows come back down by the shifts of its edge columns (Origin::place).
        const int a = origin.shift(x0) - origin.lift, b = origin.shift(x1) - origin.lift;
        const int y0 = wy0 - origin.y - std::max(a, b), y1 = wy1 - origin.y - std::min(a, b);
        out.push_back({ sg::s16(x0 - LINE_REGION_ROOM), sg::s16(x1 + LINE_REGION_ROOM), sg::s16(y0 - LINE_REGION_ROOM),
            sg::s16(y1 + LINE_REGION_ROOM) });
    }
    return out;
}

namespace {

// The grey page under a zone's bitmap, white where the bitmap runs past the page; empty without
// a grey page.
std::vector<uint8_t> grey_under_zone(const VekRecurrentPage& environment, int width, int height, int left, int top)
{
    std::vector<uint8_t> grey;
    if (!environment.grey)
        return grey;
    grey.assign(size_t(width) * size_t(height), 255);
    for (int y = 0; y < height; ++y) {
        const int py = top + y;
        if (py < 0 || py >= environment.height)
            continue;
        for (int x = std::max(0, -left); x < width && left + x < environment.width; ++x)
            grey[size_t(y) * size_t(width) + size_t(x)] =
                environment.grey[size_t(py) * size_t(environment.width) + size_t(left + x)];
    }
    return grey;
}

// The zone's picture as the engine reads it: its bitmap (rows of bpl bytes; the zone's own, or
// straightened) and grey rows.
struct ZonePicture {
    const uint8_t* bitmap = nullptr;
    int width = 0, rows = 0, bpl = 0;
    std::vector<uint8_t> grey, straight;
    const uint8_t* bits() const { return straight.empty() ? bitmap : straight.data(); }
};

// A turned zone is straightened before the engine takes its row profile: lines that slant by more
// than a few rows across the zone run into each other in the profile and are read as one. The
// zoning's skew counts the rows a line rises over 512 columns; a skew beyond the largest the skew
// measure tries is no measure (a caller's zone record). The straightened picture stays within an
// eighth of its width taller. `origin` gets the shear.
ZonePicture straightened(const uint8_t* bitmap, int height, int width, int bpl, int zoneSkew,
                         std::vector<uint8_t> grey, Origin& origin)
{
    ZonePicture picture{bitmap, width, height, bpl, std::move(grey), {}};
    origin.skew = -straightening_skew(bitmap, height, width, bpl, zoneSkew);
    const int across = origin.shift(width - 1);
    if (origin.skew == 0)
        return picture;
    origin.lift = std::max(0, across);
    picture.rows = height + std::abs(across);
    picture.straight.assign(size_t(bpl) * size_t(picture.rows), 0);
    std::vector<uint8_t> straightGrey;
    if (!picture.grey.empty())
        straightGrey.assign(size_t(width) * size_t(picture.rows), 255);
    for (int x = 0; x < width; ++x) {
        const int down = origin.lift - origin.shift(x);
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        for (int y = 0; y < height; ++y) {
            if (bitmap[size_t(y) * size_t(bpl) + size_t(x / 8)] & bit)
                picture.straight[size_t(y + down) * size_t(bpl) + size_t(x / 8)] |= bit;
            if (!picture.grey.empty())
                straightGrey[size_t(y + down) * size_t(width) + size_t(x)] =
                    picture.grey[size_t(y) * size_t(width) + size_t(x)];
        }
    }
    picture.grey.swap(straightGrey);
    return picture;
}

// A result holder of the recurrent engine, deleted with its scope.
struct RecurrentResult {
    const VekRecurrentReader& r;
    void* const p;
    explicit RecurrentResult(const VekRecurrentReader& reader) : r(reader), p(reader.create_result()) {}
    ~RecurrentResult()
    {
        if (p)
            r.delete_result(p);
    }
    RecurrentResult(const RecurrentResult&) = delete;
    RecurrentResult& operator=(const RecurrentResult&) = delete;
};

// The reading of the zone's picture made into its lines, words and blobs. A list that cannot grow
// leaves none of the records made behind.
int read_zone_lines(const VekError* e, const VekRecurrentReader& r, roviv_engine* engine, const ZonePicture& picture,
                    int resolution, const Origin& origin, const ZoneMarks& marks, int z, stt_zone& zone,
                    LineList& lines, WordList& words, BlobList& blobs)
{
    const RecurrentResult result(r);
    if (!result.p)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    if (r.read(engine, result.p, picture.grey.empty() ? nullptr : picture.grey.data(), picture.bits(), picture.width,
               picture.rows, picture.bpl, resolution, resolution) != 0) {
        const VekStages& st = vek_stages();
        const char* why = st.roviv_get_last_error ? st.roviv_get_last_error(engine) : nullptr;
        if (e)
            e->logging(sg::OWNER, sg::SEVERITY, CODE_READ_FAILED,
                       why && *why ? why : "The recurrent-network OCR engine could not read the zone.");
        return -1;
    }
    std::vector<int> madeLines, madeWords, madeBlobs;
    int previous = -1, status = 0;
    Gap gap;
    const InkPicture ink{picture.bits(), picture.width, picture.rows, picture.bpl};
    const int p = r.first_page(result.p), rz = p < 0 ? -1 : r.first_text_zone(result.p, p);
    for (int l = rz < 0 ? -1 : r.first_line(result.p, rz), g = 0; l >= 0 && g < 1 << 20;
         l = r.next_line(result.p, l), ++g) {
        if (read_as_specks(r, result.p, l))
            continue;
        const int k = lines.insert(-2);
        if (k < 0) {
            status = -1;
            break;
        }
        madeLines.push_back(k);
        line& L = lines[k];
        L = line{};
        L.parent = z;
        L.interval = 1;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        r.line_box(result.p, l, &x0, &x1, &y0, &y1);
        L.rect = origin.place(x0, x1, y0, y1);
        if (previous >= 0)
            lines[previous].next_in_parent = k, L.prev_in_parent = previous;
        else
            zone.first_child = zone.first_child_read = k;
        previous = k;
        ++zone.nb_lines;
        if (line_words(settled_line(r, result.p, l, ink), k, origin, marks, gap, lines, words, blobs, madeWords,
                       madeBlobs) < 0) {
            status = -1;
            break;
        }
    }
    if (status == 0)
        return 0;
    for (int b : madeBlobs)
        blobs.remove(b);
    for (int w : madeWords)
        words.remove(w);
    for (int l : madeLines)
        lines.remove(l);
    zone.first_child = -1, zone.first_child_read = -1, zone.nb_lines = 0;
    return sg::no_memory(e, sg::CODE_NO_ELEMENT);
}

} // namespace

int vek_sg_roviv_zone(stt_param* param, const VekError* e, const stt_image* page, const uint8_t* bitmap, int height,
    int width, int bpl, int left, int top, int z, ZoneList& zones, LineList& lines, WordList& words, BlobList& blobs,
    roviv_engine* engine, const std::vector<vek_rect>* wanted)
{
    const VekStages& st = vek_stages();
    const VekRecurrentReader& r = st.recurrent;
    if (!zones.live(z))
        return -1;
    stt_zone& zone = zones[z];
    zone.first_child = -1, zone.first_child_read = -1, zone.nb_lines = 0;
    if (!recurrent_ready(r) || !r.word_box || !st.vek_rnn_words_into_line || !engine)
        return missing(e, SG_RECURRENT_MISSING);
    if (!bitmap || height <= 0 || width <= 0 || bpl < (width + 7) / 8)
        return -1;

    const ZoneSetup setup = zone_setup(param, page, engine);
    const VekRecurrentPage& environment = setup.environment;
    std::vector<uint8_t> grey = grey_under_zone(environment, width, height, left, top);
    if (environment.debug && environment.debugDirectory) {
        if (st.roviv_set_debug_log_directory)
            st.roviv_set_debug_log_directory(engine, environment.debugDirectory);
        if (st.roviv_set_debug_mode)
            st.roviv_set_debug_mode(engine, 1);
    }
    Origin origin{left, top};
    const ZonePicture picture = straightened(bitmap, height, width, bpl, zone.skew, std::move(grey), origin);

    // The engine reads the wanted lines of this read only: its next reads read every line.
    struct Regions {
        const VekRecurrentReader& r;
        roviv_engine* engine;
        bool set = false;
        ~Regions()
        {
            if (set)
                r.set_line_regions(engine, nullptr, 0);
        }
    } regions { r, engine };
    if (wanted && !wanted->empty() && r.set_line_regions) {
        const std::vector<vek_rect> read = regions_read(*wanted, origin);
        regions.set = true;
        if (r.set_line_regions(engine, read.data(), int(read.size())) != 0)
            return -1;
    }
    return read_zone_lines(e, r, engine, picture, setup.resolution, origin, setup.marks, z, zone, lines, words,
                           blobs);
}

int vek_sg_roviv_cells(stt_param* param, const VekError* e, const stt_image* page, int z, ZoneList& zones,
                       CellList& cells, LineList& lines, WordList& words, BlobList& blobs, roviv_engine* engine)
{
    const VekRecurrentReader& r = vek_stages().recurrent;
    if (!zones.live(z) || zones[z].type != ZONE_TABLE)
        return -1;
    if (!recurrent_ready(r) || !vek_stages().vek_rnn_words_into_line || !engine)
        return missing(e, SG_RECURRENT_MISSING);
    if (!page || !page->data || page->width <= 0 || page->height <= 0 || page->bytes_per_row < (page->width + 7) / 8)
        return -1;
    const ZoneSetup s = zone_setup(param, page, engine);
    std::vector<int> madeWords, madeBlobs;
    std::vector<int> read;
    int status = 0;
    for (int c : sg::chain(cells, zones[z].first_child, [](const cell& k) { return k.right_in_zone; })) {
        for (int l : sg::zone_lines(lines, cells[c].first_line)) {
            read.push_back(l);
            if ((status = cell_line(e, r, *page, s, l, lines, words, blobs, engine, madeWords, madeBlobs)) < 0)
                break;
        }
        if (status < 0)
            break;
    }
    if (status < 0) {
        for (int b : madeBlobs)
            blobs.remove(b);
        for (int w : madeWords)
            words.remove(w);
        for (int l : read)
            lines[l].first_word = lines[l].first_box = lines[l].last_box = -1, lines[l].nb_items = 0;
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    }
    return 0;
}

int vek_sg_asianocr_line(const VekError* e, stt_param* param, int inverted, BlobList& blobs, const uint8_t* bitmap,
                         int rows, int words, int left, int width, int x, int y, int resolution)
{
    const stt_segocr* c = param ? param->context : nullptr;
    if (sg::settings(param).asian_rnn)
        return recurrent_line(e, blobs, bitmap, rows, words, left, width, x, y, resolution,
                              c ? static_cast<roviv_engine*>(c->roviv_engine) : nullptr, inverted);
    const VekAsianReader& a = vek_stages().asian;
    if (!asian_ready(a) || !c || !c->asian_library || !c->asian_engine)
        return missing(e, SG_ASIAN_MISSING);
    void* result = a.create_result(c->asian_library);
    if (!result)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    const int status = a.read(c->asian_library, c->asian_engine, result, bitmap, 32 * words, rows, 4 * words, DPI, DPI,
                              left, left + width - 1, 0, rows - 1, c->environment);
    int out = status < 0 ? -1 : 0;
    const int page = status == 0 ? a.first_page(c->asian_library, result) : -1;
    const int zone = page < 0 ? -1 : a.first_zone(c->asian_library, result, page);
    for (int l = zone < 0 ? -1 : a.first_line(c->asian_library, result, zone), g = 0; l >= 0 && out == 0 && g < 1 << 20;
         l = a.next_line(c->asian_library, result, l), ++g)
        for (int w = a.first_word(c->asian_library, result, l), gw = 0; w >= 0 && out == 0 && gw < 1 << 20;
             w = a.next_word(c->asian_library, result, w), ++gw)
            for (int b = a.first_blob(c->asian_library, result, w), gb = 0; b >= 0 && gb < 1 << 20;
                 b = a.next_blob(c->asian_library, result, b), ++gb) {
                const int k = blobs.insert(-2);
                if (k < 0) {
                    out = sg::no_memory(e, sg::CODE_NO_ELEMENT);
                    break;
                }
                wchar_t text[TEXT_ROOM] = {};
                if (a.blob_value(c->asian_library, result, b, text, TEXT_ROOM) != 0)
                    text[0] = 0;
                fill_blob(blobs[k], text, a.blob_probability(c->asian_library, result, b), inverted);
                int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
                a.blob_box(c->asian_library, result, b, &x0, &x1, &y0, &y1);
                blobs[k].rect = {sg::s16(x0), sg::s16(x1), sg::s16(y0), sg::s16(y1)};
            }
    a.delete_result(c->asian_library, result);
    return out;
}

int vek_sg_asianocr_weight(const VekError* e, stt_param* param, stt_image* image, int* weight, int* count)
{
    *weight = 255, *count = 0;
    if (!image || !image->data)
        return -1;
    BlobList own;
    if (vek_sg_asianocr_line(e, param, 0, own, image->data, image->height, image->bytes_per_row / 4, 0, image->width, 0,
                             0, DPI) < 0)
        return -1;
    long sum = 0;
    for (int b : sg::members(own))
        sum += own[b].weight_ocr[0], ++*count;
    *weight = *count ? int(sum / *count) : 255;
    return 0;
}

int vek_sg_arabicocr_line(const VekError* e, stt_param* param, int inverted, BlobList& blobs, const uint8_t* bitmap,
                          int rows, int words, int left, int width)
{
    const stt_segocr* c = param ? param->context : nullptr;
    const int before = blobs.last;
    const int r = recurrent_line(e, blobs, bitmap, rows, words, left, width, 0, 0, DPI,
                                 c ? static_cast<roviv_engine*>(c->roviv_engine) : nullptr, inverted);
    if (r < 0)
        return r;
    for (int b = before < 0 ? blobs.first : blobs.next(before), g = blobs.slots(); blobs.live(b) && g-- > 0;
         b = blobs.next(b))
        blobs[b].dir = DIRECTION_RTL;
    return 0;
}

int vek_sg_arabic_zone_score(const VekError* e, stt_param* param, stt_image* image, int* weight, int* count)
{
    *count = 0;
    if (!image || !image->data)
        return -1;
    BlobList own;
    if (vek_sg_arabicocr_line(e, param, 0, own, image->data, image->height, image->bytes_per_row / 4, 0,
                              image->width) < 0)
        return -1;
    long sum = 0;
    for (int b : sg::members(own))
        sum += own[b].weight_ocr[0], ++*count;
    *weight = int(sum);
    return 0;
}

int vek_sg_asianocr(const VekError* e, stt_param*, stt_image*, stt_image*, const uint8_t*, ZoneList*, SideList*,
                    CellList*, SquareList*, LineList*, WordList*, BlobList*, BarcodeList*)
{
    const VekAsianReader& a = vek_stages().asian;
    return missing(e, asian_ready(a) ? SG_RECURRENT_MISSING : SG_ASIAN_MISSING);
}

namespace {

// Failure codes of an Arabic text zone.
constexpr int CODE_ARABIC_ZONE = 194;
constexpr int CODE_ARABIC_BOXES = 195;
constexpr int CODE_ARABIC_READ = 202;
constexpr int CODE_ARABIC_LISTS = 203;
constexpr int CODE_BOXES = 257;
constexpr int CODE_EXTRACT = 774;
// A connected box stretches a character it lies on, or one it is apart from by less than one
// column and three rows.
constexpr int STRETCH_COLUMNS = 1, STRETCH_ROWS = 3;
constexpr int NO_DISTANCE = 32767;

void move_rect(vek_rect& r, int dx, int dy)
{
    r.x0 = sg::s16(r.x0 + dx), r.x1 = sg::s16(r.x1 + dx), r.y0 = sg::s16(r.y0 + dy), r.y1 = sg::s16(r.y1 + dy);
}

// The distance of two spans: how far apart they are, or minus their overlap.
int span_distance(int a0, int a1, int b0, int b1)
{
    int d = a0 < b1 ? b0 - a1 : a0 - b1;
    if (d < 1)
        d = std::max(b0, a0) - std::min(b1, a1);
    return d;
}

// The characters of a read zone reach over the whole height of the ink they lie on: the reader's
// boxes keep to the letters' bodies, the page's ink has their dots and marks.
int stretch_over_ink(const VekError* e, stt_param* param, const uint8_t* bitmap, int height, int bpl, int z,
                     ZoneList& zones, SideList& sides, LineList& lines, WordList& words, BlobList& blobs)
{
    stt_zone& Z = zones[z];
    CBoxList boxes;
    if (vek_zn_boxes(e, param, Z.inverted ? 1 : 0, 0, bitmap, bpl, nullptr, height, 8 * bpl, &Z, sides, nullptr,
                     boxes, nullptr) < 0) {
        errorpath(e, sg::OWNER, sg::SEVERITY, CODE_BOXES);
        return sg::fail(e, CODE_ARABIC_BOXES);
    }
    struct Character {
        int blob, word, line;
    };
    std::vector<Character> characters;
    for (int l : sg::zone_lines(lines, Z.first_child))
        for (int w : sg::line_words(words, lines[l].leftmost_word()))
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                characters.push_back({b, w, l});
    for (int k : sg::members(boxes)) {
        const stt_cbox& B = boxes[k];
        int best = -1, nearest = NO_DISTANCE;
        for (size_t i = 0; i < characters.size(); ++i) {
            const vek_rect& r = blobs[characters[i].blob].rect;
            const int dx = span_distance(r.x0, r.x1, B.x0, B.x1), dy = span_distance(r.y0, r.y1, B.y0, B.y1);
            if (dx < STRETCH_COLUMNS && dy < STRETCH_ROWS && dx + dy < nearest)
                nearest = dx + dy, best = int(i);
        }
        if (best < 0)
            continue;
        const Character& c = characters[size_t(best)];
        for (vek_rect* r : {&blobs[c.blob].rect, &words[c.word].rect, &lines[c.line].rect}) {
            r->y0 = std::min(r->y0, B.y0);
            r->y1 = std::max(r->y1, B.y1);
        }
    }
    return 0;
}

} // namespace

int vek_sg_arabic(const VekError* e, stt_param* param, const uint8_t* bitmap, int height, int bpl, int z,
                  ZoneList& zones, SideList& sides, LineList& lines, WordList& words, BlobList& blobs)
{
    const VekRecurrentReader& r = vek_stages().recurrent;
    const stt_segocr* c = param ? param->context : nullptr;
    roviv_engine* engine = c ? static_cast<roviv_engine*>(c->roviv_engine) : nullptr;
    if (!zones.live(z) || !bitmap)
        return -1;
    if (!r.create_result || !r.delete_result || !r.arabic_read || !r.arabic_lists || !engine)
        return missing(e, SG_RECURRENT_MISSING);
    stt_zone& Z = zones[z];
    std::vector<uint8_t> bits;
    int rows = 0, rowBytes = 0;
    if (vek_sg_extract_zone(e, Z.inverted ? 1 : 0, Z, sides, bitmap, height, bpl, bits, &rows, &rowBytes) < 0)
        return sg::fail(e, CODE_EXTRACT);
    VekRecurrentPage environment;
    if (vek_stages().vek_get_recurrent_page && c->environment)
        vek_stages().vek_get_recurrent_page(c->environment, &environment);
    if (!param->settings || !environment.fontMetrics)
        return sg::fail(e, CODE_ARABIC_ZONE);
    // The reading's boxes are checked against the zone in the cut-out bitmap's frame.
    const int xz = Z.rect.x0 - Z.rect.x0 % 8, yz = Z.rect.y0;
    const vek_rect onPage = Z.rect;
    move_rect(Z.rect, -xz, -yz);
    const RecurrentResult result(r);
    if (!result.p) {
        Z.rect = onPage;
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    }
    if (r.arabic_read(engine, bits.data(), rows, rowBytes, Z.rect.x0, Z.rect.x1, result.p) < 0) {
        Z.rect = onPage;
        errorpath(e, sg::OWNER, sg::SEVERITY, CODE_ARABIC_READ);
        return sg::fail(e, CODE_ARABIC_ZONE);
    }
    const int listed = r.arabic_lists(e, environment.fontMetrics, result.p, Z.inverted, 0, 0, z, zones, lines,
                                      words, blobs);
    // Back on the page, whatever was listed.
    Z.rect = onPage;
    for (int l : sg::zone_lines(lines, Z.first_child)) {
        move_rect(lines[l].rect, xz, yz);
        for (int w : sg::line_words(words, lines[l].leftmost_word())) {
            move_rect(words[w].rect, xz, yz);
            for (int b : sg::word_blobs(blobs, words[w].leftmost_blob))
                move_rect(blobs[b].rect, xz, yz);
        }
    }
    if (listed < 0) {
        errorpath(e, sg::OWNER, sg::SEVERITY, CODE_ARABIC_LISTS);
        return sg::fail(e, CODE_ARABIC_ZONE);
    }
    return stretch_over_ink(e, param, bitmap, height, bpl, z, zones, sides, lines, words, blobs);
}

int vek_sg_arabicocr(const VekError* e, stt_infos*, stt_param* param, stt_imcolor*, stt_image*, stt_image* first,
                     const uint8_t*, ZoneList* zones, SideList* sides, CellList*, SquareList*, LineList* lines,
                     WordList* words, BlobList* blobs, BarcodeList*)
{
    const stt_segocr* c = param ? param->context : nullptr;
    if (!zones || !sides || !lines || !words || !blobs || !first)
        return -1;
    if (!recurrent_ready(vek_stages().recurrent) || !c || !c->roviv_engine)
        return missing(e, SG_RECURRENT_MISSING);
    for (int z : sg::members(*zones)) {
        stt_zone& Z = (*zones)[z];
        if (sg::settings(param).right_to_left)
            Z.text_direction = DIRECTION_RTL;
        if (Z.type != ZONE_TEXT)
            continue;
        if (vek_sg_arabic(e, param, first->data, first->height, first->bytes_per_row, z, *zones, *sides, *lines,
                          *words, *blobs) < 0)
            return -1;
    }
    return 0;
}
