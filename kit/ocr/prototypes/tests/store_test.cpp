// The library's memory, keys, control record, prototype records and the dictionary file.
#include "al_test_util.h"

#include <gtest/gtest.h>

using namespace altest;

namespace {

stt_alkeys* keys(stt_al* s) { return static_cast<stt_alkeys*>(aludlock(s->keys, 0)); }

// A little T-shaped character and a wider bar, stored with one reading each.
int learn(stt_al* shapes, const std::vector<std::string>& picture, char16_t c, uint8_t weight = 20)
{
    Bitmap b = draw(picture);
    int key = -1;
    EXPECT_EQ(alpradap_s(nullptr, shapes, b.words.data(), b.rows, b.width, 0, 1, reinterpret_cast<const uint16_t*>(&c),
                         &weight, &key),
              0);
    return key;
}

const std::vector<std::string> TEE = { "##########", "##########", "    ##    ", "    ##    ", "    ##    ",
                                       "    ##    ", "    ##    ", "    ##    ", "    ##    ", "    ##    " };
const std::vector<std::string> BOX = { "##############", "##          ##", "##          ##", "##          ##",
                                       "##          ##", "##          ##", "##          ##", "##          ##",
                                       "##          ##", "##############" };

} // namespace

TEST(ShapeStore, NewLibraryAndKeys)
{
    Library s = library();
    ASSERT_TRUE(s);
    EXPECT_EQ(keys(s.get())->block_count, 1);
    EXPECT_EQ(keys(s.get())->key_count, 0);
    EXPECT_EQ(keys(s.get())->keys_per_block, 600);
    int block = 0, index = 0;
    ASSERT_EQ(altxread(s.get(), 1234, &block, &index), 0);
    EXPECT_EQ(block, 2);
    EXPECT_EQ(index, 34);
    keys(s.get())->block_count = 2;
    int key = 0;
    ASSERT_EQ(altxseek(nullptr, s.get(), 3, 5, &key), 0);
    EXPECT_EQ(key, 1805);
    EXPECT_EQ(keys(s.get())->block_count, 4);
    EXPECT_EQ(keys(s.get())->key_count, 1806);
    // Blocks past the table of 64 do not exist.
    int count = 0;
    EXPECT_EQ(alusnbpr(s.get(), 64, &count), -1);
    EXPECT_EQ(allbinit(nullptr, s.get(), 64), -1);
    EXPECT_EQ(alusinit(nullptr, s.get(), -1, 10, 10), -1);
}

