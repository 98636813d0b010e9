// Picks the few large blobs of a binarized or edge picture (the page, seen as one or a few
// large blobs) and hands back the points of their outlines or of all their pixels.
#pragma once

#include "components/connected_components.h"

namespace geometric {

struct LargeBlobExtractorPara {
    float minimum_area = 0.0f;
    float minimum_width = 0.0f;
    float minimum_height = 0.0f;
    float area_budget = 0.0f;
    int32_t maximum_count = 0;

    // From the corner-search parameters once they are in pixels.
    template <class CornerSearchPara>
    LargeBlobExtractorPara& assign_from_corner_search(const CornerSearchPara& p)
    {
        minimum_area = p.minimum_blob_ratio;
        minimum_width = p.large_width_ratio;
        minimum_height = p.large_height_ratio;
        area_budget = p.large_area_ratio;
        maximum_count = p.blob_count;
        return *this;
    }
};

class LargeBlobExtractor {
public:
    bool obtain_large_blob(const common::BasicImage& image, std::vector<int>& xs, std::vector<int>& ys, bool outline,
                           bool unused);
    bool select_large_area(std::vector<int>& areas, std::vector<int>& widths, std::vector<int>& heights,
                           std::vector<int>& indices, std::vector<int>& chosen) const;
    void select_large_width(std::vector<int>& widths, std::vector<int>& heights, std::vector<int>& indices,
                            std::vector<int>& chosen) const;
    void select_large_height(std::vector<int>& heights, std::vector<int>& indices, std::vector<int>& chosen) const;
    LargeBlobExtractorPara para;
};

} // namespace geometric

namespace geometric_test {

class LargeBlobExtractor {
public:
    bool obtain_large_blob(const common::Image& image, std::vector<int>& xs, std::vector<int>& ys);
    static void create_contours_for_selected_blobs(const geometric::ConnectedComponentCalculator& calculator,
                                                   std::vector<int> indices, std::vector<int>& xs,
                                                   std::vector<int>& ys);
    bool select_large_area(std::vector<int>& areas, std::vector<int>& widths, std::vector<int>& heights,
                           std::vector<int>& indices, std::vector<int>& chosen) const;
    void select_large_width(std::vector<int>& widths, std::vector<int>& heights, std::vector<int>& indices,
                            std::vector<int>& chosen) const;
    void select_large_height(std::vector<int>& heights, std::vector<int>& indices, std::vector<int>& chosen) const;

    float minimum_area = 0.0f;
    float minimum_width = 0.0f;
    float minimum_height = 0.0f;
    float area_budget = 0.0f;
    int32_t maximum_count = 0;
};

} // namespace geometric_test
