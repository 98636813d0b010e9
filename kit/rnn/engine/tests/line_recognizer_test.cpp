// The working line recognizer with a tiny model: init, the network pool and clones, reading
// lines and pages on 1 and 4 threads, the out-of-charset substitutions, and the refusals of
// malformed, mismatched and wrongly keyed models.
#include "line_recognizer.h"
#include "rnn_handle.h"
#include "segmented_text.h"
#include "text_segmentor.h"
#include "tiny_model.h"

#include "aes_stream.h"
#include "image/boxed_image.h"
#include "nn_common.h"
#include "result/basic_ocr_result.h"
#include "text/Classification.h"
#include "text/ProgressMonitor.h"

#include <gtest/gtest.h>

#include <random>

#include <boost/make_shared.hpp>
#include <fstream>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace
{

fs::path temp_folder(const std::string& name)
{
    const fs::path p = fs::temp_directory_path() / ("qune-rnnrec-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::wstring text_of(const ocr::OCRResult& result)
{
    std::wstring text;
    const auto page = result.get_first_page();
    for (auto z = result.get_first_text_zone(page); !z.is_null(); z = result.get_next_text_zone(z))
        for (auto l = result.get_first_line(z); !l.is_null(); l = result.get_next_line(l)) {
            if (!text.empty())
                text += L'|';
            text += result.get_value(l);
        }
    return text;
}

boost::shared_ptr<ocr::RnnLineRecognizer> make_engine(const tiny::Files& files)
{
    auto engine
        = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(ocr::load_working_engine(files.model, { files.folder }));
    if (!engine)
        throw std::runtime_error("not a line recognizer");
    engine->init(std::vector<fs::path> { files.folder });
    return engine;
}

// Cuts a page into the bands of rows that hold ink: one line a band, the line's own image.
class BandSegmentor : public ocr_rnn::TextSegmentor
{
public:
    boost::shared_ptr<ocr_rnn::TextSegmentor> clone(bool) const override
    {
        return boost::make_shared<BandSegmentor>(*this);
    }
    void init(const fs::path*, const fs::path*, common::RessourcesManager&) override { }
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override
    {
        return boost::make_shared<common::RessourcesManager>();
    }
    ocr_rnn::SegmentedText* segment(const common::Image&, const common::Image& binary, const common::Language&,
        common::ProgressMonitor&, ocr::MetaData&) const override
    {
        text_ = std::make_shared<ocr_rnn::BasicSegmentedText>();
        std::vector<int> rows(size_t(binary.height()), 0);
        for (int y = 0; y < binary.height(); ++y)
            for (int x = 0; x < binary.width(); ++x)
                rows[size_t(y)] += binary.get_pixel(x, y) ? 1 : 0;
        for (int y = 0; y < binary.height();) {
            if (!rows[size_t(y)]) {
                ++y;
                continue;
            }
            int end = y;
            while (end < binary.height() && rows[size_t(end)])
                ++end;
            const int top = std::max(0, y - 4), bottom = std::min(binary.height(), end + 4);
            // The band whole, or cut at every run of blank columns wider than column_gap.
            std::vector<std::pair<int, int>> spans;
            if (column_gap <= 0) {
                spans.push_back({ 0, binary.width() });
            } else {
                int x0 = -1, blank = 0;
                for (int x = 0; x <= binary.width(); ++x) {
                    bool ink = false;
                    for (int yy = y; x < binary.width() && yy < end && !ink; ++yy)
                        ink = binary.get_pixel(x, yy) != 0;
                    if (ink) {
                        if (x0 < 0)
                            x0 = x;
                        blank = 0;
                    } else if (x0 >= 0 && (++blank > column_gap || x == binary.width())) {
                        spans.push_back({ std::max(0, x0 - 4), std::min(binary.width(), x - blank + 5) });
                        x0 = -1;
                    }
                }
            }
            for (const auto& [left, right] : spans) {
                ocr_rnn::BasicSegmentedLine line;
                line.bounding_box = ocr::Box(right, bottom, left, top);
                line.statistical_box = line.bounding_box;
                common::BoxedImage view(const_cast<common::Image&>(binary), line.bounding_box);
                line.image = boost::make_shared<common::BasicImage>(static_cast<const common::Image&>(view));
                line.image->set_resolution(300, 300); // as segmentors make them; the engine sets the page's
                line.next_line = -1;
                line.is_inverted = invert_first && text_->lines.empty();
                line.is_dropcap = int(text_->lines.size()) == dropcap_line;
                if (!text_->lines.empty())
                    text_->lines.back().next_line = int(text_->lines.size());
                text_->lines.push_back(line);
            }
            y = end;
        }
        return text_.get();
    }
    std::string name() const override { return "BandSegmentor"; }
    void set_debug_log_directory(const fs::path&) override { }
    void set_despeckle(int, int) override { }
    void set_lines_removal(bool, bool) override { }

    bool invert_first = false;
    int dropcap_line = -1; // the band cut as a line of drop capitals
    int column_gap = 0; // cuts a band into lines side by side at blank runs wider than this
    mutable std::shared_ptr<ocr_rnn::BasicSegmentedText> text_;
};

std::string read(const fs::path& file);

// A page of lines with 1, 2, 3, 1, 2, ... bars, 60 px apart.
struct Page {
    common::BasicImage binary, grey;
    std::wstring expected;
};

Page bars_page(int lines, int dpi)
{
    const int width = 30 + 3 * 30, height = 60 * lines + 20;
    Page p { common::BasicImage(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, dpi, dpi),
        common::BasicImage(common::ImageSize { width, height }, common::IMAGE_TYPE_GREY, dpi, dpi), {} };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.grey.set_pixel(x, y, 255);
    for (int l = 0; l < lines; ++l) {
        const int bars = l % 3 + 1;
        if (!p.expected.empty())
            p.expected += L'|';
        p.expected += std::wstring(size_t(bars), L'\u00C9');
        for (int k = 0; k < bars; ++k)
            for (int y = 20 + 60 * l; y < 60 + 60 * l; ++y)
                for (int x = 20 + 30 * k; x < 32 + 30 * k; ++x) {
                    p.binary.set_pixel(x, y, 1);
                    p.grey.set_pixel(x, y, 0);
                }
    }
    return p;
}

class LineRecognizer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = temp_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        files = tiny::write_model(folder, "tiny");
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    tiny::Files files;
};

TEST_F(LineRecognizer, ReadsBarsAsTheKnownText)
{
    const auto engine = make_engine(files);
    for (int bars : { 1, 2, 5 }) {
        const auto result = engine->read_one_line(tiny::bars_line(bars), nullptr);
        EXPECT_EQ(text_of(*result), std::wstring(size_t(bars), L'\u00C9')) << bars << " bars";
    }
    // A blank line reads as nothing.
    const common::BasicImage blank(common::ImageSize { 200, 48 }, common::IMAGE_TYPE_BINARY, 300, 300);
    EXPECT_EQ(text_of(*engine->read_one_line(blank, nullptr)), L"");
}

// Without font metrics of its own the engine takes "fontmetrics.bin" from its search paths, and
// its lines come with point sizes measured against the font; without that file, the default size.
TEST_F(LineRecognizer, FontMetricsFoundAmongTheSearchPathsGivePointSizes)
{
    auto pointSize = [&] {
        const auto engine = make_engine(files);
        const auto result = engine->read_one_line(tiny::bars_line(3), nullptr);
        const auto page = result->get_first_page();
        const auto line = result->get_first_line(result->get_first_text_zone(page));
        return result->get_point_size(result->get_first_blob(result->get_first_word(line)));
    };
    const int without = pointSize();
    fs::copy_file(FONT_METRICS_FILE, folder / "fontmetrics.bin");
    const int with = pointSize();
    EXPECT_GT(with, 0);
    EXPECT_NE(with, without) << "the size is measured against the font, not the default " << without;
}

TEST_F(LineRecognizer, TheModelDocumentNamedRnnReadsAsXml)
{
    auto engine = ocr::load_working_engine("tiny.rnn", { folder });
    ASSERT_TRUE(boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(engine));
    engine->init(std::vector<fs::path> { folder });
    EXPECT_EQ(text_of(*engine->read_one_line(tiny::bars_line(3), nullptr)), L"\u00C9\u00C9\u00C9");
}

TEST_F(LineRecognizer, PoolHoldsOneNetworkPerThreadAndClonesShareTheWeights)
{
    for (int threads : { 1, 2, 4 }) {
        const auto tuned = tiny::write_model(
            folder, "t" + std::to_string(threads), [&](ocr::DUVIZAZivezo& s) { s.nb_threads = threads; });
        const auto engine = make_engine(tuned);
        EXPECT_EQ(engine->idle_networks(), size_t(threads));
        EXPECT_EQ(engine->has_thread_pool(), threads != 1);

        const auto clone = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(engine->clone(true));
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->idle_networks(), size_t(threads));
        EXPECT_EQ(clone->has_thread_pool(), threads != 1);
        EXPECT_EQ(clone->net_parameter(), engine->net_parameter());
        const auto mine = engine->get_net();
        const auto theirs = clone->get_net();
        EXPECT_NE(mine.get(), theirs.get());
        EXPECT_EQ(
            mine->layer_by_name("ip")->blobs()[0]->cpu_data(), theirs->layer_by_name("ip")->blobs()[0]->cpu_data())
            << "one weight set for the engine and its clone";
        engine->release_net(mine);
        clone->release_net(theirs);

        // Reading never changes the weights: every network of both pools holds them fixed.
        for (const auto& recognizer : { engine, clone }) {
            std::vector<ocr::RnnLineRecognizer::NetPtr> lent;
            for (int k = 0; k < threads; ++k)
                lent.push_back(recognizer->get_net());
            for (const auto& net : lent) {
                EXPECT_TRUE(net->weights_fixed()) << threads << " threads";
                recognizer->release_net(net);
            }
        }
    }
}

TEST_F(LineRecognizer, ClonesAreNumberedAcrossTheFamily)
{
    const auto engine = make_engine(files);
    engine->set_debug_log_directory("dbg");
    const auto first = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(engine->clone(true));
    const auto second = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(first->clone(true));
    EXPECT_EQ(first->clone_index(), 1);
    EXPECT_EQ(second->clone_index(), 2);
    EXPECT_EQ(first->get_debug_log_directory(), fs::path("dbg/1"));
    EXPECT_EQ(second->get_debug_log_directory(), fs::path("dbg/2"));
    // A clone reads on its own, also after its source is gone.
    const auto third = second->clone(true);
    EXPECT_EQ(text_of(*third->read_one_line(tiny::bars_line(2), nullptr)), L"\u00C9\u00C9");
}

TEST_F(LineRecognizer, CloningWhileAnotherThreadReadsKeepsThePool)
{
    const auto tuned = tiny::write_model(folder, "t4", [](ocr::DUVIZAZivezo& s) { s.nb_threads = 4; });
    const auto engine = make_engine(tuned);
    std::atomic<bool> stop { false };
    std::atomic<int> failures { 0 };
    std::thread reader([&] {
        const auto line = tiny::bars_line(2);
        while (!stop)
            try {
                engine->read_one_line(line, nullptr);
            } catch (...) {
                ++failures;
            }
    });
    for (int i = 0; i < 20; ++i) {
        const auto clone = boost::dynamic_pointer_cast<ocr::RnnLineRecognizer>(engine->clone(true));
        // A whole pool, whatever the reader holds at that moment.
        EXPECT_EQ(clone->idle_networks(), 4u);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(engine->idle_networks(), 4u);
}

TEST_F(LineRecognizer, PagesReadTheSameOnOneAndFourThreadsInReadingOrder)
{
    const Page page = bars_page(10, 200);
    std::wstring texts[2];
    int k = 0;
    for (int threads : { 1, 4 }) {
        const auto tuned = tiny::write_model(
            folder, "p" + std::to_string(threads), [&](ocr::DUVIZAZivezo& s) { s.nb_threads = threads; });
        auto engine = make_engine(tuned);
        engine->segmentor = boost::make_shared<BandSegmentor>();
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        for (int round = 0; round < 2; ++round) {
            const auto result = engine->read(page.grey, page.binary, progress, metadata);
            EXPECT_EQ(text_of(*result), page.expected) << threads << " threads, page " << round;
            texts[k] = text_of(*result);
            // Each line's characters lie on its band of the page: 40 rows from 20 + 60 l.
            int l = 0;
            const auto zone = result->get_first_text_zone(result->get_first_page());
            for (auto line = result->get_first_line(zone); !line.is_null(); line = result->get_next_line(line), ++l) {
                const auto blob = result->get_first_blob(result->get_first_word(line));
                const auto box = result->get_global_coordinates(blob);
                EXPECT_NEAR(box.top(), 20 + 60 * l, 1) << "line " << l;
                EXPECT_NEAR(box.bottom(), 60 + 60 * l, 1) << "line " << l;
                EXPECT_NEAR(box.left(), 20, 1) << "line " << l;
            }
            // The line images keep the page's resolution (point sizes depend on it).
            const auto& basic = dynamic_cast<const ocr::BasicOCRResult&>(*result);
            for (const auto& slot : basic.lines.data)
                if (slot.first.line_image) {
                    EXPECT_EQ(slot.first.line_image->x_resolution(), 200);
                }
        }
        EXPECT_EQ(engine->idle_networks(), size_t(threads));
        ++k;
    }
    EXPECT_EQ(texts[0], texts[1]);
}

// A page's lines side by side, chained row by row as a segmentor cuts them, are read column by
// column; cells too narrow for running text stay rows.
TEST_F(LineRecognizer, APageIsReadColumnByColumn)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> rows; // bars of each line, left to right
        std::wstring expected;
    };
    const Case cases[] = {
        { "two columns", { { 8, 11 }, { 9, 12 }, { 10, 13 } }, L"8|9|10|11|12|13" },
        { "three columns", { { 9, 10, 11 }, { 11, 9, 10 }, { 10, 11, 9 } }, L"9|11|10|10|9|11|11|10|9" },
        { "narrow cells", { { 1, 2 }, { 2, 1 }, { 1, 1 } }, L"1|2|2|1|1|1" },
    };
    for (const Case& c : cases) {
        // Columns 14 bars wide, 3 bars of paper between them; rows 60 px apart.
        const int dpi = 200, width = 20 + 17 * 30 * int(c.rows[0].size()), height = 60 * int(c.rows.size()) + 20;
        common::BasicImage binary(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, dpi, dpi);
        common::BasicImage grey(common::ImageSize { width, height }, common::IMAGE_TYPE_GREY, dpi, dpi);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                grey.set_pixel(x, y, 255);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < c.rows[r].size(); ++col)
                for (int k = 0; k < c.rows[r][col]; ++k)
                    for (int y = 20 + 60 * int(r); y < 60 + 60 * int(r); ++y)
                        for (int x = 20 + 17 * 30 * int(col) + 30 * k, e = x + 12; x < e; ++x) {
                            binary.set_pixel(x, y, 1);
                            grey.set_pixel(x, y, 0);
                        }
        auto engine = make_engine(files);
        auto segmentor = boost::make_shared<BandSegmentor>();
        segmentor->column_gap = 40;
        engine->segmentor = segmentor;
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        std::wstring counts;
        const auto result = engine->read(grey, binary, progress, metadata);
        const auto zone = result->get_first_text_zone(result->get_first_page());
        for (auto l = result->get_first_line(zone); !l.is_null(); l = result->get_next_line(l))
            counts += (counts.empty() ? L"" : L"|") + std::to_wstring(result->get_value(l).size());
        EXPECT_EQ(counts, c.expected) << c.name;
    }
}

