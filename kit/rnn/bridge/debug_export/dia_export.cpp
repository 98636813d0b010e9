#include "dia_export.h"
#include "bar_chart.h"
#include "base/basic_exception.h"
#include "image/image.h"
#include "image/image_file.h"

#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace common {

namespace {
const std::string Q = "\"";
std::string id_of(long long v) { return std::string("O").append(std::to_string(v)); }
} // namespace

ExportToDia::ExportToDia(const boost::filesystem::path& p) : path(p)
{
    boost::system::error_code ec;
    if (path.has_parent_path())
        boost::filesystem::create_directories(path.parent_path(), ec);
    auto file = std::make_shared<std::ofstream>(path.string(), std::ios::binary | std::ios::trunc);
    if (!*file)
        throw KitError("creation of easy_file_sink failed for file: " + path.string());
    stream = file;
}

void ExportToDia::line(int blanks, const std::string& text)
{
    *stream << std::string(size_t(blanks), ' ') << text << '\n';
    stream->flush();
    if (!*stream)
        throw KitError("the diagram " + path.string() + " could not be written");
}

std::string ExportToDia::n(double v) const
{
    std::ostringstream s;
    s << v;
    return s.str();
}

void ExportToDia::start_page()
{
    static const std::pair<int, const char*> kHeader[] = {
        {0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {0, "<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">"},
        {2, "<dia:diagramdata>"},
        {4, "<dia:attribute name=\"background\">"}, {6, "<dia:color val=\"#ffffff\"/>"}, {4, "</dia:attribute>"},
        {4, "<dia:attribute name=\"pagebreak\">"}, {6, "<dia:color val=\"#000099\"/>"}, {4, "</dia:attribute>"},
        {4, "<dia:attribute name=\"paper\">"}, {6, "<dia:composite type=\"paper\">"},
        {8, "<dia:attribute name=\"name\">"}, {10, "<dia:string>#A4#</dia:string>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"tmargin\">"}, {10, "<dia:real val=\"2.8222000598907471\"/>"}, {8, "</dia:attribute>"},
        {7, "<dia:attribute name=\"bmargin\">"}, {10, "<dia:real val=\"2.8222000598907471\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"lmargin\">"}, {10, "<dia:real val=\"2.8222000598907471\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"rmargin\">"}, {10, "<dia:real val=\"2.8222000598907471\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"is_portrait\">"}, {10, "<dia:boolean val=\"true\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"scaling\">"}, {10, "<dia:real val=\"1\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"fitto\">"}, {10, "<dia:boolean val=\"false\"/>"}, {8, "</dia:attribute>"},
        {6, "</dia:composite>"}, {4, "</dia:attribute>"},
        {4, "<dia:attribute name=\"grid\">"}, {6, "<dia:composite type=\"grid\">"},
        {8, "<dia:attribute name=\"width_x\">"}, {10, "<dia:real val=\"1\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"width_y\">"}, {10, "<dia:real val=\"1\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"visible_x\">"}, {10, "<dia:int val=\"1\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:attribute name=\"visible_y\">"}, {10, "<dia:int val=\"1\"/>"}, {8, "</dia:attribute>"},
        {8, "<dia:composite type=\"color\"/>"}, {6, "</dia:composite>"}, {4, "</dia:attribute>"},
        {4, "<dia:attribute name=\"color\">"}, {6, "<dia:color val=\"#d8e5e5\"/>"}, {4, "</dia:attribute>"},
        {4, "<dia:attribute name=\"guides\">"}, {6, "<dia:composite type=\"guides\">"},
        {8, "<dia:attribute name=\"hguides\"/>"}, {8, "<dia:attribute name=\"vguides\"/>"},
        {6, "</dia:composite>"}, {4, "</dia:attribute>"},
        {2, "</dia:diagramdata>"},
    };
    for (const auto& [blanks, text] : kHeader)
        line(blanks, text);
}

void ExportToDia::end_page() { line(2, "</dia:diagram>"); }

void ExportToDia::start_layer(const std::string& name, bool visible)
{
    line(2, "<dia:layer name=" + Q + markup_text(name) + Q + " visible=" + Q + (visible ? "true" : "false") + Q + ">");
}

void ExportToDia::end_layer(const std::string&) { line(2, "</dia:layer>"); }

void ExportToDia::print_element(int id, const BasicBox<double>& box, const std::string& color,
                                const std::string& text, double text_scale)
{
    const double z = zoom_factor;
    const std::string L = n(box.left() * z), T = n(box.top() * z), R = n(box.right() * z), B = n(box.bottom() * z);
    const std::string M = n((box.top() + box.bottom()) / 2 * z);
    const double h = (box.bottom() - box.top()) * z;
    const std::string W = n((box.right() - box.left()) * z), H = n(h);
    const std::string rect = "<dia:rectangle val=" + Q + L + "," + T + ";" + R + "," + B + Q + "/>";
    const std::string c = markup_text(color);
    line(0, "<dia:group>");
    line(2, "<dia:object type=\"Standard - Box\" version=\"0\" id=" + Q + id_of(2LL * id + 1) + Q + ">");
    line(4, "<dia:attribute name=\"obj_pos\">");
    line(6, "<dia:point val=" + Q + L + "," + T + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"obj_bb\">");
    line(6, rect);
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"elem_corner\">");
    line(6, "<dia:point val=" + Q + L + "," + T + Q + "/>");
    line(4, "</dia:attribute>");
    line(3, "<dia:attribute name=\"elem_width\">");
    line(6, "<dia:real val=" + Q + W + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"elem_height\">");
    line(6, "<dia:real val=" + Q + H + Q + "/>");
    line(4, "</dia:attribute>");
    line(8, "<dia:attribute name=\"inner_color\">");
    line(10, "<dia:color val=" + Q + "#" + c + Q + "/>");
    line(8, "</dia:attribute>");
    line(4, "<dia:attribute name=\"show_background\">");
    line(6, "<dia:boolean val=\"true\"/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"corner_radius\">");
    line(7, "<dia:real val=\"1.1754943508222875e-038\"/>");
    line(4, "</dia:attribute>");
    line(2, "</dia:object>");
    line(2, "<dia:object type=\"Standard - Text\" version=\"1\" id=" + Q + id_of(2LL * id) + Q + ">");
    line(4, "<dia:attribute name=\"obj_pos\">");
    line(6, "<dia:point val=" + Q + L + "," + M + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"obj_bb\">");
    line(6, rect);
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"text\">");
    line(6, "<dia:composite type=\"text\">");
    line(8, "<dia:attribute name=\"string\">");
    line(10, "<dia:string>#" + markup_text(text) + "#</dia:string>");
    line(8, "</dia:attribute>");
    line(8, "<dia:attribute name=\"font\">");
    line(10, "<dia:font family=\"serif\" style=\"0\" name=\"Helvetica\"/>");
    line(9, "</dia:attribute>");
    line(8, "<dia:attribute name=\"height\">");
    line(10, "<dia:real val=" + Q + n(std::max(0.5, h * text_scale)) + Q + "/>");
    line(8, "</dia:attribute>");
    line(8, "<dia:attribute name=\"pos\">");
    line(10, "<dia:point val=" + Q + L + "," + M + Q + "/>");
    line(8, "</dia:attribute>");
    line(8, "<dia:attribute name=\"color\">");
    line(10, color == "000000" ? "<dia:color val=\"#FFFFFF\"/>" : "<dia:color val=\"#000000\"/>");
    line(8, "</dia:attribute>");
    line(8, "<dia:attribute name=\"alignment\">");
    line(10, "<dia:enum val=\"0\"/>");
    line(8, "</dia:attribute>");
    line(6, "</dia:composite>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"valign\">");
    line(6, "<dia:enum val=\"2\"/>");
    line(4, "</dia:attribute>");
    line(4, "</dia:object>");
    line(2, "</dia:group>");
}

