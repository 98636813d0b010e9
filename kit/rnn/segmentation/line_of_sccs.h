// One text line of the projection segmentor: its main components, the components later folded
// in as accents, the profile coordinate that started it and a script type that selects the
// accent thresholds. Boxes are the labelling's half-open boxes (right and bottom one past the
// last pixel), so widths and heights are right - left and bottom - top. The line does not own
// its components. Box, distance and accent operations need at least one main component.
#pragma once

#include "image/basic_box.h"
#include "image/connected_components.h"

#include <ostream>
#include <vector>

namespace ocr_rnn
{
// "[(left,top) ; (right,bottom)]" in the stream's double format (defined with the cluster trees).
std::ostream& operator<<(std::ostream& out, const common::BasicBox<double>& box);
} // namespace ocr_rnn

namespace common
{
// The integer box in the same form.
std::ostream& operator<<(std::ostream& out, const BasicBox<int>& box);
} // namespace common

namespace ocr
{

using ocr_rnn::operator<<;

class LineOfSCCs
{
public:
    enum E_ScriptType : int32_t { SCRIPT_DEFAULT = 0, SCRIPT_THAI = 1 };
    static const double accentDetectionThresholds[2][6];

    LineOfSCCs(double coordinate, E_ScriptType script)
        : coordinate(coordinate)
        , script_type(script)
    {
    }

    common::BasicBox<double> bounding_box() const;
    common::BasicBox<double> bounding_box_no_accents() const;
    int nb_pixels() const;
    int nb_pixels_square() const;
    double max_atom_height() const;
    int max_atom_nb_pixels() const;
    int nb_atoms() const { return int(sccs.size() + accent_sccs.size()); }
    bool operator<(const LineOfSCCs& other) const { return coordinate < other.coordinate; }

    double distance_of_bounding_boxes_no_accent(const LineOfSCCs& other) const;
    double distance_in_y(const LineOfSCCs& other) const;
    double distance_no_accent(const common::ConnectedComponent* c) const;
    double distance_no_accent(const LineOfSCCs& other) const;
    void split_accent_line_between_2_lines(LineOfSCCs& line1, LineOfSCCs& line2);
    bool too_far_to_be_accent_line(const LineOfSCCs& other, double limit) const { return distance_in_y(other) > limit; }
    bool is_possible_accent_line(double) const { return true; }
    bool is_line_made_of_noise() const;
    bool is_accent_line(const LineOfSCCs& main, double reference_height, std::ostream* log) const;
    void merge_with_accent_line(const LineOfSCCs& accent);
    void sort_and_uniquify_sccs();

    std::vector<common::ConnectedComponent*> sccs;
    std::vector<common::ConnectedComponent*> accent_sccs;
    double coordinate;
    E_ScriptType script_type;
};

std::ostream& operator<<(std::ostream& out, const LineOfSCCs& line);

// Gap between two boxes along both axes; a lower bound of the L1 distance of their pixels.
double box_gap(const common::BasicBox<double>& a, const common::BasicBox<double>& b);
int box_gap(const common::BasicBox<int>& a, const common::BasicBox<int>& b);

} // namespace ocr
