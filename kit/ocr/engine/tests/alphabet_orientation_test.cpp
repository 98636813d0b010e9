// The script-and-orientation step over the recurrent-network engine: the records written from
// the engine's candidates, and the environment's entry with and without an engine attached.
#include "fake_stages.h"
#include "image/image_file.h"
#include "orientation_engine.h"
#include "quneocr.h"
#include "segmentors.h"
#include "vek_alphabet_orientation.h"
#include "vek_env.h"
#include "vek_stage_defaults.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <fstream>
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
        const int status = vek_recognize_alphabet_and_orientation(env, untouched.data(), 2);
        EXPECT_NE(status, 0);
        if (stop_at == count.calls) {
            EXPECT_EQ(status, -1); // the engine's last report
        }
        EXPECT_EQ(answer.calls, stop_at) << "the step went on after the stop";
        EXPECT_EQ(untouched[0].alphabet, 77);
        EXPECT_EQ(env->alphabet, 1);
    }
    ASSERT_EQ(vekD_set_status_report(env, nullptr, nullptr), 0);
    vekD_destroy_vek(env);
    vekE_logger_destroy(logger);
    fs::remove_all(dir);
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
