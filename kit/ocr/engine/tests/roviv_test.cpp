// The recurrent-network sub-engines: loading through the library handle, the environment's
// own clone, the shared script-and-orientation engine, and the Arabic engine's attachment;
// the engines are fakes, and without them loading reports them unavailable.
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"
#include "vek_handles.h"

#include "base/system_dependent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

struct stt_rnn_alphabet_orientation;
extern "C" {
stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger* logger);
int free_roviv_library(stt_hqocrlib* library);
roviv_engine* load_roviv(stt_hqocrlib* library, const char* path);
int destroy_roviv(stt_hqocrlib* library, roviv_engine* engine);
int set_env_roviv(stt_infos* env, int flag, roviv_engine* engine);
int reset_env_roviv(stt_infos* env);
stt_rnn_alphabet_orientation* load_rnn_alphabet_orientation_engine(stt_hqocrlib* library, const char* path);
int set_env_rnn_alphabet_orientation(stt_infos* env, int flag, stt_rnn_alphabet_orientation* handle);
int destroy_rnn_alphabet_orientation_engine(stt_rnn_alphabet_orientation* handle);
int vekE_set_env_arabicocr(stt_infos* env, int flag, roviv_engine* engine, uint64_t script, stt_infos* latin);
int vek_set_debug_roviv(stt_infos* env, uint64_t value);
int vek_read_line_picture_first(stt_infos* env, roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity);
int vek_may_be_line_picture(const unsigned char* grey, uint64_t width, uint64_t height);
int vek_read_line_picture(roviv_engine* engine, const unsigned char* grey, uint64_t width, uint64_t height,
                          uint64_t resolution, wchar_t* text, int64_t capacity);
int vek_read_line_picture_scored(roviv_engine* engine, const unsigned char* grey, uint64_t width, uint64_t height,
                                 uint64_t resolution, wchar_t* text, int64_t capacity, double* confidence);
int vek_set_receipt_roviv(stt_infos* env, roviv_engine* engine);
}

namespace {

int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}

// A fake line reader: engines are numbered; the log tells what happened to them.
struct Engines {
    std::vector<std::string> events;
    std::string lastFolder, lastName, debugFolder;
    int cloneStatus = 0;
    bool cloneEmpty = false;
    int next = 1;
};
Engines* g_engines = nullptr;
std::vector<int> g_storage(64, 0);

roviv_engine* make_engine()
{
    const int n = g_engines->next++;
    g_storage[size_t(n)] = n;
    return reinterpret_cast<roviv_engine*>(&g_storage[size_t(n)]);
}
int number(roviv_engine* e) { return *reinterpret_cast<int*>(e); }

int load(roviv_engine** engine, const std::string& name, const std::vector<std::string>& folders)
{
    g_engines->lastName = name;
    g_engines->lastFolder = folders.empty() ? "" : folders[0];
    *engine = make_engine();
    return name == "broken.xml" ? -5 : 0;
}
int clone(roviv_engine* engine, roviv_engine** out)
{
    if (g_engines->cloneStatus)
        return g_engines->cloneStatus;
    *out = g_engines->cloneEmpty ? nullptr : make_engine();
    g_engines->events.push_back("clone " + std::to_string(number(engine)));
    return 0;
}
void close_engine(roviv_engine* engine) { g_engines->events.push_back("close " + std::to_string(number(engine))); }
const char* last_error(roviv_engine*) { return "model file truncated"; }
int first_language(roviv_engine*, int) { return 58; }
void debug_folder(roviv_engine*, const char* folder) { g_engines->debugFolder = folder; }
void debug_mode(roviv_engine* e, int on) { g_engines->events.push_back("debug " + std::to_string(number(e)) + " " + std::to_string(on)); }
int reprocessing(roviv_engine* e, stt_infos*)
{
    g_engines->events.push_back("latin " + std::to_string(number(e)));
    return 0;
}
std::shared_ptr<void> orientation_init(const std::string& model, const std::vector<std::string>&)
{
    if (model.find("missing") != std::string::npos)
        throw std::runtime_error("no model");
    return std::make_shared<int>(7);
}

