// Capitals read bare whose ink shows their mark apart: the network, trained mostly on small
// letters' marks, passes over an accent standing over a capital's top (É read E) and nearly always
// over a Greek capital's tonos, a stroke before the letter at its top (ΌΝΟΜΑ read ΟΝΟΜΑ).
#include "rereading.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rereading
{

namespace
{

// A mark is a sixth of the capitals' height across or tall at least (a speck of noise is smaller)
// and at most their height wide (more is a neighbour line's bar or a rule).
constexpr int MARK_SPAN_IN_CAP_HEIGHT = 6;
// A Latin capital's accent stands wholly over its top, but for an eighth of the capitals' height
// (the line's measure of their top is a row or two off), and rises an eighth over it at least: a
// quote beside a capital hangs from its top down a third of it.
constexpr int MARK_OVERLAP_IN_CAP_HEIGHT = 8;
// A capital's tonos stands in the capitals' upper half, before the letter's own ink.
constexpr int TONOS_DEPTH_IN_CAP_HEIGHT = 2;
// At least this many capitals measure the line's capitals.
constexpr size_t LEAST_MEASURED_CAPITALS = 2;
// The capitals about a place are measured by the nearest this many.
constexpr size_t NEAREST_CAPITALS = 5;

// The Greek capital vowels and the same under a tonos.
constexpr std::u16string_view GREEK_BARE = u"\u0391\u0395\u0397\u0399\u039F\u03A5\u03A9",
                              GREEK_TONOS = u"\u0386\u0388\u0389\u038A\u038C\u038E\u038F";

// The Latin capitals that carry marks, and the Cyrillic short i's И.
constexpr std::u16string_view MARKED_CAPITALS = u"AEIOUYN\u0418";

// A capital's marked forms: a Latin vowel's (acute, grave, circumflex, tilde, diaeresis, ring),
// Ñ, and the Cyrillic short i's breve.
std::u16string_view latin_forms(char16_t c)
{
    if (c == u'N')
        return u"\u00D1";
    if (c == u'\u0418')
        return u"\u0419";
    return c >= u'A' && c <= u'Z' ? marked_vowel_forms(c) : std::u16string_view {};
}

bool is_greek_capital(char16_t c)
{
    return (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || GREEK_TONOS.find(c) != std::u16string_view::npos;
}

bool is_marked_capital(char16_t c)
{
    if (GREEK_TONOS.find(c) != std::u16string_view::npos)
        return true;
    return std::any_of(MARKED_CAPITALS.begin(), MARKED_CAPITALS.end(),
        [&](char16_t bare) { return latin_forms(bare).find(c) != std::u16string_view::npos; });
}

// A capital of the Latin, Greek or Cyrillic scripts, bare or marked.
bool is_any_capital(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || is_greek_capital(c)
        || (c >= 0x410 && c <= 0x42F) || (c >= 0x400 && c <= 0x40F);
}


struct Caps {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

// Each bare capital's middle column, top and foot: the first and last inked rows in the middle
// half of its box (a marked one's top is its mark's; Q, J and the Cyrillic capitals with a tail
// reach under).
struct MeasuredCapital {
    int middle = 0, top = 0, foot = 0;
};

std::vector<MeasuredCapital> measured_capitals(const RnnReading& reading, const LineImage& img)
{
    static constexpr std::u16string_view REACHING_UNDER = u"QJ\u0414\u0424\u0426\u0429";
    std::vector<MeasuredCapital> found;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || !is_any_capital(c.text[0]) || is_marked_capital(c.text[0])
                || REACHING_UNDER.find(c.text[0]) != std::u16string_view::npos)
                continue;
            const int width = c.box.right - c.box.left + 1;
            const int x0 = std::max(0, c.box.left + width / 4), x1 = std::min(img.width - 1, c.box.right - width / 4);
            int top = -1, foot = -1;
            for (int y = 0; y < img.height; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (ink_pixel(img, x, y)) {
                        if (top < 0)
                            top = y;
                        foot = y;
                        break;
                    }
            if (top >= 0)
                found.push_back({ (c.box.left + c.box.right) / 2, top, foot });
        }
    return found;
}

// The capitals' top and foot about a column: the medians of the nearest measured capitals' (a
// line photographed askew climbs or falls along its length).
Caps capitals_about(std::vector<MeasuredCapital> measured, int column)
{
    Caps caps;
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return caps;
    const size_t n = std::min(measured.size(), NEAREST_CAPITALS);
    std::partial_sort(measured.begin(), measured.begin() + ptrdiff_t(n), measured.end(),
        [&](const MeasuredCapital& a, const MeasuredCapital& b) { return std::abs(a.middle - column) < std::abs(b.middle - column); });
    std::vector<int> tops, feet;
    for (size_t k = 0; k < n; ++k)
        tops.push_back(measured[k].top), feet.push_back(measured[k].foot);
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(n / 2), tops.end());
    std::nth_element(feet.begin(), feet.begin() + ptrdiff_t(n / 2), feet.end());
    caps.top = tops[n / 2], caps.baseline = feet[n / 2];
    return caps;
}

// The blots standing alone (joined to no ink reaching the capitals' lower half) in the columns
// x0..x1 and the rows y0..y1, each a mark's size.
std::vector<InkBlot> lone_blots(const LineImage& img, const Caps& caps, int x0, int x1, int y0, int y1,
                                std::vector<uint8_t>& seen)
{
    std::vector<InkBlot> found;
    const int h = caps.height();
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1), y0 = std::max(0, y0), y1 = std::min(img.height - 1, y1);
    if (x1 < x0 || y1 < y0)
        return found;
    // The window reaches a capital's height about the place, so that a piece of a letter shows
    // itself joined to the letter's lower half.
    const InkBlot window { std::max(0, x0 - h), std::min(img.width - 1, x1 + h), 0, img.height - 1, 0 };
    seen.assign(size_t(img.width) * size_t(img.height), 0);
    const int lowest = caps.top + h / TONOS_DEPTH_IN_CAP_HEIGHT;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!ink_pixel(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const InkBlot b = ink_blot_at(img, x, y, window, seen);
            const int bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
            if (b.bottom >= lowest || b.left <= window.left || b.right >= window.right)
                continue;
            // A speck of a camera's grain is a pixel or a row of two.
            if (MARK_SPAN_IN_CAP_HEIGHT * std::max(bw, bh) < h || bw > h || std::min(bw, bh) < 2 || b.pixels < 3)
                continue;
            found.push_back(b);
        }
    return found;
}

// The accent the blots over a capital show: two side by side a diaeresis, one its shape's.
Accent accent_shown(const LineImage& img, const std::vector<InkBlot>& marks)
{
    if (marks.size() == 2) {
        const InkBlot& a = marks[0].left < marks[1].left ? marks[0] : marks[1];
        const InkBlot& b = marks[0].left < marks[1].left ? marks[1] : marks[0];
        return a.right < b.left && a.bottom >= b.top && b.bottom >= a.top ? Accent::Diaeresis : Accent::Unknown;
    }
    if (marks.size() != 1)
        return Accent::Unknown;
    const InkBlot& m = marks[0];
    return accent_in(img, m.left, m.top, m.right, m.bottom);
}

// The mark's middle column is another character's (column_claimed_by_other).
bool claimed_elsewhere(const RnnReading& reading, const InkBlot& mark, const RnnChar* own)
{
    return column_claimed_by_other(reading, (mark.left + mark.right) / 2, own);
}

} // namespace

