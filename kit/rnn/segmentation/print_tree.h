// Debug diagrams of cluster trees in Dia's XML format: every inner node a box over its
// representative box labelled with the distance between its children, every leaf its atom's
// picture; colours pale with depth. Pictures are PNG files in a folder beside the diagram.
#pragma once

#include "cutting_trees.h"
#include "segmented_text.h"

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace ocr_rnn {

// A small writer of uncompressed Dia diagrams. Every object gets an id of its own, whatever
// number the caller gives it, so a box and a picture of the same node never share one.
class DiaDiagramWriter {
public:
    explicit DiaDiagramWriter(const boost::filesystem::path& path);
    ~DiaDiagramWriter();
    DiaDiagramWriter(const DiaDiagramWriter&) = delete;
    DiaDiagramWriter& operator=(const DiaDiagramWriter&) = delete;

    void adjust_zoom_factor(const Box& page);
    void start_page();
    void end_page();
    void start_layer(const std::string& name, bool visible);
    void end_layer(const std::string& name);
    // A box with a text label; r, g and b in [0, 1].
    void print_box(int number, const Box& box, double r, double g, double b, const std::string& label, double text_size);
    void print_image(int number, const common::BasicImage& image, const Box& box);
    static std::string color(double r, double g, double b);

private:
    std::string next_id(const std::string& kind, int number);
    double x(double v) const { return v * zoom; }

    boost::filesystem::path path_;
    boost::filesystem::path image_folder_;
    std::ofstream out_;
    double zoom = 1.0;
    int serial_ = 0;
    std::set<std::string> used_ids_;
};

std::string xml_escape(const std::string& s);

template <class Text, class Tree>
class PrintTree {
public:
    using Id = typename Tree::Id;
    PrintTree(const boost::filesystem::path& p, const Tree& t, Text& txt) : path(p), text(txt), tree(t) {}

    void export_to_dia() const
    {
        DiaDiagramWriter writer(path);
        const common::Image* page = text.get_binarized_image();
        const Box page_box(page ? page->width() : 0, page ? page->height() : 0, 0, 0);
        writer.adjust_zoom_factor(page_box);
        writer.start_page();
        writer.start_layer("clusters", true);
        for (Id n : tree.top_level_ids())
            export_to_dia(writer, n, 0, 0, 0);
        writer.end_layer("clusters");
        writer.end_page();
    }

    // Iterative: merge trees may be as deep as a chain of all atoms.
    void export_to_dia(DiaDiagramWriter& writer, Id root, double r, double g, double b) const
    {
        struct Item {
            Id n;
            double r, g, b;
        };
        std::vector<Item> stack{{root, r, g, b}};
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            const auto& node = tree.node(it.n);
            if (tree.is_atomic(it.n)) {
                if (tree.is_top_level(it.n)) {
                    std::ostringstream label;
                    label << " id=" << it.n.id << "\ntop level";
                    writer.print_box(it.n.id, node.representative_box, it.r, it.g, it.b, label.str(), 0.1);
                }
                const common::ID<BasicSegmentedAtom> atom = tree.get_atom(it.n);
                if (text.atoms.in_use(atom))
                    writer.print_image(it.n.id, text.get_binarized_image(AtomId(atom.id)), node.representative_box);
                continue;
            }
            const double d = tree.distance(tree.get_first_child(it.n), tree.get_second_child(it.n));
            std::ostringstream label;
            label << std::fixed << std::setprecision(2) << "distance=" << d << " id=" << it.n.id;
            if (tree.is_top_level(it.n))
                label << "\ntop level";
            writer.print_box(it.n.id, node.representative_box, it.r, it.g, it.b, label.str(), 0.1);
            stack.push_back({tree.get_second_child(it.n), it.r, (it.g + 1) / 2, (it.b + 1) / 2});
            stack.push_back({tree.get_first_child(it.n), (it.r + 1) / 2, (it.g + 1) / 2, it.b});
        }
    }

    boost::filesystem::path path;
    Text& text;
    const Tree& tree;
};

} // namespace ocr_rnn
