// The long s and the sharp s of blackletter and early roman print: by their stems and tails in
// the ink and by the lexicon.
#include "rules/long_s.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/lookalikes.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// A small letter with no ascender nor any mark over it (heavy ink runs an i's dot into its stem),
// nor an s of either kind.
bool rises_over_none(char16_t c)
{
    return std::u16string_view(u"acemnoruvwxzgpqy").find(c) != std::u16string_view::npos;
}

// How far right of an ascender's stem its top reaches, in pixels, ink right of `limit` aside; -1
// when the box holds no stem rising a third of the small letters' height over them.
int hook_reach(const LineImage& image, const RnnBox& box, const Core& core, int limit = 1 << 30)
{
    const int xh = core.height();
    const int middle = core.top + xh / 2;
    // The stem: the run of ink across the small letters' middle row nearest the box's middle.
    const int centre = (box.left + box.right) / 2;
    int stemLeft = -1, stemRight = -1, best = 1 << 30;
    for (int x = std::max(0, box.left); x <= std::min(image.width - 1, box.right); ++x) {
        if (!ink(image, x, middle) || (x > 0 && ink(image, x - 1, middle) && x > box.left))
            continue;
        int r = x;
        while (r + 1 < image.width && ink(image, r + 1, middle))
            ++r;
        const int d = std::abs((x + r) / 2 - centre);
        if (d < best)
            best = d, stemLeft = x, stemRight = r;
    }
    if (stemLeft < 0)
        return -1;
    const int top = core.top - xh / 3;
    if (!ink_in(image, stemLeft, stemRight, top, top))
        return -1;
    int reach = stemRight;
    for (int y = std::max(0, core.top - xh); y < core.top; ++y)
        for (int x = stemRight + 1; x <= std::min({ image.width - 1, stemRight + xh / 2, limit }); ++x)
            if (ink(image, x, y) && ink_in(image, x - 1, x, y - 1, y + 1))
                reach = std::max(reach, x);
    return reach - stemRight;
}

// A long s's hook reaches a sixth of the small letters' height right of its stem at least; an
// l's top, cut square or slanted, hardly passes its stem.
constexpr int HOOK_IN_X_HEIGHT = 6;

// How often the face's t's top or i's dot runs into a stem as tall as an ascender.
enum class Rises { NEVER, SOMETIMES, ALWAYS };

// An s of the reading (round or long as the reader took it) in a character of few enough
// letters, whether a letter follows it in its word, and whether its ink is one stem.
struct InkedS {
    RnnChar* c;
    size_t k;
    bool inside, stem, afterLetter;
    bool sharp = false; // a word's last s whose ink is a ß's: its stem hooked, at its box's left
};

bool is_s(char16_t ch)
{
    return ch == u's' || ch == u'\u017F';
}

// The ink of one line's s's against its small letters' rows, and the steps that take each s for
// a stem (long) or none (round).
struct LongSInk {
    static constexpr int MAX_JOINED_LETTERS = 2;
    // An s of a skewed line is measured against the rows of the letters within this many small
    // letters' heights of it.
    static constexpr int LOCAL_REACH_IN_X_HEIGHT = 4;
    // Under the small letters' middle the grey copy's pixels darker than this are ink.
    static constexpr uint8_t FAINT_INK = 192;

    const LineImage& image;
    Core core;
    int xh = 0, middle = 0;
    bool grey = false;
    Rises tHabit = Rises::SOMETIMES, iHabit = Rises::SOMETIMES;
    SkewedCore skew;

    LongSInk(const RnnReading& reading, const LineImage& img, Core rows)
        : image(img)
        , core(rows)
        , xh(rows.height())
        , middle(rows.top + rows.height() / 2)
        , grey(img.grey.size() == size_t(img.width) * size_t(img.height))
        , skew(skewed_core(img, rows))
    {
        tHabit = habit_of(reading, u't');
        iHabit = habit_of(reading, u'i');
    }

    // A skewed line's small letters' rows drift along it (a camera's picture): the whole line's
    // rows, spread over the drift, put a round s's top a third of their height under their top at
    // one end, where it passes for a stem. Each s is measured against the rows at its place.
    LongSInk beside(const RnnBox& box) const
    {
        LongSInk local = *this;
        if (skew.skewed) {
            // The rows of the few letters about it, where they are as tall as the line's are
            // (the whole line's are taller by the drift): a narrower window's letters tell less.
            const int x = (box.left + box.right) / 2;
            const Core near = core_rows(image, x - LOCAL_REACH_IN_X_HEIGHT * xh, x + LOCAL_REACH_IN_X_HEIGHT * xh);
            if (near.baseline < 0 || near.height() < MIN_X_HEIGHT || near.height() > xh
                || 10 * near.height() < 6 * xh)
                return local;
            local.core = near;
            local.xh = near.height();
            local.middle = near.top + near.height() / 2;
        }
        return local;
    }

    // One stem: ink on every row from well over the small letters (a third of their height: a
    // round s's top, blurred or measured a row low, is not an ascender) down into their lowest
    // quarter. A round s's middle columns cross its strokes with paper between them; a
    // neighbour's ascender or the next line's ink leaves rows bare. Fraktur's long s descends
    // under the baseline, a Schwabacher's and a roman's stand on it. A Schwabacher's tapers to its
    // foot, which a light scan's bits lose: under the small letters' middle the grey copy, where
    // there is one, still holds it darker than a letter's edges are. Over it the bits alone
    // count: a blurred round s's top is as grey.
    bool inked(int x, int y) const
    {
        return ink(image, x, y)
            || (grey && y > middle && x >= 0 && y >= 0 && x < image.width && y < image.height
                && image.grey[size_t(y) * size_t(image.width) + size_t(x)] < FAINT_INK);
    }

    bool row_inked(int x0, int x1, int y) const
    {
        for (int x = x0; x <= x1; ++x)
            if (inked(x, y))
                return true;
        return false;
    }

