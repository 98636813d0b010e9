#include "bar_chart.h"
#include "base/basic_exception.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

using common::BarChart;
using common::DataCollector;

namespace {

namespace fs = std::filesystem;

using bridge_test::scratch;
using bridge_test::scratch_dir;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

const std::vector<std::string> kAwkwardNames = {
    "plain", "say \"hi\" & 'bye'", "{braces} <tag>", "back\\slash\\", std::string("ctl\x01\x02\x1f\x7f", 7),
    "bad \xff\xfe utf8 \xc3", "cut \xe2\x82", "surrogate \xed\xa0\x80", "]]> --> <!--", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
};

TEST(BarChart, SvgAndHtmlAreValidForAwkwardNames)
{
    BarChart chart("title \"<&>\"", "axis \x01");
    double v = 1;
    for (const std::string& n : kAwkwardNames)
        chart.add_bar(v++, n, n == "plain" ? "red" : "bl\"ue<");
    chart.add_bar(std::nan(""), "not a number");
    chart.add_bar(-3, "negative");

    const fs::path svg = scratch("sub/dir/chart.svg");
    chart.svg_print(svg);
    EXPECT_EQ(run(std::string(XMLLINT) + " --noout " + svg.string()), 0);
    EXPECT_EQ(run(std::string(RSVG_CONVERT) + " -o " + scratch("chart.png").string() + " " + svg.string()), 0);
    ASSERT_TRUE(fs::exists(scratch("chart.png")));
    EXPECT_GT(fs::file_size(scratch("chart.png")), 0u);

    std::ostringstream html;
    html << "<html><body>\n";
    chart.html_print_inline_as_array(html);
    html << "</body></html>\n";
    const fs::path page = scratch("chart.html");
    std::ofstream(page) << html.str();
    EXPECT_EQ(run(std::string(XMLLINT) + " --noout " + page.string()), 0);
    EXPECT_NE(html.str().find("say &quot;hi&quot; &amp; &apos;bye&apos;"), std::string::npos);
}

TEST(BarChart, MarkupText)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"tab\tnl\n", "tab\tnl\n"},
        {std::string("\x00x", 2), "\xEF\xBF\xBDx"},
        {"\xff", "\xEF\xBF\xBD"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong
        {"\xef\xbf\xbf", "\xEF\xBF\xBD"},         // U+FFFF is no XML character
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(common::markup_text(in), out);
}

TEST(BarChart, Graduation)
{
    const std::vector<std::pair<std::vector<double>, int>> cases = {
        {{}, 5}, {{12.3}, 15}, {{15}, 20}, {{0}, 5}, {{10, 3}, 15}, {{-4, -1}, 5}, {{std::nan("")}, 5},
    };
    for (const auto& [values, g] : cases) {
        BarChart c("t", "a");
        for (double v : values)
            c.add_bar(v, "x");
        EXPECT_EQ(c.max_graduation(), g);
    }
    for (double huge : {2147483648.0, std::numeric_limits<double>::infinity()}) {
        BarChart c("t", "a");
        c.add_bar(huge, "x");
        EXPECT_THROW(c.max_graduation(), common::KitError);
        std::ostringstream os;
        EXPECT_THROW(c.svg_print_inline(os), common::KitError);
        EXPECT_THROW(os << c, common::KitError);
    }
}

TEST(BarChart, TextChart)
{
    BarChart c("title", "label");
    c.add_bar(3, "a");
    c.add_bar(10, "bcd");
    std::ostringstream os;
    os << c;
    std::istringstream in(os.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "title");
    EXPECT_EQ(lines[1], std::string(44, ' ') + "15");
    EXPECT_EQ(lines[2], "----+" + std::string(40, '-') + "+---> nb elems");
    EXPECT_EQ(lines[4], "a   |" + std::string(8, '*'));
    EXPECT_EQ(lines[5], "bcd |" + std::string(26, '*'));
    EXPECT_EQ(lines[7], "    V");
    EXPECT_EQ(lines[8], "  label");
}