VekStages roviv_stages()
{
    VekStages s = fakes::all();
    s.vek_rnnocr_load = load;
    s.roviv_clone_engine = clone;
    s.vek_rnnocr_close = close_engine;
    s.roviv_get_last_error = last_error;
    s.roviv_get_nth_language = first_language;
    s.roviv_set_debug_log_directory = debug_folder;
    s.roviv_set_debug_mode = debug_mode;
    s.vek_rnnocr_set_vek_engine_for_reprocessing = reprocessing;
    s.alphabet_orientation_init = orientation_init;
    return s;
}

} // namespace

TEST(Roviv, WithoutTheEngineLoadingReportsItUnavailable)
{
    fakes::Installed stages; // the module's own table has no recurrent-network engine
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    vekE_logger_set_level(logger, 160);
    stt_hqocrlib* library = load_roviv_library(nullptr, nullptr, logger);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(load_roviv(library, "/models/latin_1_engine.xml"), nullptr);
    EXPECT_TRUE(log.has(101, "not available"));
    EXPECT_TRUE(log.has(103, "Fail to load HQ OCR resources into HQ OCR environment (v2)."));
    EXPECT_EQ(load_rnn_alphabet_orientation_engine(library, "/models/orientation.xml"), nullptr);
    EXPECT_TRUE(log.has(96, "Error loading alphabet and orientation rnn engine"));
    EXPECT_EQ(destroy_roviv(library, nullptr), -1);
    EXPECT_TRUE(log.has(0, "trying to unload empty engine"));
    EXPECT_EQ(free_roviv_library(library), 0);
    EXPECT_TRUE(log.has(0, "VEK: Finish to unload HQ OCR library."));
    vekE_logger_destroy(logger);
}

TEST(Roviv, LoadAttachAndDetach)
{
    Engines engines;
    g_engines = &engines;
    fakes::Installed stages(roviv_stages());
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    stt_hqocrlib* library = load_roviv_library("ignored", nullptr, logger);

    // A bare file name is searched in the executable's folder.
    roviv_engine* engine = load_roviv(library, "latin_1_engine.xml");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engines.lastName, "latin_1_engine.xml");
    EXPECT_EQ(engines.lastFolder, system_dependent::get_exe_dir().string() + "/");
    roviv_engine* other = load_roviv(library, "C:\\models\\arabic_engine.xml");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(engines.lastFolder, "C:\\models\\");
    // A failed load logs the engine's own text and hands nothing out.
    EXPECT_EQ(load_roviv(library, "/m/broken.xml"), nullptr);
    EXPECT_TRUE(log.has(101, "model file truncated"));

    stt_infos* env = vekE_create_vek(logger);
    EXPECT_EQ(set_env_roviv(env, 1, engine), 0);
    EXPECT_EQ(env->roviv_language, 58);
    const int firstClone = number(env->roviv);
    EXPECT_EQ(set_env_roviv(env, 0, other), -3); // refused, the clone stays
    EXPECT_EQ(number(env->roviv), firstClone);
    engines.events.clear();
    EXPECT_EQ(set_env_roviv(env, 1, other), 0);
    ASSERT_EQ(engines.events.size(), 2u);
    EXPECT_EQ(engines.events[0], "close " + std::to_string(firstClone)); // closed before the new clone
    EXPECT_EQ(engines.events[1], "clone " + std::to_string(number(other)));

    engines.cloneStatus = -1;
    EXPECT_EQ(set_env_roviv(env, 1, engine), -3);
    EXPECT_TRUE(log.has(0, "could not clone roviv engine"));
    EXPECT_EQ(env->roviv, nullptr);
    engines.cloneStatus = 0;
    engines.cloneEmpty = true;
    EXPECT_EQ(set_env_roviv(env, 1, engine), -1);
    EXPECT_TRUE(log.has(774));
    engines.cloneEmpty = false;

    ASSERT_EQ(set_env_roviv(env, 1, engine), 0);
    EXPECT_EQ(reset_env_roviv(env), 0);
    EXPECT_EQ(env->roviv, nullptr);
    EXPECT_EQ(destroy_roviv(library, engine), 0);
    EXPECT_EQ(destroy_roviv(library, other), 0);
    vekD_destroy_vek(env);
    free_roviv_library(library);
    vekE_logger_destroy(logger);
    g_engines = nullptr;
}

