#include "bar_chart.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace common {

namespace {

constexpr const char* kQ = "\"";

// Truncation toward zero, refusing values outside the int range (as a checked numeric cast).
int checked_int(double v)
{
    if (v >= 2147483648.0)
        throw KitError("bad numeric conversion: positive overflow");
    if (v <= -2147483649.0)
        throw KitError("bad numeric conversion: negative overflow");
    if (std::isnan(v))
        throw KitError("bad numeric conversion: not a number");
    return int(v);
}

// Non-finite heights cannot be drawn: such a bar is drawn flat.
double drawable(double v) { return std::isfinite(v) ? v : 0.0; }

} // namespace

std::string markup_text(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t n = size_t(common::utf8_character(text.data() + i, text.size() - i, code));
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code != 0xFFFE && code != 0xFFFF);
        if (!allowed)
            out += "\xEF\xBF\xBD";
        else if (code == '&')
            out += "&amp;";
        else if (code == '<')
            out += "&lt;";
        else if (code == '>')
            out += "&gt;";
        else if (code == '"')
            out += "&quot;";
        else if (code == '\'')
            out += "&apos;";
        else
            out.append(text, i, n);
        i += n;
    }
    return out;
}

BarChart::BarChart(std::string t, std::string label) : title(std::move(t)), axis_label(std::move(label)) {}

void BarChart::add_bar(double value, std::string name) { bars.push_back({value, std::move(name), color}); }

void BarChart::add_bar(double value, std::string name, std::string c)
{
    bars.push_back({value, std::move(name), std::move(c)});
}

int BarChart::max_graduation() const
{
    double m = 0;
    for (const BarInChart& b : bars)
        if (b.value > m)
            m = b.value;
    const int i = checked_int(m);
    return (i / 5) * 5 + 5;
}

int BarChart::max_name_size() const
{
    size_t n = 0;
    for (const BarInChart& b : bars)
        n = std::max(n, b.name.size());
    return int(std::min<size_t>(n, 1 << 20));
}

void BarChart::svg_print(const std::filesystem::path& path) const
{
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw KitError("cannot create the chart file " + path.string());
    out << "<?xml version=\"1.0\" standalone=\"no\"?>\n";
    out << "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
           "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"> \n";
    svg_print_inline(out);
    out.flush();
    if (!out)
        throw KitError("cannot write the chart file " + path.string());
}

void BarChart::svg_print_inline(std::ostream& os) const
{
    const double z = zoom_factor;
    const int g = max_graduation();
    os << "<svg width=" << kQ << 600 * z << kQ << " height=" << kQ << 400 * z << kQ << " version=\"1.1\" "
       << "xmlns=" << kQ << "http://www.w3.org/2000/svg" << kQ << ">\n";
    os << "<g transform=\"scale(" << z << ")\">\n";
    svg_print_axis(os);
    const int n = int(std::min<size_t>(bars.size(), 1u << 30));
    for (int i = 0; i < n; ++i)
        svg_print_bar(os, bars[i], i, n - 1, g);
    os << "</g>\n</svg>\n";
}

void BarChart::svg_print_line(std::ostream& os, double x1, double y1, double x2, double y2) const
{
    os << "<line x1=" << kQ << x1 << kQ << " y1=" << kQ << y1 << kQ << " x2=" << kQ << x2 << kQ << " y2=" << kQ
       << y2 << kQ << "/>\n";
}

void BarChart::svg_print_axis(std::ostream& os) const
{
    const double x0 = origin_x, yb = origin_y, x1 = x_axis_end, yt = y_axis_end;
    const int g = max_graduation();
    os << "<!-- define axis -->\n";
    os << "<g desc=\"axis\" style=\"fill:blue;stroke:black;stroke-width:2\">\n";
    svg_print_line(os, x0, yb, x1, yb);
    svg_print_line(os, x1, yb, x1 - 5, yb - 5);
    svg_print_line(os, x1, yb, x1 - 5, yb + 5);
    svg_print_line(os, x0, yb, x0, yt);
    svg_print_line(os, x0, yt, x0 - 5, yt + 5);
    svg_print_line(os, x0, yt, x0 + 5, yt + 5);
    os << "<!-- graduation -->\n";
    os << "<g desc=\"graduation\" style=\"width:0.5;stroke-width:0.1;\">\n";
    for (int j = 0; j < 10; ++j) {
        const double y = yb + (yt - yb) / 10 * j;
        svg_print_line(os, x0, y, x1, y);
        os << "<text x=" << kQ << x0 << kQ << " y=" << kQ << y << kQ
           << " writing-mode=\"lr\" font-size=\"10\" style=\"fill:black\">" << double(j) * g / 10 << "</text>\n";
    }
    os << "</g>\n";
    os << "<g desc=\"light graduation\" style=\"width:0.1;stroke-width:0.01;opacity:0.2\">\n";
    for (int j = 0; j < 100; ++j) {
        const double y = yb + (yt - yb) / 100 * j;
        svg_print_line(os, x0, y, x1, y);
    }
    os << "</g>\n</g>\n";
}

