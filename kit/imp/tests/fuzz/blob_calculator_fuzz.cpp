// Random records through every blob-calculator function, in the order a caller uses them.
#include "fuzz_records.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int neighbourhood = data[0] & 1 ? 4 : 8;
    const int border = data[1] % 4;
    const int level = data[2] % 7, base_level = data[3] % 7, minimum_dimension = (data[2] ^ data[3]) % 40;
    data += 4;
    size -= 4;
    imp_fuzz::FuzzRecord blobs = imp_fuzz::make_record(data, size, 300, 200);
    imp_fuzz::FuzzRecord scale = imp_fuzz::make_record(data, size, 600, 400);
    if (!blobs.valid && blobs.record.width == 0 && blobs.pixels.empty())
        return 0;
    void* calculator = create_blob_calculator();
    set_neighborhood(calculator, neighbourhood);
    const uint32_t n = perform_blob_formulation(calculator, &blobs.record);
    obtain_runs_image(calculator, &blobs.record);
    if (blobs.valid) {
        const size_t w = size_t(blobs.record.width) + 2 * size_t(border);
        const size_t h = size_t(blobs.record.height) + 2 * size_t(border);
        std::vector<int> labels(w * h), heights(n), widths(n), xs(n), ys(n);
        calculate_label_image(calculator, &blobs.record, labels.data(), border);
        for (int v : labels)
            if (v < 0 || uint32_t(v) > n)
                std::abort();
        obtain_blob_dimension_histogram(calculator, &blobs.record, heights.data(), widths.data());
        obtain_blob_top_points(calculator, &blobs.record, xs.data(), ys.data());
        for (uint32_t i = 0; i < n; ++i)
            if (heights[i] <= 0 || widths[i] <= 0 || ys[i] < 0 || ys[i] >= blobs.record.height)
                std::abort();
        int *cx = nullptr, *cy = nullptr;
        const int points = obtain_blob_contours_one_by_one(calculator, &blobs.record, &cx, &cy,
                                                           [](unsigned long bytes) { return std::malloc(bytes); });
        for (int i = 0; i < points; ++i)
            if (cx[i] < -1 || cy[i] < -1 || cx[i] > blobs.record.width || cy[i] > blobs.record.height)
                std::abort();
        std::free(cx);
        std::free(cy);
    }
    create_scale_img(calculator, level, &scale.record, &blobs.record, base_level, minimum_dimension,
                     level & 1, 500.0, 3.0);
    create_scale_img_only(calculator, level, &scale.record, &blobs.record, base_level, 5, true, 1e9, 0.0);
    delete_blob_calculator(calculator);
    return 0;
}
