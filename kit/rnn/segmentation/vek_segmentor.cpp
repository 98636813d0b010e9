#include "vek_segmentor.h"
#include "rnn_error.h"

#include "vek_resources.h"

#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "image/boxed_image.h"
#include "image/drawing.h"
#include "image/image_file.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace ocr_rnn
{

namespace
{

const VEK_functions& table_of(const boost::shared_ptr<common::VEKRessources>& resources)
{
    return resources->functions;
}

template <class F> F need(F entry, const char* name)
{
    ocr::require_vek_function(reinterpret_cast<const void*>(entry), name);
    return entry;
}

} // namespace

// ---- resources --------------------------------------------------------------------------------

boost::shared_ptr<common::VEKRessources> VEKSegmentorRessourceManager::get_or_create_resources(
    const boost::filesystem::path* first, const boost::filesystem::path* last)
{
    if (!resources)
        init_vek_resources(first, last);
    return resources;
}

void VEKSegmentorRessourceManager::init_vek_resources(
    const boost::filesystem::path* first, const boost::filesystem::path* last)
{
    ocr::VekLoadRequest request;
    request.lexicon_file = "nop.zlex";
    request.required = { "vekD_create_vek_clone_for_subengines", "vek_set_force_one_text_zone" };
    resources = ocr::load_vek_resources(ocr::own_module_resolver(), first, last, request, false);
}

// ---- segmentor --------------------------------------------------------------------------------

VekSegmentor::VekSegmentor()
    : debug_directory(absolute_debug_directory("."))
{
}

VekSegmentor::VekSegmentor(const boost::filesystem::path&, const std::vector<boost::filesystem::path>& directories)
    : VekSegmentor()
{
    boost::shared_ptr<common::RessourcesManager> manager = create_resources_manager();
    init(directories.data(), directories.data() + directories.size(), *manager);
}

VekSegmentor::~VekSegmentor()
{
    if (owns_environment && environment && resources && resources->functions.vekD_destroy_vek)
        resources->functions.vekD_destroy_vek(environment);
    environment = nullptr;
}

boost::shared_ptr<TextSegmentor> VekSegmentor::clone(bool) const
{
    auto copy = boost::make_shared<VekSegmentor>();
    copy->debug_directory = debug_directory;
    copy->print_debug_infos = print_debug_infos;
    copy->resources = resources;
    if (environment && owns_environment) {
        const auto clone_env
            = need(table_of(resources).vekD_create_vek_clone_for_subengines, "vekD_create_vek_clone_for_subengines");
        copy->environment = clone_env(environment, ocr::errfnct_for_vek, &copy->error_text);
        if (!copy->environment)
            throw common::KitError("error while cloning the classic engine environment: "
                + (copy->error_text.empty() ? std::string("no environment") : copy->error_text));
        copy->owns_environment = true;
    } else {
        copy->environment = environment;
        copy->owns_environment = false;
    }
    return copy;
}

boost::shared_ptr<common::RessourcesManager> VekSegmentor::create_resources_manager() const
{
    return boost::make_shared<VEKSegmentorRessourceManager>();
}

void VekSegmentor::init(
    const boost::filesystem::path* first, const boost::filesystem::path* last, common::RessourcesManager& manager)
{
    auto* vek_manager = dynamic_cast<VEKSegmentorRessourceManager*>(&manager);
    if (!vek_manager)
        throw common::KitError("the VekSegmentor needs a VEKSegmentorRessourceManager, not a " + manager.name());
    boost::shared_ptr<common::VEKRessources> shared = vek_manager->get_or_create_resources(first, last);
    if (!shared)
        throw common::KitError("the classic engine's resources could not be loaded");
    // A second init replaces the environment of the first.
    if (owns_environment && environment && resources && resources->functions.vekD_destroy_vek)
        resources->functions.vekD_destroy_vek(environment);
    environment = nullptr;
    owns_environment = false;
    resources = shared;
    init_vek();
}

void VekSegmentor::init_vek()
{
    if (!resources)
        throw common::KitError("the VekSegmentor has no classic engine resources: call init first");
    if (resources->first_environment) {
        environment = static_cast<stt_infos*>(resources->first_environment);
        owns_environment = false;
        return;
    }
    const VEK_functions& f = table_of(resources);
    environment = need(f.vekD_create_vek, "vekD_create_vek")(ocr::errfnct_for_vek, &error_text);
    if (!environment)
        throw common::KitError("error while creating the classic engine environment: " + error_text);
    owns_environment = true;
    if (need(f.vekD_set_env_ocr, "vekD_set_env_ocr")(environment, static_cast<stt_ocrenv*>(resources->ocr_resource))
        != 0)
        fail("vekD_set_env_ocr", -1);
    void* lexicon = resources->second_lexicon ? resources->second_lexicon : resources->first_lexicon;
    if (need(f.vekD_set_env_lex, "vekD_set_env_lex")(
            environment, static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), lexicon)
        != 0)
        fail("vekD_set_env_lex", -1);
}

