// The nearest-neighbour segmentor as the engine drives it: set-up and its errors, pages of
// drawn letters (rows, columns, accents), the lattice it returns and its Dia diagrams, which
// xmllint judges.
#include "prepro_module.h"
#include "cutting_trees.h"
#include "nearest_neighbor_segmentor.h"
#include "print_tree.h"

#include "base/basic_exception.h"
#include "result/meta_data.h"
#include "serial/Load.h"
#include "text/ProgressMonitor.h"

#include "scratch_folder.h"

#include <boost/filesystem.hpp>
#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <limits>
#include <set>

using namespace ocr_rnn;
namespace fs = boost::filesystem;

namespace {

// The segmentor's power table, in a folder removed when the test program ends.
fs::path scratch()
{
    static const ScratchFolder folder("nn_segmentor");
    static const fs::path dir = [] {
        const fs::path d(folder.path().string());
        const common::FastPowerFunction f(-0.75, 1.0, 0.001, 1 << 20);
        f.save(d / "fast_invert_x_power_y.bin");
        return d;
    }();
    return dir;
}

boost::shared_ptr<NearestNeighborSegmentor> ready(int direction)
{
    auto s = boost::make_shared<NearestNeighborSegmentor>();
    s->force_text_direction = direction;
    const std::vector<fs::path> folders{scratch()};
    const auto manager = s->create_resources_manager();
    s->init(folders.data(), folders.data() + 1, *manager);
    return s;
}

common::BasicImage blank(int w, int h)
{
    common::BasicImage page(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    return page;
}

void fill(common::BasicImage& page, int l, int t, int r, int b)
{
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            page.set_pixel(x, y, 1);
}

// Letters as bars of a letter's size, with letter, word and line gaps of a 12-point text.
struct DrawnPage {
    common::BasicImage image;
    std::vector<Box> lines;
    size_t words = 0;
};

DrawnPage rows(int nb_lines, int words_per_line, bool accents)
{
    DrawnPage p{blank(1400, 120 + nb_lines * 70), {}, 0};
    for (int l = 0; l < nb_lines; ++l) {
        const int top = 60 + l * 70;
        int x = 60;
        for (int w = 0; w < words_per_line; ++w) {
            for (int c = 0; c < 5; ++c) {
                const int tall = (c + w + l) % 3 == 0 ? 12 : 0; // ascenders; the others are about square
                fill(p.image, x, top + 22 - tall, x + 16, top + 40);
                if (accents && c == 2 && tall == 0)
                    fill(p.image, x + 5, top + 10, x + 11, top + 16); // a dot above, apart from the letter
                x += 22;
            }
            x += 30;
            ++p.words;
        }
        p.lines.push_back(Box(x - 30, top + 40, 60, top + 10));
    }
    return p;
}

DrawnPage columns(int nb_columns, int chars_per_column)
{
    DrawnPage p{blank(140 + nb_columns * 90, 140 + chars_per_column * 52), {}, 0};
    for (int c = 0; c < nb_columns; ++c) {
        const int left = 60 + c * 90;
        for (int k = 0; k < chars_per_column; ++k) {
            const int top = 60 + k * 52;
            // A square character of a few strokes.
            fill(p.image, left, top, left + 44, top + 6);
            fill(p.image, left + 19, top, left + 25, top + 44);
            fill(p.image, left, top + 38, left + 44, top + 44);
        }
        p.lines.push_back(Box(left + 44, 60 + chars_per_column * 52 - 8, left, 60));
    }
    return p;
}

struct PageRun {
    common::Language language;
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    BasicSegmentedText& operator()(const NearestNeighborSegmentor& s, const common::Image& page)
    {
        return dynamic_cast<BasicSegmentedText&>(*s.segment(page, page, language, progress, metadata));
    }
};

double iou(const Box& a, const Box& b)
{
    const double iw = std::min(a.max_corner.x, b.max_corner.x) - std::max(a.min_corner.x, b.min_corner.x);
    const double ih = std::min(a.max_corner.y, b.max_corner.y) - std::max(a.min_corner.y, b.min_corner.y);
    if (iw <= 0 || ih <= 0)
        return 0;
    const double i = iw * ih;
    return i / (box_area(a) + box_area(b) - i);
}

std::vector<Box> main_lines(const BasicSegmentedText& t)
{
    std::vector<Box> out;
    for (int l = t.lines.empty() ? -1 : 0; l >= 0; l = t.lines[size_t(l)].next_line.id)
        out.push_back(t.lines[size_t(l)].bounding_box);
    return out;
}

TEST(NearestNeighborSegmentor, SetUpErrorsAreClear)
{
    NearestNeighborSegmentor s;
    PageRun run;
    const common::BasicImage page = rows(2, 3, false).image;
    EXPECT_THROW(run(s, page), common::KitError); // segment before init
    common::RessourcesManager other;
    const fs::path folder = scratch();
    try {
        s.init(&folder, &folder + 1, other);
        ADD_FAILURE() << "a manager of another class was taken";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "can't cast ref to NearestNeighborRessourcesManager");
    }
    NearestNeighborRessourcesManager manager;
    try {
        manager.get_or_create_fast_power_function(folder / "missing.bin");
        ADD_FAILURE() << "a missing file was taken";
    } catch (const common::DocumentError& e) {
        EXPECT_EQ(e.what(), "The file " + (folder / "missing.bin").string() + "does not exist\n");
    }
    EXPECT_FALSE(manager.fast_power_function);
    // A damaged file is refused and the manager stays empty for a good one.
    {
        std::ofstream(folder / "broken.bin") << "not a function";
    }
    EXPECT_ANY_THROW(manager.get_or_create_fast_power_function(folder / "broken.bin"));
    EXPECT_FALSE(manager.fast_power_function);
    EXPECT_TRUE(manager.get_or_create_fast_power_function(folder / "fast_invert_x_power_y.bin"));
    const auto first = manager.fast_power_function;
    EXPECT_EQ(manager.get_or_create_fast_power_function(folder / "other.bin"), first);
    // Not found in the folders: the search's error.
    NearestNeighborSegmentor lost;
    lost.file_fast_invert_x_power_y = "nowhere.bin";
    NearestNeighborRessourcesManager m2;
    EXPECT_ANY_THROW(lost.init(&folder, &folder + 1, m2));
    // An empty name: nothing to load, and segment still refuses clearly.
    NearestNeighborSegmentor empty;
    empty.file_fast_invert_x_power_y.clear();
    empty.init(&folder, &folder + 1, m2);
    EXPECT_THROW(run(empty, page), common::KitError);
    // A grey page is not a binarization.
    const auto ok = ready(2);
    common::BasicImage grey(common::ImageSize{50, 50}, common::IMAGE_TYPE_GREY, 300, 300);
    EXPECT_THROW(run(*ok, grey), common::KitError);
    // Clones share the weight and start with an empty text.
    run(*ok, page);
    const auto copy = boost::dynamic_pointer_cast<NearestNeighborSegmentor>(ok->clone(true));
    EXPECT_EQ(copy->fast_power_function, ok->fast_power_function);
    EXPECT_TRUE(copy->text.lines.empty());
}

TEST(NearestNeighborSegmentor, AutomaticChoiceNeverFollowsAnUndefinedCost)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double lines, columns;
        bool columns_chosen;
    } cases[] = {{0.2, 0.1, true}, {0.1, 0.2, false}, {0.1, 0.1, false}, {nan, 0.1, true}, {0.1, nan, false},
                 {nan, nan, false}, {inf, 0.1, true}, {0.1, inf, false}};
    for (const Case& c : cases)
        EXPECT_EQ(prefer_columns(c.lines, c.columns), c.columns_chosen) << c.lines << " " << c.columns;
}