// The receipt model beside the environment's engine: a clone of its own, replaced, taken away by
// a null engine, never half set when the clone fails, and closed with the environment.
TEST(Roviv, ReceiptModelAttachment)
{
    Engines engines;
    g_engines = &engines;
    fakes::Installed stages(roviv_stages());
    stt_hqocrlib* library = load_roviv_library(nullptr, nullptr, nullptr);
    roviv_engine* lgc = load_roviv(library, "/m/lgc.rnn");
    roviv_engine* receipt = load_roviv(library, "/m/receipt.rnn");
    ASSERT_NE(lgc, nullptr);
    ASSERT_NE(receipt, nullptr);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    EXPECT_EQ(vek_set_receipt_roviv(nullptr, receipt), -3);
    ASSERT_EQ(set_env_roviv(env, 1, lgc), 0);
    engines.events.clear();
    ASSERT_EQ(vek_set_receipt_roviv(env, receipt), 0);
    ASSERT_EQ(engines.events.size(), 1u);
    EXPECT_EQ(engines.events[0], "clone " + std::to_string(number(receipt)));
    ASSERT_NE(env->receipt_roviv, nullptr);
    EXPECT_NE(env->receipt_roviv, env->roviv);
    const int first = number(env->receipt_roviv);
    engines.events.clear();
    ASSERT_EQ(vek_set_receipt_roviv(env, nullptr), 0);
    ASSERT_EQ(engines.events.size(), 1u);
    EXPECT_EQ(engines.events[0], "close " + std::to_string(first));
    EXPECT_EQ(env->receipt_roviv, nullptr);
    engines.cloneStatus = -1;
    EXPECT_EQ(vek_set_receipt_roviv(env, receipt), -1);
    EXPECT_EQ(env->receipt_roviv, nullptr);
    engines.cloneStatus = 0;
    ASSERT_EQ(vek_set_receipt_roviv(env, receipt), 0);
    const int kept = number(env->receipt_roviv);
    engines.events.clear();
    vekD_destroy_vek(env);
    EXPECT_NE(std::find(engines.events.begin(), engines.events.end(), "close " + std::to_string(kept)),
              engines.events.end());
    EXPECT_EQ(destroy_roviv(library, lgc), 0);
    EXPECT_EQ(destroy_roviv(library, receipt), 0);
    free_roviv_library(library);
    g_engines = nullptr;
}

TEST(Roviv, OrientationEngineIsSharedNotCloned)
{
    Engines engines;
    g_engines = &engines;
    fakes::Installed stages(roviv_stages());
    stt_hqocrlib* library = load_roviv_library(nullptr, nullptr, nullptr);
    EXPECT_EQ(load_rnn_alphabet_orientation_engine(library, "/m/missing.model"), nullptr);
    stt_rnn_alphabet_orientation* handle = load_rnn_alphabet_orientation_engine(library, "/m/orientation.model");
    ASSERT_NE(handle, nullptr);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    EXPECT_EQ(set_env_rnn_alphabet_orientation(env, 0, handle), -3);
    ASSERT_EQ(set_env_rnn_alphabet_orientation(env, 1, handle), 0);
    EXPECT_EQ(destroy_rnn_alphabet_orientation_engine(handle), 0);
    ASSERT_TRUE(env->alphabet_engine); // the environment keeps the engine alive
    EXPECT_EQ(*static_cast<int*>(env->alphabet_engine.get()), 7);
    EXPECT_EQ(destroy_rnn_alphabet_orientation_engine(nullptr), -1);
    vekD_destroy_vek(env);
    free_roviv_library(library);
    g_engines = nullptr;
}

