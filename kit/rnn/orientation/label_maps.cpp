#include "label_maps.h"

#include "engines.h"
#include "feature_extractors.h"

#include <algorithm>

namespace ocr {

const std::vector<common::AlphabetE>& supported_alphabets()
{
    static const std::vector<common::AlphabetE> list = {
        common::ARABIC_ALPHABET, common::CHINESE_ALPHABET, common::JAPANESE_ALPHABET, common::KOREAN_ALPHABET,
        common::LATIN_ALPHABET,  common::THAI_ALPHABET,    common::GREEK_ALPHABET,    common::CYRILLIC_ALPHABET,
        common::HEBREW_ALPHABET, common::GENERAL_ALPHABET};
    return list;
}

std::vector<common::AlphabetE> get_alphabets_of_languages(const std::vector<common::LanguageE>& languages)
{
    std::vector<common::AlphabetE> out;
    out.reserve(languages.size() + 1);
    for (common::LanguageE l : languages)
        out.push_back(common::get_alphabet_of_language(common::Language(l)).value);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.push_back(common::GENERAL_ALPHABET);
    return out;
}

LabelsToAlphabetOrientation create_labels_to_alphabet_orientation_map(const std::vector<common::AlphabetE>& alphabets)
{
    LabelsToAlphabetOrientation map;
    map[0] = {common::UNKNOWN_ALPHABET, NO_ORIENTATION};
    for (size_t i = 0; i < alphabets.size(); ++i)
        for (int k = 0; k < 4; ++k)
            map[int(4 * i) + 1 + k] = {alphabets[i], k};
    return map;
}

AlphabetOrientationToLabels create_alphabet_orientation_to_labels_map(const std::vector<common::AlphabetE>& alphabets)
{
    AlphabetOrientationToLabels map;
    map[{common::UNKNOWN_ALPHABET, NO_ORIENTATION}] = 0;
    for (size_t i = 0; i < alphabets.size(); ++i)
        for (int k = 0; k < 4; ++k)
            map[{alphabets[i], k}] = int(4 * i) + 1 + k;
    return map;
}

boost::shared_ptr<common::FeatureExtractor> create_feature_extractor(int height)
{
    return boost::shared_ptr<common::FeatureExtractor>(new SimpleFeatureExtractor3(height));
}

boost::shared_ptr<common::FeatureExtractor> create_feature_extractor_ocropus()
{
    return boost::shared_ptr<common::FeatureExtractor>(new SimpleFeatureExtractor2(32, 1));
}

} // namespace ocr
