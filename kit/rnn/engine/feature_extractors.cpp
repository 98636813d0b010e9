#include "feature_extractors.h"
#include "rnn_error.h"

#include "base/basic_exception.h"
#include "image/image_file.h"
#include "image/stroke_filters.h"
#include "result/prepro_images.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace {

using ImageList = std::vector<boost::shared_ptr<common::BasicImage>>;

// Values t * per_column + offset + k, k < rows, as a grey picture of `rows` rows and T columns,
// scaled between the smallest and the largest of all used values.
boost::shared_ptr<common::BasicImage> picture(const std::vector<double>& used, size_t per_column, size_t offset,
                                              int rows, double lo, double hi)
{
    const size_t T = used.size() / per_column;
    auto image = boost::make_shared<common::BasicImage>(common::ImageSize{int(T), rows}, common::IMAGE_TYPE_GREY, 300,
                                                        300);
    const double range = hi - lo;
    for (size_t t = 0; t < T; ++t)
        for (int k = 0; k < rows; ++k) {
            // Equal values carry no contrast: the picture is then mid-grey.
            const double v = range > 0 ? (used[t * per_column + offset + size_t(k)] - lo) * 255.0 / range : 128.0;
            image->set_pixel(int(t), k, unsigned(std::clamp<int64_t>(int64_t(v), 0, 255)));
        }
    return image;
}

std::pair<double, double> bounds(const std::vector<double>& features, size_t used)
{
    const auto [lo, hi] = std::minmax_element(features.begin(), features.begin() + std::ptrdiff_t(used));
    return {*lo, *hi};
}

} // namespace

SimpleFeatureExtractor2::SimpleFeatureExtractor2(int height, int columns)
    : column_height(height), columns_per_vector(columns)
{
    if (height < 1 || columns < 1)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "a feature column needs at least one row and one column");
}

boost::shared_ptr<common::FeatureExtractor> SimpleFeatureExtractor2::clone(bool) const
{
    return boost::shared_ptr<common::FeatureExtractor>(new SimpleFeatureExtractor2(*this));
}

void SimpleFeatureExtractor2::extract(const common::Image& line, std::vector<double>& features,
                                      common::NormalizationWarnings*) const
{
    const bool binary = line.type() == common::IMAGE_TYPE_BINARY;
    for (int x = 0; x < line.width(); ++x)
        for (int y = 0; y < line.height(); ++y) {
            const unsigned p = line.get_pixel(x, y);
            features.push_back(binary ? 2.0 * double(p != 0) - 1.0 : 1.0 - double(p) / 128.0);
        }
    const size_t n = size_t(nb_features());
    while (features.size() % n)
        features.push_back(0.0);
}

ImageList SimpleFeatureExtractor2::recreate_images_from_features_vector(const std::vector<double>& features) const
{
    const size_t per_column = size_t(column_height);
    const size_t used = features.size() / per_column * per_column;
    if (used == 0)
        return {};
    const auto [lo, hi] = bounds(features, used);
    return {picture(std::vector<double>(features.begin(), features.begin() + std::ptrdiff_t(used)), per_column, 0,
                    column_height, lo, hi)};
}

SimpleDerivativeFeatureExtractor::SimpleDerivativeFeatureExtractor(int intensity, int derivative, int reduction,
                                                                   const prepro_functions& table)
    : intensity_height(intensity), derivative_height(derivative), horizontal_reduction(reduction), prepro(&table)
{
    if (intensity < 1 || derivative < 1 || reduction < 1)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "derivative features need positive heights and reduction");
}

SimpleDerivativeFeatureExtractor::SimpleDerivativeFeatureExtractor(const SimpleDerivativeFeatureExtractor& o)
    : common::FeatureExtractor(o), intensity_height(o.intensity_height), derivative_height(o.derivative_height),
      nb_directions(o.nb_directions), horizontal_reduction(o.horizontal_reduction), prepro(o.prepro),
      debug_mode(o.debug_mode), debug_directory(o.debug_directory)
{
}

boost::shared_ptr<common::FeatureExtractor> SimpleDerivativeFeatureExtractor::clone(bool) const
{
    return boost::shared_ptr<common::FeatureExtractor>(new SimpleDerivativeFeatureExtractor(*this));
}

void SimpleDerivativeFeatureExtractor::extract(const common::Image& line, std::vector<double>& features,
                                               common::NormalizationWarnings*) const
{
    if (line.type() != common::IMAGE_TYPE_GREY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "derivative features are taken from a grey line");
    const int w = line.width() / horizontal_reduction;
    if (w < 1 || line.height() < 1)
        return;
    const common::BasicImage copy(line);
    std::vector<boost::shared_ptr<common::Image>> derivatives;
    common::create_n_directional_derivative_images(copy, derivatives, nb_directions);
    const ocr::ResizedImage intensity(copy, *prepro, w, intensity_height, ocr::BILINEAR);
    std::vector<boost::shared_ptr<common::BasicImage>> resized;
    for (const auto& d : derivatives) {
        auto r = boost::make_shared<ocr::ResizedImage>(*d, *prepro, w, derivative_height, ocr::BILINEAR);
        for (int y = 0; y < r->height(); ++y)
            for (int x = 0; x < r->width(); ++x)
                r->set_pixel(x, y, std::min(5u * r->get_pixel(x, y), 255u));
        resized.push_back(r);
    }
    if (debug_mode) {
        const auto folder = debug_directory / image_name;
        common::write_image(copy, folder / "image.png");
        common::write_image(intensity, folder / "intesity.png");
        for (size_t j = 0; j < derivatives.size(); ++j) {
            common::write_image(*derivatives[j], folder / ("deriv" + std::to_string(j) + ".png"));
            common::write_image(*resized[j], folder / ("deriv_resize" + std::to_string(j) + ".png"));
        }
    }
    for (int x = 0; x < intensity.width(); ++x) {
        for (int y = 0; y < intensity_height; ++y)
            features.push_back(1.0 - double(intensity.get_pixel(x, y)) / 128.0);
        for (const auto& r : resized)
            for (int y = 0; y < derivative_height; ++y)
                features.push_back(double(r->get_pixel(x, y)) / 128.0 - 1.0);
    }
}

ImageList SimpleDerivativeFeatureExtractor::recreate_images_from_features_vector(
    const std::vector<double>& features) const
{
    const size_t per_column = size_t(nb_features());
    const size_t used = features.size() / per_column * per_column;
    if (used == 0)
        return {};
    const std::vector<double> values(features.begin(), features.begin() + std::ptrdiff_t(used));
    const auto [lo, hi] = bounds(features, used);
    ImageList images{picture(values, per_column, 0, intensity_height, lo, hi)};
    for (int d = 0; d < nb_directions; ++d)
        images.push_back(picture(values, per_column, size_t(intensity_height + d * derivative_height), derivative_height,
                                 lo, hi));
    return images;
}
