// The zone road's choice between the line model's own lines and the classic ones, over pages
// built by hand: which model line stands for which classic line, and where the model's reading
// takes the classic one's place (only where the acceptance test finds it more probable), among
// the lines the re-reading's phases kept.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "hand_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rereading;
using rereading_test::english;

namespace
{

vek_rect box(int x0, int x1, int y0, int y1) { return {int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)}; }

std::u16string joined(const std::vector<std::u16string>& words)
{
    std::u16string t;
    for (const std::u16string& w : words)
        t += (t.empty() ? u"" : u" ") + w;
    return t;
}

// The boxes of `n` words 40 pixels wide, 20 apart, from x, the line rising `rise` rows a word.
WordBoxes words_at(int x, int y, int n, int height = 20, int rise = 0)
{
    WordBoxes out;
    for (int k = 0; k < n; ++k)
        out.push_back(box(x + 60 * k, x + 60 * k + 40, y - rise * k, y - rise * k + height));
    return out;
}

TEST(ZoneRoad, ModelLinesStandForTheClassicLinesTheyCover)
{
    struct Case {
        std::vector<WordBoxes> classic, model;
        std::vector<int> expected;
        const char* why;
    };
    const WordBoxes top = words_at(10, 10, 5), second = words_at(10, 46, 5), third = words_at(10, 82, 5);
    const Case cases[] = {
        {{top, second, third}, {words_at(8, 9, 5, 22), words_at(11, 45, 5), words_at(10, 83, 5, 18)}, {0, 1, 2},
         "each model line over one classic line"},
        {{top, second, third}, {words_at(10, 47, 5)}, {1}, "one model line of three"},
        {{top, second}, {words_at(10, 10, 5, 56)}, {-1}, "one model line over two classic lines"},
        {{words_at(10, 10, 5, 40)}, {words_at(10, 10, 5), words_at(10, 31, 5)}, {-1, -1},
         "two model lines over one classic line"},
        {{top}, {words_at(10, 10, 2)}, {-1}, "the model read under half the classic words"},
        {{words_at(10, 10, 2)}, {top}, {-1}, "the classic engine read under half the model's words"},
        {{top}, {words_at(700, 10, 5)}, {-1}, "same rows, other columns"},
        {{words_at(10, 60, 5, 20, 6), words_at(10, 96, 5, 20, 6)}, {words_at(10, 61, 5, 20, 6), words_at(10, 95, 5, 20, 6)},
         {0, 1}, "turned lines: their boxes run over each other's rows, their words do not"},
        {{top}, {}, {}, "the model read no line"},
        {{}, {top}, {-1}, "no classic line"},
        {{{}}, {top}, {-1}, "a classic line without words"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_zone_lines(c.classic, c.model), c.expected) << c.why;
}

TEST(ZoneRoad, AModelTextCutFromTheClassicOneIsFound)
{
    struct Case {
        const char16_t *classic, *model;
        bool cut;
    };
    const Case cases[] = {
        {u"- Intenta instalar sin ser root.", u"Intenta instalar sin ser root", true}, // a list's dash, a period
        {u"- Chave n\u00e3o alterada,", u"Chave n\u00e3o alterada", true},
        {u"Pas de nouveau", u"as de nouveau", true},
        {u"Pas de nouveau", u"Pas de nouveau", false}, // the same text
        {u"Pas de nouveau", u"Pas de nouveau.", false}, // more than the classic text
        {u"Pas de nouveau", u"Pas du nouveau", false},  // read otherwise
        {u"Pas de nouveau", u"Pasde nouveau", false},   // spaces aside, the same
        {u"de", u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut_from_classic_text(c.classic, c.model), c.cut) << std::string(c.model, c.model + 5);
}

// The model's reading of a line: one character a letter, each `proba` likely, boxes in the page's
// pixels 12 a character from x.
ZoneLine model_line(const vek_rect& rect, const std::vector<std::u16string>& words, double proba, int from = 0)
{
    ZoneLine m;
    m.rect = rect;
    RnnReading& r = m.reading;
    r.has_line = true;
    int x = rect.x0 + from;
    for (const std::u16string& text : words) {
        RnnWord w;
        w.box = {x, x + 12 * int(text.size()) - 2, rect.y0, rect.y1};
        for (char16_t ch : text) {
            RnnChar c;
            c.text = std::u16string(1, ch);
            c.box = {x, x + 10, rect.y0, rect.y1};
            c.proba = proba;
            w.chars.push_back(c);
            x += 12;
        }
        x += 24;
        if (!r.text.empty())
            r.text += u' ';
        r.text += text;
        r.words.push_back(w);
    }
    r.mean_proba = r.min_proba = proba;
    return m;
}

class ScriptedZones : public ZoneReader
{
public:
    ScriptedZones(std::vector<ZoneLine> lines, int status) : lines_(std::move(lines)), status_(status) {}
    int read(int, const std::vector<vek_rect>& w, std::vector<ZoneLine>& out) override
    {
        ++reads;
        wanted = w;
        out = lines_;
        return status_;
    }
    int reads = 0;
    std::vector<vek_rect> wanted; // of the last read

private:
    std::vector<ZoneLine> lines_;
    int status_;
};

// The re-reading's own reader: it reads nothing, so that what changes is the zone road's doing.
class NoReading : public LineReader
{
public:
    int read(const LineImage&, RnnReading&) override
    {
        ++reads;
        return -1;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
    int reads = 0;
};

struct Page : rereading_test::HandPage {
    Page() : HandPage(1200, 400) {}
    // A classic line of those words, every blob of that weight, 36 pixels below the last.
    int classic_line(const std::vector<std::u16string>& texts, int weight)
    {
        const int l = add_line();
        const int y = 10 + 36 * lineCount++;
        int x = 10;
        for (const std::u16string& t : texts) {
            add_word(l, x, y, t, weight);
            x += 12 * int(t.size()) + 24;
        }
        lines[l].rect = box(10, x - 24, y, y + 20);
        return l;
    }
    int lineCount = 0;
};

// The classic reading of a line is kept where the model's is less probable by the acceptance
// test the re-reading uses (its floors on the reader's probabilities, the lexicon's counts), and
// where the model cut the text into other lines; elsewhere the model's line takes its place.
TEST(ZoneRoad, TheModelsLineTakesTheClassicPlaceOnlyWhereMoreProbable)
{
    const std::vector<std::u16string> known = {u"the", u"cat", u"sat"}, unknown = {u"tbe", u"cst", u"sot"};
    struct Case {
        std::vector<std::u16string> classic;
        int weight; // of every classic blob: 2 trusted, 200 doubtful
        std::vector<std::u16string> model;
        double proba;
        int rows; // the model line's rows over the classic line's (20): 56 also covers the next line
        int status;
        bool takes;
        const char* why;
        int from = 0; // pixels from the line's start to the model's first word
    };
    const Case cases[] = {
        { unknown, 200, known, 0.95, 20, 0, true, "a doubtful classic line, a confident model line the lexicon knows" },
        { unknown, 2, known, 0.95, 20, 0, true, "a trusted classic line the lexicon does not know" },
        { known, 2, unknown, 0.95, 20, 0, false, "the lexicon knows fewer of the model's words" },
        { unknown, 2, known, 0.7, 20, 0, false, "a trusted classic line, a model line under the floor" },
        { unknown, 200, { u"tbc", u"cxt", u"sut" }, 0.5, 20, 0, false,
            "a doubtful classic line, the model's least character unlikely and no word known" },
        { unknown, 200, known, 0.5, 20, 0, true, "the same, but the lexicon knows the model's words" },
        { known, 200, known, 0.95, 20, 0, false, "the same text" },
        { unknown, 200, known, 0.95, 56, 0, false, "the model line covers two classic lines" },
        { unknown, 200, known, 0.95, 20, -1, false, "the model could not read the zone" },
        { { u"-", u"the", u"cat", u"sat." }, 2, { u"the", u"cat", u"sat" }, 0.99, 20, 0, false,
            "the model lost the dash and the period at the line's ends", 36 },
        { { u"The", u"cat", u"sat.", u"And", u"ran" }, 2, { u"he", u"cat", u"sat,", u"And", u"ran" }, 0.99, 20, 0,
            false, "the model lost the first letter and read a period as a comma, which the classic period mends", 12 },
        { { u"the", u"cat", u"sat.", u"And", u"ran" }, 2, { u"the", u"cat", u"sat..", u"And", u"ran" }, 0.99, 20, 0,
            false, "the model doubled a period" },
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        const int l = p.classic_line(c.classic, c.weight);
        const int next = p.classic_line({u"and", u"ran"}, 2);
        const vek_rect& r = p.lines[l].rect;
        ScriptedZones zones({model_line(box(r.x0, r.x1, r.y0, r.y0 + c.rows), c.model, c.proba, c.from)}, c.status);
        NoReading reader;
        const RereadingCounts n = choose_zone_lines(nullptr, reader, zones, &p.param, &p.image, &p.grey, &p.zones,
                                                    &p.cells, &p.lines, &p.words, &p.blobs, 0, nullptr, 1);
        EXPECT_EQ(zones.reads, 1) << c.why;
        EXPECT_EQ(p.line_text(l), joined(c.takes ? c.model : c.classic)) << c.why;
        EXPECT_EQ(p.line_text(next), u"and ran") << c.why;
        EXPECT_EQ(n.zoneLinesReplaced, c.takes ? 1 : 0) << c.why;
        if (c.rows == 20 && c.status == 0) {
            EXPECT_EQ(n.zoneLines, 1) << c.why << ": the model line stands for the classic one";
        }
        EXPECT_EQ(reader.reads, 0) << c.why << ": nothing re-read at depth 0";
        p.check_links();
    }
}

// A reader of line images that reads three words the lexicon knows, spread over the image.
class KnownWords : public LineReader
{
public:
    int read(const LineImage& image, RnnReading& out) override
    {
        ++reads;
        out = RnnReading();
        out.has_line = true;
        const std::u16string texts[] = {u"and", u"the", u"dog"};
        for (int k = 0; k < 3; ++k) {
            RnnWord w;
            const int x0 = k * image.width / 3, x1 = (k + 1) * image.width / 3 - 4;
            w.box = {x0, x1, 0, image.height};
            for (size_t i = 0; i < texts[k].size(); ++i) {
                RnnChar c;
                c.text = texts[k].substr(i, 1);
                c.box = {x0 + int(i) * (x1 - x0) / 3, x0 + int(i + 1) * (x1 - x0) / 3, 0, image.height};
                c.proba = 0.95;
                w.chars.push_back(c);
            }
            out.words.push_back(w);
            out.text += (k ? u" " : u"") + texts[k];
        }
        out.mean_proba = out.min_proba = 0.95;
        return 0;
    }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
    int reads = 0;
};

// The re-reading runs first, as on the default road: a line it replaced keeps its reading, and the
// model's lines go against the classic lines it kept.
TEST(ZoneRoad, LinesTheRereadingReplacedKeepItsReading)
{
    Page p;
    p.context.lexicon_set = english();
    const int reread = p.classic_line({u"qzx", u"vvkq", u"jjw"}, 200);
    const int kept = p.classic_line({u"the", u"CQT", u"sat"}, 2); // trusted, mostly known: not re-read
    // ("CQT": no look-alike letter read the other way makes a word of it, as "cst" would "est", and
    // a word of capitals the lexicon does not know is no misread word of prose, as "cqt" would be)
    ScriptedZones zones({model_line(p.lines[reread].rect, {u"the", u"cat", u"sat"}, 0.95),
                         model_line(p.lines[kept].rect, {u"the", u"cat", u"sat"}, 0.95)},
                        0);
    std::vector<std::pair<int, int>> keptWords; // where the kept line's classic words begin and end
    for (int w = p.lines[kept].leftmost_word(); w >= 0; w = p.words[w].right_in_line)
        keptWords.push_back({ p.words[w].rect.x0, p.words[w].rect.y1 });
    KnownWords reader;
    const RereadingCounts n = choose_zone_lines(nullptr, reader, zones, &p.param, &p.image, &p.grey, &p.zones,
                                                &p.cells, &p.lines, &p.words, &p.blobs, 50, nullptr, 1);
    EXPECT_EQ(n.linesReplaced, 1);
    EXPECT_EQ(p.line_text(reread), u"and the dog");
    EXPECT_EQ(n.zoneLines, 1) << "the model line of the re-read line is not set against it";
    EXPECT_EQ(n.zoneLinesReplaced, 1);
    EXPECT_EQ(p.line_text(kept), u"the cat sat");
    // The reader is asked for the lines near the kept line's words alone: no model line near the
    // re-read line's words could stand for a classic line.
    std::vector<std::pair<int, int>> wanted;
    for (const vek_rect& r : zones.wanted)
        wanted.push_back({ r.x0, r.y1 });
    EXPECT_EQ(wanted, keptWords);
    p.check_links();
}

} // namespace