// Rows of letter-sized boxes laid at a known slope, with some wider and narrower letters and a
// rule across the page that must not sway the answer.
std::vector<Box> letter_rows(double slope, int rows, int letters)
{
    std::vector<Box> boxes;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < letters; ++k) {
            const double x = 100 + k * 24, w = 14 + (k % 3) * 4, h = 30 + (k % 4 == 0 ? 10 : 0);
            const double y = 200 + r * 60 + slope * (x + w / 2) - h / 2;
            boxes.push_back(Box(x + w, y + h, x, y));
        }
    boxes.push_back(Box(1500, 150 + 4, 100, 150));
    return boxes;
}

TEST(NearestNeighborSegmentor, LineSlopeOfTurnedRowsAndNoneWithoutRows)
{
    const struct {
        double degrees;
    } turned[] = {{0.0}, {1.0}, {-1.5}, {3.0}, {-3.0}, {5.0}};
    for (const auto& c : turned) {
        const double slope = std::tan(c.degrees * M_PI / 180);
        EXPECT_NEAR(estimate_line_slope(letter_rows(slope, 12, 50)), slope, std::tan(0.15 * M_PI / 180)) << c.degrees;
    }
    // Too few letters, or one column of letters (vertical writing): nothing to level.
    EXPECT_EQ(estimate_line_slope(letter_rows(0.05, 1, 10)), 0.0);
    std::vector<Box> column;
    for (int k = 0; k < 60; ++k)
        column.push_back(Box(130, 100 + k * 40 + 32, 100, 100 + k * 40));
    EXPECT_EQ(estimate_line_slope(column), 0.0);
    EXPECT_EQ(estimate_line_slope({}), 0.0);
}

