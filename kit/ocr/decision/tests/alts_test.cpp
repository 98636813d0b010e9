// The alternatives behind a blob's chosen reading: adding, putting first, normalizing, aligning,
// sorting, looking up, deleting, and the round trip through a blob.
#include "dec_alts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

stt_dalt alt(const std::u16string& text, int wocr, int wlint = 0, int wtypo = 0, uint8_t origin = DEC_ALT_ADDED)
{
    stt_dalt a;
    dec_alt_set_text(a, text.data(), text.size());
    a.wocr = wocr, a.wlint = wlint, a.wtypo = wtypo, a.origin = origin;
    return a;
}

std::u16string text(const stt_dalt& a)
{
    std::u16string t;
    for (int i = 0; i < DEC_ALT_TEXT && a.text[i]; ++i)
        t += char16_t(a.text[i]);
    return t;
}

std::vector<std::u16string> texts(const stt_dalt* a, int n)
{
    std::vector<std::u16string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(text(a[i]));
    return v;
}

} // namespace

TEST(DecisionAlternatives, AddingKeepsTheFirstRenewsTheBlobsAndReplacesTheWorst)
{
    stt_dalt list[DEC_ALT_MAX];
    int n = vek_dec_alt_add(0, list, alt(u"c", 10));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(vek_dec_alt_add(n, list, alt(u"c", 1)), 1);
    EXPECT_EQ(list[0].wocr, 10) << "the first reading stays as it is";
    list[n++] = alt(u"rn", 10, 0, 0, DEC_ALT_FROM_BLOB);
    n = vek_dec_alt_add(n, list, alt(u"rn", 40));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list[1].wocr, 40) << "the blob's record is always renewed";
    EXPECT_EQ(list[1].origin, DEC_ALT_ADDED);
    n = vek_dec_alt_add(n, list, alt(u"rn", 50));
    EXPECT_EQ(list[1].wocr, 40) << "an added record of smaller sum stays";
    n = vek_dec_alt_add(n, list, alt(u"rn", 30));
    EXPECT_EQ(list[1].wocr, 30) << "an added record of larger sum is renewed";
    // A 17th distinct record replaces the worst of records 1 to 15, even when worse itself.
    for (int k = 0; n < DEC_ALT_MAX; ++k)
        n = vek_dec_alt_add(n, list, alt(std::u16string(1, char16_t(u'd' + k)), 20 + k));
    list[7].wocr = 200;
    n = vek_dec_alt_add(n, list, alt(u"zz", 250));
    EXPECT_EQ(n, DEC_ALT_MAX);
    EXPECT_EQ(text(list[7]), u"zz");
}

TEST(DecisionAlternatives, PuttingFirstAndDeleting)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> list;
        std::u16string first;
        std::vector<std::u16string> expected;
    };
    std::vector<std::u16string> full, fullAfter{u"a"};
    for (int k = 0; k < DEC_ALT_MAX; ++k)
        full.push_back(std::u16string(1, char16_t(u'b' + k)));
    fullAfter.insert(fullAfter.end(), full.begin(), full.end() - 1);
    const Case cases[] = {
        {"a held reading moves first", {u"c", u"e", u"o"}, u"e", {u"e", u"c", u"o"}},
        {"a new reading in a full list drops the last", full, u"a", fullAfter},
        {"an empty list", {}, u"x", {u"x"}},
    };
    for (const Case& c : cases) {
        stt_dalt list[DEC_ALT_MAX];
        for (size_t i = 0; i < c.list.size(); ++i)
            list[i] = alt(c.list[i], int(i));
        const std::vector<uint16_t> t(c.first.begin(), c.first.end() + 1);
        const int n = vek_dec_alt_updateFirst(list, int(c.list.size()), 5, 6, 7, 3, t.data());
        EXPECT_EQ(texts(list, n), c.expected) << c.name;
        EXPECT_EQ(list[0].wsum(), 18) << c.name;
        EXPECT_EQ(list[0].altID, 3) << c.name;
    }
    stt_dalt list[3] = {alt(u"a", 1), alt(u"b", 2), alt(u"c", 3)};
    EXPECT_EQ(vek_dec_alt_del(list, 3, 1), 2);
    EXPECT_EQ(texts(list, 2), (std::vector<std::u16string>{u"a", u"c"}));
    EXPECT_EQ(vek_dec_alt_del(list, 2, 2), 0) << "an index beyond the count removes nothing";
    int wocr = 0, wlint = 0, wtypo = 0, id = 0;
    const uint16_t c[] = {u'c', 0}, z[] = {u'z', 0};
    EXPECT_EQ(vek_dec_alt_get_attributes(list, 2, c, &wocr, &wlint, &wtypo, &id), 1);
    EXPECT_EQ(wocr, 3);
    EXPECT_EQ(vek_dec_alt_get_attributes(list, 2, z, &wocr, &wlint, &wtypo, &id), -1);
    EXPECT_EQ(vek_dec_alt_get_attributes(list, 0, c, &wocr, &wlint, &wtypo, &id), -1);
    EXPECT_EQ(vek_dec_alt_get_attributes(nullptr, 2, c, &wocr, &wlint, &wtypo, &id), -1);
}

