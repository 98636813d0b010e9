// Debug pictures as Dia diagrams: one page, layers, labelled boxes, labelled arrows between
// boxes and images stored as TIFF files beside the diagram. Positions are page pixels, scaled
// by the zoom factor when written.
#pragma once

#include "image/basic_box.h"

#include <boost/filesystem/path.hpp>
#include <memory>
#include <ostream>
#include <string>

namespace common {

class Image;

class ExportToDia {
public:
    // Replaces the file, creating missing folders; a file that cannot be created throws.
    explicit ExportToDia(const boost::filesystem::path& path);

    void start_page();
    void end_page();
    void start_layer(const std::string& name, bool visible);
    void end_layer(const std::string& name);
    void print_element(int id, const BasicBox<double>& box, const std::string& color, const std::string& text,
                       double text_scale);
    void print_transition(int id, int from_id, const BasicCoordinate<double>& from, int to_id,
                          const BasicCoordinate<double>& to, const std::string& text);
    void print_image(int id, const BasicBox<double>& box, const Image& image);

    int new_id() { return ++last_id; }
    static std::string color(double r, double g, double b);
    static char get_hexa_nbth_char(int value, int n);
    void adjust_zoom_factor(const BasicBox<double>& page);

    static BasicCoordinate<double> get_from_connection_point(const BasicBox<double>& b);
    static BasicCoordinate<double> get_to_connection_point(const BasicBox<double>& b);
    static BasicCoordinate<double> get_text_connection_point(const BasicBox<double>& b);
    static BasicCoordinate<double> get_text_connection_point(const BasicCoordinate<double>& p,
                                                             const BasicCoordinate<double>& q);

    std::string palette[9] = {"FFFFFF", "FFFF00", "0000FF", "00FF00", "80FF80", "8080FF", "E5E5E5", "FFD0D0", "FFE5E5"};
    double zoom_factor = 1.0;
    int last_id = 0;
    boost::filesystem::path path;

private:
    // Writes one line; a stream that fails is reported (common::KitError).
    void line(int blanks, const std::string& text);
    std::string n(double v) const;

    std::shared_ptr<std::ostream> stream;
};

} // namespace common
