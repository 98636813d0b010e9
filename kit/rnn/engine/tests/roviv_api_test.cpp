// The flat roviv_ interface over the tiny model: creation and cloning, reads with and without a
// region, the walkers and getters, and the table of refusals.
#include "roviv.h"
#include "roviv_text.h"
#include "tiny_model.h"

#include <gtest/gtest.h>

#include "lexicon.h"
#include "single_line_segmentor.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <fstream>
#include <utility>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace
{

struct Bits {
    int width, height, row_bytes;
    std::vector<uint8_t> bytes;
};

Bits bits_of(const common::BasicImage& image)
{
    return Bits { image.width(), image.height(), (image.width() + 7) / 8, tiny::packed_rows(image) };
}

using roviv_test::text_of;

class RovivApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path()
            / ("qune-roviv-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        files = tiny::write_model(folder, "tiny");
        folder_text = folder.string();
        paths[0] = folder_text.c_str();
        model = files.model.string();
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    tiny::Files files;
    std::string folder_text, model;
    const char* paths[1] = {};
};

TEST_F(RovivApi, CreatesReadsALineAndWalksTheResult)
{
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr), 0)
        << roviv_get_last_error(engine);
    EXPECT_STREQ(roviv_get_last_error(engine), "");
    roviv_ocr_result* result = roviv_create_ocr_result();
    Bits line = bits_of(tiny::bars_line(3));
    ASSERT_EQ(roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                  300, 300, nullptr, nullptr, nullptr, 0, 100),
        0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    // A line given no paper of the caller's reads as any line does.
    roviv_ocr_result* onPaper = roviv_create_ocr_result();
    ASSERT_EQ(roviv_read_one_line_on_paper(engine, onPaper, line.bytes.data(), nullptr, line.width, line.height,
                  line.row_bytes, 300, 300, 0, 0),
        0)
        << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(onPaper), L"\u00C9\u00C9\u00C9");
    roviv_delete_ocr_result(onPaper);
    EXPECT_EQ(roviv_get_first_page(result), 0);
    EXPECT_EQ(roviv_get_next_page(result, 0), -1);
    EXPECT_EQ(roviv_get_first_line(result, -1), -1);
    const int zone = roviv_get_first_text_zone(result, 0);
    const int l = roviv_get_first_line(result, zone);
    EXPECT_EQ(roviv_get_next_alternate_line(result, l), -1);
    const int b = roviv_get_first_blob(result, roviv_get_first_word(result, l));
    roviv_box box {};
    ASSERT_EQ(roviv_get_bbox_blob(result, b, &box), 0);
    // The first bar covers columns 20..31 of the line.
    EXPECT_LE(box.left, 20);
    EXPECT_GE(box.right, 32);
    double p = -1;
    EXPECT_EQ(roviv_get_blob_local_proba(result, b, &p), 0);
    EXPECT_GT(p, 0.5);
    EXPECT_LE(p, 1.0);
    EXPECT_EQ(roviv_get_blob_font_name(result, b, nullptr, 0), 5);

    // The same line inside a region of a wider picture: boxes come back in picture pixels.
    common::BasicImage wide(
        common::ImageSize { line.width + 100, line.height + 40 }, common::IMAGE_TYPE_BINARY, 300, 300);
    const auto bars = tiny::bars_line(3);
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x)
            wide.set_pixel(x + 100, y + 40, bars.get_pixel(x, y));
    Bits page = bits_of(wide);
    const roviv_box region { 100, double(100 + line.width), 40, double(40 + line.height) };
    ASSERT_EQ(roviv_read_one_line(engine, result, page.bytes.data(), nullptr, page.width, page.height, page.row_bytes,
                  300, 300, &region, nullptr, nullptr, 0, 100),
        0);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    const int l2 = roviv_get_first_line(result, roviv_get_first_text_zone(result, 0));
    roviv_box shifted {};
    ASSERT_EQ(roviv_get_bbox_blob(result, roviv_get_first_blob(result, roviv_get_first_word(result, l2)), &shifted), 0);
    EXPECT_DOUBLE_EQ(shifted.left, box.left + 100);
    EXPECT_DOUBLE_EQ(shifted.top, box.top + 40);
    roviv_box page_box {};
    ASSERT_EQ(roviv_get_bbox_page(result, 0, &page_box), 0);
    EXPECT_DOUBLE_EQ(page_box.left, 0);
    EXPECT_DOUBLE_EQ(page_box.right, page.width);
    EXPECT_DOUBLE_EQ(page_box.bottom, page.height);

    roviv_engine* clone = nullptr;
    ASSERT_EQ(roviv_clone_engine(engine, &clone), 0);
    roviv_close(engine); // the clone lives on
    roviv_ocr_result* other = roviv_create_ocr_result();
    ASSERT_EQ(roviv_read_one_line(clone, other, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                  300, 300, nullptr, nullptr, nullptr, 0, 100),
        0);
    EXPECT_EQ(text_of(other), L"\u00C9\u00C9\u00C9");
    roviv_close(clone);
    // Results outlive their engines.
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    roviv_delete_ocr_result(other);
    roviv_delete_ocr_result(result);
}