// A read given regions reads the lines meeting them as a whole read reads them, and leaves the
// others out; a line of drop capitals and the line it is joined to are read wherever they are.
TEST_F(LineRecognizer, OnlyTheLinesMeetingTheRegionsAreRead)
{
    const Page page = bars_page(6, 200); // bands of rows [16, 64) + 60 l
    const auto band
        = [](int l, int top = 30, int bottom = 40) { return ocr::Box(100, bottom + 60 * l, 10, top + 60 * l); };
    struct Case {
        std::vector<ocr::Box> regions;
        int dropcap; // the band of drop capitals, or -1
        std::vector<int> lines; // of the whole read
        const char* why;
    };
    const Case cases[] = {
        { {}, -1, { 0, 1, 2, 3, 4, 5 }, "no region: every line" },
        { { band(1) }, -1, { 1 }, "one region within a line" },
        { { band(4), band(1) }, -1, { 1, 4 }, "two regions, in reading order whatever theirs" },
        { { band(2, 0, 80) }, -1, { 1, 2, 3 }, "a region over three lines" },
        { { ocr::Box(100, 76, 10, 64) }, -1, {}, "a region between two lines meets neither" },
        { { ocr::Box(300, 40, 200, 30) }, -1, {}, "a region beside the lines" },
        { { band(5) }, 2, { 2, 4 }, "the drop capitals and their line are read (one line of the whole read)" },
    };
    for (const Case& c : cases) {
        auto engine = make_engine(files);
        auto segmentor = boost::make_shared<BandSegmentor>();
        segmentor->dropcap_line = c.dropcap;
        engine->segmentor = segmentor;
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        const auto whole = engine->read(page.grey, page.binary, progress, metadata);
        std::vector<std::wstring> wholeLines;
        const auto zone = whole->get_first_text_zone(whole->get_first_page());
        for (auto l = whole->get_first_line(zone); !l.is_null(); l = whole->get_next_line(l))
            wholeLines.push_back(whole->get_value(l));
        std::wstring expected;
        for (int l : c.lines)
            expected += (expected.empty() ? L"" : L"|") + wholeLines.at(size_t(l));
        engine->set_line_regions(c.regions);
        EXPECT_EQ(text_of(*engine->read(page.grey, page.binary, progress, metadata)), expected) << c.why;
        engine->set_line_regions({});
        EXPECT_EQ(text_of(*engine->read(page.grey, page.binary, progress, metadata)), text_of(*whole))
            << c.why << ": regions cleared";
    }
}

