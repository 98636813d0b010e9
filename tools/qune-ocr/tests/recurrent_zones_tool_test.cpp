// qune-ocr --accuracy zones as its users run it: the text zones of Pango pages (a renderer the
// kit does not use, faces the line model never saw) read whole by the recurrent engine with the
// shipped line model give the page's text, judged against the text Pango set; the refusals of a
// model without a page segmentor, of a missing model and of options that do not go with it.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using qune_ocr_test::quote;
using qune_ocr_test::Result;
using qune_ocr_test::slurp;

// UTF-8 to code points, whitespace runs as one space, no space at the ends.
std::u32string normalised(const std::string& s)
{
    std::u32string out;
    bool space = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < s.size())
            cp = char32_t(c & 7) << 18 | char32_t(s[i + 1] & 63) << 12 | char32_t(s[i + 2] & 63) << 6 | (s[i + 3] & 63),
            n = 4;
        else if (c >= 0xE0 && i + 2 < s.size())
            cp = char32_t(c & 15) << 12 | char32_t(s[i + 1] & 63) << 6 | (s[i + 2] & 63), n = 3;
        else if (c >= 0xC0 && i + 1 < s.size())
            cp = char32_t(c & 31) << 6 | (s[i + 1] & 63), n = 2;
        i += n;
        if (cp == ' ' || cp == '\n' || cp == '\t' || cp == '\r') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += U' ';
        space = false;
        out += cp;
    }
    return out;
}

double cer(const std::string& truth, const std::string& read)
{
    const std::u32string a = normalised(truth), b = normalised(read);
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return a.empty() ? 1.0 : double(previous[b.size()]) / double(a.size());
}

class RecurrentZones : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = fs::temp_directory_path() / ("qune-ocr-zones-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        drawn_ = qune_ocr_test::draw_pango_pages(PANGO_PAGES, dir_ / "pages", "0,1,3,7,13,19", "--boxes");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static Result run(const std::string& resources, const std::string& arguments)
    {
        return qune_ocr_test::run_program(QUNE_OCR, "--resources " + quote(resources) + " " + arguments, dir_);
    }

    // The page of that number as pango_pages.py drew it: picture and text.
    static std::pair<fs::path, std::string> page(int number)
    {
        const fs::path picture = qune_ocr_test::pango_page_picture(dir_ / "pages", number);
        if (picture.empty())
            return {};
        return {picture, slurp(fs::path(picture).replace_extension(".txt"))};
    }

    // A resource folder of the built resources whose rnn/ holds `model` as lgc.rnn beside the
    // shipped network and weights; no rnn/ at all when `model` is empty.
    static fs::path resources_with(const std::string& name, const std::string& model)
    {
        const fs::path folder = dir_ / name;
        fs::create_directories(folder);
        for (const auto& e : fs::directory_iterator(QUNE_RESOURCES))
            if (e.path().filename() != "rnn")
                fs::create_symlink(e.path(), folder / e.path().filename());
        if (model.empty())
            return folder;
        fs::create_directories(folder / "rnn");
        for (const auto& e : fs::directory_iterator(fs::path(QUNE_RESOURCES) / "rnn"))
            if (e.path().filename() != "lgc.rnn")
                fs::create_symlink(e.path(), folder / "rnn" / e.path().filename());
        std::ofstream(folder / "rnn" / "lgc.rnn", std::ios::binary) << model;
        return folder;
    }

    static fs::path dir_;
    static bool drawn_;
};

fs::path RecurrentZones::dir_;
bool RecurrentZones::drawn_ = false;

} // namespace

// One clean column at 8 points and two noisy columns at 200 dpi in faces the dictionaries and the
// line model were built from, and a JPEG page in a face neither saw with a table under its text
// (the table's cells are cut into lines by the classic segmentation and each line read by the
// model), none of it drawn by the kit. The reading makes 0.6 %, 0.6 % and 0.5 % today; a page read
// as lines across its two columns, lines lost or read twice, a table whose cells give no text
// (6.4 %), or zones not read by the line model at all, is far above the bounds.
TEST_F(RecurrentZones, PagesReadWholeByTheLineModelGiveTheirText)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    struct Case {
        int number;
        const char* language;
        double bound;
    };
    for (const Case& c : {Case{0, "eng", 0.03}, Case{3, "spa", 0.03}, Case{13, "spa", 0.03}}) {
        SCOPED_TRACE(c.number);
        const auto [picture, truth] = page(c.number);
        ASSERT_FALSE(picture.empty());
        const Result r = run(QUNE_RESOURCES, std::string("--lang ") + c.language + " --accuracy zones " +
                                                 quote(picture.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_LE(cer(truth, r.out), c.bound) << r.out;
        // The classic reading of the same page is another text: the zones were read by the model.
        const Result classic = run(QUNE_RESOURCES, std::string("--lang ") + c.language + " --rereading off " +
                                                       quote(picture.string()));
        ASSERT_EQ(classic.status, 0) << classic.err;
        EXPECT_NE(normalised(classic.out), normalised(r.out));
    }
}

// A page in heavy ink at 8 points (a face neither the dictionaries nor the line model saw), where
// the line model misreads the thick strokes: the zone road keeps the classic lines whose model
// reading is less probable, and reads the page about as well as the default road (5.2 % and 5.4 %
// today). When the zone road ended with the model's reading it read the page at 19 %.
TEST_F(RecurrentZones, WhereTheLineModelIsWeakTheClassicLinesAreKept)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    const auto [picture, truth] = page(7);
    ASSERT_FALSE(picture.empty());
    const Result zones = run(QUNE_RESOURCES, "--lang swe --accuracy zones " + quote(picture.string()));
    ASSERT_EQ(zones.status, 0) << zones.err;
    const Result road = run(QUNE_RESOURCES, "--lang swe " + quote(picture.string()));
    ASSERT_EQ(road.status, 0) << road.err;
    EXPECT_LE(cer(truth, zones.out), 1.1 * cer(truth, road.out) + 0.005) << zones.out;
}

