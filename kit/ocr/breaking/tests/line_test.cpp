// The line recogniser on words whose letters touch or are broken, set in three fonts at 8 to 12
// points: the words it reads, and the character error rate against reading every connected
// piece of ink as one character.
#include "al_graph.h"
#include "al_line.h"
#include "al_reco.h"
#include "al_solutions.h"
#include "al_segocr.h"
#include "dec_test_util.h"
#include "line_pages.h"
#include "nn_chrset.h"
#include "nn_classify.h"
#include "sg_blocks.h"
#include "vek_logger.h"
#include "vek_run_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct Read {
    int x0, x1;
    std::u16string text;
};

int collect(void* context, int x0, int, int x1, int, int, const uint16_t* text, int, int, int, uint8_t, uint8_t)
{
    auto* out = static_cast<std::vector<Read>*>(context);
    std::u16string t;
    for (int i = 0; text && text[i] && i < 64; ++i)
        t.push_back(char16_t(text[i]));
    out->push_back({x0, x1, t});
    return 0;
}

// The permitted characters of a Latin page: printable ASCII and the Latin-1 letters.
const uint8_t* latin()
{
    // A charset array: the allowed plane, then the one the classifier derives from it.
    static const std::vector<uint8_t> plane = [] {
        std::vector<uint8_t> p(2 * 10144, 0);
        for (int c = 0x21; c < 0x7F; ++c)
            p[size_t(c)] = 1;
        for (int c = 0xC0; c <= 0xFF; ++c)
            p[size_t(c)] = 1;
        std::vector<uint8_t> base;
        vek_nn_build_charset_with_base_shape(nullptr, p.data(), base);
        return p;
    }();
    return plane.data();
}

// The English word list as the recogniser's lexicon (made once).
stt_lexenv* english()
{
    static dectest::Lexicon* lexicon = [] {
        std::ifstream in("/usr/share/dict/american-english");
        std::vector<std::string> words;
        for (std::string w; std::getline(in, w);)
            if (!w.empty() && w.find('\'') == std::string::npos &&
                std::all_of(w.begin(), w.end(), [](unsigned char c) { return c < 0x80; }))
                words.push_back(w);
        return new dectest::Lexicon(words, 1);
    }();
    static stt_lexenv* env = vek_lex_set_env(lexicon->get());
    return env;
}

std::u16string read_line(const lines::LineBuilder& b, bool withLexicon = true)
{
    int rows = 0, words = 0;
    std::vector<uint8_t> bits = b.line_layout(&rows, &words);
    std::vector<Read> out;
    stt_score score;
    VekError error(std::make_shared<VekLoggerFomrString>(0, 0, 10));
    constexpr uint16_t CUT_AND_COMBINE = 0x000C;
    const uint16_t options[11] = {CUT_AND_COMBINE};
    EXPECT_EQ(vek_al_line(&error, collect, &out, nullptr, lines::classifier(), withLexicon ? english() : nullptr,
                          latin(), options, 0, 0, 0, nullptr, bits.data(), rows, words, 0, 32 * words, 0, &score),
              0) << error.logger()->get_last_line();
    std::u16string s;
    for (const Read& r : out) {
        s += r.text;
        if (getenv("LINE_DEBUG"))
            std::printf("  [%d,%d) %s\n", r.x0, r.x1, std::string(r.text.begin(), r.text.end()).c_str());
    }
    return s;
}

// Every connected piece of ink (stacked pieces joined) read alone as one character: the line
// without breaking and composing.
std::u16string read_pieces(const lines::LineBuilder& b)
{
    int rows = 0, words = 0;
    std::vector<uint8_t> bits = b.line_layout(&rows, &words);
    std::vector<Read> boxes;
    stt_score score;
    EXPECT_EQ(vek_al_segocr_components(nullptr, collect, &boxes, nullptr, nullptr, nullptr, nullptr, bits.data(), rows,
                                       words, 0, 32 * words, 0, &score),
              0);
    const al::LineImage line{bits.data(), rows, words};
    std::u16string s;
    for (const Read& r : boxes) {
        al::Bits glyph(rows, r.x1 - r.x0);
        for (int y = 0; y < rows; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                if (line.ink(x, y))
                    glyph.set(x - r.x0, y);
        stt_oper oper;
        stt_nnblob blob;
        EXPECT_EQ(nn_read_char(nullptr, lines::classifier(), nullptr, &oper, glyph.words.data(), rows, glyph.width, &blob), 0);
        if (blob.nb_sol > 0)
            s += blob.solution(0);
    }
    return s;
}

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::unique_ptr<lines::LineBuilder> set(const std::string& font, double points, const lines::WordCase& c)
{
    auto made = std::make_unique<lines::LineBuilder>(font, points);
    lines::set_word(*made, c);
    return made;
}

} // namespace