bool column_claimed_by_other(const RnnReading& reading, int column, const RnnChar* own)
{
    const int ownMiddle = (own->box.left + own->box.right) / 2;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (&c == own || c.text.empty())
                continue;
            const bool letter = std::any_of(c.text.begin(), c.text.end(), is_letter);
            if (!letter && c.box.left <= column && column <= c.box.right)
                return true;
            if (letter && std::abs((c.box.left + c.box.right) / 2 - column) < std::abs(ownMiddle - column))
                return true;
        }
    return false;
}

int put_back_capitals_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    if (!known || !writes || image.bits.empty())
        return 0;
    const bool anyBare = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.text.size() == 1
                && (!latin_forms(c.text[0]).empty() || GREEK_BARE.find(c.text[0]) != std::u16string_view::npos);
        });
    });
    if (!anyBare)
        return 0;
    const std::vector<MeasuredCapital> measured = measured_capitals(reading, image);
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return 0;
    std::vector<uint8_t> seen;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // The run of letters each character's letter stands in: the lexicon holds the words an
        // apostrophe or a hyphen parts ("JUSQU'À").
        std::vector<std::pair<size_t, size_t>> runOf(text.size());
        for (size_t a = 0, b = 0; a < text.size(); a = b) {
            for (b = a; b < text.size() && is_letter(text[b]);)
                ++b;
            for (size_t k = a; k < b; ++k)
                runOf[k] = { a, b };
            if (b == a)
                ++b;
        }
        bool wordChanged = false;
        std::u16string spelled = text;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size(); offset += w.chars[i].text.size(), ++i) {
            RnnChar& c = w.chars[i];
            if (c.text.size() != 1)
                continue;
            const char16_t bare = c.text[0];
            if (latin_forms(bare).empty() && GREEK_BARE.find(bare) == std::u16string_view::npos)
                continue;
            const Caps caps = capitals_about(measured, (c.box.left + c.box.right) / 2);
            const int h = caps.height();
            if (caps.baseline < 0 || h < MARK_SPAN_IN_CAP_HEIGHT)
                continue;
            const auto [ra, rb] = runOf[offset];
            const std::u16string run = spelled.substr(ra, rb - ra);
            const bool lone = rb - ra == 1;
            char16_t mark = 0;
            if (const size_t g = GREEK_BARE.find(bare); g != std::u16string_view::npos) {
                // A Greek word bears one tonos, and a lone letter is told by the ink alone too
                // seldom to be read so (a quote's or an apostrophe's stroke before it).
                if (lone || std::any_of(run.begin(), run.end(),
                                 [](char16_t l) { return GREEK_TONOS.find(l) != std::u16string_view::npos; }))
                    continue;
                // The tonos: a stroke in the capitals' upper half before the letter's own ink,
                // after the letter before it.
                const int left = i > 0 ? w.chars[i - 1].box.right - h / 4 : c.box.left - h;
                const int right = (c.box.left * 2 + c.box.right) / 3;
                std::vector<InkBlot> marks
                    = lone_blots(image, caps, left, right, caps.top - h / MARK_OVERLAP_IN_CAP_HEIGHT, caps.top + h / 4, seen);
                // Wholly before the letter's lower half's ink (the letter before's left out).
                int inkLeft = image.width;
                const int from = std::max({ 0, c.box.left - h / 4, i > 0 ? w.chars[i - 1].box.right + 1 : 0 });
                for (int y = caps.top + h / 2; y <= caps.baseline; ++y)
                    for (int x = from; x <= std::min(image.width - 1, c.box.right); ++x)
                        if (ink_pixel(image, x, y)) {
                            inkLeft = std::min(inkLeft, x);
                            break;
                        }
                marks.erase(std::remove_if(marks.begin(), marks.end(),
                                [&](const InkBlot& b) {
                                    return b.left >= inkLeft + h / 6 || b.top < caps.top - h / 4
                                        || MARK_SPAN_IN_CAP_HEIGHT * (b.bottom - b.top + 1) < h || claimed_elsewhere(reading, b, &c);
                                }),
                    marks.end());
                if (marks.size() != 1)
                    continue;
                std::u16string t = run;
                t[offset - ra] = GREEK_TONOS[g];
                if (known(t))
                    mark = GREEK_TONOS[g];
            } else {
                const std::u16string_view forms = latin_forms(bare);
                if (forms.empty())
                    continue;
                // The accent: over the capital's top, within the capitals' height over it.
                std::vector<InkBlot> marks = lone_blots(image, caps, c.box.left - h / 8, c.box.right + h / 8, caps.top - h,
                    caps.top + h / MARK_OVERLAP_IN_CAP_HEIGHT, seen);
                marks.erase(std::remove_if(marks.begin(), marks.end(),
                                [&](const InkBlot& b) {
                                    return b.bottom > caps.top + h / MARK_OVERLAP_IN_CAP_HEIGHT
                                        || b.top > caps.top - h / MARK_OVERLAP_IN_CAP_HEIGHT
                                        || (b.left + b.right) / 2 < c.box.left - h / 8
                                        || (b.left + b.right) / 2 > c.box.right + h / 8
                                        || claimed_elsewhere(reading, b, &c);
                                }),
                    marks.end());
                if (marks.empty() || marks.size() > 2)
                    continue;
                const Accent shape = accent_shown(image, marks);
                if (marks.size() == 2 && shape != Accent::Diaeresis)
                    continue;
                // Of the forms the shape leaves open and the languages write, the one the lexicon
                // knows; a lone letter, which the lexicons mostly leave out, the one its shape tells.
                int knownForms = 0, shapedForms = 0;
                char16_t knownForm = 0, shapedForm = 0;
                for (const char16_t form : forms) {
                    if ((shape != Accent::Unknown && accent_of(form) != shape) || !writes(form))
                        continue;
                    std::u16string t = run;
                    t[offset - ra] = form;
                    if (known(t))
                        ++knownForms, knownForm = form;
                    ++shapedForms, shapedForm = form;
                }
                if (knownForms == 1)
                    mark = knownForm;
                else if (lone && knownForms == 0 && shapedForms == 1 && shape != Accent::Unknown)
                    mark = shapedForm;
            }
            if (!mark)
                continue;
            c.text.assign(1, mark);
            spelled[offset] = mark;
            wordChanged = true;
        }
        changed += wordChanged ? 1 : 0;
    }
    return changed;
}