TEST(NearestNeighborSegmentor, BlankPageGivesNoLine)
{
    PageRun run;
    for (int direction : {2, 1, 3}) {
        const auto s = ready(direction);
        const common::BasicImage page = blank(300, 200);
        const BasicSegmentedText& t = run(*s, page); // the text lives in its segmentor
        EXPECT_TRUE(t.lines.empty()) << direction;
        EXPECT_EQ(t.get_first_line().id, -1);
    }
}

TEST(NearestNeighborSegmentor, RowsAndColumnsAreFoundAndTheAutomaticModeTellsThemApart)
{
    struct Case {
        const char* name;
        DrawnPage page;
        int direction;
        common::TextDirection expected_direction;
    } cases[] = {
        {"rows, lines mode", rows(6, 5, false), 2, common::LEFT_TO_RIGTH},
        {"rows with dots above, automatic", rows(6, 5, true), 3, common::LEFT_TO_RIGTH},
        {"columns, columns mode", columns(5, 12), 1, common::VERTICAL},
        {"columns, automatic", columns(5, 12), 3, common::VERTICAL},
    };
    for (Case& c : cases) {
        PageRun run;
        const auto s = ready(c.direction);
        const BasicSegmentedText& t = run(*s, c.page.image);
        EXPECT_EQ(s->detected_text_direction, c.expected_direction) << c.name << " costs " << s->last_costs.first << " "
                                                                   << s->last_costs.second;
        EXPECT_EQ(t.get_global_text_direction(), c.expected_direction) << c.name;
        const std::vector<Box> found = main_lines(t);
        ASSERT_EQ(found.size(), c.page.lines.size()) << c.name;
        // Columns are read right to left.
        for (size_t i = 0; i < found.size(); ++i) {
            const Box& truth = c.expected_direction == common::VERTICAL ? c.page.lines[found.size() - 1 - i] : c.page.lines[i];
            EXPECT_GT(iou(found[i], truth), 0.8) << c.name << " line " << i << " " << box_text(found[i]) << " vs "
                                                 << box_text(truth);
        }
        if (c.expected_direction == common::LEFT_TO_RIGTH) {
            // Every word once along the main reading, each with a blob path over its atoms.
            size_t words = 0;
            for (int l = 0; l >= 0; l = t.lines[size_t(l)].next_line.id)
                for (int w = t.lines[size_t(l)].first_word.id; w >= 0; w = t.words[size_t(w)].next_word.id) {
                    ++words;
                    EXPECT_GE(t.words[size_t(w)].first_blob.id, 0);
                }
            EXPECT_EQ(words, c.page.words) << c.name;
        }
        for (const auto& line : t.lines) {
            EXPECT_EQ(line.proba_of_existence, 1.0);
            ASSERT_TRUE(line.image);
        }
    }
}

// Runs xmllint; returns its exit status.
int xmllint(const fs::path& file)
{
    const std::string cmd = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
}

