// The nearest-neighbour segmentor on pages rendered by Pango (fonts, scripts and layouts the
// segmentor never saw), judged by line and word F1 at IoU >= 0.5 against the truth (every word
// drawn in a colour of its own) and set beside Tesseract's own boxes (--psm 3, TSV) on the
// same pages in the same run. The automatic mode must read vertical CJK as columns and every
// other page as lines; diacritics must stay on their base line.
#include "prepro_module.h"
#include "nearest_neighbor_segmentor.h"

#include "image/image_file.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iomanip>
#include <map>
#include <sstream>

using namespace ocr_rnn;
namespace fs = boost::filesystem;

namespace {

struct Page {
    common::BasicImage binary;
    std::vector<Box> lines, words;
};

struct Case {
    const char* name;
    const char* font;
    std::vector<std::string> lines;
    int columns = 1;
    double rotate = 0;
    bool vertical = false;
    bool diacritics = false;
    std::vector<std::string> sizes; // Pango size of each line, empty for the font's
};

const std::vector<std::string> english = {
    "When the river froze that winter, the millers of the valley",
    "walked across to the far bank and traded flour for salt,",
    "candles and the thick wool that the shepherds carded by hand.",
    "Old maps show a ferry here, but nobody alive remembers it;",
    "the stone landing is still there, half hidden by reeds.",
    "Each spring the water rose over the lower fields and left",
    "a fine grey silt that made the next harvest heavy and sweet.",
    "Travellers wrote of quiet inns, of bread baked in clay ovens,",
};
const std::vector<std::string> french = {
    "Élise était déjà là où le rôle du garçon s'achève : à Noël,",
    "près de la forêt, on goûte le pâté et la crème brûlée.",
    "Ça ne dérange guère l'élève qui préfère l'été à l'hiver ;",
    "où qu'il aille, il emporte ses clés, son âme et sa flûte.",
    "Les bâtiments ouverts çà et là gênent peu les piétons.",
    "Dès l'aube, l'évêque bénit les pêcheurs sur la jetée.",
};
const std::vector<std::string> vietnamese = {
    "Tiếng Việt có sáu thanh điệu và nhiều dấu phụ trên chữ.",
    "Người dân ở đồng bằng sông Cửu Long trồng lúa quanh năm.",
    "Những cơn mưa đầu mùa làm dịu cái nóng của thành phố.",
    "Học sinh đọc sách ở thư viện sau giờ học buổi chiều.",
    "Chợ nổi họp từ sáng sớm, thuyền chở đầy trái cây tươi.",
    "Ông bà kể chuyện cổ tích cho các cháu nghe mỗi tối.",
};
const std::vector<std::string> thai = {
    "ภาษาไทย มีวรรณยุกต์ และ สระ ที่อยู่ เหนือ และ ใต้ พยัญชนะ",
    "ชาวนา ปลูก ข้าว ใน ฤดูฝน และ เก็บเกี่ยว ใน ฤดูหนาว",
    "ตลาดน้ำ เปิด ตั้งแต่ เช้าตรู่ เรือ บรรทุก ผลไม้ สด",
    "นักเรียน อ่าน หนังสือ ที่ ห้องสมุด หลังเลิกเรียน",
    "ฝน ตก หนัก ทำให้ ถนน ใน เมือง มี น้ำท่วม ขัง",
};
const std::vector<std::string> cjk = {
    "春の朝は静かで川の水が光っている", "山の上に白い雲がゆっくり流れる", "古い町の通りには小さな店が並ぶ",
    "子供たちは学校の庭で元気に遊ぶ", "夜になると星が空いっぱいに輝く", "祖母は毎日庭の花に水をやる",
};

std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Line l (0-based, of the whole page) and word w are drawn in red l + 1 and green w + 1.
void render(const Case& c, const std::vector<std::string>& lines, size_t first_line, const fs::path& png)
{
    const fs::path markup = png.string() + ".txt";
    {
        std::ofstream out(markup.string());
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> words = split_words(lines[i]);
            for (size_t w = 0; w < words.size(); ++w) {
                char colour[8];
                std::snprintf(colour, sizeof colour, "#%02x%02x00", int(first_line + i + 1), int(w + 1));
                const size_t k = first_line + i;
                const std::string size = k < c.sizes.size() && !c.sizes[k].empty() ? " size=\"" + c.sizes[k] + "\"" : "";
                out << (w ? " " : "") << "<span foreground=\"" << colour << "\"" << size << ">" << escape(words[w])
                    << "</span>";
            }
            out << "\n";
        }
    }
    std::ostringstream cmd;
    cmd << "pango-view -q --markup --dpi 300 --antialias none --hinting none --margin 90 --font " << quote(c.font);
    if (c.vertical)
        cmd << " --gravity east --rotate -90";
    else if (c.rotate != 0)
        cmd << " --rotate " << c.rotate;
    cmd << " -o " << quote(png.string()) << " " << quote(markup.string());
    ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
}