TEST(ShapeStore, EntryTablesAndFullBlocks)
{
    Log log;
    stt_aldico* t = nullptr;
    ASSERT_EQ(aludinit(nullptr, 3, &t), 0);
    ASSERT_EQ(aludallo(&log.error, t, 1, 16), 0);
    EXPECT_EQ(aludallo(&log.error, t, 1, 16), -1); // in use: silent
    EXPECT_EQ(aludallo(&log.error, t, 3, 16), -1); // past the table: silent
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(aludallo(&log.error, t, 2, 0), -1);
    EXPECT_NE(log.text().find("Cannot allocate memory."), std::string::npos);
    EXPECT_EQ(aludallo(&log.error, t, 2, 40000), -1); // more than a 16-bit signed size can tell
    EXPECT_EQ(aludfree(t, 2), -1);
    EXPECT_EQ(aludfree(t, 1), 0);
    aludquit(nullptr, t);

    Library s = library();
    EXPECT_EQ(alusnew(nullptr, s.get(), 0), 0); // empty block
    int capacity = 0;
    ASSERT_EQ(alusmaxn(s.get(), 0, &capacity), 0);
    EXPECT_EQ(capacity, 600);
    int index = -1;
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(aluscrea(nullptr, s.get(), 0, 600, &index), 0);
    Log quiet;
    EXPECT_EQ(alusfull(s.get(), 0), 1);
    EXPECT_EQ(aluscrea(&quiet.error, s.get(), 0, 600, &index), -1);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(alusnext(s.get(), 0, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(alusnew(nullptr, s.get(), 0), 0);
    EXPECT_EQ(alusfull(s.get(), 0), 0);
}

TEST(ControlRecord, ParameterListsAndStrategies)
{
    struct Case {
        uint16_t id, value;
        int result;
    };
    for (const Case& c : { Case { 9, 0, -1 }, Case { 15, 7, -1 }, Case { 15, 5, 0 }, Case { 3, 1234, 0 } }) {
        stt_ctl ctl;
        ASSERT_EQ(alctlget(nullptr, nullptr, 0, &ctl), 0);
        const stt_ctl before = ctl;
        const uint16_t pairs[][2] = { { c.id, c.value }, { 0, 0 } };
        EXPECT_EQ(al_ctl_apply(&ctl, pairs, 2), c.result) << c.id << "," << c.value;
        if (c.id == 3) {
            EXPECT_EQ(std::memcmp(&before, &ctl, sizeof ctl), 0);
        }
        if (c.id == 15 && c.result == 0) {
            EXPECT_EQ(ctl.sgy_shifts, 5);
        }
    }
    stt_ctl ctl;
    alctlget(nullptr, nullptr, 0, &ctl);
    EXPECT_EQ(ctl.tp_type, 1);
    EXPECT_EQ(ctl.tp_shifts, 9);
    EXPECT_EQ(ctl.param20, 2);

    struct Strategy {
        int h, w;
        int level, mode, shifts;
    };
    Library s = library();
    for (const Strategy& c : { Strategy { 30, 30, 2, 1, 9 }, Strategy { 20, 30, 1, 1, 9 }, Strategy { 16, 12, 1, 4, 9 },
                               Strategy { 40, 27, 1, 1, 9 }, Strategy { 17, 8, 1, 4, 3 }, Strategy { 17, 9, 1, 4, 9 } }) {
        al_strategy st;
        ASSERT_EQ(alctlsgy(nullptr, s.get(), 0, c.h, c.w, &st), 0);
        EXPECT_EQ(st.level, c.level) << c.h << "x" << c.w;
        EXPECT_EQ(st.mode, c.mode) << c.h << "x" << c.w;
        EXPECT_EQ(st.shifts, c.shifts) << c.h << "x" << c.w;
        EXPECT_EQ(st.templ, 0);
        EXPECT_EQ(st.attached, 1);
    }
    al_strategy st;
    ASSERT_EQ(tpctlsgy(nullptr, s.get(), 0, 30, 30, &st), 0);
    EXPECT_EQ(st.level, 2);
    EXPECT_EQ(st.mode, 1);
    EXPECT_EQ(st.shifts, 9);
    EXPECT_EQ(st.templ, 1);
}

TEST(PrototypeRecords, AlternativesRejectsAndUserText)
{
    Library s = library();
    const int key = learn(s.get(), BOX, u'm');
    ASSERT_GE(key, 0);
    uint8_t* r = alsolulock(nullptr, s.get(), key);
    ASSERT_NE(r, nullptr);
    // Readings "rn" (40) and "m" (52).
    stt_alblob b;
    std::memset(&b, 0, sizeof b);
    const char16_t text[] = u"rn\0m";
    std::memcpy(b.text, text, sizeof text);
    b.count = 2;
    b.item(stt_alblob::OFFSET, 1) = 3;
    b.item(stt_alblob::WEIGHT, 0) = 40;
    b.item(stt_alblob::WEIGHT, 1) = 52;
    r[0] = 1; // created: the readings are written whole
    int block = 0, index = 0;
    altxread(s.get(), key, &block, &index);
    ASSERT_EQ(al_set_solution_in_prototype(nullptr, s.get(), block, index, &b), 0);
    uint16_t out[64];
    uint8_t weight = 0;
    ASSERT_EQ(alproalt(nullptr, s.get(), key, 1, out, &weight), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"m");
    EXPECT_EQ(weight, 52);
    EXPECT_EQ(alproalt(nullptr, s.get(), key, 2, out, &weight), -1);

    struct Reject {
        std::vector<int> weights;
        int result;
    };
    for (const Reject& c : { Reject { { 60, 65 }, 1 }, Reject { { 60, 75 }, 0 }, Reject { { 120 }, 1 }, Reject { {}, 0 } }) {
        r[1] = uint8_t(c.weights.size());
        for (size_t k = 0; k < c.weights.size(); ++k)
            r[388 + k] = uint8_t(c.weights[k]);
        EXPECT_EQ(alproreject_condition(nullptr, s.get(), 100, 10, key), c.result) << c.weights.size();
    }

    // A user's two-character text on a record 9 wide and 12 high with readings of 2 and 1 characters.
    r[1] = 2;
    r[430] = 12, r[431] = 0;
    r[432] = 9, r[433] = 0;
    int n = -1;
    ASSERT_EQ(alproalt_set_confirmed_user(nullptr, s.get(), key, reinterpret_cast<const uint16_t*>(u"ab"), &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[196 + 5], 4);
    EXPECT_EQ(r[196 + 6], 5);
    EXPECT_EQ(r[324 + 5], 12);
    EXPECT_EQ(r[388 + 2], 254);
    int confirmed = -1;
    alproalt_get_confirmed(nullptr, s.get(), key, &confirmed);
    EXPECT_EQ(confirmed, 2);

    Log log;
    EXPECT_EQ(alproaltn(&log.error, s.get(), 599, &n), -1); // no record at that slot
    EXPECT_NE(log.text().find("code : 453"), std::string::npos);
}

TEST(PrototypeRecords, ShapeEquivalentTexts)
{
    struct Case {
        std::u16string a, b;
        int result;
    };
    // u"\u0001" is the classifier's vertical bar.
    for (const Case& c : { Case { u"\u201E", u".,", 0 }, Case { u"\u201E", u",.", 0 }, Case { u"i", u"\u0131", 0 },
                           Case { u"\u00AB", u"<", 1 }, Case { u"\u00AB", u"<<", 0 }, Case { u"\u00BB", u">>x", 1 },
                           Case { u"\"", u"''", 0 }, Case { u"\"", u".,", 0 }, Case { u"\"", u"'", 1 },
                           Case { u"m", u"m", 0 }, Case { u"", u"", 0 }, Case { u"", u"a", 1 }, Case { u"ab", u"a", 1 },
                           Case { u"a", u"ab", 1 }, Case { u",", u"'", 0 }, Case { u"'", u",", 1 },
                           // The dotless i and i against the bar, not against the digit one.
                           Case { u"i", u"\u0001", 0 }, Case { u"\u0131", u"\u0001", 0 }, Case { u"i", u"1", 1 },
                           Case { u"\u0131", u"1", 1 },
                           // Same shape: a character and its representative, in either text.
                           Case { u"O", u"o", 0 }, Case { u"o", u"O", 0 }, Case { u"0", u"o", 0 },
                           Case { u"Cat", u"cat", 0 }, Case { u"\u0440\u0430\u0441", u"pac", 0 },
                           Case { u"\u041C", u"M", 0 },
                           // Two characters of one group are not each other's representative.
                           Case { u"0", u"O", 1 }, Case { u"b", u"6", 1 },
                           // Alternative shapes: I and l are the bar, not each other.
                           Case { u"l", u"\u0001", 0 }, Case { u"\u0001", u"I", 0 }, Case { u"Il", u"\u0001\u0001", 0 },
                           Case { u"l", u"I", 1 }, Case { u"\u0432", u"\u0003", 0 }, Case { u"\u0432", u"\u0004", 1 },
                           Case { u"\"O", u"''o", 0 } })
        EXPECT_EQ(alproalt_sstrcmp(reinterpret_cast<const uint16_t*>(c.a.c_str()),
                                   reinterpret_cast<const uint16_t*>(c.b.c_str())),
                  c.result)
            << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
}

TEST(PrototypeRecords, MatchIndexByShape)
{
    Library s = library();
    const int key = learn(s.get(), TEE, u'T');
    ASSERT_GE(key, 0);
    stt_alblob b;
    std::memset(&b, 0, sizeof b);
    const char16_t text[] = u"rn\0\u0001\0o";
    std::memcpy(b.text, text, sizeof text);
    b.count = 3;
    b.item(stt_alblob::OFFSET, 1) = 3;
    b.item(stt_alblob::OFFSET, 2) = 5;
    alsolulock(nullptr, s.get(), key)[0] = 1; // created: the readings are written whole
    int block = 0, index = 0;
    altxread(s.get(), key, &block, &index);
    ASSERT_EQ(al_set_solution_in_prototype(nullptr, s.get(), block, index, &b), 0);
    struct Case {
        std::u16string text;
        int index;
    };
    for (const Case& c : { Case { u"rn", 0 }, Case { u"l", 1 }, Case { u"I", 1 }, Case { u"o", 2 }, Case { u"O", 2 }, Case { u"0", 2 },
                           Case { u"m", -1 }, Case { u"1", -1 } }) {
        int n = 99;
        ASSERT_EQ(alproalt_get_match_index(nullptr, s.get(), key, reinterpret_cast<const uint16_t*>(c.text.c_str()), &n),
                  0);
        EXPECT_EQ(n, c.index) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(PrototypeRecords, WeightByAlphabet)
{
    Library s = library();
    const int key = learn(s.get(), TEE, u'T'), other = learn(s.get(), BOX, u'o');
    ASSERT_GE(key, 0);
    ASSERT_GE(other, 0);
    auto readings = [&](int k, const std::vector<std::u16string>& texts, const std::vector<int>& weights) {
        stt_alblob b;
        std::memset(&b, 0, sizeof b);
        int at = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            b.item(stt_alblob::OFFSET, int(i)) = at;
            b.item(stt_alblob::WEIGHT, int(i)) = weights[i];
            for (char16_t c : texts[i])
                b.text[at++] = c;
            b.text[at++] = 0;
        }
        b.count = int(texts.size());
        alsolulock(nullptr, s.get(), k)[0] = 1;
        int block = 0, index = 0;
        altxread(s.get(), k, &block, &index);
        ASSERT_EQ(al_set_solution_in_prototype(nullptr, s.get(), block, index, &b), 0);
    };
    // Cyrillic "ли", Latin "mu", "HOT" (Latin, and Greek or Cyrillic as look-alikes), digits.
    readings(key, { u"\u043B\u0438", u"mu", u"HOT", u"42" }, { 20, 30, 40, 50 });
    readings(other, { u"\u043B\u0438" }, { 10 });
    struct Case {
        int key, alphabet, weight;
    };
    for (const Case& c : { Case { key, 1, 30 }, Case { key, 2, 40 }, Case { key, 3, 20 }, Case { key, 4, 50 },
                           Case { key, 9, 50 }, Case { other, 1, 255 }, Case { other, 3, 10 }, Case { -1, 1, 255 } }) {
        int w = -1;
        EXPECT_EQ(vek_al_pro_weight_alphabet(nullptr, c.alphabet, s.get(), c.key, &w), 0);
        EXPECT_EQ(w, c.weight) << c.key << " alphabet " << c.alphabet;
    }
    Log log;
    int w = 0;
    EXPECT_EQ(vek_al_pro_weight_alphabet(&log.error, 1, s.get(), 599, &w), -1); // no record at that slot
    EXPECT_NE(log.text().find("code : 453"), std::string::npos);
}

TEST(PrototypeRecords, CountersConfirmationsAndOffsets)
{
    Library s = library();
    const int key = learn(s.get(), BOX, u'o');
    ASSERT_GE(key, 0);
    int v = -1;
    // Digit confirmation shares the index byte with the plain one.
    EXPECT_EQ(alproalt_get_confirmed_digit(nullptr, s.get(), key, &v), 0);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(alproalt_set_confirmed_digit(nullptr, s.get(), key, 0), 0);
    EXPECT_EQ(alproalt_get_confirmed_digit(nullptr, s.get(), key, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(alproalt_set_confirmed_digit(nullptr, s.get(), key, 1), -1); // one alternative only
    EXPECT_EQ(vek_is_confirmed_user(nullptr, s.get(), key), 0);
    int n = 0;
    ASSERT_EQ(alproalt_set_confirmed_user(nullptr, s.get(), key, reinterpret_cast<const uint16_t*>(u"0"), &n), 0);
    EXPECT_EQ(vek_is_confirmed_user(nullptr, s.get(), key), 1);
    // Occurrences and the four match counters of each alternative.
    EXPECT_EQ(alproalt_increment_occurences(nullptr, s.get(), key), 0);
    EXPECT_EQ(alproalt_increment_occurences(nullptr, s.get(), key), 0);
    EXPECT_EQ(alproalt_get_occurences(nullptr, s.get(), key, &v), 0);
    EXPECT_EQ(v, 2);
    alinipro(nullptr, s.get(), 0);
    EXPECT_EQ(alproalt_get_occurences(nullptr, s.get(), key, &v), 0);
    EXPECT_EQ(v, 0);
    using Get = int (*)(const VekError*, stt_al*, int, int, int*);
    using Set = int (*)(const VekError*, stt_al*, int, int, int);
    const std::pair<Set, Get> counters[] = { { alproalt_set_cnt_match, alproalt_get_cnt_match },
                                             { alproalt_set_cnt_match_digit, alproalt_get_cnt_match_digit },
                                             { alproalt_set_cnt_match_lexicon, alproalt_get_cnt_match_lexicon },
                                             { alproalt_set_cnt_match_lexicon_alpha,
                                               alproalt_get_cnt_match_lexicon_alpha } };
    for (size_t i = 0; i < std::size(counters); ++i) {
        EXPECT_EQ(counters[i].first(nullptr, s.get(), key, 1, int(10 + i)), 0);
        EXPECT_EQ(counters[i].first(nullptr, s.get(), key, 2, 1), -1) << i; // no alternative 2
    }
    for (size_t i = 0; i < std::size(counters); ++i) {
        EXPECT_EQ(counters[i].second(nullptr, s.get(), key, 1, &v), 0);
        EXPECT_EQ(v, int(10 + i)) << i; // each counter kept apart from the others
    }
    // The vertical offsets are those of an unreduced bitmap only.
    uint8_t* r = alsolulock(nullptr, s.get(), key);
    r[456] = 3, r[554] = 5;
    int dy1 = -1, dy2 = -1;
    EXPECT_EQ(alproalt_dy(nullptr, s.get(), key, 0, &dy1, &dy2), 0);
    EXPECT_EQ(dy1, 3);
    EXPECT_EQ(dy2, 5);
    r[428] = 1;
    EXPECT_EQ(alproalt_dy(nullptr, s.get(), key, 0, &dy1, &dy2), 0);
    EXPECT_EQ(dy1, 0);
    EXPECT_EQ(dy2, 0);
    r[396] = 128 + 7;
    EXPECT_EQ(alproalt_get_witalic(nullptr, s.get(), key, 0, &v), 0);
    EXPECT_EQ(v, 7);
    // The bitmap by key, past its two blank rows.
    uint16_t height = 0, width = 0;
    int status = -1;
    const uint32_t* first = alprobmp(s.get(), key, &height, &width, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(width, 14);
    EXPECT_EQ(first[0], 0xFFFC0000u);
    EXPECT_EQ(alprobmp(s.get(), 599, &height, &width, &status), nullptr);
    EXPECT_EQ(status, -1);
}

TEST(PrototypeRecords, DoubleShapesAndShapeForms)
{
    struct Case {
        char16_t target, first, second;
        int result;
    };
    for (const Case& c : { Case { u'"', u'\'', u'\'', 1 }, Case { u'"', u'.', u',', 1 }, Case { u'"', u',', u'.', 1 },
                           Case { u'\u201E', u',', u'.', 1 }, Case { u'\u00AB', u'<', u'<', 1 },
                           Case { u'\u00BB', u'>', u'>', 1 }, Case { u'\u00BB', u'<', u'<', 0 },
                           Case { u'"', u'\'', u'.', 0 }, Case { u'm', u'r', u'n', 0 } })
        EXPECT_EQ(alpro_sol_is_double_shape(c.target, c.first, c.second), c.result) << char(c.target);
    uint16_t out[64];
    auto shapeOf = [](uint16_t c) -> uint16_t { return c == 'l' || c == 'I' ? 1 : c; };
    alproalt_sol2shape(reinterpret_cast<const uint16_t*>(u"Il"), out, shapeOf);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    // Shape form already: as it is.
    const uint16_t shaped[] = { 1, 'a', 0 };
    alproalt_sol2shape(shaped, out, shapeOf);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 'a');
    alproalt_sol2shape(nullptr, out, shapeOf);
    EXPECT_EQ(out[0], 0);
}

TEST(ShapeLibrary, AfterTheDecision)
{
    Library s = library();
    Bitmap b = draw(BOX);
    stt_alblob sol;
    std::memset(&sol, 0, sizeof sol);
    sol.count = 1;
    sol.text[0] = u'O';
    sol.item(stt_alblob::WEIGHT, 0) = 10;
    sol.width = int16_t(b.width);
    int key = -1, alt = -1;
    // Nothing learned yet: the decision's text is learned in the first page block.
    ASSERT_EQ(alprseek_after_decision(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, &sol, &key, &alt), 0);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(alt, -1);
    ASSERT_EQ(alpradap_after_decision(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, &sol, &key, &alt), 0);
    EXPECT_EQ(key, 600);
    EXPECT_EQ(al_network_size(nullptr, s.get(), 1), 1);
    // Another text for that prototype is not merged into it (no exchange after the decision): the
    // bitmap is stored once more beside it, outside the network.
    sol.text[0] = u'Q';
    key = 600;
    ASSERT_EQ(alpradap_after_decision(nullptr, s.get(), b.words.data(), b.rows, b.width, 0, &sol, &key, &alt), 0);
    EXPECT_EQ(key, 601);
    EXPECT_EQ(al_network_size(nullptr, s.get(), 1), 1);
    uint16_t text[64];
    uint8_t weight = 0;
    ASSERT_EQ(alproalt(nullptr, s.get(), 600, 0, text, &weight), 0);
    EXPECT_EQ(text[0], u'O');
    sol.text[0] = u'O';
    // A prototype learned as "0" with a second reading "O" counts for the text O, at its index.
    const int zero = learn(s.get(), TEE, u'0');
    stt_alblob two;
    std::memset(&two, 0, sizeof two);
    two.count = 2;
    two.text[0] = u'0', two.text[2] = u'O';
    two.item(stt_alblob::OFFSET, 1) = 2;
    two.item(stt_alblob::WEIGHT, 0) = 5, two.item(stt_alblob::WEIGHT, 1) = 9;
    int block = 0, index = 0;
    altxread(s.get(), zero, &block, &index);
    alsolulock(nullptr, s.get(), zero)[0] = 1;
    ASSERT_EQ(al_set_solution_in_prototype(nullptr, s.get(), block, index, &two), 0);
    Bitmap t = draw(TEE);
    ASSERT_EQ(alprseek_after_decision(nullptr, s.get(), t.words.data(), t.rows, t.width, 0, &sol, &key, &alt), 0);
    EXPECT_EQ(key, zero);
    EXPECT_EQ(alt, 1);
    sol.text[0] = u'Q';
    ASSERT_EQ(alprseek_after_decision(nullptr, s.get(), t.words.data(), t.rows, t.width, 0, &sol, &key, &alt), 0);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(alt, -1);
}

TEST(ShapeLibrary, StoringWithoutAdaptationWhenEveryBlockIsFull)
{
    Library s = library();
    Bitmap b = draw(BOX);
    stt_alblob sol;
    std::memset(&sol, 0, sizeof sol);
    stt_alkeys* k = keys(s.get());
    // Sixty-four blocks in use, the last one full.
    for (int n = 1; n < al::MAX_BLOCKS; ++n)
        ASSERT_EQ(al_fresh_block(nullptr, s.get(), n), 0);
    k->block_count = al::MAX_BLOCKS;
    int capacity = 0;
    alusmaxn(s.get(), al::MAX_BLOCKS - 1, &capacity);
    uint8_t* index = static_cast<uint8_t*>(aludlock(s->blocks[al::MAX_BLOCKS - 1], al::E_INDEX));
    index[2] = uint8_t(capacity), index[3] = uint8_t(capacity >> 8);
    Log log;
    int key = 5;
    EXPECT_EQ(vek_al_add_prototype_without_adaptation(&log.error, s.get(), b.words.data(), b.rows, b.width, 0, &sol,
                                                      &key),
              -1);
    EXPECT_EQ(key, -1);
    EXPECT_NE(log.text().find("Reached max number of prototype dictionaries."), std::string::npos);
}

TEST(ShapeFile, EmptyLibraryLayout)
{
    Library s = library();
    Stream f;
    ASSERT_EQ(save(s.get(), f), 0);
    ASSERT_EQ(f.bytes.size(), 191u);
    EXPECT_EQ(f.bytes[0], 0x42);
    EXPECT_EQ(f.bytes[3], 0x93);
    EXPECT_EQ(f.bytes[8], 12);
    const int sizes[12] = { 44, 16, 12, 1, 1, 1, 2, 2, 2, 2, 0, 0 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(f.bytes[size_t(12 + 8 * i + 4)], sizes[i]) << i;
    Library back = library();
    EXPECT_EQ(load(back.get(), f), 0);
}

TEST(ShapeFile, RoundTripKeepsWhatWasLearned)
{
    Library s = library();
    const int tee = learn(s.get(), TEE, u'T');
    const int box = learn(s.get(), BOX, u'O');
    ASSERT_GE(tee, 0);
    ASSERT_GE(box, 0);
    ASSERT_NE(tee, box);
    Stream f;
    ASSERT_EQ(save(s.get(), f), 0);

    Library back = library();
    ASSERT_EQ(load(back.get(), f), 0);
    EXPECT_EQ(load(back.get(), f), 1); // the block holds prototypes now: nothing read
    for (const auto& [picture, c, key] : { std::tuple { TEE, u'T', tee }, std::tuple { BOX, u'O', box } }) {
        Bitmap b = draw(picture);
        int found = -1;
        ASSERT_EQ(alprseek_s(nullptr, back.get(), b.words.data(), b.rows, b.width, 0, &found), 0);
        EXPECT_EQ(found, key);
        uint16_t text[64];
        uint8_t weight = 0;
        ASSERT_EQ(alproalt(nullptr, back.get(), found, 0, text, &weight), 0);
        EXPECT_EQ(text[0], c);
        EXPECT_EQ(weight, 20);
    }
}

TEST(ShapeFile, RefusedFiles)
{
    Library s = library();
    learn(s.get(), TEE, u'T');
    Stream good;
    ASSERT_EQ(save(s.get(), good), 0);

    struct Case {
        const char* name;
        void (*damage)(Stream&);
        const char* logged;
    };
    const Case cases[] = {
        { "other kind", [](Stream& f) { f.bytes[0] = 0x53, f.bytes[1] = 0x97, f.bytes[2] = 0x68, f.bytes[3] = 0x84; },
          "code : 577" },
        { "no entries", [](Stream& f) { f.bytes[8] = f.bytes[9] = f.bytes[10] = f.bytes[11] = 0; },
          "Cannot allocate memory." },
        { "huge directory", [](Stream& f) { f.bytes[11] = 0x7F; }, "Fail to read shape dictionary." },
        { "cannot open", [](Stream& f) { f.failOpen = true; }, "Fail to open shape dictionary." },
        { "larger capacity", [](Stream& f) { f.bytes[12 + 8 * 13 + 12] = 0xC4, f.bytes[12 + 8 * 13 + 13] = 0x09; },
          "code : 341" },
        { "more prototypes than capacity", [](Stream& f) {
             const size_t index = 12 + 8 * 13 + 44;
             f.bytes[index + 2] = 0xFF, f.bytes[index + 3] = 0x7F;
         }, "code : 649" },
        { "leaf past the store", [](Stream& f) {
             // The network's leaf array is the third block from the end.
             const size_t end = f.bytes.size();
             f.bytes[end - 8] = 9;
         }, "code : 477" },
    };
    for (const Case& c : cases) {
        Stream f = good;
        c.damage(f);
        Log log;
        Library back = library();
        EXPECT_EQ(load(back.get(), f, &log.error), -1) << c.name;
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << ": " << log.text();
        // Nothing half-read stays behind and the library learns on.
        int count = -1;
        alusnbpr(back.get(), 0, &count);
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_GE(learn(back.get(), BOX, u'O'), 0) << c.name;
    }
    // Every cut of a good file is refused the same way.
    for (size_t n = 0; n < good.bytes.size(); ++n) {
        Stream f = good;
        f.bytes.resize(n);
        Library back = library();
        ASSERT_EQ(load(back.get(), f), -1) << n;
        ASSERT_GE(learn(back.get(), BOX, u'O'), 0) << n;
    }
}

TEST(ShapeFile, ShortWritesFailTheSave)
{
    Library s = library();
    learn(s.get(), TEE, u'T');
    Stream full;
    ASSERT_EQ(save(s.get(), full), 0);
    for (long budget : { 0L, 12L, 200L, long(full.bytes.size()) - 1, long(full.bytes.size()) + 50 }) {
        Stream f;
        f.writeBudget = budget;
        Log log;
        EXPECT_EQ(alshsave(&log.error, open, close, write, rewind, s.get(), &f), -1) << budget;
        EXPECT_NE(log.text().find("Fail to write shape dictionary."), std::string::npos) << budget;
    }
}
