// Function fits, fit files and string metrics from glyph metrics.
#include "base/basic_exception.h"
#include "result/function_fits.h"
#include "result/string_metrics.h"
#include "serial/Load.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace common;
namespace fs = boost::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override { dir = fs::temp_directory_path() / fs::unique_path("fits-%%%%%%%%"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const fs::path& p)
    {
        std::ifstream in(p.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

// ---- minimiser and curves ------------------------------------------------------------------------

TEST(ConjugateGradient, SettingsFollowTheStepsAndPrecision)
{
    const ConjugateGradient cg(35, 0.01);
    EXPECT_EQ(cg.max_iterations, 2000);
    EXPECT_EQ(cg.line_search_steps, 35);
    EXPECT_DOUBLE_EQ(cg.line_precision, 0.001);
}

struct Quadratic : Function {
    double operator()(const std::vector<double>& p) const override
    {
        return (p[0] - 3) * (p[0] - 3) + 2 * (p[1] + 1) * (p[1] + 1);
    }
    std::vector<double> grad(std::vector<double>& p) const override { return {2 * (p[0] - 3), 4 * (p[1] + 1)}; }
};

TEST(ConjugateGradient, MinimisesAndReturnsAFlatStartUnchanged)
{
    const ConjugateGradient cg(35, 0.01);
    const std::vector<double> found = cg.minimise(Quadratic(), {0, 0}, {{-10, 10}, {-10, 10}});
    EXPECT_NEAR(found[0], 3, 0.05);
    EXPECT_NEAR(found[1], -1, 0.05);
    EXPECT_EQ(cg.minimise(Quadratic(), {3, -1}, {{-10, 10}, {-10, 10}}), (std::vector<double>{3, -1}));
}

struct Endless : Function {
    double operator()(const std::vector<double>& p) const override { return std::exp(-p[0]); }
    std::vector<double> grad(std::vector<double>& p) const override { return {-std::exp(-p[0])}; }
};

TEST(ConjugateGradient, RunningOutOfIterationsIsAnError)
{
    ConjugateGradient cg(35, 0.01);
    cg.max_iterations = 3;
    try {
        cg.minimise(Endless(), {0}, {{-1e300, 1e300}});
        FAIL();
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "error, logistic function fit dit not reach convergence");
    }
}

TEST(Curves, FitsRecoverTheirParameters)
{
    SamplePoints exp_points, log_points;
    for (double x = 0; x <= 10; x += 0.5) {
        exp_points.emplace_back(x, 0.906 * std::exp(-0.08 * x));
        log_points.emplace_back(x, 1.0 / (1.0 + std::exp(0.2 * x * 4 - 2.6)));
    }
    ExponentialFunction e(1, 0);
    e.fit(exp_points);
    EXPECT_NEAR(e.a_, 0.906, 0.01);
    EXPECT_NEAR(e.b_, -0.08, 0.01);
    LogisticFunction l(0.1, 0);
    l.fit(log_points);
    EXPECT_NEAR(l.a_, 0.8, 0.05);
    EXPECT_NEAR(l.b_, -2.6, 0.15);
    EXPECT_LT(LogisticFunction::get_error_rate(log_points, l.a_, l.b_), 1e-3);
}

TEST(Curves, GradientClampsTheFirstParameterAndSmallHelpers)
{
    const SamplePoints points{{1, 2}};
    std::vector<double> p{900, 0.1};
    const std::vector<double> g = ExponentialFunctionFitError(points).grad(p);
    EXPECT_EQ(p[0], 500);
    std::vector<double> at500{500, 0.1};
    EXPECT_EQ(g, ExponentialFunctionFitError(points).grad(at500));

    std::vector<double> far{1, 200}; // a·x+b > 100: flat
    EXPECT_EQ(LogisitcFunctionFitError(points).grad(far), (std::vector<double>{0, 0}));

    LogisticFunction l(1.5, 2);
    l.recenter(std::exp(1.0));
    EXPECT_DOUBLE_EQ(l.b_, 1);
    l.change_max_slope(2);
    EXPECT_DOUBLE_EQ(l.a_, 3);
    EXPECT_DOUBLE_EQ(l.b_, 2);
    std::ostringstream text;
    text << l << '|' << ExponentialFunction(1.5, -0.25);
    EXPECT_EQ(text.str(), "a_ = 3 , b=2|a_ = 1.5 , b_ = -0.25");
}

TEST(Curves, CompareReportIsAnHtmlTable)
{
    std::ostringstream out;
    ExponentialFunction(2, 0).print_compare(out, {{1, 0.1}});
    EXPECT_EQ(out.str(), "<html>\n<body>\n<h1>Exponential function - comparison with fit</h1>\n<br>\n"
                         "<table border=\"1\">\n<tr>\n<th>x</th>\n<th>y</th>\n<th>fitted y</th>\n</tr>\n"
                         "<tr>\n  <td>1</td>\n  <td>0.10000000000000001</td>\n  <td>2</td>\n</tr>\n"
                         "</body>\n</html>\n");
}

TEST_F(TempDir, GridDumpInOneAndTwoDimensions)
{
    fs::create_directories(dir);
    struct Line : Function {
        double operator()(const std::vector<double>& p) const override { return p[0] + 10 * p[1]; }
        std::vector<double> grad(std::vector<double>&) const override { return {1, 10}; }
    } f;
    const ConjugateGradient cg(35, 0.01);
    cg.print_output_values_in_file(dir / "a.txt", f, 1, {0, 1}, {0.5, 0}, {3},
                                   ConjugateGradient::WRITE_COORDINATES);
    EXPECT_EQ(read(dir / "a.txt"), "0\t10\n0.5\t10.5\n1\t11\n");
    cg.print_output_values_in_file(dir / "b.txt", f, 2, {0, 0}, {1, 1}, {2, 2}, ConjugateGradient::WRITE_VALUES);
    EXPECT_EQ(read(dir / "b.txt"), "0\t1\t\n10\t11\t\n");
    EXPECT_THROW(
        cg.print_output_values_in_file(dir / "c.txt", f, 3, { 0 }, { 1 }, { 1 }, ConjugateGradient::WRITE_VALUES),
        common::KitError);
    EXPECT_TRUE(fs::exists(dir / "c.txt"));
    EXPECT_EQ(fs::file_size(dir / "c.txt"), 0u);
    EXPECT_THROW(cg.print_output_values_in_file(
                     dir / "no" / "d.txt", f, 1, { 0 }, { 1 }, { 1 }, ConjugateGradient::WRITE_VALUES),
        common::KitError);
    EXPECT_THROW(
        cg.print_output_values_in_file(dir / "e.txt", f, 2, { 0 }, { 1 }, { 1 }, ConjugateGradient::WRITE_VALUES),
        common::KitError);
}

TEST(FastPower, TablesFollowTheFastPowerRule)
{
    const FastPowerFunction f(-1, 2, 0.001, 100);
    EXPECT_EQ(f.firstArray.front(), 3.4028234663852886e38);
    EXPECT_EQ(f.lastXInFirstArray, static_cast<int>(f.firstArray.size()) - 1);
    EXPECT_NEAR(f(4), 0.5, 0.5 * 0.1);
    EXPECT_NEAR(f.slow_solution(8), 0.25, 0.25 * 0.05);
    const FastPowerFunction root(0.5, 1, 0.0001, 1000);
    for (int x : {2, 9, 100, 999, 5000})
        EXPECT_NEAR(root(x), std::sqrt(x), std::sqrt(x) * 0.15) << x;
    EXPECT_EQ(FastPowerFunction(1, 1, 0.1, 0).lastXInFirstArray, 0);

    // Tables read from elsewhere are used only as far as they reach.
    FastPowerFunction hostile;
    hostile.y = 1;
    hostile.multiplicatorFactor = 1;
    hostile.lastXInFirstArray = 1000;
    hostile.maxXForFastComputation = 1e9;
    EXPECT_NEAR(hostile(500), 500, 50);
    EXPECT_NEAR(hostile(1e6), 1e6, 1e5);
    hostile.y = -INFINITY;
    EXPECT_EQ(hostile(3), 0.0);
    hostile.y = NAN;
    EXPECT_TRUE(std::isnan(hostile(3)));
}

// ---- fit files -----------------------------------------------------------------------------------------

TEST_F(TempDir, ExponentialBinaryFileIsTwentyBytes)
{
    const ExponentialFunction e(1.5, -0.25);
    e.save(dir / "f.bin");
    const std::string bytes = read(dir / "f.bin");
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    double a, b;
    std::memcpy(&a, bytes.data() + 4, 8);
    std::memcpy(&b, bytes.data() + 12, 8);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -0.25);
    EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 0x3F); // little-endian: high byte last
}

