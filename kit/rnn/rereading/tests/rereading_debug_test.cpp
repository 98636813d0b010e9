// The re-reading step's debug output over hand-built pages and a reader that reads every image as
// the same confident words: which files appear, what each holds, that texts are valid UTF-8 (as
// iconv judges it), and that a folder that cannot be made stops the step before any read.
#include "rereading.h"
#include "reading/reading.h"
#include "hand_page.h"
#include "rereading_debug.h"

#include "vek_logger.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <regex>
#include <sstream>

using namespace rereading;
namespace fs = boost::filesystem;

namespace
{

struct Page : rereading_test::HandPage {
    stt_segmset settings;
    std::string folder;

    Page(const fs::path& debug, bool on) : HandPage(800, 200)
    {
        folder = debug.string();
        context.roviv_post_debug = on ? 1 : 0;
        settings.debug_directory = folder.c_str();
        param.settings = &settings;
    }
};

// Reads every image as one confident word of "k" a 12 pixels (or no line at all), and keeps the
// debug folders it is pointed at.
class FixedReader : public LineReader
{
public:
    bool noLine = false;
    std::atomic<int> reads{0};
    int read(const LineImage& image, RnnReading& out) override
    {
        ++reads;
        out = RnnReading();
        if (noLine)
            return 0;
        out.has_line = true;
        RnnWord w;
        w.box = {0, image.width, 0, image.height};
        for (int x = 0; x + 10 <= image.width; x += 12) {
            RnnChar c;
            c.text = u"k";
            c.box = {x, x + 10, 0, image.height};
            c.proba = 0.99;
            w.chars.push_back(c);
        }
        out.words.push_back(w);
        out.text = std::u16string(w.chars.size(), u'k');
        out.mean_proba = out.min_proba = 0.99;
        return 0;
    }
    std::unique_ptr<LineReader> clone() override
    {
        auto c = std::make_unique<FixedReader>();
        c->shared = shared;
        return c;
    }
    void set_debug_folder(const std::string& f) override
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->folders.push_back(f);
    }
    // The folders every clone was pointed at.
    struct Folders {
        std::mutex mutex;
        std::vector<std::string> folders;
    };
    std::shared_ptr<Folders> shared = std::make_shared<Folders>();
};

