#include "analysis/multiscale.h"
#include "components/image_capi.h"

#include <algorithm>
#include <deque>
#include <typeinfo>

namespace geometric {

namespace {
constexpr double kSauvolaRange = 0.0078;
constexpr double kRatioGuard = 1e-10;
constexpr double kNoUpperBound = 1e16;
constexpr unsigned char kNoText = 255;
constexpr int kEstimatorMinimum = 15, kEstimatorMaximum = 205;
constexpr float kEstimatorShare = 0.05f;
} // namespace

VanqBinarization::VanqBinarization(const common::Image* input, common::Image* output)
    : Binarization(input, dynamic_cast<common::BasicImage*>(output))
{
}

bool VanqBinarization::run_binarization_imp(common::Image* grey_pointer)
{
    auto& grey = dynamic_cast<common::BasicImage&>(*grey_pointer);
    adjust_parameters_from_inputs(grey);
    create_image_pyramid(grey);
    estimate_window_size(grey);
    adjust_parameters_from_estimated_character();
    multi_scale_binarization(grey);
    return true;
}

void VanqBinarization::adjust_parameters_from_inputs(const common::Image& grey)
{
    if (std::max(grey.width(), grey.height()) <= small_image_size)
        first_scale = 0;
}

void VanqBinarization::create_image_pyramid(const common::Image& grey)
{
    pyramid.reset(new ImagePyramid(grey, pyramid_base_size, pyramid_min_size));
    current_picture = nullptr;
}

void VanqBinarization::estimate_window_size(const common::Image& grey)
{
    if (!estimate_window_from_characters)
        return;
    ResolutionEstimator estimator;
    estimator.min_character_size = kEstimatorMinimum;
    estimator.max_character_size = kEstimatorMaximum;
    estimator.peak_share_threshold = kEstimatorShare;
    estimator.top_level = pyramid->levels;
    estimator.estimate_character_size(grey, pyramid->images, estimated_character);
}

void VanqBinarization::adjust_parameters_from_estimated_character()
{
    if (estimated_character.size_class == ResolutionEstimator::WEAK) {
        last_scale += 2;
        estimated_character.window_size = std::max(estimated_character.window_size, 25);
    } else if (estimated_character.size_class == ResolutionEstimator::NO_ESTIMATE) {
        last_scale += 2;
    }
}

common::BasicImage* VanqBinarization::chose_current_scale_img(int s, common::BasicImage& grey)
{
    if (s == 0) {
        current_picture = &grey;
    } else if (!pyramid->images.empty()) {
        if (int(pyramid->images.size()) >= s) {
            current_picture = pyramid->images[size_t(s - 1)].get();
        } else {
            if (!current_picture)
                current_picture = pyramid->images.back().get();
            ImageIntegerDownSampling::DownSampling2(*current_picture);
        }
    } else if (s == first_scale) {
        for (int i = 0; i < s; ++i)
            pyramid->increase_pyramid(grey);
        current_picture = pyramid->images.back().get();
    } else {
        pyramid->increase_pyramid(current_picture ? *current_picture : grey);
        current_picture = pyramid->images.back().get();
    }
    return current_picture;
}

void VanqBinarization::perform_sauvola_binarization(const common::BasicImage& picture, const Image<double>& mean,
                                                    const Image<double>& deviation, const Image<double>& ratio,
                                                    Image<unsigned char>& thresholds, common::BasicImage& binary,
                                                    double k) const
{
    const int w = picture.width(), h = picture.height();
    binary.reset({w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    std::vector<unsigned char> values(size_t(std::max(w, 1)));
    ImageLine<unsigned char> line{values.data(), 0, w - 1, w};
    const unsigned char* cursor = picture.get_nth_line(0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = picture.get_nth_line(y);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const double m = mean.data[i], d = deviation.data[i], r = ratio.data[i];
            if (p[x] > max_grey_level || r >= max_mean_deviation_ratio)
                values[size_t(x)] = 1;
            else
                values[size_t(x)] = uint8_t(int(m * (1.0 - k) + m * k * kSauvolaRange * d));
        }
        set_binary_pixels_line(binary, &cursor, line, y, &thresholds);
    }
}

void VanqBinarization::initialize_scale_denotion_maps(common::BasicImage& map,
                                                      const Image<unsigned char>& thresholds) const
{
    const int w = std::min(map.width(), thresholds.width), h = std::min(map.height(), thresholds.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (thresholds.data[size_t(y) * size_t(thresholds.width) + size_t(x)] == 1)
                map.get_nth_line(y)[x] = kNoText;
}

int VanqBinarization::analyze_binary_image(common::BasicImage& binary, common::BasicImage& map, int scale,
                                           int minimum) const
{
    void* calculator = create_blob_calculator();
    ImageCApi map_record{}, binary_record{};
    zelkimp::ImageCApiTransformer::transform_image_to_c_api_image(map, map_record);
    zelkimp::ImageCApiTransformer::transform_image_to_c_api_image(binary, binary_record);
    const auto& range = scale_area_ranges[size_t(scale - first_scale)];
    const int r = create_scale_img_only(calculator, scale, &map_record, &binary_record, first_scale, minimum,
                                        estimated_character.size_class != ResolutionEstimator::FROM_WIDTHS,
                                        range.second, range.first);
    delete_blob_calculator(calculator);
    return r;
}

void VanqBinarization::propagate_image(common::BasicImage& map)
{
    const int w = map.width(), h = map.height();
    if (w <= 0 || h <= 0)
        return;
    auto at = [&](int x, int y) -> unsigned char& { return map.get_nth_line(y)[x]; };
    for (int x = 0; x < w; ++x) {
        at(x, 0) = kNoText;
        at(x, h - 1) = kNoText;
    }
    for (int y = 0; y < h; ++y) {
        at(0, y) = kNoText;
        at(w - 1, y) = kNoText;
    }
    static constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    static constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    std::deque<std::pair<int, int>> queue;
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 2; ++x) {
            const unsigned char v = at(x, y);
            if (v == 0 || v == kNoText)
                continue;
            for (int k = 0; k < 8; ++k)
                if (at(x + kDx[k], y + kDy[k]) == 0) {
                    queue.emplace_back(x, y);
                    break;
                }
        }
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const unsigned char v = at(x, y);
        for (int k = 0; k < 8; ++k) {
            const int nx = x + kDx[k], ny = y + kDy[k];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || at(nx, ny) != 0)
                continue;
            at(nx, ny) = v;
            queue.emplace_back(nx, ny);
        }
    }
}

