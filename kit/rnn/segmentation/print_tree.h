// Debug diagrams of cluster trees in Dia's XML format: every inner node a box over its
// representative box labelled with the distance between its children, every leaf its atom's
// picture; colours pale with depth. Written with the kit's one Dia writer, whose ids never
// repeat and whose pictures are files in a folder beside the diagram.
#pragma once

#include "cutting_trees.h"
#include "dia_export.h"
#include "segmented_text.h"

#include <boost/filesystem/path.hpp>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace ocr_rnn {

template <class Text, class Tree>
class PrintTree {
public:
    using Id = typename Tree::Id;
    PrintTree(const boost::filesystem::path& p, const Tree& t, Text& txt) : path(p), text(txt), tree(t) {}

    void export_to_dia() const
    {
        common::ExportToDia writer(path);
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
    void export_to_dia(common::ExportToDia& writer, Id root, double r, double g, double b) const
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
                    writer.print_element(writer.new_id(), node.representative_box,
                        common::ExportToDia::color(it.r, it.g, it.b), label.str(), 0.1);
                }
                const common::ID<BasicSegmentedAtom> atom = tree.get_atom(it.n);
                if (text.atoms.in_use(atom)) {
                    const auto& picture = text.get_binarized_image(AtomId(atom.id));
                    if (picture.width() > 0 && picture.height() > 0)
                        writer.print_image(writer.new_id(), node.representative_box, picture);
                }
                continue;
            }
            const double d = tree.distance(tree.get_first_child(it.n), tree.get_second_child(it.n));
            std::ostringstream label;
            label << std::fixed << std::setprecision(2) << "distance=" << d << " id=" << it.n.id;
            if (tree.is_top_level(it.n))
                label << "\ntop level";
            writer.print_element(writer.new_id(), node.representative_box,
                common::ExportToDia::color(it.r, it.g, it.b), label.str(), 0.1);
            stack.push_back({tree.get_second_child(it.n), it.r, (it.g + 1) / 2, (it.b + 1) / 2});
            stack.push_back({tree.get_first_child(it.n), (it.r + 1) / 2, (it.g + 1) / 2, it.b});
        }
    }

    boost::filesystem::path path;
    Text& text;
    const Tree& tree;
};

} // namespace ocr_rnn
