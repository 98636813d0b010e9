// The nearest-neighbour segmentor's page pipeline and its lines, words and blobs.
#include "nearest_neighbor_segmentor.h"
#include "rnn_error.h"

#include "atom_extractor.h"
#include "atom_re_extractor.h"
#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "image/image_file.h"
#include "one_dimension_word_segmentor.h"
#include "print_tree.h"
#include "result/meta_data.h"
#include "result/prepro_functions.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace ocr_rnn {

namespace fs = boost::filesystem;

boost::shared_ptr<const common::FastPowerFunction>
NearestNeighborRessourcesManager::get_or_create_fast_power_function(const fs::path& path)
{
    if (fast_power_function)
        return fast_power_function;
    if (!fs::exists(path))
        throw common::DocumentError("The file " + path.string() + "does not exist\n");
    // Kept only once loaded: a failed load leaves the manager empty for a later, good file.
    auto f = boost::make_shared<common::FastPowerFunction>();
    f->load(path);
    fast_power_function = f;
    return fast_power_function;
}

NearestNeighborSegmentor::NearestNeighborSegmentor() : debug_directory(absolute_debug_directory(".")) {}

NearestNeighborSegmentor::NearestNeighborSegmentor(const fs::path& fast_power_file, const std::vector<fs::path>& folders)
    : NearestNeighborSegmentor()
{
    file_fast_invert_x_power_y = fast_power_file;
    const auto manager = create_resources_manager();
    init(folders.data(), folders.data() + folders.size(), *manager);
}

// Settings and the shared area weight; the text and the detected direction start afresh.
NearestNeighborSegmentor::NearestNeighborSegmentor(const NearestNeighborSegmentor& o)
    : TextSegmentor(o), print_lines_or_not(o.print_lines_or_not), file_path_for_lines(o.file_path_for_lines),
      print_columns(o.print_columns), file_path_for_columns(o.file_path_for_columns),
      print_words_or_not(o.print_words_or_not), file_path_for_words(o.file_path_for_words),
      print_blobs_or_not(o.print_blobs_or_not), file_path_for_blobs(o.file_path_for_blobs),
      debug_directory(o.debug_directory), force_text_direction(o.force_text_direction),
      print_transformed_image(o.print_transformed_image), max_nb_atoms_per_blob(o.max_nb_atoms_per_blob),
      max_blob_width_height_ratio(o.max_blob_width_height_ratio), readColumnsFromRightToLeft(o.readColumnsFromRightToLeft),
      print_binary_image_blobs_in_color(o.print_binary_image_blobs_in_color),
      file_fast_invert_x_power_y(o.file_fast_invert_x_power_y), despeckle_min_distance(o.despeckle_min_distance),
      despeckle_max_pixels(o.despeckle_max_pixels), remove_horizontal_lines(o.remove_horizontal_lines),
      remove_vertical_lines(o.remove_vertical_lines), fast_power_function(o.fast_power_function), prepro(o.prepro)
{
}

boost::shared_ptr<TextSegmentor> NearestNeighborSegmentor::clone(bool) const
{
    return boost::make_shared<NearestNeighborSegmentor>(*this);
}

boost::shared_ptr<common::RessourcesManager> NearestNeighborSegmentor::create_resources_manager() const
{
    return boost::make_shared<NearestNeighborRessourcesManager>();
}

void NearestNeighborSegmentor::init(const fs::path* first, const fs::path* last, common::RessourcesManager& manager)
{
    auto* own = dynamic_cast<NearestNeighborRessourcesManager*>(&manager);
    if (!own)
        throw common::KitError("can't cast ref to NearestNeighborRessourcesManager");
    try {
        prepro = PreproInstance::get_global();
    } catch (const std::exception&) {
        prepro = nullptr; // told when a line is re-extracted
    }
    if (file_fast_invert_x_power_y.empty())
        return;
    const std::vector<fs::path> folders(first, last);
    const fs::path found = common::search_file(file_fast_invert_x_power_y, folders.begin(), folders.end(), nullptr);
    fast_power_function = own->get_or_create_fast_power_function(found);
}

