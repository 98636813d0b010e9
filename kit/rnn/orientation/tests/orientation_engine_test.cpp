#include "orientation_engine.h"

#include "line_recognizer.h"

#include "image/rotation.h"
#include "model_files.h"
#include "net.h"
#include "image/image_file.h"
#include "segmentors.h"

#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

using namespace ocr;
namespace fs = boost::filesystem;

namespace {

// A network that ignores its input: every frame gives the same label probabilities, the
// largest on `label`.
void write_constant_net(const fs::path& dir, int outputs, int label)
{
    std::ofstream net((dir / "net.prototxt").string());
    net << "layer { name: \"input\" type: \"Input\" top: \"data\" input_param { shape { dim: 1 dim: 1 dim: 32 dim: 1 } } }\n"
           "layer { name: \"columns\" type: \"Transpose\" bottom: \"data\" top: \"c\" transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 } }\n"
           "layer { name: \"labels\" type: \"InnerProduct\" bottom: \"c\" top: \"l\" inner_product_param { num_output: "
        << outputs << " axis: 1 } }\n"
           "layer { name: \"prob\" type: \"Softmax\" bottom: \"l\" top: \"p\" softmax_param { axis: 1 } }\n";
    std::ofstream w((dir / "weights.prototxt").string());
    w << "layer { name: \"labels\" blobs { shape { dim: " << outputs << " dim: 32 }";
    for (int i = 0; i < outputs * 32; ++i)
        w << " double_data: 0";
    w << " } blobs { shape { dim: " << outputs << " }";
    for (int i = 0; i < outputs; ++i)
        w << " double_data: " << (i == label ? 8 : 0);
    w << " } }\n";
}

boost::shared_ptr<AlphabetAndOrientationRNNEngine> settings_in(const fs::path& dir)
{
    auto s = boost::make_shared<AlphabetAndOrientationRNNEngine>();
    s->extractor = create_feature_extractor(32);
    s->segmentor = ocr_rnn::create_sep_segmentor();
    s->net_file_name = dir / "net.prototxt";
    s->weights_file_name = dir / "weights.prototxt";
    return s;
}

// A binary line of ten dark blocks, letters of a sort.
common::BasicImage line_image(int w = 300, int h = 40)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set_pixel(x, y, (x % 30 < 18 && y > 8 && y < 32) ? 1 : 0);
    return img;
}

class OrientationEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / fs::unique_path("orientation-%%%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_F(OrientationEngine, RefusesANetworkWithAnotherNumberOfLabels)
{
    for (int outputs : {41, 43, 60}) {
        write_constant_net(dir, outputs, 17);
        AlphabetOrientationRecognizer engine(settings_in(dir));
        try {
            engine.init({dir});
            ADD_FAILURE() << outputs << " labels accepted";
        } catch (const common::KitError& e) {
            EXPECT_NE(std::string(e.what()).find("42 are needed"), std::string::npos) << e.what();
        }
    }
    write_constant_net(dir, 42, 17);
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    EXPECT_EQ(engine.network_labels(), 42);
    EXPECT_EQ(engine.get_nb_alphabets(), 10);
    EXPECT_EQ(engine.get_nth_alphabet(4), common::LATIN_ALPHABET);
}

TEST_F(OrientationEngine, MissingOrBrokenNetworkFilesAreClearErrors)
{
    AlphabetOrientationRecognizer missing(settings_in(dir));
    EXPECT_ANY_THROW(missing.init({dir}));
    write_constant_net(dir, 42, 17);
    std::ofstream((dir / "weights.prototxt").string()) << "layer { name: \"labels\" blobs { shape { dim: 3";
    AlphabetOrientationRecognizer truncated(settings_in(dir));
    EXPECT_THROW(truncated.init({dir}), common::KitError);
    AlphabetOrientationRecognizer uninitialised(settings_in(dir));
    const auto img = line_image();
    common::DummyProgressMonitor progress;
    EXPECT_THROW(uninitialised.recognize(common::BasicImage(), img, progress), common::KitError);
}

TEST_F(OrientationEngine, DecodingVotesEveryLabelledFrameAndTurnsColumns)
{
    write_constant_net(dir, 42, 17);
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    // Frames: Latin upright x3, blank, Greek half turn, blank leaning to Greek, Latin upright.
    const int blank = 41;
    const int labels[] = {17, 17, 17, blank, 27, blank, 17};
    std::vector<float> values(7 * 42, 0.0f);
    for (int t = 0; t < 7; ++t)
        values[size_t(t) * 42 + size_t(labels[t])] = 0.8f;
    values[5 * 42 + 27] = 0.3f; // the blank frame's best non-blank label is Greek
    for (int direction : {2, 1}) {
        AlphabetAndOrientationRNNResult r;
        engine.decode(values.data(), 7, 42, direction, r);
        AlphabetAndOrientationRNNResult page;
        page.merge(r);
        const auto& all = page.get_all_results();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].alphabet, common::LATIN_ALPHABET);
        EXPECT_EQ(all[0].weight, 4); // a run of three and one more frame
        EXPECT_EQ(all[0].orientation, direction == 1 ? 1 : 0);
        EXPECT_EQ(all[1].alphabet, common::GREEK_ALPHABET);
        EXPECT_EQ(all[1].weight, 1);
        EXPECT_EQ(all[1].orientation, direction == 1 ? 3 : 2);
        EXPECT_NEAR(all[1].score, (0.8 + 0.3) / 2, 1e-6); // the leaning blank frame counts in the mean
    }
    AlphabetAndOrientationRNNResult r;
    EXPECT_THROW(engine.decode(values.data(), 6, 49, 2, r), common::KitError);
}

TEST_F(OrientationEngine, ALineGivesOneVoteAFrame)
{
    write_constant_net(dir, 42, 29); // Cyrillic upright
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    for (int direction : {2, 1}) {
        AlphabetAndOrientationRNNResult r;
        engine.recognize_on_one_line(r, line_image(), direction);
        ASSERT_EQ(r.get_all_results().size(), 1u);
        EXPECT_EQ(r.get_alphabet(0), common::CYRILLIC_ALPHABET);
        EXPECT_EQ(r.get_orientation(0), direction == 1 ? 1 : 0);
        EXPECT_GT(r.get_all_results()[0].weight, 100);
    }
}

