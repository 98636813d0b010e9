#include "print_tree.h"

#include "base/basic_exception.h"
#include "image/image_file.h"

#include <boost/filesystem/operations.hpp>
#include <cmath>

namespace ocr_rnn {

std::string xml_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {
// Dia works in centimetres; a page pixel becomes a twentieth of one unless the page is huge.
std::string num(double v)
{
    std::ostringstream s;
    s << std::setprecision(10) << (std::isfinite(v) ? v : 0.0);
    return s.str();
}
} // namespace

DiaDiagramWriter::DiaDiagramWriter(const boost::filesystem::path& path) : path_(path)
{
    image_folder_ = path.parent_path() / (path.stem().string() + "_images");
    if (!path.parent_path().empty())
        boost::filesystem::create_directories(path.parent_path());
    out_.open(path.string());
    if (!out_)
        throw common::KitError("cannot write the diagram " + path.string());
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<dia:diagram xmlns:dia=\"http://www.lysator.liu.se/~alla/dia/\">\n";
}

DiaDiagramWriter::~DiaDiagramWriter()
{
    out_ << "</dia:diagram>\n";
}

void DiaDiagramWriter::adjust_zoom_factor(const Box& page)
{
    const double w = box_width(page), h = box_height(page);
    const double largest = std::max(w, h);
    zoom = largest > 0 ? std::min(0.05, 200.0 / largest) : 0.05;
}

void DiaDiagramWriter::start_page()
{
    out_ << "  <dia:diagramdata>\n"
         << "    <dia:attribute name=\"background\"><dia:color val=\"#ffffff\"/></dia:attribute>\n"
         << "  </dia:diagramdata>\n";
}

void DiaDiagramWriter::end_page() {}

void DiaDiagramWriter::start_layer(const std::string& name, bool visible)
{
    out_ << "  <dia:layer name=\"" << xml_escape(name) << "\" visible=\"" << (visible ? "true" : "false")
         << "\" active=\"true\">\n";
}

void DiaDiagramWriter::end_layer(const std::string&) { out_ << "  </dia:layer>\n"; }

std::string DiaDiagramWriter::color(double r, double g, double b)
{
    auto c = [](double v) { return int(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(r), c(g), c(b));
    return buf;
}

std::string DiaDiagramWriter::next_id(const std::string& kind, int number)
{
    std::string id = "O" + std::to_string(serial_++);
    used_ids_.insert(id);
    (void)kind;
    (void)number;
    return id;
}

void DiaDiagramWriter::print_box(int number, const Box& box, double r, double g, double b, const std::string& label,
                                 double text_size)
{
    const double x0 = x(box.min_corner.x), y0 = x(box.min_corner.y);
    const double w = std::max(0.0, x(box_width(box))), h = std::max(0.0, x(box_height(box)));
    const std::string col = color(r, g, b);
    out_ << "    <dia:object type=\"Standard - Box\" version=\"0\" id=\"" << next_id("box", number) << "\">\n"
         << "      <dia:attribute name=\"obj_pos\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"obj_bb\"><dia:rectangle val=\"" << num(x0) << "," << num(y0) << ";" << num(x0 + w)
         << "," << num(y0 + h) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_corner\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_width\"><dia:real val=\"" << num(w) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_height\"><dia:real val=\"" << num(h) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"border_width\"><dia:real val=\"0.01\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"border_color\"><dia:color val=\"" << col << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"show_background\"><dia:boolean val=\"false\"/></dia:attribute>\n"
         << "    </dia:object>\n";
    const double size = std::max(0.05, text_size * 2.0);
    out_ << "    <dia:object type=\"Standard - Text\" version=\"1\" id=\"" << next_id("label", number) << "\">\n"
         << "      <dia:attribute name=\"obj_pos\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"text\"><dia:composite type=\"text\">\n"
         << "        <dia:attribute name=\"string\"><dia:string>#" << xml_escape(label) << "#</dia:string></dia:attribute>\n"
         << "        <dia:attribute name=\"font\"><dia:font family=\"sans\" style=\"0\" name=\"Helvetica\"/></dia:attribute>\n"
         << "        <dia:attribute name=\"height\"><dia:real val=\"" << num(size) << "\"/></dia:attribute>\n"
         << "        <dia:attribute name=\"pos\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "        <dia:attribute name=\"color\"><dia:color val=\"" << col << "\"/></dia:attribute>\n"
         << "        <dia:attribute name=\"alignment\"><dia:enum val=\"0\"/></dia:attribute>\n"
         << "      </dia:composite></dia:attribute>\n"
         << "    </dia:object>\n";
}

void DiaDiagramWriter::print_image(int number, const common::BasicImage& image, const Box& box)
{
    if (image.width() <= 0 || image.height() <= 0)
        return;
    boost::filesystem::create_directories(image_folder_);
    const std::string id = next_id("image", number);
    const boost::filesystem::path file = image_folder_ / ("atom_" + id + ".png");
    common::write_png(image, file);
    const double x0 = x(box.min_corner.x), y0 = x(box.min_corner.y);
    const double w = std::max(0.0, x(box_width(box))), h = std::max(0.0, x(box_height(box)));
    out_ << "    <dia:object type=\"Standard - Image\" version=\"0\" id=\"" << id << "\">\n"
         << "      <dia:attribute name=\"obj_pos\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"obj_bb\"><dia:rectangle val=\"" << num(x0) << "," << num(y0) << ";" << num(x0 + w)
         << "," << num(y0 + h) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_corner\"><dia:point val=\"" << num(x0) << "," << num(y0) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_width\"><dia:real val=\"" << num(w) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"elem_height\"><dia:real val=\"" << num(h) << "\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"draw_border\"><dia:boolean val=\"false\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"keep_aspect\"><dia:boolean val=\"true\"/></dia:attribute>\n"
         << "      <dia:attribute name=\"file\"><dia:string>#" << xml_escape(boost::filesystem::absolute(file).string())
         << "#</dia:string></dia:attribute>\n"
         << "    </dia:object>\n";
}

} // namespace ocr_rnn