// The label probabilities of the last line read alone: none before a read; after one, frames of the
// model's labels (the alphabet and the blank), each a distribution, whose best path is the line's
// reading; written only where the room holds them all.
TEST_F(RovivApi, TellsTheLastLineReadAlonesActivations)
{
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr), 0)
        << roviv_get_last_error(engine);
    int labels = -1;
    std::vector<wchar_t> alphabet(256, L'?');
    EXPECT_EQ(roviv_get_line_activations(engine, nullptr, 0, &labels, alphabet.data(), int(alphabet.size())), 0);
    EXPECT_EQ(roviv_get_line_activations(engine, nullptr, 0, nullptr, nullptr, 0), -10003);
    EXPECT_EQ(roviv_get_line_activations(engine, nullptr, 4, &labels, nullptr, 0), -10003);

    roviv_ocr_result* result = roviv_create_ocr_result();
    Bits line = bits_of(tiny::bars_line(3));
    ASSERT_EQ(roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                  300, 300, nullptr, nullptr, nullptr, 0, 100),
        0);
    const int count = roviv_get_line_activations(engine, nullptr, 0, &labels, alphabet.data(), int(alphabet.size()));
    ASSERT_GT(count, 0);
    const std::wstring letters(alphabet.data());
    ASSERT_EQ(size_t(labels), letters.size() + 1);
    ASSERT_EQ(count % labels, 0);
    std::vector<float> probs(size_t(count) - 1, -1.0f);
    EXPECT_EQ(roviv_get_line_activations(engine, probs.data(), int(probs.size()), &labels, nullptr, 0), count);
    EXPECT_EQ(probs.front(), -1.0f) << "room for all but one value: none written";
    probs.assign(size_t(count), -1.0f);
    ASSERT_EQ(roviv_get_line_activations(engine, probs.data(), count, &labels, nullptr, 0), count);
    std::wstring best;
    int previous = labels - 1;
    for (int t = 0; t < count / labels; ++t) {
        const float* frame = probs.data() + size_t(t) * size_t(labels);
        float sum = 0;
        for (int k = 0; k < labels; ++k)
            sum += frame[k];
        EXPECT_NEAR(sum, 1.0f, 1e-4f) << "frame " << t;
        const int k = int(std::max_element(frame, frame + labels) - frame);
        if (k != previous && k != labels - 1)
            best += letters[size_t(k)];
        previous = k;
    }
    EXPECT_EQ(best, text_of(result));
    roviv_delete_ocr_result(result);
    roviv_close(engine);
}