TEST(DecisionAlternatives, NormalizingScalesSortsAndAligns)
{
    // 4 positions, word context 12: wtypo 10 -> 3 and 2 -> 1, wlint 90 -> 12 and 2000 -> 255,
    // wocr 300 -> 255; the first stays first.
    const stt_dalt in[] = {alt(u"a", 10, 90, 10), alt(u"b", 300, 2000, 2), alt(u"c", 1, 0, 0)};
    stt_dalt out[3];
    vek_dec_alt_normalize(in, 3, 4, out, 12);
    EXPECT_EQ(texts(out, 3), (std::vector<std::u16string>{u"a", u"c", u"b"}));
    EXPECT_EQ(out[2].wocr, 255);
    EXPECT_EQ(out[2].wlint, 255);
    EXPECT_EQ(out[0].wlint, 12);
    // Scaled, a weighs 10 + 12 + 3 = 25 and c 1, b's typography 1: a gives up its 3 and the ones
    // behind it take on the other 21.
    EXPECT_EQ(out[0].wtypo, 0);
    EXPECT_EQ(out[1].wtypo, 21);
    EXPECT_EQ(out[2].wtypo, 1 + 21);
    EXPECT_EQ(out[1].wsum(), out[0].wsum());
    EXPECT_GE(out[2].wsum(), out[1].wsum());

    struct Case {
        const char* name;
        int firstTypo, behind;
        int firstTypoAfter, behindTypoAfter;
    };
    const Case cases[] = {
        {"the first gives up typography", 15, 20, 5, 0},
        {"the ones behind take it on", 4, 20, 0, 6},
        {"nothing lighter behind", 15, 40, 15, 0},
    };
    for (const Case& c : cases) {
        stt_dalt list[2] = {alt(u"a", 30 - c.firstTypo, 0, c.firstTypo), alt(u"b", c.behind)};
        vek_dec_alt_align(list, 2);
        EXPECT_EQ(list[0].wtypo, c.firstTypoAfter) << c.name;
        EXPECT_EQ(list[1].wtypo, c.behindTypoAfter) << c.name;
        EXPECT_LE(list[0].wsum(), list[1].wsum()) << c.name;
    }
    // Beyond 255 typographic weight the excess goes linguistic, both at most 255.
    stt_dalt heavy[2] = {alt(u"a", 255, 255, 0), alt(u"b", 0, 250, 250)};
    vek_dec_alt_align(heavy, 2);
    EXPECT_EQ(heavy[1].wtypo, 255);
    EXPECT_EQ(heavy[1].wlint, 255);
}

TEST(DecisionAlternatives, BothSortsOrderBehindTheFirst)
{
    const stt_dalt in[] = {alt(u"a", 50), alt(u"b", 30), alt(u"c", 10), alt(u"d", 30), alt(u"e", 20)};
    stt_dalt q[5], x[5];
    std::copy(std::begin(in), std::end(in), q);
    std::copy(std::begin(in), std::end(in), x);
    vek_dec_alt_sort_q(q, 5);
    vek_dec_alt_sort(x, 5);
    EXPECT_EQ(texts(q, 5), (std::vector<std::u16string>{u"a", u"c", u"e", u"b", u"d"})); // ties by place
    EXPECT_EQ(texts(x, 5)[0], u"a");
    for (int k = 2; k < 5; ++k)
        EXPECT_LE(x[k - 1].wsum(), x[k].wsum());
}

TEST(DecisionAlternatives, ThroughABlob)
{
    sblob b;
    stt_dalt list[DEC_ALT_MAX];
    for (int k = 0; k < DEC_ALT_MAX; ++k)
        list[k] = alt(std::u16string(3, char16_t(u'a' + k)), k, 2 * k, 3 * k);
    list[0].altID = 7;
    // Sixteen texts of 3 characters do not fit: only the first 8 are written.
    EXPECT_EQ(vek_dec_alt_pushback(b, list, DEC_ALT_MAX), 8);
    EXPECT_EQ(b.nb_alternatives, 8);
    EXPECT_EQ(b.alt(), 7);
    stt_dalt back[DEC_ALT_MAX];
    EXPECT_EQ(vek_dec_alt_read(b, nullptr), 8);
    ASSERT_EQ(vek_dec_alt_read(b, back), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(text(back[k]), text(list[k]));
        EXPECT_EQ(back[k].wsum(), list[k].wsum());
        EXPECT_EQ(back[k].origin, DEC_ALT_FROM_BLOB);
    }
    EXPECT_EQ(back[0].altID, 7);
}
