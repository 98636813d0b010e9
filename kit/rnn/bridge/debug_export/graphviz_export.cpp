#include "graphviz_export.h"
#include "base/basic_exception.h"
#include "base/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace common {

namespace {

// Length of a well-formed multi-byte UTF-8 sequence at text[i], or 0.
size_t sequence_length(const std::string& text, size_t i)
{
    uint32_t code;
    const int n = utf8_character(text.data() + i, text.size() - i, code);
    return n >= 2 ? size_t(n) : 0;
}

} // namespace

std::string filter_for_graphViz(const std::string& text)
{
    std::string out;
    int column = 0;
    for (size_t i = 0; i < text.size();) {
        if (column > 60) {
            out += "\\n";
            column = 0;
        }
        const unsigned char b = text[i];
        size_t step = 1;
        if (b >= 0x80) {
            const size_t n = sequence_length(text, i);
            if (n) {
                out.append(text, i, n);
                step = n;
            } else {
                out += "chr(" + std::to_string(b) + ")";
                column += 8;
            }
        } else if (b == 0x01) {
            out += "1 or l";
        } else if (b == '\n') {
            out += "\\n";
            column = 0;
        } else if (b == 0x1F) {
            out += "(rc)";
        } else if (b == '"' || b == '{' || b == '}') {
            out += '\\';
            out += char(b);
        } else if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 && b != '\t') {
            // Other control bytes would reach the drawings made from the graph, where XML
            // cannot carry them.
            out += "chr(" + std::to_string(b) + ")";
            column += 8;
        } else {
            out += char(b);
        }
        i += step;
        ++column;
    }
    return out;
}

} // namespace common

