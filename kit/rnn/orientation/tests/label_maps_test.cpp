#include "label_maps.h"

#include <gtest/gtest.h>

using namespace ocr;
using common::AlphabetE;

TEST(LabelMaps, EmptyListKeepsOnlyTheUnknownLabel)
{
    const auto to_pairs = create_labels_to_alphabet_orientation_map({});
    const auto to_labels = create_alphabet_orientation_to_labels_map({});
    ASSERT_EQ(to_pairs.size(), 1u);
    EXPECT_EQ(to_pairs.at(0), AlphabetOrientation(common::UNKNOWN_ALPHABET, NO_ORIENTATION));
    ASSERT_EQ(to_labels.size(), 1u);
    EXPECT_EQ(to_labels.at({common::UNKNOWN_ALPHABET, NO_ORIENTATION}), 0);
}

TEST(LabelMaps, TheTenAlphabetsGiveFortyOneLabelsBothWays)
{
    const auto& list = supported_alphabets();
    ASSERT_EQ(list.size(), 10u);
    const auto to_pairs = create_labels_to_alphabet_orientation_map(list);
    const auto to_labels = create_alphabet_orientation_to_labels_map(list);
    EXPECT_EQ(to_pairs.size(), 41u);
    struct Case {
        int label;
        AlphabetE alphabet;
        int orientation;
    } cases[] = {{1, common::ARABIC_ALPHABET, 0},   {17, common::LATIN_ALPHABET, 0},
                 {20, common::LATIN_ALPHABET, 3},   {26, common::GREEK_ALPHABET, 1},
                 {30, common::CYRILLIC_ALPHABET, 1}, {40, common::GENERAL_ALPHABET, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(to_pairs.at(c.label), AlphabetOrientation(c.alphabet, c.orientation)) << c.label;
        EXPECT_EQ(to_labels.at({c.alphabet, c.orientation}), c.label) << c.label;
    }
    for (const auto& [label, pair] : to_pairs)
        EXPECT_EQ(to_labels.at(pair), label);
}

TEST(LabelMaps, RepeatedAlphabetKeepsItsLastLabelsInTheInverse)
{
    const std::vector<AlphabetE> twice = {common::LATIN_ALPHABET, common::LATIN_ALPHABET};
    const auto to_pairs = create_labels_to_alphabet_orientation_map(twice);
    for (int label = 1; label <= 8; ++label)
        EXPECT_EQ(to_pairs.at(label).first, common::LATIN_ALPHABET);
    EXPECT_EQ(create_alphabet_orientation_to_labels_map(twice).at({common::LATIN_ALPHABET, 0}), 5);
}

TEST(LabelMaps, AlphabetsOfLanguagesAreSortedDistinctThenGeneral)
{
    using L = common::LanguageE;
    EXPECT_EQ(get_alphabets_of_languages({L::FRENCH, L::GERMAN, L::FRENCH}),
              (std::vector<AlphabetE>{common::LATIN_ALPHABET, common::GENERAL_ALPHABET}));
    EXPECT_EQ(get_alphabets_of_languages({}), std::vector<AlphabetE>{common::GENERAL_ALPHABET});
    const auto mixed = get_alphabets_of_languages({L::RUSSIAN, L::ENGLISH, L::GREEK});
    EXPECT_EQ(mixed, (std::vector<AlphabetE>{common::LATIN_ALPHABET, common::GREEK_ALPHABET, common::CYRILLIC_ALPHABET,
                                             common::GENERAL_ALPHABET}));
}

TEST(LabelMaps, FactoriesGiveDistinctExtractorsOfTheAskedHeight)
{
    const auto a = create_feature_extractor(48), b = create_feature_extractor(48);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->nb_features(), 48);
    EXPECT_EQ(create_feature_extractor_ocropus()->nb_features(), 32);
}