namespace {

fs::path debug_path(const fs::path& pattern, const std::string& suffix, const std::string& ending, const fs::path& folder)
{
    return fs::absolute(pattern.parent_path() / (pattern.stem().string() + suffix + ending), folder);
}

void export_page(const NearestNeighborSegmentor& s, const PageSegmentor& page, const fs::path& pattern,
                 const std::string& suffix)
{
    if (pattern.empty())
        return;
    PrintTree<BasicSegmentedText, PageSegmentor>(debug_path(pattern, suffix, pattern.extension().string(), s.debug_directory),
                                                 page, s.text)
        .export_to_dia();
}

// Alternatives of a line's children are followed this deep at most; the cut of the page never
// leaves a positive probability on a kept cluster, so only damaged trees come near it.
constexpr int max_alternative_depth = 32;

} // namespace

// An undefined cost is the worst, not a vote for columns: a horizontal page whose line cost
// cannot be computed stays horizontal unless the column cost is a real, lower number. Ties go
// to lines.
bool prefer_columns(double cost_lines, double cost_columns)
{
    const bool lines_ok = std::isfinite(cost_lines), columns_ok = std::isfinite(cost_columns);
    return columns_ok && (!lines_ok || cost_columns < cost_lines);
}

void NearestNeighborSegmentor::configure_lines(PageSegmentor& page, LanguageTag language) const
{
    page.limit_tall = true;
    page.max_height_width_ratio = 0.6;
    page.fast_power_function = fast_power_function;
    page.do_not_cut_noise = true;
    page.reading_direction = 1;
    page.line_or_column = LINE;
    page.ParagraphCuttingTree2<DensityTree>::language = language;
    if (print_lines_or_not) {
        page.debug = true;
        page.debug_log_path = debug_path(file_path_for_lines, "", ".txt", debug_directory);
    }
}

void NearestNeighborSegmentor::configure_columns(PageSegmentor& page, LanguageTag language) const
{
    page.limit_flat = true;
    page.min_height_width_ratio = 1.0;
    page.fast_power_function = fast_power_function;
    page.do_not_cut_noise = true;
    page.reading_direction = readColumnsFromRightToLeft ? 0 : 2;
    page.line_or_column = COLUMN;
    page.ParagraphCuttingTree2<DensityTree>::language = language;
    if (print_columns) {
        page.debug = true;
        page.debug_log_path = debug_path(file_path_for_columns, "", ".txt", debug_directory);
    }
}

void NearestNeighborSegmentor::create_atoms(const common::Image& binarized, PageSegmentor& page) const
{
    text.atoms.clear();
    std::vector<common::ID<BasicSegmentedAtom>> ids;
    AtomExtractor(binarized, binarized, text.atoms, ids).extract_atoms_from_image(true);
    std::vector<common::ID<BasicSegmentedAtom>> kept;
    std::vector<Box> boxes;
    for (const auto id : ids) {
        const BasicSegmentedAtom& atom = text.atoms[id];
        if (atom.image.width() <= 0 || atom.image.height() <= 0 || atom.image.nb_black_pixels() == 0)
            continue;
        kept.push_back(id);
        boxes.push_back(atom.box);
    }
    // The clustering weighs distances between boxes as if lines were level; on a page scanned or
    // photographed a few degrees off, neighbouring lines would interleave. The trees therefore
    // see the atoms sheared level; the atoms keep their own boxes, so every line, word and blob
    // box stays in the page's coordinates.
    const double slope = estimate_line_slope(boxes);
    for (size_t i = 0; i < kept.size(); ++i) {
        Box b = boxes[i];
        const double dy = -slope * (b.min_corner.x + b.max_corner.x) / 2;
        b.min_corner.y += dy;
        b.max_corner.y += dy;
        page.add_atom(kept[i], b, text.atoms[kept[i]].image);
    }
}

