// Turns the image of one text line into the fixed-height grey picture the feature
// extractors read: a grey line's ink checked around each column, a small line enlarged, contrast
// stretched between ink and paper, each column shifted so that the middle of the writing runs
// along one row, white margins (wider after a line cut at its last ink), then scaled to the target
// height. It keeps the column mapping back to the line image.
#pragma once

#include "image/image.h"

#include <algorithm>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

// The height of the normalized lines the networks read, and the widest such line the engine
// reads (in columns): a wider one is refused before it is scaled.
constexpr int kNormalizedLineHeight = 32;
constexpr int kLongestLineColumns = 10000;

class LineNormalizer {
public:
    using ImagePtr = boost::shared_ptr<common::BasicImage>;

    LineNormalizer(int normalized_height, int max_width);

    void set_debug(bool debug, const boost::filesystem::path& directory);

    // Paper after the end of a line cut at its last ink (see add_white_borders), for a line read
    // alone, as a scanner's line finder cuts it; off by default: the lines of a page cut at the
    // segmentor's boxes and the orientation model's lines are normalized as they were measured.
    void set_paper_after_cut_end(bool on) { paper_after_cut_end = on; }

    // A grey line whose stems are heavy for its height (ink spread in print or copy, which closes an
    // i's dot on its stem and the eyes of a and e, or a bold face) is thinned to a regular face's
    // stems; off by default (the training lines' features stay as they were measured).
    // thinned() tells whether the last line normalized was.
    void set_heavy_ink_thinning(bool on) { heavy_ink_thinning = on; }
    bool thinned() const { return thinned_; }
    // The last line normalized as it is, after it was thinned: the same picture and mapping a
    // normalization without thinning gives, from the ink found before the thinning. Null when the
    // last line was not thinned or cannot be read unthinned.
    ImagePtr normalize_unthinned();

    // The line scaled this many times wider than its height asks (1 by default), so that a
    // condensed face's letters reach the network as wide as those it learnt from.
    void set_widening(double factor) { widening = factor; }

    // Rows of white paper the caller gave the line above and below its own rows (0 and 0 by
    // default): where they are white they are no part of the paper its ink is found against.
    void set_added_paper(int above, int below)
    {
        paper_above = std::max(0, above);
        paper_below = std::max(0, below);
    }

    // The normalized line, or null when the line cannot be read (empty, no ink or no paper,
    // too wide). `binary` must be a binary image; `grey`, when given, of the same size. `binary`
    // is a grey line's ink except where much of it is as light as the paper around it (a dark or
    // unevenly lit line) or where it has none (a faint line): there the ink is found on the grey.
    ImagePtr normalize_line(const common::BasicImage& binary, const common::Image* grey);

    // The measured height and the column mapping are in the line image's pixels; the centre
    // line is in the rows of the picture measured, enlarged for a small grey line.
    int get_normalized_image_height_before_rescale() const { return height_before_rescale / enlargement; }
    double get_x_original_image_from_x_normalized(double x) const { return (x * x_scale - x_offset) / enlargement; }
    double get_x_normalized_from_x_original_image(double x) const { return (x * enlargement + x_offset) / x_scale; }
    const std::vector<int>* get_center_line() const { return center_line.get(); }

    ImagePtr normalize_contrast(const common::Image& binary, const common::Image& grey) const;
    ImagePtr normalize_contrast(const common::Image& grey, const std::vector<int>& dark,
                                const std::vector<int>& light, int above, int below) const;
    ImagePtr normalize_contrast_average_by_bands(const common::Image& grey) const;
    ImagePtr normalize_contrast_using_mean_and_variance(const common::Image& grey) const;
    bool propagate_if_below_threshold(std::vector<int>& values, std::vector<int>& counts, int threshold) const;
    void measure(const common::BasicImage& binary);
    ImagePtr dewrap(const common::BasicImage& image);
    // White columns on either side; with `widen_cut_end`, a line cut at its last ink gets the paper
    // of a margin after it.
    ImagePtr add_white_borders(const common::BasicImage& image, bool widen_cut_end) const;
    ImagePtr scale(const common::BasicImage& image);

    // Only for tests of the mapping.
    void set_x_mapping(double offset, double scale)
    {
        x_offset = offset;
        x_scale = scale;
    }

private:
    // The grey line's ink found, the line enlarged when small, stretched, its paper whitened
    // and straightened.
    ImagePtr normalize_grey_line(const common::BasicImage& binary, common::BasicImage grey);
    // The measured grey line's contrast stretched, its paper whitened and straightened.
    ImagePtr finish_grey_line(const common::BasicImage& ink, const common::BasicImage& grey);
    // The normalized line's margins and scaling.
    ImagePtr finish_line(const common::BasicImage& straightened);

    // A thinned line's ink, grey and measures before its thinning.
    struct Unthinned {
        common::BasicImage ink, grey;
        int height_before_rescale;
        boost::shared_ptr<std::vector<int>> center_line;
    };

    int normalized_height;
    int max_width;
    int height_before_rescale = 0;
    int enlargement = 1; // of a small grey line before it is measured
    bool paper_after_cut_end = false;
    bool heavy_ink_thinning = false;
    bool thinned_ = false;
    boost::shared_ptr<const Unthinned> unthinned;
    double widening = 1.0;
    int paper_above = 0, paper_below = 0;
    boost::shared_ptr<std::vector<int>> center_line;
    bool debug = false;
    boost::filesystem::path debug_directory;
    double x_scale = 0;
    mutable double x_offset = 0;
};

// How many pixels of ink to take off either side of a line's strokes when its stems are heavy for
// its measured height and its bars not a bold face's thin ones; 0 for any other line.
int heavy_ink_excess(const common::BasicImage& ink, int measured_height);
// Grey ink thinned by n pixels: each pixel takes the lightest grey of the (2n+1)-square around it
// (cut at the edges).
void thin_grey_ink(common::BasicImage& grey, int n);
// Binary ink thinned the same way: a pixel stays ink when the whole square around it is ink.
void thin_binary_ink(common::BasicImage& ink, int n);
// The ink the normalizer finds on a grey line whose binary is `given` (of the same size): the
// given bits, or the grey at or below a level between the paper and the ink around each column,
// found on the rows that hold the line: of the `paper_above` and `paper_below` rows given as paper
// around it, the white ones are no part of its paper.
common::BasicImage ink_of_grey_line(
    const common::BasicImage& grey, const common::BasicImage& given, int paper_above = 0, int paper_below = 0);