namespace
{

// The table of an XML reading: its size and, for each cell in document order, its place (column,
// row) and the text of its words (each word's characters joined, words by a space, lines by a
// space); an empty size when the reading holds no table.
struct Table {
    std::string size;
    std::vector<std::pair<std::string, std::string>> cells;
};

Table table_of(const std::string& xml)
{
    Table t;
    const std::regex table("<TABLE nc=\"(\\d+)\" nr=\"(\\d+)\"");
    std::smatch m;
    if (!std::regex_search(xml, m, table))
        return t;
    t.size = m[1].str() + "x" + m[2].str();
    const std::regex cell("<CELL [^>]*cIndex=\"(\\d+)\"[^>]*rIndex=\"(\\d+)\"[^>]*>([\\s\\S]*?)</CELL>");
    const std::regex word("<W [\\s\\S]*?</W>"), character("<S>([^<]*)</S>");
    for (auto c = std::sregex_iterator(xml.begin(), xml.end(), cell); c != std::sregex_iterator(); ++c) {
        const std::string body = (*c)[3].str();
        std::string text;
        for (auto w = std::sregex_iterator(body.begin(), body.end(), word); w != std::sregex_iterator(); ++w) {
            const std::string wbody = (*w)[0].str();
            if (!text.empty())
                text += ' ';
            for (auto k = std::sregex_iterator(wbody.begin(), wbody.end(), character); k != std::sregex_iterator(); ++k)
                text += (*k)[1].str();
        }
        t.cells.push_back({(*c)[1].str() + "," + (*c)[2].str(), text});
    }
    return t;
}

} // namespace

// The table under the text of a JPEG page: its cells, cut into lines by the classic segmentation,
// are read as the default road reads them (the classic engine, then the re-reading by the line
// model), so that every cell gives its words (the truth's table rows, cell by cell) and the XML
// (well formed, by xmllint) keeps the table as the default road finds it: the same size, the same
// cells in the same places. Before cell lines were read at all, this road's XML held no table
// (the cells' reading order was never set) and its text only the first cell's.
TEST_F(RecurrentZones, TableCellsGiveTheirText)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    const auto [picture, truth] = page(13);
    ASSERT_FALSE(picture.empty());
    const Result zones = run(QUNE_RESOURCES, "--lang spa --accuracy zones --format xml " + quote(picture.string()));
    ASSERT_EQ(zones.status, 0) << zones.err;
    const Result classic = run(QUNE_RESOURCES, "--lang spa --format xml " + quote(picture.string()));
    ASSERT_EQ(classic.status, 0) << classic.err;
    const fs::path xml = dir_ / "table.xml";
    std::ofstream(xml, std::ios::binary) << zones.out;
    EXPECT_EQ(std::system(("xmllint --noout " + quote(xml.string())).c_str()), 0);
    const Table read = table_of(zones.out), expected = table_of(classic.out);
    ASSERT_EQ(read.size, "3x4");
    EXPECT_EQ(read.size, expected.size);
    ASSERT_EQ(read.cells.size(), expected.cells.size());
    for (size_t i = 0; i < read.cells.size(); ++i)
        EXPECT_EQ(read.cells[i].first, expected.cells[i].first) << i;
    // The truth's table rows: the four lines before the footnote, three cells each.
    std::vector<std::string> rows;
    std::istringstream in(truth);
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    ASSERT_GE(rows.size(), 5u);
    std::string truthCells, readCells;
    for (size_t r = rows.size() - 5; r + 1 < rows.size(); ++r)
        truthCells += rows[r] + " ";
    std::vector<std::string> grid(12);
    for (const auto& [place, text] : read.cells) {
        const int column = std::stoi(place.substr(0, place.find(','))), row = std::stoi(place.substr(place.find(',') + 1));
        ASSERT_TRUE(column >= 0 && column < 3 && row >= 0 && row < 4) << place;
        EXPECT_FALSE(text.empty()) << "cell " << place << " gave no text";
        grid[size_t(row * 3 + column)] = text;
    }
    for (const std::string& text : grid)
        readCells += text + " ";
    EXPECT_LE(cer(truthCells, readCells), 0.1) << readCells;
}

