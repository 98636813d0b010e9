#include "engines.h"
#include "rnn_error.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/scaling.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>

namespace ocr {

boost::shared_ptr<common::RessourcesManager> SettingsOnlyEngine::create_resources_manager()
{
    return boost::make_shared<common::RessourcesManager>();
}

void SettingsOnlyEngine::init(const boost::filesystem::path*, const boost::filesystem::path*,
                              boost::shared_ptr<common::RessourcesManager>&)
{
    throw common::KitError("the " + name() + " carries its settings only and cannot be initialised");
}

boost::shared_ptr<OCRResult> SettingsOnlyEngine::read(const common::Image&, common::ProgressMonitor&,
                                                      MetaData&) const
{
    throw common::KitError("the " + name() + " carries its settings only and cannot read a page");
}

void SettingsOnlyEngine::set_text_direction(common::TextDirection direction)
{
    if (direction != common::LEFT_TO_RIGTH)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the " + name() + " reads left to right only");
}

int DUVIZAZivezo::get_nb_languages() const
{
    return languages.empty() ? 1 : static_cast<int>(languages.size());
}

common::Language DUVIZAZivezo::get_nth_language(int index) const
{
    if (languages.empty())
        return main_language;
    if (index < 0 || static_cast<size_t>(index) >= languages.size())
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "language index " + std::to_string(index) + " out of range");
    return languages[index];
}

} // namespace ocr

void SimpleFeatureExtractor3::extract(const common::Image& image, std::vector<double>& features,
                                      common::NormalizationWarnings* warnings) const
{
    features.clear();
    if (image.height() <= 0 || columnHeight <= 0)
        return;
    const common::GreyLevelImage grey(image);
    const int64_t width = int64_t(grey.width()) * columnHeight / grey.height();
    if (width <= 1) {
        if (warnings)
            warnings->line_too_narrow = 1;
        return;
    }
    if (width > (int64_t(1) << 24))
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            "a line of " + std::to_string(width) + " feature columns is too wide to read");
    const auto scaled = common::scale_image_lanczos_algorithm(grey, static_cast<int>(width), columnHeight);
    // Column by column: each column of the scaled line is one frame of columnHeight features,
    // filled a row at a time from the grey bytes, each byte's feature computed once.
    static const auto feature_of = [] {
        std::array<double, 256> table {};
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = 1.0 - static_cast<double>(v) / 128.0;
        return table;
    }();
    const size_t frames = size_t(scaled->width()), rows = size_t(scaled->height());
    features.resize(frames * rows);
    for (size_t y = 0; y < rows; ++y) {
        const unsigned char* row = scaled->get_nth_line(int(y));
        for (size_t x = 0; x < frames; ++x)
            features[x * rows + y] = feature_of[row[x]];
    }
}

std::vector<boost::shared_ptr<common::BasicImage>> SimpleFeatureExtractor3::recreate_images_from_features_vector(
    const std::vector<double>& features) const
{
    std::vector<boost::shared_ptr<common::BasicImage>> images;
    if (columnHeight <= 0)
        return images;
    const size_t per_column = size_t(columnHeight);
    const size_t T = features.size() / per_column;
    if (T == 0)
        return images;
    const auto [lo, hi] = std::minmax_element(features.begin(), features.begin() + std::ptrdiff_t(T * per_column));
    const double low = *lo, range = *hi - *lo;
    auto image = boost::make_shared<common::BasicImage>(common::ImageSize{int(T), columnHeight}, common::IMAGE_TYPE_GREY,
                                                        300, 300);
    for (size_t t = 0; t < T; ++t)
        for (size_t k = 0; k < per_column; ++k) {
            // Equal values carry no contrast: the picture is then mid-grey.
            const double v = range > 0 ? (features[t * per_column + k] - low) * 255.0 / range : 128.0;
            image->set_pixel(int(t), int(k), unsigned(std::clamp<int64_t>(int64_t(v), 0, 255)));
        }
    images.push_back(image);
    return images;
}
