// The classic-engine segmentor and its binding: the table is filled from this program's own
// exports (the engine is linked in, as it is inside the module), the resources load once and
// are shared, load failures are seen, and the segmentor's lines are the classic engine's own.
#include "vek_resources.h"
#include "vek_segmentor.h"

#include "base/basic_exception.h"
#include "image/image.h"
#include "lexicon.h"
#include "quneocr.h"
#include "result/meta_data.h"
#include "text/ProgressMonitor.h"
#include "text_pages.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

extern "C" {
int vek_set_force_one_text_zone(stt_infos* env, uint64_t flag);
int vek_set_auto_orientation(stt_infos* env, uint64_t flag);
int vek_get_line_first_box(stt_infos* env, int line);
int vek_get_box_coordinates(stt_infos* env, int box, int* x0, int* x1, int* y0, int* y1);
}

namespace fs = std::filesystem;
using ocr_rnn::VekSegmentor;

namespace
{

// A resource folder: the build's latin.ocr and a neutral lexicon compiled here.
struct Resources {
    fs::path folder = fs::temp_directory_path() / ("vek-segmentor-" + std::to_string(::getpid()));
    std::vector<boost::filesystem::path> dirs;
    Resources()
    {
        fs::create_directories(folder);
        fs::copy_file(
            fs::path(QUNE_RESOURCE_DIR) / "latin.ocr", folder / "latin.ocr", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "words.txt") << "the\nof\nand\n";
        std::ofstream(folder / "info.txt") << "Neutral *0*\n";
        EXPECT_EQ(lex_build((folder / "words.txt").c_str(), (folder / "nop.zlex").c_str(),
                      (folder / "info.txt").c_str(), 1, 0, nullptr, nullptr),
            1);
        dirs.push_back(folder.string());
    }
    ~Resources() { fs::remove_all(folder); }
    const boost::filesystem::path* first() const { return dirs.data(); }
    const boost::filesystem::path* last() const { return dirs.data() + dirs.size(); }
};

int32_t holders()
{
    std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
    return common::VEKRessources::ref_counter();
}

// A page of text and its binarization from the ink mask.
struct Page {
    common::BasicImage grey;
    common::BasicImage binary;
};

Page make_page(const textpages::Page& p, int dpi)
{
    Page page;
    page.grey = common::BasicImage(common::ImageSize { p.width, p.height }, common::IMAGE_TYPE_GREY, dpi, dpi);
    page.binary = common::BasicImage(common::ImageSize { p.width, p.height }, common::IMAGE_TYPE_BINARY, dpi, dpi);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            page.grey.set_pixel(x, y, p.grey[size_t(y) * p.width + x]);
            page.binary.set_pixel(x, y, p.ink[size_t(y) * p.width + x] ? 1 : 0);
        }
    return page;
}

// Two text blocks side by side with a wide gutter.
Page two_columns(int dpi)
{
    const textpages::Page left = textpages::render(700, 900, 10, textpages::Paper::Clean, 3);
    const textpages::Page right = textpages::render(700, 900, 14, textpages::Paper::Clean, 4);
    textpages::Page both;
    both.width = 1700, both.height = 900;
    both.ink.assign(size_t(both.width) * both.height, 0);
    both.grey.assign(size_t(both.width) * both.height, 225);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 700; ++x) {
            both.ink[size_t(y) * both.width + x] = left.ink[size_t(y) * 700 + x];
            both.grey[size_t(y) * both.width + x] = left.grey[size_t(y) * 700 + x];
            both.ink[size_t(y) * both.width + x + 1000] = right.ink[size_t(y) * 700 + x];
            both.grey[size_t(y) * both.width + x + 1000] = right.grey[size_t(y) * 700 + x];
        }
    return make_page(both, dpi);
}

using BoxKey = std::tuple<int, int, int, int>;

BoxKey key(const ocr_rnn::Box& b) { return { int(b.left()), int(b.top()), int(b.right()), int(b.bottom()) }; }

