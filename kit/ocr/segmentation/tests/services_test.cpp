// Language detection through CLD2, the UTF-8 bound on what CLD2 is handed, the bidirectional
// order of mixed right-to-left and Latin lines, and the sub-engine paths while their engines are
// missing, specks dropped by the least line reader, and lines of specks and dots at the ends of
// lines left unread.
#include "masks.h"
#include "segment_pages.h"
#include "sg_base.h"
#include "sg_bitmaps.h"
#include "sg_blocks.h"
#include "sg_language.h"
#include "sg_segment.h"
#include "sg_subengines.h"
#include "vek_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using sgpage::Environment;

// The engine's language codes of the ten languages.
constexpr int ENGLISH = 1, GERMAN = 2, FRENCH = 3, SPANISH = 4, ITALIAN = 5, SWEDISH = 7, DUTCH = 10,
              PORTUGUESE = 11, POLISH = 20, RUSSIAN = 32;
constexpr int ALPHABET_LATIN = 1, ALPHABET_CYRILLIC = 3;

struct Paragraph {
    const char* name;
    int language;
    int alphabet;
    const char* text;
};

const Paragraph PARAGRAPHS[] = {
    {"english", ENGLISH, ALPHABET_LATIN,
     "The committee met on Tuesday morning to discuss the budget for next year. Several members argued that the "
     "library should stay open longer in the evening, while others preferred to spend the money on new books and "
     "better heating for the reading rooms during the winter months."},
    {"french", FRENCH, ALPHABET_LATIN,
     "Le comité s'est réuni mardi matin pour discuter du budget de l'année prochaine. Plusieurs membres ont "
     "soutenu que la bibliothèque devrait rester ouverte plus tard le soir, tandis que d'autres préféraient "
     "dépenser l'argent pour de nouveaux livres et un meilleur chauffage des salles de lecture pendant l'hiver."},
    {"german", GERMAN, ALPHABET_LATIN,
     "Der Ausschuss traf sich am Dienstagmorgen, um über den Haushalt des nächsten Jahres zu sprechen. Mehrere "
     "Mitglieder meinten, die Bibliothek solle abends länger geöffnet bleiben, während andere das Geld lieber für "
     "neue Bücher und eine bessere Heizung der Lesesäle während der Wintermonate ausgeben wollten."},
    {"spanish", SPANISH, ALPHABET_LATIN,
     "El comité se reunió el martes por la mañana para hablar del presupuesto del próximo año. Varios miembros "
     "sostuvieron que la biblioteca debería permanecer abierta hasta más tarde por la noche, mientras que otros "
     "preferían gastar el dinero en libros nuevos y en una mejor calefacción de las salas de lectura."},
    {"italian", ITALIAN, ALPHABET_LATIN,
     "Il comitato si è riunito martedì mattina per discutere il bilancio del prossimo anno. Diversi membri hanno "
     "sostenuto che la biblioteca dovrebbe restare aperta più a lungo la sera, mentre altri preferivano spendere i "
     "soldi per nuovi libri e per un riscaldamento migliore delle sale di lettura durante l'inverno."},
    {"portuguese", PORTUGUESE, ALPHABET_LATIN,
     "O comitê reuniu-se na terça-feira de manhã para discutir o orçamento do próximo ano. Vários membros "
     "defenderam que a biblioteca deveria ficar aberta até mais tarde à noite, enquanto outros preferiam gastar o "
     "dinheiro em livros novos e num aquecimento melhor das salas de leitura durante os meses de inverno."},
    {"dutch", DUTCH, ALPHABET_LATIN,
     "De commissie kwam dinsdagochtend bijeen om de begroting voor volgend jaar te bespreken. Verschillende leden "
     "vonden dat de bibliotheek 's avonds langer open moest blijven, terwijl anderen het geld liever wilden "
     "besteden aan nieuwe boeken en een betere verwarming van de leeszalen tijdens de wintermaanden."},
    {"swedish", SWEDISH, ALPHABET_LATIN,
     "Kommittén samlades på tisdagsmorgonen för att diskutera budgeten för nästa år. Flera ledamöter menade att "
     "biblioteket borde vara öppet längre på kvällarna, medan andra hellre ville lägga pengarna på nya böcker och "
     "bättre uppvärmning av läsesalarna under vintermånaderna."},
    {"polish", POLISH, ALPHABET_LATIN,
     "Komisja zebrała się we wtorek rano, aby omówić budżet na przyszły rok. Kilku członków twierdziło, że "
     "biblioteka powinna być otwarta dłużej wieczorem, podczas gdy inni woleli wydać pieniądze na nowe książki i "
     "lepsze ogrzewanie czytelni w miesiącach zimowych."},
    {"russian", RUSSIAN, ALPHABET_CYRILLIC,
     "Комитет собрался во вторник утром, чтобы обсудить бюджет на следующий год. Несколько членов утверждали, "
     "что библиотека должна работать вечером дольше, тогда как другие предпочитали потратить деньги на новые "
     "книги и лучшее отопление читальных залов в зимние месяцы."},
};

class Languages : public ::testing::TestWithParam<Paragraph> {};

TEST_P(Languages, ParagraphGetsItsLanguage)
{
    const Paragraph p = GetParam();
    Environment env;
    AutoLangResult result;
    EXPECT_EQ(vek_cld2_detect(env.get()->err(), p.alphabet, result, p.text), p.language);
    EXPECT_EQ(result.language1, p.language);
    EXPECT_GT(result.confidence1, 50);
}

INSTANTIATE_TEST_SUITE_P(Cld2, Languages, ::testing::ValuesIn(PARAGRAPHS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cld2, AlphabetPicksTheScriptOfBosnianAndSerbian)
{
    constexpr int CLD2_SERBIAN = 29, CLD2_BOSNIAN = 78, CLD2_HINDI = 35;
    EXPECT_EQ(vek_cld2_get_language(nullptr, CLD2_SERBIAN, ALPHABET_LATIN), 155);
    EXPECT_EQ(vek_cld2_get_language(nullptr, CLD2_SERBIAN, ALPHABET_CYRILLIC), 24);
    EXPECT_EQ(vek_cld2_get_language(nullptr, CLD2_BOSNIAN, ALPHABET_CYRILLIC), 167);
    EXPECT_EQ(vek_cld2_get_language(nullptr, CLD2_BOSNIAN, ALPHABET_LATIN), 166);
    EXPECT_EQ(vek_cld2_get_language(nullptr, CLD2_HINDI, ALPHABET_LATIN), 0);
}

TEST(Cld2, UnknownTextKeepsWhatAnEarlierPassFound)
{
    Environment env;
    AutoLangResult result;
    result.language1 = GERMAN, result.confidence1 = 90;
    EXPECT_EQ(vek_cld2_detect(env.get()->err(), ALPHABET_LATIN, result, "1234 5678 ... !!"), GERMAN);
    EXPECT_EQ(result.confidence1, 90);
}

// Only whole, valid UTF-8 within the bound reaches CLD2.
struct Utf8Case {
    const char* name;
    std::string text;
    size_t limit;
    size_t kept;
};

class Utf8Prefix : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Prefix, KeepsTheLongestValidPrefix)
{
    const Utf8Case c = GetParam();
    EXPECT_EQ(vek_utf8_valid_prefix(c.text, c.limit), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cld2, Utf8Prefix,
    ::testing::Values(Utf8Case{"ascii", "abc", 10, 3}, Utf8Case{"bound_cuts_ascii", "abcdef", 4, 4},
                      Utf8Case{"bound_inside_two_bytes", "a\xC3\xA9", 2, 1},
                      Utf8Case{"bound_inside_three_bytes", "\xE2\x82\xAC", 2, 0},
                      Utf8Case{"four_bytes", "\xF0\x9F\x98\x80z", 10, 5},
                      Utf8Case{"stray_continuation", "ab\x80" "cd", 10, 2},
                      Utf8Case{"overlong_two_bytes", "a\xC0\xAF", 10, 1},
                      Utf8Case{"overlong_three_bytes", "a\xE0\x80\xAF", 10, 1},
                      Utf8Case{"surrogate", "a\xED\xA0\x80", 10, 1},
                      Utf8Case{"beyond_unicode", "a\xF4\x90\x80\x80", 10, 1},
                      Utf8Case{"truncated_at_end", "ab\xE2\x82", 10, 2},
                      Utf8Case{"embedded_zero", std::string("a\0b", 3), 10, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cld2, InvalidOrHugeTextIsCutNotRejected)
{
    Environment env;
    AutoLangResult result;
    // French, then bytes that are not UTF-8 and would otherwise reach the detector.
    std::string text = PARAGRAPHS[1].text;
    text += "\xFF\xFE\xC0";
    text += std::string(1000, '\x80');
    EXPECT_EQ(vek_cld2_detect(env.get()->err(), ALPHABET_LATIN, result, text), FRENCH);
    std::string huge;
    while (huge.size() <= SG_CLD2_MAX_BYTES)
        huge += PARAGRAPHS[2].text;
    AutoLangResult second;
    EXPECT_EQ(vek_cld2_detect(env.get()->err(), ALPHABET_LATIN, second, huge), GERMAN);
}

// Lines as their blobs stand from left to right on the page in a right-to-left zone, and the
// order they are read in.
struct BidiCase {
    const char* name;
    std::u16string visual;
    std::u16string logical;
};

std::u16string read_in_order(const std::u16string& visual)
{
    std::vector<int> classes;
    for (char16_t c : visual) {
        const uint16_t text[2] = {uint16_t(c), 0};
        classes.push_back(vek_fo_bidi_type_basic(text));
    }
    const int n = int(visual.size());
    std::vector<int> order(static_cast<size_t>(n)), levels(static_cast<size_t>(n));
    constexpr int RIGHT_TO_LEFT_BASE = 1;
    if (vek_fo_bidi_basic(nullptr, 1, RIGHT_TO_LEFT_BASE, n, classes.data(), order.data(), levels.data()) != 0)
        return u"(failed)";
    std::u16string out;
    for (int i : order)
        out += visual[size_t(i)];
    return out;
}

class BidiOrder : public ::testing::TestWithParam<BidiCase> {};

TEST_P(BidiOrder, VisualLineIsReadInLogicalOrder)
{
    const BidiCase c = GetParam();
    EXPECT_EQ(read_in_order(c.visual), c.logical);
}

// Hebrew shalom (שלום), Arabic salam (سلام).
INSTANTIATE_TEST_SUITE_P(
    Bidi, BidiOrder,
    ::testing::Values(BidiCase{"hebrew_only", u"\u05DD\u05D5\u05DC\u05E9", u"\u05E9\u05DC\u05D5\u05DD"},
                      BidiCase{"latin_left_of_hebrew", u"abc \u05DD\u05D5\u05DC\u05E9", u"\u05E9\u05DC\u05D5\u05DD abc"},
                      BidiCase{"latin_inside_hebrew", u"\u05D1\u05D0 xyz \u05D3\u05D2",
                               u"\u05D2\u05D3 xyz \u05D0\u05D1"},
                      BidiCase{"arabic_with_number", u"42 \u0645\u0627\u0644\u0633", u"\u0633\u0644\u0627\u0645 42"},
                      BidiCase{"arabic_and_two_latin_words", u"ab cd \u0645\u0627\u0644\u0633",
                               u"\u0633\u0644\u0627\u0645 ab cd"},
                      BidiCase{"hebrew_arabic_latin", u"Qt \u0645\u0627\u0644\u0633 \u05DD\u05D5\u05DC\u05E9",
                               u"\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645 Qt"},
                      BidiCase{"latin_only", u"abc def", u"abc def"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bidi, RightToLeftTextIsRecognised)
{
    const uint16_t hebrew[] = {'a', 0x05D0, 0}, arabic[] = {0x0627, 0}, latin[] = {'a', 'b', '1', 0};
    EXPECT_EQ(vek_fo_bidi_rtl_basic(hebrew), 1);
    EXPECT_EQ(vek_fo_bidi_rtl_basic(arabic), 1);
    EXPECT_EQ(vek_fo_bidi_rtl_basic(latin), 0);
    EXPECT_EQ(vek_fo_bidi_rtl_basic(nullptr), 0);
    EXPECT_EQ(vek_fo_bidi_type_basic(nullptr), -1);
}

// While the recurrent engine and the Asian library are missing, their paths say so and fail.
TEST(SubEngines, MissingEnginesAreReportedNotAvailable)
{
    std::string messages;
    Environment env(&messages);
    std::vector<uint8_t> bitmap(4 * 32, 0);
    BlobList blobs;
    stt_segocr context;
    stt_segmset settings;
    stt_param param{&context, &settings, nullptr, 335};
    EXPECT_LT(vek_sg_arabicocr_line(env.get()->err(), &param, 0, blobs, bitmap.data(), 32, 1, 0, 32), 0);
    EXPECT_NE(messages.find(SG_RECURRENT_MISSING), std::string::npos) << messages;
    messages.clear();
    EXPECT_LT(vek_sg_asianocr_line(env.get()->err(), &param, 0, blobs, bitmap.data(), 32, 1, 0, 32, 0, 0, 300), 0);
    EXPECT_NE(messages.find("not available"), std::string::npos) << messages;
    EXPECT_EQ(blobs.first, -1);
}

// A line bitmap in the classifier's layout (32-bit little-endian words, the last word leftmost,
// each word's leftmost pixel in bit 31) with rectangles of ink.
struct LineBitmap {
    static constexpr int ROWS = 40, WORDS = 4;
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(ROWS) * WORDS * 4, 0);
    void ink(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int word = WORDS - 1 - x / 32, bit = 31 - x % 32;
                bits[size_t(y) * WORDS * 4 + size_t(4 * word + bit / 8)] |= uint8_t(1u << (bit % 8));
            }
    }
};

struct Piece {
    int x0, y0, x1, y1, gap;
};

int collect(void* context, int x0, int y0, int x1, int y1, int, const uint16_t*, int gap, int, int, uint8_t,
            uint8_t)
{
    static_cast<std::vector<Piece>*>(context)->push_back({x0, y0, x1, y1, gap});
    return 0;
}

TEST(LineReader, SpecksAreNotCharacters)
{
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> specks; // x0, y0, x1, y1
        size_t pieces;                          // with the two letters
    };
    // Two letters 10 wide and 20 tall on a line of 40 rows: up to 7 ink pixels is a speck.
    const Case cases[] = {
        {"one pixel between", {{{30, 20, 31, 21}}}, 2},
        {"seven pixels", {{{28, 20, 35, 21}}}, 2},
        {"eight pixels stay (a period)", {{{28, 28, 32, 30}}}, 3},
        {"one pixel over a letter", {{{14, 2, 15, 3}}}, 2},
        {"corner pair", {{{30, 20, 31, 21}}, {{31, 21, 32, 22}}}, 2},
    };
    for (const Case& c : cases) {
        LineBitmap line;
        line.ink(10, 10, 20, 30);
        line.ink(40, 10, 50, 30);
        for (const auto& s : c.specks)
            line.ink(s[0], s[1], s[2], s[3]);
        std::vector<Piece> found;
        ASSERT_EQ(vek_al_segocr_components(nullptr, collect, &found, nullptr, nullptr, nullptr, nullptr,
                                           line.bits.data(), LineBitmap::ROWS, LineBitmap::WORDS, 0, 128, 0, nullptr),
                  0)
            << c.name;
        ASSERT_EQ(found.size(), c.pieces) << c.name;
        // The letters keep their own boxes; the gap of a dropped speck goes to the next letter.
        EXPECT_EQ(found.front().y0, 10) << c.name;
        EXPECT_EQ(found.front().x0, 10) << c.name;
        if (c.pieces == 2) {
            EXPECT_EQ(found.back().gap, 20) << c.name;
        }
    }
}

} // namespace

namespace {

TEST(LineReader, AccentsAndDotsJoinTheirLetter)
{
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> marks; // x0, y0, x1, y1 of the pieces over the letter
        size_t pieces;
    };
    // A letter 12 wide and 16 tall (x 10..22, rows 14..30); marks of 3 x 3 pixels above it.
    const Case cases[] = {
        {"one dot (i)", {{{14, 8, 17, 11}}}, 1},
        {"two dots side by side (u umlaut)", {{{11, 8, 14, 11}}, {{18, 8, 21, 11}}}, 1},
        {"two dots and an accent", {{{11, 8, 14, 11}}, {{18, 8, 21, 11}}, {{14, 2, 18, 5}}}, 1},
        {"a dot beside the letter stays apart", {{{26, 27, 29, 30}}}, 2},
    };
    for (const Case& c : cases) {
        LineBitmap line;
        line.ink(10, 14, 22, 30);
        for (const auto& m : c.marks)
            line.ink(m[0], m[1], m[2], m[3]);
        std::vector<Piece> found;
        ASSERT_EQ(vek_al_segocr_components(nullptr, collect, &found, nullptr, nullptr, nullptr, nullptr,
                                           line.bits.data(), LineBitmap::ROWS, LineBitmap::WORDS, 0, 128, 0, nullptr),
                  0)
            << c.name;
        ASSERT_EQ(found.size(), c.pieces) << c.name;
        EXPECT_EQ(found.front().x0, 10) << c.name;
        EXPECT_EQ(found.front().y1, 30) << c.name;
    }
}

} // namespace