void ExportToDia::print_transition(int id, int from_id, const BasicCoordinate<double>& from, int to_id,
                                   const BasicCoordinate<double>& to, const std::string& text)
{
    const double z = zoom_factor;
    const std::string X0 = n(std::min(from.x, to.x) * z), Y0 = n(std::min(from.y, to.y) * z);
    const std::string X1 = n((std::max(from.x, to.x) + 0.1) * z), Y1 = n((std::max(from.y, to.y) + 0.1) * z);
    const std::string Fx = n(from.x * z), Fy = n(from.y * z), Tx = n(to.x * z), Ty = n(to.y * z);
    const BasicCoordinate<double> mid = get_text_connection_point(from, to);
    const std::string Mx = n(mid.x * z), My = n(mid.y * z);
    const std::string rect = "<dia:rectangle val=" + Q + X0 + "," + Y0 + ";" + X1 + "," + Y1 + Q + "/>";
    line(0, "<dia:group>");
    line(0, "<dia:object type=\"Standard - Line\" version=\"0\" id=" + Q + id_of(2LL * id) + Q + ">");
    line(2, "<dia:attribute name=\"obj_pos\">");
    line(4, "<dia:point val=" + Q + X0 + "," + Y0 + Q + "/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"obj_bb\">");
    line(3, rect);
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"conn_endpoints\">");
    line(4, "<dia:point val=" + Q + Fx + "," + Fy + Q + "/>");
    line(4, "<dia:point val=" + Q + Tx + "," + Ty + Q + "/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"numcp\">");
    line(4, "<dia:int val=\"1\"/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"end_arrow\">");
    line(4, "<dia:enum val=\"22\"/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"end_arrow_length\">");
    line(4, "<dia:real val=\"0.5\"/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"end_arrow_width\">");
    line(4, "<dia:real val=\"0.5\"/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:connections>");
    line(4, "<dia:connection handle=\"0\" to=" + Q + id_of(2LL * from_id + 1) + Q + " connection=\"4\"/>");
    line(4, "<dia:connection handle=\"1\" to=" + Q + id_of(2LL * to_id + 1) + Q + " connection=\"3\"/>");
    line(2, "</dia:connections>");
    line(0, "</dia:object>");
    line(0, "<dia:object type=\"Standard - Text\" version=\"1\" id=" + Q + id_of(2LL * id + 1) + Q + ">");
    line(2, "<dia:attribute name=\"obj_pos\">");
    line(4, "<dia:point val=" + Q + Mx + "," + My + Q + "/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"obj_bb\">");
    line(4, rect);
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"text\">");
    line(4, "<dia:composite type=\"text\">");
    line(6, "<dia:attribute name=\"string\">");
    line(8, "<dia:string>#" + markup_text(text) + "#</dia:string>");
    line(6, "</dia:attribute>");
    line(6, "<dia:attribute name=\"font\">");
    line(8, "<dia:font family=\"serif\" style=\"0\" name=\"Helvetica\"/>");
    line(6, "</dia:attribute>");
    line(6, "<dia:attribute name=\"height\">");
    line(8, "<dia:real val=\"0.5\"/>");
    line(6, "</dia:attribute>");
    line(6, "<dia:attribute name=\"pos\">");
    line(8, "<dia:point val=" + Q + Mx + "," + My + Q + "/>");
    line(6, "</dia:attribute>");
    line(6, "<dia:attribute name=\"color\">");
    line(8, "<dia:color val=\"#000000\"/>");
    line(6, "</dia:attribute>");
    line(6, "<dia:attribute name=\"alignment\">");
    line(8, "<dia:enum val=\"0\"/>");
    line(6, "</dia:attribute>");
    line(4, "</dia:composite>");
    line(2, "</dia:attribute>");
    line(2, "<dia:attribute name=\"valign\">");
    line(4, "<dia:enum val=\"3\"/>");
    line(2, "</dia:attribute>");
    line(2, "<dia:connections>");
    line(4, "<dia:connection handle=\"0\" to=" + Q + id_of(2LL * id) + Q + " connection=\"0\"/>");
    line(2, "</dia:connections>");
    line(0, "</dia:object>");
    line(2, "</dia:group>");
}