TEST_F(RovivApi, RefusalsTable)
{
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr), 0);
    roviv_ocr_result* result = roviv_create_ocr_result();
    roviv_ocr_result* empty = roviv_create_ocr_result();
    Bits line = bits_of(tiny::bars_line(3));
    ASSERT_EQ(roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                  300, 300, nullptr, nullptr, nullptr, 0, 100),
        0);
    const int blob = roviv_get_first_blob(result, roviv_get_first_word(result, roviv_get_first_line(result, 0)));
    ASSERT_GE(blob, 0);
    wchar_t buffer[64];
    uint8_t grey[64] = {};
    const roviv_box outside { 10, 5000, 0, 10 };
    struct Case {
        const char* what;
        int status, expected;
    };
    const std::vector<Case> cases {
        { "both pages null",
            roviv_read(engine, result, nullptr, nullptr, 8, 8, 1, 2, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "grey page of type 4",
            roviv_read(engine, result, nullptr, grey, 8, 8, 1, 4, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "negative width",
            roviv_read_one_line(engine, result, line.bytes.data(), nullptr, -5, line.height, line.row_bytes, 300, 300,
                nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "rows shorter than the width",
            roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, 1, 300, 300,
                nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "region outside the page",
            roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                300, 300, &outside, nullptr, nullptr, 0, 100),
            -10004 },
        { "no black-and-white line",
            roviv_read_one_line(engine, result, nullptr, grey, 8, 8, 1, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "negative rows of paper given",
            roviv_read_one_line_on_paper(engine, result, line.bytes.data(), nullptr, line.width, line.height,
                line.row_bytes, 300, 300, -1, 0),
            -10004 },
        { "page read without segmentor",
            roviv_read(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes, 7, 300, 300,
                nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "unreadable file", roviv_read_from_file(engine, result, "/nonexistent/page.png", nullptr, nullptr, 0, 100),
            -10004 },
        { "blob value capacity 0", roviv_get_blob_value(result, blob, buffer, 0), -10021 },
        { "blob value capacity 1", roviv_get_blob_value(result, blob, buffer, 1), -10021 },
        { "blob value capacity 2", roviv_get_blob_value(result, blob, buffer, 2), 0 },
        { "blob value null buffer", roviv_get_blob_value(result, blob, nullptr, 8), -10021 },
        { "blob value of no blob", roviv_get_blob_value(result, 9999, buffer, 8), -10004 },
        { "blob value, empty holder", roviv_get_blob_value(empty, 0, buffer, 8), -10004 },
        { "walker, empty holder", roviv_get_first_page(empty), -1 },
        { "walker, bad line", roviv_get_first_word(result, 12345), -1 },
        { "box, bad blob", roviv_get_bbox_blob(result, -7, nullptr), -10004 },
        { "default set in 4 bytes", roviv_get_default_character_set(engine, buffer, 4), -10021 },
        { "despeckle without segmentor", roviv_set_despeckle_parameters(engine, 1, 2), -10018 },
        { "vek resources without table", roviv_set_vek_ressources(engine, nullptr, nullptr, nullptr), -10000 },
        { "null handle read",
            roviv_read(nullptr, result, nullptr, nullptr, 8, 8, 1, 2, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004 },
        { "null out pointer", roviv_create_engine(nullptr, model.c_str(), paths, paths + 1, nullptr), -10003 },
        { "page alphabet 1 (Arabic)", roviv_set_page_alphabets(engine, std::vector<int> { 5, 1 }.data(), 2), -10003 },
        { "page alphabets, null list", roviv_set_page_alphabets(engine, nullptr, 1), -10003 },
        { "page alphabets, negative count", roviv_set_page_alphabets(engine, nullptr, -1), -10003 },
        { "page alphabets, null handle", roviv_set_page_alphabets(nullptr, nullptr, 0), -10003 },
        { "page alphabets, none", roviv_set_page_alphabets(engine, nullptr, 0), 0 },
        { "line regions, null list", roviv_set_line_regions(engine, nullptr, 1), -10003 },
        { "line regions, negative count", roviv_set_line_regions(engine, nullptr, -1), -10003 },
        { "line regions, null handle", roviv_set_line_regions(nullptr, nullptr, 0), -10003 },
        { "line regions, one without area",
            roviv_set_line_regions(engine, std::vector<roviv_box> { { 0, 8, 0, 8 }, { 4, 4, 0, 8 } }.data(), 2),
            -10003 },
        { "line regions, one", roviv_set_line_regions(engine, std::vector<roviv_box> { { 0, 8, 0, 8 } }.data(), 1), 0 },
        { "line regions, none", roviv_set_line_regions(engine, nullptr, 0), 0 },
        { "one-alphabet words 2", roviv_set_one_alphabet_words(engine, 2), -10003 },
        { "one-alphabet words, null handle", roviv_set_one_alphabet_words(nullptr, 1), -10003 },
        { "one-alphabet words on", roviv_set_one_alphabet_words(engine, 1), 0 },
        { "one-alphabet words off", roviv_set_one_alphabet_words(engine, 0), 0 },
        { "camera lines 3", roviv_set_camera_lines(engine, 3), -10003 },
        { "camera lines -1", roviv_set_camera_lines(engine, -1), -10003 },
        { "camera lines, null handle", roviv_set_camera_lines(nullptr, 1), -10003 },
        { "camera lines, a scan's faint letters", roviv_set_camera_lines(engine, 2), 0 },
        { "camera lines, a camera's capture", roviv_set_camera_lines(engine, 1), 0 },
        { "camera lines off", roviv_set_camera_lines(engine, 0), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // The default set is the alphabet's characters without the placeholder (the character set
    // keeps no space): E, I, É and the zero.
    EXPECT_EQ(roviv_get_default_character_set(engine, buffer, 16), 0);
    EXPECT_EQ(std::wstring(buffer), std::wstring(L"EI\u00C9"));
    EXPECT_EQ(roviv_get_default_character_set(engine, buffer, 15), -10021);
    EXPECT_STREQ(roviv_get_last_error(engine), "get_default_character_set: need buffer size of at least 16 bytes");
    // A failure stays the last error after a later success.
    EXPECT_EQ(roviv_set_languages(engine, nullptr, 0), 0);
    EXPECT_STREQ(roviv_get_last_error(engine), "get_default_character_set: need buffer size of at least 16 bytes");
    roviv_delete_ocr_result(empty);
    roviv_delete_ocr_result(result);
    roviv_close(engine);
}

TEST_F(RovivApi, FailedCreationHandsOutAHandleThatOnlyTellsAndCloses)
{
    for (const std::string& bad :
        { std::string("absent.xml"), std::string(""), folder.string() + "/tiny_net.prototxt" }) {
        roviv_engine* engine = nullptr;
        const int status = roviv_create_engine(&engine, bad.c_str(), paths, paths + 1, nullptr);
        EXPECT_NE(status, 0) << bad;
        ASSERT_NE(engine, nullptr) << bad;
        EXPECT_STRNE(roviv_get_last_error(engine), "") << bad;
        roviv_engine* clone = engine; // overwritten with null
        EXPECT_EQ(roviv_clone_engine(engine, &clone), -10003);
        EXPECT_EQ(clone, nullptr);
        roviv_ocr_result* result = roviv_create_ocr_result();
        uint8_t bits[8] = {};
        EXPECT_EQ(
            roviv_read_one_line(engine, result, bits, nullptr, 8, 8, 1, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004);
        EXPECT_EQ(roviv_get_first_page(result), -1);
        roviv_delete_ocr_result(result);
        roviv_close(engine);
    }
}

TEST_F(RovivApi, SharedResourcesManagerHolder)
{
    roviv_ressources_manager* manager = roviv_create_ressources_manager();
    roviv_engine *first = nullptr, *second = nullptr;
    EXPECT_EQ(roviv_create_engine(&first, model.c_str(), paths, paths + 1, manager), 0);
    EXPECT_EQ(roviv_create_engine(&second, model.c_str(), paths, paths + 1, manager), 0);
    roviv_delete_ressources_manager(manager);
    roviv_ocr_result* result = roviv_create_ocr_result();
    Bits line = bits_of(tiny::bars_line(2));
    EXPECT_EQ(roviv_read_one_line(second, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
                  300, 300, nullptr, nullptr, nullptr, 0, 100),
        0);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9");
    roviv_delete_ocr_result(result);
    roviv_close(first);
    roviv_close(second);
}

} // namespace

namespace
{

bool in_dictionary_first_word(roviv_ocr_result* r)
{
    const int line = roviv_get_first_line(r, roviv_get_first_text_zone(r, roviv_get_first_page(r)));
    return roviv_is_word_in_dictionary(r, roviv_get_first_word(r, line)) == 1;
}

int read_bars(roviv_engine* engine, roviv_ocr_result* result, int bars)
{
    Bits line = bits_of(tiny::bars_line(bars));
    return roviv_read_one_line(engine, result, line.bytes.data(), nullptr, line.width, line.height, line.row_bytes,
        300, 300, nullptr, nullptr, nullptr, 0, 100);
}

} // namespace

// A language given a lexicon file reads through the lexicon beam: the word is marked as in the
// dictionary; without languages the line is read along the best path again.
TEST_F(RovivApi, LexiconFileOfALanguageTurnsTheBeamOn)
{
    constexpr int kFrench = 3, kGerman = 2;
    const fs::path words = folder / "words.txt";
    std::ofstream(words.string()) << "\xC3\x89\xC3\x89\xC3\x89\n"; // ÉÉÉ
    const fs::path lexicon = folder / "frn.zlex", info = folder / "frn.info";
    std::ofstream(info.string()) << "test lexicon *3*\n";
    ASSERT_EQ(lex_build(words.c_str(), lexicon.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1) << lex_getLastError();
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr), 0);
    roviv_ocr_result* result = roviv_create_ocr_result();

    ASSERT_EQ(read_bars(engine, result, 3), 0);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    EXPECT_FALSE(in_dictionary_first_word(result)) << "best path";

    struct Refusal {
        const char* what;
        std::function<int()> call;
        const char* told;
    };
    const int french[] = { kFrench }, german[] = { kGerman };
    const std::vector<Refusal> refusals {
        { "a language without lexicon file", [&] { return roviv_set_languages(engine, german, 1); },
            "not supported by this engine: GERMAN" },
        { "an empty lexicon path", [&] { return roviv_set_lexicon_file(engine, kFrench, ""); }, "is empty" },
        { "no engine", [&] { return roviv_set_lexicon_file(nullptr, kFrench, lexicon.c_str()); }, nullptr },
        // A lexicon file that is not there is refused when the languages are set.
        { "an absent lexicon file",
            [&] {
                EXPECT_EQ(roviv_set_lexicon_file(engine, kGerman, (folder / "absent.zlex").c_str()), 0);
                return roviv_set_languages(engine, german, 1);
            },
            "absent.zlex" },
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.call(), -10003) << r.what;
        if (r.told) {
            EXPECT_NE(std::string(roviv_get_last_error(engine)).find(r.told), std::string::npos)
                << r.what << ": " << roviv_get_last_error(engine);
        }
    }

    ASSERT_EQ(roviv_set_lexicon_file(engine, kFrench, lexicon.c_str()), 0);
    ASSERT_EQ(roviv_set_languages(engine, french, 1), 0) << roviv_get_last_error(engine);
    EXPECT_EQ(roviv_get_nb_languages(engine), 1);
    ASSERT_EQ(read_bars(engine, result, 3), 0);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    EXPECT_TRUE(in_dictionary_first_word(result)) << "beam through the lexicon";
    // A word the lexicon lacks is read as it shows, outside the dictionary.
    ASSERT_EQ(read_bars(engine, result, 5), 0);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9\u00C9\u00C9");
    EXPECT_FALSE(in_dictionary_first_word(result));
    // Clones keep the lexicons.
    roviv_engine* clone = nullptr;
    ASSERT_EQ(roviv_clone_engine(engine, &clone), 0);
    ASSERT_EQ(read_bars(clone, result, 3), 0);
    EXPECT_TRUE(in_dictionary_first_word(result));
    ASSERT_EQ(roviv_set_languages(engine, nullptr, 0), 0);
    ASSERT_EQ(read_bars(engine, result, 3), 0);
    EXPECT_FALSE(in_dictionary_first_word(result)) << "best path again";
    roviv_close(clone);
    roviv_delete_ocr_result(result);
    roviv_close(engine);
}

// The marks settled after a line's reading ask the languages' lexicons for whole words: a word is
// known as it is spelled (its accents too), a word's beginning or a longer word is not, and with no
// languages set (or no engine, no word) none is.
TEST_F(RovivApi, AWordIsKnownWhereALexiconOfTheLanguagesHoldsIt)
{
    constexpr int kSpanish = 4;
    const fs::path words = folder / "words.txt";
    std::ofstream(words.string()) << "cap\xC3\xADtulo\nl\xC3\xADnea\nlinea\n"; // capítulo línea linea
    const fs::path lexicon = folder / "spa.zlex", info = folder / "spa.info";
    std::ofstream(info.string()) << "test lexicon *4*\n";
    ASSERT_EQ(lex_build(words.c_str(), lexicon.c_str(), info.c_str(), 1, 0, nullptr, nullptr), 1) << lex_getLastError();
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr), 0);
    EXPECT_EQ(roviv_knows_word(engine, L"l\u00EDnea"), 0) << "no languages set";
    ASSERT_EQ(roviv_set_lexicon_file(engine, kSpanish, lexicon.c_str()), 0);
    const int spanish[] = { kSpanish };
    ASSERT_EQ(roviv_set_languages(engine, spanish, 1), 0) << roviv_get_last_error(engine);
    struct Case {
        const wchar_t* word;
        int known;
    };
    const std::vector<Case> cases = {
        { L"cap\u00EDtulo", 1 },
        { L"capitulo", 0 },   // the lexicon holds it only with its accent
        { L"l\u00EDnea", 1 }, // both spellings held
        { L"linea", 1 },
        { L"cap\u00EDt", 0 },         // a word's beginning
        { L"cap\u00EDtulos", 0 },     // longer than a held word
        { L"", 0 },
        { L"l\U0001D400nea", 0 }, // a character beyond the lexicon's units
    };
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(roviv_knows_word(engine, cases[k].word), cases[k].known) << "case " << k;
    EXPECT_LT(roviv_knows_word(nullptr, L"linea"), 0);
    EXPECT_LT(roviv_knows_word(engine, nullptr), 0);
    ASSERT_EQ(roviv_set_languages(engine, nullptr, 0), 0);
    EXPECT_EQ(roviv_knows_word(engine, L"linea"), 0) << "languages cleared";
    roviv_close(engine);
}

// Network files enciphered with rnncipher read with the key set through roviv_, and are refused
// with a clear error (that never tells the key) with a wrong key or with none.
TEST_F(RovivApi, ModelEncipheredWithTheToolNeedsItsKey)
{
    const std::string key = "k3y-of-16-chars!", iv = "iv..of.16.chars.";
    const fs::path key_file = folder / "model.key";
    std::ofstream(key_file.string()) << key << "\n" << iv << "\n";
    // The description as binary parameters, then both files through the tool.
    caffe::NetParameter description;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(tiny::net_text(int(tiny::kAlphabet.size()) + 1),
        &description));
    caffe::WriteProtoToBinaryFile(description, (folder / "tiny_net.proto").string());
    for (const auto& [in, out] : { std::pair<const char*, const char*> { "tiny_net.proto", "tiny_net.bin" },
             { "tiny.caffemodel", "tiny_weights.bin" } }) {
        const std::string command = std::string(RNNCIPHER_TOOL) + " --key-file " + key_file.string() + " encipher "
            + (folder / in).string() + " " + (folder / out).string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto keyed = tiny::write_model(folder, "keyed", [](auto& s) {
        s.net_file_name = "tiny_net.bin";
        s.weights_file_name = "tiny_weights.bin";
    });
    const std::string keyed_model = keyed.model.string();
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };

    struct Case {
        const char* what;
        const char* key;
        const char* iv;
        int status;
        const char* told;
    };
    const std::vector<Case> cases {
        { "no key set", nullptr, nullptr, -10003, "no model key is set" },
        { "wrong key", "a wrong key 1234", iv.c_str(), -10003, "does not decipher with the model key" },
        { "wrong vector", key.c_str(), "a wrong iv 12345", -10003, nullptr },
        { "right key", key.c_str(), iv.c_str(), 0, nullptr },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(roviv_set_model_cipher_key(c.key ? bytes(c.key) : nullptr, c.iv ? bytes(c.iv) : nullptr), 0);
        roviv_engine* engine = nullptr;
        EXPECT_EQ(roviv_create_engine(&engine, keyed_model.c_str(), paths, paths + 1, nullptr), c.status) << c.what;
        const std::string told = roviv_get_last_error(engine);
        if (c.told) {
            EXPECT_NE(told.find(c.told), std::string::npos) << c.what << ": " << told;
        }
        EXPECT_EQ(told.find(key), std::string::npos) << c.what;
        EXPECT_EQ(told.find(iv), std::string::npos) << c.what;
        if (c.status == 0) {
            roviv_ocr_result* result = roviv_create_ocr_result();
            ASSERT_EQ(read_bars(engine, result, 2), 0) << roviv_get_last_error(engine);
            EXPECT_EQ(text_of(result), L"\u00C9\u00C9");
            roviv_delete_ocr_result(result);
        }
        roviv_close(engine);
    }
    // Key and vector go together; both null unsets them.
    EXPECT_EQ(roviv_set_model_cipher_key(bytes(key), nullptr), -10018);
    EXPECT_EQ(roviv_set_model_cipher_key(nullptr, nullptr), 0);
    roviv_engine* engine = nullptr;
    EXPECT_EQ(roviv_create_engine(&engine, keyed_model.c_str(), paths, paths + 1, nullptr), -10003);
    roviv_close(engine);
}

// A model document whose root holds no object (in either form): creation fails with the
// loader's code and text, never reaches an engine's init, and the handle only tells and closes.
TEST_F(RovivApi, AModelWithAnEmptyRootIsRefusedBeforeAnyInit)
{
    std::ifstream in(files.model.string(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(xml.find("<classNames>"), std::string::npos);
    const std::pair<const char*, std::string> documents[] = {
        { "empty.xml",
            xml.substr(0, xml.find("<classNames>"))
                + "<classNames>\n\t\t\t<first></first>\n\t\t\t<second></second>\n\t\t</classNames>\n"
                  "\t</ocr_engine>\n</zelk_serialization>" },
        { "empty.bin", std::string(4, '\0') },
    };
    for (const auto& [name, bytes] : documents) {
        SCOPED_TRACE(name);
        const fs::path path = folder / name;
        std::ofstream(path.string(), std::ios::binary) << bytes;
        roviv_engine* engine = nullptr;
        EXPECT_EQ(roviv_create_engine(&engine, path.c_str(), paths, paths + 1, nullptr), -15002);
        ASSERT_NE(engine, nullptr);
        EXPECT_NE(std::string(roviv_get_last_error(engine)).find("no object at its root"), std::string::npos)
            << roviv_get_last_error(engine);
        roviv_ocr_result* result = roviv_create_ocr_result();
        uint8_t bits[8] = {};
        EXPECT_EQ(
            roviv_read_one_line(engine, result, bits, nullptr, 8, 8, 1, 300, 300, nullptr, nullptr, nullptr, 0, 100),
            -10004);
        EXPECT_STREQ(roviv_get_last_error(engine), "this handle holds no engine");
        roviv_delete_ocr_result(result);
        roviv_close(engine);
    }
}

namespace
{

// Answers the progress callback, asking to stop at its `stop_at`-th call (never when 0).
struct StopAt {
    int stop_at = 0;
    int calls = 0;
    bool in_range = true;
    int start = 0, end = 0;
    static int call(void* user, int phase, int current, int end)
    {
        auto* self = static_cast<StopAt*>(user);
        ++self->calls;
        self->in_range = self->in_range && phase == 1 && current >= self->start && current <= end && end == self->end;
        return self->stop_at != 0 && self->calls >= self->stop_at ? -1 : 0;
    }
};

} // namespace

// A stop asked through the progress callback of a page read, at any of its reports, ends the
// read there with the read status and the cancellation as the last error; a callback that never
// stops reads the page, and the handle reads on after a stop.
TEST_F(RovivApi, AStopAskedThroughTheProgressCallbackEndsTheRead)
{
    const auto segmented = tiny::write_model(
        folder, "seg", [](ocr::DUVIZAZivezo& s) { s.segmentor.reset(new ocr::SingleLineSegmentor()); });
    const std::string seg_model = segmented.model.string();
    roviv_engine* engine = nullptr;
    ASSERT_EQ(roviv_create_engine(&engine, seg_model.c_str(), paths, paths + 1, nullptr), 0)
        << roviv_get_last_error(engine);
    const common::BasicImage picture = tiny::bars_line(3);
    Bits page = bits_of(picture);
    // The grey page beside the black-and-white one: the read needs no binarization of its own.
    std::vector<uint8_t> grey(size_t(page.width) * size_t(page.height));
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            grey[size_t(y) * size_t(page.width) + size_t(x)] = picture.get_pixel(x, y) ? 0 : 255;
    auto read = [&](StopAt& answer, roviv_ocr_result* result) {
        answer.start = 20, answer.end = 70;
        return roviv_read(engine, result, page.bytes.data(), grey.data(), page.width, page.height, page.row_bytes, 2,
            300, 300, nullptr, &StopAt::call, &answer, 20, 70);
    };
    roviv_ocr_result* result = roviv_create_ocr_result();
    StopAt never;
    ASSERT_EQ(read(never, result), 0) << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    EXPECT_TRUE(never.in_range);
    ASSERT_GE(never.calls, 3);
    const int reports = never.calls;
    for (int stop_at : { 1, 2, reports - 1, reports }) {
        SCOPED_TRACE("stop at report " + std::to_string(stop_at) + " of " + std::to_string(reports));
        StopAt answer;
        answer.stop_at = stop_at;
        roviv_ocr_result* stopped = roviv_create_ocr_result();
        EXPECT_EQ(read(answer, stopped), -10004);
        EXPECT_STREQ(roviv_get_last_error(engine), "Processing has been canceled");
        EXPECT_EQ(answer.calls, stop_at) << "the work went on after the stop";
        EXPECT_EQ(roviv_get_first_page(stopped), -1) << "a stopped read hands out no result";
        roviv_delete_ocr_result(stopped);
    }
    StopAt again;
    ASSERT_EQ(read(again, result), 0) << roviv_get_last_error(engine);
    EXPECT_EQ(text_of(result), L"\u00C9\u00C9\u00C9");
    roviv_delete_ocr_result(result);
    roviv_close(engine);
}
