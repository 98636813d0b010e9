// The C interface refuses what it cannot read safely: malformed records, handles that are
// destroyed, foreign or of another kind, label arrays of another picture, degenerate corners and
// output records of the wrong size. Under the sanitizers any stray access fails the test.
#include "photographed_pages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct BadRecord {
    const char* what;
    ImageCApi record;
};

std::vector<BadRecord> bad_records(unsigned char* pixels)
{
    return {
        {"no pixels", {16, 16, 0, 0, 1, 0, nullptr}},
        {"zero width", {0, 16, 0, 0, 1, 0, pixels}},
        {"negative height", {16, -3, 0, 0, 1, 0, pixels}},
        {"size past 32 bits", {70000, 70000, 0, 0, 1, 0, pixels}},
        {"RGB row past 32 bits", {INT_MAX / 2, 2, 0, 0, 3, 0, pixels}},
        {"four-band row past 32 bits", {INT_MAX / 3, 1, 0, 0, 4, 0, pixels}},
        {"bitonal size past 32 bits", {INT_MAX, 300, 0, 0, 1, 1, pixels}},
    };
}

TEST(Interface, MalformedRecordsAreRefusedByEveryFunction)
{
    unsigned char pixels[64] = {};
    void* calculator = create_blob_calculator();
    void* lsd = lsd_create();
    void* engine = create_corner_search_enginee(6);
    void* corrector = corrector_create();
    void* evaluator = create_image_quality_evaluator();
    for (const BadRecord& bad : bad_records(pixels)) {
        SCOPED_TRACE(bad.what);
        EXPECT_EQ(perform_blob_formulation(calculator, &bad.record), 0u);
        EXPECT_EQ(obtain_runs_image(calculator, &bad.record), nullptr);
        int label = -7;
        calculate_label_image(calculator, &bad.record, &label, 0);
        EXPECT_EQ(label, -7);
        int count = 5;
        EXPECT_EQ(search_for_line_segments(lsd, &bad.record, &count), nullptr);
        EXPECT_EQ(count, 0);
        ControlPointCorners corners{};
        EXPECT_EQ(perform_corner_searching(engine, &bad.record, &corners), -1);
        EXPECT_EQ(run_edge_searching(corrector, &bad.record), 3);
        EXPECT_EQ(run_projective_correction(corrector, &bad.record), 3);
        EXPECT_LT(evaluate_image_quality(evaluator, &bad.record), 0.0);
        ImageCApi good{4, 4, 0, 0, 1, 0, pixels};
        const ControlPointCorners square{{0, 3, 3, 0}, {0, 0, 3, 3}};
        EXPECT_EQ(perform_projective_correction(&square, &bad.record, &good), -1);
        EXPECT_EQ(perform_projective_correction(&square, &good, const_cast<ImageCApi*>(&bad.record)), -1);
    }
    EXPECT_EQ(perform_blob_formulation(calculator, nullptr), 0u);
    EXPECT_EQ(perform_corner_searching(engine, nullptr, nullptr), -1);
    delete_blob_calculator(calculator);
    destroy_lsd(lsd);
    destroy_corner_search_enginee(engine);
    destroy_corrector(corrector);
    destroy_image_quality_evaluator(evaluator);
}

