#include "base/basic_exception.h"
#include "image/feature_extractor.h"

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace common;
namespace fs = boost::filesystem;

namespace {

// Gives back fixed values whatever the image.
class FixedExtractor : public FeatureExtractor {
public:
    std::vector<double> values;
    std::string own_name = "FeatureExtractor";
    using FeatureExtractor::extract;
    int nb_features() const override { return int(values.size()); }
    void extract(const Image&, std::vector<double>& out, NormalizationWarnings*) const override
    {
        for (size_t i = 0; i < values.size() && i < out.size(); ++i)
            out[i] = values[i];
    }
    void set_debug_directory(const fs::path&) override {}
    void set_debug_mode(bool) override {}
    void set_image_name(const std::string&) override {}
    std::string name() const override { return own_name; }
};

} // namespace

TEST(FeatureExtractor, IntegerFeaturesRoundHalfUp)
{
    FixedExtractor e;
    e.values = {0.5, -0.5, 2.49, -2.5, -2.51};
    std::vector<int> ints{9, 9};
    e.extract(BasicImage({ 4, 4 }, IMAGE_TYPE_GREY, 300, 300), ints, nullptr);
    EXPECT_EQ(ints, (std::vector<int>{1, 0, 2, -2, -3}));
    EXPECT_EQ(e.best_nb_features_for_recognition_in_one_pass(), 5);
}

TEST(FeatureExtractor, IndexAndNameAreDecimal)
{
    FixedExtractor e;
    EXPECT_EQ(e.feature_index("7"), 7);
    EXPECT_EQ(e.feature_index("+7"), 7);
    EXPECT_EQ(e.feature_index("-7"), -7);
    for (const char* bad : {"7a", "", "99999999999", " 7"})
        EXPECT_THROW(e.feature_index(bad), boost::bad_lexical_cast) << bad;
    EXPECT_EQ(e.feature_name(12), "12");
    EXPECT_EQ(e.feature_name(-3), "-3");
}

TEST(FeatureExtractor, TableAndDump)
{
    FixedExtractor e;
    const std::string table = " | index name value\n"
                              "-|-----------------\n"
                              " | 0     0    0.25 \n"
                              " | 1     1    1    \n";
    EXPECT_EQ(e.string_representation(std::vector<double>{0.25, 1}), table);
    EXPECT_EQ(e.string_representation(std::vector<int>{0, 1}).substr(0, 40),
              e.string_representation(std::vector<double>{0, 1}).substr(0, 40));
    EXPECT_EQ(e.string_representation(std::vector<double>{}), " | index name value\n-|-----------------\n");
    EXPECT_NE(e.string_representation(std::vector<double>{0.1}).find("0.10000000000000001"), std::string::npos);

    const fs::path folder = fs::temp_directory_path() / fs::unique_path("qune-features-%%%%-%%%%");
    fs::create_directories(folder);
    e.explain(folder, {0.25, 1});
    std::ifstream in((folder / "feature_string_represnetation.txt").string());
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), table + "\n");
    EXPECT_THROW(e.explain(folder / "missing" / "deeper", { 1.0 }), common::KitError);
    fs::remove_all(folder);
}

TEST(FeatureExtractor, BaseBehaviour)
{
    FixedExtractor e;
    EXPECT_EQ(e.FeatureExtractor::name(), "FeatureExtractor");
    e.own_name = "LineFeatures";
    try {
        e.clone(true);
        ADD_FAILURE();
    } catch (const common::KitError& kit_error) {
        EXPECT_STREQ(kit_error.what(), "the function clone() is not implmented for class LineFeatures");
    }
    try {
        e.recreate_images_from_features_vector({1.0});
        ADD_FAILURE();
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "This feature extractor doesn't implement the inverse operation.");
    }
    EXPECT_EQ(e.create_resources_manager()->name(), "RessourcesManager");
    EXPECT_NO_THROW(e.init(fs::path("/nonexistent/model.bin")));
}
