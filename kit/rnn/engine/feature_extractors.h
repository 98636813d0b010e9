// The two feature extractors the factories make besides the models' own one: the pixel values
// of every column of a normalized line, and its grey values followed by four directional
// derivatives, each resampled to a few rows.
#pragma once

#include "image/feature_extractor.h"
#include "result/prepro_functions.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

class SimpleFeatureExtractor2 final : public common::FeatureExtractor {
public:
    SimpleFeatureExtractor2(int column_height, int columns_per_vector);

    boost::shared_ptr<common::FeatureExtractor> clone(bool) const override;
    std::string name() const override { return "SimpleFeatureExtractor"; }
    int nb_features() const override { return column_height * columns_per_vector; }
    void extract(const common::Image& line, std::vector<double>& features,
                 common::NormalizationWarnings* warnings) const override;
    using common::FeatureExtractor::extract;
    std::vector<boost::shared_ptr<common::BasicImage>> recreate_images_from_features_vector(
        const std::vector<double>& features) const override;
    void set_debug_directory(const boost::filesystem::path&) override {}
    void set_debug_mode(bool) override {}
    void set_image_name(const std::string&) override {}

    int column_height;
    int columns_per_vector;
};

class SimpleDerivativeFeatureExtractor final : public common::FeatureExtractor {
public:
    // `prepro` is not owned and must outlive the extractor.
    SimpleDerivativeFeatureExtractor(int intensity_height, int derivative_height, int horizontal_reduction,
                                     const prepro_functions& prepro);
    SimpleDerivativeFeatureExtractor(const SimpleDerivativeFeatureExtractor& other);

    boost::shared_ptr<common::FeatureExtractor> clone(bool) const override;
    std::string name() const override { return "SimpleDerivativeFeatureExtractor"; }
    int nb_features() const override { return nb_directions * derivative_height + intensity_height; }
    void extract(const common::Image& line, std::vector<double>& features,
                 common::NormalizationWarnings* warnings) const override;
    using common::FeatureExtractor::extract;
    std::vector<boost::shared_ptr<common::BasicImage>> recreate_images_from_features_vector(
        const std::vector<double>& features) const override;
    void set_debug_directory(const boost::filesystem::path& folder) override { debug_directory = folder; }
    void set_debug_mode(bool on) override { debug_mode = on; }
    void set_image_name(const std::string& name) override { image_name = name; }

    int intensity_height;
    int derivative_height;
    int nb_directions = 4;
    int horizontal_reduction;
    const prepro_functions* prepro;
    bool debug_mode = false;
    boost::filesystem::path debug_directory;
    std::string image_name;
};