namespace ocr {

using common::ID;

ExportOCRResultToGraphViz::ExportOCRResultToGraphViz(std::ostream& o, const OCRResult& r) : out(o), result(r) {}

void ExportOCRResultToGraphViz::write_line(const std::string& line)
{
    out << line << '\n';
    out.flush();
    if (!out)
        throw common::KitError("the result graph could not be written");
}

std::string ExportOCRResultToGraphViz::number(double v)
{
    // The format is left set on the stream, as later numbers of the caller may expect.
    out << std::fixed << std::setprecision(2);
    std::ostringstream s;
    s << std::fixed << std::setprecision(2) << v;
    return s.str();
}

void ExportOCRResultToGraphViz::node_line(int node, const std::string& label)
{
    write_line(std::to_string(node) + " [label = \"" + label + "\" ];");
}

void ExportOCRResultToGraphViz::edge_line(int from, int to, const std::string& name, const char* tail)
{
    write_line(std::to_string(from) + " -> " + std::to_string(to) + "[label = \"" + name + "\"" + tail);
}

void ExportOCRResultToGraphViz::run()
{
    write_line("digraph G {");
    write_line("node [width=.025,height=.0375,fontsize=3];");
    write_line("edge [fontsize=3];");
    print_vertices_and_edges_only();
    write_line("}");
}

void ExportOCRResultToGraphViz::run(std::ostream& o, const OCRResult& r)
{
    ExportOCRResultToGraphViz e(o, r);
    e.run();
}

void ExportOCRResultToGraphViz::run(const boost::filesystem::path& path, const OCRResult& r)
{
    boost::system::error_code ec;
    if (path.has_parent_path())
        boost::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    if (!file)
        throw common::KitError("cannot create the result graph " + path.string());
    run(file, r);
}

void ExportOCRResultToGraphViz::print_vertices_and_edges_only()
{
    node_counter = 1;
    ID<Page> previous;
    for (ID<Page> p = result.get_first_page(); !p.is_null(); p = result.get_next_page(p)) {
        page_nodes[p] = node_counter;
        node_line(node_counter, "PAGE = " + common::filter_for_graphViz(common::encode_utf8(result.get_value(p))));
        if (!previous.is_null())
            edge_line(page_nodes[p], page_nodes[previous], "next page", " ]");
        ++node_counter;
        print_page(p);
        previous = p;
    }
}

void ExportOCRResultToGraphViz::print_page(const ID<Page>& page)
{
    ID<TextZone> previous;
    for (ID<TextZone> z = result.get_first_text_zone(page); !z.is_null(); z = result.get_next_text_zone(z)) {
        zone_nodes[z] = node_counter;
        node_line(node_counter, "ZONE = " + common::filter_for_graphViz(common::encode_utf8(result.get_value(z))));
        if (previous.is_null())
            edge_line(page_nodes[page], zone_nodes[z], "first zone", " ]");
        else
            edge_line(zone_nodes[z], zone_nodes[previous], "next zone", " ]");
        ++node_counter;
        print_zone(z);
        previous = z;
    }
    if (!result.get_first_graphic_zone(page).is_null()) {
        node_line(node_counter, "GraphicZone = WARNING : No implimantation for the moment");
        edge_line(page_nodes[page], node_counter, "first graphic zone", " ]");
        ++node_counter;
    }
    if (!result.get_first_table(page).is_null()) {
        node_line(node_counter, "Table = WARNING : No implimantation for the moment");
        edge_line(page_nodes[page], node_counter, "first table", " ]");
        ++node_counter;
    }
}

void ExportOCRResultToGraphViz::print_zone(const ID<TextZone>& zone)
{
    const ID<Line> line = result.get_first_line(zone);
    if (line.is_null())
        return;
    print_line_and_alternates(line);
    edge_line(zone_nodes[zone], chain_nodes[LINE][line.id], "first line", " ]");
}

void ExportOCRResultToGraphViz::print_line_and_alternates(const ID<Line>& line) { print_chain(LINE, line.id); }
void ExportOCRResultToGraphViz::print_word_and_alternates(const ID<Word>& word) { print_chain(WORD, word.id); }
void ExportOCRResultToGraphViz::print_blob_and_alternates(const ID<Blob>& blob) { print_chain(BLOB, blob.id); }

int32_t ExportOCRResultToGraphViz::next_of(Level level, int32_t id) const
{
    switch (level) {
    case LINE:
        return result.get_next_line(ID<Line>(id)).id;
    case WORD:
        return result.get_next_word(ID<Word>(id)).id;
    default:
        return result.get_next_blob(ID<Blob>(id)).id;
    }
}

int32_t ExportOCRResultToGraphViz::alternate_of(Level level, int32_t id) const
{
    switch (level) {
    case LINE:
        return result.get_next_alternate(ID<Line>(id)).id;
    case WORD:
        return result.get_next_alternate(ID<Word>(id)).id;
    default:
        return result.get_next_alternate(ID<Blob>(id)).id;
    }
}

int32_t ExportOCRResultToGraphViz::child_of(Level level, int32_t id) const
{
    if (level == LINE)
        return result.get_first_word(ID<Line>(id)).id;
    if (level == WORD)
        return result.get_first_blob(ID<Word>(id)).id;
    return -1;
}

std::string ExportOCRResultToGraphViz::label_of(Level level, int32_t id)
{
    using common::encode_utf8;
    using common::filter_for_graphViz;
    if (level == LINE)
        return "LINE = " + filter_for_graphViz(encode_utf8(result.get_value(ID<Line>(id))));
    if (level == WORD) {
        const ID<Word> w(id);
        return "WORD = " + filter_for_graphViz(encode_utf8(result.get_value(w))) + "\\nlocal proba= " +
               number(result.get_local_proba(w)) + "\\nglobal proba= " + number(result.get_global_proba(w));
    }
    const ID<Blob> b(id);
    const Box box = result.get_coordinates(b);
    std::string label = "BLOB (id=" + std::to_string(id) + ") \\n " +
                        filter_for_graphViz(encode_utf8(result.get_value(b))) + "\\nlocal proba= " +
                        number(result.get_local_proba(b)) + "\\nglobal proba= " + number(result.get_global_proba(b));
    label += "\\nbbox= [(" + number(box.left()) + "," + number(box.top()) + ") ; (" + number(box.right()) + "," +
             number(box.bottom()) + ")]";
    label += "\\ndistance to model= " + number(result.get_distance_to_model(b));
    label += "\\nnb pixels= " + std::to_string(result.nb_pixels(b));
    return label;
}

void ExportOCRResultToGraphViz::print_chain(Level top, int32_t top_id)
{
    static const char* const kNext[] = {"next line", "next word", "next blob"};
    static const char* const kAlternate[] = {"alternate line", "alternate word", "alternate blob"};
    static const char* const kChild[] = {"first word", "first blob", ""};
    struct Frame {
        Level level;
        int32_t id;
        int stage;
    };
    std::vector<Frame> stack{{top, top_id, 0}};
    auto written = [this](Level level, int32_t id) { return chain_nodes[level].count(id) != 0; };
    while (!stack.empty()) {
        Frame& f = stack.back();
        const Level level = f.level;
        const int32_t id = f.id;
        auto& nodes = chain_nodes[level];
        switch (f.stage) {
        case 0: {
            nodes[id] = node_counter;
            node_line(node_counter, label_of(level, id));
            ++node_counter;
            f.stage = 1;
            const int32_t n = next_of(level, id);
            if (n >= 0 && !written(level, n))
                stack.push_back({level, n, 0}); // f is not used after a push
            break;
        }
        case 1: {
            const int32_t n = next_of(level, id);
            if (n >= 0)
                edge_line(nodes[id], nodes[n], kNext[level], ", color = red ]");
            f.stage = 2;
            const int32_t a = alternate_of(level, id);
            if (a >= 0 && !written(level, a))
                stack.push_back({level, a, 0});
            break;
        }
        case 2: {
            const int32_t a = alternate_of(level, id);
            if (a >= 0)
                edge_line(nodes[id], nodes[a], kAlternate[level], ", color = blue ]");
            f.stage = 3;
            const int32_t c = child_of(level, id);
            if (c >= 0)
                stack.push_back({Level(level + 1), c, 0});
            break;
        }
        default: {
            const int32_t c = child_of(level, id);
            if (c >= 0)
                edge_line(nodes[id], chain_nodes[level + 1][c], kChild[level], " ]");
            stack.pop_back();
            break;
        }
        }
    }
}

} // namespace ocr