void VanqBinarization::post_process_scale_boundary(common::BasicImage& map)
{
    const int w = map.width(), h = map.height();
    if (w < 2 || h < 2)
        return;
    std::copy(map.get_nth_line(1), map.get_nth_line(1) + w, map.get_nth_line(0));
    std::copy(map.get_nth_line(h - 2), map.get_nth_line(h - 2) + w, map.get_nth_line(h - 1));
    for (int y = 0; y < h; ++y) {
        unsigned char* row = map.get_nth_line(y);
        row[0] = row[1];
        row[w - 1] = row[w - 2];
    }
}

void VanqBinarization::post_process_scale_empty_pixels(common::BasicImage& map) const
{
    unsigned char* p = map.image();
    for (int i = 0; i < map.buffer_size(); ++i)
        if (p[i] == 0)
            p[i] = uint8_t(first_scale + 1);
}

void VanqBinarization::create_binary_image_from_scale(
    const common::BasicImage& map, const common::Image& grey,
    const std::vector<std::shared_ptr<Image<unsigned char>>>& thresholds) const
{
    const int W = grey.width(), H = grey.height(), U = determine_level_units(first_scale);
    if (H < 3 || map.width() <= 0 || map.height() <= 0)
        return;
    for (int y = 1; y <= H - 2; ++y) {
        const unsigned char* g = grey.get_nth_line(y);
        const unsigned char* m = map.get_nth_line(std::min(y / U, map.height() - 1));
        unsigned char* out = output_image->get_nth_line(y);
        for (int x = 1; x <= W - 2; ++x) {
            const int v = m[std::min(x / U, map.width() - 1)];
            if (v == kNoText || v == 0)
                continue;
            const int s = v - 1, index = s - first_scale;
            if (index < 0 || index >= int(thresholds.size()))
                continue;
            const Image<unsigned char>& t = *thresholds[size_t(index)];
            const int d = determine_level_units(s);
            const int tx = std::min(x / d, t.width - 1), ty = std::min(y / d, t.height - 1);
            if (tx < 0 || ty < 0)
                continue;
            if (g[x] < t.data[size_t(ty) * size_t(t.width) + size_t(tx)])
                out[x >> 3] |= common::one_at_nth_position_in_byte[size_t(x & 7)];
        }
    }
}