std::string contents(const fs::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// iconv fails on bytes that are not UTF-8.
bool valid_utf8(const fs::path& p)
{
    const std::string command = "iconv -f UTF-8 -t UTF-8 '" + p.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

fs::path fresh(const std::string& name)
{
    const fs::path f = fs::temp_directory_path() / ("qune-reread-debug-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(f);
    return f;
}

RereadingCounts run(Page& p, LineReader& reader, int threads = 1)
{
    return reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                       100, nullptr, threads);
}

} // namespace

TEST(RereadingDebug, ReplacedLinesAreLoggedAndEachLineReadHasItsFolder)
{
    const fs::path root = fresh("lines");
    Page p(root, true);
    const int l0 = p.add_line();
    p.add_word(l0, 10, 10, u"q\u00E9x", 200); // a classic text beyond ASCII
    const int l1 = p.add_line();
    p.add_word(l1, 10, 50, std::u16string(u"zq") + char16_t(0xD800), 200); // and an unpaired surrogate
    FixedReader reader;
    const RereadingCounts n = run(p, reader);
    ASSERT_EQ(n.linesReplaced, 2);
    const fs::path dir = root / "roviv_posprocessing";

    const std::string log = contents(dir / "logLinesReplaced.txt");
    EXPECT_NE(log.find("vek line Id = " + std::to_string(l0) + "\nvek: q\xC3\xA9x\nrnn: kkk\n\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("vek line Id = " + std::to_string(l1) + "\nvek: zq\xEF\xBF\xBD\nrnn: kkk\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(contents(dir / "logWordsReplaced.txt"), "");
    const std::string seen = contents(dir / "lines_seen_by_roviv.txt");
    EXPECT_EQ(seen.find("VEK string: q\xC3\xA9x\n  ID: = " + std::to_string(l0) + "\n"), 0u) << seen;
    EXPECT_NE(seen.find("  reprocessWholeElement = 1\n\n"), std::string::npos);
    for (int l : {l0, l1}) {
        const fs::path folder = dir / ("line_id_" + std::to_string(l));
        EXPECT_TRUE(fs::exists(folder / "vek_solution.txt")) << folder;
        const auto& seen = reader.shared->folders;
        EXPECT_NE(std::find(seen.begin(), seen.end(), folder.string()), seen.end());
    }
    EXPECT_EQ(contents(dir / ("line_id_" + std::to_string(l0)) / "vek_solution.txt"), "q\xC3\xA9x");
    // The picture read, as a grey map whose size is the picture's, and the decision with its measures.
    const fs::path folder0 = dir / ("line_id_" + std::to_string(l0));
    const std::string picture = contents(folder0 / "line.pgm");
    std::istringstream header(picture);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    EXPECT_EQ(magic, "P5");
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(maxValue, 255);
    EXPECT_EQ(picture.size() - size_t(header.tellg()) - 1, size_t(width) * size_t(height));
    const std::string decision = contents(folder0 / "rnn_reading.txt");
    EXPECT_EQ(decision.find("rnn: kkk\nmean 0.99 least 0.99\n"), 0u) << decision;
    EXPECT_NE(decision.find("\naccepted\n"), std::string::npos) << decision;
    // Where the picture lies on the page: it holds the word's blobs (x 10 to 44, y 10 to 30), and
    // its size is the picture's.
    const size_t at = decision.find("picture at ");
    ASSERT_NE(at, std::string::npos) << decision;
    std::istringstream where(decision.substr(at + 11));
    int x = -1, y = -1, w = 0, h = 0, pageW = 0, pageH = 0;
    std::string sizeWord, onWord, pageWord;
    where >> x >> y >> sizeWord >> w >> h >> onWord >> pageWord >> pageW >> pageH;
    EXPECT_EQ(sizeWord + onWord + pageWord, "sizeonpage") << decision;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_LE(x, 10);
    EXPECT_LE(y, 10);
    EXPECT_GE(x + w, 44);
    EXPECT_GE(y + h, 30);
    EXPECT_EQ(pageW, 800);
    EXPECT_EQ(pageH, 200);
    for (const char* f : {"logLinesReplaced.txt", "lines_seen_by_roviv.txt"})
        EXPECT_TRUE(valid_utf8(dir / f)) << f;
    EXPECT_TRUE(valid_utf8(dir / ("line_id_" + std::to_string(l1)) / "vek_solution.txt"));
    fs::remove_all(root);
}

// Pool threads append entries at once: every entry stays whole, one per replaced line.
TEST(RereadingDebug, EntriesOfThreadsNeverInterleave)
{
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const fs::path root = fresh("threads");
        Page p(root, true);
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i) {
            ids.push_back(p.add_line());
            p.add_word(ids.back(), 10, 4 + 32 * i, u"qzxq", 200);
        }
        FixedReader reader;
        const RereadingCounts n = run(p, reader, threads);
        ASSERT_EQ(n.linesReplaced, 6);
        const std::string log = contents(root / "roviv_posprocessing" / "logLinesReplaced.txt");
        const std::regex entry("vek line Id = (\\d+)\nvek: qzxq\nrnn: kkkk\n\n");
        std::vector<int> logged;
        for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it)
            logged.push_back(std::stoi((*it)[1]));
        std::sort(logged.begin(), logged.end());
        EXPECT_EQ(logged, ids) << log;
        EXPECT_EQ(log.size(), size_t(6) * std::string("vek line Id = 0\nvek: qzxq\nrnn: kkkk\n\n").size());
        fs::remove_all(root);
    }
}