TEST(Interface, DestroyedForeignAndWrongKindHandlesAreRefused)
{
    std::vector<unsigned char> grey(32 * 32, 255);
    grey[5 * 32 + 5] = 0;
    ImageCApi record{32, 32, 0, 0, 1, 0, grey.data()};
    int foreign = 0;
    void* calculator = create_blob_calculator();
    void* lsd = lsd_create();
    void* engine = create_corner_search_enginee(6);
    void* evaluator = create_image_quality_evaluator();
    void* corrector = corrector_create();
    ASSERT_EQ(perform_blob_formulation(calculator, &record), 1u);

    // Another kind's handle, or memory that is no handle at all.
    for (void* wrong : {lsd, engine, static_cast<void*>(&foreign)}) {
        EXPECT_EQ(perform_blob_formulation(wrong, &record), 0u);
        int count = 3;
        EXPECT_EQ(search_for_line_segments(wrong == lsd ? calculator : wrong, &record, &count), nullptr);
        ControlPointCorners corners{};
        EXPECT_EQ(perform_corner_searching(wrong == engine ? evaluator : wrong, &record, &corners), -1);
        EXPECT_LT(evaluate_image_quality(wrong == lsd ? corrector : wrong, &record), 0.0);
        EXPECT_EQ(run_edge_searching(wrong == engine ? calculator : wrong, &record), 3);
    }
    // Destroying with the wrong function leaves the object alone.
    destroy_lsd(calculator);
    EXPECT_EQ(perform_blob_formulation(calculator, &record), 1u);

    delete_blob_calculator(calculator);
    destroy_lsd(lsd);
    destroy_corner_search_enginee(engine);
    destroy_image_quality_evaluator(evaluator);
    destroy_corrector(corrector);
    // Destroyed handles: no use after free, no second free.
    EXPECT_EQ(perform_blob_formulation(calculator, &record), 0u);
    int count = 3;
    EXPECT_EQ(search_for_line_segments(lsd, &record, &count), nullptr);
    ControlPointCorners corners{};
    EXPECT_EQ(perform_corner_searching(engine, &record, &corners), -1);
    EXPECT_LT(evaluate_image_quality(evaluator, &record), 0.0);
    EXPECT_EQ(run_edge_searching(corrector, &record), 3);
    int dpi = 0;
    estimate_spatial_resolution(corrector, &record, &dpi);
    EXPECT_EQ(dpi, 0);
    delete_blob_calculator(calculator);
    destroy_lsd(lsd);
    destroy_corner_search_enginee(engine);
    destroy_image_quality_evaluator(evaluator);
    destroy_corrector(corrector);
}

// The label array is sized for the picture that was formulated; another picture's labels would
// be written past it.
TEST(Interface, LabelsOfAnotherPictureSizeAreRefused)
{
    std::vector<unsigned char> small(8 * 8, 0), large(64 * 64, 0);
    ImageCApi small_record{8, 8, 0, 0, 1, 0, small.data()}, large_record{64, 64, 0, 0, 1, 0, large.data()};
    void* calculator = create_blob_calculator();
    ASSERT_EQ(perform_blob_formulation(calculator, &small_record), 1u);
    std::vector<int> labels(8 * 8 + 1, -1);
    calculate_label_image(calculator, &large_record, labels.data(), 0);
    EXPECT_EQ(labels[0], -1);
    EXPECT_EQ(labels[64], -1);
    calculate_label_image(calculator, &small_record, labels.data(), 0);
    EXPECT_EQ(labels[0], 1);
    EXPECT_EQ(labels[64], -1);
    // A second formulation replaces the first one's blobs.
    std::vector<unsigned char> two(8 * 8, 255);
    two[0] = two[63] = 0;
    ImageCApi two_record{8, 8, 0, 0, 1, 0, two.data()};
    EXPECT_EQ(perform_blob_formulation(calculator, &two_record), 2u);
    calculate_label_image(calculator, &two_record, labels.data(), 0);
    EXPECT_EQ(labels[0], 1);
    EXPECT_EQ(labels[1], 0);
    EXPECT_EQ(labels[63], 2);
    delete_blob_calculator(calculator);
}

