// The script-and-orientation step over the recurrent-network engine: the records written from
// the engine's candidates, and the classic environment's entry (through the stage table's slot)
// with and without an engine attached.
#include "fake_stages.h"
#include "log_capture.h"
#include "base/resource_check.h"
#include "image/image_file.h"
#include "orientation_engine.h"
#include "quneocr.h"
#include "segmentors.h"
#include "orientation_step.h"
#include "vek_env.h"
#include "vek_stage_defaults.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace fs = boost::filesystem;

extern "C" int vek_recognize_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* result, int flag);

namespace {

struct Candidates : ocr::AlphabetAndOrientationResult {
    struct C {
        common::AlphabetE alphabet;
        int orientation;
        double confidence;
    };
    std::vector<C> list;
    int get_best_result() const override { return list.empty() ? -1 : 0; }
    int get_next_best_result(int id) const override { return size_t(id + 1) < list.size() ? id + 1 : -1; }
    common::AlphabetE get_alphabet(int id) const override { return list[size_t(id)].alphabet; }
    int32_t get_orientation(int id) const override { return list[size_t(id)].orientation; }
    double get_confidence(int id) const override { return list[size_t(id)].confidence; }
};

ALPHABET_ORIENATATION_RESULT marked()
{
    ALPHABET_ORIENATATION_RESULT r;
    r.alphabet = 77, r.orientation = 66, r.first_confidence = r.second_confidence = 5;
    return r;
}

// A page of three lines of letter-like blocks, 1 bit a pixel, the first pixel the high bit.
struct Page {
    static constexpr int w = 480, h = 200, bpr = 60;
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(bpr) * h, 0);
    Page()
    {
        for (int line = 0; line < 3; ++line)
            for (int x = 20 + line * 7, k = 0; x + 14 < w - 20; x += 18 + (k * 7) % 9, ++k)
                for (int y = 30 + line * 55; y < 30 + line * 55 + (k % 3 == 0 ? 30 : 22); ++y)
                    for (int dx = 0; dx < 12; ++dx)
                        bits[size_t(y) * bpr + size_t(x + dx) / 8] |= uint8_t(0x80 >> ((x + dx) % 8));
    }
};

// An engine whose network always says Cyrillic upright, its files in `dir`; with a debug folder
// it writes what it read there.
std::shared_ptr<ocr::AlphabetOrientationRecognizer> cyrillic_engine(const fs::path& dir, const fs::path& debug = {})
{
    fs::create_directories(dir);
    {
        std::ofstream net((dir / "net.prototxt").string());
        net << "layer { name: \"input\" type: \"Input\" top: \"data\" input_param { shape { dim: 1 dim: 1 dim: 32 dim: 1 } } }\n"
               "layer { name: \"t\" type: \"Transpose\" bottom: \"data\" top: \"c\" transpose_param { dim: 3 dim: 0 dim: 1 dim: 2 } }\n"
               "layer { name: \"labels\" type: \"InnerProduct\" bottom: \"c\" top: \"l\" inner_product_param { num_output: 42 axis: 1 } }\n"
               "layer { name: \"p\" type: \"Softmax\" bottom: \"l\" top: \"p\" softmax_param { axis: 1 } }\n";
        std::ofstream w((dir / "weights.prototxt").string());
        w << "layer { name: \"labels\" blobs { shape { dim: 42 dim: 32 }";
        for (int i = 0; i < 42 * 32; ++i)
            w << " double_data: 0";
        w << " } blobs { shape { dim: 42 }";
        for (int i = 0; i < 42; ++i)
            w << " double_data: " << (i == 29 ? 8 : 0);
        w << " } }\n";
    }
    auto settings = boost::make_shared<AlphabetAndOrientationRNNEngine>();
    settings->extractor = boost::make_shared<SimpleFeatureExtractor3>(32);
    settings->segmentor = ocr_rnn::create_sep_segmentor();
    settings->net_file_name = dir / "net.prototxt";
    settings->weights_file_name = dir / "weights.prototxt";
    if (!debug.empty()) {
        settings->debug = true;
        settings->debug_log_dir = debug;
    }
    auto engine = std::make_shared<ocr::AlphabetOrientationRecognizer>(settings);
    engine->init({dir});
    return engine;
}

} // namespace