TEST(Roviv, ArabicEngineAttachment)
{
    Engines engines;
    g_engines = &engines;
    fakes::Installed stages(roviv_stages());
    stt_hqocrlib* library = load_roviv_library(nullptr, nullptr, nullptr);
    roviv_engine* engine = load_roviv(library, "/m/arabic_engine.xml");
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    stt_infos* latin = vekD_create_vek(nullptr, nullptr);

    // An invalid script: the clone stays attached and the script unchanged.
    EXPECT_EQ(vekE_set_env_arabicocr(env, 1, engine, 7, nullptr), -3);
    EXPECT_NE(env->roviv, nullptr);
    EXPECT_EQ(env->script, 0);
    engines.events.clear();
    ASSERT_EQ(vekE_set_env_arabicocr(env, 1, engine, 3, latin), 0);
    EXPECT_EQ(env->script, 3);
    // The clone that reads the Arabic zones is the one given the Latin environment.
    EXPECT_EQ(engines.events.back(), "latin " + std::to_string(number(env->roviv)));

    // With the debug switch on the Arabic path turns the clone's debug output on.
    std::vector<uint8_t> bitmap(size_t(8) * 16, 0);
    vek_set_image(env, bitmap.data(), 32, 16, 8);
    ASSERT_EQ(vek_set_debug_directory(env, "/tmp/arabic-debug"), 0);
    ASSERT_EQ(vek_set_debug_roviv(env, 1), 0);
    void* output = nullptr;
    vek_set_output_retn(env, &output);
    vekOcr(env, &output); // the Arabic reader itself is not in the table
    EXPECT_EQ(engines.debugFolder, "/tmp/arabic-debug");
    EXPECT_NE(std::find(engines.events.begin(), engines.events.end(),
                        "debug " + std::to_string(number(env->roviv)) + " 1"),
              engines.events.end());

    vekD_destroy_vek(latin);
    vekD_destroy_vek(env);
    destroy_roviv(library, engine);
    free_roviv_library(library);
    g_engines = nullptr;
}

// A picture of one line read before the classic engine: the stage's answer handed over through the
// C interface, refusals of what cannot be read, a reading longer than the buffer left to the page
// road, and the stage's failure caught and logged.
TEST(Roviv, LinePictureReadFirstThroughTheInterface)
{
    static std::u16string g_reading;
    static int g_answer = 0;
    static bool g_throw = false;
    VekStages table = fakes::all();
    table.vek_roviv_line_picture_first = [](const VekError*, roviv_engine*, const void*, const uint8_t*, int, int,
                                            int, std::u16string& text) {
        if (g_throw)
            throw "the reader failed";
        text = g_reading;
        return g_answer;
    };
    fakes::Installed stages(table);
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    stt_infos* env = vekE_create_vek(logger);
    ASSERT_NE(env, nullptr);
    int storage = 1;
    roviv_engine* engine = reinterpret_cast<roviv_engine*>(&storage);
    const std::vector<unsigned char> grey(size_t(40) * 10, 255);
    struct Case {
        const char* what;
        std::u16string reading;
        int answer;
        bool fails;
        int64_t capacity;
        int status;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"a reading that stands", u"the line", 1, false, 64, 1, L"the line"},
        {"one for the page road", u"the line", 0, false, 64, 0, L""},
        {"longer than the buffer", u"the line", 1, false, 8, 0, L""},
        {"just fits", u"the line", 1, false, 9, 1, L"the line"},
        {"the reader fails", u"", 0, true, 64, -1, L""},
    };
    for (const Case& c : cases) {
        g_reading = c.reading, g_answer = c.answer, g_throw = c.fails;
        std::vector<wchar_t> text(size_t(c.capacity), L'x');
        EXPECT_EQ(vek_read_line_picture_first(env, engine, grey.data(), 40, 10, 300, text.data(), c.capacity), c.status)
            << c.what;
        EXPECT_EQ(std::wstring(text.data()), c.text) << c.what;
    }
    EXPECT_TRUE(log.has(0, "VEK: the line picture could not be read whole."));
    wchar_t text[16];
    g_throw = false, g_answer = 1, g_reading.assign(1, u'x');
    EXPECT_EQ(vek_read_line_picture_first(nullptr, engine, grey.data(), 40, 10, 300, text, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, nullptr, grey.data(), 40, 10, 300, text, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, engine, nullptr, 40, 10, 300, text, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, engine, grey.data(), 0, 10, 300, text, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, engine, grey.data(), 40, 40000, 300, text, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, engine, grey.data(), 40, 10, 300, nullptr, 16), -3);
    EXPECT_EQ(vek_read_line_picture_first(env, engine, grey.data(), 40, 10, 300, text, 0), -3);
    vekD_destroy_vek(env);
    vekE_logger_destroy(logger);
}