void VekSegmentor::set_debug_log_directory(const boost::filesystem::path& folder)
{
    debug_directory = absolute_debug_directory(folder);
}

void VekSegmentor::fail(const char* step, int status) const
{
    std::string message = error_text;
    if (message.empty())
        message = std::string("error in vek: ") + step + " failed with status " + std::to_string(status);
    throw common::KitError(message);
}

int VekSegmentor::im_get_line(void* context, int next, unsigned char* destination)
{
    auto* source = static_cast<RowSource*>(context);
    if (!source || !source->page || !destination)
        return -1;
    if (next == 0)
        source->next_row = 0;
    if (source->next_row >= source->height)
        return -1;
    // Row by row: a view's or a padded page's rows are not one block.
    std::memcpy(destination, source->page->get_nth_line(source->next_row),
        size_t(source->width) * size_t(source->bytes_per_pixel));
    ++source->next_row;
    return 0;
}

boost::shared_ptr<common::BasicImage> reconstruct_image_line_from_blobs(
    const common::Image& binarized, const std::vector<VekBlob>& blobs, const common::BasicBox<int>& u)
{
    const int width = std::max(0, u.right() - u.left());
    const int height = std::max(0, u.bottom() - u.top());
    auto line = boost::make_shared<common::BasicImage>(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY,
        binarized.x_resolution(), binarized.y_resolution());
    auto& page = const_cast<common::Image&>(binarized); // the views below only read
    for (const VekBlob& v : blobs) {
        const common::BasicBox<double> box(v.box.right(), v.box.bottom(), v.box.left(), v.box.top());
        common::BoxedImage view(page, box, true);
        if (view.width() <= 0 || view.height() <= 0)
            continue;
        // The view may have been clipped to the page: place it where it now starts.
        const common::BasicCoordinate<double> at(view.box().left() - u.left(), view.box().top() - u.top());
        if (v.not_inverted) {
            line->add(view, at);
        } else {
            common::BasicImage copy(view);
            copy.invert();
            line->add(copy, at);
        }
    }
    return line;
}

void VekSegmentor::insert_one_line_with_dropcap_blob(const VekBlob& blob, const common::Image& binarized) const
{
    const Box r(blob.box.right(), blob.box.bottom(), blob.box.left(), blob.box.top());
    text.blobs.emplace_back(r, 1.0);
    BasicSegmentedWord word(r, 1.0);
    word.first_blob = int(text.blobs.size()) - 1;
    text.words.push_back(word);
    BasicSegmentedLine line;
    line.bounding_box = r;
    line.statistical_box = r;
    line.first_word = int(text.words.size()) - 1;
    line.next_line = -1;
    line.next_alternate = -1;
    line.proba_of_existence = 1.0;
    line.is_dropcap = true;
    line.is_inverted = false;
    line.image = reconstruct_image_line_from_blobs(binarized, { blob }, blob.box);
    text.lines.push_back(line);
}