TEST_F(TempDir, ExponentialXmlFileAndCrossLoading)
{
    ExponentialFunction(1.5, -0.25).save(dir / "f.xml");
    const std::string text = read(dir / "f.xml");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "\t<exponential_function version=\"0\">");
    EXPECT_EQ(lines[4], "\t\t<a>1.5</a>");
    EXPECT_EQ(lines[7], "</zelk_serialization>");
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(std::system(("xmllint --noout " + (dir / "f.xml").string()).c_str()), 0);

    LogisticFunction(0.2, -2.6).save(dir / "l.xml");
    const ExponentialFunction cross(dir / "l.xml");
    EXPECT_EQ(cross.a_, 0.2);
    EXPECT_EQ(cross.b_, -2.6);
}

TEST_F(TempDir, FastPowerRoundTripsInBothForms)
{
    const FastPowerFunction f(-0.75, 3, 0.001, 300);
    for (const char* name : {"p.xml", "p.bin"}) {
        f.save(dir / name);
        FastPowerFunction back;
        back.load(dir / name);
        EXPECT_EQ(back.y, f.y);
        EXPECT_EQ(back.lastXInFirstArray, f.lastXInFirstArray);
        EXPECT_EQ(back.firstArray, f.firstArray);
        EXPECT_EQ(back.secondArray, f.secondArray);
    }
    FastPowerFunction empty;
    empty.save(dir / "e.xml");
    const std::string text = read(dir / "e.xml");
    EXPECT_NE(text.find("\t\t<firstArray>\n\t\t\t<size_vect>0</size_vect>\n\t\t</firstArray>"), std::string::npos);
}

