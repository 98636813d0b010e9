// Label bookkeeping of the script-and-orientation network and the factories of the
// recurrent engines' standard components.
#pragma once

#include "image/feature_extractor.h"
#include "text/Languages.h"
#include "text_segmentor.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ocr {

// 0 upright, 1 a counter-clockwise quarter turn, 2 a half turn, 3 a clockwise quarter turn,
// 4 not determined.
constexpr int32_t NO_ORIENTATION = 4;

using AlphabetOrientation = std::pair<common::AlphabetE, int32_t>;

struct AlphabetOrientationHash {
    size_t operator()(const AlphabetOrientation& p) const { return size_t(p.first) * 8u + size_t(p.second); }
};

using LabelsToAlphabetOrientation = std::unordered_map<int, AlphabetOrientation>;
using AlphabetOrientationToLabels = std::unordered_map<AlphabetOrientation, int, AlphabetOrientationHash>;

// The ten alphabets the network tells apart, in label order (ARABIC_ALPHABET .. GENERAL_ALPHABET).
const std::vector<common::AlphabetE>& supported_alphabets();

// The sorted distinct alphabets of the languages, then GENERAL_ALPHABET (always appended).
std::vector<common::AlphabetE> get_alphabets_of_languages(const std::vector<common::LanguageE>& languages);
// Label 0 is (UNKNOWN_ALPHABET, 4); the alphabet at index i with orientation k is 4 i + 1 + k.
LabelsToAlphabetOrientation create_labels_to_alphabet_orientation_map(const std::vector<common::AlphabetE>& alphabets);
// The inverse; an alphabet listed twice keeps the labels of its last position.
AlphabetOrientationToLabels create_alphabet_orientation_to_labels_map(const std::vector<common::AlphabetE>& alphabets);

// Factories, each a new object.
boost::shared_ptr<common::FeatureExtractor> create_feature_extractor(int height);
boost::shared_ptr<common::FeatureExtractor> create_feature_extractor_ocropus();

} // namespace ocr