void ExportToDia::print_image(int id, const BasicBox<double>& box, const Image& image)
{
    const BasicImage copy(image);
    const boost::filesystem::path relative =
        boost::filesystem::path(path.stem()) / (std::to_string(2LL * id) + ".tif");
    write_tiff(copy, path.parent_path() / relative);
    const double z = zoom_factor;
    const std::string L = n(box.left() * z), T = n(box.top() * z), R = n(box.right() * z), B = n(box.bottom() * z);
    const std::string W = n((box.right() - box.left()) * z), H = n((box.bottom() - box.top()) * z);
    line(0, "<dia:object type=\"Standard - Image\" version=\"0\" id=" + Q + id_of(2LL * id) + Q + ">");
    line(4, "<dia:attribute name=\"obj_pos\">");
    line(6, "<dia:point val=" + Q + L + "," + T + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"obj_bb\">");
    line(6, "<dia:rectangle val=" + Q + L + "," + T + ";" + R + "," + B + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"elem_corner\">");
    line(6, "<dia:point val=" + Q + L + "," + T + Q + "/>");
    line(4, "</dia:attribute>");
    line(3, "<dia:attribute name=\"elem_width\">");
    line(6, "<dia:real val=" + Q + W + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"elem_height\">");
    line(6, "<dia:real val=" + Q + H + Q + "/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"draw_border\">");
    line(6, "<dia:boolean val=\"false\"/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"keep_aspect\">");
    line(6, "<dia:boolean val=\"true\"/>");
    line(4, "</dia:attribute>");
    line(4, "<dia:attribute name=\"file\">");
    line(6, "<dia:string>#" + markup_text(relative.string()) + "#</dia:string>");
    line(4, "</dia:attribute></dia:object>");
}

