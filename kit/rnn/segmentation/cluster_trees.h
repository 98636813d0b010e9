// The cluster forests of the nearest-neighbour segmentor. Atoms enter as leaves; merging two
// top-level clusters makes a new top-level node over them. The bounding-box tree measures an
// axis-weighted gap between boxes; the density tree says two clusters are near when the box that
// would hold both is dense in ink. Both give the quad tree the bounds it prunes with.
#pragma once

#include "base/basic_exception.h"
#include "image/quad_tree.h"
#include "result/function_fits.h"
#include "result/pool.h"
#include "segmented_text.h"

#include <boost/shared_ptr.hpp>
#include <cmath>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ocr_rnn {

using Box = common::BasicBox<double>;
using LanguageTag = int32_t;
constexpr LanguageTag KOREAN_LANGUAGE = 55;
constexpr LanguageTag THAI_LANGUAGE = 173;

// Distances and scores stay finite: a value that overflows or is undefined becomes this, which
// is still below the quad tree's no-bound value and orders after every real distance.
constexpr double max_finite_distance = 1e30;
inline double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

double box_width(const Box& b);
double box_height(const Box& b);
double box_area(const Box& b);
Box union_box(const Box& a, const Box& b);
bool overlap_strictly(const Box& a, const Box& b);

// What a node of either forest holds: a leaf over one atom, or the merge of two children.
template <class Self> struct ClusterNode {
    bool top_level = false;
    double merge_distance = 0;
    int64_t nb_pixels = 0;
    Box box;
    Box representative_box;
    common::ID<Self> first_child;
    common::ID<Self> second_child;
    common::ID<BasicSegmentedAtom> atom;
    bool kept_apart = false;

    ClusterNode() = default;
    ClusterNode(common::ID<BasicSegmentedAtom> a, const Box& b, const Box& r, const common::Image& image);
    ClusterNode(const Box& b, const Box& r, common::ID<Self> first, common::ID<Self> second, double distance,
                int64_t pixels, bool apart);
};

struct BoundingBoxTreeNode : ClusterNode<BoundingBoxTreeNode> {
    using ClusterNode::ClusterNode;
    bool noise = false;
};

struct DensityTreeNode : ClusterNode<DensityTreeNode> {
    using ClusterNode::ClusterNode;
    bool dropcap = false;
};

// The pool of nodes and the structural operations both forests share.
template <class Node>
class ClusterForest {
public:
    using NodeType = Node;
    using NodeId = common::ID<Node>;

    common::Pool<Node> nodes;

    // The quad tree files every node under its representative box.
    static Box get_element_box(const ClusterForest* forest, const NodeId& id)
    {
        return forest->nodes.data[size_t(id.id)].first.representative_box;
    }

    const Node& node(NodeId id) const { return nodes.data[size_t(id.id)].first; }
    Node& node(NodeId id) { return nodes.data[size_t(id.id)].first; }
    bool is_atomic(NodeId id) const { return node(id).first_child.id < 0; }
    NodeId get_first_child(NodeId id) const { return node(id).first_child; }
    NodeId get_second_child(NodeId id) const { return node(id).second_child; }
    const common::ID<BasicSegmentedAtom>& get_atom(NodeId id) const { return node(id).atom; }
    bool is_top_level(NodeId id) const { return nodes.in_use(id) && node(id).top_level; }
    int nb_pixels(NodeId id) const { return static_cast<int>(node(id).nb_pixels); }
    std::string string_rep(NodeId id) const { return id.string_representation(); }

    // Used slots whose top-level flag is set, in increasing id order.
    std::vector<NodeId> top_level_ids() const
    {
        std::vector<NodeId> out;
        for (size_t i = 0; i < nodes.data.size(); ++i)
            if (nodes.data[i].second && nodes.data[i].first.top_level)
                out.push_back(NodeId(int32_t(i)));
        return out;
    }

    NodeId add_atom(common::ID<BasicSegmentedAtom> atom, const Box& box, const common::Image& image)
    {
        return nodes.add(Node(atom, box, box, image));
    }

    void remove_top_level_cluster(NodeId n)
    {
        if (!is_atomic(n)) {
            node(node(n).first_child).top_level = true;
            node(node(n).second_child).top_level = true;
        }
        nodes.remove(n);
    }

    // Every node of the cluster, parents before children, first child's subtree before the
    // second's. Iterative: a merge tree can be as deep as a chain of all atoms of a page.
    template <class F>
    void for_each_preorder(NodeId root, F&& visit) const
    {
        std::vector<NodeId> stack{root};
        while (!stack.empty()) {
            const NodeId n = stack.back();
            stack.pop_back();
            visit(n);
            if (!is_atomic(n)) {
                stack.push_back(node(n).second_child);
                stack.push_back(node(n).first_child);
            }
        }
    }