namespace
{

struct Rect {
    double x0, y0, x1, y1;
};

double iou(const Rect& a, const Rect& b)
{
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (w <= 0 || h <= 0)
        return 0;
    const double common = w * h;
    return common / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - common);
}

// Lines matched one to one, best overlap first, at IoU >= 0.5.
size_t matched(const std::vector<Rect>& truth, const std::vector<Rect>& found)
{
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t i = 0; i < truth.size(); ++i)
        for (size_t j = 0; j < found.size(); ++j)
            if (const double v = iou(truth[i], found[j]); v >= 0.5)
                pairs.emplace_back(v, i, j);
    std::sort(pairs.rbegin(), pairs.rend());
    std::vector<bool> t(truth.size()), f(found.size());
    size_t n = 0;
    for (const auto& [v, i, j] : pairs)
        if (!t[i] && !f[j])
            t[i] = f[j] = true, ++n;
    return n;
}

} // namespace

// A turned single column (about 3 degrees): its zone is straightened by the skew the zoning
// measured before the line model's segmentor takes its row profile, so that each line of the page
// is found on its own (its box as Pango laid it out) instead of neighbouring lines run together.
// The lines whose model reading the zone road takes keep the model's box, the others the classic
// engine's, turned back with the page as the upright box of their ink: the lines match (F1) at
// least as the default road's do, and both roads' nearly all (1.0 and 1.0 today), and the pages
// read with at most 6 % of their characters wrong. Unstraightened, the model's lines matched 0.74
// and 0.52 and read 10 % and 35 % wrong; while the classic box of a turned line kept its straight
// height, the ends of a long line stood out of it, and the lines matched 0.62 and 0.59.
TEST_F(RecurrentZones, ATurnedColumnKeepsItsLinesApart)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    struct Case {
        int number;
        const char* language;
    };
    const std::regex line("class=['\"]ocr_line['\"][^>]*title=['\"]bbox (\\d+) (\\d+) (\\d+) (\\d+)");
    for (const Case& c : {Case{1, "fra"}, Case{19, "rus"}}) {
        SCOPED_TRACE(c.number);
        const auto [picture, truthText] = page(c.number);
        ASSERT_FALSE(picture.empty());
        std::vector<Rect> truth;
        std::istringstream boxes(slurp(fs::path(picture).replace_extension(".lines.tsv")));
        for (Rect r; boxes >> r.x0 >> r.y0 >> r.x1 >> r.y1;)
            truth.push_back(r);
        ASSERT_GT(truth.size(), 10u);
        // The share of the truth's lines and of the lines read that match one to one.
        const auto lines_f1 = [&](const std::string& options) {
            const Result r = run(QUNE_RESOURCES, std::string("--lang ") + c.language + options + " --format hocr " +
                                                     quote(picture.string()));
            EXPECT_EQ(r.status, 0) << r.err;
            std::vector<Rect> found;
            for (auto m = std::sregex_iterator(r.out.begin(), r.out.end(), line); m != std::sregex_iterator(); ++m)
                found.push_back(
                    {std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]) + 1, std::stod((*m)[4]) + 1});
            return 2.0 * double(matched(truth, found)) / double(truth.size() + found.size());
        };
        const double zones = lines_f1(" --accuracy zones"), road = lines_f1("");
        EXPECT_GE(zones, road);
        EXPECT_GT(zones, 0.9);
        EXPECT_GT(road, 0.9);
        const Result text = run(QUNE_RESOURCES, std::string("--lang ") + c.language + " --accuracy zones " +
                                                    quote(picture.string()));
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_LE(cer(truthText, text.out), 0.06) << text.out;
    }
}

TEST_F(RecurrentZones, RefusalsSayWhy)
{
    ASSERT_TRUE(drawn_) << "pango_pages.py failed";
    const fs::path picture = page(0).first;
    ASSERT_FALSE(picture.empty());
    // The shipped document without its page segmentor: a model that reads single lines only.
    const std::string shipped = slurp(fs::path(QUNE_RESOURCES) / "rnn" / "lgc.rnn");
    const std::regex segmentor("<segmentor>[\\s\\S]*?</segmentor>");
    ASSERT_TRUE(std::regex_search(shipped, segmentor));
    const std::string lines_only = std::regex_replace(
        shipped, segmentor, "<segmentor><classNames><first></first><second></second></classNames></segmentor>");
    struct Case {
        const char* name;
        fs::path resources;
        const char* arguments;
        int status;
        const char* told;
    };
    std::string at = " ";
    at += quote(picture.string());
    const Case cases[] = {
        {"no segmentor", resources_with("lines_only", lines_only), "--accuracy zones", 1, "without segmentor"},
        {"no model", resources_with("no_model", ""), "--accuracy zones", 4, "no recurrent-network model"},
        {"with re-reading", QUNE_RESOURCES, "--accuracy zones --rereading on", 2, "usage"},
        {"with the rnn engine", QUNE_RESOURCES, "--accuracy zones --engine rnn", 2, "usage"},
        {"one line", QUNE_RESOURCES, "--accuracy zones --layout line", 2, "usage"},
        {"unknown accuracy", QUNE_RESOURCES, "--accuracy whole", 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.resources.string(), std::string(c.arguments) + at);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}