char ExportToDia::get_hexa_nbth_char(int value, int k)
{
    const unsigned v = (static_cast<unsigned>(value) >> (4 * (k & 7))) & 0xF;
    return "0123456789ABCDEF"[v];
}

std::string ExportToDia::color(double r, double g, double b)
{
    std::string out;
    for (double c : {r, g, b}) {
        // Components outside 0..1 are held to it, so that every colour is six digits.
        const double v = std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0);
        const int byte = int(v * 255) & 0xFF;
        out += get_hexa_nbth_char(byte, 1);
        out += get_hexa_nbth_char(byte, 0);
    }
    return out;
}

void ExportToDia::adjust_zoom_factor(const BasicBox<double>& page)
{
    const double fx = page.right() == 0 ? 210 : 210 / page.right();
    const double fy = page.bottom() == 0 ? 297 : 297 / page.bottom();
    double v = (fx + fy) / 2;
    static const double kSteps[][2] = {{500, 100}, {50, 10}, {5, 1}, {0.5, 0.1}, {0.05, 0.01}, {0.005, 0.001}, {0.0005, 0.0001}};
    for (const auto& s : kSteps)
        if (v > s[0] / 10 && v <= s[0]) {
            v = s[1];
            break;
        }
    zoom_factor = v;
}

BasicCoordinate<double> ExportToDia::get_from_connection_point(const BasicBox<double>& b)
{
    return {b.right(), (b.top() + b.bottom()) / 2};
}
BasicCoordinate<double> ExportToDia::get_to_connection_point(const BasicBox<double>& b)
{
    return {b.left(), (b.top() + b.bottom()) / 2};
}
BasicCoordinate<double> ExportToDia::get_text_connection_point(const BasicBox<double>& b)
{
    return get_to_connection_point(b);
}
BasicCoordinate<double> ExportToDia::get_text_connection_point(const BasicCoordinate<double>& p,
                                                                const BasicCoordinate<double>& q)
{
    return {(p.x + q.x) / 2, (p.y + q.y) / 2};
}

} // namespace common
