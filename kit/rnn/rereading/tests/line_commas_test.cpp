// A period ending a word of a line read alone becomes a comma where the network's outputs hold a
// comma there nearly as likely: the line's words spelled one character a frame, the stop's frame
// giving the period and the comma the probabilities each case sets.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/periods_commas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rereading;

namespace
{

const std::u16string ALPHABET = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,@/:\" ";

// The text's characters (its blanks too) one a frame with a blank frame after each (a character's frame sure of it
// by 0.9); the frame of the text's character `at` gives '.' the probability `period` and ','
// `comma`, the rest to the blank.
LineActivations spelled(const std::u16string& text, size_t at, float period, float comma)
{
    LineActivations v;
    v.alphabet = ALPHABET;
    v.labels = int(ALPHABET.size()) + 1;
    const int blank = v.labels - 1;
    const auto frame = [&](int label, float p) {
        std::vector<float> f(size_t(v.labels), 0.0f);
        if (label >= 0)
            f[size_t(label)] = p;
        f[size_t(blank)] += 1.0f - p;
        v.probs.insert(v.probs.end(), f.begin(), f.end());
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == at) {
            std::vector<float> f(size_t(v.labels), 0.0f);
            f[ALPHABET.find(u'.')] = period, f[ALPHABET.find(u',')] = comma;
            f[size_t(blank)] = 1.0f - period - comma;
            v.probs.insert(v.probs.end(), f.begin(), f.end());
        } else {
            frame(int(ALPHABET.find(text[i])), 0.9f);
        }
        frame(-1, 0.0f);
    }
    return v;
}

// The line's picture for reading_of's boxes: each letter a block on rows 20..39 (the baseline row
// 39), the period's ink a dot of `dot` pixels a side ending on the baseline (0: none).
LineImage picture_of(const std::u16string& text, int dot)
{
    LineImage img;
    img.width = int(text.size()) * 10, img.height = 60, img.bytes_per_row = (img.width + 7) / 8;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    img.grey.assign(size_t(img.width) * size_t(img.height), 255);
    const auto paint = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                img.grey[size_t(y) * size_t(img.width) + size_t(x)] = 0;
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const int x = int(i) * 10;
        if (text[i] == u'.')
            paint(x + 2, x + 2 + dot, 40 - dot, 40);
        else if (text[i] != u' ')
            paint(x + 1, x + 8, 20, 40);
    }
    return img;
}

RnnReading reading_of(const std::u16string& text)
{
    RnnReading r;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t to = std::min(text.find(u' ', from), text.size());
        RnnWord w;
        for (size_t i = from; i < to; ++i) {
            RnnChar c;
            c.text = std::u16string(1, text[i]);
            c.box = { int(i) * 10, int(i) * 10 + 8, 0, 30 };
            w.chars.push_back(c);
        }
        r.words.push_back(w);
        from = to + 1;
    }
    r.text = text;
    r.has_line = true;
    return r;
}

} // namespace