TEST_F(OrientationEngine, PagesOfTheWrongTypeOrWithoutLinesGiveNoAnswer)
{
    write_constant_net(dir, 42, 17);
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    common::DummyProgressMonitor progress;
    common::BasicImage grey(common::ImageSize{200, 100}, common::IMAGE_TYPE_GREY, 300, 300);
    EXPECT_THROW(engine.recognize(common::BasicImage(), grey, progress), common::KitError);
    common::BasicImage blank(common::ImageSize{600, 400}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            blank.set_pixel(x, y, 0);
    const auto result = engine.recognize(common::BasicImage(), blank, progress);
    EXPECT_EQ(result->get_best_result(), -1);
    auto no_segmentor = settings_in(dir);
    no_segmentor->segmentor.reset();
    AlphabetOrientationRecognizer without(no_segmentor);
    without.init({dir});
    EXPECT_THROW(without.recognize(common::BasicImage(), blank, progress), common::KitError);
}

TEST_F(OrientationEngine, LoadsItsModelDocument)
{
    write_constant_net(dir, 42, 17);
    auto s = settings_in(dir);
    s->net_file_name = "net.prototxt"; // found in the folders
    s->weights_file_name = "weights.prototxt";
    save_rnn(*s, dir / "model.xml");
    const auto engine = AlphabetOrientationRecognizer::load(dir / "model.xml", {dir});
    EXPECT_EQ(engine->network_labels(), 42);
    EXPECT_ANY_THROW(AlphabetOrientationRecognizer::load(dir / "absent.xml", {dir}));
}

// A page turned a quarter turn counter-clockwise has columns whose letters' tops point left:
// turning the column clockwise sets them upright, so the network's upright vote becomes
// orientation 1 once the column's quarter turn is added.
TEST(OrientationColumns, AreTurnedClockwiseBeforeReading)
{
    common::BasicImage column(common::ImageSize{20, 40}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            column.set_pixel(x, y, x < 6 && y < 6 ? 1 : 0); // a block at the top-left corner
    const auto turned = common::ImageRotation::rotate_binary(column, AlphabetOrientationRecognizer::kColumnTurnDegrees);
    ASSERT_TRUE(turned);
    ASSERT_GE(turned->width(), 38);
    ASSERT_GE(turned->height(), 18);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < turned->height(); ++y)
        for (int x = 0; x < turned->width(); ++x)
            if (turned->get_pixel(x, y))
                sx += x, sy += y, ++n;
    ASSERT_GT(n, 20);
    EXPECT_GT(sx / n, turned->width() * 3 / 4); // now at the top-right corner
    EXPECT_LT(sy / n, turned->height() / 4);
}

// The inkiest window is a copy of the page where the ink is, half its width and a quarter of
// its height.
TEST(OrientationWindow, InkiestWindowHoldsTheInkedRegion)
{
    const struct {
        int w, h, x0, y0;
    } cases[] = {{1024, 1024, 700, 650}, {1030, 900, 40, 500}, {2000, 1400, 1500, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0));
        common::BasicImage page(common::ImageSize{c.w, c.h}, common::IMAGE_TYPE_BINARY, 300, 300);
        page.set_all_pixels_to_white();
        for (int y = 0; y < c.h; y += 97) // a thin scatter everywhere
            page.set_pixel((y * 13) % c.w, y, 1);
        for (int y = c.y0; y < c.y0 + 120; ++y) // one dense block of "text"
            for (int x = c.x0; x < c.x0 + 200 && x < c.w; ++x)
                page.set_pixel(x, y, (x / 7 + y / 9) % 2);
        const common::BasicImage q = AlphabetOrientationRecognizer::inkiest_window(page);
        EXPECT_NEAR(q.width(), c.w / 2, 64);
        EXPECT_NEAR(q.height(), c.h / 4, 64);
        // Every black pixel of the block is in the window, at the same place relative to it.
        long block = 0, found = 0;
        for (int y = c.y0; y < c.y0 + 120; ++y)
            for (int x = c.x0; x < c.x0 + 200 && x < c.w; ++x)
                block += page.get_pixel(x, y);
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x)
                found += q.get_pixel(x, y);
        EXPECT_GE(found, block);
    }
}

