// The single-line segmentor on drawn marks and on real scanned lines: one line, one word, one
// blob, and atoms equal to the connected components that OpenCV finds in the same pixels.
#include "segmentors.h"
#include "single_line_segmentor.h"

#include "base/basic_exception.h"
#include "result/meta_data.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>

using namespace ocr_rnn;
namespace fs = boost::filesystem;

namespace {

common::BasicImage binary_page(int width, int height)
{
    common::BasicImage page(common::ImageSize {width, height}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    return page;
}

struct Segment {
    common::Language language;
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    SegmentedText* operator()(const TextSegmentor& s, const common::Image& page)
    {
        return s.segment(page, page, language, progress, metadata);
    }
};

using AtomKey = std::tuple<double, double, double, double, int>;

std::vector<AtomKey> atom_keys(const BasicSegmentedText& text)
{
    std::vector<AtomKey> keys;
    for (const auto& id : text.blobs[0].atoms) {
        const auto& a = text.atoms.data[id.id].first;
        keys.emplace_back(a.box.left(), a.box.top(), a.box.right(), a.box.bottom(), a.nb_pixels);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void expect_one_line_word_blob(const BasicSegmentedText& text, const Box& box)
{
    ASSERT_EQ(text.lines.size(), 1u);
    ASSERT_EQ(text.words.size(), 1u);
    ASSERT_EQ(text.blobs.size(), 1u);
    EXPECT_EQ(text.nb_lines(), 1);
    EXPECT_EQ(text.lines[0].bounding_box, box);
    EXPECT_EQ(text.words[0].box, box);
    EXPECT_EQ(text.blobs[0].box, box);
    EXPECT_EQ(text.lines[0].statistical_box, Box());
    EXPECT_EQ(text.lines[0].proba_of_existence, 1.0);
    EXPECT_EQ(text.get_first_blob(text.get_first_word(LineId(0))).id, 0);
    EXPECT_TRUE(text.get_next_blob(BlobId(0)).is_null());
}

} // namespace

TEST(SingleLineSegmentor, DrawnMarks)
{
    struct Case {
        const char* name;
        std::vector<Box> marks; // filled rectangles
        Box line;
        size_t atoms;
    };
    const std::vector<Case> cases = {
        {"blank page", {}, Box(), 0},
        {"columns 10 to 19, rows 5 to 7", {Box(20, 8, 10, 5)}, Box(20, 8, 10, 5), 1},
        {"two marks", {Box(12, 12, 10, 10), Box(40, 30, 30, 20)}, Box(40, 30, 10, 10), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        common::BasicImage page = binary_page(64, 40);
        for (const Box& m : c.marks)
            for (int y = int(m.top()); y < int(m.bottom()); ++y)
                for (int x = int(m.left()); x < int(m.right()); ++x)
                    page.set_pixel(x, y, 1);
        ocr::SingleLineSegmentor segmentor;
        Segment run;
        auto& text = dynamic_cast<BasicSegmentedText&>(*run(segmentor, page));
        expect_one_line_word_blob(text, c.line);
        EXPECT_EQ(text.lines[0].image->width(), int(c.line.right() - c.line.left()));
        EXPECT_EQ(text.lines[0].image->height(), int(c.line.bottom() - c.line.top()));
        ASSERT_EQ(text.blobs[0].atoms.size(), c.atoms);
        std::vector<AtomKey> expected;
        for (const Box& m : c.marks)
            expected.emplace_back(m.left(), m.top(), m.right(), m.bottom(),
                                  int((m.right() - m.left()) * (m.bottom() - m.top())));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(atom_keys(text), expected);
        EXPECT_EQ(text.binarized_image, &page);
        EXPECT_EQ(text.estimate_asian_char_height_width_ratio(), 1.0);
    }
}

TEST(SingleLineSegmentor, InterfaceDefaultsCloneAndRepeatedSegment)
{
    ocr::SingleLineSegmentor segmentor;
    segmentor.print_debug_infos = false;
    segmentor.set_debug_log_directory("relative/folder");
    EXPECT_TRUE(segmentor.debug_directory.is_absolute());
    segmentor.set_text_direction(common::VERTICAL);
    segmentor.set_despeckle(3, 4);
    segmentor.set_lines_removal(false, false);
    segmentor.set_debug_mode(true);
    EXPECT_FALSE(segmentor.print_debug_infos);
    EXPECT_EQ(segmentor.name(), "SingleLineSegmentor");
    common::BasicImage page = binary_page(8, 8);
    Segment run;
    BasicSegmentedText a, b;
    try {
        segmentor.segment(page, page, run.language, run.progress, run.metadata, a, b);
        ADD_FAILURE() << "two-text segment accepted";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "This function is not implemented for this TextSegmentor class");
    }
    for (auto* s : std::initializer_list<TextSegmentor*> {&segmentor}) {
        try {
            s->set_nb_threads(2);
            ADD_FAILURE() << "threads accepted";
        } catch (const common::KitError& e) {
            EXPECT_STREQ(e.what(), "This TextSegmentor class does not support  multithreading");
        }
    }
    SegmentedText* first = run(segmentor, page);
    EXPECT_EQ(run(segmentor, page), first);
    const auto copy = segmentor.clone(false);
    EXPECT_EQ(dynamic_cast<ocr::SingleLineSegmentor&>(*copy).debug_directory, segmentor.debug_directory);
    EXPECT_NE(run(*copy, page), first);
    // The factories give each class with its defaults.
    EXPECT_EQ(create_single_line_text_segmentor()->name(), "SingleLineSegmentor");
    EXPECT_EQ(dynamic_cast<NearestNeighborSegmentor&>(*create_text_segmentor_nearest_neighbor()).force_text_direction, 0);
    EXPECT_EQ(create_vek_text_segmentor()->name(), "VekSegmentor");
    EXPECT_EQ(create_projection_line_text_segmentor()->name(), "ProjectionLineSegmentor");
    EXPECT_EQ(create_sep_segmentor()->name(), "SimilarityOfErosionProfileSegmentor");
}

TEST(SingleLineSegmentor, DebugFileHoldsTheLine)
{
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("single-line-%%%%%%");
    fs::create_directories(dir);
    ocr::SingleLineSegmentor segmentor;
    segmentor.print_debug_infos = true;
    segmentor.set_debug_log_directory(dir);
    common::BasicImage page = binary_page(32, 16);
    page.set_pixel(4, 4, 1);
    page.set_pixel(9, 7, 1);
    Segment run;
    run(segmentor, page);
    EXPECT_TRUE(fs::exists(dir / "segmented.tiff"));
    fs::remove_all(dir);
}

// Real scanned lines (binarized by Otsu): the atoms are the 8-connected components OpenCV
// labels in the line's pixels, box for box and pixel count for pixel count.
TEST(SingleLineSegmentor, ScannedLinesGiveTheConnectedComponentsAsAtoms)
{
    const fs::path root = SOLVIK_SHARED_DATA_DIR "/ocr-lines-real/data";
    if (!fs::exists(root))
        GTEST_SKIP() << "no scanned lines";
    std::vector<fs::path> lines;
    for (const char* book : {"Wecklein1894", "sophoclesplaysa05campgoog", "bsb10234118"}) {
        std::vector<fs::path> pngs;
        for (const auto& e : fs::directory_iterator(root / book / "GT-pairs"))
            if (e.path().extension() == ".png")
                pngs.push_back(e.path());
        std::sort(pngs.begin(), pngs.end());
        for (size_t i = 0; i < pngs.size() && i < 4; ++i)
            lines.push_back(pngs[i * pngs.size() / 4]);
    }
    ASSERT_FALSE(lines.empty());
    for (const fs::path& file : lines) {
        SCOPED_TRACE(file.filename().string());
        const cv::Mat grey = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(grey.empty());
        cv::Mat ink;
        cv::threshold(grey, ink, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        common::BasicImage page = binary_page(grey.cols, grey.rows);
        for (int y = 0; y < grey.rows; ++y)
            for (int x = 0; x < grey.cols; ++x)
                if (ink.at<uint8_t>(y, x))
                    page.set_pixel(x, y, 1);
        ocr::SingleLineSegmentor segmentor;
        Segment run;
        auto& text = dynamic_cast<BasicSegmentedText&>(*run(segmentor, page));

        const cv::Rect r = cv::boundingRect(ink);
        expect_one_line_word_blob(text, Box(r.x + r.width, r.y + r.height, r.x, r.y));
        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(ink(r), labels, stats, centroids, 8);
        std::vector<AtomKey> expected;
        for (int i = 1; i < n; ++i) {
            const double left = r.x + stats.at<int>(i, cv::CC_STAT_LEFT), top = r.y + stats.at<int>(i, cv::CC_STAT_TOP);
            expected.emplace_back(left, top, left + stats.at<int>(i, cv::CC_STAT_WIDTH),
                                  top + stats.at<int>(i, cv::CC_STAT_HEIGHT), stats.at<int>(i, cv::CC_STAT_AREA));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_GT(expected.size(), 5u);
        EXPECT_EQ(atom_keys(text), expected);
        // Each atom's image holds exactly its pixels.
        for (const auto& id : text.blobs[0].atoms) {
            const auto& atom = text.atoms.data[id.id].first;
            EXPECT_EQ(atom.image.nb_black_pixels(), atom.nb_pixels);
        }
    }
}