    bool stem_in(int left, int right) const
    {
        const int quarter = (right - left) / 4;
        const int x0 = left + quarter, x1 = right - quarter;
        if (x1 < x0)
            return false;
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!row_inked(x0, x1, y))
                return false;
        return true;
    }

    bool full_stem_at(int x) const
    {
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!inked(x, y))
                return false;
        return true;
    }

    // A t's top and an i's dot rise a little, and heavy ink or a short neck runs them into a stem
    // over the small letters as tall as an ascender: the line's lone t's and i's show which the
    // face's do, always, never, or either way (or none to tell).
    Rises habit_of(const RnnReading& reading, char16_t letter) const
    {
        int stems = 0, none = 0;
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars) {
                if (c.text.size() != 1 || c.text[0] != letter)
                    continue;
                // Its box's middle half: a lagging box's edge holds a neighbour's stem.
                const int quarter = (c.box.right - c.box.left) / 4;
                bool stem = false;
                for (int x = std::max(0, c.box.left + quarter); x <= std::min(image.width - 1, c.box.right - quarter) && !stem; ++x)
                    stem = full_stem_at(x);
                ++(stem ? stems : none);
            }
        return stems > 0 && none == 0 ? Rises::ALWAYS : none > 0 && stems == 0 ? Rises::NEVER : Rises::SOMETIMES;
    }

    // A blob of letters read as one character lags its ink further than a letter's box: "eles" of
    // "geleſen" ends before the long s's stem. Where the word's letters are small ones that rise
    // over none or as one stem each (an l, an h; a t or an i as the line's do), and its one s
    // inside it is in such a blob, a stem more across the word's boxes than those letters have at
    // most is the s's: a round s rises over none. Only where a stem stands past the blob's box: a
    // blob holding all its stems is judged by its letters' shares. Columns of a worn stem that the
    // bits lose part it no more than an eighth of the small letters' height.
    bool one_stem_more_than_its_risers(const RnnWord& w, size_t i, size_t at) const
    {
        const RnnChar& c = w.chars[i];
        const bool inside = at + 1 < c.text.size()
            ? is_letter(c.text[at + 1])
            : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && is_letter(w.chars[i + 1].text.front());
        if (!inside)
            return false;
        // A capital alone in the word's first character is left out with its box.
        const bool capital = w.chars.size() > 1 && w.chars[0].text.size() == 1 && dec_is_capital(w.chars[0].text[0]);
        const std::u16string text = w.text();
        size_t end = text.size();
        while (end > 0 && std::u16string_view(u".,;:").find(text[end - 1]) != std::u16string_view::npos)
            --end;
        int risers = 0, tops = 0, within = 0;
        for (size_t k = capital ? 1 : 0; k < end; ++k) {
            const char16_t ch = text[k];
            if (std::u16string_view(u"bdfhkl").find(ch) != std::u16string_view::npos)
                ++risers;
            else if (ch == u't' || ch == u'i') {
                const Rises habit = ch == u't' ? tHabit : iHabit;
                risers += habit == Rises::ALWAYS;
                tops += habit == Rises::SOMETIMES;
            }
            else if ((ch == u's' || ch == u'\u017F') && k + 1 < end)
                ++within;
            else if (!rises_over_none(ch) && ch != u's')
                return false;
        }
        if (within != 1)
            return false;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& d : w.chars)
            x0 = std::min(x0, d.box.left), x1 = std::max(x1, d.box.right);
        x0 = std::max(0, capital ? w.chars[0].box.right + 1 : x0), x1 = std::min(image.width - 1, x1);
        int stems = 0, last = -(1 << 20);
        bool outside = false;
        for (int x = x0; x <= x1; ++x) {
            if (!full_stem_at(x))
                continue;
            stems += 8 * (x - last - 1) > xh;
            last = x;
            outside = outside || x < c.box.left || x > c.box.right;
        }
        return outside && stems == risers + tops + 1;
    }

    // A blackletter's ſſi is one blob too: where s's open it and the rest rises over none (an
    // i's dot aside), as many stems across the s's shares of its box as it has s's are theirs,
    // each long. A round s's top hardly passes the small letters' (a quarter of their height over
    // them is well clear: a short-necked face's long s rises little more than a third); the i's
    // dot, which heavy ink runs into its stem, stands in its own share. Whether the blob is such
    // a one; its s's are pushed where their stems are all there.
    bool opening_esses(RnnChar& c, int count, std::vector<InkedS>& esses) const
    {
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        const size_t opening = c.text.find_first_not_of(u"s\u017F");
        if (!(count >= 2 && opening == size_t(count)
                && std::all_of(c.text.begin() + count, c.text.end(),
                    [](char16_t ch) { return rises_over_none(ch) || ch == u'i'; })))
            return false;
        const auto tall_at = [&](int x) {
            for (int y = core.top - xh / 4; y <= core.baseline - xh / 4; ++y)
                if (!inked(x, y))
                    return false;
            return true;
        };
        // Columns of a worn stem that the bits lose part it no more than an eighth of the small
        // letters' height; two long s's stand further apart.
        int stems = 0, last = -(1 << 20);
        const int shares = std::min(image.width - 1, c.box.left + width * count / n - 1);
        for (int x = std::max(0, c.box.left); x <= shares; ++x) {
            if (!tall_at(x))
                continue;
            stems += 8 * (x - last - 1) > xh;
            last = x;
        }
        if (stems == count)
            for (int k = 0; k < count; ++k)
                esses.push_back({ &c, size_t(k), true, true, true });
        return true;
    }

    // Whether the longest stem rising over the small letters in the blob's box stands nearer the
    // share of its letter `at` than any other letter's. Each stem's length: the rows its ink runs
    // over, up and down from the small letters' middle. A t's top or an i's dot that the long s's
    // hook runs into makes a stem too, shorter: the long s's ascender (and a Fraktur's descender)
    // stand clear.
    bool longest_stem_nearest(const RnnChar& c, size_t at) const
    {
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        const auto length_of = [&](int x) {
            int top = core.top + xh / 2, bottom = top;
            while (top > 0 && ink(image, x, top - 1))
                --top;
            while (bottom + 1 < image.height && ink(image, x, bottom + 1))
                ++bottom;
            return bottom - top + 1;
        };
        struct Run {
            int left, right, length;
        };
        std::vector<Run> runs;
        int left = -1, length = 0;
        const int right = std::min(image.width - 1, c.box.right);
        for (int x = std::max(0, c.box.left); x <= right + 1; ++x) {
            if (x <= right && full_stem_at(x)) {
                if (left < 0)
                    left = x, length = 0;
                length = std::max(length, length_of(x));
                continue;
            }
            if (left >= 0)
                runs.push_back({ left, x - 1, length });
            left = -1;
        }
        int runLeft = -1, runRight = -1, longest = 0, second = 0;
        for (const Run& run : runs)
            if (run.length > longest)
                second = longest, longest = run.length, runLeft = run.left, runRight = run.right;
            else
                second = std::max(second, run.length);
        if (runLeft < 0)
            return false;
        // Where heavy ink runs an i's dot into its stem, the i stands as long as the long s
        // beside it ("ſie"): of stems alike, the one whose top hooks right as a long s's does,
        // short of the next stem (whose ink is no hook), is the s's.
        if (8 * (longest - second) < xh) {
            int hooked = 0;
            for (size_t r = 0; r < runs.size(); ++r) {
                const int limit = r + 1 < runs.size() ? runs[r + 1].left - 1 : 1 << 30;
                if (HOOK_IN_X_HEIGHT * hook_reach(image, RnnBox { runs[r].left, runs[r].right, 0, 0 }, core, limit) >= xh)
                    ++hooked, runLeft = runs[r].left, runRight = runs[r].right;
            }
            if (hooked != 1)
                return false;
        }
        const int centre = (runLeft + runRight) / 2;
        int nearest = -1, distance = 1 << 30;
        for (int k = 0; k < n; ++k) {
            const int d = std::abs(c.box.left + width * (2 * k + 1) / (2 * n) - centre);
            if (d < distance)
                distance = d, nearest = k;
        }
        return nearest == int(at);
    }

    // The letters of a longer blob (a word run together by heavy ink) are too unequal for shares
    // to find the s. But where such a blob holds one s inside its word and no other letter with
    // an ascender of its own (a t's top and an i's dot hardly rise), the longest stem rising over
    // the small letters in its box, nearer the s's share than any other letter's, is the long
    // s's ("ſter" of a heavy Gothic).
    void blob_esses(RnnWord& w, size_t i, std::vector<InkedS>& esses) const
    {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        size_t at = size_t(n);
        int count = 0;
        bool tall = false;
        for (int k = 0; k < n; ++k) {
            const char16_t ch = c.text[size_t(k)];
            if (is_s(ch))
                ++count, at = size_t(k);
            else if (!is_small_latin(ch) || std::u16string_view(u"bdfhkl\u00DF").find(ch) != std::u16string_view::npos)
                tall = true;
        }
        if (opening_esses(c, count, esses))
            return;
        if (count == 1 && one_stem_more_than_its_risers(w, i, at)) {
            esses.push_back({ &c, at, true, true, true });
            return;
        }
        if (count != 1 || tall || at + 1 >= size_t(n) || !is_letter(c.text[at + 1]))
            return;
        if (longest_stem_nearest(c, at))
            esses.push_back({ &c, at, true, true, true });
    }

    // The stems that start in columns x0 to x1.
    int stems_between(int x0, int x1) const
    {
        int stems = 0;
        bool in = false;
        for (int x = x0; x <= x1; ++x) {
            const bool at = full_stem_at(x);
            if (at && !in)
                ++stems;
            in = at;
        }
        return stems;
    }

    // A doubled long s split over two characters ("as" and "s" for "aſſ"): the reader's boxes lag
    // the ink, and the first s's stem stands past its share. Where an s ends its character and
    // the next opens with one, and from the first's share to the end of the second's stand two
    // stems and no more, both are long; a round s before a long one (the "Ausſicht" of a
    // compound) rises over none, and leaves one stem there.
    bool long_before_long(const RnnWord& word, size_t index, int k) const
    {
        const RnnChar& c = word.chars[index];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        if (k + 1 != n || index + 1 >= word.chars.size())
            return false;
        const RnnChar& next = word.chars[index + 1];
        if (next.text.empty() || !is_s(next.text.front()))
            return false;
        const int nextShare = (next.box.right - next.box.left + 1) / int(next.text.size());
        const int x0 = std::max(0, c.box.left + width * k / n);
        const int x1 = std::min(image.width - 1, next.box.left + nextShare - 1);
        return stems_between(x0, x1) == 2;
    }

    // A blackletter's joined ſſ: where the box (and half its width after it, within the word)
    // holds two stems apart and no more, both are long, however the reader's box lags their ink.
    // A next letter's ascender there makes a third.
    bool joined_long_pair(const RnnWord& w, size_t i) const
    {
        const RnnChar& c = w.chars[i];
        if (!(c.text.size() == 2 && is_s(c.text[0]) && is_s(c.text[1])))
            return false;
        const int width = c.box.right - c.box.left + 1;
        const bool last = i + 1 >= w.chars.size();
        const int reach = std::min(image.width - 1, last ? c.box.right : c.box.right + width / 2);
        return stems_between(std::max(0, c.box.left), reach) == 2;
    }

    // Whether a stem in columns from `from` to `to` has its top hooked right as a long s's is;
    // `joined`, where given, must hold too of the column after the stem.
    template <typename Joined>
    bool hooked_stem_between(int from, int to, Joined joined) const
    {
        bool found = false;
        for (int x = from, left = -1; x <= to + 1 && !found; ++x) {
            const bool at = x <= to && full_stem_at(x);
            if (at && left < 0)
                left = x;
            else if (!at && left >= 0)
                found = HOOK_IN_X_HEIGHT * hook_reach(image, RnnBox { left, x - 1, 0, 0 }, core) >= xh && joined(x),
                left = -1;
        }
        return found;
    }

    // Whether the s `k` of character `i`, one of at most two letters, stands as a stem, beyond
    // its own share where the reader's box lags its ink.
    bool stem_of_joined(const RnnWord& w, size_t i, int k, bool inside) const
    {
        const RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        bool stem = stem_in(c.box.left + width * k / n, c.box.left + width * (k + 1) / n - 1);
        // The reader's box of two letters lags their ink: where the s's share holds no stem, and
        // neither the other letter nor the next character's first rises over the small letters'
        // tops, a stem anywhere in the box or half its width after it (within the word: the next
        // word may open with a capital) is the s's.
        const bool last = i + 1 >= w.chars.size();
        const bool nextLow = !last && !w.chars[i + 1].text.empty() && rises_over_none(w.chars[i + 1].text.front());
        const int reach = last ? c.box.right : c.box.right + width / 2;
        if (!stem && n == 2 && rises_over_none(c.text[size_t(1 - k)]) && (last || nextLow))
            for (int x = std::max(0, c.box.left); x <= std::min(image.width - 1, reach) && !stem; ++x)
                stem = full_stem_at(x);
        // So too after an i or before a t ("ist"), whose dot and top rise a little: there only a
        // stem whose top hooks right as a long s's does, in the s's share or past it. A t's top,
        // an i's dot run into its stem, stand straight. A box narrower than the small letters are
        // tall holds less than its two letters' ink: the s's stem may stand past its half width
        // after it, in the next character's first quarter.
        const auto short_riser = [](char16_t ch) { return rises_over_none(ch) || ch == u'i' || ch == u't'; };
        const bool nextShort = !last && !w.chars[i + 1].text.empty() && short_riser(w.chars[i + 1].text.front());
        int hookEnd = reach;
        if (!last && width < xh)
            hookEnd = std::max(reach, w.chars[i + 1].box.left + (w.chars[i + 1].box.right - w.chars[i + 1].box.left) / 4);
        hookEnd = std::min(image.width - 1, hookEnd);
        if (!stem && n == 2 && k == 1 && inside && short_riser(c.text[0]) && nextShort)
            stem = hooked_stem_between(c.box.left + width / 2, hookEnd, [](int) { return true; });
        return stem;
    }

    // A ß (the long s joined to a z) read as a word's last s stands its stem at the box's left
    // edge, the z's body across the middle columns: a stem in the box's left half whose top hooks
    // right as a long s's does, joined to the ink up to the box's middle (no bare column between:
    // a lagging box's l or long s before a round s stands apart), is the ß's, though it stands as
    // a stem too. It is neither stem nor round s of the line's endings: its shape is its own
    // witness, on a line whose one word-ending s it is ("daß" ending the line).
    bool sharp_s_ink(const RnnChar& c) const
    {
        const int width = c.box.right - c.box.left + 1;
        const int middleColumn = std::min(image.width - 1, c.box.left + width / 2);
        const auto joined_to_middle = [&](int from) {
            for (int x = from; x <= middleColumn; ++x)
                if (!ink_in(image, x, x, core.top, core.baseline))
                    return false;
            return true;
        };
        return hooked_stem_between(std::max(0, c.box.left), middleColumn, joined_to_middle);
    }

    // A character may hold the letters of one connected blob ("si", "ss" of heavy blackletter):
    // each of two takes its half of the box.
    void joined_esses(RnnWord& w, size_t i, std::vector<InkedS>& esses) const
    {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const bool twoStems = joined_long_pair(w, i);
        for (int k = 0; k < n; ++k) {
            if (!is_s(c.text[size_t(k)]))
                continue;
            const bool inside = k + 1 < n
                ? is_letter(c.text[size_t(k) + 1])
                : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && is_letter(w.chars[i + 1].text.front());
            const bool stem = stem_of_joined(w, i, k, inside) || twoStems || long_before_long(w, i, k);
            const bool afterLetter = k > 0 ? is_letter(c.text[size_t(k) - 1])
                                           : i > 0 && !w.chars[i - 1].text.empty() && is_letter(w.chars[i - 1].text.back());
            const bool sharp = !inside && n == 1 && afterLetter && sharp_s_ink(c);
            esses.push_back({ &c, size_t(k), inside, stem, afterLetter, sharp });
        }
    }

    // The top of the ink that runs through the middle of the small letters' rows in the box's
    // middle half, within a small letters' height about the box (-1: none there): the highest,
    // where more than one does. A lagging box's middle half holds a neighbour's ink as well as its
    // own letter's, which the reader's box stands on all the same.
    int letter_top(const RnnBox& box) const
    {
        thread_local std::vector<uint8_t> seen;
        const int quarter = (box.right - box.left) / 4;
        const Blot window { std::max(0, box.left - xh), std::min(image.width - 1, box.right + xh),
            std::max(0, core.top - xh), std::min(image.height - 1, core.baseline + xh / 2) };
        if (window.right < window.left || window.bottom < window.top || middle < window.top || middle > window.bottom)
            return -1;
        int top = -1;
        bool cleared = false;
        for (int x = std::max(window.left, box.left + quarter); x <= std::min(window.right, box.right - quarter); ++x) {
            if (!ink(image, x, middle) || (cleared && seen[size_t(middle) * size_t(image.width) + size_t(x)]))
                continue;
            if (!cleared)
                clear_seen(seen, image, window.left, window.right, window.top, window.bottom), cleared = true;
            const int t = blot_at(image, x, middle, window, seen).top;
            top = top < 0 ? t : std::min(top, t);
        }
        return top;
    }

    // Whether the s in `box` rises clear of the letters about it that rise over none: a small
    // letter's top stands over the rows measured for the line wherever it is blurred or the line
    // small ("le\u017Fs" for "less" on a camera's line of small type), and a round s's with it. A
    // long s's rises as an ascender's, well over theirs. Where no such letter stands near, the
    // rows alone tell.
    bool rises_clear_of_small_letters(const RnnReading& reading, const RnnBox& box) const
    {
        constexpr int RISE_IN_X_HEIGHT = 5, LEAST_RISE = 2;
        const int x = (box.left + box.right) / 2;
        std::vector<int> tops;
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars) {
                if (c.text.size() != 1 || c.text[0] == u's' || !rises_over_none(c.text[0])
                    || std::u16string_view(u"gpqy").find(c.text[0]) != std::u16string_view::npos
                    || std::abs((c.box.left + c.box.right) / 2 - x) > LOCAL_REACH_IN_X_HEIGHT * xh)
                    continue;
                if (const int top = letter_top(c.box); top >= 0)
                    tops.push_back(top);
            }
        if (tops.empty())
            return true;
        const int top = letter_top(box);
        return top < 0 || median_of(tops) - top >= std::max(LEAST_RISE, xh / RISE_IN_X_HEIGHT);
    }

    std::vector<InkedS> esses_of(RnnReading& reading) const
    {
        std::vector<InkedS> esses;
        for (RnnWord& w : reading.words)
            for (size_t i = 0; i < w.chars.size(); ++i)
                if (int(w.chars[i].text.size()) > MAX_JOINED_LETTERS)
                    beside(w.chars[i].box).blob_esses(w, i, esses);
                else
                    beside(w.chars[i].box).joined_esses(w, i, esses);
        return esses;
    }
};