std::vector<std::string> object_ids(const fs::path& file)
{
    std::ifstream in(file.string());
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> ids;
    const std::regex id_re("<dia:object [^>]*id=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), id_re); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1]);
    return ids;
}

TEST(NearestNeighborSegmentor, DebugDiagramsAreWellFormedWithUniqueIds)
{
    const fs::path folder = scratch() / "debug";
    fs::create_directories(folder);
    const auto s = ready(3);
    s->set_debug_log_directory(folder);
    s->print_lines_or_not = true;
    s->file_path_for_lines = "dbg/page.dia";
    s->print_columns = true;
    s->file_path_for_columns = "dbg/columns.dia";
    s->print_words_or_not = true;
    s->file_path_for_words = "dbg/words.dia";
    PageRun run;
    const DrawnPage page = rows(3, 3, true);
    run(*s, page.image);
    EXPECT_TRUE(fs::exists(folder / "dbg/page.txt"));
    std::vector<fs::path> diagrams;
    for (const char* name : {"page_before.dia", "columns_before.dia", "page_after_cut_auto_detect.dia", "page_after_cut.dia",
                             "page_after_merge_accents.dia", "page_after_merge.dia", "page_after_remove_noise.dia"})
        diagrams.push_back(folder / "dbg" / name);
    for (fs::directory_iterator it(folder / "dbg"); it != fs::directory_iterator(); ++it)
        if (it->path().extension() == ".dia" && it->path().filename().string().rfind("words", 0) == 0)
            diagrams.push_back(it->path());
    EXPECT_GT(diagrams.size(), 7u); // one per line as well
    for (const fs::path& d : diagrams) {
        ASSERT_TRUE(fs::exists(d)) << d;
        EXPECT_EQ(xmllint(d), 0) << d;
        const std::vector<std::string> ids = object_ids(d);
        EXPECT_FALSE(ids.empty()) << d;
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "duplicate id in " << d;
    }
}

// A line is re-extracted on its own cleaned picture: its underline removed when the settings ask
// (and kept otherwise), and in debug mode the extractor's pictures of the line before and after
// despeckling, its grouping picture and the coloured pieces, each judged by tiffinfo or read back.
TEST(NearestNeighborSegmentor, LinesAreReExtractedOnTheirCleanedPicture)
{
    DrawnPage page = rows(1, 3, false);
    const int right = int(page.lines.front().max_corner.x);
    fill(page.image, 60, 99, right, 102); // an underline through the letters' last row: one piece with them
    auto widest = [](const BasicSegmentedText& t) {
        double w = 0;
        for (size_t i = 0; i < t.atoms.size(); ++i)
            if (t.atoms.data[i].second)
                w = std::max(w, t.atoms.data[i].first.box.max_corner.x - t.atoms.data[i].first.box.min_corner.x);
        return w;
    };
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "rules removed" : "rules kept");
        const auto s = ready(common::LEFT_TO_RIGTH);
        ASSERT_NE(s->prepro, nullptr) << "init binds the pre-processing functions";
        s->remove_horizontal_lines = remove;
        PageRun run;
        const BasicSegmentedText& text = run(*s, page.image);
        ASSERT_FALSE(main_lines(text).empty());
        if (remove)
            EXPECT_LT(widest(text), 40) << "only letters are left";
        else
            EXPECT_GT(widest(text), right - 60 - 10) << "the underline is a piece of the line";
    }
    const fs::path folder = scratch() / "re-extraction";
    fs::create_directories(folder);
    const auto s = ready(common::LEFT_TO_RIGTH);
    s->set_debug_log_directory(folder);
    s->print_transformed_image = true;
    s->print_binary_image_blobs_in_color = true;
    PageRun run;
    run(*s, page.image);
    for (const char* name : {"original_image_0.tiff", "original_image_0_withoutDespeckle.tiff", "transformed_image_0.tiff"}) {
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_EQ(std::system(("tiffinfo " + (folder / name).string() + " > /dev/null 2>&1").c_str()), 0) << name;
    }
    // The coloured pieces as a PPM picture, opened by Pillow.
    const fs::path colours = folder / "binary_image_blobs_in_color.ppm";
    ASSERT_TRUE(fs::exists(colours));
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); i.load(); "
                           "sys.exit(0 if i.mode == 'RGB' and i.width > 0 else 1)\" " + colours.string()).c_str()),
              0);
}

// The settings document the fuzz target reads: written and read back field by field.
TEST(NearestNeighborSegmentor, SettingsDocumentRoundTrip)
{
    NearestNeighborSegmentor s;
    s.force_text_direction = 1;
    s.max_nb_atoms_per_blob = 3;
    s.max_blob_width_height_ratio = 1.75;
    s.readColumnsFromRightToLeft = false;
    s.despeckle_max_pixels = 4;
    s.remove_vertical_lines = false;
    const fs::path file = scratch() / "settings.xml";
    zelk_serialization::save(s, "NearestNeighborSegmentor", file);
    NearestNeighborSegmentor back;
    zelk_serialization::load(back, "NearestNeighborSegmentor", file);
    EXPECT_EQ(back.force_text_direction, 1);
    EXPECT_EQ(back.max_nb_atoms_per_blob, 3);
    EXPECT_EQ(back.max_blob_width_height_ratio, 1.75);
    EXPECT_FALSE(back.readColumnsFromRightToLeft);
    EXPECT_EQ(back.despeckle_max_pixels, 4);
    EXPECT_FALSE(back.remove_vertical_lines);
    EXPECT_EQ(xmllint(file), 0);
}

