// Random records through the corner search, the warp of what it finds, the corrector's pipeline
// and the quality rating.
#include "fuzz_records.h"

#include <cstdlib>

namespace {

// The corrector's run codes: 0 to 3, or a failed corner check (-3 outside the picture, -4 too
// small, -5 not convex or too sharp, -6 straightened page too small).
constexpr int kLowestCornerCheckCode = -6;
constexpr int kHighestCornerCheckCode = -3;
constexpr int kHighestRunCode = 3;

bool corrector_code_known(int code)
{
    return (code >= 0 && code <= kHighestRunCode) || (code >= kLowestCornerCheckCode && code <= kHighestCornerCheckCode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 10;
    const bool within = data[1] & 1;
    data += 2;
    size -= 2;
    imp_fuzz::FuzzRecord r = imp_fuzz::make_record(data, size, 320, 240);
    if (!r.valid && r.pixels.empty())
        return 0;
    void* engine = create_corner_search_enginee(mode);
    if (within)
        set_corner_detection_within_image(engine);
    ControlPointCorners corners{};
    const int code = perform_corner_searching(engine, &r.record, &corners);
    destroy_corner_search_enginee(engine);
    if (code != 1 && code != -1 && code != -3 && code != -4 && code != -5)
        std::abort();
    if (code == 1) {
        int w = 0, h = 0;
        if (obtain_output_image_dimension(&corners, &w, &h) != 0)
            std::abort();
        if (w > 0 && h > 0 && int64_t(w) * h <= 4'000'000) {
            const int64_t row = imp_fuzz::row_bytes(r.record.bitonal ? 2 : (r.record.number_of_bands == 3 ? 1 : 0), w);
            std::vector<uint8_t> out(size_t(row * h));
            ImageCApi output{w, h, 0, 0, r.record.number_of_bands, r.record.bitonal, out.data()};
            perform_projective_correction(&corners, &r.record, &output);
        }
    }
    void* corrector = corrector_create();
    set_registration_method(corrector, mode & 1);
    const int result = run_projective_correction(corrector, &r.record);
    if (!corrector_code_known(result))
        std::abort();
    int w = 0, h = 0;
    obtain_corrected_img_dimension(corrector, &w, &h);
    if (r.valid && w > 0 && h > 0 && int64_t(w) * h <= 4'000'000) {
        const int64_t row = imp_fuzz::row_bytes(r.record.bitonal ? 2 : (r.record.number_of_bands == 3 ? 1 : 0), w);
        std::vector<uint8_t> out(size_t(row * h));
        ImageCApi output{w, h, 0, 0, r.record.number_of_bands, r.record.bitonal, out.data()};
        obtain_corrected_image(corrector, &output);
    }
    int dpi = 0;
    estimate_spatial_resolution(corrector, &r.record, &dpi);
    destroy_corrector(corrector);

    void* evaluator = create_image_quality_evaluator();
    const double rating = evaluate_image_quality_given_corners(evaluator, &r.record, code == 1 ? &corners : nullptr);
    destroy_image_quality_evaluator(evaluator);
    if (!(rating <= 1.0) || (rating < 0.0 && rating != -1.0))
        std::abort();
    return 0;
}