// A large page is read in its inkiest window when that gives a clear vote; a page without
// lines is read whole before the engine answers that it found nothing.
TEST_F(OrientationEngine, LargePagesAreReadInAWindowWhenThatSuffices)
{
    write_constant_net(dir, 42, 17);
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    common::DummyProgressMonitor progress;
    const int side = AlphabetOrientationRecognizer::kWindowFromShortSide + 100;
    common::BasicImage page(common::ImageSize{side, side}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    const auto blank = engine.recognize(common::BasicImage(), page, progress);
    EXPECT_EQ(blank->get_best_result(), -1);
    EXPECT_FALSE(engine.last_read_was_window());
    for (int top = 200; top + 60 < side - 200; top += 160) // lines of letter-like blocks
        for (int y = top; y < top + 50; ++y)
            for (int x = 200; x < side - 200; ++x)
                page.set_pixel(x, y, x % 36 < 28 ? 1 : 0);
    const auto lines = engine.recognize(common::BasicImage(), page, progress);
    ASSERT_EQ(lines->get_best_result(), 0);
    EXPECT_TRUE(engine.last_read_was_window());
    EXPECT_TRUE(engine.last_read_was_profile_cut()); // clean lines: no segmentation needed
    EXPECT_EQ(lines->get_alphabet(0), common::LATIN_ALPHABET); // label 17: alphabet index 4, upright
    EXPECT_EQ(lines->get_orientation(0), 0);

    // Lines too far apart for three in the window: the segmentor reads them, the same answer.
    page.set_all_pixels_to_white();
    for (int top = 200; top + 60 < side - 200; top += 700)
        for (int y = top; y < top + 50; ++y)
            for (int x = 200; x < side - 200; ++x)
                page.set_pixel(x, y, x % 36 < 28 ? 1 : 0);
    const auto sparse = engine.recognize(common::BasicImage(), page, progress);
    ASSERT_EQ(sparse->get_best_result(), 0);
    EXPECT_FALSE(engine.last_read_was_profile_cut());
    EXPECT_EQ(sparse->get_alphabet(0), common::LATIN_ALPHABET);
    EXPECT_EQ(sparse->get_orientation(0), 0);
}

// A smaller page is first read along the lines its ink profile cuts, and the segmentor runs only
// when they give no settled vote: clean lines need no segmentation, two lines (too few to cut)
// do, the same answer.
TEST_F(OrientationEngine, SmallPagesAreReadAlongTheirProfileCutLinesFirst)
{
    write_constant_net(dir, 42, 17);
    AlphabetOrientationRecognizer engine(settings_in(dir));
    engine.init({dir});
    common::DummyProgressMonitor progress;
    for (const int lines : {5, 2}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        common::BasicImage page(common::ImageSize{1200, 200 + 90 * lines}, common::IMAGE_TYPE_BINARY, 300, 300);
        page.set_all_pixels_to_white();
        for (int n = 0; n < lines; ++n)
            for (int y = 100 + 90 * n; y < 150 + 90 * n; ++y)
                for (int x = 100; x < 1100; ++x)
                    page.set_pixel(x, y, x % 36 < 28 ? 1 : 0);
        const auto found = engine.recognize(common::BasicImage(), page, progress);
        ASSERT_EQ(found->get_best_result(), 0);
        EXPECT_FALSE(engine.last_read_was_window());
        EXPECT_EQ(engine.last_read_was_profile_cut(), lines >= 3);
        EXPECT_EQ(found->get_alphabet(0), common::LATIN_ALPHABET);
        EXPECT_EQ(found->get_orientation(0), 0);
    }
}

// A vote of the profile-cut lines is given up once its leading share lies too far under the
// settled share for the lines left to lift it, never before the third line or at the last: the
// votes below are the shares after each line of receipts that settled late (the last kept to
// the seventh line) and of ones that never settled.
TEST(OrientationProfileCut, AVoteThatCannotSettleIsGivenUpAndALateOneIsKept)
{
    struct Case {
        const char* name;
        std::vector<double> shares; // after the first, second, ... line
        int given_up_after;         // lines read when given up, 0 for never
    };
    const Case cases[] = {
        {"settles at its last line", {1.0, 0.547, 0.722, 0.766, 0.828, 0.875, 0.902}, 0},
        {"climbs from an unsure start", {0.627, 0.769, 0.591, 0.809, 0.868, 0.897, 0.911}, 0},
        {"falls away after four lines", {0.797, 0.632, 0.687, 0.778, 0.436, 0.392, 0.394}, 5},
        {"split from the third line", {0.5, 0.45, 0.40, 0.41, 0.40, 0.39, 0.39}, 3},
        {"low before the third line only", {0.2, 0.3, 0.55, 0.66, 0.75, 0.85, 0.88}, 0},
        {"just under the bound at the sixth", {0.9, 0.8, 0.8, 0.8, 0.8, 0.79, 0.8}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int given_up = 0;
        for (size_t i = 0; i < c.shares.size() && !given_up; ++i)
            if (AlphabetOrientationRecognizer::profile_vote_hopeless(int(i) + 1, c.shares[i]))
                given_up = int(i) + 1;
        EXPECT_EQ(given_up, c.given_up_after);
    }
    // Past the lines a vote may read, nothing is left to give up.
    EXPECT_FALSE(AlphabetOrientationRecognizer::profile_vote_hopeless(AlphabetOrientationRecognizer::kMostProfileLines, 0.0));
}

namespace {

// Blocks of w x h pixels in rows: `count` rows of `per_row` blocks, `gap_x` between the blocks
// of a row and `gap_y` between rows, from (10, 10); turned a quarter when `columns`.
common::BasicImage block_page(int count, int per_row, int w, int h, int gap_x, int gap_y, bool columns)
{
    const int width = 20 + per_row * (w + gap_x), height = 20 + count * (h + gap_y);
    common::BasicImage img(columns ? common::ImageSize{height, width} : common::ImageSize{width, height},
                           common::IMAGE_TYPE_BINARY, 300, 300);
    img.set_all_pixels_to_white();
    for (int r = 0; r < count; ++r)
        for (int b = 0; b < per_row; ++b)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int px = 10 + b * (w + gap_x) + x, py = 10 + r * (h + gap_y) + y;
                    if (columns)
                        img.set_pixel(py, px, 1);
                    else
                        img.set_pixel(px, py, 1);
                }
    return img;
}

// A monospaced page: 20 rows of 20 letters 14 x 30 pixels at a pitch of 24 across and 38 down,
// its letters standing in columns; with a heading above them, four words of three letters
// 26 x 40 at a pitch of 28, whose strokes join the columns under each word into one band.
common::BasicImage monospaced_page(bool heading, bool turned)
{
    const int width = 20 + 20 * 24, height = 90 + 20 * 38;
    common::BasicImage img(turned ? common::ImageSize{height, width} : common::ImageSize{width, height},
                           common::IMAGE_TYPE_BINARY, 300, 300);
    img.set_all_pixels_to_white();
    auto ink = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                if (turned)
                    img.set_pixel(y, width - 1 - x, 1);
                else
                    img.set_pixel(x, y, 1);
            }
    };
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            ink(10 + 24 * c, 80 + 38 * r, 14, 30);
    if (heading)
        for (int word = 0; word < 4; ++word)
            for (int k = 0; k < 3; ++k)
                ink(10 + 122 * word + 28 * k, 10, 26, 40);
    return img;
}

} // namespace