// Every path through a word's blob lattice reads each atom of the word once, and every blob's
// picture holds exactly its atoms' ink.
std::vector<std::vector<int32_t>> lattice_paths(const BasicSegmentedText& text, int first)
{
    std::vector<std::vector<int32_t>> paths;
    for (int b = first; b >= 0; b = text.blobs[size_t(b)].next_alternate.id) {
        const BasicSegmentedBlob& blob = text.blobs[size_t(b)];
        std::vector<int32_t> own;
        for (const auto a : blob.atoms)
            own.push_back(a.id);
        const auto tails = blob.next_blob.id < 0 ? std::vector<std::vector<int32_t>>{{}}
                                                 : lattice_paths(text, blob.next_blob.id);
        for (const auto& tail : tails) {
            std::vector<int32_t> path = own;
            path.insert(path.end(), tail.begin(), tail.end());
            paths.push_back(path);
        }
    }
    return paths;
}

TEST(NearestNeighborSegmentor, BlobLatticeOfAWordReadsEveryAtomOnceOnEveryPath)
{
    NearestNeighborSegmentor s;
    WordSegmentor blobs;
    LineSegmentor words;
    // Four letters of a word, the last two further apart, and a dot over the second.
    const int boxes[][4] = {{0, 0, 10, 20}, {12, 0, 22, 20}, {12, -8, 16, -4}, {34, 0, 44, 20}, {50, 0, 60, 20}};
    std::vector<int32_t> all;
    for (const auto& b : boxes) {
        common::BasicImage img = blank(b[2] - b[0], b[3] - b[1]);
        fill(img, 0, 0, b[2] - b[0], b[3] - b[1]);
        const Box box(b[2], b[3], b[0], b[1]);
        const int32_t pixels = int32_t(img.nb_black_pixels());
        const auto a = s.text.atoms.add(BasicSegmentedAtom(box, std::move(img), pixels));
        blobs.add_atom(a, box, s.text.atoms[a].image);
        words.add_atom(a, box, s.text.atoms[a].image);
        all.push_back(a.id);
    }
    blobs.clusterize();
    words.clusterize();
    ASSERT_EQ(std::distance(blobs.begin_top_level(), blobs.end_top_level()), 1);
    std::vector<int> ends;
    s.segment_blob(*blobs.begin_top_level(), blobs, 1.0, ends);
    ASSERT_FALSE(s.text.blobs.empty());
    const auto paths = lattice_paths(s.text, 0);
    EXPECT_GT(paths.size(), 1u); // the wide gap is a likely cut
    for (auto path : paths) {
        std::sort(path.begin(), path.end());
        EXPECT_EQ(path, all);
    }
    for (const BasicSegmentedBlob& b : s.text.blobs) {
        int32_t pixels = 0;
        for (const auto a : b.atoms)
            pixels += s.text.atoms[a].nb_pixels;
        EXPECT_EQ(b.nb_pixels, pixels);
        ASSERT_TRUE(b.image);
        EXPECT_EQ(int32_t(b.image->nb_black_pixels()), pixels);
        EXPECT_GE(b.proba_of_existence, 0.0);
        EXPECT_LE(b.proba_of_existence, 1.0);
    }
    const auto word = s.create_word_image(words, *words.begin_top_level());
    EXPECT_EQ(int64_t(word->nb_black_pixels()), int64_t(s.text.blobs[0].nb_pixels));
}

TEST(PrintTree, ATopLevelLeafGetsABoxAndAPictureWithDistinctIds)
{
    BasicSegmentedText text;
    const common::BasicImage page = blank(100, 50);
    text.binarized_image = &page;
    GenericOneLevelSegmentor<BoundingBoxTree> tree;
    for (int i = 0; i < 2; ++i) {
        common::BasicImage img = blank(10, 10);
        fill(img, 0, 0, 10, 10);
        const auto a = text.atoms.add(BasicSegmentedAtom(Box(10 + i * 30, 20, i * 30, 10), std::move(img), 100));
        tree.add_atom(a, text.atoms[a].box, text.atoms[a].image);
    }
    const fs::path file = scratch() / "leaves.dia";
    PrintTree<BasicSegmentedText, GenericOneLevelSegmentor<BoundingBoxTree>>(file, tree, text).export_to_dia();
    EXPECT_EQ(xmllint(file), 0);
    const std::vector<std::string> ids = object_ids(file);
    EXPECT_EQ(ids.size(), 6u); // per leaf: box, its label, picture
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    std::ifstream in(file.string());
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("top level"), std::string::npos);
    EXPECT_EQ(xml.find("distance="), std::string::npos);
    const auto merged = tree.add_node(0, 1);
    (void)merged;
    PrintTree<BasicSegmentedText, GenericOneLevelSegmentor<BoundingBoxTree>>(file, tree, text).export_to_dia();
    std::ifstream in2(file.string());
    const std::string xml2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml2.find("distance=20.00"), std::string::npos);
    EXPECT_EQ(xmllint(file), 0);
}

} // namespace
