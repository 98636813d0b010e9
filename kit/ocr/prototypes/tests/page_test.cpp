// The page's side of the shape library: the line job's kinds and options, the library view under
// the page's locks, and the log of the prototypes a page used.
#include "al_page.h"
#include "al_split.h"
#include "al_test_util.h"
#include "vek_prototype_library.h"
#include "vek_run_records.h"

#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace altest;

namespace {

// The library's entries in the stage table for the test's length, and what was there before.
struct LibraryStages {
    VekStages before = vek_stages();
    LibraryStages()
    {
        VekStages s = before;
        s.alprseek = alprseek;
        s.alpradap_read = alpradap_read;
        s.alpradap_write = alpradap_write;
        s.alprsegm = alprsegm;
        s.alprsegm_get_solution = alprsegm_get_solution;
        s.alproreject_condition = alproreject_condition;
        s.alproreject_do = alproreject_do;
        vek_stages_install(s);
    }
    ~LibraryStages() { vek_stages_install(before); }
};

stt_alblob reading(char16_t c, int weight, int width)
{
    stt_alblob s;
    std::memset(&s, 0, sizeof s);
    s.count = 1;
    s.text[0] = c;
    s.item(stt_alblob::WEIGHT, 0) = weight;
    s.width = int16_t(width);
    s.flag = 1;
    return s;
}

std::vector<std::string> bars(int k)
{
    // Twelve rows of 16 columns with a bar of its own per k: shapes the network tells apart.
    std::vector<std::string> p(12, std::string(16, ' '));
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 16; ++c)
            if ((k & 1 ? r < 3 + k / 2 : r >= 9 - k / 2) || (k & 2 ? c < 4 : c >= 12) || (k & 4 && c >= 6 && c < 10))
                p[size_t(r)][size_t(c)] = '#';
    return p;
}

// What a fake line recogniser was handed.
struct Seen {
    int calls = 0;
    al::LineOptions options {};
    int grouping = -1;
    const PrototypeLibrary* library = nullptr;
    int standing_weight = -1; // the view's, read while the view lives
};
Seen g_seen;
int fakeLine(const VekError*, vek_al_callback_t, void*, const PrototypeLibrary* library, stt_nn*, void*,
             const uint8_t*, const uint16_t* options, int grouping, int, int, const uint8_t*, uint8_t*, int, int, int,
             int, int, stt_score*)
{
    ++g_seen.calls;
    std::copy(options, options + al::LINE_OPTIONS, g_seen.options.begin());
    g_seen.grouping = grouping;
    g_seen.library = library;
    g_seen.standing_weight = library ? library->standing_weight : -1;
    return 0;
}

// Reads a 1×1 line through the page's line job and checks the fake recogniser ran once.
void read_line_once(stt_segocr& line, int level)
{
    g_seen = Seen {};
    uint8_t bitmap[4] = {};
    ASSERT_EQ(al::vek_al_segocr(nullptr, nullptr, nullptr, &line, nullptr, nullptr, nullptr, bitmap, 1, 1, 0, 32, level,
                                nullptr),
              0);
    ASSERT_EQ(g_seen.calls, 1);
}

} // namespace