TEST(LineRecognizer, SetWordsHaveTheTouchingAndBrokenLettersTheyClaim)
{
    for (const std::string& font : lines::fonts())
        for (double points : {8.0, 10.0, 12.0})
            for (const lines::WordCase& c : lines::word_cases()) {
                const auto made = set(font, points, c);
                const lines::LineBuilder& b = *made;
                const auto& placed = b.placed();
                // The pair is one piece of ink (with the dot of an i apart).
                const char16_t second = c.touch > 0 ? c.word[c.touch] : 0;
                if (c.touch > 0) {
                    EXPECT_EQ(b.pieces(placed[size_t(c.touch - 1)].x0, placed[size_t(c.touch)].x1), second == u'i' ? 2 : 1)
                        << font << " " << points << " " << narrow(c.word);
                }
                if (c.broken >= 0) {
                    EXPECT_GE(b.pieces(placed[size_t(c.broken)].x0, placed[size_t(c.broken)].x1), 2)
                        << font << " " << points << " " << narrow(c.word);
                }
            }
}

TEST(LineRecognizer, TouchingAndBrokenLettersReadRightAndHalveTheErrors)
{
    ASSERT_NE(lines::classifier(), nullptr);
    int right = 0, total = 0, before = 0, after = 0, characters = 0;
    for (const std::string& font : lines::fonts())
        for (double points : {8.0, 10.0, 12.0})
            for (const lines::WordCase& c : lines::word_cases()) {
                const auto made = set(font, points, c);
                const lines::LineBuilder& b = *made;
                const std::u16string got = read_line(b), pieces = read_pieces(b);
                ++total;
                right += got == c.word;
                characters += int(std::u16string(c.word).size());
                after += lines::edit_distance(got, c.word);
                before += lines::edit_distance(pieces, c.word);
                if (got != c.word)
                    std::printf("%s %.0f pt: %s read %s (pieces alone: %s)\n", font.substr(font.rfind('/') + 1).c_str(),
                                points, narrow(c.word).c_str(), narrow(got).c_str(), narrow(pieces).c_str());
            }
    std::printf("words right %d of %d; character errors %d before, %d after, of %d characters\n", right, total, before,
                after, characters);
    EXPECT_LE(2 * after, before);
    EXPECT_GE(right * 10, total * 7);
}