// The classic engine run directly over the same page with the segmentor's settings: the line
// coordinates it reports and, per line, the union of its line boxes.
std::vector<BoxKey> classic_lines(const common::VEKRessources& r, const Page& page, std::vector<BoxKey>* unions)
{
    std::string error;
    stt_infos* env = vekD_create_vek(ocr::errfnct_for_vek, &error);
    EXPECT_NE(env, nullptr);
    EXPECT_EQ(vekD_set_env_ocr(env, static_cast<stt_ocrenv*>(r.ocr_resource)), 0);
    EXPECT_EQ(vekD_set_env_lex(env, static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), r.second_lexicon), 0);
    EXPECT_EQ(vek_set_image(env, page.binary.get_nth_line(0), uint64_t(page.binary.width()),
                  uint64_t(page.binary.height()), uint64_t(page.binary.byte_width())),
        0);
    EXPECT_EQ(vek_set_resolution(env, uint64_t(page.grey.x_resolution())), 0);
    EXPECT_EQ(vek_set_auto_orientation(env, 0), 0);
    EXPECT_EQ(vek_set_force_one_text_zone(env, 1), 0);
    EXPECT_EQ(vekZones(env), 0) << error;
    std::vector<BoxKey> lines;
    for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z))
        for (int l = vek_get_zone_first_child(env, z); l >= 0; l = vek_get_line_next_in_parent(env, l)) {
            int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            EXPECT_EQ(vek_get_line_coordinates(env, l, &x0, &x1, &y0, &y1), 0);
            lines.emplace_back(x0, y0, x1, y1);
        }
    vekD_destroy_vek(env);
    (void)unions;
    return lines;
}

struct NullProgress : common::ProgressMonitor {
    void report_percent(double) override { }
};

const ocr_rnn::BasicSegmentedText& segment(const VekSegmentor& s, const Page& page)
{
    NullProgress progress;
    ocr::MetaData metadata;
    return *static_cast<const ocr_rnn::BasicSegmentedText*>(
        s.segment(page.grey, page.binary, common::Language(1), progress, metadata));
}

// Line boxes in chain order; a drop capital's own line (which stands just before the line it
// was found in) is taken back into that line, as the engine's line coordinates include it.
std::vector<BoxKey> line_boxes(const ocr_rnn::BasicSegmentedText& text)
{
    std::vector<BoxKey> out;
    std::vector<ocr_rnn::Box> pending;
    for (ocr_rnn::LineId l = text.get_first_line(); !l.is_null(); l = text.get_next_line(l)) {
        ocr_rnn::Box b = text.get_bounding_box(l);
        if (text.is_dropcap(l)) {
            EXPECT_EQ(key(text.get_statistical_box(l)), key(b));
            pending.push_back(b);
            continue;
        }
        for (const ocr_rnn::Box& d : pending) {
            b.left() = std::min(b.left(), d.left()), b.top() = std::min(b.top(), d.top());
            b.right() = std::max(b.right(), d.right()), b.bottom() = std::max(b.bottom(), d.bottom());
        }
        pending.clear();
        out.push_back(key(b));
    }
    EXPECT_TRUE(pending.empty()) << "a drop capital's line ends the chain";
    return out;
}

} // namespace

