// The shape library's segmentation of a blob in the line reader: two touching letters the
// library knows come apart into two parts with the library's readings and a break between them.
#include "al_glyphs.h"
#include "al_graph.h"
#include "al_reco.h"
#include "al_solutions.h"
#include "glyph_templates.h"
#include "line_pages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

using namespace altest;

namespace {

Library learned(Typesetter& t)
{
    Library s = library();
    for (char16_t c : resgen::latinRepertoire()) {
        if (!std::isalnum(int(c)))
            continue;
        const Bitmap b = t.glyph(c);
        if (!b.rows)
            continue;
        uint8_t weight = 30;
        int key = -1;
        EXPECT_EQ(alpradap_s(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, 1,
                             reinterpret_cast<const uint16_t*>(&c), &weight, &key),
                  0);
    }
    return s;
}

// The blob of two touching glyphs as the cut of one part: the bitmap's rows are the line's, its
// two blank rows above and below the ink.
struct Blob {
    al::Bits bits;
    al::BreakPool breaks;
    al::PartPool parts;
    int first = -1, last = -1, part = -1;

    explicit Blob(const Bitmap& b) : bits(b.rows, b.width)
    {
        std::copy(b.words.begin(), b.words.begin() + ptrdiff_t(bits.words.size()), bits.words.begin());
        first = breaks.alloc();
        last = breaks.alloc();
        for (int k : {first, last}) {
            breaks[k].margin_before.assign(size_t(b.rows), 0);
            breaks[k].margin_after.assign(size_t(b.rows), 0);
        }
        breaks[first].x_left = breaks[first].x_right = 100;
        breaks[last].x_left = breaks[last].x_right = int16_t(100 + b.width);
        part = al::fresh_part(parts, first, last);
        parts[part].top = 2, parts[part].bottom = int16_t(b.rows - 2);
        breaks[first].first_part = part, breaks[first].nb_parts = 1;
    }
};

} // namespace

TEST(PrototypeSegments, TouchingLettersTheLibraryKnowsBecomeTwoParts)
{
    Typesetter t(resgen::DEJAVU_SANS, 12);
    Library s = learned(t);
    Canvas canvas(t.lineHeight() * 6, t.lineHeight());
    int pen = t.lineHeight() / 2;
    const auto a = t.set(canvas, u'n', pen);
    const auto b = t.set(canvas, u'n', pen, true);
    Blob blob(canvas.cut(a.first, std::max(a.second, b.second)));
    al::Recognizers rec;
    rec.shapes = s.get();
    ASSERT_EQ(al::vek_al_part_prsegm(nullptr, rec, blob.bits, 0, blob.breaks, blob.first, blob.parts), 1);
    // A new break inside the blob, near the left letter's width, and a part on either side of it.
    const int middle = blob.breaks.next(blob.first);
    ASSERT_NE(middle, blob.last);
    EXPECT_EQ(blob.breaks.next(middle), blob.last);
    EXPECT_GT(blob.breaks[middle].x_left, 100);
    EXPECT_LT(blob.breaks[middle].x_left, 100 + blob.bits.width);
    const al::stt_part& left = blob.parts[blob.breaks[blob.first].first_part];
    EXPECT_EQ(left.brk_end, middle);
    EXPECT_EQ(left.sols.solution(0), u"n");
    EXPECT_EQ(blob.breaks[blob.first].nb_parts, 2); // the whole blob's part stays behind it
    const al::stt_part& right = blob.parts[blob.breaks[middle].first_part];
    EXPECT_EQ(right.brk_end, blob.last);
    EXPECT_EQ(right.sols.solution(0), u"n");
    for (const al::stt_part* p : {&left, &right})
        for (int k = 0; k < p->sols.nb_sol; ++k)
            for (int c = 0; c < p->sols.length(k); ++c)
                EXPECT_LE(p->sols.ch_bottom[p->sols.sol_text[k] + c], p->bottom - p->top);
}