// The reading metadata holds one time record per read: the page's phases, and the four
// phases of its lines summed over the lines (each within the line reading that holds them).
TEST_F(LineRecognizer, ReadsRecordTheTimeOfEachPhase)
{
    using Names = std::vector<std::string>;
    auto names_of = [](const ocr::MetaData::TimeVector& record) {
        Names names;
        for (const auto& t : record)
            names.push_back(t.name);
        return names;
    };
    auto time_of = [](const ocr::MetaData::TimeVector& record, const std::string& name) {
        for (const auto& t : record)
            if (t.name == name)
                return t.duration.total_microseconds();
        return int64_t(-1);
    };
    const Names line_phases { "normalize", "features", "forward", "decode" };
    const Page page = bars_page(4, 300);
    for (int threads : { 1, 3 }) {
        const auto tuned = tiny::write_model(
            folder, "t" + std::to_string(threads), [&](ocr::DUVIZAZivezo& s) { s.nb_threads = threads; });
        auto engine = make_engine(tuned);
        engine->segmentor = boost::make_shared<BandSegmentor>();
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        // The read from a grey and a black-and-white page adds to the caller's record.
        engine->read(page.grey, page.binary, progress, metadata);
        ASSERT_EQ(metadata.time_results().size(), 1u);
        const Names phases { "segmentation", "single_char_OCR", "normalize", "features", "forward", "decode",
            "post_processing", "total_read_time" };
        EXPECT_EQ(names_of(metadata.time_results()[0]), phases) << threads << " threads";
        for (const auto& record : metadata.time_results()) {
            int64_t lines = 0;
            for (const auto& phase : line_phases) {
                EXPECT_GE(time_of(record, phase), 0) << phase;
                lines += time_of(record, phase);
            }
            if (threads == 1) { // on workers the lines' times overlap
                EXPECT_LE(lines, time_of(record, "single_char_OCR"));
            }
            EXPECT_LE(time_of(record, "single_char_OCR"), time_of(record, "total_read_time"));
        }
    }
    const auto engine = make_engine(files);
    ocr::MetaData metadata;
    const auto result = engine->read_one_line(tiny::bars_line(3), nullptr, metadata);
    EXPECT_EQ(text_of(*result), L"\u00C9\u00C9\u00C9");
    ASSERT_EQ(metadata.time_results().size(), 1u);
    Names one_line = line_phases;
    one_line.push_back("total_read_time");
    EXPECT_EQ(names_of(metadata.time_results()[0]), one_line);
    int64_t lines = 0;
    for (const auto& phase : line_phases)
        lines += time_of(metadata.time_results()[0], phase);
    EXPECT_LE(lines, time_of(metadata.time_results()[0], "total_read_time"));
}