int keep_seen_tonos(RnnReading& reading, const RnnReading& unfolded, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known)
{
    if (!known || image.bits.empty())
        return 0;
    // The capitals the reader read under a tonos, by their boxes.
    std::vector<const RnnChar*> toned;
    for (const RnnWord& w : unfolded.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && GREEK_TONOS.find(c.text[0]) != std::u16string_view::npos)
                toned.push_back(&c);
    if (toned.empty())
        return 0;
    const std::vector<MeasuredCapital> measured = measured_capitals(reading, image);
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return 0;
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (text.size() < 2 || !std::all_of(text.begin(), text.end(), is_greek_capital)
            || std::any_of(text.begin(), text.end(), [](char16_t l) { return GREEK_TONOS.find(l) != std::u16string_view::npos; }))
            continue;
        for (size_t i = 0; i < w.chars.size(); ++i) {
            RnnChar& c = w.chars[i];
            const size_t g = c.text.size() == 1 ? GREEK_BARE.find(c.text[0]) : std::u16string_view::npos;
            if (g == std::u16string_view::npos)
                continue;
            const auto read = std::find_if(toned.begin(), toned.end(), [&](const RnnChar* t) {
                return t->text[0] == GREEK_TONOS[g] && t->box.left == c.box.left && t->box.right == c.box.right;
            });
            if (read == toned.end())
                continue;
            const Caps caps = capitals_about(measured, (c.box.left + c.box.right) / 2);
            const int h = caps.height();
            if (caps.baseline < 0 || h < MARK_SPAN_IN_CAP_HEIGHT)
                continue;
            // Under the capitals' top rows, where a bar or a serif joins a tonos to the letter
            // beside it, the tonos is a piece of its own that stops in their upper half; a stem
            // runs on down.
            const InkBlot window { std::max(0, i > 0 ? (w.chars[i - 1].box.left + w.chars[i - 1].box.right) / 2 : c.box.left - h / 2),
                std::min(image.width - 1, (c.box.left + c.box.right) / 2), caps.top + std::max(2, h / 8),
                std::min(image.height - 1, caps.top + h / TONOS_DEPTH_IN_CAP_HEIGHT), 0 };
            std::fill(seen.begin(), seen.end(), uint8_t(0));
            bool shown = false;
            for (int y = window.top; y <= std::min(window.bottom, caps.top + h / 4) && !shown; ++y)
                for (int x = window.left; x <= window.right && !shown; ++x) {
                    if (!ink_pixel(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                        continue;
                    const InkBlot b = ink_blot_at(image, x, y, window, seen);
                    shown = b.bottom < window.bottom && b.left > window.left && b.right < window.right
                        && b.pixels >= 2 && !claimed_elsewhere(reading, b, &c);
                }
            if (!shown)
                continue;
            std::u16string t = text;
            size_t at = 0;
            for (size_t k = 0; k < i; ++k)
                at += w.chars[k].text.size();
            t[at] = GREEK_TONOS[g];
            if (!known(t))
                continue;
            c.text.assign(1, GREEK_TONOS[g]);
            ++changed;
            break; // one tonos a word
        }
    }
    return changed;
}

} // namespace rereading