TEST(PrototypeSegments, BlobsWithABlankColumnOrWithoutALibraryAreLeftAlone)
{
    Typesetter t(resgen::DEJAVU_SANS, 12);
    Library s = learned(t);
    Canvas canvas(t.lineHeight() * 6, t.lineHeight());
    int pen = t.lineHeight() / 2;
    const auto a = t.set(canvas, u'n', pen);
    pen += 3; // a white gap between the letters
    const auto b = t.set(canvas, u'n', pen);
    Blob apart(canvas.cut(a.first, std::max(a.second, b.second)));
    al::Recognizers rec;
    rec.shapes = s.get();
    EXPECT_EQ(al::vek_al_part_prsegm(nullptr, rec, apart.bits, 0, apart.breaks, apart.first, apart.parts), 0);
    EXPECT_EQ(apart.breaks.next(apart.first), apart.last);
    al::Recognizers none;
    EXPECT_EQ(al::vek_al_part_prsegm(nullptr, none, apart.bits, 0, apart.breaks, apart.first, apart.parts), 0);
}

TEST(PartRecognition, ALibraryAnswerKeepsItsKeyWhetherItStandsAloneOrJoinsTheTemplates)
{
    // A letter taught to the library with a weight: up to 200 the library's answer is the part's
    // reading on its own; above, the template classifier is asked too (here it has nothing to
    // say), and either way the part carries the key of the prototype that answered.
    Typesetter t(resgen::DEJAVU_SANS, 12);
    const Bitmap b = t.glyph(u'k');
    ASSERT_GT(b.rows, 0);
    for (int weight : {30, 200, 201, 240}) {
        Library s = library();
        uint8_t w = uint8_t(weight);
        int taught = -1;
        const char16_t k = u'k';
        ASSERT_EQ(alpradap_s(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, 1,
                             reinterpret_cast<const uint16_t*>(&k), &w, &taught),
                  0);
        al::Recognizers rec;
        rec.shapes = s.get();
        al::Cut cut;
        cut.bits = al::Bits(b.rows, b.width);
        std::copy(b.words.begin(), b.words.begin() + ptrdiff_t(cut.bits.words.size()), cut.bits.words.begin());
        al::stt_oper oper;
        al::stt_part part;
        ASSERT_EQ(al::vek_al_part_reco(nullptr, rec, oper, 0, 30, 0, 0, cut, b.width, part), 0) << weight;
        EXPECT_GE(part.key_pro, 0) << weight;
        ASSERT_GT(part.sols.nb_sol, 0) << weight;
        EXPECT_EQ(part.sols.solution(0), u"k") << weight;
        EXPECT_EQ(part.weight, weight);
        // Light mode never asks the library.
        al::stt_part light;
        ASSERT_EQ(al::vek_al_part_reco(nullptr, rec, oper, 0, 30, 1, 0, cut, b.width, light), 0);
        EXPECT_EQ(light.key_pro, -1) << weight;
        EXPECT_EQ(light.sols.nb_sol, 0) << weight;
    }
}