TEST(VekBinding, TableHoldsThisModulesOwnExports)
{
    const VEK_functions f = ocr::bind_vek_functions(ocr::own_module_resolver());
    // The very functions linked here, not same-named ones found elsewhere.
    EXPECT_EQ(reinterpret_cast<void*>(f.vekD_load_ocr), reinterpret_cast<void*>(&vekD_load_ocr));
    EXPECT_EQ(reinterpret_cast<void*>(f.vekZones), reinterpret_cast<void*>(&vekZones));
    EXPECT_EQ(reinterpret_cast<void*>(f.vek_get_box_coordinates), reinterpret_cast<void*>(&vek_get_box_coordinates));
    EXPECT_EQ(
        reinterpret_cast<void*>(f.vek_set_force_one_text_zone), reinterpret_cast<void*>(&vek_set_force_one_text_zone));
    // Every name of the table resolves inside the engine.
    const auto* slots = reinterpret_cast<void* const*>(&f);
    for (size_t i = 0; i < sizeof(VEK_functions) / sizeof(void*); ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

TEST(VekBinding, MissingRequiredFunctionIsNamed)
{
    Resources res;
    for (const char* missing :
        { "vek_set_force_one_text_zone", "vekD_create_vek_clone_for_subengines", "vekD_clone_vek" }) {
        const ocr::VekSymbolResolver own = ocr::own_module_resolver();
        const ocr::VekSymbolResolver hiding
            = [&](const char* name) -> void* { return std::string(name) == missing ? nullptr : own(name); };
        ocr::VekLoadRequest request;
        request.required = { "vekD_create_vek_clone_for_subengines", "vek_set_force_one_text_zone", "vekD_clone_vek" };
        const int32_t before = holders();
        try {
            ocr::load_vek_resources(hiding, res.first(), res.last(), request, false);
            ADD_FAILURE() << "loaded without " << missing;
        } catch (const common::KitError& e) {
            EXPECT_EQ(std::string(e.what()),
                std::string("error while loading vek, could not find function ") + missing + " in quneocr");
        }
        EXPECT_EQ(holders(), before);
    }
}

TEST(VekBinding, ErrorReportsAlwaysLeaveAText)
{
    struct Case {
        int owner, code;
        std::string text;
    };
    const std::vector<Case> cases {
        { 6144, 256, " error in vek: Memory allocation problem" },
        { 6144, 290, "error in vek: File reading problem\n" },
        { 6144, 293, "error in vek: File tell problem\n" },
        { 6144, 771, "error in vek: code 771 severity 192\n" }, // untranslated: still seen
        { 4096, 12, "error in vek  owner =4096 severity =192 code =12" },
    };
    for (const Case& c : cases) {
        std::string text = "previous report";
        EXPECT_EQ(ocr::errfnct_for_vek(&text, c.owner, 192, c.code), 0);
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(ocr::errfnct_for_vek(nullptr, 6144, 192, 256), 0);
}

TEST(VekBinding, Utf8OfLow16Bits)
{
    const std::vector<std::pair<std::wstring, std::string>> cases {
        { L"abc", "abc" }, { L"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9" }, { L"\u20ac", "\xE2\x82\xAC" },
        { std::wstring(1, wchar_t(0x1F600)), "\xEF\x98\x80" }, // low 16 bits 0xF600
        { std::wstring(1, wchar_t(0x10000)) + L"x", "x" }, // low 16 bits 0: nothing
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(boost_extended::encode_utf8(in), out);
}

TEST(VekResources, LoadFailuresAreSeenAndLeaveTheManagerEmpty)
{
    Resources res;
    const int32_t before = holders();
    // A corrupt dictionary: the engine reports it and the load fails with that report.
    {
        Resources bad;
        std::ofstream(bad.folder / "latin.ocr", std::ios::trunc) << "not a dictionary";
        ocr_rnn::VEKSegmentorRessourceManager manager;
        EXPECT_THROW(manager.init_vek_resources(bad.first(), bad.last()), common::KitError);
        EXPECT_FALSE(manager.get_resources());
    }
    // No neutral lexicon: fails after the dictionary loaded, which is released again.
    {
        Resources bad;
        fs::remove(bad.folder / "nop.zlex");
        ocr_rnn::VEKSegmentorRessourceManager manager;
        EXPECT_THROW(manager.init_vek_resources(bad.first(), bad.last()), common::KitError);
        EXPECT_FALSE(manager.get_resources());
    }
    // A lexicon file that is not one.
    {
        Resources bad;
        std::ofstream(bad.folder / "nop.zlex", std::ios::trunc) << "garbage";
        ocr_rnn::VEKSegmentorRessourceManager manager;
        try {
            manager.init_vek_resources(bad.first(), bad.last());
            ADD_FAILURE() << "a broken lexicon loaded";
        } catch (const common::KitError& e) {
            EXPECT_NE(std::string(e.what()).find("error while loading lexcion file : "), std::string::npos);
        }
    }
    EXPECT_EQ(holders(), before);
    {
        std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
        if (before == 0) {
            EXPECT_EQ(common::VEKRessources::zelklex(), nullptr);
        }
    }
}

TEST(VekResources, ManagersShareTheLexiconEngineAndCountHolders)
{
    Resources res;
    const int32_t before = holders();
    ocr_rnn::VEKSegmentorRessourceManager a, b;
    auto ra = a.get_or_create_resources(res.first(), res.last());
    EXPECT_EQ(holders(), before + 1);
    auto rb = b.get_or_create_resources(res.first(), res.last());
    EXPECT_EQ(holders(), before + 2);
    EXPECT_EQ(a.get_or_create_resources(res.first(), res.last()), ra); // loaded once
    EXPECT_NE(ra->ocr_resource, rb->ocr_resource);
    EXPECT_EQ(ra->second_lexicon, rb->second_lexicon); // one file, parsed once for the process
    EXPECT_EQ(ra->first_lexicon, nullptr);
    EXPECT_NE(common::VEKRessources::zelklex(), nullptr);
    // The page adapter's manager: the English decision takes eng.zlex into the first slot.
    std::filesystem::copy_file(res.folder / "nop.zlex", res.folder / "eng.zlex");
    ocr::VEKRessourceManager english(true, false, false);
    auto re = english.get_or_create_resources(res.first(), res.last(), {}, {});
    EXPECT_NE(re->first_lexicon, nullptr);
    EXPECT_EQ(re->second_lexicon, nullptr);
    EXPECT_EQ(re->asian_library, nullptr);
    EXPECT_EQ(re->roviv_engine, nullptr);
}

TEST(VekResources, AsianEngineIsLoadedBesideItsFileOrToldMissing)
{
    Resources res;
    ocr::VEKRessourceManager manager(false, false, true);
    // No bundle next to the engine file: told, nothing loaded.
    std::ofstream(res.folder / "asian.dat") << "x";
    try {
        manager.init_vek_resources(res.first(), res.last(), "asian.dat", {});
        ADD_FAILURE() << "an Asian engine loaded without its bundle";
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()), "error while loading asian lib : quneasian215.framework");
    }
    EXPECT_FALSE(manager.get_resources());
    // No engine file at all.
    try {
        manager.init_vek_resources(res.first(), res.last(), "absent.dat", {});
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_NE(std::string(e.what()).find("could not load asian engine file"), std::string::npos);
    }
}

TEST(VekSegmentorTest, SegmentBeforeInitIsAClearError)
{
    VekSegmentor s;
    Page page = make_page(textpages::render(300, 200, 12, textpages::Paper::Clean, 1), 300);
    try {
        segment(s, page);
        ADD_FAILURE() << "segmented without init";
    } catch (const common::KitError& e) {
        EXPECT_NE(std::string(e.what()).find("before init"), std::string::npos);
    }
    common::RessourcesManager other;
    Resources res;
    EXPECT_THROW(s.init(res.first(), res.last(), other), common::KitError);
}

TEST(VekSegmentorTest, LinesAreTheClassicEnginesOwnLines)
{
    Resources res;
    ocr_rnn::VEKSegmentorRessourceManager manager;
    VekSegmentor s;
    s.init(res.first(), res.last(), manager);
    struct Case {
        const char* name;
        int width, height;
        double points;
        textpages::Paper paper;
        int dpi;
    };
    const std::vector<Case> cases {
        { "10pt clean 300dpi", 1200, 900, 10, textpages::Paper::Clean, 300 },
        { "14pt noisy 300dpi", 1400, 1000, 14, textpages::Paper::Noisy, 300 },
        { "8pt uneven 300dpi", 1000, 800, 8, textpages::Paper::Uneven, 300 },
        { "12pt clean 200dpi", 1200, 900, 12, textpages::Paper::Clean, 200 },
    };
    std::vector<Page> pages;
    for (const Case& c : cases)
        pages.push_back(make_page(textpages::render(c.width, c.height, c.points, c.paper, 7), c.dpi));
    pages.push_back(two_columns(300));
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i < cases.size() ? cases[i].name : "two columns");
        const auto& text = segment(s, pages[i]);
        const std::vector<BoxKey> ours = line_boxes(text);
        const std::vector<BoxKey> theirs = classic_lines(*s.get_resources(), pages[i], nullptr);
        ASSERT_GE(theirs.size(), 5u);
        EXPECT_EQ(ours, theirs);
        // One word per line, one blob per line box, chained left to right inside the line box.
        for (ocr_rnn::LineId l = text.get_first_line(); !l.is_null(); l = text.get_next_line(l)) {
            const ocr_rnn::Box& lb = text.get_bounding_box(l);
            const ocr_rnn::WordId w = text.get_first_word(l);
            ASSERT_FALSE(w.is_null());
            EXPECT_TRUE(text.get_next_word(w).is_null());
            double previous_left = -1;
            for (ocr_rnn::BlobId b = text.get_first_blob(w); !b.is_null(); b = text.get_next_blob(b)) {
                const ocr_rnn::Box& bb = text.getBoundingBox(b);
                EXPECT_GE(bb.left(), lb.left());
                EXPECT_LE(bb.right(), lb.right());
                EXPECT_GE(bb.left(), previous_left);
                previous_left = bb.left();
            }
            const auto image = text.get_binarized_image_with_line_removal(l);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), int(lb.right() - lb.left()));
            EXPECT_EQ(image->height(), int(lb.bottom() - lb.top()));
            EXPECT_GT(image->nb_black_pixels(), 0);
        }
    }
}

