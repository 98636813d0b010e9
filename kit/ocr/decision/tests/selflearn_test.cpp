// Self-learning between the decision's iterations, on a real shape library: a prototype read
// twice as the same small letter inside lexicon words is confirmed, one read once is not, one
// read as the same digit in two numbers is confirmed as a digit, a slash never is, and readings
// chosen in two alphabets are not one alphabet.
#include "dec_decide.h"
#include "dec_selflearn.h"

#include "al_library.h"
#include "library_stages.h"
#include "nn_chrset.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Library = std::unique_ptr<stt_al, void (*)(stt_al*)>;

// A distinct ten-row bitmap for every key: a bar of `n` columns beside a block, with the two
// blank rows above and below.
std::vector<uint32_t> shape(int n)
{
    std::vector<uint32_t> b(14, 0u);
    for (int r = 2; r < 12; ++r)
        for (int c = 0; c < 16; ++c)
            if (c < n || (c >= n + 2 && r % (n + 1) != 0))
                b[size_t(r)] |= 0x80000000u >> c;
    return b;
}

int learn(stt_al* shapes, int n, std::u16string readings)
{
    const std::vector<uint32_t> b = shape(n);
    std::vector<uint8_t> weights(readings.size(), 10);
    int key = -1;
    EXPECT_EQ(alpradap_s(nullptr, shapes, b.data(), 14, 16, 0, int(readings.size()),
                  reinterpret_cast<const uint16_t*>(readings.data()), weights.data(), &key),
        0);
    return key;
}

// Decides with a real shape library.
class SelfLearning : public dectest::LibraryStagesTest
{
protected:
    // A word of the line, of the decision type and lexicon weight given, with one blob a
    // (prototype, reading, text).
    void word_of(int type, int weight, std::vector<std::tuple<int, int, std::u16string>> members)
    {
        if (line_ < 0) {
            line_ = lines.insert(-2);
            lines[line_] = line {};
        }
        const int w = words.insert(-2);
        words[w] = word {};
        words[w].lexicon = int16_t(type);
        words[w].lexicon_weight() = int16_t(weight);
        (last_ < 0 ? lines[line_].leftmost_word() : words[last_].right_in_line) = w;
        last_ = w;
        int previous = -1;
        for (const auto& [key, alt, text] : members) {
            const int b = blobs.insert(-2);
            blobs[b] = sblob {};
            blobs[b].shape = key;
            blobs[b].alt() = alt;
            std::copy(text.begin(), text.end(), blobs[b].alternatives);
            made.push_back(b);
            (previous < 0 ? words[w].leftmost_blob : blobs[previous].right_in_word) = b;
            previous = b;
        }
    }
    int confirmed(stt_al* s, int key)
    {
        int index = -2;
        EXPECT_EQ(alproalt_get_confirmed(nullptr, s, key, &index), 0);
        return index;
    }
    int confirmed_digit(stt_al* s, int key)
    {
        int index = -2;
        EXPECT_EQ(alproalt_get_confirmed_digit(nullptr, s, key, &index), 0);
        return index;
    }

    LineList lines;
    WordList words;
    BlobList blobs;
    std::vector<int> made; // the blobs, in the order made
    int line_index() const { return line_; }

private:
    int line_ = -1, last_ = -1;
};

} // namespace

TEST_F(SelfLearning, UnanimousReadingsOfAPrototypeAreConfirmed)
{
    Library s(alshinit(nullptr), [](stt_al* p) { alshquit(nullptr, p); });
    const int e = learn(s.get(), 1, u"ec"), once = learn(s.get(), 2, u"a"), zero = learn(s.get(), 3, u"0O");
    const int slash = learn(s.get(), 4, u"/1"), mixed = learn(s.get(), 5, u"p\u0440");
    for (int k : { e, once, zero, slash, mixed })
        ASSERT_GE(k, 0);
    // "e" twice in lexicon words of small letters; "a" once.
    word_of(DEC_WORD, 3, { { e, 0, u"e" }, { once, 0, u"a" } });
    word_of(DEC_WORD, 2, { { e, 0, u"e" } });
    // "0" in two numbers of several digits, "/" and "1" in numbers, a lone digit.
    word_of(DEC_NUMB, 0, { { zero, 0, u"0" }, { zero, 0, u"0" } });
    word_of(DEC_NUMB, 0, { { slash, 0, u"/" }, { slash, 1, u"1" }, { slash, 1, u"1" } });
    word_of(DEC_NUMB, 0, { { zero, 1, u"O" } });
    // A Latin p and a Cyrillic er of one prototype, each twice in lexicon words.
    word_of(DEC_WORD, 2, { { mixed, 0, u"p" }, { mixed, 1, u"\u0440" } });
    word_of(DEC_WORD, 2, { { mixed, 0, u"p" }, { mixed, 1, u"\u0440" } });
    const int order[] = { line_index() };
    ASSERT_EQ(vek_dec_selflearning(nullptr, nullptr, lines, order, 1, words, blobs, s.get()), 0);
    EXPECT_EQ(confirmed(s.get(), e), 0);
    EXPECT_EQ(confirmed(s.get(), once), -1);
    EXPECT_EQ(confirmed(s.get(), zero), -1);
    EXPECT_EQ(confirmed_digit(s.get(), zero), 0);
    EXPECT_EQ(confirmed_digit(s.get(), slash), -1);
    EXPECT_EQ(confirmed(s.get(), mixed), -1);
    EXPECT_EQ(vek_dec_check_in_same_alphabet(nullptr, nullptr, s.get(), mixed), 0);
    EXPECT_EQ(vek_dec_check_in_same_alphabet(nullptr, nullptr, s.get(), e), 1);
    // The blobs of the confirmed prototype are marked; the others are not.
    int marked = 0, unmarked = 0;
    for (int b : made)
        (blobs[b].confirmed() ? marked : unmarked) += 1;
    EXPECT_EQ(marked, 2);
    EXPECT_EQ(unmarked, int(made.size()) - 2);
    // Counted again the same page: the counters go on from where they were.
    int matches = 0;
    ASSERT_EQ(alproalt_get_cnt_match(nullptr, s.get(), e, 0, &matches), 0);
    EXPECT_EQ(matches, 2);
    ASSERT_EQ(vek_dec_reset_cnt(nullptr, s.get()), 0);
    int occurrences = -1;
    ASSERT_EQ(alproalt_get_occurences(nullptr, s.get(), e, &occurrences), 0);
    EXPECT_EQ(occurrences, 0);
}

TEST_F(SelfLearning, AlphabetsOfTexts)
{
    const std::u16string stroke(1, char16_t(1));
    const auto in = [](int alphabet, const std::u16string& t) {
        std::vector<uint16_t> v(t.begin(), t.end());
        v.push_back(0);
        return vek_dec_check_in_charset_alphabet(alphabet, nullptr, v.data());
    };
    EXPECT_EQ(in(1, u"word"), 1);
    EXPECT_EQ(in(1, u"\u0440"), 0);
    EXPECT_EQ(in(3, u"\u0440"), 1);
    EXPECT_EQ(in(3, stroke), 1);
    EXPECT_EQ(in(2, stroke), 1);
    EXPECT_EQ(in(0, u"a"), -1);
    EXPECT_EQ(in(5, u"a"), -1);
}