// Whether a picture may be one line read first, asked before the caller makes the engine to read
// it with: the stage's answer; a module with no reading first says no, one whose stage cannot
// tell (or fails to) says it may, so that the reading itself decides; bad pictures are refused.
TEST(Roviv, WhetherAPictureMayBeALineReadFirst)
{
    static int g_answer = 0;
    static bool g_throw = false;
    struct Case {
        const char* what;
        bool reads_first, checks;
        int answer;
        bool fails;
        int status;
    };
    const std::vector<Case> cases = {
        {"one line", true, true, 1, false, 1},
        {"many lines", true, true, 0, false, 0},
        {"the check fails", true, true, 0, true, 1},
        {"no check in the module", true, false, 0, false, 1},
        {"no reading first in the module", false, true, 1, false, 0},
    };
    const std::vector<unsigned char> grey(size_t(40) * 10, 255);
    for (const Case& c : cases) {
        VekStages table = fakes::all();
        table.vek_roviv_line_picture_first = nullptr;
        if (c.reads_first)
            table.vek_roviv_line_picture_first = [](const VekError*, roviv_engine*, const void*, const uint8_t*, int,
                                                    int, int, std::u16string&) { return 0; };
        table.vek_roviv_may_be_line_picture = nullptr;
        if (c.checks)
            table.vek_roviv_may_be_line_picture = [](const uint8_t*, int, int) {
                if (g_throw)
                    throw "the check failed";
                return g_answer;
            };
        fakes::Installed stages(table);
        g_answer = c.answer, g_throw = c.fails;
        EXPECT_EQ(vek_may_be_line_picture(grey.data(), 40, 10), c.status) << c.what;
    }
    EXPECT_EQ(vek_may_be_line_picture(nullptr, 40, 10), -3);
    EXPECT_EQ(vek_may_be_line_picture(grey.data(), 0, 10), -3);
    EXPECT_EQ(vek_may_be_line_picture(grey.data(), 40, 0), -3);
    EXPECT_EQ(vek_may_be_line_picture(grey.data(), 40, 40000), -3);
}

// A picture given as one line, read whole with no classic reading to judge it: the reading, 0 for
// a picture that is not one line (its caller reads it as it is), a buffer too short and the
// stage's failure told apart, and no stage at all answered as no line.
TEST(Roviv, LinePictureReadAloneThroughTheInterface)
{
    static std::u16string g_reading;
    static int g_answer = 0;
    static bool g_throw = false;
    VekStages table = fakes::all();
    table.vek_roviv_line_picture = [](roviv_engine*, const uint8_t*, int, int, int, std::u16string& text,
                                      double& confidence) {
        if (g_throw)
            throw "the reader failed";
        text = g_reading;
        confidence = 0.75;
        return g_answer;
    };
    int storage = 1;
    roviv_engine* engine = reinterpret_cast<roviv_engine*>(&storage);
    const std::vector<unsigned char> grey(size_t(40) * 10, 255);
    struct Case {
        const char* what;
        int answer;
        bool fails;
        int64_t capacity;
        int status;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"a line", 1, false, 64, 1, L"the line"},
        {"not one line", 0, false, 64, 0, L""},
        {"longer than the buffer", 1, false, 8, -2, L""},
        {"just fits", 1, false, 9, 1, L"the line"},
        {"the reader fails", 0, true, 64, -1, L""},
    };
    {
        fakes::Installed stages(table);
        for (const Case& c : cases) {
            g_reading = u"the line", g_answer = c.answer, g_throw = c.fails;
            std::vector<wchar_t> text(size_t(c.capacity), L'x');
            EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 40, 10, 300, text.data(), c.capacity), c.status)
                << c.what;
            EXPECT_EQ(std::wstring(text.data()), c.text) << c.what;
            // The scored reading: the same answer, and the reading's confidence only where it read.
            double confidence = -1;
            EXPECT_EQ(vek_read_line_picture_scored(engine, grey.data(), 40, 10, 300, text.data(), c.capacity,
                                                   &confidence),
                      c.status)
                << c.what;
            EXPECT_EQ(confidence, c.status == 1 ? 0.75 : 0.0) << c.what;
        }
        wchar_t text[16];
        g_throw = false, g_answer = 1;
        EXPECT_EQ(vek_read_line_picture(nullptr, grey.data(), 40, 10, 300, text, 16), -3);
        EXPECT_EQ(vek_read_line_picture(engine, nullptr, 40, 10, 300, text, 16), -3);
        EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 0, 10, 300, text, 16), -3);
        EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 40, 40000, 300, text, 16), -3);
        EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 40, 10, 300, nullptr, 16), -3);
        EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 40, 10, 300, text, 0), -3);
    }
    table.vek_roviv_line_picture = nullptr;
    fakes::Installed without(table);
    wchar_t text[16] = L"x";
    EXPECT_EQ(vek_read_line_picture(engine, grey.data(), 40, 10, 300, text, 16), 0);
    EXPECT_EQ(std::wstring(text), L"");
}