TEST(OrientationProfileCut, BandsOfInkAreTheLinesOfTheClearerDirection)
{
    using Bands = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        common::BasicImage picture;
        bool columns;
        Bands bands;
    } cases[] = {
        {"rows of letters", block_page(4, 12, 18, 30, 6, 14, false), false, {{10, 40}, {54, 84}, {98, 128}, {142, 172}}},
        {"the same turned a quarter", block_page(4, 12, 18, 30, 6, 14, true), true, {{10, 40}, {54, 84}, {98, 128}, {142, 172}}},
        // A grid of square characters: lines part more than characters do.
        {"a grid of characters", block_page(3, 8, 30, 30, 4, 12, false), false, {{10, 40}, {52, 82}, {94, 124}}},
        {"two lines are no cut", block_page(2, 12, 18, 30, 6, 14, false), false, {}},
        {"blank", block_page(0, 12, 18, 30, 6, 14, false), false, {}},
    };
    for (const Case& c : cases) {
        const auto cut = AlphabetOrientationRecognizer::projection_lines(c.picture);
        EXPECT_EQ(cut.bands, c.bands) << c.what;
        if (!c.bands.empty()) {
            EXPECT_EQ(cut.columns, c.columns) << c.what;
        }
    }
    // An accent two rows above its line stays with it; a speck row far from every line is
    // dropped as too thin; blocks thicker than 200 pixels either way are no lines.
    common::BasicImage accents = block_page(3, 14, 18, 30, 6, 20, false);
    for (int x = 12; x < 20; ++x) {
        accents.set_pixel(x, 7, 1); // row 7, two blank rows (8, 9) above the first line
        accents.set_pixel(x, 45, 1); // a speck in the first gap
    }
    const auto cut = AlphabetOrientationRecognizer::projection_lines(accents);
    EXPECT_EQ(cut.bands, (Bands{{7, 40}, {60, 90}, {110, 140}}));
    EXPECT_TRUE(AlphabetOrientationRecognizer::projection_lines(block_page(3, 4, 240, 240, 6, 20, false)).bands.empty());
    // Two lines at the head of a grainy copy: the specks under them carry the columns of their
    // letters down the page, and those thin columns are no lines to read the page on its side by.
    common::BasicImage grainy(common::ImageSize{320, 1200}, common::IMAGE_TYPE_BINARY, 300, 300);
    grainy.set_all_pixels_to_white();
    const common::BasicImage two = block_page(2, 12, 18, 30, 6, 14, false);
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            if (two.get_pixel(x, y))
                grainy.set_pixel(x, y, 1);
    std::mt19937 grain(7);
    for (int k = 0; k < 320 * 1200 / 250; ++k)
        grainy.set_pixel(int(grain() % 320), int(grain() % 1200), 1);
    EXPECT_TRUE(AlphabetOrientationRecognizer::projection_lines(grainy).bands.empty());
    EXPECT_THROW(AlphabetOrientationRecognizer::projection_lines(
                     common::BasicImage(common::ImageSize{10, 10}, common::IMAGE_TYPE_GREY, 300, 300)),
                 common::KitError);
}