TEST_F(LineRecognizer, AnInvertedLineIsInvertedOnACopy)
{
    const Page page = bars_page(3, 300);
    const common::BasicImage before = page.grey.copy();
    for (int threads : { 1, 4 }) {
        const auto tuned = tiny::write_model(
            folder, "i" + std::to_string(threads), [&](ocr::DUVIZAZivezo& s) { s.nb_threads = threads; });
        auto engine = make_engine(tuned);
        auto segmentor = boost::make_shared<BandSegmentor>();
        segmentor->invert_first = true;
        engine->segmentor = segmentor;
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        engine->read(page.grey, page.binary, progress, metadata);
        EXPECT_TRUE(page.grey == before) << "the page's grey image changed on " << threads << " threads";
    }
}

TEST_F(LineRecognizer, EveryReadWritesItsDebugFilesIntoItsOwnFolder)
{
    const Page page = bars_page(2, 300);
    const auto tuned = tiny::write_model(folder, "dbg", [&](ocr::DUVIZAZivezo& s) {
        s.add_zone_to_debug_log_dir = true;
        s.print_result_as_text = true;
        s.print_normalized_image = true;
        s.debug_log_dir = folder / "dbg";
    });
    auto engine = make_engine(tuned);
    engine->segmentor = boost::make_shared<BandSegmentor>();
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    for (int read = 1; read <= 3; ++read)
        engine->read(page.grey, page.binary, progress, metadata);
    EXPECT_TRUE(fs::exists(folder / "dbg" / "3" / "result.txt"));
    EXPECT_TRUE(fs::exists(folder / "dbg" / "3" / "normalized_line.4.png")) << "lines are numbered across reads";
    EXPECT_EQ(read(folder / "dbg" / "1" / "result.txt"), "\xC3\x89\n\xC3\x89\xC3\x89\n");
    EXPECT_EQ(engine->get_debug_log_directory(), folder / "dbg");
}

// The engine writes the page's segmentation as a Dia diagram when its record asks, into its debug
// folder under the record's file name, and only then; the diagram is well-formed XML with a box
// for each line.
TEST_F(LineRecognizer, WritesTheSegmentedTextsDiagramWhenAsked)
{
    const Page page = bars_page(2, 300);
    for (const bool asked : { true, false }) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        const fs::path dbg = folder / (asked ? "on" : "off");
        const auto tuned = tiny::write_model(folder, asked ? "on" : "off", [&](ocr::DUVIZAZivezo& s) {
            s.print_segmented_text = asked;
            s.print_binarized_image = !asked; // a debug folder in both cases
            s.segmented_text_file = "page_lines.dia";
            s.debug_log_dir = dbg;
        });
        auto engine = make_engine(tuned);
        engine->segmentor = boost::make_shared<BandSegmentor>();
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        engine->read(page.grey, page.binary, progress, metadata);
        const fs::path diagram = dbg / "page_lines.dia";
        ASSERT_EQ(fs::exists(diagram), asked);
        if (!asked)
            continue;
        EXPECT_EQ(std::system(("xmllint --noout " + diagram.string()).c_str()), 0);
        const std::string xml = read(diagram);
        size_t lines = 0;
        for (size_t at = xml.find("#line "); at != std::string::npos; at = xml.find("#line ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 2u) << "one labelled box a line";
    }
}

// A row of n's (two stems joined at the top by a bar, every 24 columns) of a regular face's
// strokes, spread by `spread` pixels on every side as heavy print spreads them; and its grey.
common::BasicImage arches(int spread)
{
    constexpr int W = 480, H = 48, kPitch = 24, kWidth = 16, kStem = 4, kBar = 2, kTop = 17, kBottom = 40;
    common::BasicImage b(common::ImageSize { W, H }, common::IMAGE_TYPE_BINARY, 300, 300);
    b.set_all_pixels_to_white();
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const int u = x % kPitch - (kPitch - kWidth) / 2;
            const bool stems = (u >= -spread && u < kStem + spread) || (u >= kWidth - kStem - spread && u < kWidth + spread);
            const bool over = u >= -spread && u < kWidth + spread;
            const bool down = y >= kTop - spread && y < kBottom + spread;
            const bool top = y >= kTop - spread && y < kTop + kBar + spread;
            if ((down && stems) || (top && over))
                b.set_pixel(x, y, 1);
        }
    return b;
}

