// Curly single quotes the reader read on a straight quote's wedge are made straight by the path of
// the mark's middle in the grey copy; curls, blurred or small marks, and lines whose other quotes
// curl keep what was read.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/quotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace rereading;

namespace
{

// A point of the plane inside a shape drawn on the line.
using Shape = std::function<bool(double x, double y)>;

// A line of `width` columns and 60 rows drawn from shapes at four samples a pixel each way: the
// grey copy (paper 230, ink 30) and its bits (half covered or more).
struct QuoteLine {
    int width;
    std::vector<double> cover;
    QuoteLine(int w)
        : width(w)
        , cover(size_t(w) * 60, 0.0)
    {
    }
    void draw(const Shape& inside)
    {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < width; ++x) {
                int n = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                double& c = cover[size_t(y) * size_t(width) + size_t(x)];
                c = std::min(1.0, c + n / 16.0);
            }
    }
    // A camera's blur: each pixel the mean of its 3 x 3 neighbours, `times` over.
    void blur(int times)
    {
        for (int t = 0; t < times; ++t) {
            std::vector<double> out(cover.size(), 0.0);
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < width; ++x) {
                    double s = 0;
                    int n = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (y + dy >= 0 && y + dy < 60 && x + dx >= 0 && x + dx < width)
                                s += cover[size_t(y + dy) * size_t(width) + size_t(x + dx)], ++n;
                    out[size_t(y) * size_t(width) + size_t(x)] = s / n;
                }
            cover = out;
        }
    }
    LineImage image() const
    {
        LineImage img;
        img.width = width, img.height = 60, img.bytes_per_row = (width + 7) / 8;
        img.bits.assign(size_t(img.bytes_per_row) * 60, 0);
        img.grey.assign(size_t(width) * 60, 230);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < width; ++x) {
                const double c = cover[size_t(y) * size_t(width) + size_t(x)];
                img.grey[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::lround(230 - 200 * c));
                if (c >= 0.5)
                    img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        return img;
    }
};

// Small letters on rows 20..39 in the columns x0..x1: stems two pixels wide, four apart, leaning
// `slant` pixels a row rightwards up (an italic's), joined along their top.
Shape letters(double x0, double x1, double slant)
{
    return [=](double x, double y) {
        if (y < 20 || y >= 40)
            return false;
        const double u = x - slant * (40 - y) - x0;
        return u >= 0 && u < x1 - x0 && (std::fmod(u, 4.0) < 2.0 || y < 22);
    };
}

// A straight quote's wedge from row 8, `rows` tall, its middle at column cx on its top row: `top`
// wide there, narrowing evenly to `foot`, its middle moving `slant` pixels a row leftwards down.
Shape wedge(double cx, double rows, double top, double foot, double slant = 0)
{
    return [=](double x, double y) {
        if (y < 8 || y > 8 + rows)
            return false;
        const double t = (y - 8) / rows;
        return std::abs(x - (cx - slant * (y - 8))) <= (top + (foot - top) * t) / 2;
    };
}

// A closing curly quote: a round head of radius r from row 8, its tail thinning as it turns down
// and to the left, its path bending the more the lower it runs (a comma raised); `mirrored` turns
// it upside down into an opening one (its head below, its tail up to the right).
Shape curl(double cx, double r, bool mirrored = false)
{
    return [=](double x, double y0) {
        const double span = 3 * r + 2 * r; // head and tail rows
        const double y = mirrored ? 16 + span - y0 : y0;
        const double xx = mirrored ? 2 * cx - x : x;
        const double hx = cx, hy = 8 + r;
        if ((xx - hx) * (xx - hx) + (y - hy) * (y - hy) <= r * r)
            return true;
        for (int k = 0; k <= 40; ++k) {
            const double t = k / 40.0;
            const double px = hx + 0.6 * r - 1.6 * r * std::pow(t, 1.6), py = hy + 0.5 * r + 2.2 * r * t;
            const double half = 0.75 * r * (1 - t) + 0.35;
            if ((xx - px) * (xx - px) + (y - py) * (y - py) <= half * half)
                return true;
        }
        return false;
    };
}

RnnChar char_at(const std::u16string& text, int x0, int x1)
{
    RnnChar c;
    c.text = text;
    c.box = { x0, x1, 0, 59 };
    return c;
}

// The line road's quote rules in their order, each reading respelled as the rule runner does.
void settle_line_quotes(RnnReading& r, const LineImage& img)
{
    respelled(r, settle_quote_shapes(r, img));
    respelled(r, settle_curly_quotes_by_wedges(r, img));
}

} // namespace