// A monospaced page cuts into lines both ways. Its letters' columns, one letter wide, are kept
// as the clearer cut (the network reads a column of letters turned); joined by a heading's
// strokes into bands of several columns they are no lines, and the rows are read, the page
// lying on its side as well as upright. A noisy page's bands part either way and keep the
// clearer cut (the grainy page above).
TEST(OrientationProfileCut, ColumnsJoinedByAHeadingYieldToTheLines)
{
    using Bands = std::vector<std::pair<int, int>>;
    Bands rows;
    for (int r = 0; r < 20; ++r)
        rows.emplace_back(80 + 38 * r, 110 + 38 * r);
    const auto plain = AlphabetOrientationRecognizer::projection_lines(monospaced_page(false, false));
    EXPECT_TRUE(plain.columns);
    EXPECT_EQ(plain.bands.size(), 20u);
    const auto upright = AlphabetOrientationRecognizer::projection_lines(monospaced_page(true, false));
    EXPECT_FALSE(upright.columns);
    Bands with_heading{{10, 50}};
    with_heading.insert(with_heading.end(), rows.begin(), rows.end());
    EXPECT_EQ(upright.bands, with_heading);
    const auto turned = AlphabetOrientationRecognizer::projection_lines(monospaced_page(true, true));
    EXPECT_TRUE(turned.columns);
    EXPECT_EQ(turned.bands, with_heading);
}

// Clones share the weights, read as their source reads, and number their debug folders
// through the family: a clone of a clone takes the next number beside it, not below it.
TEST_F(OrientationEngine, ClonesShareTheWeightsAndNumberTheirFolders)
{
    write_constant_net(dir, 42, 17);
    auto s = settings_in(dir);
    s->debug_log_dir = dir / "dbg";
    AlphabetOrientationRecognizer engine(s);
    engine.init({dir});
    const auto first = engine.clone(true);
    const auto second = first->clone(true);
    EXPECT_EQ(first->get_clone_index(), 1);
    EXPECT_EQ(second->get_clone_index(), 2);
    EXPECT_EQ(first->settings().debug_log_dir, dir / "dbg" / "1");
    EXPECT_EQ(second->settings().debug_log_dir, dir / "dbg" / "2");
    EXPECT_EQ(engine.get_clone_index(), 0);
    ASSERT_TRUE(first->network());
    const auto& a = engine.network()->learnable_params();
    const auto& b = first->network()->learnable_params();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->cpu_data(), b[i]->cpu_data()) << "weights held once, blob " << i;
    EXPECT_NE(first->settings().segmentor, engine.settings().segmentor);
    common::DummyProgressMonitor progress;
    const common::BasicImage line = line_image(600, 40);
    common::BasicImage page(common::ImageSize{900, 300}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (int top : {40, 140, 220})
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 600; ++x)
                page.set_pixel(x + 100, y + top, line.get_pixel(x, y));
    const auto ours = engine.recognize(common::BasicImage(), page, progress);
    const auto theirs = second->recognize(common::BasicImage(), page, progress);
    ASSERT_EQ(ours->get_best_result(), 0);
    ASSERT_EQ(theirs->get_best_result(), 0);
    EXPECT_EQ(theirs->get_alphabet(0), ours->get_alphabet(0));
    EXPECT_EQ(theirs->get_orientation(0), ours->get_orientation(0));
    EXPECT_DOUBLE_EQ(theirs->get_confidence(0), ours->get_confidence(0));
}