common::BasicImage grey_of(const common::BasicImage& binary)
{
    common::BasicImage g(common::ImageSize { binary.width(), binary.height() }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < binary.height(); ++y)
        for (int x = 0; x < binary.width(); ++x)
            g.set_pixel(x, y, binary.get_pixel(x, y) ? 30u : 220u);
    return g;
}

// Heavy ink reaches the network thinned on a scan, and on a scan's faint letters read as a
// camera's; a camera's capture, whose letters are wide by blur, reaches it as it is. A regular
// line is never thinned.
TEST_F(LineRecognizer, HeavyInkIsThinnedOnScansButNotOnACamerasCapture)
{
    const auto tuned = tiny::write_model(folder, "dbg", [&](ocr::DUVIZAZivezo& s) {
        s.print_normalized_image = true;
        s.debug_log_dir = folder / "dbg";
    });
    auto engine = make_engine(tuned);
    // The normalized picture the network is first given, as the debug folder keeps it.
    const auto normalized = [&](const common::BasicImage& line, bool camera, bool captured) {
        engine->set_camera_lines(camera, captured);
        fs::remove_all(folder / "dbg");
        const common::BasicImage grey = grey_of(line);
        engine->read_one_line(line, &grey);
        std::string picture;
        if (fs::exists(folder / "dbg"))
            for (const auto& f : fs::directory_iterator(folder / "dbg"))
                if (f.path().filename().string().rfind("normalized_line.", 0) == 0)
                    picture = read(f.path());
        return picture;
    };
    for (const int spread : { 0, 2 }) {
        SCOPED_TRACE(spread ? "heavy ink" : "regular ink");
        const common::BasicImage line = arches(spread);
        const std::string scan = normalized(line, false, false);
        const std::string faint_scan = normalized(line, true, false);
        const std::string capture = normalized(line, true, true);
        ASSERT_FALSE(scan.empty());
        EXPECT_EQ(faint_scan, scan);
        EXPECT_EQ(capture == scan, spread == 0);
    }
}