TEST(RereadingDebug, WhatEachRunWritesAndLeaves)
{
    struct Case {
        const char* what;
        bool on;
        bool trusted;  // the page's words are all trusted: nothing read
        bool noLine;   // the reader's results hold no line: read, nothing replaced
        bool folders;  // line folders with the classic text
        bool anything; // the debug folder exists at all
        int replaced;
    };
    const std::vector<Case> cases = {
        {"debug off writes nothing", false, false, false, false, false, 1},
        {"nothing read: both logs exist and are empty", true, true, false, false, true, 0},
        {"read but no line: the folder gets the classic text, the log no entry", true, false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = fresh("runs");
        Page p(root, c.on);
        const int l = p.add_line();
        p.add_word(l, 10, 10, u"abc", c.trusted ? 2 : 200);
        FixedReader reader;
        reader.noLine = c.noLine;
        const RereadingCounts n = run(p, reader);
        EXPECT_EQ(n.linesReplaced, c.replaced);
        const fs::path dir = root / "roviv_posprocessing";
        EXPECT_EQ(fs::exists(root), c.anything);
        if (c.anything) {
            EXPECT_EQ(contents(dir / "logLinesReplaced.txt"), "");
            EXPECT_EQ(contents(dir / "logWordsReplaced.txt"), "");
            EXPECT_TRUE(fs::exists(dir / "lines_seen_by_roviv.txt"));
        }
        EXPECT_EQ(fs::exists(dir / ("line_id_" + std::to_string(l)) / "vek_solution.txt"), c.folders);
        fs::remove_all(root);
    }
}

TEST(RereadingDebug, WordGroupsAreLoggedInTheirLinesFolder)
{
    const fs::path root = fresh("words");
    Page p(root, true);
    // At depth 50 half the lines are read whole; the last line, mostly trusted, goes to the word
    // phase with its one doubtful word.
    for (int i = 0; i < 3; ++i) {
        const int l = p.add_line();
        p.add_word(l, 10, 10 + 30 * i, u"qzx", 250);
    }
    const int l = p.add_line();
    int doubtful = -1, x = 10;
    for (int i = 0; i < 6; ++i, x += 70) {
        const int w = p.add_word(l, x, 130, i == 3 ? u"qqq" : u"okay", i == 3 ? 250 : 1);
        if (i == 3)
            doubtful = w;
    }
    const int left = p.words[doubtful].left_in_line;
    FixedReader reader;
    const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines,
                                          &p.words, &p.blobs, 50, nullptr, 1);
    ASSERT_GT(n.wordsRead, 0);
    const fs::path dir = root / "roviv_posprocessing";
    const fs::path group = dir / ("line_id_" + std::to_string(l)) / ("word_id_" + std::to_string(doubtful));
    EXPECT_EQ(contents(group / "vek_solution.txt"), "okay qqq okay");
    const std::string seen = contents(dir / "words_seen_by_roviv.txt");
    EXPECT_NE(seen.find("VEK string: qqq\n  ID: = " + std::to_string(doubtful) + "\n"), std::string::npos) << seen;
    if (n.wordsReplaced > 0) {
        const std::string log = contents(dir / "logWordsReplaced.txt");
        EXPECT_NE(log.find("vek line Id = " + std::to_string(l) + ", word id = " + std::to_string(left) +
                           "\nvek: okay qqq okay\nrnn: "),
                  std::string::npos)
            << log;
    }
    fs::remove_all(root);
}

TEST(RereadingDebug, AFolderThatCannotBeMadeStopsTheStepBeforeAnyRead)
{
    const fs::path root = fresh("blocked");
    fs::create_directories(root);
    std::ofstream(fs::path(root / "roviv_posprocessing").string()) << "a file where the folder goes";
    Page p(root, true);
    const int l = p.add_line();
    p.add_word(l, 10, 10, u"abc", 200);
    FixedReader reader;
    try {
        run(p, reader);
        ADD_FAILURE() << "the step ran";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("creation of easy_file_sink failed for file: " + root.string(), 0), 0u)
            << e.what();
    }
    EXPECT_EQ(reader.reads, 0);
    fs::remove_all(root);
}

TEST(RereadingDebug, TheTextFormOfRecords)
{
    auto next = std::make_shared<TextElemConfidenceInfos>(7, 1, 2, false, 0, 0, 0, u"next");
    TextElemConfidenceInfos withNext(5, 1, 1, true, 1.5, std::numeric_limits<double>::quiet_NaN(), 2.0 / 3, u"ab");
    withNext.nextElement = next;
    TextElemConfidenceInfos lineStart; // no id, no next element
    std::ostringstream out;
    RereadingDebug::put_text_infos_to_stream(std::vector<TextElemConfidenceInfos>{withNext, lineStart}, out);
    std::ostringstream address;
    address << static_cast<const void*>(next.get());
    EXPECT_EQ(out.str(), "VEK string: ab\n"
                         "  ID: = 5\n"
                         "  averageWeight = 0.666667\n"
                         "  wmaxTotalScoreDivWmaxScoreThreshold = nan\n"
                         "  totalScoreDivScoreThreshold = 1.5\n"
                         "  reprocessWholeElement = 1\n"
                         "  nextElement = " +
                             address.str() +
                             " 7 next\n"
                             "\n"
                             "VEK string: \n"
                             "  averageWeight = 0\n"
                             "  wmaxTotalScoreDivWmaxScoreThreshold = 0\n"
                             "  totalScoreDivScoreThreshold = 0\n"
                             "  reprocessWholeElement = 0\n"
                             "\n");
}