namespace {

al::Bits drawn(const std::vector<std::string>& rows)
{
    al::Bits b(int(rows.size()), int(rows.front().size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                b.set(int(x), int(y));
    return b;
}

al::stt_alblob read_as(const std::u16string& text)
{
    al::stt_alblob s;
    EXPECT_TRUE(al::append_reading(s, text, 0, 0, 0));
    return s;
}

} // namespace

// The cut of a capital drawn thick and thin (a sans M at 10 points, 200 dpi, read at 300): its
// hairline left stem with the top of the bold diagonal read as a slash is no letter beside the
// bold diagonal; a full stem beside it is, and so is whatever does not read as a stroke.
TEST(LineRecognizer, AStrokeCutFromACapitalIsAHairlineByItsRunsAgainstTheOtherPiece)
{
    const al::Bits hairline = drawn({
        ".....##..", ".....###.", ".....###.", ".....###.", ".....####", "....#####", "....####.", "....###..",
        "...###...", "...##....", "...##....", "...##....", "...##....", "...##....", "..###....", "..###....",
        "..###....", "..##.....", "..##.....", ".###.....", ".###.....", ".###.....", ".###.....", "###......",
        "###......", "###......", ".#......."});
    const al::Bits diagonal = drawn({
        "..##..", ".###..", "#####.", ".####.", ".#####", "..####", "..####", "...##.", "...#.."});
    const al::Bits stem = drawn({
        ".##....", ".##....", ".###...", "####...", "####...", "####...", "####...", "####...", "####...",
        "#####..", ".####..", ".####..", ".####..", ".####..", ".####..", ".####..", ".#####.", "..####.",
        "..####.", "..####.", "..####.", "..####.", "..####.", "..#####", "..#####", "...####", "....##."});
    struct Case {
        const char* name;
        std::u16string read;
        const al::Bits* piece;
        const al::Bits* other;
        bool hairline;
    };
    const Case cases[] = {
        {"the hairline stem read as a slash", u"/", &hairline, &diagonal, true},
        {"the hairline stem read as an l", u"l", &hairline, &diagonal, true},
        {"the hairline stem beside a full stem", u"l", &hairline, &stem, true},
        {"a full stem beside the diagonal", u"l", &stem, &diagonal, false},
        {"a full stem beside the hairline", u"l", &stem, &hairline, false},
        {"the hairline read as a letter", u"v", &hairline, &diagonal, false},
        {"the hairline read as two strokes", u"ll", &hairline, &diagonal, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(al::vek_al_hairline_stroke(read_as(c.read), *c.piece, *c.other), c.hairline) << c.name;
}

namespace {

// A glyph of the first font at 12 points, cut to its ink.
al::Bits glyph(char16_t c, double breakAt = -1)
{
    lines::LineBuilder b(lines::fonts()[0], 12);
    b.add(c);
    if (breakAt > 0)
        b.break_last({breakAt}, 2);
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    b.ink_box(0, b.columns(), &width, &height, ink);
    al::Bits bits(height, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink[size_t(y) * size_t(width) + size_t(x)])
                bits.set(x, y);
    return bits;
}

} // namespace

TEST(PartRecognition, GapsClosedBeforeReadingAndLightPrintReadTwice)
{
    al::Recognizers rec;
    rec.nn = lines::classifier();
    ASSERT_NE(rec.nn, nullptr);
    al::stt_oper plain;
    plain.flags = 0;
    // An n whose arch light print broke: read with its gap closed it is an n again.
    const al::Bits broken = glyph(u'n', 0.5);
    al::stt_oper closing = plain;
    closing.flags = al::stt_oper::CLOSE_GAPS;
    al::stt_alblob closed;
    ASSERT_EQ(al::vek_al_recognit(nullptr, rec, closing, 0, broken, closed), 0);
    ASSERT_GT(closed.nb_sol, 0);
    EXPECT_EQ(closed.solution(0), u"n");
    // The second reading of light print adds its readings 16 heavier: none of the first
    // reading's gets heavier, and the list is ranked.
    const al::Bits o = glyph(u'o');
    al::stt_alblob once, twice;
    ASSERT_EQ(al::vek_al_recognit_1(nullptr, rec, plain, o, once), 0);
    al::stt_oper lightPrint = plain;
    lightPrint.flags = al::stt_oper::LIGHT_SECOND_PASS;
    ASSERT_EQ(al::vek_al_recognit(nullptr, rec, lightPrint, 0, o, twice), 0);
    ASSERT_GT(once.nb_sol, 0);
    for (int k = 0; k < once.nb_sol; ++k) {
        const int at = al::find_reading(twice, once.solution(k));
        if (at >= 0) {
            EXPECT_LE(twice.sol_weight[at], once.sol_weight[k]) << k;
        }
    }
    for (int k = 1; k < twice.nb_sol; ++k)
        EXPECT_LE(twice.sol_weight[k - 1], twice.sol_weight[k]);
    EXPECT_EQ(twice.solution(0), u"o");
}

TEST(PartRecognition, SegmentSizesDecideWhetherAndAtWhatSizeAPartIsRead)
{
    al::Recognizers rec;
    rec.nn = lines::classifier();
    ASSERT_NE(rec.nn, nullptr);
    const al::stt_oper oper;
    auto block = [](int rows, int width) {
        al::Bits b(rows, width);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                b.set(x, y);
        return b;
    };
    // The glyph four times as large: 4 x 36 rows and more, read halved.
    const al::Bits small = glyph(u'n');
    al::Bits large(4 * small.rows, 4 * small.width);
    for (int y = 0; y < large.rows; ++y)
        for (int x = 0; x < large.width; ++x)
            if (small.at(x / 4, y / 4))
                large.set(x, y);
    enum Readings { None, Some, Any };
    struct Case {
        const char* what;
        al::Bits bits;
        bool lightGrey;
        int result, scale; // scale 0: left before the size was settled
        Readings readings;
    };
    const std::vector<Case> cases{
        {"no columns: unread", al::Bits(10, 0), false, 0, 0, None},
        {"grey without a dark pixel: unread", small, true, 0, 0, None},
        {"47 rows of 7 words: too wide for one character", block(47, 7 * 32), false, 0, 0, None},
        {"48 rows of 7 words: halved once", block(48, 7 * 32), false, 0, 2, Any},
        {"more than 8192 padded words: refused", block(130, 64 * 32), false, -1, 0, None},
        {"a large glyph is read halved", large, false, 0, 2, Some},
    };
    for (const Case& c : cases) {
        al::Cut cut;
        cut.bits = c.bits;
        if (c.lightGrey)
            cut.grey.assign(size_t(c.bits.rows) * size_t(c.bits.width), 200);
        al::stt_part part;
        EXPECT_EQ(al::vek_al_part_reco(nullptr, rec, oper, 0, 30, 0, 0, cut, c.bits.width, part), c.result) << c.what;
        if (c.result < 0)
            continue;
        EXPECT_EQ(part.key_pro, -1) << c.what;
        EXPECT_EQ(part.sols.scale, c.scale) << c.what;
        EXPECT_EQ(part.bottom, c.bits.rows) << c.what; // the glyphs and blocks are ink to their last row
        if (c.readings == None) {
            EXPECT_EQ(part.sols.nb_sol, 0) << c.what;
            EXPECT_EQ(part.weight, 255) << c.what;
        }
        if (c.readings == Some) {
            EXPECT_GT(part.sols.nb_sol, 0) << c.what;
        }
        // Readings measured on the halved bitmap give the part's own sizes.
        for (int k = 0; k < part.sols.nb_sol; ++k)
            EXPECT_EQ(part.sols.ch_bottom[part.sols.sol_text[k]], std::min(2 * ((c.bits.rows + 1) / 2), 255))
                << c.what << " " << k;
    }
}

// A word's memo gives a cut the reading it had, and every input that changes a reading (another
// glyph, one pixel more, the grey raster, the expected height, the bullet rule, light print)
// reads afresh; the piece width is the caller's: the readings through one memo are those of
// each cut read alone.
TEST(PartRecognition, TheWordsMemoGivesTheReadingOfTheSameCutOnly)
{
    al::Recognizers rec;
    rec.nn = lines::classifier();
    ASSERT_NE(rec.nn, nullptr);
    const al::stt_oper oper;
    al::stt_oper closing;
    closing.flags |= al::stt_oper::CLOSE_GAPS;
    struct Case {
        const char* what;
        al::Cut cut;
        const al::stt_oper* oper;
        int H, light, dropBullets;
        int pieceWidth = 0; // 0: the cut's width
    };
    auto cut_of = [](const al::Bits& bits, int grey) {
        al::Cut c;
        c.bits = bits;
        if (grey >= 0)
            c.grey.assign(size_t(bits.rows) * size_t(bits.width), uint8_t(grey));
        return c;
    };
    al::Bits dotted = glyph(u'c');
    dotted.set(dotted.width - 1, 0, !dotted.at(dotted.width - 1, 0));
    const std::vector<Case> cases{
        {"c", cut_of(glyph(u'c'), -1), &oper, 30, 0, 0},
        {"o", cut_of(glyph(u'o'), -1), &oper, 30, 0, 0},
        {"c with one pixel changed", cut_of(dotted, -1), &oper, 30, 0, 0},
        {"c with a dark grey raster", cut_of(glyph(u'c'), 20), &oper, 30, 0, 0},
        {"c with a grey raster of no dark pixel", cut_of(glyph(u'c'), 200), &oper, 30, 0, 0},
        {"c expected 12 rows high", cut_of(glyph(u'c'), -1), &oper, 12, 0, 0},
        {"c without bullets", cut_of(glyph(u'c'), -1), &oper, 30, 0, 1},
        {"c as light print", cut_of(glyph(u'c'), -1), &oper, 30, 1, 0},
        {"c with its gaps closed", cut_of(glyph(u'c', 0.5), -1), &closing, 30, 0, 0},
        {"c broken", cut_of(glyph(u'c', 0.5), -1), &oper, 30, 0, 0},
        {"c for a piece wider than its cut", cut_of(glyph(u'c'), -1), &oper, 30, 0, 0, 40},
        {"c again", cut_of(glyph(u'c'), -1), &oper, 30, 0, 0},
        {"a broken c for a wider piece", cut_of(glyph(u'c', 0.5), -1), &oper, 30, 0, 0, 41},
    };
    auto shown = [](const al::stt_part& p) {
        std::ostringstream s;
        s << p.top << "-" << p.bottom << " " << p.weight << " " << p.key_pro << " " << int(p.sols.scale) << " "
          << p.sols.piece_width;
        for (int k = 0; k < p.sols.nb_sol; ++k)
            s << " " << narrow(p.sols.solution(k)) << "(" << p.sols.sol_weight[k] << ")";
        return s.str();
    };
    al::ReadingMemo memo;
    std::vector<std::string> alone;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            al::stt_part fresh, kept;
            const int width = c.pieceWidth ? c.pieceWidth : c.cut.bits.width;
            ASSERT_EQ(al::vek_al_part_reco(nullptr, rec, *c.oper, 0, c.H, c.light, c.dropBullets, c.cut, width, fresh),
                      0)
                << c.what;
            ASSERT_EQ(al::vek_al_part_reco(nullptr, rec, *c.oper, 0, c.H, c.light, c.dropBullets, c.cut, width, kept,
                                           &memo),
                      0)
                << c.what;
            EXPECT_EQ(shown(kept), shown(fresh)) << c.what << " round " << round;
            if (round == 0)
                alone.push_back(shown(fresh));
        }
    EXPECT_NE(alone[0], alone[1]);  // the glyphs read apart
    EXPECT_NE(alone[0], alone[4]);  // a light grey raster leaves the cut unread
}

TEST(PartRecognition, ThePartSectionShowsTheSegmentAndItsReadings)
{
    al::Recognizers rec;
    rec.nn = lines::classifier();
    ASSERT_NE(rec.nn, nullptr);
    al::Cut cut;
    cut.bits = glyph(u'c'); // read c, and e as its look-alike
    const al::stt_oper oper;
    for (int flags : {0x20, 0}) {
        VekError error(std::make_shared<VekLoggerFomrString>(0, flags, 10));
        al::stt_part part;
        ASSERT_EQ(al::vek_al_part_reco(&error, rec, oper, 0, 30, 0, 0, cut, cut.bits.width, part), 0);
        const std::string log = error.logger()->get_last_line();
        if (!flags) {
            EXPECT_EQ(log.find("LOG_AL_PART_RECO"), std::string::npos);
            continue;
        }
        ASSERT_GT(part.sols.nb_sol, 1);
        const std::string head = "<LOG_AL_PART_RECO KeyPro=\"-1\" SegmentWidth=\"" + std::to_string(cut.bits.width) +
                                 "\" SegmentHeight=\"" + std::to_string(cut.bits.rows) + "\">\n";
        EXPECT_NE(log.find(head), std::string::npos) << log;
        const std::string readings = "Hypotheses: " + narrow(part.sols.solution(0)) + "(" +
                                     std::to_string(part.sols.sol_weight[0]) + "), " + narrow(part.sols.solution(1)) + "(";
        EXPECT_NE(log.find(readings), std::string::npos) << log;
        EXPECT_EQ(log.substr(log.size() - 20), "</LOG_AL_PART_RECO>\n");
    }
}