TEST_F(LineRecognizer, TwoImageReadRefusals)
{
    auto engine = make_engine(files);
    engine->segmentor = boost::make_shared<BandSegmentor>();
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    const common::BasicImage grey(common::ImageSize { 100, 50 }, common::IMAGE_TYPE_GREY, 300, 300);
    const common::BasicImage binary51(common::ImageSize { 100, 51 }, common::IMAGE_TYPE_BINARY, 300, 300);
    const common::BasicImage rgb(common::ImageSize { 100, 51 }, common::IMAGE_TYPE_RGB, 300, 300);
    auto text = [&](auto&& f) -> std::string {
        try {
            f();
        } catch (const common::KitError& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_EQ(text([&] { engine->read(grey, binary51, progress, metadata); }),
        "Grey image and binarized image must have the same size");
    EXPECT_EQ(text([&] { engine->read(rgb, binary51, progress, metadata); }), "Unexpected image type");
    engine->scale_image(1.5);
    EXPECT_EQ(text([&] { engine->read(grey, binary51, progress, metadata); }),
        "Changing image size and deskewing are not support by DUVIZAZivezo when grey image and binarized image "
        "are provided");
}

// Forbidden characters: an accented letter hands a tenth to its allowed base letters; one
// without look-alike hands it to the reject placeholder, which never becomes text.
TEST_F(LineRecognizer, ForbiddenCharactersGoToLookAlikesOrToNothing)
{
    const auto engine = make_engine(files);
    struct Case {
        std::wstring allowed;
        std::wstring text;
    };
    for (const Case& c : { Case { L"EI ", L"EEE" }, Case { L"I ", L"" }, Case { L"\u00C9 ", L"\u00C9\u00C9\u00C9" } }) {
        common::CharacterSet set(false);
        set.set(c.allowed, false);
        engine->set_character_set(set);
        EXPECT_EQ(text_of(*engine->read_one_line(tiny::bars_line(3), nullptr)), c.text)
            << std::string(c.allowed.begin(), c.allowed.end());
    }
}

// A model that reads the bars as a Cyrillic "е": a Latin page's reader writes the Latin "e" drawn
// alike, a Cyrillic page's keeps it, a Greek page's (no such letter) writes nothing.
TEST_F(LineRecognizer, LettersOfOtherAlphabetsBecomeTheirLookAlikeOrNothing)
{
    const auto cyrillic = tiny::write_model(folder, "cyr", [](ocr::DUVIZAZivezo& s) {
        s.defaultWalphabet = std::wstring(L"\uFFFD 1e") + L"\u0435";
    });
    const auto engine = make_engine(cyrillic);
    struct Case {
        std::vector<common::AlphabetE> alphabets;
        std::wstring text;
    };
    const Case cases[] = {
        { {}, L"\u0435\u0435\u0435" },
        { { common::LATIN_ALPHABET }, L"eee" },
        { { common::CYRILLIC_ALPHABET }, L"\u0435\u0435\u0435" },
        { { common::LATIN_ALPHABET, common::CYRILLIC_ALPHABET }, L"\u0435\u0435\u0435" },
        { { common::GREEK_ALPHABET }, L"" },
    };
    for (const Case& c : cases) {
        engine->set_page_alphabets(c.alphabets);
        EXPECT_EQ(text_of(*engine->read_one_line(tiny::bars_line(3), nullptr)), c.text) << c.alphabets.size();
    }
    // The digit stays whatever the alphabets.
    engine->set_page_alphabets({ common::GREEK_ALPHABET });
    EXPECT_TRUE(engine->recognition_charset().allows(L'1'));
}

// A forbidden label's substitutes, letter by letter against the whole alphabet: the allowed
// labels of its letter without diacritics when that letter is allowed ("é" to "e"), else those
// of its Latin look-alike ("е" to "e"), else label 0. The engine finds them by key; both agree
// for every character set, the full one and the empty one too.
TEST_F(LineRecognizer, SubstitutesAreTheAllowedLabelsOfTheForbiddenLettersKey)
{
    const std::wstring alphabet = std::wstring(L"\uFFFD ") + L"eE\u00E9\u00E8\u00EA\u00EBoO\u00F3\u00F6aA\u00E1\u00C1cC\u00E71"
        + L"\u0435\u043E\u0430\u0441\u0415\u03BF\u03B1\u0395\u039F\u00C9e";
    const auto keyed = tiny::write_model(folder, "keys", [&](ocr::DUVIZAZivezo& s) { s.defaultWalphabet = alphabet; });
    const int labels = int(alphabet.size()) + 1;
    std::ofstream(folder / "keys_net.prototxt") << tiny::net_text(labels);
    caffe::WriteProtoToBinaryFile(tiny::weights(labels), (folder / "keys.caffemodel").string());
    const auto engine = make_engine(keyed);
    const auto latin_shape = [](wchar_t c) {
        return common::get_latin_form_of_greek_character(common::get_latin_form_of_cyrillic_character(c));
    };
    const auto expected = [&](const common::CharacterSet& set) {
        const size_t L = alphabet.size();
        std::vector<std::vector<int32_t>> out(L);
        for (size_t j = 0; j < L; ++j) {
            const wchar_t c = alphabet[j];
            const bool forbidden = !set.is_full() && !set.allows(c);
            const wchar_t b = common::get_letter_without_diacritic_latin(c);
            if (forbidden && b != c && set.allows(b))
                for (size_t k = 0; k < L; ++k)
                    if (k != j && set.allows(alphabet[k]) && common::get_letter_without_diacritic_latin(alphabet[k]) == b)
                        out[j].push_back(int32_t(k));
            if (out[j].empty() && forbidden)
                for (size_t k = 0; k < L; ++k)
                    if (k != j && set.allows(alphabet[k]) && latin_shape(alphabet[k]) == latin_shape(c))
                        out[j].push_back(int32_t(k));
            if (out[j].empty())
                out[j].push_back(0);
        }
        return out;
    };
    const std::wstring sets[] = { L"e ", L"eo ", L"E ", L"\u00E9 ", L"aoc1 ", L"\u0435\u043E ", L"\u03BF\u03B1 ",
        L"\u0395 ", L"1", L"eEoOaAcC " };
    for (const std::wstring& allowed : sets) {
        common::CharacterSet set(false);
        set.set(allowed, false);
        engine->set_character_set(set);
        EXPECT_EQ(engine->substitutions(), expected(set)) << std::string(allowed.begin(), allowed.end());
    }
    for (const bool full : { true, false }) {
        const common::CharacterSet set(full);
        engine->set_character_set(set);
        EXPECT_EQ(engine->substitutions(), expected(set)) << full;
    }
    // The letters of the Greek and Cyrillic alphabets alone, as a page's alphabets keep them.
    for (const auto a : { common::GREEK_ALPHABET, common::CYRILLIC_ALPHABET, common::LATIN_ALPHABET }) {
        engine->set_page_alphabets({ a });
        EXPECT_EQ(engine->substitutions(), expected(engine->recognition_charset())) << int(a);
    }
}

TEST_F(LineRecognizer, RenormalizationMovesATenthAndSumsToOne)
{
    const auto engine = make_engine(files);
    common::CharacterSet set(false);
    set.set(L"EI ", false);
    engine->set_character_set(set);
    // É (label 4) has the substitute E (label 2); I (3) is allowed; label 0 takes nothing here.
    ASSERT_EQ(engine->substitutions()[4], std::vector<int32_t> { 2 });
    std::vector<float> frame { 0.0f, 0.1f, 0.1f, 0.1f, 0.6f, 0.1f };
    engine->set_proba_out_of_charset_to_zero_and_renormalize(frame.data(), 1, 6);
    const float sum = 0.46f;
    const std::vector<float> expected { 0.0f, 0.1f / sum, 0.16f / sum, 0.1f / sum, 0.0f, 0.1f / sum };
    for (size_t k = 0; k < frame.size(); ++k)
        EXPECT_NEAR(frame[k], expected[k], 1e-6) << "label " << k;
    std::vector<float> negative { 0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_THROW(engine->set_proba_out_of_charset_to_zero_and_renormalize(negative.data(), 1, 6), common::KitError);
    // A line's frames together come out as each of them alone, to the bit: the labels move
    // within their own frame only, whatever the frames around it hold.
    std::vector<float> frames { 0.0f, 0.1f, 0.1f, 0.1f, 0.6f, 0.1f, 0.3f, 0.0f, 0.2f, 0.0f, 0.4f, 0.1f, 0.05f, 0.15f,
        0.0f, 0.3f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    std::vector<float> alone = frames;
    engine->set_proba_out_of_charset_to_zero_and_renormalize(frames.data(), 4, 6);
    for (int t = 0; t < 4; ++t)
        engine->set_proba_out_of_charset_to_zero_and_renormalize(alone.data() + 6 * t, 1, 6);
    EXPECT_EQ(frames, alone);
    EXPECT_EQ(frames[4], 0.0f);
    EXPECT_EQ(frames[10], 0.0f);
    // So do lines of more frames than the sums run side by side, every few of them all zeros,
    // and one with a frame below zero, which stops the line there as it stops that frame alone.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> p(0.0f, 1.0f);
    for (const int n : { 8, 9, 19, 33 }) {
        std::vector<float> line(size_t(6 * n));
        for (float& v : line)
            v = gen() % 3 == 0 ? 0.0f : p(gen);
        for (int t = 0; t < n; t += 5)
            std::fill_n(line.begin() + 6 * t, 6, 0.0f);
        std::vector<float> each = line;
        engine->set_proba_out_of_charset_to_zero_and_renormalize(line.data(), n, 6);
        for (int t = 0; t < n; ++t)
            engine->set_proba_out_of_charset_to_zero_and_renormalize(each.data() + 6 * t, 1, 6);
        EXPECT_EQ(line, each) << n << " frames";
    }
    std::vector<float> stopped(6 * 12, 0.25f), stoppedEach = stopped;
    stopped[6 * 10 + 1] = stoppedEach[6 * 10 + 1] = -5.0f;
    EXPECT_THROW(engine->set_proba_out_of_charset_to_zero_and_renormalize(stopped.data(), 12, 6), common::KitError);
    for (int t = 0; t < 10; ++t)
        engine->set_proba_out_of_charset_to_zero_and_renormalize(stoppedEach.data() + 6 * t, 1, 6);
    EXPECT_EQ(std::vector<float>(stopped.begin(), stopped.begin() + 60),
        std::vector<float>(stoppedEach.begin(), stoppedEach.begin() + 60));
}

TEST_F(LineRecognizer, LoggingIsHeldWhileAnEngineLives)
{
    const int before = ocr::GoogleLoggingWrapper::get_ref_counter();
    {
        const auto engine = make_engine(files);
        EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), before + 1);
        {
            const auto clone = engine->clone(true);
            EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), before + 2);
        }
        EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), before + 1);
    }
    EXPECT_EQ(ocr::GoogleLoggingWrapper::get_ref_counter(), before);
}