// The line "ab’cd ’ef’": a word's letters, an apostrophe between them, and a quoted word, each
// quote read curly over the shapes the case draws. The letters' slant is the line's.
TEST(QuoteInk, ACurlyQuoteOnAWedgeIsStraight)
{
    struct Case {
        const char* what;
        double slant; // the letters' lean, pixels a row
        Shape apostrophe, open, close; // centred on columns 60, 110 and 170
        int blur; // a camera's blur, times over
        const char16_t* expected;
    };
    const Shape nothing = [](double, double) { return false; };
    const std::vector<Case> cases = {
        { "book-face wedges", 0, wedge(60, 12, 5, 1.5), wedge(110, 12, 5, 1.5), wedge(170, 12, 5, 1.5), 0,
            u"ab'cd 'ef'" },
        { "bold sans bars", 0, wedge(60, 10, 4, 3.5), wedge(110, 10, 4, 3.5), wedge(170, 10, 4, 3.5), 0,
            u"ab'cd 'ef'" },
        { "wedges upright on an italic line", 0.25, wedge(60, 12, 5, 1.5), wedge(110, 12, 5, 1.5),
            wedge(170, 12, 5, 1.5), 0, u"ab'cd 'ef'" },
        { "wedges along an italic line's slant", 0.25, wedge(60, 12, 5, 1.5, 0.25), wedge(110, 12, 5, 1.5, 0.25),
            wedge(170, 12, 5, 1.5, 0.25), 0, u"ab'cd 'ef'" },
        { "curls", 0, curl(60, 3), curl(110, 3, true), curl(170, 3), 0, u"ab\u2019cd \u2018ef\u2019" },
        { "curls on an italic line", 0.25, curl(60, 3), curl(110, 3, true), curl(170, 3), 0,
            u"ab\u2019cd \u2018ef\u2019" },
        { "a curl and wedges (a line sets its quotes alike)", 0, curl(60, 3), wedge(110, 12, 5, 1.5),
            wedge(170, 12, 5, 1.5), 0, u"ab\u2019cd \u2018ef\u2019" },
        // The apostrophe's own rule takes a small upright wedge between letters.
        { "quotes too small to tell", 0, wedge(60, 12, 5, 1.5), wedge(110, 3.5, 3, 1), wedge(170, 3.5, 3, 1), 0,
            u"ab'cd \u2018ef\u2019" },
        // (The apostrophe's own rule takes a blurred curl between letters for a wedge: none there.)
        { "blurred curls", 0, nothing, curl(110, 2, true), curl(170, 2), 2, u"ab\u2019cd \u2018ef\u2019" },
        { "blurred wedges", 0, wedge(60, 12, 5, 1.5), wedge(110, 12, 5, 1.5), wedge(170, 12, 5, 1.5), 1,
            u"ab'cd 'ef'" },
    };
    for (const Case& c : cases) {
        QuoteLine line(220);
        line.draw(letters(10, 50, c.slant));
        line.draw(letters(70, 100, c.slant));
        line.draw(letters(120, 160, c.slant));
        line.draw(c.apostrophe), line.draw(c.open), line.draw(c.close);
        line.blur(c.blur);
        const LineImage img = line.image();
        RnnReading r;
        r.has_line = true;
        RnnWord first, second;
        first.chars = { char_at(u"ab", 10, 50), char_at(u"\u2019", 56, 64), char_at(u"cd", 70, 100) };
        second.chars = { char_at(u"\u2018", 106, 114), char_at(u"ef", 120, 160), char_at(u"\u2019", 166, 174) };
        r.words = { first, second };
        spell_from_words(r);
        settle_line_quotes(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}

// The reader reads a quote with the letter it stands by ("L’"): the one mark over their box is
// measured. Two marks there tell nothing. A curly double quote on the line whose ticks curl keeps
// the singles as read; the double quote itself stays as read.
TEST(QuoteInk, AQuoteReadWithItsLetterOrBesideDoubleQuotesIsMeasured)
{
    struct Case {
        const char* what;
        std::vector<Shape> marks; // over the columns 50..70 of "L’"
        Shape ticks; // a double quote's pair at columns 150 and 156
        const char16_t* expected;
    };
    const auto pair = [](Shape a, Shape b) { return [=](double x, double y) { return a(x, y) || b(x, y); }; };
    const std::vector<Case> cases = {
        { "a wedge with its letter", { wedge(60, 12, 5, 1.5) }, pair(wedge(150, 12, 4, 1.5), wedge(156, 12, 4, 1.5)),
            u"L'ab \u201Ccd" },
        { "two marks with the letter", { wedge(56, 12, 4, 1.5), wedge(64, 12, 4, 1.5) },
            pair(wedge(150, 12, 4, 1.5), wedge(156, 12, 4, 1.5)), u"L\u2019ab \u201Ccd" },
        { "a wedge beside a curly double quote's curls", { wedge(60, 12, 5, 1.5) },
            pair(curl(149, 2.5, true), curl(157, 2.5, true)), u"L\u2019ab \u201Ccd" },
    };
    for (const Case& c : cases) {
        QuoteLine line(220);
        line.draw(letters(10, 50, 0));
        line.draw(letters(80, 120, 0));
        line.draw(letters(165, 205, 0));
        for (const Shape& m : c.marks)
            line.draw(m);
        line.draw(c.ticks);
        const LineImage img = line.image();
        RnnReading r;
        r.has_line = true;
        RnnWord first, second;
        first.chars = { char_at(u"L\u2019", 10, 70), char_at(u"ab", 80, 120) };
        second.chars = { char_at(u"\u201C", 145, 161), char_at(u"cd", 165, 205) };
        r.words = { first, second };
        spell_from_words(r);
        settle_line_quotes(r, img);
        EXPECT_EQ(spelled_text(r), std::u16string(c.expected)) << c.what;
    }
}
