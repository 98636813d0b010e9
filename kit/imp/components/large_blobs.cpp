#include "components/large_blobs.h"

#include <algorithm>
#include <typeinfo>

namespace {

size_t largest_index(const std::vector<int>& values)
{
    return size_t(std::max_element(values.begin(), values.end()) - values.begin());
}

void erase_at(std::vector<int>& v, size_t i) { v.erase(v.begin() + long(i)); }

// The area step: largest areas first until the budget is reached; false when it stopped at the
// count limit (or chose a single blob with no limit left).
bool area_step(float area_budget, int32_t maximum_count, std::vector<int>& areas, std::vector<int>& widths,
               std::vector<int>& heights, std::vector<int>& indices, std::vector<int>& chosen)
{
    if (areas.empty())
        return false;
    auto choose = [&]() {
        const size_t i = largest_index(areas);
        chosen.push_back(indices[i]);
        const int area = areas[i];
        erase_at(areas, i);
        erase_at(widths, i);
        erase_at(heights, i);
        erase_at(indices, i);
        return area;
    };
    double total = choose();
    const unsigned limit = std::min(unsigned(areas.size()), unsigned(maximum_count));
    unsigned passes = 0;
    bool ran = false;
    while (double(area_budget) > total && !areas.empty()) {
        ran = true;
        if (++passes == limit)
            return false;
        total += choose();
    }
    return ran ? true : limit != 0;
}

// Widest (or tallest) first while above the minimum; `count_first` stops at limit - 1 choices.
void dimension_step(std::vector<int>& measure, std::vector<int>* other, std::vector<int>& indices, float minimum,
                    int32_t maximum_count, std::vector<int>& chosen, bool count_first)
{
    const unsigned limit = std::min(unsigned(measure.size()), unsigned(maximum_count));
    unsigned passes = 0;
    while (!measure.empty()) {
        const size_t i = largest_index(measure);
        if (!(float(measure[i]) > minimum))
            break;
        if (count_first && ++passes == limit)
            break;
        chosen.push_back(indices[i]);
        erase_at(measure, i);
        if (other)
            erase_at(*other, i);
        erase_at(indices, i);
        if (!count_first && ++passes == limit)
            break;
    }
}

} // namespace

namespace geometric {

bool LargeBlobExtractor::select_large_area(std::vector<int>& areas, std::vector<int>& widths,
                                           std::vector<int>& heights, std::vector<int>& indices,
                                           std::vector<int>& chosen) const
{
    return area_step(para.area_budget, para.maximum_count, areas, widths, heights, indices, chosen);
}

void LargeBlobExtractor::select_large_width(std::vector<int>& widths, std::vector<int>& heights,
                                            std::vector<int>& indices, std::vector<int>& chosen) const
{
    dimension_step(widths, &heights, indices, para.minimum_width, para.maximum_count, chosen, true);
}

void LargeBlobExtractor::select_large_height(std::vector<int>& heights, std::vector<int>& indices,
                                             std::vector<int>& chosen) const
{
    dimension_step(heights, nullptr, indices, para.minimum_height, para.maximum_count, chosen, true);
}

bool LargeBlobExtractor::obtain_large_blob(const common::BasicImage& image, std::vector<int>& xs, std::vector<int>& ys,
                                           bool outline, bool)
{
    ConnectedComponentCalculator calculator;
    calculator.formulate_connected_components(image);
    std::vector<int> areas, widths, heights, indices, chosen;
    for (int i = 0; i < int(calculator.size()); ++i) {
        const Geobox<int> box = calculator.blobs()[size_t(i)]->get_bounding_box();
        if (float(box.area()) < para.minimum_area)
            continue;
        widths.push_back(box.width());
        heights.push_back(box.height());
        areas.push_back(box.area());
        indices.push_back(i);
    }
    if (select_large_area(areas, widths, heights, indices, chosen) && indices.size() >= 2) {
        select_large_width(widths, heights, indices, chosen);
        if (indices.size() >= 2)
            select_large_height(heights, indices, chosen);
    }
    if (chosen.empty())
        return false;
    std::sort(chosen.begin(), chosen.end());
    const int w = image.width();
    std::vector<int> sx, sy;
    for (int index : chosen) {
        BinaryConnectedComponent* blob = calculator.blobs()[size_t(index)];
        if (!outline) {
            blob->get_element_coordinates(xs, ys);
            continue;
        }
        if (blob->get_bounding_box().x_max == w - 2) {
            // The column next to the border belongs to the picture's frame, not to the page.
            sx.clear();
            sy.clear();
            blob->get_boundary(sx, sy, false);
            for (size_t k = 0; k < sx.size(); ++k)
                if (sx[k] <= w - 3) {
                    xs.push_back(sx[k]);
                    ys.push_back(sy[k]);
                }
        } else {
            blob->get_boundary(xs, ys, false);
        }
    }
    return true;
}

} // namespace geometric

namespace geometric_test {

bool LargeBlobExtractor::select_large_area(std::vector<int>& areas, std::vector<int>& widths,
                                           std::vector<int>& heights, std::vector<int>& indices,
                                           std::vector<int>& chosen) const
{
    return area_step(area_budget, maximum_count, areas, widths, heights, indices, chosen);
}

void LargeBlobExtractor::select_large_width(std::vector<int>& widths, std::vector<int>& heights,
                                            std::vector<int>& indices, std::vector<int>& chosen) const
{
    dimension_step(widths, &heights, indices, minimum_width, maximum_count, chosen, false);
}

void LargeBlobExtractor::select_large_height(std::vector<int>& heights, std::vector<int>& indices,
                                             std::vector<int>& chosen) const
{
    dimension_step(heights, nullptr, indices, minimum_height, maximum_count, chosen, true);
}

void LargeBlobExtractor::create_contours_for_selected_blobs(const geometric::ConnectedComponentCalculator& calculator,
                                                            std::vector<int> indices, std::vector<int>& xs,
                                                            std::vector<int>& ys)
{
    std::sort(indices.begin(), indices.end());
    for (int i : indices)
        if (i >= 0 && i < int(calculator.size()))
            calculator.blobs()[size_t(i)]->get_boundary(xs, ys, false);
}

bool LargeBlobExtractor::obtain_large_blob(const common::Image& image, std::vector<int>& xs, std::vector<int>& ys)
{
    const auto& basic = dynamic_cast<const common::BasicImage&>(image);
    geometric::ConnectedComponentCalculator calculator;
    calculator.formulate_connected_components(basic);
    std::vector<int> chosen;
    for (int i = 0; i < int(calculator.size()); ++i) {
        const geometric::Geobox<int> box = calculator.blobs()[size_t(i)]->get_bounding_box();
        const bool small = float(box.area()) < minimum_area && float(box.width()) < minimum_width &&
                           float(box.height()) < minimum_height;
        if (!small)
            chosen.push_back(i);
    }
    if (chosen.empty())
        return false;
    create_contours_for_selected_blobs(calculator, chosen, xs, ys);
    return true;
}

} // namespace geometric_test