// ---- refusals at init -------------------------------------------------------------------------

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file.string(), std::ios::binary) << bytes; }

std::string read(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(LineRecognizer, BrokenModelsAreRefusedAndLeaveNoEngine)
{
    const std::string net = read(folder / "tiny_net.prototxt");
    const std::string weights = read(folder / "tiny.caffemodel");
    const std::string key = "0123456789abcdef", iv = "fedcba9876543210";
    const auto enciphered = common::encipher_model_bytes(std::vector<uint8_t>(weights.begin(), weights.end()), key, iv);
    write(folder / "tiny_weights.bin", std::string(enciphered.begin(), enciphered.end()));
    caffe::NetParameter other_weights = tiny::weights(7);
    caffe::WriteProtoToBinaryFile(other_weights, (folder / "seven.caffemodel").string());
    write(folder / "seven_net.prototxt", tiny::net_text(7));
    write(folder / "garbage_net.prototxt", "layer { name: \"in\" type: \"Input\" top: ");
    write(folder / "nolayer.caffemodel", std::string("\x0a\x03zzz", 5));
    write(folder / "truncated.caffemodel", weights.substr(0, weights.size() / 2));
    write(folder / "bad.xml", "<?xml version=\"1.0\"?><boost_serialization><ocr_engine>");

    struct Case {
        const char* what;
        std::function<void(ocr::DUVIZAZivezo&)> tweak;
        int code;
        const char* model = nullptr; // another document than the tweaked one
        bool with_key = false;
    };
    const std::vector<Case> cases {
        { "nb_threads 0", [](auto& s) { s.nb_threads = 0; }, -10003 },
        { "nb_threads -3", [](auto& s) { s.nb_threads = -3; }, -10003 },
        { "no extractor", [](auto& s) { s.extractor.reset(); }, -10003 },
        { "stride 0", [](auto& s) { s.network_stride = 0; }, -10003 },
        { "missing net file", [](auto& s) { s.net_file_name = "absent_net.prototxt"; }, -10003 },
        { "malformed net", [](auto& s) { s.net_file_name = "garbage_net.prototxt"; }, -10003 },
        { "weights naming no layer", [](auto& s) { s.weights_file_name = "nolayer.caffemodel"; }, -10003 },
        { "truncated weights", [](auto& s) { s.weights_file_name = "truncated.caffemodel"; }, -10003 },
        { "weights of another shape", [](auto& s) { s.weights_file_name = "seven.caffemodel"; }, -10003 },
        { "output not alphabet + 1",
            [](auto& s) {
                s.net_file_name = "seven_net.prototxt";
                s.weights_file_name = "seven.caffemodel";
            },
            -10003 },
        { "enciphered weights without key", [](auto& s) { s.weights_file_name = "tiny_weights.bin"; }, -10003 },
        { "enciphered weights, wrong key", [](auto& s) { s.weights_file_name = "tiny_weights.bin"; }, -10003, nullptr,
            true },
        { "truncated model document", [](auto&) {}, ocr::RNN_LOAD_READ_FAILED, "bad.xml" },
        { "absent model document", [](auto&) {}, ocr::RNN_LOAD_READ_FAILED, "nothing.xml" },
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto tuned = tiny::write_model(folder, "case" + std::to_string(n++), c.tweak);
        if (c.with_key)
            ocr::set_rnn_model_cipher_key({ "a wrong key 1234", iv });
        ocr::RnnOcrStopError handle;
        const int status = handle.init(c.model ? folder / c.model : tuned.model, { folder }, nullptr);
        ocr::set_rnn_model_cipher_key({});
        EXPECT_EQ(status, c.code) << c.what << ": " << handle.get_last_error();
        EXPECT_EQ(handle.get_last_failure(), ocr::RnnFailure::ModelUnusable)
            << c.what << ": " << handle.get_last_error();
        EXPECT_FALSE(handle.get_engine()) << c.what;
        EXPECT_FALSE(handle.get_last_error().empty()) << c.what;
    }
    // The right key reads the enciphered weights.
    const auto keyed = tiny::write_model(folder, "keyed", [](auto& s) { s.weights_file_name = "tiny_weights.bin"; });
    ocr::set_rnn_model_cipher_key({ key, iv });
    ocr::RnnOcrStopError handle;
    EXPECT_EQ(handle.init(keyed.model, { folder }, nullptr), 0) << handle.get_last_error();
    ocr::set_rnn_model_cipher_key({});
}

// Each kind of failure a caller acts on, caught where the C interfaces catch them: its kind, its
// text kept, and the status it becomes for a read (which reports the codes failures carry) and
// for a setting (which has its own code alone).
TEST(RnnFailures, EachKindBecomesItsStatusInOnePlace)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        ocr::RnnFailure kind;
        const char* text;
        int read_status;
    };
    const std::vector<Case> cases {
        { "a refused model", [] { throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "no Softmax", -10003); },
            ocr::RnnFailure::ModelUnusable, "no Softmax", -10003 },
        { "a document that does not read",
            [] { throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "truncated", ocr::RNN_LOAD_READ_FAILED); },
            ocr::RnnFailure::ModelUnusable, "truncated", ocr::RNN_LOAD_READ_FAILED },
        { "an image refused", [] { throw ocr::RnnError(ocr::RnnFailure::InputRefused, "unusable image size 0 x 4"); },
            ocr::RnnFailure::InputRefused, "unusable image size 0 x 4", ocr::ROVIV_READ_FAILED },
        { "a blob's memory", [] { throw caffe::OutOfMemory("blob memory of 9 elements could not be allocated"); },
            ocr::RnnFailure::OutOfMemory, "blob memory of 9 elements could not be allocated", ocr::ROVIV_READ_FAILED },
        { "memory", [] { throw std::bad_alloc(); }, ocr::RnnFailure::OutOfMemory, "std::bad_alloc",
            ocr::ROVIV_READ_FAILED },
        { "a stop", [] { throw common::ProgressMonitorStop(); }, ocr::RnnFailure::Stopped,
            "Processing has been canceled", ocr::ROVIV_READ_FAILED },
        { "a plain failure", [] { throw common::KitError("the segmentor gave no segmented text"); },
            ocr::RnnFailure::Failed, "the segmentor gave no segmented text", ocr::ROVIV_READ_FAILED },
        { "anything else", [] { throw 42; }, ocr::RnnFailure::Failed, "unknown failure", ocr::ROVIV_READ_FAILED },
    };
    for (const Case& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.what << " did not fail";
        } catch (...) {
            const ocr::CaughtFailure failure = ocr::caught_failure();
            EXPECT_EQ(failure.kind, c.kind) << c.what;
            EXPECT_EQ(failure.text, c.text) << c.what;
            EXPECT_EQ(ocr::status_of(failure, ocr::ROVIV_READ_FAILED, true), c.read_status) << c.what;
            EXPECT_EQ(ocr::status_of(failure, ocr::ROVIV_SETTING_FAILED, false), ocr::ROVIV_SETTING_FAILED) << c.what;
        }
    }
}