TEST_F(TempDir, RefusalsCarryTheirTextsAndCodes)
{
    const ExponentialFunction e(1, 2);
    for (const char* name : {"f.XML", "f.json"}) {
        try {
            e.save(dir / name);
            FAIL();
        } catch (const common::KitError& kit_error) {
            EXPECT_NE(std::string(kit_error.what()).find("is not supported, supported extensions are 'bin' and 'xml'"),
                std::string::npos);
        }
        ExponentialFunction target;
        try {
            target.load(dir / name);
            FAIL();
        } catch (const BasicException& ex) {
            EXPECT_EQ(ex.code(), -15000);
        }
    }
    ExponentialFunction target;
    try {
        target.load(dir / "missing.xml");
        FAIL();
    } catch (const BasicException& ex) {
        EXPECT_EQ(ex.code(), -15001);
        EXPECT_EQ(std::string(ex.what()), "file : " + (dir / "missing.xml").string() + " not found");
    }
}

TEST_F(TempDir, TruncatedOrInflatedFilesAreReadErrors)
{
    const FastPowerFunction f(2, 1, 0.01, 64);
    f.save(dir / "p.bin");
    f.save(dir / "p.xml");
    const std::string bin = read(dir / "p.bin");
    const std::string xml = read(dir / "p.xml");
    struct Case {
        std::string name, bytes;
    };
    std::string inflated = bin;
    const size_t count_at = 4 + 4 * 8 + 4; // the first array's element count
    inflated[count_at + 3] = 0x7F;
    const std::vector<Case> cases = {
        {"cut.bin", bin.substr(0, bin.size() - 1)},
        {"header.bin", bin.substr(0, 3)},
        {"count.bin", inflated},
        {"cut.xml", xml.substr(0, xml.size() / 2)},
        {"bad.xml", xml.substr(0, xml.find("<size_vect>") + 11) + "99999999999</size_vect>"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir.string() + "/" + c.name, std::ios::binary) << c.bytes;
        FastPowerFunction target;
        try {
            target.load(dir / c.name);
            FAIL() << c.name;
        } catch (const BasicException& ex) {
            EXPECT_EQ(ex.code(), -15002) << c.name;
        }
    }
}