TEST(LineJob, KindsAndOptionsOfTheTextTypes)
{
    struct Case {
        int textType, height, level;
        int mode, bound, hand, charHeight, pitch, grouping;
    };
    // (h = the expected height as the level leaves it)
    const Case cases[] = {
        { 0, 30, 0, 285, 2, 0, 30, 7, 0 },   { 1, 30, 0, 3, 2, 0, 30, 7, 1 },
        { 8, 30, 0, 33, 5, 1, 30, 0, 1 },    { 9, 30, 0, 45, 4, 1, 30, 0, 0 },
        { 10, 30, 0, 1, 2, 0, 30, 3, 2 },    { 11, 40, 0, 1, 2, 0, 40, 4, 2 },
        { 12, 30, 0, 137, 2, 0, 30, 4, 4 },  { 15, 30, 0, 65, 4, 0, 30, 4, 3 },
        { 0, 200, -1, 285, 2, 0, 300, 7, 0 }, { 0, 100, -1, 285, 2, 0, 200, 7, 0 },
    };
    LibraryStages stages;
    VekStages s = vek_stages();
    s.vek_al_line = fakeLine;
    vek_stages_install(s);
    Library shapes = library();
    for (const Case& c : cases) {
        SCOPED_TRACE("text type " + std::to_string(c.textType) + ", height " + std::to_string(c.height));
        stt_segocr line;
        line.text_type = c.textType;
        line.fixed16 = c.height;
        line.spacing = 7;
        line.spacing_mode = 1;
        line.pen_mode = 3;
        line.czech_or_slovak = 1;
        line.shapes = shapes.get();
        ASSERT_NO_FATAL_FAILURE(read_line_once(line, c.level));
        EXPECT_EQ(g_seen.options[al::OPT_MODE], c.mode);
        EXPECT_EQ(g_seen.options[al::OPT_VALUE], 1);
        EXPECT_EQ(g_seen.options[al::OPT_BOUND], c.bound);
        EXPECT_EQ(g_seen.options[al::OPT_HAND], c.hand);
        EXPECT_EQ(g_seen.options[al::OPT_HEIGHT], c.charHeight);
        EXPECT_EQ(g_seen.options[al::OPT_PITCH], c.pitch);
        EXPECT_EQ(g_seen.options[al::OPT_PEN], 1);
        EXPECT_EQ(g_seen.options[al::OPT_CALLER], uint16_t(c.level));
        EXPECT_EQ(g_seen.options[al::OPT_DOTLESS], 1);
        EXPECT_EQ(g_seen.grouping, c.grouping);
        EXPECT_EQ(g_seen.library->library, shapes.get());
    }
    // A camera's page cut from its finest letters is read without the page's shape library: the
    // line neither searches nor teaches it. A camera's page read from its grey keeps it.
    struct CameraCase {
        bool camera, cut;
    };
    for (const CameraCase c : {CameraCase{false, false}, CameraCase{true, false}, CameraCase{true, true}}) {
        SCOPED_TRACE(std::string(c.camera ? "camera picture" : "scan") + (c.cut ? ", cut page" : ""));
        stt_segocr line;
        line.shapes = shapes.get();
        line.camera_picture = c.camera;
        line.camera_cut_page = c.cut;
        ASSERT_NO_FATAL_FAILURE(read_line_once(line, 0));
        EXPECT_EQ(g_seen.library->library, c.cut ? nullptr : shapes.get());
        // Soft enlarged letters: the library's answers stand alone only as sure as the readings
        // the templates teach.
        EXPECT_EQ(g_seen.standing_weight, c.camera ? al::STANDING_WEIGHT_SOFT : al::STANDING_WEIGHT);
    }
    // A camera's picture whose every line is read again: its lines are read with no blob cut
    // apart, every other mode flag as the text type sets it; the language detection's reading
    // (never re-read) keeps its cuts.
    struct RereadCase {
        int textType;
        bool reread, autolang;
        int mode;
    };
    for (const RereadCase c : {RereadCase{0, true, false, 285 & ~4}, RereadCase{1, true, false, 3},
                               RereadCase{0, false, false, 285}, RereadCase{0, true, true, 285},
                               RereadCase{12, true, false, 137}}) {
        SCOPED_TRACE("text type " + std::to_string(c.textType) + (c.reread ? ", lines re-read" : "") +
                     (c.autolang ? ", language detection" : ""));
        stt_segocr line;
        line.text_type = c.textType;
        line.shapes = shapes.get();
        line.camera_picture = 1;
        line.camera_lines_reread = c.reread;
        line.autolang = c.autolang;
        ASSERT_NO_FATAL_FAILURE(read_line_once(line, 0));
        EXPECT_EQ(g_seen.options[al::OPT_MODE], c.mode);
    }
    // Text types outside the table are not read.
    stt_segocr other;
    other.text_type = 2;
    g_seen = Seen {};
    uint8_t bitmap[4] = {};
    EXPECT_EQ(al::vek_al_segocr(nullptr, nullptr, nullptr, &other, nullptr, nullptr, nullptr, bitmap, 1, 1, 0, 32, 0,
                                nullptr),
              -1);
    EXPECT_EQ(g_seen.calls, 0);
    vek_stages_install(stages.before);
}