namespace {

// A classifier that reads a piece by its bitmap's height alone: the readings of each height,
// best first, as a table of the test.
struct FakeReadings {
    static inline std::vector<std::pair<int, std::u16string>> table; // height, readings
    static int read(const VekError*, stt_segocr*, const uint8_t*, uint8_t*, int rows, int, int, int* x0, int* x1, int* y0,
                    int* y1, int maximum, int* count, uint16_t* codes, uint8_t* weights)
    {
        *x0 = *x1 = *y0 = *y1 = 0;
        *count = 0;
        for (const auto& [height, readings] : table)
            if (height == rows)
                for (char16_t c : readings)
                    if (*count < maximum) {
                        codes[*count] = c;
                        weights[*count] = uint8_t(4 * *count);
                        ++*count;
                    }
        return 0;
    }
};

class FakeClassifier {
public:
    FakeClassifier() : saved_(vek_stages().aloneocr) { vek_stages().aloneocr = FakeReadings::read; }
    ~FakeClassifier() { vek_stages().aloneocr = saved_; }
    stt_segocr settings;
    stt_segocr* get()
    {
        settings.classifier = reinterpret_cast<stt_nn*>(this); // only asked whether there is one
        return &settings;
    }

private:
    decltype(VekStages::aloneocr) saved_;
};

std::u16string texts(const sblob& b)
{
    std::u16string t;
    for (int k = 0, at = 0; k < b.nb_alternatives; ++k) {
        for (; b.alternatives[at]; ++at)
            t += char16_t(b.alternatives[at]);
        ++at;
        t += u'|';
    }
    return t;
}

// Where each piece stands in the line chooses among the classifier's readings: a dash is never
// as tall as a small letter, a comma hangs below the base line where a period sits on it, a
// digit or capital stands as tall as the capitals; a small piece none of whose readings fits is
// read again at twice its size. Each blob keeps the readings that fit, the chosen one first.
TEST(LineReader, ReadingsChosenByTheirPlaceInTheLine)
{
    FakeClassifier classifier;
    // Base line at row 30, small letters 12 rows high, tall ones 18.
    FakeReadings::table = {
        {12, u"n"},   // the small letters the line is measured by
        {18, u"hb"},  // ascenders
        {11, u"_-e"}, // a small letter read best as flat marks
        {7, u".,"},   // a comma, hanging below the base line
        {4, u",."},   // a period on it
        {10, u"_"},   // a small letter nothing at its size reads
        {20, u"a0"},  // the same at twice its size
        {13, u"1o"},  // a round small letter read first as a digit
    };
    LineBitmap line;
    line.ink(2, 18, 12, 30);   // n
    line.ink(16, 12, 26, 30);  // h or b
    line.ink(30, 19, 40, 30);  // e
    line.ink(44, 27, 48, 34);  // ,
    line.ink(52, 18, 62, 30);  // n
    line.ink(66, 26, 70, 30);  // .
    line.ink(74, 20, 84, 30);  // a, read again larger
    line.ink(88, 17, 98, 30);  // o
    line.ink(102, 18, 112, 30); // n
    BlobList blobs;
    ASSERT_EQ(vek_sg_components_blobs(nullptr, classifier.get(), line.bits.data(), LineBitmap::ROWS, LineBitmap::WORDS, 0,
                                      128, blobs, nullptr),
              0);
    std::vector<std::u16string> got;
    for (int b = blobs.first; blobs.live(b); b = blobs.next(b))
        got.push_back(texts(blobs[b]));
    const std::vector<std::u16string> expected = {u"n|", u"h|b|", u"e|", u",|", u"n|", u".|", u"a|", u"o|", u"n|"};
    EXPECT_EQ(got, expected);
    // The readings' weights go with them.
    const sblob& tall = blobs[blobs.next(blobs.first)];
    EXPECT_EQ(tall.weight_ocr[0], 0);
    EXPECT_EQ(tall.weight_ocr[1], 4);

    // A bracket that does not reach below the base line is a letter; so is a guillemet as tall
    // as the small letters.
    FakeReadings::table.push_back({17, u"{t"});
    FakeReadings::table.push_back({14, u"«e"});
    LineBitmap second;
    second.ink(2, 18, 12, 30);  // n
    second.ink(16, 12, 26, 30); // h
    second.ink(30, 13, 36, 30); // t
    second.ink(40, 16, 50, 30); // e
    BlobList more;
    ASSERT_EQ(vek_sg_components_blobs(nullptr, classifier.get(), second.bits.data(), LineBitmap::ROWS, LineBitmap::WORDS,
                                      0, 128, more, nullptr),
              0);
    got.clear();
    for (int b = more.first; more.live(b); b = more.next(b))
        got.push_back(texts(more[b]));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"n|", u"h|b|", u"t|", u"e|"}));
    FakeReadings::table.clear();
}

} // namespace

// A line of one word justified by spacing its letters is one word; single letters or words apart
// by ordinary spaces are not taken for it.
TEST(Words, LettersSpreadOverALineAreOneWord)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> letters; // x0, x1 of each letter
        int threshold;
        bool one_word;
    };
    const std::vector<Case> cases = {
        {"fixed-pitch letters two cells apart", {{0, 30}, {86, 96}, {172, 200}, {258, 286}, {344, 372}, {430, 458}}, 32,
         true},
        {"proportional letters evenly spaced", {{0, 40}, {70, 80}, {110, 140}, {170, 196}, {226, 250}}, 20, true},
        {"four letters", {{0, 30}, {86, 96}, {172, 200}, {258, 286}}, 32, true},
        {"too few letters", {{0, 30}, {86, 96}, {172, 200}}, 32, false},
        {"a gap below the threshold", {{0, 30}, {86, 96}, {110, 140}, {196, 224}, {282, 310}, {368, 396}}, 32, false},
        {"words of a line, uneven", {{0, 120}, {150, 300}, {330, 360}, {420, 600}, {640, 700}}, 20, false},
    };
    for (const Case& c : cases) {
        BlobList blobs;
        std::vector<int> chain;
        for (size_t i = 0; i < c.letters.size(); ++i) {
            const int b = blobs.insert(blobs.last);
            ASSERT_GE(b, 0);
            blobs[b] = sblob{};
            blobs[b].rect.x0 = int16_t(c.letters[i].first), blobs[b].rect.x1 = int16_t(c.letters[i].second);
            blobs[b].rect.y0 = 0, blobs[b].rect.y1 = 40;
            blobs[b].spacing[0] = int16_t(i ? c.letters[i].first - c.letters[i - 1].second : 0);
            chain.push_back(b);
        }
        EXPECT_EQ(vek_sg_spread_letters(blobs, chain, c.threshold), c.one_word) << c.name;
    }
}