    // The atom ids of the cluster's leaves, first child before second child.
    void get_atoms(NodeId root, std::vector<common::ID<BasicSegmentedAtom>>& out) const
    {
        for_each_preorder(root, [&](NodeId n) {
            if (is_atomic(n))
                out.push_back(node(n).atom);
        });
    }

    // Tallest and widest atom, with the number of atoms.
    void atom_statistics(NodeId root, double& max_width, double& max_height, int& count) const
    {
        for_each_preorder(root, [&](NodeId n) {
            if (!is_atomic(n))
                return;
            ++count;
            max_width = std::max(max_width, box_width(node(n).box));
            max_height = std::max(max_height, box_height(node(n).box));
        });
    }
};

class BoundingBoxTree : public common::DirectedDistance<common::ID<BoundingBoxTreeNode>>,
                        public ClusterForest<BoundingBoxTreeNode> {
public:
    using Id = common::ID<BoundingBoxTreeNode>;

    double x_weight = 1.0;
    double y_weight = 1.0;
    double union_center_factor = 0.5;
    LanguageTag language = 0;
    bool debug = false;
    boost::filesystem::path debug_log_path;
    std::shared_ptr<std::ofstream> debug_log;
    double cut_threshold = 0;
    bool cut_threshold_set = false;

    BoundingBoxTree() = default;
    explicit BoundingBoxTree(LanguageTag lang) : language(lang) {}
    BoundingBoxTree(double xw, double yw, LanguageTag lang) : x_weight(xw), y_weight(yw), language(lang) {}
    BoundingBoxTree(const BoundingBoxTree& other, LanguageTag lang) : BoundingBoxTree(other) { language = lang; }
    BoundingBoxTree(const BoundingBoxTree&) = default;
    BoundingBoxTree& operator=(const BoundingBoxTree&) = default;

    Id add_node(Id a, Id b);
    bool is_noise(Id n) const { return node(n).noise; }
    void add_cluster_to_noise_list(Id n) { node(n).noise = true; }
    void set_as_dropcap(Id)
    {
        throw common::KitError("The class BoundingBoxTree doesnt have support for dropcap letter.");
    }
    bool is_dropcap(Id) const { return false; }
    double get_cut_proba(Id n);
    void set_cut_proba(Id, double) {}

    bool distance_exists(const Id&, const Id&) const override { return true; }
    bool upper_bound_exist(const Id&, const Box&) const override { return true; }
    bool lower_bound_exist(const Id&, const Box&) const override { return true; }
    double distance(const Id& a, const Id& b) const override;
    double lower_bound(const Id& a, const Box& q) const override;
    double upper_bound(const Id& a, const Box& q) const override;

    double distance(const common::BasicCoordinate<double>& p, const common::BasicCoordinate<double>& q) const;
    Box weightedBox(const Box& b) const;
    Box get_box_with_nearest_center(Id a, Id b) const;
};

class DensityTree : public common::DirectedDistance<common::ID<DensityTreeNode>>, public ClusterForest<DensityTreeNode> {
public:
    using Id = common::ID<DensityTreeNode>;

    bool limit_tall = false;
    double max_height_width_ratio = 1.0;
    bool limit_flat = false;
    double min_height_width_ratio = 1.0;
    boost::shared_ptr<const common::FastPowerFunction> fast_power_function;
    double max_density = 0;
    int64_t max_nb_pixels = 0;

    DensityTree() = default;
    // Nodes and the power function are taken; aspect settings and maxima start afresh.
    DensityTree(const DensityTree& other) : ClusterForest(other), fast_power_function(other.fast_power_function) {}
    DensityTree& operator=(const DensityTree&) = default;

    Id add_atom(common::ID<BasicSegmentedAtom> atom, const Box& box, const common::Image& image);
    Id add_node(Id a, Id b);
    void set_as_dropcap(Id n) { node(n).dropcap = true; }
    bool is_dropcap(Id n) const { return node(n).dropcap; }
    double density(Id n) const;
    Box merge_boxes(const Box& b1, const Box& b2, double w1, double w2) const;
    Box aspect_corrected(Box b) const;
    // The area weight, never zero, negative or undefined: a table read from a file may hold
    // anything, and a zero weight would make every distance infinite.
    double area_weight(double area) const;

    bool distance_exists(const Id&, const Id&) const override { return true; }
    bool upper_bound_exist(const Id&, const Box&) const override { return true; }
    bool lower_bound_exist(const Id&, const Box&) const override { return true; }
    double distance(const Id& a, const Id& b) const override;
    double lower_bound(const Id& a, const Box& q) const override;
    double upper_bound(const Id& a, const Box& q) const override;
};

// "[(left,top) ; (right,bottom)]" in the stream's double format.
std::ostream& operator<<(std::ostream& out, const Box& box);
std::string box_text(const Box& box);

// Mean of a range of doubles; halves are averaged separately beyond 1000 values so that long
// ranges lose less precision. Iterative over the halves' split.
double range_mean(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last);

} // namespace ocr_rnn
