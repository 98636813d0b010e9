// The line-segment detector behind an opaque handle. A result block holds seven doubles a
// segment and is released with clean_lines.
#include "components/handle_registry.h"
#include "components/image_capi.h"
#include "corners/line_segments.h"

#include <cstdlib>

using geometric::LineSegmentGenerator;
using zelkimp::HandleKind;

extern "C" {

void* lsd_create(void)
{
    try {
        auto* detector = new LineSegmentGenerator();
        zelkimp::register_handle(detector, HandleKind::LineSegmentDetector);
        return detector;
    } catch (...) {
        return nullptr;
    }
}

double* search_for_line_segments(void* handle, const ImageCApi* record, int* count)
{
    if (count)
        *count = 0;
    auto* detector = zelkimp::checked_handle<LineSegmentGenerator>(handle, HandleKind::LineSegmentDetector);
    // The detector reads one byte a pixel: other pixel types would be read as something else.
    if (!detector || !count || !zelkimp::is_valid_record(record) ||
        zelkimp::record_image_type(*record) != common::IMAGE_TYPE_GREY)
        return nullptr;
    try {
        const geometric::ImageObject<unsigned char> picture(record->pixels, uint32_t(record->width),
                                                            uint32_t(record->height));
        std::vector<geometric::LineSegmentRect> segments;
        detector->generate_line_segments(picture, segments);
        double* block = geometric::segment_block(segments);
        if (!block)
            return nullptr;
        *count = int(segments.size());
        return block;
    } catch (...) {
        return nullptr;
    }
}

void clean_lines(double* lines) { std::free(lines); }

void destroy_lsd(void* handle)
{
    if (zelkimp::unregister_handle(handle, HandleKind::LineSegmentDetector))
        delete static_cast<LineSegmentGenerator*>(handle);
}

} // extern "C"