// The words and letters of the reading's stems that end their words as a plain s after a letter:
// a ß, or the long s of a face that draws every s long, which the page's other lines decide.
void tally_undecided(const RnnReading& reading, const std::vector<InkedS>& esses, WordEndingS& tally)
{
    for (const InkedS& s : esses) {
        if (s.inside || !s.stem || s.sharp || !s.afterLetter || s.c->text[s.k] != u's')
            continue;
        for (size_t n = 0; n < reading.words.size(); ++n) {
            size_t at = 0;
            for (const RnnChar& c : reading.words[n].chars) {
                if (&c == s.c)
                    tally.undecided.emplace_back(n, at + s.k);
                at += c.text.size();
            }
        }
    }
}

// A letter whose one stem may rise over the small letters and descend under them: Fraktur's f,
// long s and ß, its h and its capitals; the small letters that rise or descend only, or neither,
// have none.
bool may_rise_and_descend(char16_t c)
{
    return std::u16string_view(u"abcdeiklmnortuvwxz\u00E4\u00F6\u00FCs").find(c) == std::u16string_view::npos;
}

// The middle columns of each stem across the columns x0..x1 whose ink runs unbroken from a third
// of the small letters' height over them to a sixth under the baseline. Columns of a worn stem
// that the bits lose part it no more than an eighth of the small letters' height; but a run
// wider than half their height is two stems, a blackletter's ſſ standing close ("paſſiert"),
// parted at its widest paper.
std::vector<int> stems_through(const LineImage& image, const Core& core, int x0, int x1)
{
    const int xh = core.height();
    const auto through = [&](int x) {
        for (int y = core.top - xh / 3; y <= core.baseline + xh / 6; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    std::vector<int> middles;
    int first = -1, last = -(1 << 20), gapLeft = -1, gapRight = -1;
    const auto close_run = [&] {
        if (first < 0)
            return;
        if (2 * (last - first + 1) > xh && gapLeft >= 0)
            middles.push_back((first + gapLeft - 1) / 2), middles.push_back((gapRight + 1 + last) / 2);
        else
            middles.push_back((first + last) / 2);
    };
    for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) {
        if (!through(x))
            continue;
        if (8 * (x - last - 1) > xh) {
            close_run();
            first = x, gapLeft = gapRight = -1;
        }
        else if (x - last > 1 && (gapLeft < 0 || x - last - 1 > gapRight - gapLeft + 1))
            gapLeft = last + 1, gapRight = x - 1;
        last = x;
    }
    close_run();
    return middles;
}

// A letter of a word that may own a stem through the small letters, with the middle of its share
// of its character's box: a round s inside the word, or a letter whose own stem rises and descends.
struct StemOwner {
    char16_t* letter;
    int centre;
    bool roundInside;
};

std::vector<StemOwner> stem_owners(RnnWord& w)
{
    std::vector<StemOwner> owners;
    for (size_t i = 0; i < w.chars.size(); ++i) {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        for (int k = 0; k < n; ++k) {
            const char16_t ch = c.text[size_t(k)];
            if (!is_letter(ch))
                continue;
            const bool inside = k + 1 < n ? is_letter(c.text[size_t(k) + 1])
                                          : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty()
                    && is_letter(w.chars[i + 1].text.front());
            const bool roundInside = ch == u's' && inside;
            if (roundInside || may_rise_and_descend(ch))
                owners.push_back({ &c.text[size_t(k)], c.box.left + width * (2 * k + 1) / (2 * n), roundInside });
        }
    }
    return owners;
}

// A blackletter's round s drawn as an 8 (Jessen): its ink, a blot of its own, closes two counters
// one over the other, the upper one's rows all over the lower one's; an a closes one, its bowl.
bool closes_two_stacked_counters(const LineImage& image, const Blot& b, const RnnBox& box)
{
    if (!blot_apart(b, box))
        return false;
    const std::vector<Blot> counters = counters_of(image, b);
    if (counters.size() != 2)
        return false;
    const Blot& upper = counters[0].top <= counters[1].top ? counters[0] : counters[1];
    const Blot& lower = &upper == &counters[0] ? counters[1] : counters[0];
    return upper.bottom < lower.top;
}

// The box of an l closing a character: the character's own where it is the l alone, else the
// l's share of it, as wide as each small letter's before it, which the reader read in one step
// with it ("il" of "Weile" for "Weiſe"); none where the character ends in no l.
std::optional<RnnBox> box_of_closing_l(const RnnChar& c)
{
    const std::u16string& t = c.text;
    const int k = int(t.size()), width = c.box.right - c.box.left + 1;
    if (t.empty() || t.back() != u'l' || width < k || !std::all_of(t.begin(), t.end(), is_small_latin))
        return std::nullopt;
    RnnBox box = c.box;
    box.left = c.box.left + (k - 1) * width / k;
    return box;
}

// The letters the reader takes others of a blackletter face for (read, meant), in a word whose long
// s it read as a bracket: the f, t and k, one stem under a flag, a bar or an arm, for each other, the
// t, as low as the small letters, for the r, the l for a second long s, the e for the c and the a,
// its bowl closed by a stem, for the o.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 6> kBracketWordLookalikes = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"}, {u'l', u"\u017F"}, {u'e', u"c"}, {u'a', u"o"},
}};

