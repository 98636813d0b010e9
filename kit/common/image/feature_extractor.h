// The interface through which recognizers turn an image (a character or a line) into a
// fixed-length feature vector, with the debugging aids every extractor shares.
#pragma once

#include "image/image.h"
#include "image/scaling.h"
#include "text/ResourcesManager.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace common {

class FeatureExtractor {
public:
    using Paths = std::vector<boost::filesystem::path>;

    virtual boost::shared_ptr<FeatureExtractor> clone(bool deep) const;
    virtual int nb_features() const = 0;
    virtual int best_nb_features_for_recognition_in_one_pass() const { return nb_features(); }
    // The name read as a decimal int; anything else throws boost::bad_lexical_cast.
    virtual int feature_index(const std::string& name) const;
    virtual std::string feature_name(int index) const;
    // A table of index, name and value, one row per feature.
    virtual std::string string_representation(const std::vector<double>& features) const;
    virtual std::string string_representation(const std::vector<int>& features) const;
    virtual void extract(const Image& image, std::vector<double>& features,
                         NormalizationWarnings* warnings) const = 0;
    // The double features rounded half up.
    virtual void extract(const Image& image, std::vector<int>& features, NormalizationWarnings* warnings) const;
    // Writes the table to "feature_string_represnetation.txt" in the folder.
    virtual void explain(const boost::filesystem::path& folder, const std::vector<double>& features) const;
    virtual void init(Paths::const_iterator first, Paths::const_iterator last,
                      boost::shared_ptr<RessourcesManager> resources);
    virtual void init(const boost::filesystem::path& resource);
    virtual boost::shared_ptr<RessourcesManager> create_resources_manager();
    virtual std::vector<boost::shared_ptr<BasicImage>> recreate_images_from_features_vector(
        const std::vector<double>& features) const;
    virtual void set_debug_directory(const boost::filesystem::path& folder) = 0;
    virtual void set_debug_mode(bool on) = 0;
    virtual void set_image_name(const std::string& name) = 0;
    virtual std::string name() const { return "FeatureExtractor"; }

protected:
    // Extractors are owned through shared pointers made with their concrete type.
    FeatureExtractor() = default;
    FeatureExtractor(const FeatureExtractor&) = default;
    FeatureExtractor& operator=(const FeatureExtractor&) = default;
    ~FeatureExtractor() = default;
};

} // namespace common
