// The page road's choices told apart on small pictures made here: the languages' dictionary,
// models and alphabets, the picture as the road takes it from each kind of rows, the engine's
// settings of a prepared page, and the one call of the script-and-orientation engine, every
// resource released on every path.
#include "page_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace road;

namespace {

TEST(RoadLanguages, EachLanguageBringsItsDictionaryLexiconModelsAndAlphabets)
{
    struct Case {
        std::vector<common::LanguageE> languages;
        const char* dictionary;
        const char* model;
        bool camera;
        std::vector<int> alphabets;
    } cases[] = {
        {{common::ENGLISH}, "latin.ocr", "latin.rnn", false, {common::LATIN_ALPHABET, common::GREEK_ALPHABET}},
        // A camera's small soft letters are read as Greek only in Greek.
        {{common::ENGLISH, common::FRENCH}, "latin.ocr", "latin.rnn", true, {common::LATIN_ALPHABET}},
        {{common::GREEK}, "greek.ocr", "greek.rnn", true, {common::LATIN_ALPHABET, common::GREEK_ALPHABET}},
        {{common::RUSSIAN}, "cyrillic.ocr", "cyrillic.rnn", false,
         {common::LATIN_ALPHABET, common::GREEK_ALPHABET, common::CYRILLIC_ALPHABET}},
        {{common::RUSSIAN}, "cyrillic.ocr", "cyrillic.rnn", true, {common::LATIN_ALPHABET, common::CYRILLIC_ALPHABET}},
    };
    for (const Case& c : cases) {
        const Script script = one_script(c.languages);
        EXPECT_STREQ(dictionary_of(script), c.dictionary);
        EXPECT_STREQ(models_of(script)[0], c.model);
        EXPECT_STREQ(models_of(script)[1], "lgc.rnn"); // the combined model where the script has none
        EXPECT_EQ(page_alphabets(c.languages, c.camera), c.alphabets) << c.dictionary << " camera " << c.camera;
    }
    for (const KitLanguage& l : kKitLanguages) {
        EXPECT_EQ(kit_language_named(l.code), &l);
        EXPECT_EQ(kit_language(l.language), &l);
        EXPECT_EQ(engine_number(l.language), int64_t(l.language));
    }
    EXPECT_EQ(kit_language_named("xyz"), nullptr);
    EXPECT_EQ(kit_language(common::DANISH), nullptr);
    const ScriptOf mixed = script_of({common::ENGLISH, common::FRENCH, common::GREEK});
    EXPECT_FALSE(mixed.script);
    EXPECT_EQ(mixed.other, 2u);
    try {
        one_script({common::RUSSIAN, common::ENGLISH});
        ADD_FAILURE() << "two scripts taken";
    } catch (const RoadError& e) {
        EXPECT_EQ(e.fault(), Fault::Usage);
        EXPECT_STREQ(e.what(), "the languages rus and eng are of different alphabets");
    }
}

// Four pixels of every kind of rows: black, dark grey, light grey, white.
TEST(RoadPicture, EveryKindOfRowsIsTakenAsTheSamePage)
{
    const std::vector<uint8_t> grey = {0, 60, 200, 255};
    const std::vector<uint8_t> rgb = {0, 0, 0, 60, 60, 60, 200, 200, 200, 255, 255, 255};
    const std::vector<uint8_t> rgba = {0, 0, 0, 9, 60, 60, 60, 9, 200, 200, 200, 9, 255, 255, 255, 9};
    const std::vector<uint8_t> coloured = {10, 20, 30, 30, 20, 10}; // a BGR pixel is its RGB reversed
    using Kind = PictureRows::Kind;
    for (const auto& [kind, rows] : {std::pair{Kind::Grey, &grey}, {Kind::Rgb, &rgb}, {Kind::Rgba, &rgba}}) {
        const Picture p = take_picture({kind, 4, 1, rows->data(), rows->size(), 0, 0}, 0, Notes{});
        EXPECT_FALSE(p.bilevel);
        EXPECT_EQ(p.pixels, grey) << int(kind);
        EXPECT_EQ(p.dpi, kDefaultDpi);
        EXPECT_EQ(p.declared, 0);
    }
    const Picture rgbPixel = take_picture({Kind::Rgb, 1, 1, coloured.data(), 3, 0, 0}, 0, Notes{});
    const Picture bgrPixel = take_picture({Kind::Bgr, 1, 1, coloured.data() + 3, 3, 0, 0}, 0, Notes{});
    EXPECT_EQ(rgbPixel.pixels, bgrPixel.pixels);
    EXPECT_EQ(rgbPixel.pixels[0], grey_of(10, 20, 30));
    // A 1-bit page from its bits or from its grey of black and white: the same bits, those past a
    // row's last pixel white.
    const std::vector<uint8_t> bits = {0x9F, 0xFF}; // black, white, white, black, then past the row
    const Picture fromBits = take_picture({Kind::Bits, 4, 1, bits.data(), 2, 200, 200}, 0, Notes{});
    const std::vector<uint8_t> blackAndWhite = {0, 255, 255, 0};
    const Picture fromGrey = take_picture({Kind::BlackAndWhite, 4, 1, blackAndWhite.data(), 4, 200, 200}, 0, Notes{});
    EXPECT_TRUE(fromBits.bilevel);
    EXPECT_EQ(fromBits.pixels, fromGrey.pixels);
    EXPECT_EQ(fromBits.pixels[0], 0x90);
    EXPECT_EQ(fromBits.dpi, 200);
    EXPECT_EQ(fromBits.declared, 200);
    // A fax's 200 x 100 dpi is stretched to square pixels, unless a resolution is given.
    const std::vector<uint8_t> fax(8, 255);
    const Picture square = take_picture({Kind::Grey, 4, 2, fax.data(), 4, 200, 100}, 0, Notes{});
    EXPECT_EQ(square.height, 4);
    EXPECT_TRUE(square.stretched && square.remade);
    EXPECT_EQ(take_picture({Kind::Grey, 4, 2, fax.data(), 4, 200, 100}, 300, Notes{}).height, 2);
    EXPECT_THROW(take_picture({Kind::Grey, 0, 0, fax.data(), 4, 0, 0}, 0, Notes{}), RoadError);
}

// A prepared page of `kind` at `dpi`, read at its own size or enlarged, a camera's or not.
PreparedPage prepared(bool bilevel, bool camera, bool faint)
{
    PreparedPage p;
    p.read.width = p.read.height = 8, p.read.dpi = 300;
    p.read.bilevel = bilevel;
    p.read.camera_picture = camera;
    p.read.scanned = camera && faint;
    if (camera)
        p.read.soft.assign(64, 200);
    return p;
}

TEST(RoadSettings, ThePreparedPageSaysHowItIsHandedOverAndRead)
{
    using Handover = EngineSettings::Handover;
    struct Case {
        const char* what;
        PreparedPage page;
        ReadingChoice choice;
        bool rereader;
        Handover handover;
        bool analyse_in_grey;
        int camera;
        Accuracy accuracy;
        bool reread, searches;
    };
    ReadingChoice plain, noRereading, fast, zones, bestPath;
    noRereading.rereading_depth = 0;
    fast.rereading_depth = 0, fast.best = false;
    zones.zones = true;
    bestPath.rereading_searches_lexicons = false;
    const Case cases[] = {
        {"a grey scan, re-read", prepared(false, false, false), plain, true, Handover::Grey, true, 0, Accuracy::Fast, true, true},
        {"a 1-bit scan", prepared(true, false, false), plain, true, Handover::Bits, false, 0, Accuracy::Fast, true, true},
        {"a camera's faint page", prepared(false, true, false), plain, true, Handover::CutWithSoftGrey, false, 1,
         Accuracy::Fast, true, true},
        {"a scan's faint letters", prepared(false, true, true), plain, true, Handover::CutWithSoftGrey, false, 2,
         Accuracy::Fast, true, true},
        {"no model: the best-accuracy pass", prepared(false, false, false), plain, false, Handover::Grey, true, 0,
         Accuracy::Lines, false, false},
        {"no re-reading asked", prepared(false, false, false), noRereading, true, Handover::Grey, true, 0,
         Accuracy::Lines, false, false},
        {"neither", prepared(false, false, false), fast, true, Handover::Grey, true, 0, Accuracy::Fast, false, false},
        {"zones read whole", prepared(false, false, false), zones, false, Handover::Grey, true, 0, Accuracy::Zones, true,
         true},
        {"the best path, a scan", prepared(false, false, false), bestPath, true, Handover::Grey, true, 0, Accuracy::Fast,
         true, false},
        {"the best path, a camera's page searches all the same", prepared(false, true, false), bestPath, true,
         Handover::CutWithSoftGrey, false, 1, Accuracy::Fast, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineSettings s = engine_settings(c.page, c.choice, c.rereader);
        EXPECT_STREQ(s.dictionary, "latin.ocr");
        EXPECT_EQ(s.languages, std::vector<int64_t>{1});
        ASSERT_EQ(s.lexicons.size(), 1u);
        EXPECT_STREQ(s.lexicons[0], "eng.zlex");
        EXPECT_EQ(s.handover, c.handover);
        EXPECT_EQ(s.analyse_in_grey, c.analyse_in_grey);
        EXPECT_EQ(s.camera_picture, c.camera);
        EXPECT_EQ(s.camera_lines, c.camera);
        EXPECT_EQ(s.accuracy, c.accuracy);
        EXPECT_EQ(s.reread, c.reread);
        EXPECT_EQ(s.rereader_searches_lexicons, c.searches);
        EXPECT_EQ(s.dpi, 300);
    }
    EXPECT_EQ(rereading_depth_at_work_depth(100), kDefaultRereadingDepth);
    EXPECT_EQ(rereading_depth_at_work_depth(255), kDefaultRereadingDepth);
    EXPECT_EQ(rereading_depth_at_work_depth(50), kDefaultRereadingDepth / 2);
    EXPECT_EQ(rereading_depth_at_work_depth(0), 0);
}

// A page read enlarged from letters of 150 dpi and under (twice and more, to 300 dpi) has soft
// letters, which the engine's trial reading of doubtful zones cannot judge; less enlarged or at
// its own size, its letters are a scan's.
TEST(RoadSettings, APageEnlargedFromALowResolutionHasSoftLetters)
{
    const struct {
        double factor;
        bool soft;
    } cases[] = {{1.0, false}, {1.5, false}, {1.99, false}, {2.0, true}, {3.16, true}, {4.4, true}};
    for (const auto& c : cases) {
        PreparedPage page = prepared(false, false, false);
        page.factor = c.factor;
        EXPECT_EQ(engine_settings(page, ReadingChoice{}, true).soft_letters, c.soft) << c.factor;
    }
}

// The engine's entries as a log of what was asked, each step able to fail.
struct FakeEngine {
    std::vector<std::string> calls;
    std::string failing; // the step that fails
    OrientationRecord answer{3, 1, 0.8, 0.1};
    int library = 1, engine = 2;
    stt_infos* env = reinterpret_cast<stt_infos*>(&engine + 1);
    OrientationEntries entries()
    {
        OrientationEntries e;
        e.open_library = [this]() -> void* { return step("open library") ? &library : nullptr; };
        e.close_library = [this](void*) { calls.push_back("close library"); };
        e.load_engine = [this](void*, const char* model) -> void* {
            return step(std::string("load ") + model) ? &engine : nullptr;
        };
        e.destroy_engine = [this](void*) { calls.push_back("destroy engine"); };
        e.create_environment = [this]() { return step("create environment") ? env : nullptr; };
        e.destroy_environment = [this](stt_infos*) { calls.push_back("destroy environment"); };
        e.set_image = [this](stt_infos*, uint8_t*, uint64_t, uint64_t, uint64_t) { return step("set image") ? 0 : -1; };
        e.attach = [this](stt_infos*, void*) { return step("attach") ? 0 : -1; };
        e.recognize = [this](stt_infos*, OrientationRecord* r, int) {
            *r = answer;
            return step("recognize") ? 0 : -1;
        };
        e.last_message = [] { return std::string(": the engine's reason"); };
        return e;
    }
    bool step(const std::string& name)
    {
        calls.push_back(name);
        return name.rfind(failing, 0) != 0 || failing.empty();
    }
};

TEST(RoadOrientation, TheEngineIsAskedOnceAndLetGoOfOnEveryPath)
{
    const std::vector<uint8_t> bits(4 * 10, 0);
    FakeEngine fine;
    const FoundOrientation found = find_orientation(fine.entries(), "m.xml", bits, 32, 10, 4);
    EXPECT_EQ(found.alphabet, 3);
    EXPECT_EQ(found.turned, 1);
    EXPECT_DOUBLE_EQ(found.confidence, 0.8);
    EXPECT_EQ(fine.calls, (std::vector<std::string>{"open library", "load m.xml", "create environment", "set image",
                                                     "attach", "recognize", "destroy environment", "destroy engine",
                                                     "close library"}));
    struct Case {
        const char* failing;
        Fault fault;
        const char* said;
        std::vector<std::string> released;
    } cases[] = {
        {"open library", Fault::Recognition, "the engine's recurrent-network library cannot start: the engine's reason", {}},
        {"load", Fault::Resources, "the script-and-orientation model m.xml cannot be used: the engine's reason",
         {"close library"}},
        {"set image", Fault::Recognition, "the page cannot be handed to the engine: the engine's reason",
         {"destroy environment", "destroy engine", "close library"}},
        {"recognize", Fault::Recognition, "the script-and-orientation step failed: the engine's reason",
         {"destroy environment", "destroy engine", "close library"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeEngine engine;
        engine.failing = c.failing;
        try {
            find_orientation(engine.entries(), "m.xml", bits, 32, 10, 4);
            ADD_FAILURE() << "no failure";
        } catch (const RoadError& e) {
            EXPECT_EQ(e.fault(), c.fault);
            EXPECT_STREQ(e.what(), c.said);
        }
        const std::vector<std::string> last(engine.calls.end() - long(c.released.size()), engine.calls.end());
        EXPECT_EQ(last, c.released);
    }
    // Answers outside the engine's codes are no finding.
    FakeEngine odd;
    odd.answer = {42, 7, 0.9, 0};
    const FoundOrientation none = find_orientation(odd.entries(), "m.xml", bits, 32, 10, 4);
    EXPECT_EQ(none.alphabet, 0);
    EXPECT_EQ(none.turned, 0);
    // Without a model the page is not asked about at all.
    FakeEngine unused;
    EngineEntries entries;
    entries.orientation = unused.entries();
    common::PagePixels page;
    page.width = page.height = 600, page.dpi = 300;
    page.pixels.assign(600 * 600, 255);
    EXPECT_EQ(turn_page_upright(page, {common::ENGLISH}, entries, Notes{}), 0);
    EXPECT_TRUE(unused.calls.empty());
}

// A page is asked of one engine, loaded once for it however often it is asked (as it lies, then
// turned); a model the engine cannot use leaves the page as it lies, told once with why: among
// the notes, or to the caller's own teller where it has one.
TEST(RoadOrientation, APageIsAskedOfOneLoadedEngineAndAnUnusableModelLeavesItAsItLies)
{
    const auto blank_page = [] {
        common::PagePixels page;
        page.width = page.height = 600, page.dpi = 300;
        page.pixels.assign(600 * 600, 255);
        return page;
    };
    const auto count = [](const std::vector<std::string>& calls, const std::string& call) {
        return std::count(calls.begin(), calls.end(), call);
    };
    {
        FakeEngine engine;
        engine.answer = {1, 1, 0.9, 0}; // Latin, a quarter turn, as it lies and once turned
        EngineEntries entries;
        entries.orientation = engine.entries();
        entries.orientation_model = "m.xml";
        common::PagePixels page = blank_page();
        EXPECT_EQ(turn_page_upright(page, {common::ENGLISH}, entries, Notes{}), 0);
        EXPECT_EQ(count(engine.calls, "recognize"), 2);
        EXPECT_EQ(count(engine.calls, "load m.xml"), 1);
        EXPECT_EQ(count(engine.calls, "open library"), 1);
        EXPECT_EQ(engine.calls.back(), "close library");
    }
    for (const char* failing : {"open library", "load"}) {
        for (const bool own_teller : {false, true}) {
            SCOPED_TRACE(std::string(failing) + (own_teller ? ", the caller's teller" : ", the notes"));
            FakeEngine engine;
            engine.failing = failing;
            EngineEntries entries;
            entries.orientation = engine.entries();
            entries.orientation_model = "m.xml";
            std::vector<std::string> said, off;
            if (own_teller)
                entries.orientation_off = [&](const std::string& why) { off.push_back(why); };
            Notes notes;
            notes.said = [&](const std::string& text) { said.push_back(text); };
            common::PagePixels page = blank_page();
            EXPECT_EQ(turn_page_upright(page, {common::ENGLISH}, entries, notes), 0);
            EXPECT_EQ(count(engine.calls, "recognize"), 0);
            const std::string why = std::string(failing) == "load"
                                        ? "the script-and-orientation model m.xml cannot be used: the engine's reason"
                                        : "the engine's recurrent-network library cannot start: the engine's reason";
            if (own_teller) {
                EXPECT_EQ(off, std::vector<std::string>{why});
                EXPECT_TRUE(said.empty());
            } else {
                EXPECT_EQ(said, std::vector<std::string>{"orientation is off: " + why + "; the page is read as it lies"});
            }
            EXPECT_EQ(page.width, 600);
        }
    }
}

// The letters' resolution is estimated once a page: the turn's estimate of the page as it lay
// stands for the fit when the page was neither turned nor levelled (and with it the estimate of
// its ink thickened, where its letters measured under half its figure).
TEST(RoadResolution, APageUnturnedIsMeasuredOnce)
{
    const struct {
        const char* what;
        bool turn;
        int estimate;
        int calls;
    } cases[] = {
        {"the turn asked, the page upright", true, 300, 1},
        {"no turn asked", false, 300, 1},
        {"letters measured small: measured thickened too, once", true, 100, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        engine.answer = {1, 0, 0.9, 0}; // Latin, upright
        EngineEntries entries;
        entries.orientation = engine.entries();
        entries.orientation_model = "m.xml";
        int calls = 0;
        entries.estimate_resolution = [&](const uint8_t*, int, int) { return ++calls, c.estimate; };
        Picture page;
        page.width = page.height = 600, page.dpi = 300;
        page.pixels.assign(600 * 600, 255);
        ReadingOptions o;
        o.turn = c.turn;
        const PreparedPage prepared = prepare_page(page, o, entries, Notes{});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(prepared.letters, c.estimate);
    }
}

// A page's enlargement follows letters_to_enlarge_by through the preparation: letters measured far
// under the declared figure are enlarged as three quarters of it, a figure given by the caller is
// taken as the letters' own, and a picture declaring none is enlarged by the estimate.
TEST(RoadResolution, LettersFarUnderTheDeclaredFigureAreNotEnlargedByTheirPieces)
{
    const struct {
        const char* what;
        int declared, estimate, given;
        double factor;
    } cases[] = {
        {"faint print of a 150-dpi scan measured 81", 150, 81, 0, 300.0 / 112},
        {"letters of a 150-dpi scan measured 150", 150, 150, 0, 2.0},
        {"no figure declared: by the estimate", 0, 81, 0, 300.0 / 81},
        {"a figure given by the caller", 150, 81, 100, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineEntries entries;
        entries.estimate_resolution = [&](const uint8_t*, int, int) { return c.estimate; };
        Picture page;
        page.width = page.height = 600;
        page.dpi = c.declared > 0 ? c.declared : 300;
        page.declared = c.declared;
        page.pixels.assign(600 * 600, 255);
        ReadingOptions o;
        o.turn = false;
        o.given_dpi = c.given;
        const PreparedPage prepared = prepare_page(page, o, entries, Notes{});
        EXPECT_NEAR(prepared.factor, c.factor, 1e-9);
    }
}

} // namespace