// The correction a pair of characters makes to the ink gap between them (subtracted before the
// gap is held against the break value; the previous character 32 rows high): a capital whose
// foot, bar or hook reaches to its advance's left edge, after a small letter, stands nearer than
// its stems, so the gap counts wider, as does a small j, whose hook reaches under the letter before;
// capitals among themselves keep the kerning pairs' rules.
TEST(Words, ACapitalReachingLeftAfterASmallLetterCountsAWiderGap)
{
    struct Case {
        char16_t previous, next;
        int correction;
    };
    const Case cases[] = {
        { u's', u'A', -4 }, { u'n', u'T', -4 }, { u'o', u'J', -4 },
        { u'S', u'A', 0 },  // a capital before it: a word in capitals
        { u's', u'B', 0 },  // a capital whose stem stands at its box's edge
        { u'A', u'T', 2 },  // a kerning pair of capitals keeps its rule
        { u'f', u'A', -2 }, // an f's own overhang rule
        { u'1', u'A', 0 },  // a digit
        { u'l', u'T', 0 },  // a stroke read l: as well a capital I (IT6481)
        { u'n', u'j', -4 }, { u't', u'j', -4 }, // a small j's hook reaches under the letter before
        { u'N', u'j', 0 },  // after a capital
        { u'1', u'j', 0 },  // after a digit
        { u'n', u'i', 0 },  // a letter of no hook
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_sg_dec_corr_dx(c.previous, c.next, 0, 32, 0, 44), c.correction)
            << char(c.previous) << char(c.next);
}

// In a fixed-pitch line (cells of 30 columns, break threshold 22), which neighbour blobs a word
// break parts: a break takes a cell, however narrow the marks beside it.
TEST(Words, AFixedPitchBreakTakesACell)
{
    struct Case {
        const char* name;
        std::pair<int, int> previous, next; // x0, x1
        bool split;
    };
    const Case cases[] = {
        {"two letters in neighbour cells", {3, 27}, {32, 57}, false},
        {"the two dots of '::' in neighbour cells", {12, 18}, {42, 48}, false},
        {"a period in the cell after a colon's", {12, 18}, {43, 47}, false},
        {"a space after a colon", {12, 18}, {63, 87}, true},
        {"a space between letters", {3, 27}, {63, 87}, true},
        {"letters run together over two cells, then a letter", {3, 57}, {62, 87}, false},
        {"letters run together over two cells, then a space", {3, 57}, {93, 117}, true},
    };
    constexpr int PITCH = 30, THRESHOLD = 22;
    for (const Case& c : cases) {
        sblob a{}, b{};
        a.rect.x0 = int16_t(c.previous.first), a.rect.x1 = int16_t(c.previous.second);
        b.rect.x0 = int16_t(c.next.first), b.rect.x1 = int16_t(c.next.second);
        a.rect.y1 = b.rect.y1 = 40;
        b.spacing[0] = int16_t(c.next.first - c.previous.second);
        EXPECT_EQ(vek_sg_fixed_pitch_break(a, b, PITCH, THRESHOLD), c.split) << c.name;
    }
}

// A line of blobs 40 rows high at (x, y0), a blob a span (the text's letters in turn, again from
// its first when the spans outnumber them), added after the list's last line; returns the line.
static int add_blob_line(LineList& lines, BlobList& blobs, int x, int y0, const std::vector<std::pair<int, int>>& spans,
    const std::u16string& text, int pitch = 0)
{
    constexpr int HEIGHT = 40;
    const int l = lines.insert(lines.last);
    lines[l] = line{};
    line& L = lines[l];
    L.rect = {int16_t(x + spans.front().first), int16_t(x + spans.back().second), int16_t(y0), int16_t(y0 + HEIGHT)};
    L.pitch = int16_t(pitch);
    L.next_in_parent = -1;
    int previous = -1;
    for (size_t i = 0; i < spans.size(); ++i) {
        const int b = blobs.insert(blobs.last);
        blobs[b] = sblob{};
        blobs[b].rect = {int16_t(x + spans[i].first), int16_t(x + spans[i].second), int16_t(y0), int16_t(y0 + HEIGHT)};
        blobs[b].spacing[0] = int16_t(i ? spans[i].first - spans[i - 1].second : 0);
        blobs[b].alternatives[0] = text[i % text.size()];
        blobs[b].next_in_line = -1;
        if (previous < 0)
            L.first_box = b;
        else
            blobs[previous].next_in_line = b;
        previous = b;
        ++L.nb_items;
    }
    return l;
}

namespace {

// A text zone for the words stage, the spacing told from the page, and the page's lists.
struct WordsZone {
    stt_segocr context{};
    stt_param param{};
    stt_zone zone{};
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;

    WordsZone()
    {
        constexpr int SPACING_AUTO = 2;
        context.spacing_mode = SPACING_AUTO;
        param.context = &context;
        zone.type = ZONE_TEXT;
    }
    WordsZone(const WordsZone&) = delete;
    WordsZone& operator=(const WordsZone&) = delete;
    int split_words() { return vek_sg_words(nullptr, &param, zone, cells, lines, words, blobs); }
};

// A long line's spans: 40 letters 24 columns wide in words of five, set proportionally (3 columns
// apart, 18 between words) or, given a pitch, one a cell (two cells between words).
std::vector<std::pair<int, int>> long_line_spans(int pitch = 0)
{
    std::vector<std::pair<int, int>> spans;
    for (int x = 0, i = 0; i < 40; ++i) {
        spans.emplace_back(x, x + 24);
        x += pitch ? (i % 5 == 4 ? 2 * pitch : pitch) : 24 + (i % 5 == 4 ? 18 : 3);
    }
    return spans;
}

} // namespace

// A short line (a table's cell: a figure and its unit) has too few characters to tell a pitch by,
// and a proportional face's digits share one advance: where the zoning fitted it a pitch, it is
// still set as the long lines beside it are. Among proportional lines its word space parts its
// words; among fixed-pitch lines (by the zoning's pitch or one their letters fit) the same gap
// is the blank of a cell.
TEST(Words, AShortLineIsSetAsTheLongLinesBesideIt)
{
    struct Case {
        const char* name;
        int longPitch;  // the zoning's pitch of the long line, 0 for none
        bool longGrid;  // the long line's letters one every 33 columns, as a fixed-pitch face sets them
        int shortWords; // the short line's words
    };
    const Case cases[] = {
        {"among proportional lines", 0, false, 2},
        {"among lines of the zoning's pitch", 33, false, 1},
        {"among lines that fit a pitch of their own", 0, true, 1},
    };
    constexpr int SHORT_PITCH = 33;
    // "37 °C" as a proportional face sets it: digits 5 apart, a word space of 21 before the degree sign.
    const std::vector<std::pair<int, int>> shortLine = {{940, 967}, {972, 998}, {1019, 1033}, {1038, 1071}};
    const std::u16string shortText = u"37\u00B0C";
    for (const Case& c : cases) {
        WordsZone z;
        const int first = add_blob_line(z.lines, z.blobs, 0, 0, long_line_spans(c.longGrid ? SHORT_PITCH : 0), u"abcde",
                                        c.longPitch);
        const int second = add_blob_line(z.lines, z.blobs, 0, 60, shortLine, shortText, SHORT_PITCH);
        z.lines[first].next_in_parent = second;
        z.zone.first_child = first;
        ASSERT_EQ(z.split_words(), 0) << c.name;
        EXPECT_EQ(int(sg::line_words(z.words, z.lines[second].leftmost_word()).size()), c.shortWords) << c.name;
    }
}

// A table's cell of a figure and its unit among proportional lines: the cell's few gaps give the
// break value nothing to measure, so a space before the unit wider than the figure's own gaps
// (half a digit's width, half as wide again as the others; two thirds of a digit beside a lone
// figure) parts the two, as a unit set close to its figure (400V) and a figure whose gaps are all
// that wide stay one word.
TEST(Words, AUnitSetApartFromItsFigureInACellIsAWordOfItsOwn)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::pair<int, int>> spans; // the cell's characters, 40 pixels high
        int words;
    };
    const Case cases[] = {
        {"a litre set apart", u"2.7l", {{0, 20}, {24, 29}, {33, 53}, {66, 74}}, 2},
        {"a figure's last digit", u"2.71", {{0, 20}, {24, 29}, {33, 53}, {57, 71}}, 1},
        {"volts set apart", u"400V", {{0, 20}, {24, 44}, {48, 68}, {82, 106}}, 2},
        {"volts set close", u"400V", {{0, 20}, {24, 44}, {48, 68}, {72, 96}}, 1},
        {"euros set apart", u"12,5\u20AC", {{0, 20}, {24, 44}, {47, 52}, {55, 75}, {89, 109}}, 2},
        {"a figure as widely spaced as its unit", u"400V", {{0, 20}, {29, 49}, {58, 78}, {91, 115}}, 1},
        {"a letter before the gap", u"ab1c", {{0, 20}, {24, 44}, {57, 77}, {81, 101}}, 1},
        {"a lone figure's unit set apart", u"5V", {{0, 17}, {30, 53}}, 2},
        {"a lone figure's unit at a letter's gap", u"5V", {{0, 17}, {25, 48}}, 1},
        {"a 1's side bearing", u"41kg", {{0, 20}, {24, 34}, {45, 65}, {69, 89}}, 1},
        {"a zero read as a round letter", u"20O0", {{0, 20}, {24, 44}, {56, 76}, {80, 100}}, 1},
    };
    for (const Case& c : cases) {
        WordsZone z;
        const int first = add_blob_line(z.lines, z.blobs, 0, 0, long_line_spans(), u"abcde");
        const int cell = add_blob_line(z.lines, z.blobs, 900, 60, c.spans, c.text);
        z.lines[first].next_in_parent = cell;
        z.zone.first_child = first;
        ASSERT_EQ(z.split_words(), 0) << c.name;
        EXPECT_EQ(int(sg::line_words(z.words, z.lines[cell].leftmost_word()).size()), c.words) << c.name;
    }
}

namespace {

struct Box {
    int x0, x1, y0, y1;
};

// `n` boxes of w x h standing on the bottom `y1`, the first at x, one every `pitch` (in eighths
// of a pixel, so that a pitch of 12.5 pixels steps 12 and 13 by turns).
std::vector<Box> row_of(int n, int x, int pitch8, int w, int h, int y1)
{
    std::vector<Box> row;
    for (int i = 0; i < n; ++i) {
        const int x0 = x + i * pitch8 / 8;
        row.push_back({x0, x0 + w, y1 - h, y1});
    }
    return row;
}

std::vector<Box> joined(std::initializer_list<std::vector<Box>> parts)
{
    std::vector<Box> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The boxes as one line's blobs in line order (gaps in spacing[0], readings `text` each), the
// line's chain returned.
std::vector<int> line_of(const std::vector<Box>& boxes, BlobList& blobs, const std::u16string& text = u"")
{
    std::vector<int> chain;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int b = blobs.insert(blobs.last);
        if (b < 0)
            return {};
        blobs[b] = sblob{};
        blobs[b].rect = {int16_t(boxes[i].x0), int16_t(boxes[i].x1), int16_t(boxes[i].y0), int16_t(boxes[i].y1)};
        blobs[b].spacing[0] = int16_t(i ? boxes[i].x0 - boxes[i - 1].x1 : boxes[i].x0);
        blobs[b].alternatives[0] = i < text.size() ? text[i] : u'\'';
        if (!chain.empty())
            blobs[chain.back()].next_in_line = b;
        chain.push_back(b);
    }
    return chain;
}

} // namespace

