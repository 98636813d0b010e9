// Atoms of the nearest-neighbour segmentor from connected components: those of one image as
// they are, or those of a grouping image with their pixels taken from the first image.
#pragma once
#include "image/connected_components.h"
#include "segmented_text.h"
#include <vector>

namespace ocr_rnn {

class AtomExtractor {
public:
    AtomExtractor(const common::Image& pixel_image, const common::Image& grouping_image,
                  common::Pool<BasicSegmentedAtom>& pool, std::vector<common::ID<BasicSegmentedAtom>>& atoms)
        : pixel_image(pixel_image), grouping_image(grouping_image), pool(pool), atoms(atoms)
    {
    }

    // Appends the ids of the accepted atoms; rejected ones keep their pool slot and box.
    void extract_atoms_from_image(bool from_pixel_image);
    // The box of the component's pixels that are black in the pixel image (zero when none).
    void recompute_atom_box(common::BasicBox<double>& box, const common::ConnectedComponent& component) const;
    void populate_atom_image(const common::BasicBox<double>& box, const common::ConnectedComponent& component,
                             int& nb_pixels, common::BasicImage& image, bool from_pixel_image) const;

private:
    const common::Image& pixel_image;
    const common::Image& grouping_image;
    common::Pool<BasicSegmentedAtom>& pool;
    std::vector<common::ID<BasicSegmentedAtom>>& atoms;
};

} // namespace ocr_rnn