// The one spelling of a word (its long s's round) with one letter of it read as its lookalike
// (kBracketWordLookalikes) that `known` knows, as where that letter stands and what it is: none
// where no spelling or more than one is known.
std::optional<std::pair<size_t, char16_t>> one_lookalike_spelling(
    const std::u16string& round, const std::function<bool(const std::u16string&)>& known)
{
    std::optional<std::pair<size_t, char16_t>> found;
    int twins = 0;
    std::u16string spelled = round;
    for (size_t k = 0; k < round.size(); ++k)
        for (const auto& [read, meant] : kBracketWordLookalikes) {
            if (round[k] != read)
                continue;
            for (char16_t m : meant) {
                spelled[k] = m == u'\u017F' ? u's' : m;
                if (known(spelled))
                    found = std::make_pair(k, m), ++twins;
            }
            spelled[k] = round[k];
        }
    if (twins != 1)
        return std::nullopt;
    return found;
}

// Whether `round`, its long s's round, is a compound of two words `known` knows joined at its s at
// `s` (four letters each at least; the later part written small, its capital put back where the
// lexicon holds a noun): the s the joint's own ("Integritäts|prüfungen") or the later part's first
// letter ("Zeichen|satz"). The lexicon holds few compounds.
bool compound_joined_at_s(const std::u16string& round, size_t s, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    const auto known_part = [&](std::u16string part) {
        if (part.size() < PART_AT_LEAST)
            return false;
        if (known(part))
            return true;
        const char16_t c = part.front();
        if (!((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
            return false;
        part.front() = char16_t(c - 0x20);
        return known(part);
    };
    if (s >= round.size() || !known_part(round.substr(0, s)))
        return false;
    return known_part(round.substr(s + 1)) || known_part(round.substr(s));
}

// Whether `round`, its long s's round, is a compound of known parts (as compound_joined_at_s takes
// them: four letters each at least, a later part written small), as many as it takes, each joined
// to the next directly or by a linking s ("Prozess|ausführung|s|umgebung"): a long compound whose
// brackets the reader read for several long s, which no two parts make whole.
bool compound_of_known_parts(const std::u16string& round, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    const auto known_part = [&](std::u16string part) {
        if (known(part))
            return true;
        const char16_t c = part.front();
        if (!((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
            return false;
        part.front() = char16_t(c - 0x20);
        return known(part);
    };
    // parts[k]: how many known parts at most make round[0, k) (0: none do), the word itself no part.
    const size_t n = round.size();
    std::vector<int> parts(n + 1, 0);
    for (size_t end = PART_AT_LEAST; end <= n; ++end)
        for (size_t from = 0; from + PART_AT_LEAST <= end; ++from) {
            if (from == 0 && end == n)
                continue;
            int before = 0;
            if (from > 0) {
                // After a part directly, or after one and its linking s.
                before = parts[from];
                if (from > 1 && round[from - 1] == u's' && parts[from - 1] > 0)
                    before = std::max(before, parts[from - 1]);
                if (before == 0)
                    continue;
            }
            if (known_part(round.substr(from, end - from)))
                parts[end] = std::max(parts[end], before + 1);
        }
    return parts[n] >= 2;
}


// The words of a reading whose runs of letters `meant` spells otherwise, of any length, each
// respelled so; from the word's end, so that a run made shorter or longer leaves the places
// before it as they were.
int respell_letter_runs(
    RnnReading& reading, const std::function<std::optional<std::u16string>(const std::u16string& letters)>& meant)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        bool mended = false;
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            if (const auto spelled = meant(text.substr(run->first, run->second - run->first)))
                text.replace(run->first, run->second - run->first, *spelled), mended = true;
        if (!mended)
            continue;
        respell_word(w, text);
        ++changed;
    }
    return changed;
}

} // namespace

// The small letters' rows of the reading's words that hold a letter. A table of contents' leader
// dots, more ink on their rows than the letters', made the whole line's small letters as low as
// a dot: every round s then reached over them as a long s does.
Core letters_core(const RnnReading& reading, const LineImage& image)
{
    std::vector<int> counts(size_t(std::max(0, image.height)), 0);
    bool any = false;
    for (const RnnWord& w : reading.words) {
        if (!std::any_of(w.chars.begin(), w.chars.end(),
                [](const RnnChar& c) { return std::any_of(c.text.begin(), c.text.end(), is_letter); }))
            continue;
        any = true;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& c : w.chars)
            x0 = std::min(x0, c.box.left), x1 = std::max(x1, c.box.right);
        x0 = std::max(0, x0), x1 = std::min(image.width - 1, x1);
        for (int y = 0; y < image.height && x0 <= x1; ++y)
            counts[size_t(y)] += ink_between(image, y, x0, x1);
    }
    return any ? core_of_counts(counts) : Core {};
}

bool draws_every_s_long(const WordEndingS& s)
{
    // One such s is no face's habit: a Fraktur ß the reader took for an s ("das" for "daß") rises
    // as a stem too.
    constexpr int MIN_FINAL_STEMS = 2;
    return s.stems >= MIN_FINAL_STEMS && s.stems > s.round;
}

// The small letters' rows that the long s is judged against: the line's, or its letters' where
// the line's are under two thirds of theirs (a table of contents' leader dots).
Core long_s_core(const RnnReading& reading, const LineImage& image)
{
    constexpr int SHALLOW_NUM = 2, SHALLOW_DEN = 3;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return core;
    const Core letters = letters_core(reading, image);
    if (letters.baseline >= 0 && SHALLOW_DEN * core.height() < SHALLOW_NUM * letters.height())
        return letters;
    // A short line of few small letters beside capitals, ascenders and figures ("Wie ſu, aber 35")
    // sets the rows' top over its small letters' ink, and a long s then rises over none of it.
    // Where three short letters at least (no ascender, no mark) top out lower by a tenth of the
    // small letters' height, the median of their tops is the small letters' top: a round one's
    // overshoot only raises it.
    constexpr std::u16string_view SHORT_LETTERS = u"acemnorsuvwxz";
    constexpr size_t MIN_SHORT_LETTERS = 3;
    constexpr int HIGH_IN_X_HEIGHT = 10;
    std::vector<int> tops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || SHORT_LETTERS.find(c.text[0]) == std::u16string_view::npos)
                continue;
            // The box's middle half: a lagging box's edge holds a neighbour's ascender.
            const int quarter = (c.box.right - c.box.left) / 4;
            const int x0 = std::max(0, c.box.left + quarter), x1 = std::min(image.width - 1, c.box.right - quarter);
            for (int y = 0; x0 <= x1 && y <= core.baseline; ++y)
                if (ink_in(image, x0, x1, y, y)) {
                    tops.push_back(y);
                    break;
                }
        }
    if (tops.size() < MIN_SHORT_LETTERS)
        return core;
    const int top = median_of(tops);
    if (HIGH_IN_X_HEIGHT * (top - core.top) >= core.height() && core.baseline - top + 1 >= MIN_X_HEIGHT)
        return Core { top, core.baseline };
    return core;
}