// Which gaps of a line lie inside a row of marks (a leader), whatever the marks were read as: four
// marks or more under half a letter's width, of one height, on one bottom and one pitch.
TEST(Words, TheGapsInsideARowOfMarksAreTold)
{
    constexpr int LETTER = 23; // the line's mean letter width
    const std::vector<Box> word = row_of(5, 0, 8 * 26, 22, 26, 100);
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        std::vector<int> inside; // the blobs whose gap before lies inside a row
    };
    const std::vector<Case> cases = {
        {"a leader of 3x6 dots on a pitch of 12.5 after a word", joined({word, row_of(8, 140, 100, 3, 6, 100)}),
         {6, 7, 8, 9, 10, 11, 12}},
        {"a leader of bold 7x6 dots, and its page number", joined({word, row_of(6, 140, 100, 7, 6, 100), word}),
         {6, 7, 8, 9, 10}},
        {"a dashed leader", row_of(6, 0, 8 * 14, 8, 2, 90), {1, 2, 3, 4, 5}},
        {"four dots are a row", row_of(4, 0, 100, 3, 3, 100), {1, 2, 3}},
        {"three dots (an ellipsis set wide) are none", row_of(3, 0, 100, 3, 3, 100), {}},
        {"letters are no marks", row_of(6, 0, 8 * 26, 22, 26, 100), {}},
        {"strokes as tall as letters (i, l) are no marks", row_of(6, 0, 8 * 8, 3, 34, 100), {}},
        {"marks stepping down are no row", {{0, 3, 94, 100}, {12, 15, 96, 102}, {24, 27, 98, 104}, {36, 39, 100, 106}, {48, 51, 102, 108}}, {}},
        {"marks of unlike heights (grain) are no row", {{0, 3, 94, 100}, {12, 15, 98, 100}, {24, 27, 90, 100}, {36, 39, 96, 100}, {48, 51, 99, 100}}, {}},
        {"marks at uneven steps (specks) are no row", {{0, 3, 94, 100}, {9, 12, 94, 100}, {30, 33, 94, 100}, {37, 40, 94, 100}, {60, 63, 94, 100}}, {}},
        {"a row broken by a letter is two rows of three, none",
         joined({row_of(3, 0, 100, 3, 6, 100), {{38, 60, 74, 100}}, row_of(3, 64, 100, 3, 6, 100)}), {}},
    };
    for (const Case& c : cases) {
        BlobList blobs;
        const std::vector<int> chain = line_of(c.boxes, blobs);
        ASSERT_EQ(chain.size(), c.boxes.size()) << c.name;
        std::vector<bool> expected(chain.size(), false);
        for (int i : c.inside)
            expected[size_t(i)] = true;
        EXPECT_EQ(vek_sg_mark_row_gaps(chain, blobs, LETTER), expected) << c.name;
    }
}

// A leader's dots read as quote marks hold a gap each, far more of them than the line's words
// hold letter gaps: the line's word break is the one it has when they are read as periods,
// between the letter gaps (4) and the word spaces (15 and more) of a 300-dpi line of 11-point type.
TEST(Words, ALeadersGapsDoNotSetTheLinesWordSpaces)
{
    const std::vector<Box> requis = row_of(6, 229, 8 * 26, 22, 26, 100);
    const std::vector<Box> price = row_of(3, 1100, 8 * 26, 22, 26, 100);
    struct Case {
        const char* name;
        std::vector<Box> boxes;
    };
    const std::vector<Case> cases = {
        {"a word, 60 dots, a price", joined({requis, row_of(60, 384, 100, 3, 6, 100), price})},
        {"a word, 30 bold dots, a price", joined({requis, row_of(30, 384, 8 * 25, 7, 6, 100), price})},
        {"two words, 40 dots, a price",
         joined({requis, row_of(6, 400, 8 * 26, 22, 26, 100), row_of(40, 570, 100, 3, 6, 100), price})},
    };
    const auto threshold = [](const std::vector<Box>& boxes, char16_t dot) {
        BlobList blobs;
        LineList lines;
        std::vector<int> chain = line_of(boxes, blobs);
        if (chain.size() != boxes.size())
            return -1;
        for (size_t i = 0; i < boxes.size(); ++i)
            blobs[chain[i]].alternatives[0] = boxes[i].x1 - boxes[i].x0 > 20 ? u'e' : dot;
        const int l = lines.insert(-2);
        if (l < 0)
            return -1;
        lines[l].first_box = chain.front();
        return vek_sg_find_break(300, lines, l, blobs);
    };
    for (const Case& c : cases) {
        const int periods = threshold(c.boxes, u'.'), quotes = threshold(c.boxes, u'\'');
        EXPECT_GT(periods, 4) << c.name;
        EXPECT_LT(periods, 15) << c.name;
        EXPECT_EQ(quotes, periods) << c.name;
    }
}

namespace {

// A text zone for the speck rules, filled line by line with boxes given as their width, ink
// pixels and rise over the line's bottom, 10 columns apart.
// A line's blobs as the links take them after the decision (one chain, a word mark on each
// blob: 1 where a word starts), and the marks a leader's pass leaves: a leader is a word of its
// own, a word's ellipsis stays in its word.
TEST(Links, AWordsOwnEllipsisIsNoLeader)
{
    struct Case {
        const char* name;
        std::u16string text; // a blob a character, 20 columns apart; a space puts 20 more
        std::string marks;   // the decision's word marks, then the ones expected (a blob each)
        std::string expected;
    };
    const Case cases[] = {
        { "an ellipsis in its word", u"so...or", "1000010", "1000010" },
        { "four periods in their word", u"so....or", "10000010", "10000010" },
        { "a leader in the word before it", u"so.....or", "100000010", "101000010" },
        { "an ellipsis the decision set apart", u"so...or", "1010010", "1010010" },
        { "an ellipsis whose later periods the decision set apart", u"so...or", "1001110", "1000010" },
        { "the same at the line's end", u"so...", "10011", "10000" },
        { "an ellipsis at a letter gap among word spaces", u"a b c so...", "11110000", "11110000" },
        { "an ellipsis after a word space", u"a b c so ...", "11110000", "11110100" },
        { "two periods at the line's end", u"so..", "1000", "1000" },
        { "a leader at the line's end", u"so......", "10000000", "10100000" },
        { "a leader alone", u"so..or", "101010", "101010" },
    };
    for (const Case& c : cases) {
        LineList lines;
        BlobList blobs;
        const int l = lines.insert(lines.last);
        lines[l] = line{};
        lines[l].break_value = 10;
        int previous = -1, x = -20;
        size_t mark = 0;
        for (size_t i = 0; i < c.text.size(); ++i) {
            x += 20;
            if (c.text[i] == u' ')
                continue;
            const int b = blobs.insert(blobs.last);
            ASSERT_GE(b, 0);
            blobs[b] = sblob{};
            const bool dot = c.text[i] == u'.';
            blobs[b].rect = { int16_t(x), int16_t(x + (dot ? 5 : 15)), int16_t(dot ? 35 : 0), 40 };
            blobs[b].alternatives[0] = c.text[i];
            blobs[b].word_mark = uint8_t(c.marks[mark++] - '0');
            blobs[b].right_in_word = -1;
            if (previous < 0)
                lines[l].leftmost_word() = b;
            else
                blobs[previous].right_in_word = b;
            previous = b;
        }
        lines[l].nb_items = 1;
        vek_sg_tab_leader(u'.', 0, lines, blobs);
        std::string marks;
        for (int b = lines[l].leftmost_word(); b >= 0; b = blobs[b].right_in_word)
            marks += char('0' + blobs[b].word_mark);
        EXPECT_EQ(marks, c.expected) << c.name;
    }
}

// A text zone of lines 40 rows apart (letters 30 rows high, 20 columns apart from the line's
// start) and a drop capital 70 columns wide given by its top and bottom rows, on the line the line
// building gave it; the zone's lines read back with a space before every word.
TEST(Links, ADropCapitalBeginsTheFirstLineBesideItAndItsRunOnWord)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> lines; // a line's letters; a space puts 20 more columns
        std::vector<int> starts;           // each line's first column
        int on, top, bottom;               // the capital's line (-1 none) and its rows
        char16_t capital;
        std::string expected;
    };
    const Case cases[] = {
        { "a capital set down to the first baseline goes up", { u"en Namen", u"entfernen", u"angegeben" },
          { 90, 90, 90 }, 1, 25, 110, u'D', "Den Namen|entfernen|angegeben" },
        { "a capital on its own line runs on", { u"he base", u"encoding", u"order" }, { 90, 90, 0 }, 0, 10, 70,
          u'T', "The base|encoding|order" },
        { "a capital topped under the first baseline", { u"ch habe", u"sorgfältig", u"Schlüssel" },
          { 90, 90, 90 }, 1, 45, 110, u'I', "Ich habe|sorgfältig|Schlüssel" },
        { "a capital that is a word of its own", { u"long time", u"ago there", u"was" }, { 110, 90, 0 }, 0, 10,
          70, u'A', "A long time|ago there|was" },
        { "a capital before a capital", { u"Namen hier", u"entfernen", u"x" }, { 90, 90, 0 }, 0, 10, 70, u'D',
          "D Namen hier|entfernen|x" },
        { "a line above at the zone's edge keeps its words", { u"heading", u"en Namen", u"entfernen" },
          { 0, 90, 90 }, 2, 65, 150, u'D', "heading|Den Namen|entfernen" },
        { "no capital", { u"he base", u"encoding" }, { 90, 90 }, -1, 0, 0, u'T', "he base|encoding" },
    };
    for (const Case& c : cases) {
        ZoneList zones;
        LineList lines;
        BlobList blobs;
        const int z = zones.insert(-2);
        zones[z] = stt_zone{};
        zones[z].type = ZONE_TEXT;
        std::vector<int> made;
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const int l = lines.insert(-2);
            lines[l] = line{};
            const int y = 40 * int(k);
            lines[l].rect = { int16_t(c.starts[k]), 1000, int16_t(y), int16_t(y + 30) };
            int previous = -1, x = c.starts[k] - 20;
            bool start = true;
            auto add = [&](char16_t ch, vek_rect r, uint16_t style) {
                const int b = blobs.insert(-2);
                blobs[b] = sblob{};
                blobs[b].rect = r, blobs[b].style = style, blobs[b].alternatives[0] = ch, blobs[b].line = l;
                blobs[b].word_mark = start ? 1 : 0, blobs[b].right_in_word = -1;
                start = false;
                if (previous < 0)
                    lines[l].leftmost_word() = b;
                else
                    blobs[previous].right_in_word = b;
                previous = b;
            };
            if (int(k) == c.on)
                add(c.capital, { 0, 70, int16_t(c.top), int16_t(c.bottom) }, BLOB_DROPCAP);
            start = true;
            for (char16_t ch : c.lines[k]) {
                x += 20;
                if (ch == u' ') {
                    start = true;
                    continue;
                }
                add(ch, { int16_t(x), int16_t(x + 15), int16_t(y), int16_t(y + 30) }, 0);
            }
            lines[l].nb_items = 1;
            if (made.empty())
                zones[z].first_child = l;
            else
                lines[made.back()].next_in_parent = l, lines[l].prev_in_parent = made.back();
            made.push_back(l);
        }
        vek_sg_seat_drop_capitals(zones, lines, blobs);
        std::string text;
        for (int l : made) {
            if (!text.empty())
                text += '|';
            std::u16string t;
            for (int b = lines[l].leftmost_word(); b >= 0; b = blobs[b].right_in_word) {
                if (blobs[b].word_mark == 1 && !t.empty())
                    t += u' ';
                t += char16_t(blobs[b].alternatives[0]);
            }
            for (char16_t ch : t)
                text += ch < 0x80 ? char(ch) : '?';
        }
        std::string expected;
        for (unsigned char ch : std::string(c.expected))
            if (ch < 0x80)
                expected += char(ch);
            else if ((ch & 0xC0) == 0xC0)
                expected += '?';
        EXPECT_EQ(text, expected) << c.name;
    }
}

struct SpeckZone {
    struct Piece {
        int width, ink, rise = 0;
    };
    ZoneList zones;
    LineList lines;
    BoxList boxes;
    CellList cells;
    stt_zone* Z = nullptr;
    int previous = -1;
    SpeckZone()
    {
        const int z = zones.insert(-2);
        Z = &zones[z];
        *Z = stt_zone{};
        Z->type = ZONE_TEXT;
    }
    int add_line(const std::vector<Piece>& pieces)
    {
        const int l = lines.insert(-2);
        lines[l] = line{};
        int last = -1, x = 0;
        for (const Piece& p : pieces) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_box{};
            boxes[b].stats[2] = p.ink, boxes[b].line = l;
            boxes[b].rect = {int16_t(x), int16_t(x + p.width), int16_t(30 * l - p.rise), int16_t(30 * l + 20 - p.rise)};
            x += p.width + 10;
            if (last < 0)
                lines[l].first_box = b;
            else
                boxes[last].next_in_line = b;
            lines[l].last_box = last = b;
        }
        if (previous < 0)
            Z->first_child = l;
        else
            lines[previous].next_in_parent = l, lines[l].prev_in_parent = previous;
        previous = l;
        ++Z->nb_lines;
        return l;
    }
    // A line of boxes where they are given, of the given ink; its rectangle holds them.
    struct Placed {
        vek_rect rect;
        int ink;
    };
    int add_boxes(const std::vector<Placed>& placed)
    {
        const int l = add_line(std::vector<int> {});
        int last = -1;
        for (const Placed& p : placed) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_box {};
            boxes[b].rect = p.rect, boxes[b].stats[2] = p.ink, boxes[b].line = l;
            if (last < 0)
                lines[l].first_box = b, lines[l].rect = p.rect;
            else
                boxes[last].next_in_line = b;
            lines[l].last_box = last = b;
            vek_rect& r = lines[l].rect;
            r.x0 = std::min(r.x0, p.rect.x0), r.x1 = std::max(r.x1, p.rect.x1);
            r.y0 = std::min(r.y0, p.rect.y0), r.y1 = std::max(r.y1, p.rect.y1);
        }
        return l;
    }
    std::vector<int> chain(int l) const
    {
        std::vector<int> out;
        for (int b = lines[l].first_box; boxes.live(b) && out.size() <= size_t(boxes.slots());
             b = boxes[b].next_in_line)
            out.push_back(b);
        return out;
    }
    // Boxes of letter width 10 and the given ink.
    int add_line(const std::vector<int>& ink)
    {
        std::vector<Piece> pieces;
        for (int i : ink)
            pieces.push_back({10, i});
        return add_line(pieces);
    }
};