// Each case: the line as read, its first period the one weighed, the views' probabilities of the
// period and the comma at its frame (one view, or two summed), and the line after the rule.
TEST(LineCommas, APeriodIsACommaWhereTheViewsHoldTheCommaNearlyAsLikely)
{
    struct View {
        float period, comma;
    };
    struct Case {
        const char* what;
        std::u16string read;
        std::vector<View> views;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "the comma half as likely, before a word", u"ist. wird", { { .6f, .3f } }, u"ist, wird" },
        { "the comma a quarter as likely", u"ist. wird", { { .8f, .2f } }, u"ist. wird" },
        { "after a word of one letter", u"See f. and", { { .3f, .6f } }, u"See f. and" },
        { "the comma likelier, before a capital", u"Mixtec. Ayutla", { { .3f, .6f } }, u"Mixtec, Ayutla" },
        { "the comma a tenth as likely", u"ist. wird", { { .8f, .08f } }, u"ist. wird" },
        { "a close pair in one view, the period sure in the other", u"ist. wird", { { .5f, .4f }, { .9f, .02f } },
            u"ist. wird" },
        { "likelier in both views", u"ist. wird", { { .5f, .4f }, { .4f, .5f } }, u"ist, wird" },
        { "after a closing quote", u"\"always\". to", { { .5f, .4f } }, u"\"always\", to" },
        { "before a number", u"vol. 8", { { .3f, .6f } }, u"vol. 8" },
        { "before an address", u"sein. www.sein.de", { { .5f, .4f } }, u"sein. www.sein.de" },
        { "ending a site's name", u"debian.org. Then", { { .3f, .6f } }, u"debian.org. Then" },
        { "after a figure", u"1984. und", { { .3f, .6f } }, u"1984. und" },
        { "ending the line, the comma a little likelier", u"Ende sein.", { { .4f, .5f } }, u"Ende sein." },
        { "ending the line, the comma far likelier", u"Ende sein.", { { .1f, .8f } }, u"Ende sein," },
    };
    for (const Case& c : cases) {
        RnnReading r = reading_of(c.read);
        const size_t at = c.read.find(u'.');
        std::vector<LineActivations> views;
        for (const View& v : c.views)
            views.push_back(spelled(c.read, at, v.period, v.comma));
        const int changed = settle_commas_by_views(r, LineImage {}, views);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
        EXPECT_EQ(changed, c.read == c.expected ? 0 : 1) << c.what;
        std::u16string words;
        for (const RnnWord& w : r.words)
            words += (words.empty() ? u"" : u" ") + w.text();
        EXPECT_EQ(words, spelled_text(r)) << c.what << ": the words spell the text";
    }
}

// Without views, or with views that cannot weigh the text (a character their alphabet lacks),
// the reading stays as read.
TEST(LineCommas, ALineTheViewsCannotWeighStaysAsRead)
{
    RnnReading r = reading_of(u"ist. wird");
    EXPECT_EQ(settle_commas_by_views(r, LineImage {}, {}), 0);
    EXPECT_EQ(spelled_text(r), u"ist. wird");
    RnnReading odd = reading_of(u"ist. wi\u00DFd");
    std::vector<LineActivations> views { spelled(u"ist. wird", 3, .3f, .6f) };
    EXPECT_EQ(settle_commas_by_views(odd, LineImage {}, views), 0);
    EXPECT_EQ(odd.text, u"ist. wi\u00DFd");
}

// Before a word of small letters a comma further from the period's say is taken where the period's
// ink is a speck or none: the ink tells neither mark there. A dot of its own, a capital after it,
// or a comma far less likely keeps the period.
TEST(LineCommas, BeforeASmallWordAPeriodWornToASpeckTakesALessLikelyComma)
{
    struct Case {
        const char* what;
        std::u16string read;
        int dot;             // the period's ink, pixels a side
        float period, comma; // at its frame
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "a speck, the comma an eighth as likely", u"ist. wird", 1, .8f, .1f, u"ist, wird" },
        { "no ink, the comma an eighth as likely", u"ist. wird", 0, .8f, .1f, u"ist, wird" },
        { "a dot of its own", u"ist. wird", 4, .8f, .1f, u"ist. wird" },
        { "a speck before a capital", u"ist. Wird", 1, .8f, .1f, u"ist. Wird" },
        { "a speck, the comma a thirtieth as likely", u"ist. wird", 1, .9f, .03f, u"ist. wird" },
    };
    for (const Case& c : cases) {
        RnnReading r = reading_of(c.read);
        const std::vector<LineActivations> views { spelled(c.read, c.read.find(u'.'), c.period, c.comma) };
        settle_commas_by_views(r, picture_of(c.read, c.dot), views);
        EXPECT_EQ(spelled_text(r), c.expected) << c.what;
    }
}