void BarChart::svg_print_bar(std::ostream& os, const BarInChart& bar, int index, int last_index, int graduation) const
{
    const double x0 = origin_x, yb = origin_y, x1 = x_axis_end, yt = y_axis_end;
    const double n = double(last_index) + 1;
    const double w = (x1 - x0) / n;
    const double x = index / n * (x1 - x0) + x0;
    const double d = (yt - yb) * (drawable(bar.value) / (graduation != 0 ? graduation : 1));
    const double y = yb + d;
    const std::string c = markup_text(bar.color);
    os << "<rect x=" << kQ << x << kQ << " y=" << kQ << y << kQ << " width=" << kQ << w << kQ << " height=" << kQ
       << -d << kQ << "\n";
    os << "style=" << kQ << "fill:" << c << ";stroke:" << c << ";stroke-width:0.2;fill-opacity:0.2;stroke-opacity:0.9"
       << kQ << "/>\n";
    os << "<g transform=" << kQ << "rotate(30," << x + w * 0.5 << "," << yb + 10 << ")" << kQ << ">\n";
    os << "<text x=" << kQ << x + w * 0.5 << kQ << " y=" << kQ << yb + 10 << kQ << " font-size=\"12\" style=" << kQ
       << "fill:blue;stroke:blue;stroke-width:0.0;" << "fill-opacity:0.8;stroke-opacity:0.9" << kQ << "> "
       << markup_text(bar.name) << " </text>\n";
    os << "</g>\n";
}

std::ostream& BarChart::html_print_inline_as_array(std::ostream& os) const
{
    os << "<table border=\"1\">\n<tr>\n";
    for (const BarInChart& b : bars)
        os << "  <th bgcolor=" << kQ << markup_text(b.color) << kQ << ">" << markup_text(b.name) << "</th>\n";
    os << "</tr>\n<tr>\n";
    for (const BarInChart& b : bars)
        os << "  <td bgcolor=" << kQ << markup_text(b.color) << kQ << ">" << b.value << "</td>\n";
    os << "</tr>\n</table>\n";
    return os;
}

void print_n_chars(std::ostream& os, int n, char c)
{
    for (int i = 0; i < n; ++i)
        os.put(c);
}

std::ostream& operator<<(std::ostream& os, const BarChart& chart)
{
    const int h = chart.max_name_size();
    const int g = chart.max_graduation();
    const std::string gt = std::to_string(g);
    os << chart.title << "\n";
    print_n_chars(os, 40 + h + 2 - int(gt.size() / 2), ' ');
    os << gt << "\n";
    print_n_chars(os, h + 1, '-');
    os << "+";
    print_n_chars(os, 40, '-');
    os << "+---> nb elems\n";
    print_n_chars(os, h + 1, ' ');
    os << "|\n";
    for (const BarInChart& b : chart.bars) {
        os << b.name;
        print_n_chars(os, h + 1 - int(b.name.size()), ' ');
        os << "|";
        const double stars = drawable(b.value) * 40 / g;
        // The largest bar stays under g, so a bar never runs past the 40 columns.
        print_n_chars(os, stars > 0 ? int(std::min(stars, 40.0)) : 0, '*');
        os << "\n";
    }
    print_n_chars(os, h + 1, ' ');
    os << "|\n";
    print_n_chars(os, h + 1, ' ');
    os << "V\n";
    print_n_chars(os, h + 1 - int(chart.axis_label.size() / 2), ' ');
    os << chart.axis_label << "\n";
    return os;
}

void BarChartAutoScale::add_data(double x)
{
    ++nb_data;
    if (x < minimum)
        minimum = x;
    if (x > maximum)
        maximum = x;
}

int BarChartAutoScale::nb_bars() const
{
    // A scale merged from no series counts as one.
    const int k = nb_data / std::max(nb_graphs, 1);
    if (k <= 16)
        return 4;
    return std::min(int(std::sqrt(double(k))), 20);
}

void BarChartAutoScale::synchronize(BarChartAutoScale& other)
{
    BarChartAutoScale m;
    m.nb_data = nb_data + other.nb_data;
    m.nb_graphs = nb_graphs + other.nb_graphs;
    m.minimum = std::min(minimum, other.minimum);
    m.maximum = std::max(maximum, other.maximum);
    *this = m;
    other = m;
}

DataCollector::DataCollector(std::string n, std::string v) : name(std::move(n)), value_name(std::move(v)) {}

DataCollector::DataCollector(std::string n, std::string v, const std::vector<double>& vals)
    : DataCollector(std::move(n), std::move(v))
{
    for (double x : vals)
        add_data(x);
}

void DataCollector::add_data(double x)
{
    values.push_back(x);
    scale.add_data(x);
}

void DataCollector::populate(BarChart& chart) const
{
    const int b = scale.nb_bars();
    std::vector<int> counts(b, 0);
    const double lo = scale.minimum;
    const double hi = scale.maximum == 0 ? 1.0 : scale.maximum;
    for (double v : values) {
        const double d = (v - lo) / (hi - lo) * b;
        // Outside the scale (a scale set from another collector) or not a number: no bar.
        if (!(d >= 0 && d <= b))
            continue;
        int k = int(d);
        if (d == k && k != 0)
            --k;
        if (k < 0 || k >= b)
            continue;
        ++counts[k];
    }
    for (int j = 0; j < b; ++j) {
        std::ostringstream label;
        label << std::setprecision(4) << "from " << double(j) / b * (hi - lo) + lo << " to "
              << double(j + 1) / b * (hi - lo) + lo;
        chart.add_bar(counts[j], label.str());
    }
}

BarChart DataCollector::chart(double zoom, const std::string& color) const
{
    BarChart c(name, value_name);
    populate(c);
    c.zoom(zoom);
    c.set_color(color);
    return c;
}

void DataCollector::svg_print(const std::filesystem::path& path, double zoom, const std::string& color) const
{
    chart(zoom, color).svg_print(path);
}

void DataCollector::svg_print_inline(std::ostream& os, double zoom, const std::string& color) const
{
    chart(zoom, color).svg_print_inline(os);
}

std::ostream& operator<<(std::ostream& os, const DataCollector& collector)
{
    BarChart c(collector.name, collector.value_name);
    collector.populate(c);
    return os << c;
}

} // namespace common