int settle_long_s(RnnReading& reading, const LineImage& image, WordEndingS* tally)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const LongSInk inks(reading, image, core);
    const std::vector<InkedS> esses = inks.esses_of(reading);
    // The long s never ends a word in any spelling that writes it: where the line's s's that end
    // their words stand as stems more often than not, the face draws every s long (an early
    // roman's, a chancery script's), and its long s is the plain s, wherever the reader read one.
    WordEndingS ending;
    for (const InkedS& s : esses)
        if (!s.inside && !s.sharp)
            ++(s.stem ? ending.stems : ending.round);
    if (tally)
        tally->stems += ending.stems, tally->round += ending.round;
    const bool everySLong = draws_every_s_long(ending);
    // Where more of the line's word-ending s's are round than stems, the face ends its words with
    // the round s, and a stem ending a word after its letters is the other letter that rises so
    // there: a blackletter's ß (the long s joined to a z), which the reader takes for an s ("das"
    // for "daß"). A line with as many stems can be a face that draws every s long.
    const bool roundFinals = ending.round >= ending.stems;
    if (tally && !roundFinals && !everySLong)
        tally_undecided(reading, esses, *tally);
    int changed = 0;
    for (const InkedS& s : esses) {
        char16_t& letter = s.c->text[s.k];
        // A final s is never made long, whatever its ink.
        // A round s read is made long, or a ß, only where its stem rises clear of the small
        // letters.
        const bool rises = letter != u's' || s.c->text.size() > 1
            || inks.beside(s.c->box).rises_clear_of_small_letters(reading, s.c->box);
        const char16_t meant = everySLong ? u's'
            : s.inside && s.stem && rises    ? u'\u017F'
            : !s.inside && (s.sharp || (s.stem && roundFinals)) && s.afterLetter && letter == u's' && rises ? u'\u00DF'
                                                                                   : letter;
        if (meant != letter)
            letter = meant, ++changed;
    }
    return changed;
}

