// One word from its atoms: the atoms in reading order along one dimension, and a lattice of
// candidate blobs, every run of up to a fixed number of consecutive atoms that is not too wide,
// linked so that every cutting of the sequence into such runs is a path.
#pragma once

#include "cutting_trees.h"
#include "segmented_text.h"

#include <vector>

namespace ocr_rnn {

class OneDimensionWordSegmentor {
public:
    using AtomRef = common::ID<BasicSegmentedAtom>;

    OneDimensionWordSegmentor(BasicSegmentedText& text, LineOrColumn loc, int max_atoms_per_blob, double max_ratio)
        : line_or_column(loc), max_nb_atoms_per_blob(max_atoms_per_blob), max_blob_width_height_ratio(max_ratio), text(text)
    {
    }

    // Appends one word and its blobs; the list must not be empty (a KitError otherwise).
    int create_word_and_blobs(const std::vector<AtomRef>& atoms, int next_word, int next_alternate);
    // -1 when a run of three or more atoms is wider than the word height allows.
    int create_blob_if_not_too_large(std::vector<AtomRef>::const_iterator first, std::vector<AtomRef>::const_iterator last,
                                     int next_blob, int next_alternate);
    bool blob_is_too_large(const Box& box) const;
    const BasicSegmentedAtom& value(AtomRef id) const;
    bool operator()(AtomRef a, AtomRef b) const;

    Box word_box;
    LineOrColumn line_or_column;
    int max_nb_atoms_per_blob;
    double max_blob_width_height_ratio;
    BasicSegmentedText& text;
};

// A binary 300-dpi image of the box's size holding the given atoms' images.
boost::shared_ptr<common::BasicImage> compose_atoms_image(BasicSegmentedText& text, const Box& box,
                                                          std::vector<common::ID<BasicSegmentedAtom>>::const_iterator first,
                                                          std::vector<common::ID<BasicSegmentedAtom>>::const_iterator last);

} // namespace ocr_rnn