// The pages as the engine takes them: a binary page, not empty, and a grey or colour page of
// its size when there is one.
void VekSegmentor::check_pages(const common::Image& grey, const common::Image& binarized) const
{
    if (!is_ready())
        throw common::KitError("the VekSegmentor cannot segment before init: it has no classic engine environment");
    if (binarized.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the VekSegmentor needs a binary page as binarization");
    if (binarized.width() <= 0 || binarized.height() <= 0)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the VekSegmentor was given an empty page");
    const bool colour = grey.type() == common::IMAGE_TYPE_RGB;
    const bool has_grey = colour || grey.type() == common::IMAGE_TYPE_GREY;
    if (has_grey && (grey.width() != binarized.width() || grey.height() != binarized.height()))
        throw ocr::RnnError(
            ocr::RnnFailure::InputRefused, "the VekSegmentor's grey and binarized pages differ in size");
}

// The page, its resolution and options, and its grey or colour rows handed to the engine, which
// finds its zones.
void VekSegmentor::find_zones(const common::Image& grey, const common::Image& binarized) const
{
    const VEK_functions& f = table_of(resources);
    stt_infos* e = environment;
    const bool colour = grey.type() == common::IMAGE_TYPE_RGB;
    const bool has_grey = colour || grey.type() == common::IMAGE_TYPE_GREY;
    if (print_debug_infos) {
        need(f.vek_set_debug_segmentation, "vek_set_debug_segmentation")(e, 1);
        const std::string folder = common::path_to_utf8_string(debug_directory);
        need(f.vek_set_debug_directory, "vek_set_debug_directory")(e, folder.c_str());
    }

    // The engine reads the bitmap in place: one block of rows, 32-bit padded, from bit 0.
    const common::Image* page = &binarized;
    const bool one_block = binarized.get_indent() == 0 && binarized.byte_width() % 4 == 0
        && (binarized.height() < 2
            || binarized.get_nth_line(1) - binarized.get_nth_line(0) == std::ptrdiff_t(binarized.byte_width()));
    if (!one_block) {
        page_copy = common::BasicImage(binarized);
        page = &page_copy;
    }
    int status = need(f.vek_set_image, "vek_set_image")(
        e, page->get_nth_line(0), uint64_t(page->width()), uint64_t(page->height()), uint64_t(page->byte_width()));
    if (status != 0)
        fail("vek_set_image", status);
    if ((status = need(f.vek_set_clear_all_zones, "vek_set_clear_all_zones")(e)) != 0)
        fail("vek_set_clear_all_zones", status);
    // The page's own resolution (the grey page's when there is one).
    const int dpi = has_grey ? grey.x_resolution() : binarized.x_resolution();
    if ((status = need(f.vek_set_resolution, "vek_set_resolution")(e, uint64_t(std::max(0, dpi)))) != 0)
        fail("vek_set_resolution", status);
    if ((status = need(f.vek_set_auto_orientation, "vek_set_auto_orientation")(e, 0)) != 0)
        fail("vek_set_auto_orientation", status);
    if ((status = need(f.vek_set_force_one_text_zone, "vek_set_force_one_text_zone")(e, 1)) != 0)
        fail("vek_set_force_one_text_zone", status);
    if ((status = need(f.vek_set_page_analysis_color, "vek_set_page_analysis_color")(e, has_grey ? 1 : 0)) != 0)
        fail("vek_set_page_analysis_color", status);
    if (has_grey) {
        rows = RowSource { &grey, grey.height(), grey.width(), colour ? 3 : 1, 0 };
        status = colour ? need(f.vek_set_image_add_color, "vek_set_image_add_color")(e, im_get_line, &rows)
                        : need(f.vek_set_image_add_grey, "vek_set_image_add_grey")(e, im_get_line, &rows);
        if (status != 0)
            fail(colour ? "vek_set_image_add_color" : "vek_set_image_add_grey", status);
    }
    if ((status = need(f.vekZones, "vekZones")(e)) != 0)
        fail("vekZones", status);
}

// Every line of every zone the engine found as a line of the text; its drop capitals as lines of
// their own, before it.
void VekSegmentor::read_lines(const common::Image& binarized) const
{
    const VEK_functions& f = table_of(resources);
    stt_infos* e = environment;
    const auto zone_first = need(f.vek_get_zone_first, "vek_get_zone_first");
    const auto zone_next = need(f.vek_get_zone_next, "vek_get_zone_next");
    const auto zone_child = need(f.vek_get_zone_first_child, "vek_get_zone_first_child");
    const auto line_next = need(f.vek_get_line_next_in_parent, "vek_get_line_next_in_parent");
    const auto first_box = need(f.vek_get_line_first_box, "vek_get_line_first_box");
    const auto next_box = need(f.vek_get_box_next_in_line, "vek_get_box_next_in_line");
    const auto box_coordinates = need(f.vek_get_box_coordinates, "vek_get_box_coordinates");
    const auto box_inverted = need(f.vek_get_box_is_inverted, "vek_get_box_is_inverted");
    const auto box_dropcap = need(f.vek_get_box_is_dropcap, "vek_get_box_is_dropcap");

    for (int z = zone_first(e); z >= 0; z = zone_next(e, z)) {
        for (int k = zone_child(e, z); k >= 0; k = line_next(e, k)) {
            std::vector<VekBlob> boxes;
            for (int x = first_box(e, k); x >= 0; x = next_box(e, x)) {
                int left = 0, right = 0, top = 0, bottom = 0;
                if (box_coordinates(e, x, &left, &right, &top, &bottom) != 0)
                    continue;
                VekBlob blob;
                blob.box = common::BasicBox<int>(right, bottom, left, top);
                blob.not_inverted = box_inverted(e, x) != 1;
                blob.is_dropcap = box_dropcap(e, x) == 1;
                if (blob.is_dropcap)
                    insert_one_line_with_dropcap_blob(blob, binarized);
                else
                    boxes.push_back(blob);
            }
            insert_line_of_boxes(boxes, binarized, k);
        }
    }
}

// Engine line k as one line of one word, a blob for each of its boxes chained from the left,
// its image rebuilt from them.
void VekSegmentor::insert_line_of_boxes(
    const std::vector<VekBlob>& boxes, const common::Image& binarized, int k) const
{
    common::BasicBox<int> u(0, 0, 0, 0);
    int previous = -1;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (it == boxes.rbegin()) {
            u = it->box;
        } else {
            u.right() = std::max(u.right(), it->box.right());
            u.bottom() = std::max(u.bottom(), it->box.bottom());
            u.left() = std::min(u.left(), it->box.left());
            u.top() = std::min(u.top(), it->box.top());
        }
        BasicSegmentedBlob blob(Box(it->box.right(), it->box.bottom(), it->box.left(), it->box.top()), 1.0);
        blob.next_blob = previous;
        text.blobs.push_back(std::move(blob));
        previous = int(text.blobs.size()) - 1;
    }
    BasicSegmentedWord word(Box(0, 0, 0, 0), 1.0);
    word.first_blob = previous;
    text.words.push_back(word);
    BasicSegmentedLine line;
    line.first_word = int(text.words.size()) - 1;
    line.next_line = -1;
    line.next_alternate = -1;
    line.proba_of_existence = 1.0;
    line.bounding_box = Box(u.right(), u.bottom(), u.left(), u.top());
    line.image = reconstruct_image_line_from_blobs(binarized, boxes, u);
    if (print_debug_infos)
        common::write_image(*line.image, debug_directory / ("line_" + std::to_string(k) + ".tiff"));
    text.lines.push_back(line);
}