int settle_long_s_by_descent(RnnReading& reading, const LineImage& image)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::vector<StemOwner> owners = stem_owners(w);
        if (std::none_of(owners.begin(), owners.end(), [](const StemOwner& l) { return l.roundInside; }))
            continue;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& c : w.chars)
            x0 = std::min(x0, c.box.left), x1 = std::max(x1, c.box.right);
        // A stem rising over the small letters and descending under them is a Fraktur long s's
        // (a round s stays within them): the reader's box of it lags its ink into the next
        // letter's ("Verſion" read "Version", its ſ's stem in the i's box), so the stem is the
        // letter's that may own one whose share is nearest, within the small letters' height.
        for (const int stem : stems_through(image, core, x0, x1)) {
            const StemOwner* nearest = nullptr;
            for (const StemOwner& l : owners)
                if (!nearest || std::abs(l.centre - stem) < std::abs(nearest->centre - stem))
                    nearest = &l;
            if (nearest->roundInside && std::abs(nearest->centre - stem) <= xh && *nearest->letter == u's')
                *nearest->letter = u'\u017F', ++changed;
        }
    }
    return changed;
}

int settle_sharp_s_by_tail(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    // The long s's stem: ink on every row from a third of the small letters' height over them down
    // into their lowest quarter.
    const auto stem_at = [&](int x) {
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    // The z's tail: one stroke from the small letters' lowest eighth down through the baseline a
    // fifth of their height. A round s stands on the baseline.
    const auto tail_at = [&](int x) {
        for (int y = core.baseline - xh / 8; y <= core.baseline + xh / 5; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // Each letter's share of its character's box.
        std::u16string text;
        std::vector<std::pair<int, int>> shares;
        for (const RnnChar& c : w.chars) {
            const int n = int(c.text.size()), width = c.box.right - c.box.left + 1;
            for (int k = 0; k < n; ++k)
                shares.emplace_back(c.box.left + width * k / n, c.box.left + width * (k + 1) / n - 1);
            text += c.text;
        }
        for (size_t k = 1; k < text.size() && k < shares.size(); ++k) {
            if (text[k] != u's' || (text[k - 1] != u's' && text[k - 1] != LONG_S))
                continue;
            const int x0 = std::max(0, shares[k - 1].first), x1 = std::min(image.width - 1, shares[k].second);
            int stemRight = -1;
            for (int x = x0; x <= x1; ++x)
                if (stem_at(x))
                    stemRight = x;
                else if (stemRight >= 0)
                    break;
            if (stemRight < 0)
                continue;
            bool tail = false;
            for (int x = std::max(stemRight + xh / 3, shares[k].first); x <= x1 && !tail; ++x)
                tail = tail_at(x);
            if (!tail)
                continue;
            // The lexicon spells the long s round, and the newer spelling's ss for the ß.
            const auto [a, b] = letter_run_around(text, k - 1, k + 1);
            std::u16string round = text.substr(a, b - a);
            for (char16_t& ch : round)
                if (ch == LONG_S)
                    ch = u's';
            std::u16string sharp = round;
            sharp.replace(k - 1 - a, 2, u"\u00DF");
            if (!known(sharp) && !known(round))
                continue;
            text.replace(k - 1, 2, u"\u00DF");
            respell_word(w, text);
            ++changed;
            break;
        }
    }
    return changed;
}

int settle_round_s_read_as_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const auto reads_a = [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return c.text == u"a"; });
    };
    const auto unknown_with_a
        = [&](const RnnWord& w) { return reads_a(w) && !known(trimmed_of_marks(w.text())); };
    if (std::none_of(reading.words.begin(), reading.words.end(), unknown_with_a))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    const auto eight = [&](const RnnChar& c) {
        return c.text == u"a" && closes_two_stacked_counters(image, largest_blot_in(blots, c.box), c.box);
    };
    // The measure holds in the line's face only where no a of a word the lexicon knows as read
    // closes two counters.
    for (const RnnWord& w : reading.words)
        if (known(trimmed_of_marks(w.text())) && std::any_of(w.chars.begin(), w.chars.end(), eight))
            return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!unknown_with_a(w))
            continue;
        RnnWord spelled = w;
        bool any = false;
        for (RnnChar& c : spelled.chars)
            if (eight(c))
                c.text = u"s", any = true;
        if (!any || !known(trimmed_of_marks(spelled.text())))
            continue;
        w = spelled;
        ++changed;
    }
    return changed;
}

int settle_round_s_read_twice(RnnReading& reading, const LineImage& image)
{
    // A letter's ink rises this share of the small letters' height over them at most; a speck
    // is under this share of it.
    constexpr int RISE_IN_X_HEIGHT = 4, SPECK_IN_LETTER = 4;
    const auto twice = [](const std::u16string& t) { return t == u"ss"; };
    if (!reads_any(reading, twice))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool any = false;
        for (RnnChar& c : w.chars) {
            if (!twice(c.text))
                continue;
            // An 8 stands within the small letters' rows, where an ß's long s rises over them;
            // and it is the box's one letter, specks aside.
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || RISE_IN_X_HEIGHT * (core.top - b.top) > core.height()
                || !closes_two_stacked_counters(image, b, c.box))
                continue;
            const bool alone = std::none_of(blots.begin(), blots.end(), [&](const Blot& o) {
                const int middle = (o.left + o.right) / 2;
                return middle >= c.box.left && middle <= c.box.right && SPECK_IN_LETTER * o.pixels >= b.pixels
                    && (o.left != b.left || o.top != b.top || o.pixels != b.pixels);
            });
            if (!alone)
                continue;
            c.text = u"s";
            any = true;
        }
        changed += any;
    }
    return changed;
}