TEST(VekSegmentorTest, RefusedPageThrowsAndKeepsNoPreviousLines)
{
    Resources res;
    ocr_rnn::VEKSegmentorRessourceManager manager;
    VekSegmentor s;
    s.init(res.first(), res.last(), manager);
    Page good = make_page(textpages::render(900, 600, 12, textpages::Paper::Clean, 2), 300);
    const std::vector<BoxKey> first = line_boxes(segment(s, good));
    ASSERT_FALSE(first.empty());
    // Wider than the engine takes: refused, and the old page's lines are gone.
    common::BasicImage wide_grey(common::ImageSize { 33000, 8 }, common::IMAGE_TYPE_GREY, 300, 300);
    common::BasicImage wide_bin(common::ImageSize { 33000, 8 }, common::IMAGE_TYPE_BINARY, 300, 300);
    NullProgress progress;
    ocr::MetaData metadata;
    ocr_rnn::SegmentedText* text = nullptr;
    try {
        text = s.segment(wide_grey, wide_bin, common::Language(1), progress, metadata);
        ADD_FAILURE() << "a page beyond the engine's limits was segmented";
    } catch (const common::KitError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    (void)text;
    // The next good page reads as before.
    EXPECT_EQ(line_boxes(segment(s, good)), first);
    // A grey page of another size than the binarization is refused before the engine sees it.
    common::BasicImage small_grey(common::ImageSize { 100, 100 }, common::IMAGE_TYPE_GREY, 300, 300);
    EXPECT_THROW(s.segment(small_grey, good.binary, common::Language(1), progress, metadata), common::KitError);
}

TEST(VekSegmentorTest, ColourAndViewPagesGiveTheGreyPagesLines)
{
    Resources res;
    ocr_rnn::VEKSegmentorRessourceManager manager;
    VekSegmentor s;
    s.init(res.first(), res.last(), manager);
    Page page = make_page(textpages::render(1000, 700, 12, textpages::Paper::Uneven, 5), 300);
    const std::vector<BoxKey> grey_lines = line_boxes(segment(s, page));
    ASSERT_FALSE(grey_lines.empty());
    // The same page as colour: handed over as colour rows, three bytes a pixel.
    Page colour;
    colour.binary = page.binary.copy();
    colour.grey = common::BasicImage(common::ImageSize { 1000, 700 }, common::IMAGE_TYPE_RGB, 300, 300);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 1000; ++x) {
            const unsigned v = page.grey.get_pixel(x, y);
            colour.grey.set_pixel(x, y, (v << 16) | (v << 8) | v);
        }
    EXPECT_EQ(line_boxes(segment(s, colour)), grey_lines);
    // A clone owns its own environment and finds the same lines.
    auto clone = s.clone(true);
    auto* vek_clone = dynamic_cast<VekSegmentor*>(clone.get());
    ASSERT_NE(vek_clone, nullptr);
    EXPECT_TRUE(vek_clone->owns_vek_environment());
    EXPECT_NE(vek_clone->get_environment(), s.get_environment());
    EXPECT_EQ(line_boxes(segment(*vek_clone, page)), grey_lines);
}

