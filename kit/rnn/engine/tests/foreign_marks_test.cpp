#include "decoding.h"
#include "foreign_marks.h"

#include "base/basic_exception.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace
{

using namespace ocr;

const std::wstring kAlphabet = L"\uFFFD aáäåàAÁÄÅeéèêEÉÈoøö";

// One frame of the alphabet's labels and the blank, the rest of the frame the blank's.
std::vector<float> frame_of(const std::map<wchar_t, float>& chars)
{
    std::vector<float> row(kAlphabet.size() + 1, 0.0f);
    float rest = 1.0f;
    for (const auto& [c, p] : chars) {
        row[kAlphabet.find(c)] = p;
        rest -= p;
    }
    row.back() = rest;
    return row;
}

wchar_t best_of(const std::vector<float>& row)
{
    const auto k = size_t(std::max_element(row.begin(), row.end()) - row.begin());
    return k < kAlphabet.size() ? kAlphabet[k] : L'_';
}

// The letter the frame reads once the marks foreign to the languages are handed over: a mark the
// languages do not write goes to the letters they write of the same bare letter and case, the
// likeliest of which is read; letters they write, letters without a bare letter of theirs, letters
// of other alphabets and letters the network is sure of stay.
TEST(ForeignMarks, AMarkTheLanguagesDoNotWriteBecomesOneTheyWrite)
{
    struct Case {
        const char* what;
        std::vector<int> languages;
        std::map<wchar_t, float> frame;
        wchar_t read;
    };
    const std::vector<Case> cases = {
        { "Swedish á, dots likelier than the ring", { common::SWEDISH },
            { { L'á', 0.5f }, { L'ä', 0.3f }, { L'å', 0.1f } }, L'ä' },
        { "Swedish á, the ring likelier", { common::SWEDISH }, { { L'á', 0.5f }, { L'å', 0.3f }, { L'ä', 0.1f } },
            L'å' },
        { "the bare letter is one of them", { common::SWEDISH }, { { L'á', 0.5f }, { L'a', 0.3f }, { L'ä', 0.1f } },
            L'a' },
        { "a capital goes to a capital", { common::SWEDISH }, { { L'Á', 0.5f }, { L'ä', 0.25f }, { L'Ä', 0.2f } },
            L'Ä' },
        { "Italian ê", { common::ITALIAN }, { { L'ê', 0.5f }, { L'é', 0.1f }, { L'è', 0.2f } }, L'è' },
        { "two languages' marks", { common::SWEDISH, common::FRENCH },
            { { L'á', 0.5f }, { L'à', 0.2f }, { L'ä', 0.1f } }, L'à' },
        { "a language with no mark on the letter", { common::ENGLISH }, { { L'é', 0.6f }, { L'e', 0.3f } }, L'e' },
        { "the language's own mark", { common::FRENCH }, { { L'é', 0.6f }, { L'e', 0.3f } }, L'é' },
        { "a letter with no bare letter", { common::SWEDISH }, { { L'ø', 0.6f }, { L'ö', 0.3f } }, L'ø' },
        { "a letter of another alphabet than the language's", { common::GREEK }, { { L'é', 0.6f }, { L'e', 0.3f } },
            L'é' },
        { "a foreign letter the network is sure of", { common::ENGLISH }, { { L'é', 0.99f }, { L'e', 0.009f } }, L'é' },
        { "its kin are all the languages' letters", { common::SWEDISH },
            { { L'á', 0.9f }, { L'a', 0.004f }, { L'ä', 0.003f }, { L'å', 0.003f } }, L'a' },
    };
    for (const auto& c : cases) {
        const ForeignMarks marks = foreign_marks(kAlphabet, c.languages);
        std::vector<float> row = frame_of(c.frame);
        const float sum = std::accumulate(row.begin(), row.end(), 0.0f);
        hand_foreign_marks_to_languages(row.data(), 1, int(row.size()), marks);
        EXPECT_EQ(best_of(row), c.read) << c.what;
        EXPECT_FLOAT_EQ(std::accumulate(row.begin(), row.end(), 0.0f), sum) << c.what;
    }
}

// Every frame of a line is handed over, each in its own proportions.
TEST(ForeignMarks, EachFrameChoosesItsOwnMark)
{
    const ForeignMarks marks = foreign_marks(kAlphabet, { common::SWEDISH });
    std::vector<float> line = frame_of({ { L'á', 0.5f }, { L'ä', 0.3f }, { L'å', 0.1f } });
    const std::vector<float> second = frame_of({ { L'á', 0.5f }, { L'å', 0.3f }, { L'ä', 0.1f } });
    line.insert(line.end(), second.begin(), second.end());
    const int labels = int(kAlphabet.size()) + 1;
    hand_foreign_marks_to_languages(line.data(), 2, labels, marks);
    const auto m = ActivationMatrix::from_count(line.data(), int64_t(line.size()), labels);
    EXPECT_FLOAT_EQ(m.at(0, int(kAlphabet.find(L'ä'))), 0.675f);
    EXPECT_FLOAT_EQ(m.at(0, int(kAlphabet.find(L'å'))), 0.225f);
    EXPECT_FLOAT_EQ(m.at(1, int(kAlphabet.find(L'å'))), 0.675f);
    EXPECT_FLOAT_EQ(m.at(1, int(kAlphabet.find(L'á'))), 0.0f);
}

// Languages whose letters are not listed leave every letter to the network; a table that names
// labels the network does not give is refused.
TEST(ForeignMarks, UnlistedLanguagesAndWrongTables)
{
    EXPECT_TRUE(foreign_marks(kAlphabet, { common::ARABIC }).empty());
    EXPECT_TRUE(foreign_marks(kAlphabet, { 9999 }).empty());
    EXPECT_TRUE(foreign_marks(kAlphabet, { common::SWEDISH, common::JAPANESE }).empty());
    EXPECT_FALSE(foreign_marks(kAlphabet, { common::SWEDISH }).empty());
    std::vector<float> row = frame_of({ { L'á', 0.5f } });
    const ForeignMarks marks = foreign_marks(kAlphabet, { common::SWEDISH });
    EXPECT_THROW(hand_foreign_marks_to_languages(row.data(), 1, 4, marks), common::KitError);
    ForeignMarks outside;
    outside.labels.push_back({ 2, { int(kAlphabet.size()) } });
    EXPECT_THROW(hand_foreign_marks_to_languages(row.data(), 1, int(row.size()), outside), common::KitError);
}

// Swedish and Finnish set the closing quotation marks on both sides (”så”): on their lines the opening
// marks the network reads where the curl is faint are the closing ones; lines of any other language, or
// of Swedish and a language that sets the opening marks, keep what the network reads, and so does an
// opening mark it is sure of.
TEST(ForeignMarks, QuotationMarksTheLanguagesSetTheOtherWay)
{
    const std::wstring alphabet = L"\uFFFD a\"\u201C\u201D\u2018\u2019\u201E";
    struct Case {
        const char* what;
        std::vector<int> languages;
        std::map<wchar_t, float> frame;
        wchar_t read;
    };
    const std::vector<Case> cases = {
        { "Swedish “", { common::SWEDISH }, { { L'\u201C', 0.6f }, { L'\u201D', 0.3f } }, L'\u201D' },
        { "Swedish ‘", { common::SWEDISH }, { { L'\u2018', 0.6f }, { L'\u2019', 0.2f } }, L'\u2019' },
        { "Finnish “", { common::FINNISH }, { { L'\u201C', 0.6f }, { L'\u201D', 0.1f } }, L'\u201D' },
        { "a straight quote stays", { common::SWEDISH }, { { L'"', 0.6f }, { L'\u201D', 0.3f } }, L'"' },
        // Handed over, 0.228 + 0.175 would beat the straight mark's 0.387 here and not in the next frame.
        { "a straight quote the network holds likeliest", { common::SWEDISH },
            { { L'"', 0.387f }, { L'\u201D', 0.228f }, { L'\u201C', 0.175f } }, L'"' },
        { "a straight quote behind the opening one", { common::SWEDISH },
            { { L'\u201C', 0.4f }, { L'"', 0.35f }, { L'\u201D', 0.2f } }, L'\u201D' },
        { "English “", { common::ENGLISH }, { { L'\u201C', 0.6f }, { L'\u201D', 0.3f } }, L'\u201C' },
        { "German “", { common::GERMAN }, { { L'\u201C', 0.6f }, { L'\u201D', 0.3f } }, L'\u201C' },
        { "Swedish and English", { common::SWEDISH, common::ENGLISH }, { { L'\u201C', 0.6f }, { L'\u201D', 0.3f } },
            L'\u201C' },
        { "an opening mark the network is sure of", { common::SWEDISH },
            { { L'\u201C', 0.995f }, { L'\u201D', 0.001f } }, L'\u201C' },
    };
    for (const auto& c : cases) {
        std::vector<float> row(alphabet.size() + 1, 0.0f);
        float rest = 1.0f;
        for (const auto& [ch, p] : c.frame) {
            row[alphabet.find(ch)] = p;
            rest -= p;
        }
        row.back() = rest;
        hand_foreign_marks_to_languages(row.data(), 1, int(row.size()), foreign_marks(alphabet, c.languages));
        const auto k = size_t(std::max_element(row.begin(), row.end()) - row.begin());
        EXPECT_EQ(k < alphabet.size() ? alphabet[k] : L'_', c.read) << c.what;
    }
}

} // namespace