TEST(AlphabetOrientationStep, RecordsFollowTheCandidatesThenZeros)
{
    Candidates two;
    two.list = {{common::LATIN_ALPHABET, 2, 0.75}, {common::GENERAL_ALPHABET, 4, 0.5}};
    std::vector<ALPHABET_ORIENATATION_RESULT> records(5, marked());
    vek_write_alphabet_orientation_records(two, records.data(), 5);
    EXPECT_EQ(records[0].alphabet, 1);
    EXPECT_EQ(records[0].orientation, 2);
    EXPECT_EQ(records[0].first_confidence, 0.75);
    EXPECT_EQ(records[0].second_confidence, 0.75);
    EXPECT_EQ(records[1].alphabet, 0);     // general has no classic code
    EXPECT_EQ(records[1].orientation, 66); // no orientation: the field stays
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(records[size_t(i)].alphabet + records[size_t(i)].orientation + records[size_t(i)].first_confidence, 0);

    Candidates none;
    std::vector<ALPHABET_ORIENATATION_RESULT> three(3, marked());
    vek_write_alphabet_orientation_records(none, three.data(), 3);
    for (const auto& r : three)
        EXPECT_EQ(r.alphabet + r.orientation + r.second_confidence, 0);
    ALPHABET_ORIENATATION_RESULT kept = marked();
    vek_write_alphabet_orientation_records(two, &kept, 0);
    EXPECT_EQ(kept.alphabet, 77);

    struct Code {
        common::AlphabetE alphabet;
        int code;
    } codes[] = {{common::ARABIC_ALPHABET, 9}, {common::CHINESE_ALPHABET, 6}, {common::JAPANESE_ALPHABET, 8},
                 {common::KOREAN_ALPHABET, 5}, {common::LATIN_ALPHABET, 1},   {common::THAI_ALPHABET, 7},
                 {common::GREEK_ALPHABET, 2},  {common::CYRILLIC_ALPHABET, 3}, {common::HEBREW_ALPHABET, 4},
                 {common::UNKNOWN_ALPHABET, 0}, {common::GENERAL_ALPHABET, 0}};
    for (const Code& c : codes)
        EXPECT_EQ(vek_classic_alphabet_code(c.alphabet), c.code) << c.alphabet;
}