// Four samples a pixel pass the record check but have no rows for the module to read: every
// function refuses them instead of reading through a null row.
TEST(Interface, FourSamplePicturesAreRefusedWithoutReadingThem)
{
    std::vector<unsigned char> pixels(64 * 48 * 4, 200);
    ImageCApi four{64, 48, 0, 0, 4, 0, pixels.data()};
    void* calculator = create_blob_calculator();
    EXPECT_EQ(perform_blob_formulation(calculator, &four), 0u);
    delete_blob_calculator(calculator);
    void* engine = create_corner_search_enginee(6);
    ControlPointCorners corners{};
    EXPECT_EQ(perform_corner_searching(engine, &four, &corners), -1);
    destroy_corner_search_enginee(engine);
    void* evaluator = create_image_quality_evaluator();
    EXPECT_LT(evaluate_image_quality(evaluator, &four), 0.0);
    destroy_image_quality_evaluator(evaluator);
    void* corrector = corrector_create();
    EXPECT_EQ(run_projective_correction(corrector, &four), 0);
    std::vector<unsigned char> out(64 * 48 * 4, 7);
    ImageCApi output{64, 48, 0, 0, 4, 0, out.data()};
    obtain_binarized_corrected_image(corrector, &four, &output);
    destroy_corrector(corrector);
    for (unsigned char v : out)
        ASSERT_EQ(v, 7);
}

TEST(Interface, LineSegmentsNeedAGreyPicture)
{
    std::vector<unsigned char> bits(4 * 40, 0);
    ImageCApi bitonal{40, 40, 0, 0, 1, 1, bits.data()};
    std::vector<unsigned char> rgb(40 * 40 * 3, 128);
    ImageCApi colour{40, 40, 0, 0, 3, 0, rgb.data()};
    void* lsd = lsd_create();
    int count = 9;
    EXPECT_EQ(search_for_line_segments(lsd, &bitonal, &count), nullptr);
    EXPECT_EQ(count, 0);
    count = 9;
    EXPECT_EQ(search_for_line_segments(lsd, &colour, &count), nullptr);
    EXPECT_EQ(count, 0);
    destroy_lsd(lsd);
    clean_lines(nullptr);
}

TEST(Interface, WarpRefusesDegenerateCornersAndMismatchedOutput)
{
    cv::Mat grey(60, 80, CV_8UC1, cv::Scalar(200));
    ImageCApi input = imp_test::record_of(grey);
    std::vector<unsigned char> out(50 * 40, 7);
    ImageCApi output{50, 40, 0, 0, 1, 0, out.data()};
    const ControlPointCorners collinear{{10, 20, 30, 40}, {10, 20, 30, 40}};
    const ControlPointCorners point{{5, 5, 5, 5}, {9, 9, 9, 9}};
    const ControlPointCorners page{{10, 59, 59, 10}, {10, 10, 49, 49}};
    EXPECT_EQ(perform_projective_correction(&collinear, &input, &output), -1);
    EXPECT_EQ(perform_projective_correction(&point, &input, &output), -1);
    int w = 0, h = 0;
    ASSERT_EQ(obtain_output_image_dimension(&page, &w, &h), 0);
    // The output record must have the page's size and the input's pixel type.
    ImageCApi wrong_size{w + 1, h, 0, 0, 1, 0, out.data()};
    EXPECT_EQ(perform_projective_correction(&page, &input, &wrong_size), -1);
    std::vector<unsigned char> rgb(size_t(w * h * 3));
    ImageCApi wrong_type{w, h, 0, 0, 3, 0, rgb.data()};
    EXPECT_EQ(perform_projective_correction(&page, &input, &wrong_type), -1);
    for (unsigned char v : out)
        ASSERT_EQ(v, 7);
    ImageCApi right{w, h, 0, 0, 1, 0, out.data()};
    ASSERT_LE(w * h, 50 * 40);
    EXPECT_EQ(perform_projective_correction(&page, &input, &right), 0);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(obtain_output_image_dimension(nullptr, &w, &h), -1);
}

TEST(Interface, VersionTextsAreSet)
{
    EXPECT_EQ(std::string(zelkimp_get_version_number()).rfind("version of library: ", 0), 0u);
    EXPECT_EQ(std::string(zelkimp_get_branch_name()).rfind("git branch: ", 0), 0u);
    const std::string sha = zelkimp_get_sha();
    ASSERT_EQ(sha.rfind("git sha: ", 0), 0u);
    EXPECT_EQ(sha.size(), std::strlen("git sha: ") + 40);
    EXPECT_EQ(sha.find_first_not_of("0123456789abcdef", std::strlen("git sha: ")), std::string::npos);
}

} // namespace