// Reads refused for their input leave the handle usable and say so; the model's refusal says
// the model is unusable.
TEST_F(LineRecognizer, RefusedInputsAreToldApartFromAnUnusableModel)
{
    ocr::RnnOcrStopError handle;
    ASSERT_EQ(handle.init(files.model, { folder }, nullptr), 0) << handle.get_last_error();
    boost::shared_ptr<ocr::OCRResult> result;
    const uint8_t bits[8] = {};
    const ocr::RovivBox outside { 10, 5000, 0, 10 };
    struct Case {
        const char* what;
        std::function<int()> read;
        const char* says;
    };
    const std::vector<Case> cases {
        { "a negative width", [&] { return handle.read_one_line(result, bits, nullptr, -5, 8, 1, 300, 300, nullptr); },
            "unusable image size -5 x 8" },
        { "rows shorter than the width",
            [&] { return handle.read_one_line(result, bits, nullptr, 64, 8, 1, 300, 300, nullptr); },
            "the black-and-white rows are shorter than the width" },
        { "a region outside the line",
            [&] { return handle.read_one_line(result, bits, nullptr, 8, 8, 1, 300, 300, &outside); },
            "the reading region does not lie inside the page" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(), ocr::ROVIV_READ_FAILED) << c.what;
        EXPECT_EQ(handle.get_last_failure(), ocr::RnnFailure::InputRefused) << c.what;
        EXPECT_EQ(handle.get_last_error(), c.says) << c.what;
    }
    EXPECT_TRUE(handle.get_engine());
}

TEST_F(LineRecognizer, HandleWithoutEngineRefusesEverything)
{
    ocr::RnnOcrStopError empty, clone;
    EXPECT_EQ(clone.init_as_clone(empty), -10003);
    EXPECT_FALSE(clone.get_engine());
    boost::shared_ptr<ocr::OCRResult> result;
    common::DummyProgressMonitor progress;
    const uint8_t bits[8] = {};
    EXPECT_EQ(clone.read_one_line(result, bits, nullptr, 8, 8, 1, 300, 300, nullptr), -10004);
    EXPECT_EQ(clone.read(result, bits, nullptr, 8, 8, 1, 2, 300, 300, nullptr, progress), -10004);
    EXPECT_EQ(clone.set_debug_mode(true), -10018);
    std::vector<common::Language> none;
    EXPECT_EQ(clone.set_languages(none), -10003);
    EXPECT_FALSE(result);
}

TEST_F(LineRecognizer, ResourcesManagerIsMadeOnceAndShared)
{
    boost::shared_ptr<common::RessourcesManager> manager;
    ocr::RnnOcrStopError first, second;
    ASSERT_EQ(first.init(files.model, { folder }, &manager), 0) << first.get_last_error();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->name(), "RNNRessourcesManager");
    const auto held = manager;
    ASSERT_EQ(second.init(files.model, { folder }, &manager), 0) << second.get_last_error();
    EXPECT_EQ(manager, held);
}

// Writes the seeds of fuzz_rnn_engine into $QUNE_FUZZ_SEEDS (run by hand with
// --gtest_also_run_disabled_tests when the model format changes).
TEST(FuzzSeeds, DISABLED_WriteRnnEngineSeeds)
{
    const char* target = std::getenv("QUNE_FUZZ_SEEDS");
    ASSERT_TRUE(target);
    const fs::path folder = temp_folder("seeds");
    auto pack = [](uint8_t flags, const std::string& doc, const std::string& net, const std::string& weights) {
        std::string out(1, char(flags));
        for (const std::string* part : { &doc, &net }) {
            for (int i = 0; i < 4; ++i)
                out.push_back(char((part->size() >> (8 * i)) & 0xFF));
            out += *part;
        }
        return out + weights;
    };
    const auto xml = tiny::write_model(folder, "f");
    const std::string net = read(folder / "f_net.prototxt"), weights = read(folder / "f.caffemodel");
    write(fs::path(target) / "tiny_xml", pack(0, read(xml.model), net, weights));
    std::string text_weights;
    google::protobuf::TextFormat::PrintToString(tiny::weights(int(tiny::kAlphabet.size()) + 1), &text_weights);
    tiny::write_model(folder, "t", [](ocr::DUVIZAZivezo& s) {
        s.net_file_name = "f_net.prototxt";
        s.weights_file_name = "f_weights.txt";
        s.nb_threads = 2;
    });
    write(fs::path(target) / "tiny_text_weights_2_threads", pack(2, read(folder / "t.xml"), net, text_weights));
    ocr::DUVIZAZivezo settings;
    settings.extractor.reset(new SimpleFeatureExtractor3(32));
    settings.defaultWalphabet = tiny::kAlphabet;
    settings.net_file_name = "f_net.prototxt";
    settings.weights_file_name = "f.caffemodel";
    settings.network_offset = 0;
    settings.network_stride = 1;
    ocr::save_rnn(settings, folder / "b.bin");
    write(fs::path(target) / "tiny_bin", pack(1, read(folder / "b.bin"), net, weights));
    fs::remove_all(folder);
}

} // namespace