TEST(AlphabetOrientationStep, EnvironmentEntry)
{
    fakes::Installed stages(vek_stages_default());
    VekLogger* logger = vekE_logger_create([](void*, int, int, int, const char*) { return 0; }, nullptr);
    stt_infos* env = vekE_create_vek(logger);
    ASSERT_NE(env, nullptr);
    std::vector<ALPHABET_ORIENATATION_RESULT> records(2, marked());
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(env, records.data(), 2), -3); // no page
    Page page;
    ASSERT_EQ(vek_set_image(env, page.bits.data(), Page::w, Page::h, Page::bpr), 0);
    env->alphabet = 1;
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(env, records.data(), 2), 0); // no engine: nothing written
    EXPECT_EQ(records[0].alphabet, 77);
    EXPECT_EQ(env->alphabet, 1);

    const fs::path dir = fs::temp_directory_path() / fs::unique_path("orientation-step-%%%%%%");
    auto engine = cyrillic_engine(dir);
    env->alphabet_engine = engine;
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(env, records.data(), 2), 0);
    EXPECT_EQ(records[0].alphabet, 3);
    EXPECT_EQ(records[0].orientation, 0);
    EXPECT_GT(records[0].first_confidence, 0.5); // the blocks also make a few columns, which vote a quarter turn
    EXPECT_EQ(records[1].alphabet, 0); // one candidate is kept
    EXPECT_EQ(env->alphabet, 3);
    EXPECT_EQ(env->orientation, 0);

    // A stop asked through the status callback at any of its calls ends the step there: a
    // failure status, nothing written, the environment's alphabet as it was.
    struct Answer {
        int stop_at = 0, calls = 0;
        static int call(void* user, int, int, int)
        {
            auto* self = static_cast<Answer*>(user);
            return ++self->calls == self->stop_at ? -1 : 0;
        }
    };
    Answer count;
    ASSERT_EQ(vekD_set_status_report(env, &Answer::call, &count), 0);
    EXPECT_EQ(vek_recognize_alphabet_and_orientation(env, records.data(), 2), 0);
    ASSERT_GE(count.calls, 1);
    env->alphabet = 1;
    for (int stop_at = 1; stop_at <= count.calls; ++stop_at) {
        SCOPED_TRACE("stop at call " + std::to_string(stop_at) + " of " + std::to_string(count.calls));
        Answer answer;
        answer.stop_at = stop_at;
        ASSERT_EQ(vekD_set_status_report(env, &Answer::call, &answer), 0);
        std::vector<ALPHABET_ORIENATATION_RESULT> untouched(2, marked());
        // A stop is no failure, in binarization as in the engine's own reports.
        EXPECT_EQ(vek_recognize_alphabet_and_orientation(env, untouched.data(), 2), VEK_STOPPED);
        EXPECT_EQ(answer.calls, stop_at) << "the step went on after the stop";
        EXPECT_EQ(untouched[0].alphabet, 77);
        EXPECT_EQ(env->alphabet, 1);
    }
    ASSERT_EQ(vekD_set_status_report(env, nullptr, nullptr), 0);
    vekD_destroy_vek(env);
    vekE_logger_destroy(logger);
    fs::remove_all(dir);
}

extern "C" {
stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger* logger);
int free_roviv_library(stt_hqocrlib* library);
struct stt_rnn_alphabet_orientation* load_rnn_alphabet_orientation_engine(stt_hqocrlib* library, const char* path);
int destroy_rnn_alphabet_orientation_engine(struct stt_rnn_alphabet_orientation* handle);
}

