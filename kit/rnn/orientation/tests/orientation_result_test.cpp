#include "orientation_result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace ocr;
using C = AlphabetAndOrientationRNNResultCandidate;

namespace {
AlphabetAndOrientationRNNResult with(std::initializer_list<C> candidates)
{
    AlphabetAndOrientationRNNResult line, page;
    for (const C& c : candidates)
        line.push(c);
    page.merge(line);
    return page;
}
} // namespace

TEST(OrientationResult, PushMergesVotesOfOnePairByWeightedMean)
{
    AlphabetAndOrientationRNNResult r;
    r.push(C(common::LATIN_ALPHABET, 0, 0.8, 1));
    r.push(C(common::LATIN_ALPHABET, 0, 0.4, 1));
    r.push(C(common::LATIN_ALPHABET, 2, 0.9, 1));
    ASSERT_EQ(r.get_all_results().size(), 2u);
    EXPECT_DOUBLE_EQ(r.get_all_results()[0].score, 0.6);
    EXPECT_DOUBLE_EQ(r.get_all_results()[0].weight, 2);
}

TEST(OrientationResult, ConfidenceNeedsWeightOrAClearMargin)
{
    struct Case {
        double w0, w1; // w1 < 0: a single candidate
        bool confident;
    } cases[] = {{10, -1, false}, {11, -1, true}, {100, 40, false}, {100, 39, true}, {5, 1, true}};
    for (const Case& c : cases) {
        AlphabetAndOrientationRNNResult r = c.w1 < 0 ? with({C(common::LATIN_ALPHABET, 0, 0.5, c.w0)})
                                                     : with({C(common::LATIN_ALPHABET, 0, 0.5, c.w0),
                                                             C(common::GREEK_ALPHABET, 0, 0.5, c.w1)});
        EXPECT_EQ(r.is_confident(), c.confident) << c.w0 << " " << c.w1;
    }
}

TEST(OrientationResult, LeadingGeneralCandidatesAreDropped)
{
    auto r = with({C(common::GENERAL_ALPHABET, 0, 0.5, 50), C(common::LATIN_ALPHABET, 0, 0.5, 20),
                   C(common::GENERAL_ALPHABET, 2, 0.5, 5)});
    EXPECT_TRUE(r.is_confident()); // Latin 20 against the trailing general 5
    ASSERT_EQ(r.get_all_results().size(), 2u);
    EXPECT_EQ(r.get_all_results()[0].alphabet, common::LATIN_ALPHABET);
    auto only_general = with({C(common::GENERAL_ALPHABET, 0, 0.5, 50)});
    EXPECT_FALSE(only_general.is_confident());
    EXPECT_EQ(only_general.get_best_result(), -1);
}

TEST(OrientationResult, FineTuningMovesLatinToTheScriptThatSharesItsLetters)
{
    struct Case {
        common::AlphabetE other;
        int orientation;
        double weight;
        common::AlphabetE best;
        double best_weight;
    } cases[] = {
        {common::CYRILLIC_ALPHABET, 0, 20, common::CYRILLIC_ALPHABET, 120}, // 0.2 > 0.15
        {common::CYRILLIC_ALPHABET, 0, 15, common::LATIN_ALPHABET, 100},    // 0.15 is not above
        {common::CYRILLIC_ALPHABET, 2, 50, common::LATIN_ALPHABET, 100},    // another orientation
        {common::ARABIC_ALPHABET, 0, 19, common::LATIN_ALPHABET, 100},      // Arabic needs 0.2
    };
    for (const Case& c : cases) {
        auto r = with({C(common::LATIN_ALPHABET, 0, 0.9, 100), C(c.other, c.orientation, 0.3, c.weight)});
        r.postprocess_and_compute_confidence();
        EXPECT_EQ(r.get_alphabet(0), c.best) << c.weight;
        EXPECT_DOUBLE_EQ(r.get_all_results()[0].weight, c.best_weight) << c.weight;
    }
    auto r = with({C(common::LATIN_ALPHABET, 0, 0.9, 100), C(common::CYRILLIC_ALPHABET, 0, 0.3, 20)});
    r.postprocess_and_compute_confidence();
    EXPECT_EQ(r.get_all_results().size(), 1u); // Latin left the list
    EXPECT_DOUBLE_EQ(r.get_confidence(0), 1.0);
}

TEST(OrientationResult, OnlyTheBestRankedAlternativeIsTried)
{
    auto r = with({C(common::CHINESE_ALPHABET, 0, 0.9, 100), C(common::JAPANESE_ALPHABET, 0, 0.5, 8),
                   C(common::KOREAN_ALPHABET, 0, 0.5, 5)});
    r.postprocess_and_compute_confidence();
    EXPECT_EQ(r.get_alphabet(0), common::CHINESE_ALPHABET);
    EXPECT_NEAR(r.get_confidence(0), 0.92, 1e-12);
}

