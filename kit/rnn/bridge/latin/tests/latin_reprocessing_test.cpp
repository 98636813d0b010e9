// Latin re-processing over hand-built recurrent-network results and a scripted Latin engine:
// which runs are gathered and re-read, the confidence test, case conversion, the splice, and
// failures (of the Latin engine, of a debug write) that must leave the result as it was.
#include "latin_reprocessing.h"

#include "base/basic_exception.h"
#include "image/image.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = boost::filesystem;
using common::ID;
using ocr::BasicOCRResult;
using ocr::Box;

namespace
{

struct Ch {
    std::wstring text;
    double p;
};
using Words = std::vector<std::vector<Ch>>;

// A line of characters 8 px wide every 10 px from x0 (a word gap is one more step), rows
// top..top+30; the line and word boxes hold their characters.
ID<ocr::BasicLine> add_line(BasicOCRResult& r, const Words& words, double x0, double top)
{
    std::vector<ID<ocr::BasicWord>> ids;
    double x = x0;
    Box line_box(0, 0, 0, 0);
    for (const auto& word : words) {
        ID<ocr::BasicBlob> first, last;
        Box word_box(0, 0, 0, 0);
        for (const Ch& c : word) {
            const Box box(x + 8, top + 30, x, top);
            const ID<ocr::BasicBlob> b = r.blobs.add(ocr::BasicBlob(
                -1, -1, -1, c.p, c.p, 0.0, c.text, box, 10, 100, 4, ocr::ENGINE_RNN, true));
            if (last.is_null())
                first = b;
            else
                r.blobs[last].next_blob = b;
            last = b;
            word_box = word_box.right() == 0 ? box : Box(box.right(), box.bottom(), word_box.left(), top);
            x += 10;
        }
        x += 10;
        ids.push_back(r.words.add(ocr::BasicWord(-1, first, -1, 1.0, 1.0, word_box, false, true)));
        line_box = line_box.right() == 0 ? word_box : Box(word_box.right(), top + 30, line_box.left(), top);
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        r.words[ids[i]].next_word = ids[i + 1];
    return r.lines.add(ocr::BasicLine(-1, ids.empty() ? ID<ocr::BasicWord>() : ids.front(), 0.9, line_box, false,
        false, nullptr));
}

boost::shared_ptr<BasicOCRResult> result_of(const std::vector<Words>& lines)
{
    auto r = boost::make_shared<BasicOCRResult>();
    std::vector<ID<ocr::BasicLine>> ids;
    for (size_t k = 0; k < lines.size(); ++k)
        ids.push_back(add_line(*r, lines[k], 10, 10 + 40 * double(k)));
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        r->lines[ids[i]].next_line = ids[i + 1];
    const auto zone = r->zones.add(ocr::BasicZone(
        -1, ids.front(), -1, Box(400, 400, 0, 0), ocr::kLeftToRight, ocr::OCRResult::ZONE_TEXT));
    r->first_zone = zone;
    r->set_page_bounding_box(Box(400, 400, 0, 0));
    return r;
}

// The words of every line, "|" between words, "/" between lines.
std::wstring words_of(const ocr::OCRResult& r)
{
    std::wstring out;
    const ID<ocr::Page> page = r.get_first_page();
    for (ID<ocr::TextZone> z = r.get_first_text_zone(page); !z.is_null(); z = r.get_next_text_zone(z))
        for (ID<ocr::Line> l = r.get_first_line(z); !l.is_null(); l = r.get_next_line(l)) {
            if (!out.empty())
                out += L"/";
            bool first = true;
            for (ID<ocr::Word> w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w)) {
                if (!first)
                    out += L"|";
                first = false;
                for (ID<ocr::Blob> b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
                    out += r.get_value(b);
            }
        }
    return out;
}

// Reads every piece as the scripted words (characters 8 px wide every 10 px from 0).
class ScriptedLatin : public ocr::OCREngine
{
public:
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override
    {
        return boost::make_shared<common::RessourcesManager>();
    }
    void init(const fs::path*, const fs::path*, boost::shared_ptr<common::RessourcesManager>&) override { }
    using OCREngine::init;
    boost::shared_ptr<ocr::OCRResult> read(const common::Image& image, common::ProgressMonitor&, ocr::MetaData&) const
    {
        pieces.emplace_back(image.width(), image.height());
        if (fail_at == int(pieces.size()))
            throw common::KitError("the Latin engine failed");
        auto r = boost::make_shared<BasicOCRResult>();
        if (reading.empty())
            return r;
        const auto line = add_line(*r, reading, 0, 0);
        r->first_zone = r->zones.add(ocr::BasicZone(
            -1, line, -1, Box(image.width(), image.height(), 0, 0), ocr::kLeftToRight, ocr::OCRResult::ZONE_TEXT));
        return r;
    }
    using OCREngine::read;
    int get_nb_languages() const override { return 1; }
    common::Language get_nth_language(int) const override { return common::Language(1); }
    void set_text_direction(common::TextDirection) override { }
    void set_debug_mode(bool on) override { debug = on; }

    Words reading;
    int fail_at = 0;
    bool debug = false;
    mutable std::vector<std::pair<int, int>> pieces;
};

const common::BasicImage& page()
{
    static const common::BasicImage image(common::ImageSize { 400, 400 }, common::IMAGE_TYPE_GREY, 300, 300);
    return image;
}

Words latin(const std::wstring& text, double p)
{
    Words words(1);
    for (wchar_t c : text) {
        if (c == L' ') {
            words.emplace_back();
            continue;
        }
        words.back().push_back({ std::wstring(1, c), p });
    }
    return words;
}

struct Scan {
    boost::shared_ptr<BasicOCRResult> result;
    boost::shared_ptr<ScriptedLatin> engine = boost::make_shared<ScriptedLatin>();
    int counter = 0;
    void run(bool exclude_tilde = false, const fs::path& debug = {}, bool print = false)
    {
        ocr::ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(
            result, engine, &page(), exclude_tilde, debug, print, counter);
    }
};

const std::wstring ALEF = L"\u0627", BEH = L"\u0628", TEH = L"\u062A";

TEST(LatinReprocessing, RunsAreGatheredAndReplacedAsThePartsRulesSay)
{
    struct Case {
        const char* what;
        std::vector<Words> lines;
        Words reading;
        std::wstring expected;
        size_t reads;
        bool exclude_tilde = false;
    };
    const std::vector<Case> cases = {
        { "a Latin line is one run, replaced from the line start", { latin(L"Helo wrld", 0.9) }, latin(L"Hello world", 0.9),
            L"Hello|world", 1 },
        { "a Latin word between Arabic words",
            { { { { ALEF, 0.9 }, { BEH, 0.9 } }, { { L"w", 0.9 }, { L"x", 0.9 } }, { { TEH, 0.9 } } } },
            latin(L"wx", 0.9), ALEF + BEH + L"|wx|" + TEH, 1 },
        { "a line of one Latin character is re-read", { latin(L"Q", 0.9) }, latin(L"O", 0.9), L"O", 1 },
        { "a run of one character inside a longer line is not",
            { { { { ALEF, 0.9 } }, { { L"q", 0.9 } }, { { BEH, 0.9 } } } }, latin(L"z", 0.9),
            ALEF + L"|q|" + BEH, 0 },
        { "characters of another script with good probability never make a run",
            { { { { ALEF, 0.9 }, { BEH, 0.5 }, { TEH, 0.2 } } } }, latin(L"abc", 0.9), ALEF + BEH + TEH, 0 },
        { "doubtful characters of another script count as Latin",
            { { { { ALEF, 0.05 }, { BEH, 0.05 } }, { { TEH, 0.9 } } } }, latin(L"ab", 0.9), L"ab|" + TEH, 1 },
        { "an Arabic-Indic digit one joins a run but does not count as Latin",
            { { { { L"\u0661", 0.9 }, { TEH, 0.9 } } } }, latin(L"1", 0.9), L"\u0661" + TEH, 0 },
        { "a tilde ends the run when excluded",
            { { { { L"a", 0.9 }, { L"~", 0.5 }, { L"b", 0.9 } } } }, latin(L"xy", 0.9), L"a~b", 0, true },
        { "a doubtful tilde joins it even when excluded",
            { { { { L"a", 0.9 }, { L"~", 0.05 }, { L"b", 0.9 } } } }, latin(L"xyz", 0.9), L"xyz", 1, true },
        { "mid-line, a comma cannot open a run but a bracket can",
            { { { { ALEF, 0.9 } }, { { L",", 0.5 }, { L"a", 0.9 } }, { { BEH, 0.9 } } },
                { { { ALEF, 0.9 } }, { { L"(", 0.5 }, { L"a", 0.9 } }, { { BEH, 0.9 } } } },
            latin(L"(b", 0.9), ALEF + L"|,a|" + BEH + L"/" + ALEF + L"|(b|" + BEH, 1 },
        { "after a replacement mid-word the rest of the word is a word of its own",
            { { { { L"a", 0.9 }, { L"b", 0.9 }, { TEH, 0.9 }, { BEH, 0.9 } } } }, latin(L"xy", 0.9),
            L"xy|" + TEH + BEH, 1 },
        { "a reading clearly less confident keeps the run", { latin(L"abc", 0.7) }, latin(L"xyz", 0.58), L"abc", 1 },
        { "a reading a little less confident replaces it", { latin(L"abc", 0.7) }, latin(L"xyz", 0.59), L"xyz", 1 },
        { "lower-case runs get lower-case readings", { latin(L"abc", 0.9) }, latin(L"ABC", 0.9), L"abc", 1 },
        { "a reading of two words is not converted", { latin(L"abc", 0.9) }, latin(L"AB C", 0.9), L"AB|C", 1 },
        { "upper-case runs get upper-case readings", { latin(L"ABC", 0.9) }, latin(L"ab\u00DF", 0.9),
            L"AB\u1E9E", 1 },
        { "runs with digits get no conversion", { latin(L"ab1", 0.9) }, latin(L"Ab1", 0.9), L"Ab1", 1 },
        { "a reading without words keeps the run", { latin(L"abc", 0.9) }, Words {}, L"abc", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan s;
        s.result = result_of(c.lines);
        s.engine->reading = c.reading;
        ASSERT_NO_THROW(s.run(c.exclude_tilde));
        EXPECT_EQ(words_of(*s.result), c.expected);
        EXPECT_EQ(s.engine->pieces.size(), c.reads);
    }
}

TEST(LatinReprocessing, PiecesSpanTheRunOverTheLinesHeightAndCharactersLandOnThePage)
{
    Scan s;
    // Arabic at 10..18, 20..28; Latin "wx" at 40..48, 50..58 (word gap); Arabic at 70..78.
    s.result = result_of({ { { { ALEF, 0.9 }, { BEH, 0.9 } }, { { L"w", 0.9 }, { L"x", 0.9 } }, { { TEH, 0.9 } } } });
    s.engine->reading = latin(L"wx", 0.9);
    s.run();
    ASSERT_EQ(s.engine->pieces.size(), 1u);
    EXPECT_EQ(s.engine->pieces[0], std::make_pair(18, 30));
    BasicOCRResult& r = *s.result;
    const ID<ocr::Line> line = r.get_first_line(r.get_first_text_zone(r.get_first_page()));
    const ID<ocr::Word> second = r.get_next_word(r.get_first_word(line));
    const ID<ocr::Blob> w = r.get_first_blob(second);
    ASSERT_EQ(r.get_value(w), L"w");
    // The reading's first character (0..8 in the piece) lands at the run's left, on the line's rows.
    const Box box = r.get_coordinates(w);
    EXPECT_DOUBLE_EQ(box.left(), 40);
    EXPECT_DOUBLE_EQ(box.right(), 48);
    EXPECT_DOUBLE_EQ(box.top(), 10);
    // Word boxes are recomputed from their characters.
    const Box word_box = r.get_coordinates(second);
    EXPECT_DOUBLE_EQ(word_box.left(), 40);
    EXPECT_DOUBLE_EQ(word_box.right(), 58);
}

// One line of characters (8 px wide every 10 px from x 10, rows 10..40), each turned or not,
// with the line's own black-and-white image when `own_image`; the zone holds that one line.
struct Turned {
    std::wstring text;
    double p;
    bool rotated;
};
boost::shared_ptr<BasicOCRResult> turned_line(const std::vector<std::vector<Turned>>& words, bool own_image)
{
    auto r = boost::make_shared<BasicOCRResult>();
    std::vector<ID<ocr::BasicWord>> ids;
    double x = 10;
    for (const auto& word : words) {
        ID<ocr::BasicBlob> first, last;
        Box word_box(0, 0, 0, 0);
        for (const Turned& c : word) {
            const Box box(x + 8, 40, x, 10);
            const ID<ocr::BasicBlob> b = r->blobs.add(ocr::BasicBlob(
                -1, -1, -1, c.p, c.p, 0.0, c.text, box, 10, 100, 4, false, c.rotated, false, ocr::ENGINE_RNN, true));
            if (last.is_null())
                first = b;
            else
                r->blobs[last].next_blob = b;
            last = b;
            word_box = word_box.right() == 0 ? box : Box(box.right(), 40, word_box.left(), 10);
            x += 10;
        }
        x += 10;
        ids.push_back(r->words.add(ocr::BasicWord(-1, first, -1, 1.0, 1.0, word_box, false, true)));
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        r->words[ids[i]].next_word = ids[i + 1];
    const Box line_box(x - 12, 40, 10, 10);
    std::shared_ptr<common::BasicImage> image;
    if (own_image)
        image = std::make_shared<common::BasicImage>(
            common::ImageSize { int(line_box.right() - line_box.left()), 30 }, common::IMAGE_TYPE_BINARY, 300, 300);
    const auto line = r->lines.add(ocr::BasicLine(-1, ids.front(), 0.9, line_box, false, false, image));
    r->first_zone = r->zones.add(ocr::BasicZone(
        -1, line, -1, Box(400, 400, 0, 0), ocr::kLeftToRight, ocr::OCRResult::ZONE_TEXT));
    r->set_page_bounding_box(Box(400, 400, 0, 0));
    return r;
}

TEST(LatinReprocessing, TurnedRunsNeedOneConfidentlyTurnedLetterAndTheLinesOwnImage)
{
    struct Case {
        const char* what;
        std::vector<std::vector<Turned>> line;
        bool own_image;
        Words reading;
        std::wstring expected;
        size_t reads;
    };
    const Turned l { L"l", 0.9, false }, I { L"I", 0.9, false }, o { L"o", 0.9, false }, dash { L"-", 0.9, false };
    const Turned a_turned { L"a", 0.9, true }, b_turned { L"b", 0.9, true };
    const std::vector<Case> cases = {
        { "shapes that read alike turned never confirm a run", { { l, I, o, dash } }, true, latin(L"wxyz", 0.9),
            L"lIo-", 0 },
        { "one confidently turned letter among them confirms it", { { l, a_turned, o, dash } }, true,
            latin(L"wxyz", 0.9), L"wxyz", 1 },
        { "a turned letter of probability 0.5 or less does not", { { l, { L"a", 0.5, true }, o } }, true,
            latin(L"xyz", 0.9), L"lao", 0 },
        { "a letter that is not turned and not alike ends the run", { { a_turned, b_turned, { L"c", 0.9, false } } },
            true, latin(L"XY", 0.9), L"xy|c", 1 },
        { "a quote cannot open a run that is not confirmed", { { { L"\"", 0.9, false }, a_turned, b_turned } }, true,
            latin(L"xy", 0.9), L"\"|xy", 1 },
        { "a line without an image of its own is passed over", { { a_turned, b_turned, o } }, false,
            latin(L"xyz", 0.9), L"abo", 0 },
        { "a confirmed run spans words", { { a_turned, b_turned }, { o, l } }, true, latin(L"wx yz", 0.9),
            L"wx|yz", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan s;
        s.result = turned_line(c.line, c.own_image);
        s.engine->reading = c.reading;
        ASSERT_NO_THROW(ocr::ReprocessLatinFromBasicOcrResult::reprocess_rotated_latin_zones(
            s.result, s.engine, &page(), false, {}, false, s.counter));
        EXPECT_EQ(words_of(*s.result), c.expected);
        EXPECT_EQ(s.engine->pieces.size(), c.reads);
    }
}

TEST(LatinReprocessing, ATurnedPieceIsTheRunsRowsOverTheLinesWidthTurnedBack)
{
    // Four turned letters over x 10..48 (rows 10..40): the piece spans the line's width and the
    // run's rows, turned a quarter counter-clockwise, so the reader sees it 30 wide and 38 high.
    Scan s;
    const Turned a { L"a", 0.9, true };
    s.result = turned_line({ { a, a, a, a } }, true);
    s.engine->reading = latin(L"bcde", 0.9);
    ocr::ReprocessLatinFromBasicOcrResult::reprocess_rotated_latin_zones(
        s.result, s.engine, &page(), false, {}, false, s.counter);
    ASSERT_EQ(s.engine->pieces.size(), 1u);
    EXPECT_EQ(s.engine->pieces[0], std::make_pair(30, 38));
    EXPECT_EQ(words_of(*s.result), L"bcde");
    // The reading's characters come back turned: x and y exchanged, then moved to the line's corner.
    BasicOCRResult& r = *s.result;
    const ID<ocr::Line> line = r.get_first_line(r.get_first_text_zone(r.get_first_page()));
    const Box box = r.get_coordinates(r.get_first_blob(r.get_first_word(line)));
    EXPECT_DOUBLE_EQ(box.left(), 10);
    EXPECT_DOUBLE_EQ(box.top(), 10);
    EXPECT_DOUBLE_EQ(box.right(), 10 + 30);
    EXPECT_DOUBLE_EQ(box.bottom(), 10 + 8);
}

TEST(LatinReprocessing, FailuresLeaveTheResultAsItWas)
{
    const fs::path folder = fs::temp_directory_path() / ("qune-latin-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::vector<Words> lines = { latin(L"abc", 0.9), latin(L"def", 0.9) };

    // The second run's debug folder cannot be made (a file stands where it goes): the first run,
    // replaced before, is not left spliced into the caller's result.
    {
        Scan s;
        s.result = result_of(lines);
        s.engine->reading = latin(L"xyz", 0.9);
        fs::create_directories(folder / "VEK_reprocessing");
        std::ofstream(folder / "VEK_reprocessing" / "1") << "in the way";
        EXPECT_THROW(s.run(false, folder, true), std::exception);
        EXPECT_EQ(words_of(*s.result), L"abc/def");
        EXPECT_EQ(s.engine->pieces.size(), 2u);
        EXPECT_TRUE(fs::exists(folder / "VEK_reprocessing" / "0" / "image.png"));
        fs::remove_all(folder);
    }
    // The Latin engine fails on the second run.
    {
        Scan s;
        s.result = result_of(lines);
        s.engine->reading = latin(L"xyz", 0.9);
        s.engine->fail_at = 2;
        EXPECT_THROW(s.run(), common::KitError);
        EXPECT_EQ(words_of(*s.result), L"abc/def");
    }
    // No page image: nothing to cut runs from, the result stays.
    {
        Scan s;
        s.result = result_of(lines);
        s.engine->reading = latin(L"xyz", 0.9);
        ocr::ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(
            s.result, s.engine, nullptr, false, {}, false, s.counter);
        EXPECT_EQ(words_of(*s.result), L"abc/def");
        EXPECT_TRUE(s.engine->pieces.empty());
    }
    // No result or no engine: refused.
    {
        Scan s;
        int counter = 0;
        EXPECT_THROW(ocr::ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(
                         nullptr, s.engine, &page(), false, {}, false, counter),
            common::KitError);
        EXPECT_THROW(ocr::ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(
                         result_of(lines), nullptr, &page(), false, {}, false, counter),
            common::KitError);
    }
}

TEST(LatinReprocessing, DebugOutputNumbersTheReplacedRuns)
{
    const fs::path folder = fs::temp_directory_path() / ("qune-latin-debug-" + std::to_string(getpid()));
    fs::remove_all(folder);
    Scan s;
    s.counter = 5;
    // The first line is replaced, the second kept (its reading is far less confident).
    s.result = result_of({ latin(L"abc", 0.9), latin(L"def", 0.99) });
    s.engine->reading = latin(L"x\u00E9z", 0.8);
    s.run(false, folder, true);
    EXPECT_EQ(words_of(*s.result), L"x\u00E9z/def");
    EXPECT_EQ(s.engine->pieces.size(), 2u);
    EXPECT_EQ(s.counter, 6);
    EXPECT_TRUE(s.engine->debug);
    std::ifstream text((folder / "VEK_reprocessing" / "5" / "result.txt").string(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("x\xC3\xA9z"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "VEK_reprocessing" / "5" / "image.png"));
    EXPECT_FALSE(fs::exists(folder / "VEK_reprocessing" / "6"));
    fs::remove_all(folder);

    try {
        ocr::recreate_latin_result_using_bidi(s.result);
        ADD_FAILURE() << "the experimental rebuild ran";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(),
                     "recreate_latin_result_using_bidi is an Experimental function. Can not be used in current state.");
    }
}

} // namespace