namespace {

std::string slurp(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spill(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

// The kit's model damaged five ways, with the check files the build writes beside its copies and
// without them (a model handed over as files), loaded through the classic engine's interface:
// each refusal tells on the library's logger which file is at fault and what is wrong with it.
TEST(AlphabetOrientationStep, DamagedModelsAreToldByFileAndFault)
{
    const fs::path model(SOLVIK_RNN_RESOURCES);
    const size_t weights = size_t(fs::file_size(model / "orientation_weights.caffemodel"));
    const std::string cut = "it holds " + std::to_string(weights / 2) + " bytes where " + std::to_string(weights) +
                            " were written";
    const auto flip = [](size_t from, size_t to) {
        return [from, to](std::string b) {
            for (size_t i = from; i < to && i < b.size(); ++i)
                b[i] = char(b[i] ^ 0xFF);
            return b;
        };
    };
    struct Case {
        const char* what;
        bool checkFiles;
        const char* file; // of the model's three
        std::function<std::string(std::string)> damage; // the bytes as damaged; an empty function removes the file
        std::string told;
    };
    const Case cases[] = {
        {"weights cut short", true, "orientation_weights.caffemodel",
         [](std::string b) { return b.substr(0, b.size() / 2); },
         "orientation_weights.caffemodel is damaged: " + cut},
        {"weights cut short, no check file", false, "orientation_weights.caffemodel",
         [](std::string b) { return b.substr(0, b.size() / 2); },
         "orientation_weights.caffemodel is cut short: its field at byte "},
        // Among the numbers the file reads as other weights: only its check file tells.
        {"bytes flipped among the weights", true, "orientation_weights.caffemodel", flip(100000, 100008),
         "orientation_weights.caffemodel is damaged: its bytes differ from those that were written"},
        // The bytes of the first layer's name and the head of its first parameter blob.
        {"bytes flipped in a layer's head, no check file", false, "orientation_weights.caffemodel", flip(24, 28),
         "orientation_weights.caffemodel is damaged: "},
        {"weights empty", true, "orientation_weights.caffemodel", [](std::string) { return std::string(); },
         "orientation_weights.caffemodel is empty"},
        {"a zero column height", false, "orientation.xml",
         [](std::string b) {
             const std::string from = "<columnHeight>32</columnHeight>";
             b.replace(b.find(from), from.size(), "<columnHeight>0</columnHeight>");
             return b;
         },
         "its feature extractor makes columns of 0 features"},
        {"no network description", true, "orientation_net.prototxt", nullptr,
         "its network description orientation_net.prototxt is in none of its folders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = fs::temp_directory_path() / fs::unique_path("orientation-damage-%%%%%%");
        fs::create_directories(dir);
        for (const char* name : {"orientation.xml", "orientation_net.prototxt", "orientation_weights.caffemodel"}) {
            const std::string bytes = slurp(model / name);
            spill(dir / name, bytes);
            if (c.checkFiles)
                spill(common::resource_check_path((dir / name).string()),
                      common::resource_check_text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        }
        if (c.damage)
            spill(dir / c.file, c.damage(slurp(dir / c.file)));
        else
            fs::remove(dir / c.file);
        LogCapture log;
        VekLogger* logger = vekE_logger_create(LogCapture::deliver, &log);
        stt_hqocrlib* library = load_roviv_library(nullptr, nullptr, logger);
        ASSERT_NE(library, nullptr);
        auto* engine = load_rnn_alphabet_orientation_engine(library, (dir / "orientation.xml").c_str());
        EXPECT_EQ(engine, nullptr);
        if (engine)
            destroy_rnn_alphabet_orientation_engine(engine);
        EXPECT_TRUE(log.has(96, "Error loading alphabet and orientation rnn engine: " + (dir / "orientation.xml").string()));
        EXPECT_TRUE(log.has(96, c.told));
        for (const auto& r : log.records)
            if (r.code == 96)
                std::printf("    %s: %s\n", c.what, r.text.c_str());
        free_roviv_library(library);
        vekE_logger_destroy(logger);
        fs::remove_all(dir);
    }
}

// The engine reads the page as recognition does: the page despeckled and pre-processed with
// the environment's segmentation settings (the copies recognition then reuses).
TEST(AlphabetOrientationStep, TheEngineReadsThePreparedPage)
{
    fakes::Installed stages(vek_stages_default());
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("orientation-prepared-%%%%%%");
    const fs::path debug = dir / "debug";
    auto engine = cyrillic_engine(dir, debug);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    Page page;
    ASSERT_EQ(vek_set_image(env, page.bits.data(), Page::w, Page::h, Page::bpr), 0);
    env->alphabet_engine = engine;
    std::vector<ALPHABET_ORIENATATION_RESULT> records(1);
    ASSERT_EQ(vek_recognize_alphabet_and_orientation(env, records.data(), 1), 0);
    EXPECT_EQ(records[0].alphabet, 3);
    ASSERT_NE(env->processed, nullptr) << "the page was not prepared";
    const uint8_t* prepared = env->processed + size_t(env->height) * env->bytes_per_row;
    const common::BasicImage read = common::read_image(debug / "origBinarizedImage.png");
    ASSERT_EQ(read.width(), Page::w);
    ASSERT_EQ(read.height(), Page::h);
    int differ = 0;
    for (int y = 0; y < Page::h; ++y)
        for (int x = 0; x < Page::w; ++x)
            differ += int(read.get_pixel(x, y) != 0) != ((prepared[size_t(y) * env->bytes_per_row + size_t(x) / 8] >> (7 - x % 8)) & 1);
    EXPECT_EQ(differ, 0) << "the engine read another page than the prepared one";
    vekD_destroy_vek(env);
    fs::remove_all(dir);
}