TEST(PageLibrary, RejectTakesTheReadingsOfUnsurePrototypes)
{
    LibraryStages stages;
    Library s = library();
    boost::mutex writer;
    boost::shared_mutex lock;
    const PrototypeLibrary view(s.get(), &writer, &lock);
    Bitmap sure = draw(bars(0)), unsure = draw(bars(3));
    stt_alblob a = reading(u'a', 20, sure.width), b = reading(u'b', 120, unsure.width);
    int keySure = -1, keyUnsure = -1;
    ASSERT_EQ(view.adapt(nullptr, sure.words.data(), sure.rows, sure.width, 0, &a, &keySure), 0);
    ASSERT_EQ(view.adapt(nullptr, unsure.words.data(), unsure.rows, unsure.width, 0, &b, &keyUnsure), 0);
    ASSERT_GE(keySure, 0);
    ASSERT_GE(keyUnsure, 0);
    EXPECT_EQ(view.reject(nullptr, 100, 0, keySure), 0);
    EXPECT_EQ(view.reject(nullptr, 100, 0, keyUnsure), 0);
    int n = -1;
    alproaltn(nullptr, s.get(), keySure, &n);
    EXPECT_EQ(n, 1);
    alproaltn(nullptr, s.get(), keyUnsure, &n);
    EXPECT_EQ(n, 0);
    int w = 0;
    alprowgt(nullptr, s.get(), keyUnsure, &w);
    EXPECT_EQ(w, 255);
}

// Line jobs on four threads teach one library and look shapes up in it under the page's locks:
// every shape ends as one prototype with its reading, and lookups meanwhile answer with the
// right reading or none.
TEST(PageLibrary, LineJobsShareTheLibraryUnderItsLocks)
{
    LibraryStages stages;
    Library s = library();
    boost::mutex writer;
    boost::shared_mutex lock;
    const PrototypeLibrary view(s.get(), &writer, &lock);
    std::vector<Bitmap> shapes;
    for (int k = 0; k < 8; ++k)
        shapes.push_back(draw(bars(k)));
    std::atomic<int> wrong { 0 }, failed { 0 };
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t)
        jobs.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (int k = 0; k < 8; ++k) {
                    const Bitmap& b = shapes[size_t((k + t) % 8)];
                    const char16_t c = char16_t(u'a' + (k + t) % 8);
                    stt_alblob r = reading(c, 10, b.width);
                    int key = -1;
                    if (view.adapt(nullptr, b.words.data(), b.rows, b.width, 0, &r, &key) < 0 || key < 0)
                        ++failed;
                    stt_alblob found;
                    std::memset(&found, 0, sizeof found);
                    if (view.seek(nullptr, b.words.data(), b.rows, b.width, 0, &found, &key) < 0)
                        ++failed;
                    else if (key >= 0 && found.text[found.item(stt_alblob::OFFSET, 0)] != c)
                        ++wrong;
                }
        });
    for (auto& j : jobs)
        j.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(vek_al_nbr_key_pro(nullptr, s.get()), 8);
    for (int k = 0; k < 8; ++k) {
        int key = -1;
        stt_alblob found;
        std::memset(&found, 0, sizeof found);
        ASSERT_EQ(view.seek(nullptr, shapes[size_t(k)].words.data(), shapes[size_t(k)].rows, shapes[size_t(k)].width,
                            0, &found, &key),
                  0);
        ASSERT_GE(key, 0);
        EXPECT_EQ(found.text[0], char16_t(u'a' + k));
    }
}

TEST(PageLibrary, TheLogShowsThePrototypesThatOccurred)
{
    Library s = library();
    const Bitmap used = draw(bars(1)), unused = draw(bars(6));
    for (const auto& [b, c] : { std::pair { &used, u'u' }, std::pair { &unused, u'n' } }) {
        const uint8_t weight = 30;
        int key = -1;
        ASSERT_EQ(alpradap_s(nullptr, s.get(), b->words.data(), b->rows, b->width, 0, 1,
                             reinterpret_cast<const uint16_t*>(&c), &weight, &key),
                  0);
    }
    ASSERT_EQ(alproalt_increment_occurences(nullptr, s.get(), 0), 0);
    auto logger = std::make_shared<VekLoggerFomrString>(100, 0x20, 10);
    VekError error(logger);
    ASSERT_EQ(vek_al_log_prototypes(&error, s.get()), 0);
    const std::string text = logger->get_last_line();
    EXPECT_NE(text.find("<LOG_AL_PROTO KeyPro=\"0\" Width=\"16\" Height=\"12\" State=\"Unconfirmed\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Solutions: u(30)</LOG_AL_PROTO>"), std::string::npos) << text;
    EXPECT_EQ(text.find("KeyPro=\"1\""), std::string::npos);
    // Without the prototype switch nothing is written.
    auto quiet = std::make_shared<VekLoggerFomrString>(100, 0, 10);
    VekError silent(quiet);
    ASSERT_EQ(vek_al_log_prototypes(&silent, s.get()), 0);
    EXPECT_EQ(quiet->get_last_line().find("LOG_AL_PROTO"), std::string::npos);
}