TEST(VekSegmentorTest, BlankPageGivesOneLineOverItsInk)
{
    Resources res;
    ocr_rnn::VEKSegmentorRessourceManager manager;
    VekSegmentor s;
    s.init(res.first(), res.last(), manager);
    Page page;
    page.grey = common::BasicImage(common::ImageSize { 400, 300 }, common::IMAGE_TYPE_GREY, 300, 300);
    page.binary = common::BasicImage(common::ImageSize { 400, 300 }, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            page.grey.set_pixel(x, y, 255);
    const auto& white = segment(s, page);
    ASSERT_EQ(white.nb_lines(), 1);
    EXPECT_EQ(key(white.get_bounding_box(0)), BoxKey(0, 0, 0, 0));
    EXPECT_TRUE(white.get_first_word(0).is_null());
}

TEST(VekSegmentorTest, LineImagesAreRebuiltFromBoxes)
{
    // Page: a black square at (10..20, 5..15) and a reverse-video box (white ink on black) at
    // (40..60, 0..20) holding a white square at (45..50, 5..10).
    common::BasicImage page(common::ImageSize { 80, 30 }, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 20; ++x)
            page.set_pixel(x, y, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 40; x < 60; ++x)
            page.set_pixel(x, y, (x >= 45 && x < 50 && y >= 5 && y < 10) ? 0 : 1);
    std::vector<ocr_rnn::VekBlob> blobs(2);
    blobs[0].box = common::BasicBox<int>(20, 15, 10, 5);
    blobs[1].box = common::BasicBox<int>(60, 20, 40, 0);
    blobs[1].not_inverted = false;
    const common::BasicBox<int> u(60, 20, 10, 0);
    const auto line = ocr_rnn::reconstruct_image_line_from_blobs(page, blobs, u);
    ASSERT_EQ(line->width(), 50);
    ASSERT_EQ(line->height(), 20);
    EXPECT_EQ(line->nb_black_pixels(), 100 + 25); // the square, and the reverse box's ink dark on light
    EXPECT_EQ(line->get_pixel(0, 5), 1u);
    EXPECT_EQ(line->get_pixel(35, 5), 1u);
    EXPECT_EQ(line->get_pixel(31, 1), 0u);
    // A box reaching past the page is clipped, never read outside it.
    std::vector<ocr_rnn::VekBlob> outside(1);
    outside[0].box = common::BasicBox<int>(120, 40, 70, -5);
    const auto clipped = ocr_rnn::reconstruct_image_line_from_blobs(page, outside, outside[0].box);
    EXPECT_EQ(clipped->nb_black_pixels(), 0);
}
