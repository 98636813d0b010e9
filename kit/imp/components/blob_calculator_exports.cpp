// The blob calculator behind an opaque handle. Records and handles are checked first; no
// exception leaves a function (a failure gives 0, a null pointer or nothing written).
#include "components/connected_components.h"
#include "components/handle_registry.h"
#include "components/image_capi.h"

#include <array>
#include <cstring>

using geometric::ConnectedComponentCalculator;
using zelkimp::HandleKind;

namespace {

constexpr int kConnectivityFour = 4;
constexpr std::array<int, 6> kLevelFactors = {1, 2, 4, 8, 16, 32};

ConnectedComponentCalculator* calculator_of(void* handle)
{
    return zelkimp::checked_handle<ConnectedComponentCalculator>(handle, HandleKind::BlobCalculator);
}

bool wrap(const ImageCApi* record, common::BasicImage& image)
{
    if (!zelkimp::is_valid_record(record))
        return false;
    zelkimp::ImageCApiTransformer::transform_c_api_image_to_image(*record, image);
    return true;
}

// Paints the blobs of a pyramid level into the scale picture and erases the ones that do not
// qualify; erase_by_count selects whether the pixel-count tests erase too.
int scale_image(void* handle, int level, const ImageCApi* scale_record, const ImageCApi* blob_record, int base_level,
                int minimum_dimension, bool measure_height, double maximum_pixels, double minimum_pixels,
                bool erase_by_count)
{
    ConnectedComponentCalculator* calculator = calculator_of(handle);
    if (!calculator || level < 0 || base_level < 0 || level >= int(kLevelFactors.size()) ||
        base_level >= int(kLevelFactors.size()) || level < base_level)
        return 0;
    common::BasicImage scale, blobs;
    if (!wrap(scale_record, scale) || !wrap(blob_record, blobs) || scale.type() != common::IMAGE_TYPE_GREY ||
        blobs.type() != common::IMAGE_TYPE_BINARY)
        return 0;
    const int scaled_minimum = minimum_dimension / kLevelFactors[size_t(level - base_level)];
    const int magnification = kLevelFactors[size_t(level)] / kLevelFactors[size_t(base_level)];
    calculator->formulate_connected_components(blobs);
    int result = 0;
    for (auto* blob : calculator->blobs()) {
        const double pixels = blob->count_pixel();
        if (minimum_pixels > pixels) {
            if (erase_by_count)
                blob->undraw_blob_image(blobs);
            continue;
        }
        if (pixels > maximum_pixels) {
            if (erase_by_count)
                blob->undraw_blob_image(blobs);
            result = 1;
            continue;
        }
        if (level != base_level) {
            const geometric::Geobox<int> box = blob->get_bounding_box();
            if ((measure_height ? box.height() : box.width()) < scaled_minimum) {
                blob->undraw_blob_image(blobs);
                continue;
            }
        }
        blob->draw_blob_image(scale, level + 1, magnification);
    }
    return result;
}

} // namespace

extern "C" {

void* create_blob_calculator(void)
{
    try {
        auto* c = new ConnectedComponentCalculator(true, true, 10);
        zelkimp::register_handle(c, HandleKind::BlobCalculator);
        return c;
    } catch (...) {
        return nullptr;
    }
}

void set_neighborhood(void* handle, int neighborhood)
{
    if (ConnectedComponentCalculator* c = calculator_of(handle))
        c->eight_connected = neighborhood != kConnectivityFour;
}

uint32_t perform_blob_formulation(void* handle, const ImageCApi* record)
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        if (!c || !wrap(record, image))
            return 0;
        c->formulate_connected_components(image);
        return uint32_t(c->size());
    } catch (...) {
        return 0;
    }
}

void* obtain_runs_image(void* handle, const ImageCApi* record)
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        if (!c || !wrap(record, image))
            return nullptr;
        return c->obtain_runs_in_image(image).get();
    } catch (...) {
        return nullptr;
    }
}

void calculate_label_image(void* handle, const ImageCApi* record, int* labels, int border)
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        // Labels of blobs found in another image would land outside the caller's array.
        if (!c || !labels || border < 0 || border > (1 << 20) || !wrap(record, image) ||
            (!c->isemptyblob() && !c->matches_formulated_size(image)))
            return;
        std::vector<int> values;
        c->calculate_label_image(image, values, border);
        std::memcpy(labels, values.data(), values.size() * sizeof(int));
    } catch (...) {
    }
}

void obtain_blob_dimension_histogram(void* handle, const ImageCApi* record, int* heights, int* widths)
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        if (!c || !heights || !widths || !wrap(record, image))
            return;
        std::vector<int> h, w;
        c->calculate_blob_dimensions(image, h, w);
        std::copy(h.begin(), h.end(), heights);
        std::copy(w.begin(), w.end(), widths);
    } catch (...) {
    }
}

void obtain_blob_top_points(void* handle, const ImageCApi* record, int* xs, int* ys)
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        if (!c || !xs || !ys || !wrap(record, image))
            return;
        std::vector<geometric::Geocoordinate<int>> points;
        c->obtain_blob_top_points(image, points);
        for (size_t i = 0; i < points.size(); ++i) {
            xs[i] = points[i].x;
            ys[i] = points[i].y;
        }
    } catch (...) {
    }
}

int32_t obtain_blob_contours_one_by_one(void* handle, const ImageCApi* record, int** xs, int** ys,
                                        void* (*allocate)(unsigned long))
{
    try {
        ConnectedComponentCalculator* c = calculator_of(handle);
        common::BasicImage image;
        if (!c || !xs || !ys || !allocate || !wrap(record, image))
            return 0;
        std::vector<geometric::Geocoordinate<int>> points;
        c->obtain_blob_contours_one_by_one(image, points);
        const unsigned long bytes = (unsigned long)(points.size() * sizeof(int));
        *xs = static_cast<int*>(allocate(bytes));
        *ys = static_cast<int*>(allocate(bytes));
        if (!points.empty() && (!*xs || !*ys))
            return 0;
        for (size_t i = 0; i < points.size(); ++i) {
            (*xs)[i] = points[i].x;
            (*ys)[i] = points[i].y;
        }
        return int32_t(points.size());
    } catch (...) {
        return 0;
    }
}

int create_scale_img(void* handle, int level, const ImageCApi* scale_record, const ImageCApi* blob_record,
                     int base_level, int minimum_dimension, bool measure_height, double maximum_pixels,
                     double minimum_pixels)
{
    try {
        return scale_image(handle, level, scale_record, blob_record, base_level, minimum_dimension, measure_height,
                           maximum_pixels, minimum_pixels, true);
    } catch (...) {
        return 0;
    }
}

int create_scale_img_only(void* handle, int level, const ImageCApi* scale_record, const ImageCApi* blob_record,
                          int base_level, int minimum_dimension, bool measure_height, double maximum_pixels,
                          double minimum_pixels)
{
    try {
        return scale_image(handle, level, scale_record, blob_record, base_level, minimum_dimension, measure_height,
                           maximum_pixels, minimum_pixels, false);
    } catch (...) {
        return 0;
    }
}

void delete_blob_calculator(void* handle)
{
    if (zelkimp::unregister_handle(handle, HandleKind::BlobCalculator))
        delete static_cast<ConnectedComponentCalculator*>(handle);
}

} // extern "C"