// A caller's line picture cut loosely, the feet of the line above along its top, or cut with
// more, the line above held whole: read alone or read first before the classic engine, the reader
// is handed it without them, the line's own letters whole.
TEST(Roviv, BothLineRoadsLeaveTheNeighboursPiecesOut)
{
    constexpr int W = 120, H = 40;
    static std::vector<uint8_t> g_seen;
    VekStages table = fakes::all();
    table.vek_roviv_line_picture = [](roviv_engine*, const uint8_t* grey, int w, int h, int, std::u16string& text,
                                      double& confidence) {
        g_seen.assign(grey, grey + size_t(w) * size_t(h));
        text = u"line";
        confidence = 1;
        return 1;
    };
    table.vek_roviv_line_picture_first = [](const VekError*, roviv_engine*, const void*, const uint8_t* grey, int w,
                                            int h, int, std::u16string& text) {
        g_seen.assign(grey, grey + size_t(w) * size_t(h));
        text = u"line";
        return 1;
    };
    fakes::Installed stages(table);
    // An environment with its log, let go of at the test's end whatever it asserted.
    struct Environment {
        LogCapture log;
        VekLogger* logger = vekE_logger_create(capture, &log);
        stt_infos* env = vekE_create_vek(logger);
        ~Environment() { vekD_destroy_vek(env), vekE_logger_destroy(logger); }
    } vek;
    stt_infos* env = vek.env;
    ASSERT_NE(env, nullptr);
    int storage = 1;
    roviv_engine* engine = reinterpret_cast<roviv_engine*>(&storage);
    std::vector<unsigned char> grey;
    const auto block = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                grey[size_t(y) * W + size_t(x)] = 20;
    };
    const auto inked = [&](int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < W; ++x)
                if (g_seen[size_t(y) * W + size_t(x)] < 128)
                    return true;
        return false;
    };
    struct Road {
        const char* what;
        std::function<int(wchar_t*)> read;
    };
    const std::vector<Road> roads = {
        { "read alone", [&](wchar_t* text) { return vek_read_line_picture(engine, grey.data(), W, H, 300, text, 16); } },
        { "read first", [&](wchar_t* text) {
             return vek_read_line_picture_first(env, engine, grey.data(), W, H, 300, text, 16);
         } },
    };
    struct Neighbour {
        const char* what;
        int top, foot;         // the line above's rows in the picture
        int own_top, own_foot; // the line's own
    };
    const std::vector<Neighbour> neighbours = {
        { "the line above's feet", 0, 6, 12, 28 },
        { "the line above held whole", 1, 9, 14, 30 },
    };
    for (const Neighbour& n : neighbours)
        for (const Road& r : roads) {
            grey.assign(size_t(W) * H, 230);
            for (int x = 10; x + 5 <= 110; x += 9) {
                block(x, n.own_top, x + 5, n.own_foot);
                block(x, n.top, x + 5, n.foot);
            }
            g_seen.clear();
            wchar_t text[16];
            ASSERT_EQ(r.read(text), 1) << r.what << ", " << n.what;
            ASSERT_EQ(g_seen.size(), grey.size()) << r.what << ", " << n.what;
            EXPECT_FALSE(inked(n.top, n.foot)) << r.what << ": " << n.what;
            EXPECT_TRUE(inked(n.own_top, n.own_foot)) << r.what << ", " << n.what << ": the line's own letters";
            EXPECT_EQ(grey[size_t(n.top) * W + 10], 20)
                << r.what << ", " << n.what << ": the caller's picture is left as it was";
        }
}