// A text zone of lines given as the ink of their boxes, with one body line of letters of 120 ink
// pixels for the page's letter size; which of the lines keep their boxes.
TEST(SpeckLines, LinesOfDotsFarSmallerThanThePagesLettersGiveNoCharacters)
{
    struct Case {
        const char* name;
        std::vector<int> ink; // each box's ink pixels
        bool kept;
    };
    const Case cases[] = {
        {"dots of grain", {4, 9, 6, 12, 3, 20, 5}, false},
        {"a clump among dots", {50, 6, 8, 4, 10}, false},
        {"small print, 2/3 of the body's size", {55, 60, 40, 70, 52, 48}, true},
        {"one letter among dots", {120, 6, 8, 5, 7, 9, 4, 6, 8, 5}, true},
        {"a line of periods", {10, 10, 10, 10}, false},
        {"a dash and two words", {30, 110, 130, 90, 100, 120}, true},
    };
    constexpr int BODY_BOXES = 40, BODY_INK = 120;
    SpeckZone zone;
    LineList& lines = zone.lines;
    BoxList& boxes = zone.boxes;
    CellList& cells = zone.cells;
    stt_zone& Z = *zone.Z;
    auto add_line = [&](const std::vector<int>& ink) { return zone.add_line(ink); };
    add_line(std::vector<int>(BODY_BOXES, BODY_INK));
    std::vector<int> numbers;
    for (const Case& c : cases)
        numbers.push_back(add_line(c.ink));
    const int dropped = vek_sg_zone_drop_speck_lines(Z, cells, lines, boxes);
    int expected = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[numbers[i]].first_box >= 0, cases[i].kept) << cases[i].name;
        expected += cases[i].kept ? 0 : 1;
    }
    EXPECT_EQ(dropped, expected);
    EXPECT_GE(lines[Z.first_child].first_box, 0) << "the body line";
    EXPECT_EQ(Z.nb_lines, int(std::size(cases)) + 1) << "lines stay in the zone until their reading";
}

// Grain gathered into a line lies at any height; marks of type sit on one row. With the page's
// letters of 120 ink pixels and 20 rows, which lines of a clump of half a letter among dots keep
// their boxes.
TEST(SpeckLines, GrainAtAnyHeightIsALineOfSpecksEvenWithAClumpAmongIt)
{
    using Piece = SpeckZone::Piece;
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool kept;
    };
    const Case cases[] = {
        {"a clump among grain at any height", {{10, 60, 0}, {3, 5, 12}, {3, 4, 2}, {3, 6, 15}, {3, 4, 0}}, false},
        {"a mark of half a letter before dots on its row", {{10, 60, 0}, {3, 5, 0}, {3, 4, 0}, {3, 6, 1}, {3, 4, 0}}, true},
        {"a clump and one dot above it", {{10, 60, 0}, {3, 5, 12}}, true},
        {"a letter among grain at any height", {{10, 120, 0}, {3, 5, 12}, {3, 4, 2}, {3, 6, 15}, {3, 4, 0}}, true},
    };
    constexpr int BODY_BOXES = 40, BODY_INK = 120;
    SpeckZone zone;
    zone.add_line(std::vector<int>(BODY_BOXES, BODY_INK));
    std::vector<int> numbers;
    for (const Case& c : cases)
        numbers.push_back(zone.add_line(c.pieces));
    vek_sg_zone_drop_speck_lines(*zone.Z, zone.cells, zone.lines, zone.boxes);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(zone.lines[numbers[i]].first_box >= 0, cases[i].kept) << cases[i].name;
}

// A page of big letters (a heading of 40 boxes of 2000 ink pixels, 60 rows) over a line of small
// letters of a tenth of their ink: print stands on a baseline in letters of two heights, its tall
// letters rising over the small ones; grain, like marks and tips cut flat do not. Which lines keep
// their boxes.
TEST(SpeckLines, SmallPrintUnderBigLettersIsNoLineOfSpecks)
{
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> letters; // height, ink, sink below the baseline
        bool kept;
    };
    const std::vector<std::array<int, 3>> words = {{6, 14, 0}, {9, 20, 0}, {6, 15, 0}, {6, 13, 0}, {9, 21, 3},
                                                   {6, 14, 0}, {9, 19, 0}, {6, 12, 0}, {6, 16, 0}, {6, 14, 0}};
    std::vector<std::array<int, 3>> one_height, scattered, short_word, cut_flat, crumbs;
    for (size_t i = 0; i < words.size(); ++i) {
        crumbs.push_back(words[i]);
        crumbs.push_back({1, 1, 0}); // a blurred page's crumb beside the letter's corner
        one_height.push_back({4, 10, 0});
        cut_flat.push_back({words[i][0], words[i][1], words[i][0] - 6});
        scattered.push_back({words[i][0], words[i][1], int(i * 7 % 5) * 3 - 6});
    }
    short_word.assign(words.begin(), words.begin() + 3);
    const Case cases[] = {
        {"small print: small and tall letters on a baseline", words, true},
        {"like marks on a row, one height", one_height, false},
        {"grain of two sizes at any height", scattered, false},
        {"three small letters", short_word, false},
        {"tips of the line above, cut flat by the picture's edge", cut_flat, false},
        {"small print among a blurred page's crumbs", crumbs, true},
    };
    SpeckZone zone;
    std::vector<SpeckZone::Placed> heading;
    for (int i = 0; i < 40; ++i)
        heading.push_back({{int16_t(50 * i), int16_t(50 * i + 45), 0, 60}, 2000});
    zone.add_boxes(heading);
    std::vector<int> numbers;
    int top = 100;
    for (const Case& c : cases) {
        std::vector<SpeckZone::Placed> row;
        int x = 0;
        for (const auto& [height, ink, sink] : c.letters) {
            const int base = top + 10 + sink;
            const int width = height > 1 ? 5 : 1;
            row.push_back({{int16_t(x), int16_t(x + width), int16_t(base - height), int16_t(base)}, ink});
            x += 7;
        }
        numbers.push_back(zone.add_boxes(row));
        top += 30;
    }
    vek_sg_zone_drop_speck_lines(*zone.Z, zone.cells, zone.lines, zone.boxes);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(zone.lines[numbers[i]].first_box >= 0, cases[i].kept) << cases[i].name;
    EXPECT_GE(zone.lines[zone.Z->first_child].first_box, 0) << "the heading";
}

TEST(SpeckLines, APageOfNoLineBoxesIsLeftAlone)
{
    ZoneList zones;
    LineList lines;
    BoxList boxes;
    CellList cells;
    const int z = zones.insert(-2);
    stt_zone& Z = zones[z];
    Z = stt_zone{};
    Z.type = ZONE_TEXT;
    EXPECT_EQ(vek_sg_zone_drop_speck_lines(Z, cells, lines, boxes), 0);
}

} // namespace

namespace {

// One line of two words of letters (120 ink pixels, 20 rows tall, 12 wide, 2 apart, 10 between the
// words) with boxes before and after them: which boxes stay in the line's chain.
TEST(SpeckLines, DotsStandingApartAtALinesEndsLeaveIt)
{
    struct Extra {
        int gap; // from the box beside it toward the line's words (minus its width: over it)
        int ink;
        int rise = 0; // over the row of the dots
    };
    struct Case {
        const char* name;
        std::vector<Extra> before, after; // outward from the words
        int kept_before, kept_after;
    };
    const Case cases[] = {
        {"a period after its word", {}, {{2, 10}}, 0, 1},
        {"grain far after the text", {}, {{30, 6}, {14, 5}}, 0, 0},
        {"a period, then grain", {}, {{2, 10}, {25, 6}, {9, 4}}, 0, 1},
        {"grain before the text", {{30, 6}, {20, 8}}, {}, 0, 0},
        {"an opening quote mark", {{2, 14}}, {}, 1, 0},
        {"a colon after a space", {}, {{10, 24}}, 0, 1},
        {"a colon's two dots after a wide space", {}, {{24, 6}, {-3, 6}}, 0, 2},
        {"a period in its monospace cell", {}, {{12, 10}}, 0, 1},
        {"letters only", {}, {}, 0, 0},
        {"grain at any height with a clump, far after the text", {}, {{45, 6}, {4, 40, 8}, {4, 5, 2}}, 0, 0},
        {"grain as large as a period at any height, far before the text", {{45, 20}, {14, 20, 6}, {10, 20}}, {}, 0, 0},
        {"a comma with grain beside it after a wide space", {}, {{30, 30}, {4, 6, 8}, {4, 5, 2}}, 0, 3},
        {"a pair of marks at two heights, before the text", {{30, 20}, {14, 20, 6}}, {}, 2, 0},
        {"a lone bullet before the text", {{30, 50, 8}}, {}, 1, 0},
        {"two dashes on one row after a wide space", {}, {{30, 30}, {4, 30}}, 0, 2},
        {"grain spread in pieces a letter's height apart, far after the text", {},
         {{45, 20}, {25, 40}, {25, 20}, {4, 3}}, 0, 0},
        {"a clump among specks on one row, far after the text", {}, {{60, 50}, {4, 5}, {4, 5}, {4, 5}}, 0, 0},
        {"specks in pieces, then a mark of a letter's ink", {}, {{45, 20}, {25, 20}, {25, 100}}, 0, 3},
        {"three marks of a letter's ink on one row, far after the text", {}, {{60, 40}, {4, 40}, {4, 40}}, 0, 3},
        {"grain spread in pieces, far before the text", {{45, 20}, {25, 40}, {25, 20}, {4, 3}}, {}, 0, 0},
        {"an ellipsis of like dots in monospace cells, far after the text", {}, {{45, 20}, {25, 22}, {25, 20}}, 0, 3},
    };
    for (const Case& c : cases) {
        LineList lines;
        BoxList boxes;
        CellList cells;
        ZoneList zones;
        const int z = zones.insert(-2);
        stt_zone& Z = zones[z];
        Z = stt_zone{};
        Z.type = ZONE_TEXT;
        const int l = lines.insert(-2);
        lines[l] = line{};
        Z.first_child = l, Z.nb_lines = 1;
        struct Placed {
            int x0, width, ink, rise;
        };
        std::vector<Placed> placed;
        constexpr int LETTER_INK = 120, LETTER_WIDTH = 12, DOT_WIDTH = 3;
        int x = 200;
        for (const Extra& e : c.before) {
            x -= e.gap + DOT_WIDTH;
            placed.insert(placed.begin(), {x, DOT_WIDTH, e.ink, e.rise});
        }
        x = 200;
        for (int word = 0; word < 2; ++word) {
            for (int k = 0; k < 5; ++k, x += LETTER_WIDTH + 2)
                placed.push_back({x, LETTER_WIDTH, LETTER_INK, 0});
            x += 8;
        }
        x -= 10;
        for (const Extra& e : c.after) {
            x += e.gap;
            placed.push_back({x, DOT_WIDTH, e.ink, e.rise});
            x += DOT_WIDTH;
        }
        int last = -1;
        std::vector<int> ids;
        for (const Placed& p : placed) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_box{};
            boxes[b].stats[2] = p.ink, boxes[b].line = l;
            const bool dot = p.width == DOT_WIDTH;
            boxes[b].rect = {int16_t(p.x0), int16_t(p.x0 + p.width), int16_t(dot ? 36 - p.rise : 20),
                             int16_t(dot ? 39 - p.rise : 40)};
            if (last < 0)
                lines[l].first_box = b;
            else
                boxes[last].next_in_line = b;
            lines[l].last_box = last = b;
            ids.push_back(b);
        }
        vek_sg_line_drop_end_dots(Z, cells, lines, boxes);
        std::vector<int> chain;
        for (int b = lines[l].first_box; boxes.live(b) && chain.size() <= ids.size(); b = boxes[b].next_in_line)
            chain.push_back(b);
        const size_t first = c.before.size() - size_t(c.kept_before);
        const std::vector<int> expected(ids.begin() + std::ptrdiff_t(first),
                                        ids.begin() + std::ptrdiff_t(c.before.size() + 10 + size_t(c.kept_after)));
        EXPECT_EQ(chain, expected) << c.name;
        EXPECT_EQ(lines[l].last_box, expected.back()) << c.name;
    }
}

} // namespace

