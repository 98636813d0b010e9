// The renormalized classic engine's per-character steps over hand-built candidates (the two
// curves, the box test, the cap, the re-reading ceiling and the second recognizer that may only
// raise a probability), its clones, its resources manager, and the engine over the classic
// engine linked in whole reading a rendered word.
#include "engines.h"
#include "vek_resources.h"

#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cmath>

using common::ID;
using ocr::BasicOCRResult;
using ocr::Box;

namespace
{

struct Candidate {
    std::wstring text;
    double distance;
    Box box;
};

// One character (its candidates chained as alternates) in one word of one line; returns it.
ID<ocr::Blob> character(BasicOCRResult& r, const std::vector<Candidate>& candidates)
{
    ID<ocr::BasicBlob> next;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        next = r.blobs.add(ocr::BasicBlob(-1, next, -1, 0.123, 0.123, it->distance, it->text, it->box, 10, 100, 4,
            ocr::ENGINE_UNKNOWN, true));
    const auto word = r.words.add(ocr::BasicWord(-1, next, -1, 1.0, 1.0, candidates.front().box, false, true));
    const auto line = r.lines.add(ocr::BasicLine(-1, word, 0.9, candidates.front().box, false, false, nullptr));
    r.first_zone = r.zones.add(
        ocr::BasicZone(-1, line, -1, Box(100, 100, 0, 0), ocr::kLeftToRight, ocr::OCRResult::ZONE_TEXT));
    return ID<ocr::Blob>(next);
}

std::vector<double> probabilities(const BasicOCRResult& r, ID<ocr::Blob> first)
{
    std::vector<double> out;
    for (ID<ocr::Blob> c = first; !c.is_null(); c = r.get_next_alternate(c))
        out.push_back(r.get_local_proba(c));
    return out;
}

double logistic(double x) { return 1.0 / (std::exp(0.2 * x - 2.6) + 1.0); }

const Box kBox(20, 30, 10, 0);

// A second recognizer that answers scripted probabilities and records what it was offered.
class Scripted : public ocr::SingleCharRecognizer
{
public:
    boost::shared_ptr<SingleCharRecognizer> clone_single_char(bool) const override
    {
        auto copy = boost::make_shared<Scripted>(*this);
        copy->is_clone = true;
        return copy;
    }
    const ocr::SingleBlobResult& read_one_character(const common::Image& image, common::ProgressMonitor&,
        ocr::MetaData&, bool, const std::vector<common::ExtendedUnicode>* allowed,
        ocr::SingleCharReadWarnings*) const override
    {
        sizes.emplace_back(image.width(), image.height());
        offered.emplace_back();
        if (allowed)
            for (const auto& c : *allowed)
                offered.back() += wchar_t(c.code);
        answer.clear();
        for (const auto& [text, p] : script)
            answer.push(ocr::BasicSingleBlob(p, 0, text, Box(1, 1, 0, 0), 1, false));
        return answer;
    }
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override
    {
        return boost::make_shared<common::RessourcesManager>();
    }
    void init(const boost::filesystem::path*, const boost::filesystem::path*,
        boost::shared_ptr<common::RessourcesManager>& manager) override
    {
        inits.push_back(manager ? manager->name() : "none");
    }
    void set_debug_mode(bool on) override { debug = on; }