void NearestNeighborSegmentor::create_segmentor_lines(PageSegmentor& lines, const common::Image& binarized,
                                                      LanguageTag language, ocr::MetaData& metadata) const
{
    configure_lines(lines, language);
    {
        common::ProfileTimer timer("segmentation_creation_of_atoms", metadata);
        create_atoms(binarized, lines);
    }
    lines.clusterize();
    if (print_lines_or_not)
        export_page(*this, lines, file_path_for_lines, "_before");
}

void NearestNeighborSegmentor::create_segmentor_columns(PageSegmentor& columns, const common::Image& binarized,
                                                        LanguageTag language, ocr::MetaData& metadata,
                                                        const PageSegmentor* source) const
{
    configure_columns(columns, language);
    if (source) {
        for (auto it = source->begin_top_level(); it != source->end_top_level(); ++it)
            push_atoms(*source, *it, columns);
    } else {
        common::ProfileTimer timer("segmentation_creation_of_atoms", metadata);
        create_atoms(binarized, columns);
    }
    columns.clusterize();
    if (print_columns)
        export_page(*this, columns, file_path_for_columns, "_before");
}

void NearestNeighborSegmentor::push_atoms(const PageSegmentor& source, PageNodeId node, PageSegmentor& target) const
{
    source.for_each_preorder(node, [&](PageNodeId n) {
        if (source.is_atomic(n)) {
            const auto atom = source.get_atom(n);
            target.add_atom(atom, source.node(n).box, text.atoms[atom].image);
        }
    });
}

PageSegmentor* NearestNeighborSegmentor::create_segmentor_autodetect_mode(PageSegmentor& lines, PageSegmentor& columns,
                                                                         const common::Image& binarized,
                                                                         LanguageTag language, ocr::MetaData& metadata) const
{
    create_segmentor_lines(lines, binarized, language, metadata);
    create_segmentor_columns(columns, binarized, language, metadata, &lines);
    lines.compute_cut();
    columns.compute_cut();
    lines.cut();
    columns.cut();
    if (print_lines_or_not || print_columns) {
        lines.update_top_level_clusters();
        if (!file_path_for_lines.empty())
            export_page(*this, lines, file_path_for_lines, "_after_cut_auto_detect");
        if (!file_path_for_columns.empty())
            export_page(*this, columns, file_path_for_columns, "_after_cut_auto_detect");
    }
    lines.cut_across_gutters();
    columns.cut_across_gutters();
    lines.merge_collinear_lines_that_are_close_enough();
    columns.merge_collinear_lines_that_are_close_enough();
    lines.update_top_level_clusters();
    columns.update_top_level_clusters();
    const double cost_lines = lines.cut_quality(lines.top_level_clusters);
    const double cost_columns = columns.cut_quality(columns.top_level_clusters);
    last_costs = {cost_lines, cost_columns};
    if (print_lines_or_not && lines.debug_log)
        *lines.debug_log << "finished segmenting. Global Cost = " << cost_lines << std::endl;
    if (print_columns && columns.debug_log)
        *columns.debug_log << "finished segmenting. Global Cost = " << cost_columns << std::endl;
    const bool choose_columns = prefer_columns(cost_lines, cost_columns);
    detected_text_direction = choose_columns ? common::VERTICAL : common::LEFT_TO_RIGTH;
    text.global_text_direction = detected_text_direction;
    return choose_columns ? &columns : &lines;
}