TEST(OrientationResult, ConfidenceIsTheMarginAndTruncationKeepsTheBest)
{
    auto r = with({C(common::GREEK_ALPHABET, 1, 0.7, 60), C(common::GREEK_ALPHABET, 3, 0.7, 20)});
    r.postprocess_and_compute_confidence();
    r.truncate_to_max_nb_of_results_to_return();
    ASSERT_EQ(r.get_all_results().size(), 1u);
    EXPECT_NEAR(r.get_confidence(0), 2.0 / 3.0, 1e-12);
    EXPECT_EQ(r.get_orientation(0), 1);
    EXPECT_EQ(r.get_next_best_result(0), -1);
}

TEST(OrientationResult, NoCandidateAnswersNothing)
{
    AlphabetAndOrientationRNNResult r;
    r.postprocess_and_compute_confidence();
    EXPECT_EQ(r.get_best_result(), -1);
    EXPECT_EQ(r.get_alphabet(-1), common::UNKNOWN_ALPHABET);
    EXPECT_EQ(r.get_orientation(-1), NO_ORIENTATION);
    EXPECT_EQ(r.get_confidence(-1), 0.0);
    EXPECT_FALSE(r.get_best_result_candidate().is_valid());
}

TEST(OrientationResult, TextFormNamesAlphabetAndDegrees)
{
    std::ostringstream out;
    out << C(common::LATIN_ALPHABET, 3, 0.5, 12) << C(common::UNKNOWN_ALPHABET, 4, 0.25, 1);
    EXPECT_EQ(out.str(), "LATIN_ALPHABET 270 12 0.5\nUNKNOWN_ALPHABET -1 1 0.25\n");
}

TEST(OrientationResult, ThePageGoesToTheScriptWithTheMostWeightedVotes)
{
    using A = common::AlphabetE;
    const A latin = common::LATIN_ALPHABET, greek = common::GREEK_ALPHABET, arabic = common::ARABIC_ALPHABET,
            thai = common::THAI_ALPHABET, cyrillic = common::CYRILLIC_ALPHABET;
    struct Case {
        const char* what;
        std::vector<C> votes;
        A alphabet;
        int orientation;
        double confidence;
    } cases[] = {
        // The fine-tuning gives these two pages to Greek and Thai.
        {"a Latin page with a fifth of Greek frames", {C(latin, 0, 0.6, 100), C(greek, 0, 0.6, 20)}, latin, 0, 0.8},
        {"a Latin page with Thai frames", {C(latin, 2, 0.5, 100), C(thai, 2, 0.5, 15)}, latin, 2, 0.85},
        // Orientations of one script add up: Cyrillic 50 + 30 against Latin 60.
        {"one script's orientations add up",
         {C(latin, 1, 0.5, 60), C(cyrillic, 1, 0.5, 50), C(cyrillic, 3, 0.5, 30)}, cyrillic, 1, 0.0},
        // The network's output weighs: 100 frames at 0.2 against 60 at 0.5.
        {"votes are weighted by the output", {C(latin, 0, 0.2, 100), C(greek, 0, 0.5, 60)}, greek, 0, 1.0 / 3.0},
        {"Arabic on a Greek-led page", {C(greek, 2, 0.5, 100), C(arabic, 0, 0.5, 20)}, arabic, 0, 0.0},
        {"a trace of Arabic stays Greek", {C(greek, 2, 0.5, 100), C(arabic, 0, 0.5, 14)}, greek, 2, 0.86},
        {"Greek never takes an Arabic page", {C(arabic, 0, 0.5, 100), C(greek, 2, 0.5, 90)}, arabic, 0, 0.1},
        {"general and unknown votes do not count",
         {C(common::GENERAL_ALPHABET, 0, 0.9, 500), C(common::UNKNOWN_ALPHABET, 0, 0.9, 400), C(thai, 3, 0.5, 10)},
         thai, 3, 1.0},
    };
    for (const Case& c : cases) {
        AlphabetAndOrientationRNNResult r;
        for (const C& v : c.votes)
            r.push(v);
        r.decide_page();
        EXPECT_EQ(r.get_alphabet(0), c.alphabet) << c.what;
        EXPECT_EQ(r.get_orientation(0), c.orientation) << c.what;
        EXPECT_NEAR(r.get_confidence(0), c.confidence, 1e-9) << c.what;
        EXPECT_EQ(r.get_best_result_candidate().alphabet, c.alphabet) << c.what; // the order stays
    }
    AlphabetAndOrientationRNNResult none;
    none.push(C(common::GENERAL_ALPHABET, 0, 0.9, 5));
    none.decide_page();
    EXPECT_EQ(none.get_best_result(), -1);
}

TEST(OrientationResult, LeadingShareIsTheHeaviestPairsPartOfTheWeightedVotes)
{
    AlphabetAndOrientationRNNResult r;
    EXPECT_EQ(r.leading_share(), 0.0);
    r.push(C(common::LATIN_ALPHABET, 0, 0.5, 90));
    r.push(C(common::LATIN_ALPHABET, 2, 0.25, 20));
    r.push(C(common::GREEK_ALPHABET, 0, 0.5, 0));
    EXPECT_NEAR(r.leading_share(), 45.0 / 50.0, 1e-12);
}
