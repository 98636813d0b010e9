// The lexicons' say of a word in the splice of a line's views.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "frame_activations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rereading;

namespace
{

// Activations over the alphabet "ab", the word space and the period.
LineActivations activations(const std::vector<std::vector<std::pair<char16_t, float>>>& frames)
{
    return rereading_test::frame_activations(u"ab .", frames);
}

RnnReading one_word(const std::u16string& text, bool searchedKnown)
{
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    w.in_dictionary = searchedKnown;
    for (size_t i = 0; i < text.size(); ++i)
        w.chars.push_back({ std::u16string(1, text[i]), { int(10 * i), int(10 * i) + 8, 2, 20 }, 0.5 });
    w.box = { w.chars.front().box.left, w.chars.back().box.right, 2, 20 };
    r.words.push_back(w);
    r.text = text;
    r.mean_proba = r.min_proba = 0.5;
    return r;
}

// Both views lean a little from "aa" to "ab" at the second letter, then read a sure period or none.
const LineActivations LEANS_AB = activations({ { { u'a', .9f } }, { { u'-', .9f } }, { { u'b', .5f }, { u'a', .4f } } });
const LineActivations LEANS_AB_PERIOD = activations(
    { { { u'a', .9f } }, { { u'-', .9f } }, { { u'b', .5f }, { u'a', .4f } }, { { u'-', .9f } }, { { u'.', .9f } } });

const KnownWord KNOWS_AA = [](const std::u16string& w) { return w == u"aa"; };
const KnownWord KNOWS_NONE = [](const std::u16string&) { return false; };

} // namespace

// A word the lexicons know is given their say in the splice whichever view's search read it,
// its marks left out of the asking; without the lexicons asked only a search's own mark counts.
TEST(LineKnownWords, AKnownWordReadOffItsLettersGetsTheLexiconsSay)
{
    struct Case {
        const char* what;
        std::u16string first, second;
        bool firstSearched, secondSearched;
        LineActivations view;
        KnownWord known;
        std::u16string kept;
    };
    const Case cases[] = {
        { "a known word its search did not mark, against a leaning unknown one", u"ab", u"aa", false, false, LEANS_AB,
            KNOWS_AA, u"aa" },
        { "the same without the lexicons asked: the likelihood's", u"ab", u"aa", false, false, LEANS_AB, {}, u"ab" },
        { "the same, the known word read first", u"aa", u"ab", false, false, LEANS_AB, KNOWS_AA, u"aa" },
        { "a word the lexicons do not know: the likelihood's", u"ab", u"bb", false, false, LEANS_AB, KNOWS_AA, u"ab" },
        { "a known word with a mark at its end", u"ab.", u"aa.", false, false, LEANS_AB_PERIOD, KNOWS_AA, u"aa." },
        { "a word its search marked known keeps its say where the lexicons are not sure of it", u"ab", u"aa", false, true,
            LEANS_AB, KNOWS_NONE, u"aa" },
    };
    const std::vector<std::pair<int, int>> origin(2, { 0, 0 });
    for (const Case& c : cases) {
        const RnnReading first = one_word(c.first, c.firstSearched), second = one_word(c.second, c.secondSearched);
        const SplicedReading s
            = spliced_reading({ &first, &second }, origin, { c.view, c.view }, 1.0986122886681098, c.known);
        EXPECT_EQ(s.reading.text, c.kept) << c.what;
    }
}

// The say counts the letters between the marks only: a period beside a known word is not a
// letter the lexicons know.
TEST(LineKnownWords, TheSayCountsTheLettersBetweenTheMarks)
{
    const double gain = 1.0986122886681098;
    struct Case {
        std::u16string text;
        bool searched;
        double say;
    };
    const Case cases[] = {
        { u"aa", false, gain },
        { u"aa.", false, gain },
        { u".aa.", false, gain },
        { u"ab", false, 0.0 },
        { u"ab.", true, 2 * gain }, // the search's own mark, as it counts it
        { u"aa.", true, gain },
    };
    for (const Case& c : cases) {
        const RnnReading r = one_word(c.text, c.searched);
        EXPECT_DOUBLE_EQ(spliced_word_say(r.words[0], gain, KNOWS_AA), c.say) << std::string(c.text.begin(), c.text.end());
    }
}