// The engine is a user of the logging library on its own: a process that makes only this engine
// has the library initialised while one of it, or a clone, lives, and logs errors only.
TEST_F(OrientationEngine, IsALoggingUserWithItsClones)
{
    ASSERT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), 0) << "no other engine in this test";
    ASSERT_FALSE(google::IsGoogleLoggingInitialized());
    for (int round = 0; round < 2; ++round) { // made, destroyed and made again: initialised again
        SCOPED_TRACE(round);
        FLAGS_minloglevel = 0;
        auto engine = std::make_unique<AlphabetOrientationRecognizer>(settings_in(dir));
        EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), 1);
        EXPECT_TRUE(google::IsGoogleLoggingInitialized());
        EXPECT_EQ(FLAGS_minloglevel, 2);
        FLAGS_minloglevel = 0;
        auto clone = engine->clone(true);
        EXPECT_EQ(FLAGS_minloglevel, 2) << "every construction sets the level";
        EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), 2);
        engine.reset();
        EXPECT_TRUE(google::IsGoogleLoggingInitialized()) << "the clone keeps it";
        clone.reset();
        EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), 0);
        EXPECT_FALSE(google::IsGoogleLoggingInitialized());
    }
}

// In debug mode a page leaves its binary image, each read line's images and votes, and the
// result, in a folder made for them.
TEST_F(OrientationEngine, DebugModeWritesThePageTheLinesAndTheResult)
{
    write_constant_net(dir, 42, 17);
    auto s = settings_in(dir);
    s->debug = true;
    s->debug_log_dir = dir / "debug" / "page";
    AlphabetOrientationRecognizer engine(s);
    engine.init({dir});
    common::DummyProgressMonitor progress;
    const common::BasicImage line = line_image(600, 40);
    common::BasicImage page(common::ImageSize{900, 300}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (int top : {40, 140, 220})
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 600; ++x)
                page.set_pixel(x + 100, y + top, line.get_pixel(x, y));
    const auto result = engine.recognize(common::BasicImage(), page, progress);
    ASSERT_EQ(result->get_best_result(), 0);
    const fs::path out = dir / "debug" / "page";
    const common::BasicImage written = common::read_image(out / "origBinarizedImage.png");
    EXPECT_EQ(written.width(), 900);
    EXPECT_EQ(written.height(), 300);
    for (const char* name : {"normalized_line.0.png", "binarized_line.0.png", "solution_activations_0.txt"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_EQ(common::read_image(out / "normalized_line.0.png").height(), 32);
    std::ifstream votes((out / "solution_activations_0.txt").string());
    std::string first;
    std::getline(votes, first);
    EXPECT_EQ(first.rfind("LATIN_ALPHABET 0 ", 0), 0u) << first;
    std::ifstream text((out / "result.txt").string());
    std::stringstream all;
    all << text.rdbuf();
    EXPECT_EQ(all.str().rfind("Best result = LATIN_ALPHABET 0 ", 0), 0u) << all.str();
    EXPECT_NE(all.str().find("\nAll results: \nLATIN_ALPHABET 0 "), std::string::npos) << all.str();
}