    std::vector<std::pair<std::wstring, double>> script;
    mutable std::vector<std::pair<int, int>> sizes;
    mutable std::vector<std::wstring> offered;
    mutable ocr::BasicSingleBlobResult answer;
    std::vector<std::string> inits;
    bool is_clone = false;
    bool debug = false;
};

TEST(RenormalizedEngine, CandidatesGetTheirProbabilityFromTheCurves)
{
    // The engine made over an environment carries the fitted curves; the default one the same.
    const ocr::RenormalizedOCREngineFromVEK engine;
    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        std::vector<double> expected;
    };
    const double p10 = logistic(10);
    const std::vector<Case> cases = {
        { "the Part's example: D0 10, an alternative at 15", { { L"a", 10, kBox }, { L"o", 15, kBox } },
            { 0.6457, 0.3921 } },
        { "an alternative at the best distance keeps the full probability", { { L"a", 10, kBox }, { L"o", 10, kBox } },
            { p10, p10 } },
        { "an alternative of another box keeps the engine's value",
            { { L"a", 10, kBox }, { L"o", 12, Box(21, 30, 10, 0) } }, { p10, 0.123 } },
        { "an empty text divides by one", { { L"", 10, kBox } }, { p10 } },
        { "six characters divide by four", { { L"abcdef", 40, kBox } }, { std::min(0.8, logistic(10)) } },
        { "a two-character candidate is capped at 0.8", { { L"fi", 10, kBox } }, { 0.8 } },
        { "a one-character candidate is not", { { L"i", 0, kBox } }, { logistic(0) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BasicOCRResult r;
        const ID<ocr::Blob> first = character(r, c.candidates);
        engine.fit_blob(r, first);
        const std::vector<double> got = probabilities(r, first);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 5e-5) << i;
    }
    EXPECT_NEAR(logistic(0), 0.9309, 5e-5);
    EXPECT_NEAR(logistic(13), 0.5, 1e-12);
    EXPECT_NEAR(logistic(20), 0.1978, 5e-5);
    EXPECT_NEAR(logistic(5), 0.8320, 5e-5); // what the capped two-character candidate had
}

TEST(RenormalizedEngine, DoubtfulCharactersAreReReadAndOnlyRaised)
{
    const common::BasicImage page(common::ImageSize { 100, 60 }, common::IMAGE_TYPE_GREY, 300, 300);
    const double p = logistic(14); // below the ceiling
    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        double ceiling;
        std::vector<std::pair<std::wstring, double>> script;
        std::wstring offered; // empty: not re-read
        std::vector<double> expected;
        std::pair<int, int> size;
    };
    const std::vector<Case> cases = {
        { "raised where the second recognizer is surer", { { L"c", 14, kBox }, { L"e", 14, kBox } }, 0.55,
            { { L"e", 0.9 }, { L"c", 0.1 } }, L"ce", { p, 0.9 }, { 10, 30 } },
        { "a probability equal to the ceiling is re-read", { { L"c", 14, kBox } }, p, { { L"c", 0.95 } }, L"c",
            { 0.95 }, { 10, 30 } },
        { "one just above it is not", { { L"c", 14, kBox } }, p - 1e-9, { { L"c", 0.95 } }, L"", { p }, {} },
        { "candidates of several characters are not offered",
            { { L"rn", 28, kBox }, { L"m", 28, kBox }, { L"ni", 30, kBox } }, 0.55, { { L"m", 0.7 } }, L"m",
            { logistic(14), 0.7, std::min(0.8, logistic(14) * 0.906 * std::exp(-0.08 * 2)) }, { 10, 30 } },
        { "a character whose candidates all have two characters is not re-read", { { L"rn", 28, kBox } }, 0.55,
            { { L"rn", 0.9 } }, L"", { logistic(14) }, {} },
        { "a candidate of another box is neither offered nor raised",
            { { L"c", 14, kBox }, { L"o", 14, Box(21, 30, 10, 0) } }, 0.55, { { L"o", 0.9 } }, L"c", { p, 0.123 },
            { 10, 30 } },
        { "a character covering the whole image is read on the image itself",
            { { L"c", 14, Box(100, 60, 0, 0) } }, 0.55, {}, L"c", { p }, { 100, 60 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sub = boost::make_shared<Scripted>();
        sub->script = c.script;
        ocr::RenormalizedOCREngineFromVEK engine(false, false, 0, sub, common::LogisticFunction(0.2, -2.6),
            common::ExponentialFunction(0.906, -0.08), {}, {}, true);
        engine.max_renormalized_proba = c.ceiling;
        BasicOCRResult r;
        const ID<ocr::Blob> first = character(r, c.candidates);
        ocr::MetaData metadata;
        engine.reprocess_blob(page, r, first, metadata);
        const std::vector<double> got = probabilities(r, first);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
        if (c.offered.empty()) {
            EXPECT_TRUE(sub->offered.empty());
        } else {
            ASSERT_EQ(sub->offered.size(), 1u);
            EXPECT_EQ(sub->offered[0], c.offered);
            EXPECT_EQ(sub->sizes[0], c.size);
        }
    }
}

TEST(RenormalizedEngine, ClonesInitAndDebugSettingsReachTheSecondRecognizer)
{
    auto sub = boost::make_shared<Scripted>();
    ocr::RenormalizedOCREngineFromVEK engine(true, false, 3, sub, common::LogisticFunction(0.3, -2.0),
        common::ExponentialFunction(0.5, -0.1), {}, {}, true);
    engine.max_renormalized_proba = 0.4;
    EXPECT_EQ(engine.name(), "RenormalizedOCREngineFromVEK");

    const auto manager = engine.create_resources_manager();
    EXPECT_EQ(manager->name(), "RenormalizedVEKRessourceManager");
    auto* renormalized = dynamic_cast<ocr::RenormalizedVEKRessourceManager*>(manager.get());
    ASSERT_NE(renormalized, nullptr);
    ASSERT_NE(renormalized->sub_resources_manager, nullptr);

    const auto copy = boost::dynamic_pointer_cast<ocr::RenormalizedOCREngineFromVEK>(engine.clone(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->skip_sub_recognizer_init);
    EXPECT_TRUE(engine.skip_sub_recognizer_init);
    EXPECT_EQ(copy->max_renormalized_proba, 0.4);
    EXPECT_EQ(copy->has_solution.a_, 0.3);
    EXPECT_EQ(copy->is_best_solution.b_, -0.1);
    EXPECT_TRUE(copy->load_english_decision);
    EXPECT_EQ(copy->rovivWorkdepth, 3);
    ASSERT_NE(copy->subSingleCharRecongizer, nullptr);
    EXPECT_NE(copy->subSingleCharRecongizer.get(), sub.get());
    EXPECT_TRUE(boost::dynamic_pointer_cast<Scripted>(copy->subSingleCharRecongizer)->is_clone);
    const auto single = boost::dynamic_pointer_cast<ocr::RenormalizedOCREngineFromVEK>(engine.clone_single_char(false));
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->skip_sub_recognizer_init);

    engine.set_debug_mode(true);
    EXPECT_TRUE(engine.print_debug_log);
    EXPECT_TRUE(sub->debug);

    // A manager of another kind is refused after the base part refused it too.
    boost::shared_ptr<common::RessourcesManager> plain = boost::make_shared<common::RessourcesManager>();
    EXPECT_ANY_THROW(engine.init(nullptr, nullptr, plain));
}

class FeatureVecOnly : public ocr::SingleCharRecognizerFromFeatureVec
{
public:
    boost::shared_ptr<SingleCharRecognizerFromFeatureVec> clone_single_char_from_feature_vec(bool) const override
    {
        return boost::make_shared<FeatureVecOnly>();
    }
    const ocr::SingleBlobResult& read_one_character_from_features(const std::vector<double>&, ocr::MetaData&)
        const override
    {
        return answer;
    }
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override { return {}; }
    void init(const boost::filesystem::path*, const boost::filesystem::path*,
        boost::shared_ptr<common::RessourcesManager>&) override
    {
    }
    ocr::BasicSingleBlobResult answer;
};

class NoClone : public FeatureVecOnly
{
public:
    boost::shared_ptr<SingleCharRecognizerFromFeatureVec> clone_single_char_from_feature_vec(bool b) const override
    {
        return SingleCharRecognizerFromFeatureVec::clone_single_char_from_feature_vec(b);
    }
    std::string name() const override { return "NoClone"; }
};

TEST(SingleCharRecognizerFromFeatureVec, ClonesThroughTheFeatureVectorFace)
{
    const FeatureVecOnly recognizer;
    EXPECT_EQ(recognizer.name(), "SingleCharRecognizerFromFeatureVec");
    const boost::shared_ptr<ocr::SingleCharRecognizer> copy = recognizer.clone_single_char(true);
    EXPECT_NE(boost::dynamic_pointer_cast<FeatureVecOnly>(copy), nullptr);
    const NoClone lacking;
    try {
        lacking.clone_single_char(false);
        FAIL() << "cloned";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "clone_single_char_from_feature_vec() function not redefined for class : NoClone");
    }
    // The base's defaults: unrestricted character set, reading refused.
    EXPECT_TRUE(recognizer.get_default_character_set().is_full());
    const common::BasicImage image(common::ImageSize { 4, 4 }, common::IMAGE_TYPE_GREY, 300, 300);
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    EXPECT_THROW(recognizer.read_one_character(image, 7, progress, metadata, false, nullptr, nullptr), common::KitError);
}

} // namespace