void VanqBinarization::multi_scale_binarization(const common::Image& grey_image_in)
{
    auto& grey = const_cast<common::BasicImage&>(dynamic_cast<const common::BasicImage&>(grey_image_in));
    const int W = grey.width(), H = grey.height();
    const int U = determine_level_units(first_scale);
    common::BasicImage map({W / U, H / U}, common::IMAGE_TYPE_GREY, 300, 300);
    int window = estimated_character.window_size / U;
    if (window % 2 == 0)
        ++window;
    const double area = double(window) * window;
    scale_area_ranges.clear();
    scale_area_ranges.emplace_back(2.0, area);
    float f = 0.1f;
    double x = area;
    for (int s = first_scale + 1; s <= last_scale; ++s) {
        scale_area_ranges.emplace_back((0.9 - double(f)) * x * 0.25, 4.0 * x);
        x *= 4.0;
        f = float(double(f) + 0.1);
    }
    scale_area_ranges.back().second = kNoUpperBound;
    const int minimum = int(1.5 * window);
    std::vector<std::shared_ptr<Image<unsigned char>>> thresholds;
    for (int s = first_scale;; ++s) {
        common::BasicImage* picture = chose_current_scale_img(s, grey);
        const int w = picture->width(), h = picture->height();
        Image<double> mean(w, h, window, window), deviation(w, h, window, window), ratio(w, h, window, window);
        calculate_mean_derivation(*picture, mean, deviation);
        for (size_t i = 0; i < ratio.storage.size(); ++i)
            ratio.storage[i] = mean.storage[i] / (deviation.storage[i] + kRatioGuard);
        thresholds.push_back(std::make_shared<Image<unsigned char>>(w, h, window, window));
        common::BasicImage binary;
        perform_sauvola_binarization(*picture, mean, deviation, ratio, *thresholds.back(), binary, double(sauvola_k));
        if (s == first_scale)
            initialize_scale_denotion_maps(map, *thresholds.back());
        const int r = analyze_binary_image(binary, map, s, minimum);
        if (!(r && s < last_scale && s - first_scale + 1 < int(scale_area_ranges.size())))
            break;
    }
    propagate_image(map);
    if (first_scale != 0)
        post_process_scale_boundary(map);
    post_process_scale_empty_pixels(map);
    create_binary_image_from_scale(map, grey, thresholds);
}

// ---- choice of a binarizer by number -------------------------------------------------------

BinarizationEnginee::BinarizationEnginee(const common::Image* input, common::BasicImage* output,
                                         BinarizationMethod method)
{
    switch (method) {
    case SAUVOLA_BINARIZATION:
        binarization.reset(new SauvolaBinarization(input, output));
        break;
    case VANQ_BINARIZATION:
        binarization.reset(new VanqBinarization(input, output));
        break;
    case SAUVOLA_ORIGINAL_BINARIZATION:
        binarization.reset(new SauvolaBinarizationOriginal(input, output));
        break;
    case WOLF_ORIGINAL_BINARIZATION:
        binarization.reset(new WolfBinarizationOriginal(input, output));
        break;
    case OTSU_BINARIZATION:
        binarization.reset(new OtsuBinarization(input, output));
        break;
    default:
        break;
    }
}

int BinarizationEnginee::perfomr_binarization()
{
    if (!binarization)
        return -1;
    return binarization->run_binarization() ? 0 : -1;
}

} // namespace geometric