int put_back_round_s_passed_over(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // An 8 stands within the small letters' rows (an ascender rises over them by this share of
    // their height at least); a letter's ink is half their height tall at least.
    constexpr int RISE_IN_X_HEIGHT = 4;
    // The ink is looked at only where a letter's box is half as wide again as the middle of the
    // line's letters' boxes: it holds the s's room too. Most lines hold none.
    constexpr int ROOM_NUM = 3, ROOM_DEN = 2;
    std::vector<int> widths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && is_letter(c.text[0]))
                widths.push_back(c.box.right - c.box.left + 1);
    if (widths.empty())
        return 0;
    const int widest = *std::max_element(widths.begin(), widths.end());
    if (ROOM_DEN * widest < ROOM_NUM * median_of(widths))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const int xh = core.height();
    const std::vector<Blot> blots = blots_of(image);
    // The blots of letter height standing wholly within a character's columns (a pixel of slack),
    // left to right.
    const auto blots_within = [&](const RnnBox& box) {
        std::vector<Blot> in;
        for (const Blot& b : blots)
            if (b.left >= box.left - 1 && b.right <= box.right + 1 && 2 * b.height() >= xh && b.top <= core.baseline
                && b.bottom >= core.top)
                in.push_back(b);
        std::sort(in.begin(), in.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
        return in;
    };
    const auto eight = [&](const Blot& b) {
        return RISE_IN_X_HEIGHT * (core.top - b.top) <= xh && closes_two_stacked_counters(image, b, RnnBox { b.left, b.right, 0, 0 });
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        for (size_t i = 0; i < w.chars.size(); ++i) {
            const RnnChar& c = w.chars[i];
            if (c.text.size() != 1 || !is_letter(c.text[0]) || c.text == u"s")
                continue;
            const std::vector<Blot> in = blots_within(c.box);
            if (in.size() != 2 || in[0].right >= in[1].left || eight(in[0]) == eight(in[1]))
                continue;
            const bool after = eight(in[1]);
            RnnWord spelled = w;
            RnnChar s = c;
            s.text = u"s";
            s.box.left = after ? in[1].left : in[0].left, s.box.right = after ? in[1].right : in[0].right;
            RnnChar& letter = spelled.chars[i];
            letter.box.left = after ? letter.box.left : in[1].left, letter.box.right = after ? in[0].right : letter.box.right;
            spelled.chars.insert(spelled.chars.begin() + ptrdiff_t(after ? i + 1 : i), s);
            if (!known(trimmed_of_marks(spelled.text())))
                continue;
            w = spelled;
            ++changed;
            break;
        }
    }
    return changed;
}

int settle_hooked_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const auto hooked = [&](const RnnBox& box, int limit) {
        // To the nearest column: at a small size the hook's tip is a part of one, lost to the
        // binarized ink (three columns of a sixth of nineteen rows).
        return HOOK_IN_X_HEIGHT * hook_reach(image, box, core, limit) + HOOK_IN_X_HEIGHT / 2 >= core.height();
    };
    // The letters from `at` on in the word `text`, bounded by its letters, with an s for each of
    // the `count` letters there and for any long s.
    const auto round_at = [](const std::u16string& text, size_t at, size_t count) {
        const auto [a, b] = letter_run_around(text, at, at + count);
        std::u16string round = text.substr(a, b - a);
        for (size_t k = 0; k < count; ++k)
            round[at - a + k] = u's';
        for (char16_t& ch : round)
            if (ch == u'\u017F')
                ch = u's';
        return round;
    };
    const auto low_after = [](const RnnWord& w, size_t i) {
        return i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && rises_over_none(w.chars[i + 1].text.front());
    };
    // Only a text that writes the long s has one (a roman face's l has serifs the hook could be):
    // the line must hold one already, or its sure l's must show the face's l bears no hook: an l
    // of a word the lexicon knows as read and not with an s there (nor with two, an l before it),
    // a small letter after it (an ascender or the next word could pass for a hook).
    // On the sure l's word alone, a word the lexicon knows as read stays where the hook may be the
    // next letter's ink (a roman "la" beside "sa").
    // A line holds a long s too where its s's stems show one, which settle_long_s reads so only
    // later: a short line ("Diele Option ist nur") may hold no sure l beside the hooked one. Asked
    // only where an l before a small letter is hooked at all.
    bool writesLongS = reading.text.find(u'\u017F') != std::u16string::npos;
    // The character i's hook before a small letter that rises over none, measured free, or before
    // an i or a j, within its own box (the dot is the next letter's ink, and rises where a hook
    // would); none before an ascender, which the hook could be.
    const auto hooked_before_letter = [&](const RnnWord& w, size_t i) {
        if (low_after(w, i))
            return hooked(w.chars[i].box, 1 << 30);
        const bool dotted = i + 1 < w.chars.size() && !w.chars[i + 1].text.empty()
            && (w.chars[i + 1].text.front() == u'i' || w.chars[i + 1].text.front() == u'j');
        return dotted && hooked(w.chars[i].box, w.chars[i + 1].box.left - 1);
    };
    const auto any_hooked_l = [&]() {
        for (const RnnWord& w : reading.words)
            for (size_t i = 0; i < w.chars.size(); ++i)
                if (w.chars[i].text == u"l" && hooked_before_letter(w, i))
                    return true;
        return false;
    };
    if (!writesLongS && any_hooked_l()) {
        RnnReading stems = reading;
        writesLongS = respelled(stems, settle_long_s(stems, image)) > 0 && stems.text.find(u'\u017F') != std::u16string::npos;
    }
    bool squareLs = false;
    if (!writesLongS) {
        int plain = 0;
        for (const RnnWord& w : reading.words) {
            const std::u16string text = w.text();
            if (!known(trimmed_of_marks(text)))
                continue;
            size_t at = 0;
            for (size_t i = 0; i < w.chars.size(); at += w.chars[i].text.size(), ++i) {
                if (w.chars[i].text != u"l" || !low_after(w, i) || known(round_at(text, at, 1)))
                    continue;
                if (i > 0 && w.chars[i - 1].text == u"l" && known(round_at(text, at - 1, 2)))
                    continue;
                if (hook_reach(image, w.chars[i].box, core) < 0)
                    continue;
                if (hooked(w.chars[i].box, 1 << 30))
                    return 0;
                ++plain;
            }
        }
        squareLs = plain > 0;
    }
    if (!writesLongS && !squareLs)
        return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool mended = false;
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            if (w.chars[i].text != u"l")
                continue;
            // A doubled long s read "ll": the second's hook is free to be measured, the first's
            // reaches over to the second's stem, which is not its own ink. Before an i, the last
            // one's hook is measured within its own box ("palliven" for "paſſiven").
            const bool pair = w.chars[i + 1].text == u"l" && i + 2 < w.chars.size();
            const size_t last = pair ? i + 1 : i;
            if (!hooked_before_letter(w, last))
                continue;
            if (pair && !hooked(w.chars[i].box, w.chars[i + 1].box.left - 1))
                continue;
            // The lexicon spells the long s round: the word so spelled must be one it knows.
            const std::u16string text = w.text();
            if (!known(round_at(text, at, pair ? 2 : 1)))
                continue;
            // On the sure l's word alone, a word the lexicon knows both ways takes the long s only
            // where the l's own ink hooks, the next letter's aside: the line's l's then differ,
            // its sure ones square, and the hooked one is the long s ("Weile" for "Weiſe").
            const int own = last + 1 < w.chars.size() ? w.chars[last + 1].box.left - 1 : 1 << 30;
            if (!writesLongS && known(trimmed_of_marks(text)) && !hooked(w.chars[last].box, own))
                continue;
            w.chars[i].text = u"\u017F", mended = true;
            if (pair)
                w.chars[i + 1].text = u"\u017F", at += w.chars[i].text.size(), ++i;
        }
        if (mended)
            ++changed;
    }
    return changed;
}