// A line of Latin languages reads a Greek or Cyrillic capital look-alike as its Latin twin unless
// the network is a hundred times surer of it; small letters, letters no Latin one looks like, and
// every letter of a line whose languages are not all written in Latin, stay as the network reads
// them.
TEST(QuotedTwins, ACapitalLookAlikeOfAnotherAlphabetIsReadAsItsLatinTwin)
{
    const std::wstring alphabet = L"\uFFFD XxOoKEΧχΟοΚλΣХхОК";
    struct Case {
        const char* what;
        common::AlphabetE languages;
        std::map<wchar_t, float> frame;
        wchar_t read;
    };
    const std::vector<Case> cases = {
        { "a capital chi ten times likelier than X", common::LATIN_ALPHABET, { { L'Χ', 0.8f }, { L'X', 0.08f } }, L'X' },
        { "a small Greek omicron stays", common::LATIN_ALPHABET, { { L'ο', 0.6f }, { L'o', 0.3f } }, L'ο' },
        { "a Cyrillic capital ka", common::LATIN_ALPHABET, { { L'К', 0.7f }, { L'K', 0.1f } }, L'K' },
        { "a Greek letter the network is sure of", common::LATIN_ALPHABET, { { L'Χ', 0.99f }, { L'X', 0.005f } },
            L'Χ' },
        { "a Greek letter no Latin one looks like", common::LATIN_ALPHABET, { { L'λ', 0.6f }, { L'X', 0.2f } }, L'λ' },
        { "a sigma, though the Latin E is near", common::LATIN_ALPHABET, { { L'Σ', 0.6f }, { L'E', 0.2f } }, L'Σ' },
        { "a Greek line keeps its chi", common::GREEK_ALPHABET, { { L'Χ', 0.8f }, { L'X', 0.08f } }, L'Χ' },
        { "languages of two alphabets", common::UNKNOWN_ALPHABET, { { L'Χ', 0.8f }, { L'X', 0.08f } }, L'Χ' },
    };
    for (const auto& c : cases) {
        const ForeignMarks twins = quoted_twins(alphabet, c.languages);
        std::vector<float> row(alphabet.size() + 1, 0.0f);
        float rest = 1.0f;
        for (const auto& [ch, p] : c.frame) {
            const size_t k = alphabet.find(ch);
            ASSERT_NE(k, std::wstring::npos) << c.what;
            row[k] = p;
            rest -= p;
        }
        row.back() = rest;
        const float sum = std::accumulate(row.begin(), row.end(), 0.0f);
        hand_foreign_marks_to_languages(row.data(), 1, int(row.size()), twins, kSureQuotedLetter);
        const auto best = size_t(std::max_element(row.begin(), row.end()) - row.begin());
        EXPECT_EQ(best < alphabet.size() ? alphabet[best] : L'_', c.read) << c.what;
        EXPECT_FLOAT_EQ(std::accumulate(row.begin(), row.end(), 0.0f), sum) << c.what;
    }
}