TEST(PartRecognition, ADoubtfulLibraryAnswerIsReadAgainByTheTemplates)
{
    // An n taught as a u: an answer no heavier than the standing weight stands alone, and every
    // repeat of the shape reads u; a heavier one (as soft letters' templates may read a letter
    // once) has the templates read each repeat too, and their n joins it, ahead of the u.
    Typesetter t(resgen::DEJAVU_SANS, 12);
    const Bitmap b = t.glyph(u'n');
    ASSERT_GT(b.rows, 0);
    struct Case {
        int standing, weight;
        bool alone;
    };
    for (const Case c : {Case{al::STANDING_WEIGHT, 65, true}, Case{al::STANDING_WEIGHT_SOFT, 40, true},
                         Case{al::STANDING_WEIGHT_SOFT, 65, false}}) {
        const int weight = c.weight;
        SCOPED_TRACE(std::to_string(c.standing) + " " + std::to_string(weight));
        Library s = library();
        uint8_t w = uint8_t(weight);
        int taught = -1;
        const char16_t u = u'u';
        ASSERT_EQ(alpradap_s(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, 1,
                             reinterpret_cast<const uint16_t*>(&u), &w, &taught),
                  0);
        al::Recognizers rec;
        rec.shapes = s.get();
        rec.nn = lines::classifier();
        rec.library_final = c.standing;
        ASSERT_NE(rec.nn, nullptr);
        al::Cut cut;
        cut.bits = al::Bits(b.rows, b.width);
        std::copy(b.words.begin(), b.words.begin() + ptrdiff_t(cut.bits.words.size()), cut.bits.words.begin());
        al::stt_part part;
        ASSERT_EQ(al::vek_al_part_reco(nullptr, rec, al::stt_oper{}, 0, 30, 0, 0, cut, b.width, part), 0);
        EXPECT_GE(part.key_pro, 0);
        ASSERT_GT(part.sols.nb_sol, 0);
        const int n = al::find_reading(part.sols, u"n");
        if (c.alone) {
            EXPECT_EQ(part.sols.solution(0), u"u");
            EXPECT_LT(n, 0) << "the templates were not asked";
        } else {
            EXPECT_EQ(n, 0) << "the templates' n ranks first";
            EXPECT_GE(al::find_reading(part.sols, u"u"), 0) << "the library's answer stays among the readings";
        }
    }
}

namespace {

// What a segmentation left in a blob: the status, the breaks' columns in order, and every
// chain's parts with their ends, rows and best readings.
std::string segmented(const Bitmap& b, const al::Recognizers& rec, al::ReadingMemo* memo)
{
    Blob blob(b);
    std::ostringstream out;
    out << al::vek_al_part_prsegm(nullptr, rec, blob.bits, 0, blob.breaks, blob.first, blob.parts, memo);
    for (int k = blob.breaks.first(); k >= 0; k = blob.breaks.next(k)) {
        out << " | " << blob.breaks[k].x_left << ":";
        for (int p = blob.breaks[k].first_part; p >= 0; p = blob.parts[p].next_part) {
            const al::stt_part& P = blob.parts[p];
            out << " [" << blob.breaks[P.brk_end].x_left << " " << P.top << "-" << P.bottom << " " << P.weight;
            for (int s = 0; s < P.sols.nb_sol; ++s)
                for (char16_t c : P.sols.solution(s))
                    out << " " << int(c);
            out << "]";
        }
    }
    return out.str();
}

} // namespace

TEST(PrototypeSegments, TheWordsMemoGivesTheLibrarysAnswerForTheSameBitmapOnly)
{
    Typesetter t(resgen::DEJAVU_SANS, 12);
    Library s = learned(t);
    al::Recognizers rec;
    rec.shapes = s.get();
    auto touching = [&](char16_t first, char16_t second) {
        Canvas canvas(t.lineHeight() * 6, t.lineHeight());
        int pen = t.lineHeight() / 2;
        const auto a = t.set(canvas, first, pen);
        const auto b = t.set(canvas, second, pen, true);
        return canvas.cut(a.first, std::max(a.second, b.second));
    };
    // Through one memo, in turn: a pair, another pair, the first again; each as segmented alone.
    const std::vector<Bitmap> blobs{touching(u'n', u'n'), touching(u'n', u'o'), touching(u'h', u'n'),
                                    touching(u'n', u'n')};
    al::ReadingMemo memo;
    std::vector<std::string> alone;
    for (const Bitmap& b : blobs) {
        alone.push_back(segmented(b, rec, nullptr));
        EXPECT_EQ(segmented(b, rec, &memo), alone.back());
    }
    EXPECT_EQ(alone.front().substr(0, 1), "1");
    EXPECT_NE(alone[0], alone[1]);
}