std::vector<HookedL> hooked_ls_left_to_the_page(
    const RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    std::vector<HookedL> left;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return left;
    const auto hooked = [&](const RnnBox& box, int limit) {
        // To the nearest column: at a small size the hook's tip is a part of one, lost to the
        // binarized ink (three columns of a sixth of nineteen rows).
        return HOOK_IN_X_HEIGHT * hook_reach(image, box, core, limit) + HOOK_IN_X_HEIGHT / 2 >= core.height();
    };
    for (size_t n = 0; n < reading.words.size(); ++n) {
        const RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            const std::u16string& next = w.chars[i + 1].text;
            const std::optional<RnnBox> box = box_of_closing_l(w.chars[i]);
            // A t's top rises a little, in its own box, which the measure below stops short of.
            if (!box || next.empty() || !(rises_over_none(next.front()) || next.front() == u't'))
                continue;
            // Its own ink hooks, measured up to the next letter's box and free of it.
            if (!hooked(*box, 1 << 30) || !hooked(*box, w.chars[i + 1].box.left - 1))
                continue;
            const size_t l = at + w.chars[i].text.size() - 1;
            const auto [a, b] = letter_run_around(text, l, l + 1);
            std::u16string round = text.substr(a, b - a);
            round[l - a] = u's';
            for (char16_t& ch : round)
                if (ch == LONG_S)
                    ch = u's';
            if (known(round))
                left.push_back({ n, l });
        }
    }
    return left;
}

bool long_s_compound(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    // (The marks around the word aside: "Prozeſſumgebung.")
    std::u16string round = trimmed_of_marks(word);
    if (round.find(LONG_S) == std::u16string::npos
        || !std::all_of(round.begin(), round.end(), [](char16_t c) { return is_letter(c); }))
        return false;
    std::replace(round.begin(), round.end(), char16_t(LONG_S), u's');
    return compound_of_known_parts(round, known);
}

int settle_brackets_read_for_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool mended = false;
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            RnnChar& c = w.chars[i];
            const std::u16string& next = w.chars[i + 1].text;
            // (Or before a second such bracket: a doubled long s, "Proze((ausführung".)
            if (c.text != u"(" || next.empty() || !(is_small_latin(next.front()) || next == u"("))
                continue;
            const std::u16string text = w.text();
            if (text.find(u')', at) != std::u16string::npos)
                continue;
            // The ink: one stem in the box's middle columns from a third of the small letters'
            // height over them down into their lowest quarter, and none in the box's columns
            // under the baseline, where a bracket's foot goes as deep as the descenders.
            const int quarter = (c.box.right - c.box.left) / 4;
            const int x0 = c.box.left + quarter, x1 = c.box.right - quarter;
            if (x1 < x0)
                continue;
            bool stem = true;
            for (int y = core.top - xh / 3; y <= core.baseline - xh / 4 && stem; ++y)
                stem = ink_in(image, x0, x1, y, y);
            if (!stem || ink_in(image, c.box.left, c.box.right, core.baseline + xh / 6, core.baseline + xh / 3))
                continue;
            // The lexicon spells the long s round: the word so spelled must be one it knows. Its other
            // brackets read for long s are of it ("Proze((ausführung(umgebung").
            const auto of_word = [](char16_t ch) { return is_letter(ch) || ch == u'('; };
            size_t a = at, b = at + 1;
            while (a > 0 && of_word(text[a - 1]))
                --a;
            while (b < text.size() && of_word(text[b]))
                ++b;
            std::u16string round = text.substr(a, b - a);
            for (char16_t& ch : round)
                if (ch == u'(' || ch == u'\u017F')
                    ch = u's';
            // Between two letters it may join a compound's parts, which the lexicon seldom holds
            // whole ("Integrität(prüfungen").
            const auto known_here = [&](const std::u16string& word) {
                return known(word)
                    || (at > a && (compound_joined_at_s(word, at - a, known) || compound_of_known_parts(word, known)));
            };
            if (known_here(round)) {
                c.text = u"\u017F", mended = true;
                continue;
            }
            // A word of a face the reader never saw often has another letter misread as well
            // ("(ynchroniliert" for "ſynchroniſiert", "(allen" for "ſollen"): taken where one
            // such spelling alone is known.
            if (const auto other = one_lookalike_spelling(round, known_here)) {
                c.text = u"\u017F", mended = true;
                std::u16string spelled = w.text();
                spelled[a + other->first] = other->second;
                set_letters(w, spelled);
            }
        }
        if (mended)
            ++changed;
    }
    return changed;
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


int settle_sharp_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    // Fewer letters before it tell no word ("al" beside "aß").
    constexpr size_t MIN_BEFORE = 2;
    // What the reader reads for a blackletter's final ß, the long s joined to a z: its long s
    // alone as an l, the z's tail after it as an i, or the two as an h. (A long s and a round one
    // read so are the ss a text of the newer spelling prints, which the lexicon cannot tell.)
    static constexpr std::array<std::u16string_view, 3> READ_FOR_SHARP_S = { u"l", u"li", u"h" };
    // The run with its end read again as the ß, where the lexicon then knows it.
    const auto with_sharp_s = [&](const std::u16string& letters) -> std::optional<std::u16string> {
        if (known(letters))
            return std::nullopt;
        for (const std::u16string_view read : READ_FOR_SHARP_S) {
            if (letters.size() < MIN_BEFORE + read.size()
                || letters.compare(letters.size() - read.size(), read.size(), read) != 0)
                continue;
            // The lexicons spell with the newer ss where the older spelling ends a word in the ß
            // ("muss" for "muß").
            const std::u16string stem = letters.substr(0, letters.size() - read.size());
            if (known(stem + SHARP_S) || known(stem + u"ss"))
                return stem + SHARP_S;
        }
        return std::nullopt;
    };
    return respell_letter_runs(reading, with_sharp_s);
}

int settle_sharp_s_read_as_li_inside(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    // Letters on either side of it, fewer tell no word.
    constexpr size_t MIN_BEFORE = 2, MIN_AFTER = 1;
    constexpr std::u16string_view READ = u"li";
    // The run with the ß for the one place of its l and i the lexicon knows it with.
    const auto with_sharp_s = [&](const std::u16string& letters) -> std::optional<std::u16string> {
        if (known(letters))
            return std::nullopt;
        int twins = 0;
        std::u16string found;
        for (size_t k = MIN_BEFORE; k + READ.size() + MIN_AFTER <= letters.size(); ++k) {
            if (letters.compare(k, READ.size(), READ) != 0)
                continue;
            std::u16string sharp = letters, newer = letters;
            sharp.replace(k, READ.size(), 1, SHARP_S);
            newer.replace(k, READ.size(), u"ss");
            if (known(sharp) || known(newer))
                found = sharp, ++twins;
        }
        if (twins != 1)
            return std::nullopt;
        return found;
    };
    return respell_letter_runs(reading, with_sharp_s);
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

} // namespace rereading