TEST(BarChart, SvgGeometry)
{
    BarChart c("t", "a");
    EXPECT_DOUBLE_EQ(c.zoom(2), 1.8);
    std::ostringstream os;
    c.svg_print_inline(os);
    EXPECT_EQ(os.str().rfind("<svg width=\"1080\" height=\"720\"", 0), 0u);
    EXPECT_EQ(os.str().find("<rect"), std::string::npos);

    // The tallest bar (10 under a graduation of 15) reaches two thirds of the axis.
    BarChart t("t", "a");
    t.add_bar(10, "x");
    std::ostringstream bar;
    t.svg_print_bar(bar, t.bars[0], 0, 0, t.max_graduation());
    EXPECT_NE(bar.str().find("y=\"106.667\""), std::string::npos) << bar.str();
}

TEST(DataCollector, Histograms)
{
    DataCollector empty("e", "v");
    BarChart c("t", "a");
    empty.populate(c);
    ASSERT_EQ(c.bars.size(), 4u);
    EXPECT_EQ(c.bars[0].name, "from 0 to 0.25");
    EXPECT_EQ(c.bars[3].name, "from 0.75 to 1");

    DataCollector five("f", "v", {0, 1, 2, 3, 4});
    BarChart h("t", "a");
    five.populate(h);
    ASSERT_EQ(h.bars.size(), 4u);
    const std::vector<double> counts = {2, 1, 1, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(h.bars[i].value, counts[i]);

    const std::vector<std::pair<int, int>> bar_counts = {{0, 4}, {16, 4}, {24, 4}, {25, 5}, {399, 19}, {400, 20}, {5000, 20}};
    for (const auto& [n, bars] : bar_counts) {
        common::BarChartAutoScale s;
        for (int i = 0; i < n; ++i)
            s.add_data(i);
        EXPECT_EQ(s.nb_bars(), bars) << n;
    }
    common::BarChartAutoScale none;
    none.set_nb_graphs(0);
    for (int i = 0; i < 100; ++i)
        none.add_data(i);
    EXPECT_EQ(none.nb_bars(), 10);
}

// Values the scale does not cover never land outside the bars: they are left out.
TEST(DataCollector, ValuesOutsideTheScaleAreLeftOut)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> values;
        bool other_scale; // charted on the scale of a collector of {0, 1, 2, 3}
        double counted;
    };
    const std::vector<Case> cases = {
        {{1, 2, 50, 1000, -7}, true, 2},
        {{std::nan(""), 1, 2}, true, 2},
        {{std::nan(""), 0.5, 2}, false, 2},
        {{std::nan(""), 0.5, inf, -inf}, false, 0}, // a scale spanning infinities places nothing
        {{-inf, inf, 3}, true, 1},
    };
    for (const Case& c : cases) {
        DataCollector d("d", "v", c.values);
        if (c.other_scale)
            d.set_scale(DataCollector("o", "v", {0, 1, 2, 3}));
        BarChart chart("t", "a");
        d.populate(chart);
        double total = 0;
        for (const auto& b : chart.bars)
            total += b.value;
        EXPECT_EQ(total, c.counted);
        std::ostringstream os;
        os << d;
        EXPECT_FALSE(os.str().empty());
    }
    // With infinite values in its own scale a collector still charts.
    DataCollector own("o", "v", {1, inf, -inf});
    std::ostringstream os;
    own.svg_print_inline(os, 1, "red");
    EXPECT_NE(os.str().find("</svg>"), std::string::npos);
}

TEST(DataCollector, SynchronizedScalesShareRanges)
{
    DataCollector a("a", "v", {0, 1, 2}), b("b", "v", {-4, 8});
    a.synchronize_scales(b);
    EXPECT_EQ(a.scale.nb_data, 5);
    EXPECT_EQ(a.scale.nb_graphs, 2);
    EXPECT_EQ(b.scale.minimum, -4);
    EXPECT_EQ(b.scale.maximum, 8);
    BarChart ca("t", "x"), cb("t", "x");
    a.populate(ca);
    b.populate(cb);
    ASSERT_EQ(ca.bars.size(), cb.bars.size());
    for (size_t i = 0; i < ca.bars.size(); ++i)
        EXPECT_EQ(ca.bars[i].name, cb.bars[i].name);
}

TEST(BarChart, UnwritableFileIsReported)
{
    BarChart c("t", "a");
    EXPECT_THROW(c.svg_print("/proc/version/chart.svg"), common::KitError);
    if (fs::exists("/dev/full")) {
        EXPECT_THROW(c.svg_print("/dev/full"), common::KitError);
    }
}

} // namespace