Page make_page(const Case& c, const fs::path& dir)
{
    std::vector<std::vector<std::string>> blocks(size_t(c.columns));
    for (size_t i = 0; i < c.lines.size(); ++i)
        blocks[i * size_t(c.columns) / c.lines.size()].push_back(c.lines[i]);
    std::vector<common::BasicImage> rendered;
    int width = 0, height = 0;
    size_t first = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const fs::path png = dir / (std::string(c.name) + "_" + std::to_string(b) + ".png");
        render(c, blocks[b], first, png);
        first += blocks[b].size();
        rendered.push_back(common::read_image(png));
        width += rendered.back().width();
        height = std::max(height, rendered.back().height());
    }
    Page page{common::BasicImage(common::ImageSize{width, height}, common::IMAGE_TYPE_BINARY, 300, 300), {}, {}};
    page.binary.set_all_pixels_to_white();
    std::map<std::pair<int, int>, Box> words;
    std::map<int, Box> lines;
    int x0 = 0;
    for (const common::BasicImage& img : rendered) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const unsigned v = img.get_pixel(x, y);
                if (v == 0xffffff)
                    continue;
                page.binary.set_pixel(x + x0, y, 1);
                const int l = int((v >> 16) & 255), w = int((v >> 8) & 255);
                if (l == 0 || w == 0 || (v & 255) != 0)
                    continue;
                const Box px(x + x0 + 1, y + 1, x + x0, y);
                auto it = words.find({l, w});
                if (it == words.end())
                    words[{l, w}] = px;
                else
                    it->second = union_box(it->second, px);
            }
        x0 += img.width();
    }
    for (const auto& [key, b] : words) {
        page.words.push_back(b);
        auto it = lines.find(key.first);
        if (it == lines.end())
            lines[key.first] = b;
        else
            it->second = union_box(it->second, b);
    }
    for (const auto& [l, b] : lines)
        page.lines.push_back(b);
    if (c.vertical) // a column is one word
        page.words = page.lines;
    return page;
}

double iou(const Box& a, const Box& b)
{
    const double w = std::min(a.max_corner.x, b.max_corner.x) - std::max(a.min_corner.x, b.min_corner.x);
    const double h = std::min(a.max_corner.y, b.max_corner.y) - std::max(a.min_corner.y, b.min_corner.y);
    if (w <= 0 || h <= 0)
        return 0;
    return w * h / (box_area(a) + box_area(b) - w * h);
}

double f1(const std::vector<Box>& found, const std::vector<Box>& truth)
{
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t i = 0; i < found.size(); ++i)
        for (size_t j = 0; j < truth.size(); ++j)
            if (const double v = iou(found[i], truth[j]); v >= 0.5)
                pairs.emplace_back(v, i, j);
    std::sort(pairs.rbegin(), pairs.rend());
    std::vector<bool> uf(found.size()), ut(truth.size());
    double matched = 0;
    for (auto [v, i, j] : pairs)
        if (!uf[i] && !ut[j])
            uf[i] = ut[j] = true, ++matched;
    const double p = found.empty() ? 0 : matched / double(found.size());
    const double r = truth.empty() ? 0 : matched / double(truth.size());
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

struct Boxes {
    std::vector<Box> lines, words;
};

// Tesseract's layout analysis on the same page: TSV level 4 lines, level 5 words.
Boxes tesseract(const fs::path& png)
{
    const fs::path base = png.parent_path() / (png.stem().string() + "_tess");
    const std::string cmd = "tesseract " + quote(png.string()) + " " + quote(base.string()) + " --psm 3 tsv >/dev/null 2>&1";
    Boxes out;
    if (std::system(cmd.c_str()) != 0)
        return out;
    std::ifstream in(base.string() + ".tsv");
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::istringstream f(row);
        std::vector<std::string> cells;
        for (std::string cell; std::getline(f, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() < 10)
            continue;
        const int level = std::stoi(cells[0]);
        const double l = std::stod(cells[6]), t = std::stod(cells[7]), w = std::stod(cells[8]), h = std::stod(cells[9]);
        if (level == 4)
            out.lines.push_back(Box(l + w, t + h, l, t));
        if (level == 5 && cells.size() >= 12 && cells[11].find_first_not_of(' ') != std::string::npos)
            out.words.push_back(Box(l + w, t + h, l, t));
    }
    return out;
}

Boxes main_reading(const BasicSegmentedText& t)
{
    Boxes out;
    for (int l = t.lines.empty() ? -1 : 0; l >= 0; l = t.lines[size_t(l)].next_line.id) {
        out.lines.push_back(t.lines[size_t(l)].bounding_box);
        for (int w = t.lines[size_t(l)].first_word.id; w >= 0; w = t.words[size_t(w)].next_word.id)
            out.words.push_back(t.words[size_t(w)].box);
    }
    return out;
}