namespace {

// A heavy print's word ("INCREMENT."): letters run together into wide boxes, a one-pixel speck
// left in a blotted counter near the start of the last one, and the period right after it. The
// period follows its letters closely, however far the speck is; grain far after the text goes.
TEST(SpeckLines, APeriodAfterABlottedWordWithASpeckInsideItStays)
{
    const struct {
        const char* name;
        bool grain_after;
    } cases[] = {{"the period alone", false}, {"grain far after the period", true}};
    for (const auto& c : cases) {
        ZoneList zones;
        LineList lines;
        BoxList boxes;
        CellList cells;
        const int z = zones.insert(-2);
        stt_zone& Z = zones[z];
        Z = stt_zone{};
        Z.type = ZONE_TEXT;
        const int l = lines.insert(-2);
        lines[l] = line{};
        Z.first_child = l, Z.nb_lines = 1;
        struct Box {
            int x0, x1, y0, y1, ink;
        };
        std::vector<Box> placed = {{0, 60, 0, 40, 1260}, {61, 95, 0, 40, 640}, {96, 166, 0, 40, 1710},
                                   {168, 215, 0, 39, 1135}, {216, 250, 0, 39, 840}, {252, 326, 0, 40, 1460},
                                   {255, 256, 15, 16, 1}, {322, 331, 31, 40, 68}};
        const size_t kept = placed.size();
        if (c.grain_after)
            placed.insert(placed.end(), {{420, 422, 10, 12, 3}, {424, 426, 30, 32, 2}, {460, 461, 20, 21, 1}});
        std::vector<int> ids;
        int last = -1;
        for (const Box& p : placed) {
            const int b = boxes.insert(-2);
            boxes[b] = stt_box{};
            boxes[b].stats[2] = p.ink, boxes[b].line = l;
            boxes[b].rect = {int16_t(p.x0), int16_t(p.x1), int16_t(p.y0), int16_t(p.y1)};
            if (last < 0)
                lines[l].first_box = b;
            else
                boxes[last].next_in_line = b;
            lines[l].last_box = last = b;
            ids.push_back(b);
        }
        vek_sg_line_drop_end_dots(Z, cells, lines, boxes);
        std::vector<int> chain;
        for (int b = lines[l].first_box; boxes.live(b) && chain.size() <= ids.size(); b = boxes[b].next_in_line)
            chain.push_back(b);
        EXPECT_EQ(chain, std::vector<int>(ids.begin(), ids.begin() + std::ptrdiff_t(kept))) << c.name;
    }
}

// Heavy ink runs a page's letters together into boxes of whole words: a letter's ink is still a
// letter's, so a line of figures ("4,7") under such words is text.
TEST(SpeckLines, LettersRunTogetherStillMeasureAsLetters)
{
    SpeckZone zone;
    auto add_line = [&](const std::vector<SpeckZone::Piece>& pieces, int) { return zone.add_line(pieces); };
    // Words of three to five letters run together: 20 rows tall, 12 columns and 120 ink pixels a letter.
    int l = -1;
    for (int row = 0; row < 8; ++row)
        l = add_line({{36, 360}, {60, 600}, {48, 480}, {60, 600}}, l);
    const int figures = add_line({{12, 110}, {3, 10}, {12, 110}}, l);
    EXPECT_EQ(vek_sg_zone_drop_speck_lines(*zone.Z, zone.cells, zone.lines, zone.boxes), 0);
    EXPECT_GE(zone.lines[figures].first_box, 0);
}

} // namespace

