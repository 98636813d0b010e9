// The projection line segmentor and its parts on drawn pages whose lines are known: the
// component profile, lines of components and their accent test, accent-row merging, the
// removal of components that span several lines and of specks, the written result, the debug
// files (checked with xmllint) and the refusals.
#include "histogram_of_sccs.h"
#include "line_of_sccs.h"
#include "print_segmented_text.h"
#include "projection_line_segmentor.h"
#include "segmentors.h"

#include "base/basic_exception.h"
#include "result/meta_data.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace ocr;
namespace fs = boost::filesystem;
using common::BasicBox;
using common::ConnectedComponent;
using common::ConnectedComponentsOfImage;

namespace
{

// Inclusive pixel rectangle.
struct Rect {
    int x0, y0, x1, y1;
};

common::BasicImage page_of(int width, int height, const std::vector<Rect>& rects)
{
    common::BasicImage page(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (const Rect& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                page.set_pixel(x, y, 1);
    return page;
}

// A row of letter-sized blocks: n blocks of w x h, `step` apart, from x0 at row y0.
std::vector<Rect> text_row(int x0, int y0, int n, int w = 12, int h = 20, int step = 18)
{
    std::vector<Rect> out;
    for (int i = 0; i < n; ++i)
        out.push_back({ x0 + i * step, y0, x0 + i * step + w - 1, y0 + h - 1 });
    return out;
}

std::vector<Rect> operator+(std::vector<Rect> a, const std::vector<Rect>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Segmenter {
    common::Language language;
    common::DummyProgressMonitor progress;
    MetaData metadata;
    ocr_rnn::BasicSegmentedText& operator()(const ProjectionLineSegmentor& s, const common::Image& page)
    {
        return dynamic_cast<ocr_rnn::BasicSegmentedText&>(*s.segment(page, page, language, progress, metadata));
    }
};

ProjectionLineSegmentor ready_segmentor()
{
    ProjectionLineSegmentor s;
    common::RessourcesManager manager;
    s.init(nullptr, nullptr, manager);
    return s;
}

std::vector<ocr_rnn::Box> line_boxes(const ocr_rnn::BasicSegmentedText& text)
{
    std::vector<ocr_rnn::Box> out;
    for (ocr_rnn::LineId l = text.get_first_line(); !l.is_null(); l = text.get_next_line(l))
        out.push_back(text.get_bounding_box(l));
    return out;
}

std::vector<ocr_rnn::BlobId> blobs_of_line(const ocr_rnn::BasicSegmentedText& text, ocr_rnn::LineId line)
{
    std::vector<ocr_rnn::BlobId> out;
    for (ocr_rnn::BlobId b = text.get_first_blob(text.get_first_word(line)); !b.is_null(); b = text.get_next_blob(b))
        out.push_back(b);
    return out;
}

// The cells of a built profile as (coordinate, running sum).
std::vector<std::pair<double, int>> cells_of(HistogramOfSCCs& h)
{
    std::vector<std::pair<double, int>> out;
    for (size_t i = 0; i < h.cells.data.size(); ++i)
        if (h.cells.data[i].second)
            out.emplace_back(h.get_coordinate(int32_t(i)), h.nb_pixels(int32_t(i)));
    return out;
}

ConnectedComponent* component_at(ConnectedComponentsOfImage& cc, int x, int y)
{
    for (ConnectedComponent* c : cc.components()) {
        const auto b = c->get_bounding_box();
        if (x >= b.left() && x < b.right() && y >= b.top() && y < b.bottom())
            return c;
    }
    return nullptr;
}

std::string read_file(const fs::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run_command(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    status = pclose(pipe);
    return out;
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / fs::unique_path("qune-projseg-%%%%-%%%%");
    TempDir() { fs::create_directories(path); }
    ~TempDir()
    {
        boost::system::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Every element id of a Dia file, through xmllint; empty when xmllint refuses the file.
std::vector<std::string> dia_ids(const fs::path& file, bool& well_formed)
{
    int status = 0;
    run_command(std::string(XMLLINT) + " --noout '" + file.string() + "' 2>&1", status);
    well_formed = status == 0;
    const std::string out = run_command(
        std::string(XMLLINT) + " --xpath \"//*[local-name()='object']/@id\" '" + file.string() + "' 2>/dev/null",
        status);
    std::vector<std::string> ids;
    std::istringstream in(out);
    std::string token;
    while (in >> token)
        ids.push_back(token);
    return ids;
}

int count_in(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// ---- the component profile ----------------------------------------------------------------

TEST(HistogramOfSCCs, CellsAndRunningSums)
{
    struct Case {
        const char* name;
        std::vector<Rect> rects;
        std::vector<std::pair<double, int>> cells;
    };
    // Boxes are half-open: a bar on rows 10..19 begins at 10 and ends at 20 and counts on all
    // ten of its rows.
    const std::vector<Case> cases = {
        { "overlapping", { { 0, 10, 0, 19 }, { 5, 15, 6, 29 } }, { { 10, 10 }, { 15, 40 }, { 20, 30 }, { 30, 0 } } },
        { "one ends where the other begins", { { 0, 10, 0, 19 }, { 5, 20, 5, 24 } },
            { { 10, 10 }, { 20, 5 }, { 25, 0 } } },
        { "one row tall", { { 0, 7, 9, 7 } }, { { 7, 10 }, { 8, 0 } } },
        { "same rows", { { 0, 3, 1, 5 }, { 10, 3, 10, 5 } }, { { 3, 9 }, { 6, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const common::BasicImage page = page_of(40, 40, c.rects);
        ConnectedComponentsOfImage cc(page, true);
        HistogramOfSCCs h;
        for (ConnectedComponent* s : cc.components())
            h.add(s);
        EXPECT_FALSE(h.empty()); // builds from the pending additions
        EXPECT_TRUE(h.pending_additions.empty());
        EXPECT_EQ(cells_of(h), c.cells);
    }
}

TEST(HistogramOfSCCs, LargestCellRemovalAndNeighbours)
{
    // Equal sums: the topmost wins.
    {
        const common::BasicImage page = page_of(40, 40, { { 0, 0, 1, 4 }, { 5, 10, 6, 14 } });
        ConnectedComponentsOfImage cc(page, true);
        HistogramOfSCCs h;
        for (ConnectedComponent* s : cc.components())
            h.add(s);
        EXPECT_EQ(h.get_coordinate(h.get_max()), 0);
    }
    const common::BasicImage page = page_of(40, 40, { { 0, 10, 0, 19 }, { 5, 15, 6, 29 } });
    ConnectedComponentsOfImage cc(page, true);
    HistogramOfSCCs h;
    for (ConnectedComponent* s : cc.components())
        h.add(s);
    EXPECT_EQ(h.get_coordinate(h.get_max()), 15);
    h.remove(component_at(cc, 0, 10));
    h.update();
    EXPECT_EQ(cells_of(h), (std::vector<std::pair<double, int>> { { 15, 30 }, { 30, 0 } }));
    const auto first = h.get_max();
    EXPECT_EQ(h.get_coordinate(first), 15);
    EXPECT_TRUE(h.get_previous_cell(first).is_null());
    const auto next = h.get_next_cell(first);
    ASSERT_FALSE(next.is_null());
    EXPECT_EQ(h.get_coordinate(next), 30);
    EXPECT_TRUE(h.get_next_cell(next).is_null());
    h.remove(component_at(cc, 5, 15));
    EXPECT_TRUE(h.empty());
    EXPECT_TRUE(h.get_max().is_null());
}

// ---- lines of components ------------------------------------------------------------------

TEST(LineOfSCCs, TextFormsAndComponentLists)
{
    const common::BasicImage page
        = page_of(60, 60, { { 3, 4, 9, 19 }, { 20, 4, 22, 6 }, { 30, 4, 34, 5 }, { 40, 4, 42, 6 } });
    ConnectedComponentsOfImage cc(page, true);
    ConnectedComponent* big = component_at(cc, 3, 4);
    ConnectedComponent* nine = component_at(cc, 20, 4);
    ConnectedComponent* ten = component_at(cc, 30, 4);
    LineOfSCCs line(4, LineOfSCCs::SCRIPT_DEFAULT);
    line.sccs = { big };
    std::ostringstream text;
    text << line;
    EXPECT_EQ(text.str(), "[bbox = [(3,4) ; (10,20)] nb atoms = 1]");
    EXPECT_EQ(line.max_atom_height(), 16);

    LineOfSCCs repeated(0, LineOfSCCs::SCRIPT_DEFAULT);
    repeated.sccs = { ten, big, ten, nine };
    repeated.sort_and_uniquify_sccs();
    std::vector<ConnectedComponent*> sorted = { big, nine, ten };
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(repeated.sccs, sorted);

    LineOfSCCs accent(0, LineOfSCCs::SCRIPT_DEFAULT);
    accent.sccs = { nine };
    accent.accent_sccs = { ten };
    line.merge_with_accent_line(accent);
    line.merge_with_accent_line(accent);
    EXPECT_EQ(line.accent_sccs, (std::vector<ConnectedComponent*> { nine, ten, nine, ten }));

    struct Noise {
        std::vector<ConnectedComponent*> sccs;
        bool noise;
    };
    for (const Noise& n :
        std::vector<Noise> { { {}, true }, { { nine }, true }, { { ten }, false }, { { nine, ten }, false } }) {
        LineOfSCCs l(0, LineOfSCCs::SCRIPT_DEFAULT);
        l.sccs = n.sccs;
        EXPECT_EQ(l.is_line_made_of_noise(), n.noise) << n.sccs.size();
    }
    LineOfSCCs empty(0, LineOfSCCs::SCRIPT_DEFAULT);
    EXPECT_EQ(empty.distance_no_accent(line), 3.4028234663852886e38);
}

TEST(LineOfSCCs, SplitSendsEachComponentToTheNearerLineAndTiesToTheSecond)
{
    // Main lines on rows 0..9 and 40..49; accents at rows 14..15 (nearer the first), 24..25
    // (equal) and 34..35 (nearer the second).
    const common::BasicImage page = page_of(
        80, 60, { { 0, 0, 30, 9 }, { 0, 40, 30, 49 }, { 2, 14, 6, 15 }, { 10, 24, 14, 25 }, { 20, 34, 24, 35 } });
    ConnectedComponentsOfImage cc(page, true);
    LineOfSCCs one(0, LineOfSCCs::SCRIPT_DEFAULT), two(40, LineOfSCCs::SCRIPT_DEFAULT),
        accents(14, LineOfSCCs::SCRIPT_DEFAULT);
    one.sccs = { component_at(cc, 0, 0) };
    two.sccs = { component_at(cc, 0, 40) };
    accents.sccs = { component_at(cc, 2, 14), component_at(cc, 10, 24), component_at(cc, 20, 34) };
    accents.split_accent_line_between_2_lines(one, two);
    EXPECT_EQ(one.accent_sccs, (std::vector<ConnectedComponent*> { component_at(cc, 2, 14) }));
    EXPECT_EQ(
        two.accent_sccs, (std::vector<ConnectedComponent*> { component_at(cc, 10, 24), component_at(cc, 20, 34) }));
    EXPECT_TRUE(accents.sccs.empty());
    EXPECT_TRUE(accents.accent_sccs.empty());
}

TEST(LineOfSCCs, AccentTestDistanceLimitsByScriptAndSide)
{
    // A main line 20 rows tall (rows 100..119) and a 12-pixel mark 8 rows above or below it:
    // 0.4 main heights, inside the general limit (1.5) on both sides; Thai allows 1.0 above but
    // only 0.25 below.
    struct Case {
        const char* name;
        LineOfSCCs::E_ScriptType script;
        int mark_top;
        bool accent;
    };
    const std::vector<Case> cases = {
        { "general, above", LineOfSCCs::SCRIPT_DEFAULT, 89, true },
        { "general, below", LineOfSCCs::SCRIPT_DEFAULT, 128, true },
        { "Thai, above", LineOfSCCs::SCRIPT_THAI, 89, true },
        { "Thai, below", LineOfSCCs::SCRIPT_THAI, 128, false },
        { "general, far above", LineOfSCCs::SCRIPT_DEFAULT, 60, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const common::BasicImage page
            = page_of(200, 200, text_row(10, 100, 5) + std::vector<Rect> { { 30, c.mark_top, 32, c.mark_top + 3 } });
        ConnectedComponentsOfImage cc(page, true);
        LineOfSCCs main(100, c.script), mark(c.mark_top, c.script);
        for (ConnectedComponent* s : cc.components())
            (s->nb_pixels() == 12 ? mark : main).sccs.push_back(s);
        ASSERT_EQ(mark.sccs.size(), 1u);
        std::ostringstream log;
        EXPECT_EQ(mark.is_accent_line(main, 20, &log), c.accent) << log.str();
        EXPECT_EQ(mark.is_accent_line(main, 20, nullptr), c.accent);
        EXPECT_FALSE(main.is_accent_line(mark, 20, nullptr)); // too many pixels
    }
}

// ---- the segmentor ------------------------------------------------------------------------

TEST(ProjectionLineSegmentor, ComponentsOnSameRowsMakeOneLineChainedLeftToRight)
{
    // Drawn right to left so that labelling order differs from reading order.
    std::vector<Rect> rects;
    for (int i = 4; i >= 0; --i)
        rects.push_back({ 10 + 30 * i, 20, 10 + 30 * i + 9 + i, 39 });
    const common::BasicImage page = page_of(200, 60, rects);
    ProjectionLineSegmentor s = ready_segmentor();
    Segmenter run;
    auto& text = run(s, page);
    ASSERT_EQ(text.lines.size(), 1u);
    ASSERT_EQ(text.words.size(), 1u);
    const auto blobs = blobs_of_line(text, text.get_first_line());
    ASSERT_EQ(blobs.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(text.getBoundingBox(blobs[i]), ocr_rnn::Box(10 + 30 * i + 10 + i, 40, 10 + 30 * i, 20)) << i;
        EXPECT_EQ(text.get_number_of_atoms(blobs[i]), 1);
    }
    EXPECT_EQ(text.lines[0].bounding_box, ocr_rnn::Box(10 + 120 + 14, 40, 10, 20));
    EXPECT_EQ(text.lines[0].statistical_box, text.lines[0].bounding_box);
    EXPECT_EQ(text.words[0].box, text.lines[0].bounding_box);
    EXPECT_EQ(text.get_global_text_direction(), common::LEFT_TO_RIGTH);
}

// Boxes and pictures of one convention: each blob's box is exactly its picture's size, the
// picture lands on the page's own ink, and its last column and row hold ink.
TEST(ProjectionLineSegmentor, BlobBoxesHoldTheirWholeInk)
{
    std::vector<Rect> rects = text_row(10, 10, 8) + text_row(10, 60, 8, 7, 15, 11) + text_row(10, 100, 6, 1, 1, 5);
    // Diagonal strokes, whose boxes touch ink only at their corners.
    common::BasicImage page = page_of(240, 160, rects);
    for (int i = 0; i < 15; ++i)
        page.set_pixel(180 + i, 10 + i, 1), page.set_pixel(200 + i, 60 + 14 - i, 1);
    ProjectionLineSegmentor s = ready_segmentor();
    Segmenter run;
    auto& text = run(s, page);
    ASSERT_FALSE(text.blobs.empty());
    for (size_t b = 0; b < text.blobs.size(); ++b) {
        SCOPED_TRACE(b);
        const auto& blob = text.blobs[b];
        const auto& image = *blob.image;
        EXPECT_EQ(image.width(), blob.box.right() - blob.box.left());
        EXPECT_EQ(image.height(), blob.box.bottom() - blob.box.top());
        int ink = 0;
        bool last_column = false, last_row = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.get_pixel(x, y)) {
                    ++ink;
                    EXPECT_TRUE(page.get_pixel(int(blob.box.left()) + x, int(blob.box.top()) + y));
                    last_column |= x == image.width() - 1;
                    last_row |= y == image.height() - 1;
                }
        EXPECT_EQ(ink, blob.nb_pixels);
        EXPECT_TRUE(last_column);
        EXPECT_TRUE(last_row);
        const auto& atom = text.atoms.data[blob.atoms.at(0).id].first;
        EXPECT_EQ(atom.box, blob.box);
        EXPECT_EQ(atom.image.width(), image.width());
    }
}

// Components one row tall alone on their rows used to leave a profile of zero sums that no
// pass could consume; they now make lines like any others.
TEST(ProjectionLineSegmentor, PagesOfOneRowComponentsEnd)
{
    std::vector<Rect> dashes;
    for (int row : { 10, 30, 50, 70 })
        dashes.push_back({ 5, row, 24, row });
    dashes.push_back({ 40, 90, 40, 90 }); // a single pixel, dropped as a speck
    const common::BasicImage page = page_of(60, 100, dashes);
    ProjectionLineSegmentor s = ready_segmentor();
    Segmenter run;
    auto& text = run(s, page);
    EXPECT_EQ(line_boxes(text),
        (std::vector<ocr_rnn::Box> { { 25, 11, 5, 10 }, { 25, 31, 5, 30 }, { 25, 51, 5, 50 }, { 25, 71, 5, 70 } }));
}

TEST(ProjectionLineSegmentor, AccentRowsJoinTheirTextLines)
{
    struct Case {
        const char* name;
        std::vector<Rect> rects;
        std::vector<ocr_rnn::Box> lines;
        std::vector<size_t> blobs;
    };
    const auto dots_at = [](int row, std::vector<int> xs) {
        std::vector<Rect> out;
        for (int x : xs)
            out.push_back({ x, row, x + 3, row + 2 });
        return out;
    };
    const std::vector<Case> cases = {
        // Marks above a line with nothing above them go wholly into it.
        { "above", text_row(10, 100, 6) + dots_at(93, { 14, 50, 86 }), { { 10 + 5 * 18 + 12, 120, 10, 93 } }, { 9 } },
        { "below", text_row(10, 100, 6) + dots_at(123, { 14, 50 }), { { 10 + 5 * 18 + 12, 126, 10, 100 } }, { 8 } },
        // A row between two text lines is shared by distance: 14 and 50 nearer the upper line.
        { "between two lines",
            text_row(10, 100, 6) + text_row(10, 140, 6)
                + std::vector<Rect> { { 14, 124, 17, 126 }, { 50, 125, 53, 127 }, { 86, 131, 89, 133 } },
            { { 10 + 5 * 18 + 12, 128, 10, 100 }, { 10 + 5 * 18 + 12, 160, 10, 131 } }, { 8, 7 } },
        // Marks farther than a character height stay a line of their own.
        { "too far", text_row(10, 100, 6) + text_row(10, 40, 3, 4, 4, 30),
            { { 10 + 60 + 4, 44, 10, 40 }, { 10 + 5 * 18 + 12, 120, 10, 100 } }, { 3, 6 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const common::BasicImage page = page_of(200, 200, c.rects);
        ProjectionLineSegmentor s = ready_segmentor();
        Segmenter run;
        auto& text = run(s, page);
        EXPECT_EQ(line_boxes(text), c.lines);
        std::vector<size_t> counts;
        for (ocr_rnn::LineId l = text.get_first_line(); !l.is_null(); l = text.get_next_line(l)) {
            const auto blobs = blobs_of_line(text, l);
            counts.push_back(blobs.size());
            // Marks sit among their letters, by horizontal centre.
            for (size_t i = 1; i < blobs.size(); ++i) {
                const ocr_rnn::Box& a = text.getBoundingBox(blobs[i - 1]);
                const ocr_rnn::Box& b = text.getBoundingBox(blobs[i]);
                EXPECT_LE(int(a.left() + a.right()) / 2, int(b.left() + b.right()) / 2);
            }
        }
        EXPECT_EQ(counts, c.blobs);
    }
}

TEST(ProjectionLineSegmentor, ComponentsSpanningThreeLinesAreDroppedAndSpecksRemoved)
{
    struct Case {
        const char* name;
        int bar_bottom;
        bool bar_kept;
    };
    // Text lines on rows 0..19, 40..59, 80..99 and 120..139; a bar from row 0 down to
    // bar_bottom at the right. Spanning three other lines strictly, it goes; spanning two, it
    // stays. A speck of 9 pixels goes, a mark of 10 stays.
    for (const Case& c : std::vector<Case> { { "spans three", 150, false }, { "spans two", 110, true } }) {
        SCOPED_TRACE(c.name);
        const auto rects = text_row(10, 0, 5) + text_row(10, 40, 5) + text_row(10, 80, 5) + text_row(10, 120, 5)
            + std::vector<Rect> { { 180, 0, 182, c.bar_bottom }, { 10, 180, 12, 182 }, { 60, 220, 64, 221 } };
        const common::BasicImage page = page_of(200, 240, rects);
        ProjectionLineSegmentor s = ready_segmentor();
        Segmenter run;
        auto& text = run(s, page);
        const auto boxes = line_boxes(text);
        ASSERT_EQ(boxes.size(), 5u);
        EXPECT_EQ(boxes[0].right(), c.bar_kept ? 183 : 10 + 4 * 18 + 12);
        EXPECT_EQ(boxes[4], ocr_rnn::Box(65, 222, 60, 220));
        size_t blobs = 0;
        for (const auto& blob : text.blobs)
            blobs += blob.box.left() == 180;
        EXPECT_EQ(blobs, c.bar_kept ? 1u : 0u);
    }
}

TEST(ProjectionLineSegmentor, RefusesWithClearErrors)
{
    const common::BasicImage page = page_of(40, 40, { { 5, 5, 20, 20 } });
    const common::BasicImage other = page_of(41, 40, { { 5, 5, 20, 20 } });
    struct Case {
        const char* name;
        bool init;
        double ratio;
        const common::Image* grey;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "before init", false, 0.7, &page, "before init" },
        { "ratio not a number", true, std::nan(""), &page, "in_line_ratio" },
        { "infinite ratio", true, INFINITY, &page, "in_line_ratio" },
        { "images of two sizes", true, 0.7, &other, "differ in size" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionLineSegmentor s = c.init ? ready_segmentor() : ProjectionLineSegmentor();
        s.in_line_ratio = c.ratio;
        common::Language language;
        common::DummyProgressMonitor progress;
        MetaData metadata;
        try {
            s.segment(*c.grey, page, language, progress, metadata);
            ADD_FAILURE() << "no error";
        } catch (const common::KitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Ratios outside 0..1 are settings, not errors: every pass still takes a line.
    for (double ratio : { -3.0, 0.0, 1.0, 5.0, 1e300 }) {
        ProjectionLineSegmentor s = ready_segmentor();
        s.in_line_ratio = ratio;
        Segmenter run;
        EXPECT_EQ(run(s, page_of(60, 100, text_row(5, 5, 2) + text_row(5, 50, 2))).lines.size(), 2u) << ratio;
    }
}

TEST(ProjectionLineSegmentor, InterfaceCloneAndRepeatedSegment)
{
    ProjectionLineSegmentor s = ready_segmentor();
    s.in_line_ratio = 0.5;
    s.set_debug_log_directory("/nowhere");
    s.set_debug_mode(false);
    s.set_text_direction(common::VERTICAL);
    s.set_despeckle(3, 4);
    s.set_lines_removal(false, false);
    EXPECT_EQ(s.name(), "ProjectionLineSegmentor");
    EXPECT_EQ(ocr_rnn::create_projection_line_text_segmentor()->name(), "ProjectionLineSegmentor");
    EXPECT_NE(s.create_resources_manager(), nullptr);
    Segmenter run;
    const common::BasicImage two = page_of(60, 100, text_row(5, 5, 2) + text_row(5, 50, 2));
    EXPECT_EQ(run(s, two).lines.size(), 2u);
    EXPECT_EQ(run(s, page_of(60, 100, text_row(5, 5, 2))).lines.size(), 1u);
    auto copy = s.clone(true);
    auto& c = dynamic_cast<ProjectionLineSegmentor&>(*copy);
    EXPECT_EQ(c.in_line_ratio, 0.5);
    EXPECT_EQ(c.debug_log_dir_, "/nowhere");
    EXPECT_TRUE(c.text.lines.empty());
    EXPECT_TRUE(c.lines.empty());
    // The clone of a ready segmentor is ready (the engine's clones for other threads are never
    // given init); the clone of one never initialised still refuses.
    EXPECT_EQ(line_boxes(run(c, two)), line_boxes(run(s, two)));
    common::RessourcesManager manager;
    c.init(nullptr, nullptr, manager);
    EXPECT_EQ(line_boxes(run(c, two)), line_boxes(run(s, two)));
    const auto unready = ProjectionLineSegmentor().clone(false);
    EXPECT_THROW(run(dynamic_cast<ProjectionLineSegmentor&>(*unready), two), common::KitError);
}

TEST(ProjectionLineSegmentor, DebugFilesAreOfTheirTypesAndDiagramsAreValid)
{
    TempDir dir;
    ProjectionLineSegmentor s = ready_segmentor();
    s.set_debug_log_directory(dir.path);
    s.set_debug_mode(true);
    Segmenter run;
    const common::BasicImage page = page_of(200, 200, text_row(10, 100, 6) + std::vector<Rect> { { 14, 93, 17, 95 } });
    run(s, page);
    for (const char* name : { "make_lines.log", "merge_lines.log" })
        EXPECT_FALSE(read_file(dir.path / name).empty()) << name;
    // Two lines before the merge, one after; the pictures are PNG files named as such.
    for (const char* name : { "merge_2.png", "merge_1.png" }) {
        const std::string png = read_file(dir.path / name);
        ASSERT_GE(png.size(), 8u) << name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path / "merge_2.tiff"));
    EXPECT_NE(read_file(dir.path / "merge_lines.log").find("merging accent line"), std::string::npos);
    for (const char* name : { "after_make_lines.dia", "result.dia" }) {
        SCOPED_TRACE(name);
        bool well_formed = false;
        const auto ids = dia_ids(dir.path / name, well_formed);
        EXPECT_TRUE(well_formed);
        EXPECT_FALSE(ids.empty());
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    }
    const std::string result = read_file(dir.path / "result.dia");
    EXPECT_EQ(count_in(result, "#line 0#"), 1);
    EXPECT_EQ(count_in(result, "#next blob#"), 6); // seven blobs in one chain

    // Dia itself opens the diagram, finds its atom pictures and draws all eight boxes (the
    // line, its word and seven blobs) and the seven pictures.
    if (!fs::exists(DIA) || !fs::exists(XVFB_RUN))
        GTEST_SKIP() << "Debian's dia or xvfb-run is not installed";
    int status = 0;
    const fs::path svg = dir.path / "result.svg";
    const std::string log = run_command(
        "cd '" + dir.path.string() + "' && " + XVFB_RUN + " -a " + DIA + " -n -e result.svg -t svg result.dia 2>&1",
        status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("was not found"), std::string::npos) << log;
    run_command(std::string(XMLLINT) + " --noout '" + svg.string() + "' 2>&1", status);
    EXPECT_EQ(status, 0);
    const std::string drawn = read_file(svg);
    EXPECT_EQ(count_in(drawn, "<image"), 7);
    EXPECT_GE(count_in(drawn, "<rect"), 8);
}

// ---- the Dia export -----------------------------------------------------------------------

namespace
{

// A text of one line, one word and `n` chained blobs without atoms.
ocr_rnn::BasicSegmentedText chain_of_blobs(int n, const common::Image& page)
{
    ocr_rnn::BasicSegmentedText text;
    text.binarized_image = &page;
    text.grey_level_image = &page;
    for (int i = 0; i < n; ++i) {
        ocr_rnn::BasicSegmentedBlob blob;
        blob.box = ocr_rnn::Box(i * 2 + 2, 10, i * 2, 0);
        blob.next_blob = i + 1 < n ? i + 1 : -1;
        blob.proba_of_existence = 0.5;
        blob.nb_pixels = 120;
        text.blobs.push_back(blob);
    }
    ocr_rnn::BasicSegmentedWord word;
    word.first_blob = 0;
    word.box = ocr_rnn::Box(2 * n, 10, 0, 0);
    word.proba_of_existence = 1;
    text.words.push_back(word);
    ocr_rnn::BasicSegmentedLine line;
    line.first_word = 0;
    line.bounding_box = word.box;
    text.lines.push_back(line);
    return text;
}

} // namespace

TEST(PrintSegmentedText, SharedBlobsOnceLabelsAndCycles)
{
    TempDir dir;
    const common::BasicImage page = page_of(100, 20, {});
    // Blob 0 -> 2 and its more probable alternate 1 -> 2: blob 2 is drawn once, with two
    // arrows to it.
    ocr_rnn::BasicSegmentedText text = chain_of_blobs(3, page);
    text.blobs[0].next_blob = 2;
    text.blobs[0].next_alternate = 1;
    text.blobs[1].proba_of_existence = 0.9;
    text.blobs[1].next_blob = 2;
    text.blobs[2].atoms = { text.atoms.add(
        ocr_rnn::BasicSegmentedAtom(ocr_rnn::Box(5, 10, 4, 0), page_of(1, 10, { { 0, 0, 0, 9 } }), 10)) };
    text.blobs[1].atoms = text.blobs[2].atoms;
    text.export_to_dia(dir.path / "shared.dia");
    const std::string dia = read_file(dir.path / "shared.dia");
    EXPECT_EQ(count_in(dia, "#blob 2 (p=0.50 nb pixels=120)#"), 1);
    EXPECT_EQ(count_in(dia, "#blob 1 (p=0.90 nb pixels=120)#"), 1);
    EXPECT_EQ(count_in(dia, "#next blob#"), 2);
    EXPECT_EQ(count_in(dia, "Standard - Image"), 1); // the atom both blobs share
    bool well_formed = false;
    const auto ids = dia_ids(dir.path / "shared.dia", well_formed);
    EXPECT_TRUE(well_formed);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

    // A chain that comes back to itself is refused, not followed for ever.
    struct Loop {
        const char* name;
        std::function<void(ocr_rnn::BasicSegmentedText&)> make;
    };
    const std::vector<Loop> loops = {
        { "blob", [](ocr_rnn::BasicSegmentedText& t) { t.blobs[2].next_blob = 0; } },
        { "blob alternate", [](ocr_rnn::BasicSegmentedText& t) { t.blobs[1].next_alternate = 0; } },
        { "word", [](ocr_rnn::BasicSegmentedText& t) { t.words[0].next_word = 0; } },
        { "line", [](ocr_rnn::BasicSegmentedText& t) { t.lines[0].next_line = 0; } },
    };
    for (const Loop& l : loops) {
        ocr_rnn::BasicSegmentedText looped = chain_of_blobs(3, page);
        l.make(looped);
        EXPECT_THROW(looped.export_to_dia(dir.path / "loop.dia"), common::KitError) << l.name;
    }
}

namespace
{

// Runs f on a thread of 128 KB of stack: a recursion as deep as a chain of thousands of
// elements overflows it long before the end. True when f returned.
bool on_small_stack(std::function<void()> f)
{
    struct Job {
        std::function<void()> f;
        bool ok = false;
    } job { std::move(f) };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            j->f();
            j->ok = true;
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (made != 0)
        return false;
    pthread_join(thread, nullptr);
    return job.ok;
}

} // namespace

TEST(PrintSegmentedText, LongChainsOnASmallStack)
{
    TempDir dir;
    const common::BasicImage page = page_of(100, 20, {});
    ocr_rnn::BasicSegmentedText text = chain_of_blobs(5000, page);
    ASSERT_TRUE(on_small_stack([&] { text.export_to_dia(dir.path / "long.dia"); }));
    EXPECT_EQ(count_in(read_file(dir.path / "long.dia"), "#next blob#"), 4999);
}

// Long chains of alternates, of blobs and of words, are listed without a recursion as deep.
TEST(SegmentedTextLists, LongAlternateChainsOnASmallStack)
{
    const common::BasicImage page = page_of(100, 20, {});
    constexpr int n = 20000;
    ocr_rnn::BasicSegmentedText text = chain_of_blobs(n, page);
    for (int i = 0; i < n; ++i) {
        text.blobs[i].next_blob = -1;
        text.blobs[i].next_alternate = i + 1 < n ? i + 1 : -1;
    }
    text.words.resize(n, text.words[0]);
    for (int i = 0; i < n; ++i)
        text.words[i].next_alternate = i + 1 < n ? i + 1 : -1;
    std::vector<ocr_rnn::BlobId> blobs;
    std::vector<ocr_rnn::WordId> words;
    ASSERT_TRUE(on_small_stack([&] {
        words = text.get_all_words();
        blobs = text.get_all_blobs();
    }));
    ASSERT_EQ(words.size(), size_t(n));
    ASSERT_EQ(blobs.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(words[i].id, i);
        EXPECT_EQ(blobs[i].id, i);
    }
}