// Sixteen short lines, eight a column.
std::vector<std::string> two_column_text()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < 16; ++i) {
        const std::string& l = english[i % english.size()];
        const size_t cut = l.find(' ', i < 8 ? 28 : 22);
        out.push_back(l.substr(0, cut));
    }
    return out;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"one_column", "DejaVu Serif 11", english, 1, 0, false, false, {}},
        {"two_columns", "Liberation Sans 10", two_column_text(), 2, 0, false, false, {}},
        {"skewed", "DejaVu Sans 10", english, 1, 1.5, false, false, {}},
        {"french", "Liberation Serif 12", french, 1, 0, false, true, {}},
        {"vietnamese", "DejaVu Sans 11", vietnamese, 1, 0, false, true, {}},
        {"thai", "Noto Serif Thai 14", thai, 1, 0, false, true, {}},
        {"vertical_cjk", "Noto Sans CJK JP 14", cjk, 1, 0, true, false, {}},
    };
    return all;
}

fs::path work_dir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / fs::unique_path("nn_pages_%%%%%%");
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

boost::shared_ptr<NearestNeighborSegmentor> segmentor(const fs::path& weight_file)
{
    auto s = boost::make_shared<NearestNeighborSegmentor>();
    s->force_text_direction = common::AUTOMATIC;
    s->file_fast_invert_x_power_y = weight_file.filename();
    const std::vector<fs::path> folders{weight_file.parent_path()};
    const auto m = s->create_resources_manager();
    s->init(folders.data(), folders.data() + 1, *m);
    return s;
}

// Mixed sizes: a heading, body lines and a small caption on one page.
Case mixed_case()
{
    Case c{"mixed_sizes", "DejaVu Serif 10", {}, 1, 0, false, false, {}};
    c.lines = {"Winter on the River"};
    c.sizes = {"xx-large"};
    for (size_t i = 0; i < 5; ++i) {
        c.lines.push_back(english[i]);
        c.sizes.push_back("");
    }
    c.lines.push_back("Figure 1: the ferry landing in 1912");
    c.sizes.push_back("small");
    return c;
}

TEST(NearestNeighborPages, LinesAndWordsAgainstTruthAndTesseract)
{
    const fs::path dir = work_dir();
    const auto s = segmentor(fs::path(QUNE_RESOURCE_DIR) / "fast_invert_x_power_y.bin");
    std::vector<Case> all = cases();
    all.insert(all.begin() + 3, mixed_case());
    // Pages a few degrees off level, as cameras and feeders give them: lines must not interleave.
    all.push_back({"turned_plus_3", "DejaVu Sans 10", english, 1, 3.0, false, false, {}});
    all.push_back({"turned_minus_3", "DejaVu Serif 11", english, 1, -3.0, false, false, {}});
    all.push_back({"two_columns_turned_2", "Liberation Sans 10", two_column_text(), 2, 2.0, false, false, {}});
    std::ostringstream table;
    table << std::fixed << std::setprecision(3)
          << "page            | nn line F1 | tess line F1 | nn word F1 | tess word F1 | nn vs tess lines | direction\n";
    const char* only = std::getenv("NN_PAGES_ONLY"); // one page, when looking into it
    for (const Case& c : all) {
        if (only && std::string(only) != c.name)
            continue;
        const Page page = make_page(c, dir);
        const fs::path png = dir / (std::string(c.name) + ".png");
        common::write_png(page.binary, png);
        common::Language language;
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        const auto& text = dynamic_cast<BasicSegmentedText&>(*s->segment(page.binary, page.binary, language, progress, metadata));
        const Boxes nn = main_reading(text);
        const Boxes tess = tesseract(png);
        const double nl = f1(nn.lines, page.lines), tl = f1(tess.lines, page.lines);
        const double nw = f1(nn.words, page.words), tw = f1(tess.words, page.words);
        table << std::setw(15) << std::left << c.name << " | " << nl << "      | " << tl << "        | " << nw << "      | "
              << tw << "        | " << f1(nn.lines, tess.lines) << "            | "
              << (s->detected_text_direction == common::VERTICAL ? "columns" : "lines") << "\n";
        EXPECT_EQ(s->detected_text_direction, c.vertical ? common::VERTICAL : common::LEFT_TO_RIGTH)
            << c.name << " costs lines " << s->last_costs.first << " columns " << s->last_costs.second;
        std::ostringstream found;
        for (const Box& b : nn.lines)
            found << " " << box_text(b);
        found << "\n truth:";
        for (const Box& b : page.lines)
            found << " " << box_text(b);
        EXPECT_GE(nl, 0.8) << c.name << " found:" << found.str();
        if (c.diacritics) {
            // Diacritics on their base line: no found line is a thin row of marks.
            double median = 0;
            std::vector<double> heights;
            for (const Box& b : page.lines)
                heights.push_back(box_height(b));
            std::sort(heights.begin(), heights.end());
            median = heights[heights.size() / 2];
            for (const Box& b : nn.lines)
                EXPECT_GT(box_height(b), 0.6 * median) << c.name << ": a line of marks apart " << box_text(b);
        }
    }
    std::cout << table.str();
    std::ofstream(fs::path(SOLVIK_TEST_OUTPUT_DIR) / "nn_rendered_pages.txt") << table.str();
}