namespace
{

// A body line of letters (20 rows tall, 10 wide, 120 ink pixels, rows 100 to 120) and a line of
// marks near it: which mark lines give their boxes to the body line.
TEST(MarkLines, MarksOverOrUnderALinesLettersJoinThatLine)
{
    struct Case {
        const char* name;
        std::vector<SpeckZone::Placed> marks;
        bool joined;
    };
    const Case cases[] = {
        { "a bold breve over a letter, touching it", { { { 42, 50, 92, 100 }, 100 } }, true },
        { "the two dots of a diaeresis just over a letter", { { { 41, 44, 94, 97 }, 9 }, { { 46, 49, 94, 97 }, 9 } },
            true },
        { "a cedilla under a letter", { { { 63, 67, 121, 126 }, 20 } }, true },
        { "an ellipsis a line's spacing under the letters",
            { { { 40, 43, 146, 149 }, 9 }, { { 46, 49, 146, 149 }, 9 } }, false },
        { "asterisks a line's spacing over the letters", { { { 40, 50, 60, 70 }, 60 }, { { 60, 70, 60, 70 }, 60 } },
            false },
        { "a mark beside the letters, over none of them", { { { 412, 420, 92, 100 }, 60 } }, false },
        { "a letter-tall piece is no mark", { { { 42, 50, 84, 100 }, 100 } }, false },
        { "one mark over a letter, one far from any", { { { 42, 50, 92, 100 }, 60 }, { { 44, 50, 40, 48 }, 60 } },
            false },
    };
    constexpr int LETTERS = 20, LETTER_STEP = 20, LETTER_WIDTH = 10, LETTER_INK = 120;
    std::vector<SpeckZone::Placed> letters;
    for (int k = 0; k < LETTERS; ++k)
        letters.push_back(
            { { int16_t(k * LETTER_STEP), int16_t(k * LETTER_STEP + LETTER_WIDTH), 100, 120 }, LETTER_INK });
    for (const Case& c : cases) {
        SpeckZone zone;
        const int body = zone.add_boxes(letters);
        const int marks = zone.add_boxes(c.marks);
        const std::vector<int> own = zone.chain(marks);
        std::vector<int> expected = zone.chain(body);
        EXPECT_EQ(vek_sg_zone_join_mark_lines(*zone.Z, zone.cells, zone.lines, zone.boxes), c.joined ? 1 : 0) << c.name;
        if (c.joined) {
            expected.insert(expected.end(), own.begin(), own.end());
            std::sort(expected.begin(), expected.end(), [&](int a, int b) {
                return std::pair(zone.boxes[a].rect.x0, a) < std::pair(zone.boxes[b].rect.x0, b);
            });
        }
        EXPECT_EQ(zone.chain(body), expected) << c.name;
        EXPECT_EQ(zone.lines[marks].first_box < 0, c.joined) << c.name;
        for (int b : own)
            EXPECT_EQ(zone.boxes[b].line, c.joined ? body : marks) << c.name;
        const vek_rect& r = zone.lines[body].rect;
        EXPECT_EQ(r.y0 <= zone.boxes[own.front()].rect.y0 && r.y1 >= zone.boxes[own.front()].rect.y1, c.joined)
            << c.name << ": the line's rectangle takes in its marks";
    }
}

// Two lines of letters set close (rows 100 to 120 and 128 to 148): a mark between them goes to the
// nearer one, an accent down to the lower line's letters, a cedilla up to the upper's.
TEST(MarkLines, AMarkBetweenTwoLinesSetCloseJoinsTheNearerOne)
{
    struct Case {
        const char* name;
        int16_t y0, y1;
        bool lower;
    };
    const Case cases[] = {
        { "an accent nearer the lower line", 123, 127, true },
        { "a cedilla nearer the upper line", 121, 124, false },
    };
    std::vector<SpeckZone::Placed> top, bottom;
    for (int16_t x = 0; x < 200; x += 20) {
        top.push_back({ { x, int16_t(x + 10), 100, 120 }, 120 });
        bottom.push_back({ { x, int16_t(x + 10), 128, 148 }, 120 });
    }
    for (const Case& c : cases) {
        SpeckZone zone;
        const int upper = zone.add_boxes(top);
        const int lower = zone.add_boxes(bottom);
        const int marks = zone.add_boxes({ { { 42, 50, c.y0, c.y1 }, 30 } });
        const int mark = zone.lines[marks].first_box;
        EXPECT_EQ(vek_sg_zone_join_mark_lines(*zone.Z, zone.cells, zone.lines, zone.boxes), 1) << c.name;
        EXPECT_EQ(zone.boxes[mark].line, c.lower ? lower : upper) << c.name;
    }
}

// Two lines (letters 20 rows tall on rows 100 to 120 and 140 to 160, 10 wide every 20 columns;
// the upper one from column 100 to 290): a mark at an end of the upper line, apart from its
// letters, over a letter of the lower one goes to the lower line.
TEST(MarkLines, AMarkSetApartAtALinesEndOverTheNextLinesLetterGoesToIt)
{
    struct Case {
        const char* name;
        vek_rect mark;
        int ink;
        bool given;
    };
    const Case cases[] = {
        { "a capital's accent past the line's end", { 340, 348, 128, 136 }, 30, true },
        { "an accent before the line's start", { 40, 48, 128, 136 }, 30, true },
        { "a period just after the last letter", { 293, 297, 116, 120 }, 12, false },
        { "a mark set apart over no letter near it", { 340, 348, 100, 106 }, 30, false },
        { "a letter-tall box is no mark", { 340, 350, 100, 120 }, 120, false },
        { "a mark over the line's own letter", { 282, 288, 92, 98 }, 30, false },
    };
    std::vector<SpeckZone::Placed> top, bottom;
    for (int16_t x = 100; x < 300; x += 20)
        top.push_back({ { x, int16_t(x + 10), 100, 120 }, 120 });
    for (int16_t x = 0; x < 400; x += 20)
        bottom.push_back({ { x, int16_t(x + 10), 140, 160 }, 120 });
    for (const Case& c : cases) {
        std::vector<SpeckZone::Placed> upperBoxes = top;
        const SpeckZone::Placed mark { c.mark, c.ink };
        if (c.mark.x0 < 100)
            upperBoxes.insert(upperBoxes.begin(), mark);
        else
            upperBoxes.push_back(mark);
        SpeckZone zone;
        const int upper = zone.add_boxes(upperBoxes);
        const int lower = zone.add_boxes(bottom);
        const std::vector<int> chain = zone.chain(upper);
        const int m = c.mark.x0 < 100 ? chain.front() : chain.back();
        EXPECT_EQ(vek_sg_zone_join_mark_lines(*zone.Z, zone.cells, zone.lines, zone.boxes), 0) << c.name;
        EXPECT_EQ(zone.boxes[m].line, c.given ? lower : upper) << c.name;
        const std::vector<int> after = zone.chain(upper), below = zone.chain(lower);
        EXPECT_EQ(std::count(after.begin(), after.end(), m), c.given ? 0 : 1) << c.name;
        EXPECT_EQ(std::count(below.begin(), below.end(), m), c.given ? 1 : 0) << c.name;
        EXPECT_EQ(after.size(), c.given ? top.size() : top.size() + 1) << c.name;
        const vek_rect& r = zone.lines[upper].rect;
        EXPECT_EQ(r.x0 <= c.mark.x0 && r.x1 >= c.mark.x1, !c.given) << c.name << ": the line's rectangle";
    }
}

// The same two lines: a mark the zoning gave to the lower line whose head stands over the upper
// line's base line and its tail under it, just past the upper line's last letter, is that line's
// comma and goes back to it; an accent under that base line and a mark far past the line's end or
// over its last letter stay.
TEST(MarkLines, ACommaAtALinesEndGivenToTheNextLineGoesBack)
{
    struct Case {
        const char* name;
        vek_rect mark;
        bool back;
    };
    const Case cases[] = {
        { "a comma just past the last letter", { 293, 297, 116, 125 }, true },
        { "an accent past the end under the base line", { 293, 299, 122, 127 }, false },
        { "a comma far past the end", { 340, 344, 116, 125 }, false },
        { "a mark over the last letter", { 282, 288, 116, 125 }, false },
    };
    std::vector<SpeckZone::Placed> top, bottom;
    for (int16_t x = 100; x < 300; x += 20)
        top.push_back({ { x, int16_t(x + 10), 100, 120 }, 120 });
    for (int16_t x = 0; x < 400; x += 20)
        bottom.push_back({ { x, int16_t(x + 10), 140, 160 }, 120 });
    for (const Case& c : cases) {
        std::vector<SpeckZone::Placed> lowerBoxes = bottom;
        lowerBoxes.push_back({ c.mark, 12 });
        SpeckZone zone;
        const int upper = zone.add_boxes(top);
        const int lower = zone.add_boxes(lowerBoxes);
        const int m = zone.chain(lower).back();
        EXPECT_EQ(vek_sg_zone_join_mark_lines(*zone.Z, zone.cells, zone.lines, zone.boxes), 0) << c.name;
        EXPECT_EQ(zone.boxes[m].line, c.back ? upper : lower) << c.name;
        const std::vector<int> above = zone.chain(upper), below = zone.chain(lower);
        EXPECT_EQ(std::count(above.begin(), above.end(), m), c.back ? 1 : 0) << c.name;
        EXPECT_EQ(std::count(below.begin(), below.end(), m), c.back ? 0 : 1) << c.name;
        EXPECT_EQ(zone.lines[lower].rect.y0, c.back ? 140 : std::min<int>(140, c.mark.y0)) << c.name;
    }
}

// Two lines set tight: the upper's letters on rows 100 to 120, the lower's shifted half a letter
// right, its third and sixth letters capitals from row `capitals` down, 20 rows tall, the others
// small letters 6 rows lower. A mark the zoning put in the upper line, under its base line: the
// dots of a capital's diaeresis go down to the capital, whichever base line they are nearer, and a
// small letter's dot or tilde sitting on it nearer to it than to the base line above; what hangs
// from the upper line's own letters or starts above its base line stays, and so does grain over a
// small letter.
TEST(MarkLines, ACapitalsMarkInTheDescenderRoomOfTheLineAboveGoesDown)
{
    struct Case {
        const char* name;
        std::vector<SpeckZone::Placed> marks;
        int16_t capitals;
        bool moved;
    };
    const Case cases[] = {
        { "a diaeresis just over a capital", { { { 47, 50, 122, 126 }, 9 }, { { 52, 55, 122, 126 }, 9 } }, 127, true },
        { "a diaeresis nearer the base line above than its capital",
            { { { 47, 50, 122, 126 }, 9 }, { { 52, 55, 122, 126 }, 9 } }, 129, true },
        { "an acute accent over a capital", { { { 48, 54, 123, 127 }, 14 } }, 128, true },
        { "a cedilla hanging under a letter above", { { { 42, 47, 121, 126 }, 14 } }, 127, false },
        { "a descender's tail parted from its stem", { { { 47, 50, 126, 130 }, 9 }, { { 40, 50, 100, 124 }, 150 } },
            131, false },
        { "a comma starting over the base line", { { { 52, 55, 118, 124 }, 12 } }, 125, false },
        { "an underscore wider than a capital", { { { 30, 70, 123, 125 }, 60 } }, 127, false },
        { "a mark just under the base line, further from the capital", { { { 52, 55, 121, 125 }, 9 } }, 128,
            false },
        { "a mark over no capital", { { { 36, 39, 122, 126 }, 9 } }, 127, false },
        { "a mark further from the capital than its height", { { { 47, 50, 122, 126 }, 9 } }, 132, false },
        { "a speck just over a small letter", { { { 67, 70, 128, 132 }, 9 } }, 127, false },
        { "a dot on a small letter's stem, as wide as half of it", { { { 67, 72, 124, 128 }, 16 } }, 125, true },
        { "a tilde over a small letter's middle", { { { 66, 74, 125, 129 }, 20 } }, 127, true },
        { "a tilde nearer the base line above than its small letter", { { { 66, 74, 122, 125 }, 20 } }, 127,
            false },
        { "a mark over a small letter's side", { { { 62, 70, 125, 129 }, 20 } }, 127, false },
        { "dust just over a capital", { { { 48, 49, 124, 126 }, 2 } }, 127, false },
        { "a mark over a capital by more than a fifth of the letters' height", { { { 48, 52, 123, 129 }, 14 } },
            134, false },
    };
    constexpr int SMALL_DROP = 6;
    constexpr int LETTERS = 10, LETTER_STEP = 20, LETTER_WIDTH = 10, LETTER_INK = 120;
    for (const Case& c : cases) {
        std::vector<SpeckZone::Placed> upper, lower;
        for (int k = 0; k < LETTERS; ++k) {
            const auto x = int16_t(k * LETTER_STEP);
            upper.push_back({ { x, int16_t(x + LETTER_WIDTH), 100, 120 }, LETTER_INK });
            const auto top = int16_t(k == 2 || k == 5 ? c.capitals : c.capitals + SMALL_DROP);
            lower.push_back(
                { { int16_t(x + 5), int16_t(x + 5 + LETTER_WIDTH), top, int16_t(c.capitals + 20) }, LETTER_INK });
        }
        upper.insert(upper.end(), c.marks.begin(), c.marks.end());
        SpeckZone zone;
        const int top = zone.add_boxes(upper);
        const int bottom = zone.add_boxes(lower);
        std::vector<int> marks = zone.chain(top);
        marks.erase(marks.begin(), marks.begin() + LETTERS);
        EXPECT_EQ(vek_sg_zone_hand_down_marks(*zone.Z, zone.cells, zone.lines, zone.boxes),
            c.moved ? int(marks.size()) : 0)
            << c.name;
        const std::vector<int> upperChain = zone.chain(top), lowerChain = zone.chain(bottom);
        for (int m : marks) {
            EXPECT_EQ(zone.boxes[m].line, c.moved ? bottom : top) << c.name;
            EXPECT_EQ(std::count(lowerChain.begin(), lowerChain.end(), m), c.moved ? 1 : 0) << c.name;
            EXPECT_EQ(std::count(upperChain.begin(), upperChain.end(), m), c.moved ? 0 : 1) << c.name;
        }
        EXPECT_EQ(upperChain.size() + lowerChain.size(), size_t(2 * LETTERS) + marks.size()) << c.name;
        if (c.moved) {
            EXPECT_EQ(zone.lines[top].rect.y1, 120) << c.name << ": the upper line's rectangle lets its marks go";
            EXPECT_LE(zone.lines[bottom].rect.y0, zone.boxes[marks.front()].rect.y0) << c.name;
            for (size_t i = 1; i < lowerChain.size(); ++i)
                EXPECT_LE(zone.boxes[lowerChain[i - 1]].rect.x0, zone.boxes[lowerChain[i]].rect.x0) << c.name;
        }
    }
}

// The same two lines, a capital under the upper line's third letter from row 129, and a mark from
// row 121, a blank row under that letter's foot, drawn in the page's pixels: an accent's stroke
// (slanted, or a tent wider than tall) goes down to the capital; a cedilla's hook, a dot, a stroke
// at a descender's end, and any mark when the page's pixels are not given stay where they are. A
// stroke rising into the last row of the letter over it goes down as well, where one beside the
// letters from that row (a comma's head) stays.
TEST(MarkLines, AnAccentsStrokeJustUnderALettersFootGoesDownToItsCapital)
{
    struct Case {
        const char* name;
        std::vector<const char*> ink; // rows of columns `x` on from row `y`, '#' ink
        bool pixels, descender, moved;
        int x = 46, y = 121;
    };
    const Case cases[] = {
        { "an acute accent", { "..###", ".###.", ".##..", "##...", "#...." }, true, false, true },
        { "a grave accent", { "###..", ".###.", "..##.", "...##", "....#" }, true, false, true },
        { "a circumflex", { "..#..", ".###.", "##.##", "#...#" }, true, false, true },
        { "a cedilla's hook", { ".#...", "..##.", "...#.", "###.." }, true, false, false },
        { "a round dot", { ".##.", "####", "####", ".##." }, true, false, false },
        { "a stroke no taller than two rows", { "..###", "###.." }, true, false, false },
        { "an acute accent at a descender's end", { "..###", ".###.", ".##..", "##...", "#...." }, true, true, false },
        { "an acute accent, the page's pixels not given", { "..###", ".###.", ".##..", "##...", "#...." }, false, false,
            false },
        { "a grave rising into the letter's last row", { "##....", ".##...", "..##..", "...##.", "....##", ".....#" },
            true, false, true, 44, 119 },
        { "a stroke from that row beside the letters", { "##....", ".##...", "..##..", "...##.", "....##", ".....#" },
            true, false, false, 51, 119 },
    };
    constexpr int LETTERS = 10, LETTER_STEP = 20, LETTER_WIDTH = 10, LETTER_INK = 120, SMALL_DROP = 6;
    constexpr int CAPITALS = 129, BPL = 32, ROWS = 200;
    for (const Case& c : cases) {
        const int MARK_X = c.x, MARK_Y = c.y;
        std::vector<uint8_t> page(size_t(BPL * ROWS), 0);
        int width = 0, ink = 0;
        for (size_t r = 0; r < c.ink.size(); ++r)
            for (int x = 0; c.ink[r][x]; ++x, width = std::max(width, x))
                if (c.ink[r][x] == '#')
                    sg_set_pixel(&page[size_t(MARK_Y + int(r)) * BPL], MARK_X + x), ++ink;
        std::vector<SpeckZone::Placed> upper, lower;
        for (int k = 0; k < LETTERS; ++k) {
            const auto x = int16_t(k * LETTER_STEP);
            const auto bottom = int16_t(k == 2 && c.descender ? 123 : 120);
            upper.push_back({ { x, int16_t(x + LETTER_WIDTH), 100, bottom }, LETTER_INK });
            const auto top = int16_t(k == 2 || k == 5 ? CAPITALS : CAPITALS + SMALL_DROP);
            lower.push_back({ { int16_t(x + 5), int16_t(x + 5 + LETTER_WIDTH), top, CAPITALS + 20 }, LETTER_INK });
        }
        upper.push_back(
            { { int16_t(MARK_X), int16_t(MARK_X + width), int16_t(MARK_Y), int16_t(MARK_Y + int(c.ink.size())) },
                ink });
        SpeckZone zone;
        const int top = zone.add_boxes(upper);
        const int bottom = zone.add_boxes(lower);
        const int m = zone.chain(top).back();
        const MarkInk pixels = c.pixels ? MarkInk { page.data(), BPL, ROWS } : MarkInk {};
        EXPECT_EQ(vek_sg_zone_hand_down_marks(*zone.Z, zone.cells, zone.lines, zone.boxes, pixels), c.moved ? 1 : 0)
            << c.name;
        EXPECT_EQ(zone.boxes[m].line, c.moved ? bottom : top) << c.name;
        const std::vector<int> below = zone.chain(bottom);
        EXPECT_EQ(std::count(below.begin(), below.end(), m), c.moved ? 1 : 0) << c.name;
    }
}

// Two lines set tight, drawn where it matters in the page's pixels: the upper's letters on rows 100
// to 120, two of them descenders down to row 128 (or `descenders`); the lower's shifted half a
// letter right, its third letter from row `carrier` down. The upper line's third letter (a block of
// ink on columns 40 to 50 or a stem, from row 100 or `rise` rows higher) or a comma beside it holds
// more ink joined under it: a capital's grave touching the letter's foot is cut off and goes to the
// capital, and so is a grave joined under a comma's tail, and a dot joined to a descender's end
// under the other descenders' bottom over a small letter. A tail or a stem that is the letter's own
// stays: one reaching the line's descenders, a steep or straight stem, a stem's curve running on, a
// loop, a comma running on, a descender's end over a capital, a bracket's foot; so does a mark over
// a letter that has its own, one touching the letter, and any when the pixels are missing.
TEST(MarkLines, AMarkOfTheNextLineJoinedUnderALetterIsCutOffAndGoesDown)
{
    struct Case {
        const char* name;
        std::vector<const char*> ink; // rows from row 120 on, columns 44 on, '#' ink
        int16_t carrier;
        bool capital, comma, crowned, pixels, cut;
        int16_t descenders = 128; // the bottom of the upper line's other descenders
        int rise = 0; // rows the joined letter rises over the others
        bool thin = false; // the joined letter a stem on columns 44 to 47
    };
    const std::vector<const char*> grave { "###..", ".###.", "..##.", "...##", "....#" };
    const std::vector<const char*> comma_grave { "..###", "..###", "..###", "...##", "...#.", "..#..", ".#...", ".##..",
        "..##.", "...##", "....#" };
    const std::vector<const char*> dot { "....##", "....##", "....##", "....##", "....##", "....##", "....##", "....##",
        "....#####", "....#####", "....#####", ".....###." };
    const Case cases[] = {
        { "a grave joined under a letter's foot", grave, 127, true, false, false, true, true },
        { "a tail down to the descenders' bottom", { "###..", ".###.", "..##.", "...##", "...##", "....#" }, 128, true,
            false, false, true, false, 126 },
        { "a straight stem", { ".##..", ".##..", ".##..", ".##..", ".##.." }, 127, true, false, false, true, false },
        { "a tail falling steeper than an accent leans", { "##...", "##...", ".##..", ".##..", "..##." }, 127, true,
            false, false, true, false },
        { "a bracket's curve running on under the base line", { "###...", ".###..", "..###.", "...###" }, 126, true,
            false, false, true, false, 128, 0, true },
        { "a loop", { "#####.", "#...##", "#....#", "##..##", ".####." }, 127, true, false, false, true, false },
        { "a grave touching its capital", grave, 125, true, false, false, true, false },
        { "a dot joined to a descender's end", dot, 134, false, false, false, true, true },
        { "a dot touching its small letter", dot, 132, false, false, false, true, false },
        { "a descender's end over a capital", dot, 134, true, false, false, true, false },
        { "a bracket's foot as low", dot, 134, false, false, false, true, false, 128, 8 },
        { "a grave over a capital that has its accent", grave, 127, true, false, true, true, false },
        { "a grave, the page's pixels not given", grave, 127, true, false, false, false, false },
        { "a grave joined under a comma's tail", comma_grave, 129, true, true, false, true, true },
        { "a comma's tail running on", { "..###", "..###", "..###", "...##", "...#.", "..#..", ".#...", "#...." }, 126,
            true, true, false, true, false },
        { "a comma's head turning into its tail",
            { "####.", "####.", "####.", "..##.", "..##.", "..##.", "..#..", "###..", "##..." }, 127, true, true, false,
            true, false },
    };
    constexpr int LETTERS = 10, LETTER_STEP = 20, LETTER_WIDTH = 10, LETTER_INK = 120, SMALL_DROP = 6;
    constexpr int BPL = 32, ROWS = 200, MARK_X = 44;
    for (const Case& c : cases) {
        std::vector<uint8_t> page(size_t(BPL * ROWS), 0);
        // The joined box: the letter's block of ink and the rows under it, or a comma from row 116.
        const int first = c.comma ? 116 : 120, left = c.comma ? MARK_X + 8 : MARK_X;
        int ink = 0, width = 0;
        vek_rect joined { int16_t(left), int16_t(left), int16_t(first), int16_t(first + int(c.ink.size())) };
        if (!c.comma) {
            const int16_t x0 = c.thin ? 44 : 40, x1 = c.thin ? 47 : 50;
            for (int y = 100 - c.rise; y < 120; ++y)
                for (int x = x0; x < x1; ++x)
                    sg_set_pixel(&page[size_t(y) * BPL], x), ++ink;
            joined = { x0, x1, int16_t(100 - c.rise), int16_t(120 + int(c.ink.size())) };
        }
        for (size_t r = 0; r < c.ink.size(); ++r)
            for (int x = 0; c.ink[r][x]; ++x, width = std::max(width, x))
                if (c.ink[r][x] == '#')
                    sg_set_pixel(&page[size_t(first + int(r)) * BPL], left + x), ++ink;
        joined.x1 = std::max(joined.x1, int16_t(left + width));
        std::vector<SpeckZone::Placed> upper, lower;
        for (int k = 0; k < LETTERS; ++k) {
            const auto x = int16_t(k * LETTER_STEP);
            if (k == 2 && !c.comma) {
                upper.push_back({ joined, ink });
            } else {
                const auto bottom = int16_t(k == 6 || k == 8 ? c.descenders : 120);
                upper.push_back({ { x, int16_t(x + LETTER_WIDTH), 100, bottom }, LETTER_INK });
            }
            if (k == 2 && c.comma)
                upper.push_back({ joined, ink });
            const auto top = int16_t(c.capital && k != 2 ? c.carrier + SMALL_DROP : c.carrier);
            const auto foot = int16_t(c.carrier + (c.capital ? 20 : 20 - SMALL_DROP));
            lower.push_back({ { int16_t(x + 5), int16_t(x + 5 + LETTER_WIDTH), top, foot }, LETTER_INK });
        }
        if (c.crowned)
            lower.push_back({ { 47, 52, int16_t(c.carrier - 2), int16_t(c.carrier - 1) }, 5 });
        SpeckZone zone;
        const int top = zone.add_boxes(upper);
        const int bottom = zone.add_boxes(lower);
        const std::vector<int> before = zone.chain(top);
        const int b = before[2 + (c.comma ? 1 : 0)];
        const MarkInk pixels = c.pixels ? MarkInk { page.data(), BPL, ROWS } : MarkInk {};
        EXPECT_EQ(vek_sg_zone_cut_joined_marks(*zone.Z, zone.cells, zone.lines, zone.boxes, pixels), c.cut ? 1 : 0)
            << c.name;
        const std::vector<int> upperChain = zone.chain(top), lowerChain = zone.chain(bottom);
        EXPECT_EQ(upperChain, before) << c.name << ": the joined box stays in its line";
        EXPECT_EQ(lowerChain.size(), size_t(LETTERS + (c.crowned ? 1 : 0) + (c.cut ? 1 : 0))) << c.name;
        if (!c.cut) {
            EXPECT_EQ(zone.boxes[b].rect.y1, joined.y1) << c.name;
            continue;
        }
        const auto piece = std::find_if(
            lowerChain.begin(), lowerChain.end(), [&](int m) { return zone.boxes[m].rect.y1 <= c.carrier; });
        ASSERT_NE(piece, lowerChain.end()) << c.name;
        const vek_rect& P = zone.boxes[*piece].rect;
        EXPECT_EQ(zone.boxes[*piece].line, bottom) << c.name;
        EXPECT_EQ(P.y1, joined.y1) << c.name << ": the mark's lowest row";
        EXPECT_LE(zone.boxes[b].rect.y1, P.y0 + 1) << c.name << ": the letter's box ends over the mark";
        EXPECT_EQ(zone.boxes[b].stats[2] + zone.boxes[*piece].stats[2], ink) << c.name;
        EXPECT_LE(zone.lines[bottom].rect.y0, P.y0) << c.name;
        for (size_t i = 1; i < lowerChain.size(); ++i)
            EXPECT_LE(zone.boxes[lowerChain[i - 1]].rect.x0, zone.boxes[lowerChain[i]].rect.x0) << c.name;
    }
}

// Two lines set close (small letters on rows 100 to 120 under ascenders from 92, the next line's
// on rows 128 to 148): a line's first letter reaching down through the next line is a drop-capital
// candidate. One starting at the small letters' top is a descender joined to a letter of the next
// line, however well the joined ink reads: it is cut into one box per line, its lower half going to
// the next line, and neither half stays a drop capital.
TEST(DropCapitals, AFirstLettersDescenderJoinedToTheNextLineIsCut)
{
    struct Case {
        const char* name;
        int first_top; // the top row of the upper line's first letter, reaching down to row 148
    };
    const Case cases[] = {
        { "a descender from the small letters' top", 100 },
        { "a descender from just above the small letters' top (blurred ink)", 97 },
    };
    constexpr int INK = 120;
    for (const Case& c : cases) {
        SpeckZone zone;
        std::vector<SpeckZone::Placed> upper = { { { 0, 10, int16_t(c.first_top), 148 }, INK } };
        std::vector<SpeckZone::Placed> lower;
        for (int k = 1; k < 10; ++k) {
            const int16_t x0 = int16_t(20 * k), x1 = int16_t(20 * k + 10);
            upper.push_back({ { x0, x1, int16_t(k % 3 ? 100 : 92), 120 }, INK });
            lower.push_back({ { x0, x1, 128, 148 }, INK });
        }
        const int a = zone.add_boxes(upper), b = zone.add_boxes(lower);
        const int first = zone.lines[a].first_box;
        zone.boxes[first].dropcap = 1;
        stt_segmset settings {};
        settings.resolution = 300;
        stt_param param {};
        param.settings = &settings;
        // The joined ink, one solid piece, as the page's only ink.
        constexpr int BYTES_PER_ROW = 40, ROWS = 200;
        std::vector<uint8_t> page(size_t(BYTES_PER_ROW) * ROWS, 0);
        for (int y = c.first_top; y < 148; ++y)
            page[size_t(y) * BYTES_PER_ROW] = 0xFF, page[size_t(y) * BYTES_PER_ROW + 1] = 0xC0;
        ASSERT_EQ(vek_sg_analyze_dropcap(
                      nullptr, &param, 0, 0, page.data(), nullptr, BYTES_PER_ROW, zone.Z, a, zone.lines, zone.boxes),
            0)
            << c.name;
        EXPECT_EQ(zone.boxes[first].dropcap, 0) << c.name;
        EXPECT_EQ(zone.boxes[first].rect.y1, (c.first_top + 148) / 2) << c.name << ": cut at its middle row";
        EXPECT_EQ(zone.chain(a).size(), upper.size()) << c.name;
        ASSERT_EQ(zone.chain(b).size(), lower.size() + 1) << c.name << ": the lower half joins the next line";
        bool found = false;
        for (int k : zone.chain(b))
            found = found || (zone.boxes[k].rect.x0 == 0 && zone.boxes[k].rect.y1 == 148 && !zone.boxes[k].dropcap);
        EXPECT_TRUE(found) << c.name;
    }
}

// A line's boxes, turned with the line, may reach past its rectangle on every side; its bitmap
// holds the rectangle's rows and whole words from its first, and only the box's ink there.
TEST(BlobsBitmap, BoxesReachingPastTheLineAddOnlyWhatItsBitmapHolds)
{
    constexpr int BYTES_PER_ROW = 16, ROWS = 20;
    // Ink above the line's rows and right of the words its bitmap holds (columns 64 on), none
    // inside them.
    std::vector<uint8_t> page(size_t(BYTES_PER_ROW) * ROWS, 0);
    for (int y = 0; y < ROWS; ++y)
        for (int k = y < 5 ? 0 : 8; k < BYTES_PER_ROW; ++k)
            page[size_t(y) * BYTES_PER_ROW + k] = 0xFF;
    for (const int scale : {1, SG_SCALE_HALF}) {
        CBoxList boxes;
        const int whole = boxes.insert(-2), inside = boxes.insert(-2);
        boxes[whole].x0 = 0, boxes[whole].x1 = 128, boxes[whole].y0 = 0, boxes[whole].y1 = ROWS;
        boxes[inside].x0 = 10, boxes[inside].x1 = 20, boxes[inside].y0 = 6, boxes[inside].y1 = 8;
        boxes[whole].next_in_block = inside;
        boost::shared_ptr<stt_image> image;
        ASSERT_EQ(vek_sg_blobs_bitmap(nullptr, 0, scale, page.data(), BYTES_PER_ROW, 0, 40, 5, 15, whole, boxes, image), 0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::all_of(image->storage.begin(), image->storage.end(), [](uint8_t b) { return b == 0; }))
            << "scale " << scale;
    }
}

} // namespace
