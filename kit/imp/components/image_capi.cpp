#include "components/image_capi.h"

#include <cstdint>
#include <limits>

namespace zelkimp {

namespace {
constexpr int kRecordResolution = 300;
constexpr int kBandsRgb = 3;
constexpr int kBandsFour = 4;
} // namespace

common::ImageType record_image_type(const ImageCApi& record)
{
    if (record.bitonal != 0)
        return common::IMAGE_TYPE_BINARY;
    if (record.number_of_bands == kBandsRgb)
        return common::IMAGE_TYPE_RGB;
    if (record.number_of_bands == kBandsFour)
        return common::IMAGE_TYPE_FOUR;
    return common::IMAGE_TYPE_GREY;
}

bool is_valid_record(const ImageCApi* record)
{
    if (!record || !record->pixels || record->width <= 0 || record->height <= 0)
        return false;
    const int64_t row = common::row_bytes(record_image_type(*record), record->width);
    const int64_t limit = std::numeric_limits<int32_t>::max();
    return row > 0 && row <= limit && row * int64_t(record->height) <= limit;
}

void ImageCApiTransformer::transform_image_to_c_api_image(const common::Image& image, ImageCApi& record)
{
    record.width = image.width();
    record.height = image.height();
    record.x_resolution = image.x_resolution();
    record.y_resolution = image.y_resolution();
    int bands = record.number_of_bands;
    if (image.get_number_of_bands(bands))
        record.number_of_bands = bands;
    record.pixels = image.get_nth_line(0);
    record.bitonal = image.type() == common::IMAGE_TYPE_BINARY ? 1 : 0;
}

void ImageCApiTransformer::transform_c_api_image_to_image(const ImageCApi& record, common::BasicImage& image)
{
    image.reset(record.pixels, {record.width, record.height}, record_image_type(record), kRecordResolution,
                kRecordResolution);
}

} // namespace zelkimp
