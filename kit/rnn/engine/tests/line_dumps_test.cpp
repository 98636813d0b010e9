// The whole-line blob and the activation dumps.
#include "line_dumps.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace
{

std::string slurp(const fs::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LineDumps, WholeLinesJoinOneTextZoneInOrder)
{
    ocr::BasicOCRResult result;
    const common::BasicImage line(common::ImageSize { 40, 10 }, common::IMAGE_TYPE_BINARY, 300, 300);
    ocr::push_line_result_in_ocr_result_only_one_blob(result, L"first line", line, false);
    ocr::push_line_result_in_ocr_result_only_one_blob(result, L"second", line, true);
    const auto zone = result.get_first_text_zone(result.get_first_page());
    ASSERT_FALSE(zone.is_null());
    const auto first = result.get_first_line(zone);
    const auto second = result.get_next_line(first);
    ASSERT_FALSE(second.is_null());
    EXPECT_TRUE(result.get_next_line(second).is_null());
    EXPECT_EQ(result.get_value(first), L"first line");
    EXPECT_EQ(result.get_value(second), L"second");
    const auto blob = result.get_first_blob(result.get_first_word(first));
    EXPECT_EQ(result.get_point_size(blob), 120);
    EXPECT_EQ(result.get_coordinates(blob).right(), 40);
}

TEST(LineDumps, ActivationTableKeepsLabelsAboveFivePercent)
{
    const fs::path file = fs::temp_directory_path() / ("qune-dump-" + std::to_string(getpid()) + ".csv");
    // Labels: a, b, blank. b never exceeds 0.05: a stored 0.05 is not printed (compared as the
    // single-precision value it is, not as its double widening, which lies just above).
    const std::vector<std::vector<float>> table { { 0.9f, 0.05f, 0.05f }, { 0.01f, 0.04f, 0.95f } };
    ocr::print_all_activations_csv_format(table, L"ab", file);
    EXPECT_EQ(slurp(file), "\"a\";0.9;;\n\"\";;0.95;\n");
    fs::remove(file);
}

TEST(LineDumps, LabelSequenceDumpWritesPictureSummaryAndTable)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-dump-seq-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Frames: a a blank(best a) blank blank(best space); labels a, space, blank.
    const std::vector<float> m { 0.8f, 0.1f, 0.1f, 0.7f, 0.1f, 0.2f, 0.4f, 0.1f, 0.3f, 0.0f, 0.0f, 1.0f, 0.1f, 0.5f,
        0.4f };
    const auto matrix = ocr::ActivationMatrix::from_count(m.data(), int64_t(m.size()), 3);
    const std::vector<ocr::LabelAndDico> path { { 0, false }, { 0, false }, { -1, false }, { -1, false },
        { 1, false } };
    const common::BasicImage image(common::ImageSize { 20, 12 }, common::IMAGE_TYPE_GREY, 300, 300);
    ocr::print_best_label_seq_activations(0, 2, matrix, path, L"a ", image, true, nullptr, dir / "seq.png");
    EXPECT_TRUE(fs::exists(dir / "seq.png"));
    EXPECT_EQ(
        slurp(dir / "seq.txt"), "image width = 20\nnb activations = 5\noffset and stride = 0 2\na: 0.63\n : 0.50\n");
    EXPECT_FALSE(slurp(dir / "seq.csv").empty());
    const std::vector<ocr::LabelAndDico> none(3, ocr::LabelAndDico { -1, false });
    ocr::print_best_label_seq_activations(0, 2, matrix, none, L"a ", image, true, nullptr, dir / "none.png");
    EXPECT_EQ(slurp(dir / "none.txt"), "image width = 20\nnb activations = 3\noffset and stride = 0 2\n");
    fs::remove_all(dir);
}

} // namespace
