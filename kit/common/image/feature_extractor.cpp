#include "image/feature_extractor.h"
#include "base/basic_exception.h"

#include "base/printable_array.h"
#include "base/system_dependent.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <memory>

namespace common {

boost::shared_ptr<FeatureExtractor> FeatureExtractor::clone(bool) const
{
    throw common::KitError("the function clone() is not implmented for class " + name());
}

int FeatureExtractor::feature_index(const std::string& name) const { return boost::lexical_cast<int>(name); }

std::string FeatureExtractor::feature_name(int index) const { return std::to_string(index); }

std::string FeatureExtractor::string_representation(const std::vector<double>& features) const
{
    PrintableArray table(3, int(features.size()));
    table.push_column_header(0, "index");
    table.push_column_header(1, "name");
    table.push_column_header(2, "value");
    for (size_t i = 0; i < features.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.17g", features[i]);
        table.push_value(0, int(i), std::to_string(i));
        table.push_value(1, int(i), feature_name(int(i)));
        table.push_value(2, int(i), value);
    }
    return table.string_representation();
}

std::string FeatureExtractor::string_representation(const std::vector<int>& features) const
{
    return string_representation(std::vector<double>(features.begin(), features.end()));
}

void FeatureExtractor::extract(const Image& image, std::vector<int>& features, NormalizationWarnings* warnings) const
{
    std::vector<double> values(size_t(std::max(nb_features(), 0)), 0.0);
    extract(image, values, warnings);
    features.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        features[i] = int(std::floor(values[i] + 0.5));
}

void FeatureExtractor::explain(const boost::filesystem::path& folder, const std::vector<double>& features) const
{
    const std::string text = string_representation(features) + "\n";
    const boost::filesystem::path file = folder / "feature_string_represnetation.txt";
    std::unique_ptr<FILE, int (*)(FILE*)> out(system_dependent::open_file(file, "w"), &std::fclose);
    if (!out)
        throw common::KitError("could not create file " + file.string());
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || std::fflush(out.get()) != 0)
        throw common::KitError("could not write file " + file.string());
}

void FeatureExtractor::init(Paths::const_iterator, Paths::const_iterator, boost::shared_ptr<RessourcesManager>) {}

void FeatureExtractor::init(const boost::filesystem::path& resource)
{
    const Paths paths{resource};
    init(paths.begin(), paths.end(), boost::make_shared<RessourcesManager>());
}

boost::shared_ptr<RessourcesManager> FeatureExtractor::create_resources_manager()
{
    return boost::make_shared<RessourcesManager>();
}

std::vector<boost::shared_ptr<BasicImage>> FeatureExtractor::recreate_images_from_features_vector(
    const std::vector<double>&) const
{
    throw common::KitError("This feature extractor doesn't implement the inverse operation.");
}

} // namespace common