// The lines chained in order; a page where the engine found none is one line of the box about
// its ink.
void VekSegmentor::chain_lines(const common::Image& binarized) const
{
    if (!text.lines.empty()) {
        for (size_t i = 0; i + 1 < text.lines.size(); ++i)
            text.lines[i].next_line = int(i + 1);
        text.lines.back().next_line = -1;
        if (print_debug_infos)
            print_lines_and_blobs(debug_directory / "allBlobs.tiff");
        return;
    }
    Box box(0, 0, 0, 0);
    if (!binarized.minimal_box_surround_black_pixels(box))
        box = Box(0, 0, 0, 0);
    BasicSegmentedLine line;
    line.bounding_box = box;
    line.first_word = -1;
    line.next_line = -1;
    line.next_alternate = -1;
    line.proba_of_existence = 1.0;
    common::BoxedImage view(const_cast<common::Image&>(binarized), box, true);
    line.image = boost::make_shared<common::BasicImage>(view);
    text.lines.push_back(line);
}

SegmentedText* VekSegmentor::segment(const common::Image& grey, const common::Image& binarized, const common::Language&,
    common::ProgressMonitor&, ocr::MetaData&) const
{
    check_pages(grey, binarized);
    text.clear();
    text.binarized_image = &binarized;
    text.grey_level_image = &grey;
    error_text.clear();
    find_zones(grey, binarized);
    read_lines(binarized);
    chain_lines(binarized);
    return &text;
}

void VekSegmentor::print_lines_and_blobs(const boost::filesystem::path& path) const
{
    if (!text.binarized_image)
        return;
    common::BasicImage copy(*text.binarized_image);
    for (const BasicSegmentedBlob& blob : text.blobs)
        common::draw(copy, blob.box, 1);
    common::write_image(copy, path);
}

} // namespace ocr_rnn
