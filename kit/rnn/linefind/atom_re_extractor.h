// Rebuilds the atoms of one line (or column) of text so that the pieces of one character become
// one atom: the atoms are pasted into a work image, cleaned (rule removal, despeckle), and a
// grouping image is built in which pieces that belong together touch (concave gaps filled,
// bridges drawn from each atom across the line, phonetic guide letters of vertical Japanese
// erased); the atoms are then extracted again from the work image, grouped by that image.
#pragma once

#include "atom_extractor.h"
#include "result/prepro_functions.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <utility>
#include <vector>

namespace ocr_rnn {

using AtomBox = std::pair<common::BasicBox<double>, common::ID<BasicSegmentedAtom>>;

// By min_x; then the wider first; then the one starting higher; then the taller first.
bool order_boxes_minx_left_to_right_bigger_boxes_first(const AtomBox& a, const AtomBox& b);

class AtomReExtractor {
public:
    using Ids = std::vector<common::ID<BasicSegmentedAtom>>;
    using Pool = common::Pool<BasicSegmentedAtom>;

    // line_or_column: 0 a line of horizontal text, 1 a column of vertical text. Throws
    // KitError when there is no input atom or one of them is not in the source pool.
    AtomReExtractor(Pool& target_pool, const Pool& source_pool, Ids& output_atoms, const Ids& input_atoms,
                    int line_or_column, const prepro_functions& prepro, bool remove_lines, int despeckle_min_distance,
                    int despeckle_max_pixels);

    void re_extract_atoms_from_image();

    // The steps, public for their tests.
    void generate_work_images();
    void auto_remove_underline();
    void auto_despeckle();
    void create_image_with_blobs_in_color();
    void fill_concave_horizontal_zones();
    static void connect_one_line(const std::vector<common::Run>& above, std::vector<common::Run>& row);
    void draw_vertical_lines_from_atoms();
    void draw_vertical_lines_from_atom(common::ID<BasicSegmentedAtom> id, bool covered);
    void draw_horizontal_lines_from_atom(common::ID<BasicSegmentedAtom> id);
    void erase_phonetic_letters_in_vertical_japanese();
    void erase_phonetic_one_side(bool left, const std::vector<int>& projection, int threshold);

    void set_print_transformed_image(const boost::filesystem::path& work, const boost::filesystem::path& grouping);
    void set_print_binary_blobs_in_color(const boost::filesystem::path& path);

    const common::BasicBox<double>& get_union_box() const { return union_box; }
    const boost::shared_ptr<common::BasicImage>& get_work_image() const { return work_image; }
    const boost::shared_ptr<common::BasicImage>& get_transformed_image() const { return transformed_image; }
    const boost::shared_ptr<common::BasicImage>& get_image_without_despeckle() const { return image_without_despeckle; }
    const common::BasicImage& get_colour_image() const { return colour_image; }
    // The despeckle size handed to the pre-processing module by the last auto_despeckle.
    int get_despeckle_size() const { return despeckle_size; }

private:
    const BasicSegmentedAtom& source(common::ID<BasicSegmentedAtom> id) const;

    Pool& target_pool;
    const Pool& source_pool;
    const Ids& input_atoms;
    Ids& output_atoms;
    const prepro_functions& prepro;
    boost::shared_ptr<common::BasicImage> work_image;
    boost::filesystem::path work_image_path;
    common::BasicBox<double> union_box;
    bool print_transformed_images = false;
    boost::shared_ptr<common::BasicImage> transformed_image;
    boost::filesystem::path transformed_image_path;
    common::BasicImage colour_image;
    boost::filesystem::path colour_image_path;
    bool print_binary_blobs_in_color = false;
    int line_or_column;
    bool remove_lines;
    int despeckle_min_distance;
    int despeckle_max_pixels;
    boost::shared_ptr<common::BasicImage> image_without_despeckle;
    int despeckle_size = 0;
};

} // namespace ocr_rnn