SegmentedText* NearestNeighborSegmentor::segment(const common::Image& grey, const common::Image& binarized,
                                                 const common::Language& language_enum, common::ProgressMonitor&,
                                                 ocr::MetaData& metadata) const
{
    if (!fast_power_function)
        throw common::KitError("the NearestNeighborSegmentor has no area weight: call init with the folder of " +
                               file_fast_invert_x_power_y.string() + " before segment");
    if (binarized.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the NearestNeighborSegmentor needs a binary page");
    const LanguageTag language = static_cast<LanguageTag>(int(language_enum.value));
    text.clear();
    text.binarized_image = &binarized;
    text.grey_level_image = &grey;
    PageSegmentor lines, columns;
    PageSegmentor* chosen = nullptr;
    const int32_t force = force_text_direction;
    if (force == 3) {
        chosen = create_segmentor_autodetect_mode(lines, columns, binarized, language, metadata);
    } else {
        common::TextDirection direction;
        if (force == 0 || force == 2) {
            create_segmentor_lines(lines, binarized, language, metadata);
            chosen = &lines;
            direction = force == 0 ? common::RIGHT_TO_LEFT : common::LEFT_TO_RIGTH;
        } else {
            create_segmentor_columns(columns, binarized, language, metadata, nullptr);
            chosen = &columns;
            direction = common::VERTICAL;
        }
        detected_text_direction = direction;
        text.global_text_direction = direction;
        chosen->compute_cut();
    }
    chosen->segmentor_language = language;
    const bool vertical = detected_text_direction != common::RIGHT_TO_LEFT && detected_text_direction != common::LEFT_TO_RIGTH;
    const bool debug_pages = print_lines_or_not || print_columns;
    const fs::path& pattern = vertical ? file_path_for_columns : file_path_for_lines;
    chosen->cut();
    chosen->cut_across_gutters();
    if (debug_pages)
        export_page(*this, *chosen, pattern, "_after_cut");
    chosen->merge_lines_of_accents();
    if (debug_pages)
        export_page(*this, *chosen, pattern, "_after_merge_accents");
    chosen->merge_lines();
    if (debug_pages)
        export_page(*this, *chosen, pattern, "_after_merge");
    chosen->remove_noisy_top_level_clusters();
    if (debug_pages)
        export_page(*this, *chosen, pattern, "_after_remove_noise");
    if (debug_pages && chosen->debug_log)
        *chosen->debug_log << "This segmentor is choosen because it yields better cost" << std::endl;
    {
        common::ProfileTimer timer("segmentation_in_word_and_blobs", metadata);
        const std::vector<PageNodeId> order(chosen->begin_top_level(), chosen->end_top_level());
        std::vector<int> previous;
        for (const PageNodeId cluster : order) {
            std::vector<int> ends;
            std::vector<common::ID<BasicSegmentedAtom>> release;
            const int id = segment_line(cluster, *chosen, 1.0, ends, vertical ? COLUMN : LINE, language, release, 0);
            release_atoms(release);
            if (id < 0)
                continue;
            for (int l : previous)
                text.lines[size_t(l)].next_line = id;
            previous = ends;
        }
    }
    return &text;
}

void NearestNeighborSegmentor::release_atoms(std::vector<common::ID<BasicSegmentedAtom>>& atoms) const
{
    std::sort(atoms.begin(), atoms.end());
    atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
    for (const auto a : atoms)
        if (text.atoms.in_use(a))
            text.atoms.remove(a);
    atoms.clear();
}

int NearestNeighborSegmentor::segment_line(PageNodeId node, PageSegmentor& page, double p, std::vector<int>& out,
                                           LineOrColumn loc, LanguageTag language,
                                           std::vector<common::ID<BasicSegmentedAtom>>& release, int depth) const
{
    const Box r = page.node(node).representative_box;
    const bool dropcap = page.is_dropcap(node);
    const double c = page.is_atomic(node) ? 0.0 : page.get_cut_proba(node);
    BasicSegmentedLine line;
    line.bounding_box = r;
    line.statistical_box = r;
    line.proba_of_existence = (1 - c) * p;
    line.is_dropcap = dropcap;
    LineSegmentor words(language);
    words.union_center_factor = 0.1;
    words.do_not_cut_noise = false;
    words.simple_reading_order = true;
    words.reading_direction = loc == COLUMN ? 1 : 2;
    const int n = push_and_recompute_atoms(page, node, words, line, loc, release);
    if (n == 1 && (box_height(r) < 6.0 || box_width(r) / box_height(r) > 15.0))
        return -1;
    const int line_number = static_cast<int>(text.lines.size());
    if (print_words_or_not) {
        words.debug = true;
        words.debug_log_path = debug_path(file_path_for_words, std::to_string(line_number) + "_" + box_text(r), ".txt",
                                          debug_directory);
    }
    if (loc == LINE)
        words.segment();
    else
        words.clusterize();
    if (print_words_or_not && !file_path_for_words.empty())
        PrintTree<BasicSegmentedText, LineSegmentor>(
            debug_path(file_path_for_words, std::to_string(line_number) + "_" + box_text(r),
                       file_path_for_words.extension().string(), debug_directory),
            words, text)
            .export_to_dia();
    std::vector<int> previous;
    for (auto it = words.begin_top_level(); it != words.end_top_level(); ++it) {
        std::vector<int> w;
        segment_word(*it, words, w, loc);
        if (line.first_word.id < 0)
            line.first_word = w[0];
        else
            for (int prev : previous)
                text.words[size_t(prev)].next_word = w[0];
        line.statistical_box = union_box(line.statistical_box, text.words[size_t(w[0])].box);
        previous = w;
    }
    int id = -1;
    if (line.first_word.id >= 0) {
        text.lines.push_back(line);
        id = static_cast<int>(text.lines.size() - 1);
        out.push_back(id);
    }
    if (c > 0 && !page.is_atomic(node) && depth < max_alternative_depth) {
        std::vector<int> first_part;
        const int id1 = segment_line(page.get_first_child(node), page, c, first_part, loc, language, release, depth + 1);
        const int id2 = segment_line(page.get_second_child(node), page, c, out, loc, language, release, depth + 1);
        if (id < 0)
            id = id1;
        else if (!first_part.empty())
            text.lines[size_t(id)].next_alternate = first_part[0];
        for (int l : first_part)
            text.lines[size_t(l)].next_line = id2;
    }
    return id;
}

int NearestNeighborSegmentor::push_and_recompute_atoms(const PageSegmentor& page, PageNodeId node, LineSegmentor& words,
                                                       BasicSegmentedLine& line, LineOrColumn loc,
                                                       std::vector<common::ID<BasicSegmentedAtom>>& release) const
{
    std::vector<common::ID<BasicSegmentedAtom>> old;
    page.get_atoms(node, old);
    std::vector<common::ID<BasicSegmentedAtom>> live;
    for (const auto a : old)
        if (text.atoms.in_use(a))
            live.push_back(a);
    if (live.empty())
        return 0;
    if (!prepro)
        throw common::KitError("the pre-processing functions are not available to re-extract a line");
    const size_t lines_before = text.lines.size();
    std::vector<bool> used_before(text.atoms.size());
    for (size_t i = 0; i < used_before.size(); ++i)
        used_before[i] = text.atoms.data[i].second;
    std::vector<common::ID<BasicSegmentedAtom>> fresh;
    // The line's own picture from its atoms only (ink of neighbouring lines inside its box does
    // not come back), its rules removed and specks erased, its pieces re-extracted together.
    AtomReExtractor extractor(text.atoms, text.atoms, fresh, live, loc == COLUMN ? 1 : 0, *prepro,
                              loc == COLUMN ? remove_vertical_lines : remove_horizontal_lines, despeckle_min_distance,
                              despeckle_max_pixels);
    if (print_transformed_image) {
        const std::string k = std::to_string(lines_before);
        extractor.set_print_transformed_image(debug_directory / ("original_image_" + k + ".tiff"),
                                              debug_directory / ("transformed_image_" + k + ".tiff"));
    }
    if (print_binary_image_blobs_in_color)
        extractor.set_print_binary_blobs_in_color(debug_directory / "binary_image_blobs_in_color.ppm");
    extractor.re_extract_atoms_from_image();
    const Box box = extractor.get_union_box();
    const std::set<int32_t> accepted = [&] {
        std::set<int32_t> s;
        for (const auto a : fresh)
            s.insert(a.id);
        return s;
    }();
    // Pieces the extractor refused keep a slot in the pool: give them back.
    for (size_t i = 0; i < text.atoms.size(); ++i)
        if (text.atoms.data[i].second && (i >= used_before.size() || !used_before[i]) && !accepted.count(int32_t(i)))
            text.atoms.remove(common::ID<BasicSegmentedAtom>(int32_t(i)));
    std::vector<common::ID<BasicSegmentedAtom>> kept;
    for (const auto a : fresh) {
        const BasicSegmentedAtom& atom = text.atoms[a];
        if (atom.image.width() <= 0 || atom.image.height() <= 0 || atom.image.nb_black_pixels() == 0) {
            text.atoms.remove(a);
            continue;
        }
        kept.push_back(a);
    }
    // A line whose every piece the extractor refuses (a row of dots) keeps its old atoms.
    if (kept.empty())
        for (const auto a : live)
            kept.push_back(text.atoms.add(text.atoms[a]));
    line.image = extractor.get_image_without_despeckle();
    line.bounding_box = box;
    // The old atoms are released once the whole cluster, alternatives included, is done.
    release.insert(release.end(), live.begin(), live.end());
    for (const auto a : kept)
        words.add_atom(a, text.atoms[a].box, text.atoms[a].image);
    return static_cast<int>(kept.size());
}

void NearestNeighborSegmentor::segment_word(LineNodeId node, LineSegmentor& words, std::vector<int>& out,
                                            LineOrColumn loc) const
{
    const double c = loc == LINE && !words.is_atomic(node) ? words.get_cut_proba(node) : 0.0;
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    words.get_atoms(node, atoms);
    OneDimensionWordSegmentor builder(text, loc, max_nb_atoms_per_blob, max_blob_width_height_ratio);
    const int w = builder.create_word_and_blobs(atoms, -1, -1);
    out.push_back(w);
    if (c > 0 && !words.is_atomic(node)) {
        // Only reached on trees cut by hand: the segment above dissolved every cut node.
        std::vector<int> first_part;
        segment_word(words.get_first_child(node), words, first_part, loc);
        const size_t k = out.size();
        segment_word(words.get_second_child(node), words, out, loc);
        text.words[size_t(w)].next_alternate = first_part[0];
        for (int t : first_part)
            text.words[size_t(t)].next_word = out[k];
    }
}

void NearestNeighborSegmentor::segment_blob(LineNodeId node, WordSegmentor& blobs, double p, std::vector<int>& out,
                                            int depth) const
{
    // Alternatives are followed as deep as a line's (a chain-shaped tree would otherwise recurse
    // once per atom).
    const bool split = !blobs.is_atomic(node) && depth < max_alternative_depth;
    const double c = split ? blobs.get_cut_proba(node) : 0.0;
    BasicSegmentedBlob blob(blobs.node(node).box, (1 - c) * p);
    create_blob_image(blobs, node, blob);
    push_blob_atoms(blobs, node, blob);
    text.blobs.push_back(blob);
    const int id = static_cast<int>(text.blobs.size() - 1);
    out.push_back(id);
    if (c > 0 && split) {
        std::vector<int> first_part;
        segment_blob(blobs.get_first_child(node), blobs, c, first_part, depth + 1);
        const size_t k = out.size();
        segment_blob(blobs.get_second_child(node), blobs, c, out, depth + 1);
        text.blobs[size_t(id)].next_alternate = first_part[0];
        for (int b : first_part)
            text.blobs[size_t(b)].next_blob = out[k];
    }
}

void NearestNeighborSegmentor::create_blob_image(const WordSegmentor& blobs, LineNodeId node, BasicSegmentedBlob& blob) const
{
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    blobs.get_atoms(node, atoms);
    blob.image = compose_atoms_image(text, blob.box, atoms.begin(), atoms.end());
}

void NearestNeighborSegmentor::push_blob_atoms(const WordSegmentor& blobs, LineNodeId node, BasicSegmentedBlob& blob) const
{
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    blobs.get_atoms(node, atoms);
    for (const auto a : atoms) {
        blob.atoms.push_back(a);
        blob.nb_pixels += text.atoms[a].nb_pixels;
    }
}

boost::shared_ptr<common::BasicImage> NearestNeighborSegmentor::create_word_image(const LineSegmentor& words,
                                                                                   LineNodeId node) const
{
    std::vector<common::ID<BasicSegmentedAtom>> atoms;
    words.get_atoms(node, atoms);
    return compose_atoms_image(text, words.node(node).box, atoms.begin(), atoms.end());
}

} // namespace ocr_rnn
