// Debug bar charts (SVG drawing, HTML table, text chart) and the histogram collector behind them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace common {

struct BarInChart {
    double value = 0;
    std::string name;
    std::string color;
};

class BarChart {
public:
    BarChart(std::string title, std::string axis_label);

    void add_bar(double value, std::string name);
    void add_bar(double value, std::string name, std::string color);
    void set_color(std::string color) { this->color = std::move(color); }
    double zoom(double f) { return zoom_factor *= f; }
    // The next multiple of 5 above the largest bar value; a value beyond the int range throws.
    int max_graduation() const;
    int max_name_size() const;

    // Folders are created as needed; a file that cannot be written throws.
    void svg_print(const std::filesystem::path& path) const;
    void svg_print_inline(std::ostream& os) const;
    void svg_print_axis(std::ostream& os) const;
    void svg_print_bar(std::ostream& os, const BarInChart& bar, int index, int last_index, int graduation) const;
    void svg_print_line(std::ostream& os, double x1, double y1, double x2, double y2) const;
    std::ostream& html_print_inline_as_array(std::ostream& os) const;

    double origin_x = 10.0;
    double origin_y = 300.0;
    double x_axis_end = 500.0;
    double y_axis_end = 10.0;
    double zoom_factor = 0.9;
    std::string color = "blue";
    std::string title;
    std::string axis_label;
    std::vector<BarInChart> bars;
};

std::ostream& operator<<(std::ostream& os, const BarChart& chart);
void print_n_chars(std::ostream& os, int n, char c);

// Text made safe inside XML and HTML elements and attributes: markup characters escaped,
// malformed UTF-8 and the control characters XML cannot carry replaced by U+FFFD.
std::string markup_text(const std::string& text);

class BarChartAutoScale {
public:
    BarChartAutoScale() = default;
    BarChartAutoScale(const BarChartAutoScale&) = default;
    BarChartAutoScale& operator=(const BarChartAutoScale&) = default;

    void add_data(double x);
    int nb_bars() const;
    double min_value() const { return minimum; }
    double max_value() const { return maximum; }
    void synchronize(BarChartAutoScale& other);
    void set_nb_graphs(int n) { nb_graphs = n; }

    int nb_data = 0;
    int nb_graphs = 1;
    double minimum = 0.0;
    double maximum = 0.0;
};

class DataCollector {
public:
    DataCollector(std::string name, std::string value_name);
    DataCollector(std::string name, std::string value_name, const std::vector<double>& values);

    void add_data(double x);
    // Values outside the scale's range (after set_scale) or not finite are left out of the bars.
    void populate(BarChart& chart) const;
    void svg_print(const std::filesystem::path& path, double zoom, const std::string& color) const;
    void svg_print_inline(std::ostream& os, double zoom, const std::string& color) const;
    void synchronize_scales(DataCollector& other) { scale.synchronize(other.scale); }
    void set_scale(const DataCollector& other) { scale = other.scale; }
    BarChart chart(double zoom, const std::string& color) const;

    std::string name;
    std::string value_name;
    BarChartAutoScale scale;
    std::vector<double> values;
};

std::ostream& operator<<(std::ostream& os, const DataCollector& collector);

} // namespace common