TEST(FitFiles, FuzzSeedsAreValidFiles)
{
    for (const char* name : {"corpus_fit_xml/fast_power.xml", "corpus_fit_bin/fast_power.bin"}) {
        FastPowerFunction f;
        f.load(fs::path(FIT_CORPUS_DIR) / name);
        EXPECT_EQ(f.lastXInFirstArray, 3) << name;
        EXPECT_EQ(f.firstArray.size(), 4u) << name;
        EXPECT_EQ(f(2), 1.0) << name;
    }
    for (const char* name : {"corpus_fit_xml/exponential.xml", "corpus_fit_bin/exponential.bin"}) {
        const ExponentialFunction e(fs::path(FIT_CORPUS_DIR) / name);
        EXPECT_EQ(e.a_, 1.5) << name;
        EXPECT_EQ(e.b_, -0.25) << name;
    }
}

// ---- string metrics ------------------------------------------------------------------------------------

FontMetrics test_font()
{
    // Resolution 244 at intrinsic size: one unit is one pixel at size 244 and 244 dpi.
    std::unordered_map<wchar_t, GlyphMetrics> glyphs{
        {L'a', GlyphMetrics(100, 10, 80, 70, 80)},  // advance, left bearing, top, width, ink height
        {L'g', GlyphMetrics(110, 5, 80, 90, 120)},  // descends to -40
        {L'T', GlyphMetrics(120, 2, 150, 116, 150)},
    };
    return FontMetrics(L"Test", L"Arial", 244, 244, glyphs);
}

TEST(StringMetrics, MeasuresOfAText)
{
    const FontMetrics font = test_font();
    const StringMetricsFromGlyphMetrics m(&font, 488);
    // At size 244 and twice the font's resolution every unit is two pixels.
    EXPECT_EQ(m.compute_string_height(u"ag", 244), (80 + 40) * 2);
    EXPECT_EQ(m.compute_string_ascent(u"aT", 244), 300);
    EXPECT_EQ(m.compute_string_descent(u"ag", 244), -80);
    // Width: advances less the first left bearing and the last right bearing.
    EXPECT_EQ(m.compute_string_width(u"ag", 244), (-10 + 100 + 110 - (110 - 5 - 90)) * 2);
    EXPECT_EQ(m.compute_string_width(u"a", 122), 70);
    for (auto f : {&StringMetricsFromGlyphMetrics::compute_string_height,
                   &StringMetricsFromGlyphMetrics::compute_string_width,
                   &StringMetricsFromGlyphMetrics::compute_string_ascent,
                   &StringMetricsFromGlyphMetrics::compute_string_descent}) {
        EXPECT_EQ((m.*f)(u"", 244), 0);
        EXPECT_EQ((m.*f)(u"a?", 244), -1);
    }
}

TEST(StringMetrics, ReportsMissingGlyphsWhenAsked)
{
    const FontMetrics font = test_font();
    const StringMetricsFromGlyphMetrics m(&font, 244, true);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(m.compute_string_width(u"a\u00e9", 244), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Glypmetrics not found for charcode: Oxe9\n");
}

TEST(StringMetrics, MinimalBoxes)
{
    const FontMetrics font = test_font();
    const StringMetricsFromGlyphMetrics m(&font, 244);
    EXPECT_EQ(m.get_mimimal_box_for_given_fontsize(L"", 244, 0), BasicBox<double>());
    EXPECT_EQ(m.get_mimimal_box_for_given_fontsize(L"a", 244, 0), BasicBox<double>(80, 80, 10, 0));
    // Three letters: the middle advance is rounded to whole pixels, the last adds bearing and width.
    EXPECT_EQ(m.get_mimimal_box_for_given_fontsize(L"aga", 244, 0),
              BasicBox<double>(100 + 110 + 10 + 70, 80, 10, -40));
    const BasicBox<double> b0 = m.get_mimimal_box_for_given_fontsize(L"Tag", 500, 0);
    const BasicBox<double> b1 = m.get_mimimal_box_for_given_fontsize(L"Tag", 500, 1);
    EXPECT_NEAR(b1.right(), b0.right() * 244 / 250, 1);
    EXPECT_NEAR(b1.top(), b0.top() * 244 / 250, 1);
    EXPECT_EQ(m.get_mimimal_box_for_given_fontsize(L"a?", 244, 0), BasicBox<double>()); // right 0
    EXPECT_EQ(StringMetricsFromGlyphMetrics::d2i_round(2.5), 3);
    EXPECT_EQ(StringMetricsFromGlyphMetrics::d2i_round(-2.5), -3);
    EXPECT_EQ(StringMetricsFromGlyphMetrics::d2i_round(2.49), 2);
}

} // namespace