// How the area weight was chosen: line F1 on the same pages for several exponents of the
// falling power; the shipped exponent must be within 0.02 of the best mean F1.
TEST(NearestNeighborPages, ShippedAreaWeightIsAmongTheBest)
{
    const fs::path dir = work_dir();
    std::vector<Page> pages;
    for (const Case& c : cases())
        pages.push_back(make_page(c, dir));
    std::ostringstream table;
    table << std::fixed << std::setprecision(3) << "exponent | mean line F1 | mean word F1 | columns right\n";
    double best = 0, shipped = -1;
    const double shipped_exponent = QUNE_FAST_POWER_EXPONENT;
    for (double exponent : {-0.5, -0.6, -0.75, -0.9, -1.0}) {
        const fs::path file = dir / ("weight_" + std::to_string(int(-exponent * 100)) + ".bin");
        common::FastPowerFunction(exponent, 1.0, 0.001, 1 << 20).save(file);
        const auto s = segmentor(file);
        double lines = 0, words = 0;
        int right = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            common::Language language;
            common::DummyProgressMonitor progress;
            ocr::MetaData metadata;
            const auto& text =
                dynamic_cast<BasicSegmentedText&>(*s->segment(pages[i].binary, pages[i].binary, language, progress, metadata));
            const Boxes nn = main_reading(text);
            lines += f1(nn.lines, pages[i].lines);
            words += f1(nn.words, pages[i].words);
            right += (s->detected_text_direction == common::VERTICAL) == cases()[i].vertical;
        }
        lines /= double(pages.size());
        words /= double(pages.size());
        table << std::setw(8) << exponent << " | " << lines << "        | " << words << "        | " << right << "/"
              << pages.size() << "\n";
        best = std::max(best, lines);
        if (std::abs(exponent - shipped_exponent) < 1e-9)
            shipped = lines;
    }
    std::cout << table.str();
    std::ofstream(fs::path(SOLVIK_TEST_OUTPUT_DIR) / "nn_area_weight_choice.txt") << table.str();
    ASSERT_GE(shipped, 0) << "the shipped exponent is not among those measured";
    EXPECT_GE(shipped, best - 0.02);
}

// The debug diagrams open in Debian's dia: exported to SVG under a virtual X server, every box
// and every atom picture is there.
TEST(NearestNeighborPages, DiagramsOpenInDia)
{
    if (std::system("command -v dia >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Debian's dia or xvfb-run is not installed";
    const fs::path dir = work_dir() / "dia";
    fs::create_directories(dir);
    const Page page = make_page(cases().front(), work_dir());
    const auto s = segmentor(fs::path(QUNE_RESOURCE_DIR) / "fast_invert_x_power_y.bin");
    s->set_debug_log_directory(dir);
    s->force_text_direction = common::LEFT_TO_RIGTH;
    s->print_lines_or_not = true;
    s->file_path_for_lines = "page.dia";
    common::Language language;
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    const auto& text = dynamic_cast<BasicSegmentedText&>(*s->segment(page.binary, page.binary, language, progress, metadata));
    ASSERT_FALSE(text.lines.empty());
    const fs::path dia = dir / "page_after_remove_noise.dia", svg = dir / "page.svg";
    ASSERT_TRUE(fs::exists(dia));
    const std::string cmd = "timeout 120 xvfb-run -a dia -n -e " + quote(svg.string()) + " -t svg " + quote(dia.string()) +
        " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(fs::exists(svg));
    EXPECT_EQ(std::system(("xmllint --noout " + quote(svg.string())).c_str()), 0);
    std::ifstream in(svg.string());
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t images = 0;
    for (size_t at = xml.find("<image"); at != std::string::npos; at = xml.find("<image", at + 1))
        ++images;
    std::ifstream din(dia.string());
    const std::string diagram((std::istreambuf_iterator<char>(din)), std::istreambuf_iterator<char>());
    size_t pictures = 0;
    for (size_t at = diagram.find("Standard - Image"); at != std::string::npos; at = diagram.find("Standard - Image", at + 1))
        ++pictures;
    EXPECT_GT(pictures, 0u);
    EXPECT_EQ(images, pictures); // every atom picture made it into the drawing
}

} // namespace
