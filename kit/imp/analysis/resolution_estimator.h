// The size of a page's body text in pixels, from histograms of the heights and widths of its
// text blobs (found at a pyramid level), checked against the structure of ascenders and
// descenders; a size from the page dimensions when no estimate succeeds.
#pragma once

#include "analysis/text_blobs.h"

#include <boost/shared_ptr.hpp>

namespace geometric {

class ResolutionEstimator {
public:
    struct CharacterInfo {
        bool scenders_found = false;
        int weight = 0;
        int peak_count = 0;
        int second_peak_count = 0;
        int character_size = 0;
        int total_count = 0;
        int dimension = 0;
        int level = 0;
        bool operator<(const CharacterInfo& o) const { return weight < o.weight; }
        bool operator>(const CharacterInfo& o) const { return weight > o.weight; }
        bool operator<=(const CharacterInfo& o) const { return weight <= o.weight; }
        bool operator>=(const CharacterInfo& o) const { return weight >= o.weight; }
    };
    struct EstimatedCharacter {
        int size_class = 2;
        int window_size = 35;
    };
    enum SizeClass : int { NO_ESTIMATE = 0, WEAK = 1, FROM_HEIGHTS = 2, FROM_WIDTHS = 3, BOTH_ALIKE = 4 };

    int estimate_character_size(const common::Image& page,
                                const std::vector<boost::shared_ptr<common::BasicImage>>& pyramid,
                                EstimatedCharacter& result) const;
    int estimate_character_size(const common::Image& image, int level, EstimatedCharacter& result) const;
    int estimate_character_size(Pageanalysis* analysis, int level, EstimatedCharacter& result) const;
    static int retrieve_blob_dimension_histogram(const common::Image& image, std::vector<int>& heights,
                                                 std::vector<int>& widths, bool dilate);
    static void create_inferring_histograms(const std::vector<int>& values, std::vector<int>& low,
                                            std::vector<int>& main, bool smooth);
    static int search_bodytext_peak_in_histogram(const std::vector<int>& histogram, int offset, bool dilated,
                                                 CharacterInfo& info);
    static bool search_scenders_peak_in_histogram(const std::vector<int>& histogram, CharacterInfo& info);
    void estimate_character_size_via_histogram(const std::vector<int>& values, CharacterInfo& info, int minimum,
                                               int maximum, bool dilated, bool smooth) const;

    int min_character_size = 15;
    int max_character_size = 205;
    float peak_share_threshold = 0.05f;
    int top_level = 0;

private:
    int estimate_from_dimensions(const std::vector<int>& heights, const std::vector<int>& widths, int level,
                                 EstimatedCharacter& result) const;
};

int compare_characters(const ResolutionEstimator::CharacterInfo& height, const ResolutionEstimator::CharacterInfo& width,
                       int top_level, int& size);
int calculate_weighted_character_size(const ResolutionEstimator::CharacterInfo& a,
                                      const ResolutionEstimator::CharacterInfo& b, int& size);

} // namespace geometric
