// The classic engine adapter: construction, resources, settings, clones, and reading.
#include "engines.h"
#include "rnn_error.h"

#include "graphviz_export.h"
#include "result_dia_export.h"
#include "same_proba.h"
#include "vek_resources.h"

#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "image/boxed_image.h"
#include "image/image_file.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace ocr
{

// ---- the single-character interface's defaults ------------------------------------------------

boost::shared_ptr<SingleCharRecognizer> SingleCharRecognizer::clone_single_char(bool) const
{
    throw common::KitError("clone_single_char() function not redefined for class : " + name());
}

const SingleBlobResult& SingleCharRecognizer::read_one_character(const common::Image&, common::ProgressMonitor&,
    MetaData&, bool, const std::vector<common::ExtendedUnicode>*, SingleCharReadWarnings*) const
{
    throw common::KitError("read_one_character() function not redefined for class : " + name());
}

const SingleBlobResult& SingleCharRecognizer::read_one_character(const common::Image& image, int,
    common::ProgressMonitor& progress, MetaData& metadata, bool allow_rotated,
    const std::vector<common::ExtendedUnicode>* candidates, SingleCharReadWarnings* warnings) const
{
    return read_one_character(image, progress, metadata, allow_rotated, candidates, warnings);
}

void SingleCharRecognizer::set_latin_resources(const boost::shared_ptr<common::VEKRessources>&)
{
    throw common::KitError(
        "error in SingleCharRecognizer, this single char recognizer does not support set_latin_resources");
}

void SingleCharRecognizer::set_auto_init_latin_resources(bool)
{
    throw common::KitError(
        "error in SingleCharRecognizer, this single char recognizer does not support set_auto_init_latin_resources");
}

// ---- construction -----------------------------------------------------------------------------

namespace
{

// The engine characters whose shape several characters share, with the candidates offered.
const std::vector<std::pair<wchar_t, std::wstring>>& shape_candidates()
{
    static const std::vector<std::pair<wchar_t, std::wstring>> table {
        { L'0', L"0Oo\u00B0" },
        { L'\'', L"',\uFF0C\uFF07" },
        { L',', L",\uFF0C" },
        { L':', L":\uFF1A" },
        { L';', L";\uFF1B" },
        { L'(', L"(\uFF08" },
        { L')', L")\uFF09" },
    };
    return table;
}

// Row source of a grey or colour page: one row at a time, at the image's own row addresses.
struct RowReader {
    const common::Image* image = nullptr;
    int rows = 0, width = 0, bytes_per_pixel = 1, next = 0;
};

int get_line(void* context, int next, unsigned char* destination)
{
    auto* r = static_cast<RowReader*>(context);
    if (!r || !r->image || !destination)
        return -1;
    if (next == 0)
        r->next = 0;
    if (r->next >= r->rows)
        return -1;
    std::memcpy(destination, r->image->get_nth_line(r->next), size_t(r->width) * size_t(r->bytes_per_pixel));
    ++r->next;
    return 0;
}

// Frees the engine's output block however the read ends.
struct OutputGuard {
    const VEK_functions& f;
    stt_infos* env;
    void* block = nullptr;
    ~OutputGuard()
    {
        if (block && f.vekFreeOnlyOutput)
            f.vekFreeOnlyOutput(env, block);
    }
};

template <class F> F need(F entry, const char* name)
{
    require_vek_function(reinterpret_cast<const void*>(entry), name);
    return entry;
}

} // namespace

OCREngineFromVEK::OCREngineFromVEK() { shapes_map.max_load_factor(1.0); }

OCREngineFromVEK::OCREngineFromVEK(const OCREngineFromVEK& o)
    : OCREngine(o)
    , SingleCharRecognizer(o)
    , debug_log_dir(o.debug_log_dir)
    , print_debug_log(o.print_debug_log)
    , current_char_index(o.current_char_index)
    , concatenate_multiple_chars(o.concatenate_multiple_chars)
    , load_english_decision(o.load_english_decision)
    , same_proba_file(o.same_proba_file)
    , load_asian_engine(o.load_asian_engine)
    , asian_engine(o.asian_engine)
    , load_roviv_engine(o.load_roviv_engine)
    , roviv_engine(o.roviv_engine)
    , rovivWorkdepth(o.rovivWorkdepth)
    , page_analysis_favors_images_over_text(o.page_analysis_favors_images_over_text)
    , page_analysis_allows_inverted_text_in_images(o.page_analysis_allows_inverted_text_in_images)
    , character_set(o.character_set)
    , auto_init_latin_resources(o.auto_init_latin_resources)
{
    shapes_map.max_load_factor(1.0);
}

OCREngineFromVEK::OCREngineFromVEK(void* environment, const VEK_functions& functions)
    : OCREngineFromVEK()
{
    auto_init_latin_resources = false;
    latin_resources = boost::make_shared<common::VEKRessources>(nullptr, nullptr, functions);
    engine = need(functions.vekD_clone_vek, "vekD_clone_vek")(
        static_cast<stt_infos*>(environment), errfnct_for_vek, &error_text);
    if (!engine)
        fail("vekD_clone_vek", -1);
    owns_engine = true;
}

OCREngineFromVEK::OCREngineFromVEK(bool english, bool roviv, int32_t depth,
    const boost::filesystem::path& same_proba_path, const boost::filesystem::path& roviv_path)
    : OCREngineFromVEK()
{
    load_english_decision = english;
    load_roviv_engine = roviv;
    rovivWorkdepth = depth;
    same_proba_file = same_proba_path;
    roviv_engine = roviv_path;
}

OCREngineFromVEK::~OCREngineFromVEK()
{
    if (owns_engine && engine && latin_resources && latin_resources->functions.vekD_destroy_vek)
        latin_resources->functions.vekD_destroy_vek(engine);
    engine = nullptr;
}

const VEK_functions& OCREngineFromVEK::table() const
{
    if (!latin_resources)
        throw common::KitError("the OCREngineFromVEK has no classic engine resources: call init first");
    return latin_resources->functions;
}

void OCREngineFromVEK::fail(const std::string& step, int status) const
{
    if (!error_text.empty())
        throw common::KitError(error_text);
    throw common::KitError("error in vek: " + step + " failed with status " + std::to_string(status));
}

boost::shared_ptr<common::RessourcesManager> OCREngineFromVEK::create_resources_manager()
{
    return boost::make_shared<VEKRessourceManager>(load_english_decision, load_roviv_engine, load_asian_engine);
}

void OCREngineFromVEK::push_mapping(wchar_t character, const std::wstring& forms)
{
    std::vector<std::wstring>& list = shapes_map[character];
    list.clear();
    for (wchar_t c : forms)
        list.emplace_back(1, c);
}

void OCREngineFromVEK::rebuild_shapes_map()
{
    shapes_map.clear();
    for (const auto& [character, candidates] : shape_candidates()) {
        std::wstring kept;
        for (wchar_t c : candidates)
            if (character_set.is_full() || character_set.contains(common::ExtendedUnicode(c, false)))
                kept += c;
        push_mapping(character, kept);
    }
}

void OCREngineFromVEK::init(const boost::filesystem::path* first, const boost::filesystem::path* last,
    boost::shared_ptr<common::RessourcesManager>& manager)
{
    if (!manager)
        manager = create_resources_manager();
    auto* vek_manager = dynamic_cast<VEKRessourceManager*>(manager.get());
    if (!vek_manager)
        throw common::KitError("the OCREngineFromVEK needs a VEKRessourceManager, not a " + manager->name());
    rebuild_shapes_map();
    if (auto_init_latin_resources)
        latin_resources = vek_manager->get_or_create_resources(first, last, asian_engine, roviv_engine);
    if (!same_proba_file.empty())
        same_proba = vek_manager->get_or_create_same_proba(find_resource(same_proba_file, first, last));
    if (latin_resources && !engine)
        init_vek();
}

void OCREngineFromVEK::init_vek()
{
    const VEK_functions& f = table();
    common::VEKRessources& r = *latin_resources;
    auto* prepared = static_cast<stt_infos*>(load_english_decision ? r.first_environment : r.second_environment);
    if (prepared) {
        engine = prepared;
        owns_engine = false;
        return;
    }
    engine = need(f.vekD_create_vek, "vekD_create_vek")(errfnct_for_vek, &error_text);
    if (!engine)
        fail("vekD_create_vek", -1);
    owns_engine = true;
    int status = need(f.vekD_set_env_ocr, "vekD_set_env_ocr")(engine, static_cast<stt_ocrenv*>(r.ocr_resource));
    if (status != 0)
        fail("vekD_set_env_ocr", status);
    if (load_english_decision) {
        // The engine refuses best accuracy while recurrent re-reading is on (set later).
        if (!load_roviv_engine && (status = need(f.vek_set_best_accuracy, "vek_set_best_accuracy")(engine, 1)) != 0)
            fail("vek_set_best_accuracy", status);
        status = need(f.vekD_set_env_lex, "vekD_set_env_lex")(
            engine, static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), r.first_lexicon);
    } else {
        if ((status = need(f.vek_set_best_accuracy, "vek_set_best_accuracy")(engine, 0)) != 0)
            fail("vek_set_best_accuracy", status);
        status = need(f.vekD_set_env_lex, "vekD_set_env_lex")(
            engine, static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), r.second_lexicon);
    }
    if (status != 0)
        fail("vekD_set_env_lex", status);
    if (load_asian_engine) {
        if (need(f.vekD_set_env_asianocr, "vekD_set_env_asianocr")(
                engine, static_cast<vek_asian_library*>(r.asian_library), r.asian_ocr)
            < 0)
            throw common::KitError("error while loading asian environement in vek");
        if ((status = need(f.vek_set_script, "vek_set_script")(engine, 1)) != 0)
            fail("vek_set_script", status);
        if ((status = need(f.vekD_set_status_report, "vekD_set_status_report")(engine, advance_for_vek, nullptr)) != 0)
            fail("vekD_set_status_report", status);
    } else {
        set_character_set(get_default_character_set());
    }
    if (load_roviv_engine) {
        if (need(f.vek_set_roviv_reprocessing, "vek_set_roviv_reprocessing")(engine, 1) < 0)
            throw common::KitError("error while setting roviv reprocessing vek");
        if (need(f.vek_set_work_depth, "vek_set_work_depth")(engine, uint64_t(std::max(0, rovivWorkdepth))) < 0)
            throw common::KitError("error while setting roviv workdepth in vek");
        if (need(f.set_env_roviv, "set_env_roviv")(engine, 1, static_cast<::roviv_engine*>(r.roviv_engine)) < 0)
            throw common::KitError("error while setting the recurrent-network environment in vek");
        if (print_debug_log) {
            need(f.vek_set_debug_roviv_postprocessing, "vek_set_debug_roviv_postprocessing")(engine, 1);
            need(f.vek_set_debug_roviv, "vek_set_debug_roviv")(engine, 1);
        }
    }
    if (!character_set.is_full())
        set_character_set(character_set);
    if (page_analysis_favors_images_over_text
        && need(f.vek_set_page_analysis_favors_images_over_text, "vek_set_page_analysis_favors_images_over_text")(
               engine, 1)
            < 0)
        throw common::KitError("error while loading environement in vek : page_analysis_favors_images_over_text");
    if (need(f.vek_set_inverted_text, "vek_set_inverted_text")(
            engine, page_analysis_allows_inverted_text_in_images ? 3 : 0)
        < 0)
        throw common::KitError("error while loading environement in vek : vek_set_inverted_text");
}

void OCREngineFromVEK::set_latin_resources(const boost::shared_ptr<common::VEKRessources>& resources)
{
    const boost::shared_ptr<common::VEKRessources> previous = latin_resources;
    latin_resources = resources;
    if (engine) {
        if (!resources || (!resources->first_environment && !resources->second_environment)) {
            // Destroyed with the table it was made with.
            if (owns_engine && previous && previous->functions.vekD_destroy_vek)
                previous->functions.vekD_destroy_vek(engine);
            engine = nullptr;
            owns_engine = false;
        }
    } else if (resources && (resources->first_environment || resources->second_environment)) {
        init_vek();
    }
}

void OCREngineFromVEK::set_character_set(const common::CharacterSet& set)
{
    if (&set != &character_set)
        character_set = set;
    rebuild_shapes_map();
    if (!engine)
        return;
    const common::CharacterSet allowed = set & get_default_character_set();
    std::vector<uint16_t> list;
    for (wchar_t c : allowed.to_wstring(true, true))
        list.push_back(uint16_t(unsigned(c) & 0xFFFFu));
    list.push_back(0);
    if (need(table().vek_set_limit_charset, "vek_set_limit_charset")(engine, list.data()) != 0)
        throw common::KitError("error while trying to set latin character set");
}

common::CharacterSet OCREngineFromVEK::get_default_character_set() const
{
    if (!engine)
        return common::CharacterSet(false);
    const VEK_functions& f = table();
    const int size = need(f.vek_get_charset_lang_size, "vek_get_charset_lang_size")(1);
    std::wstring text;
    if (size > 0) {
        std::vector<uint16_t> buffer(size_t(size) + 1, 0);
        if (need(f.vek_get_charset_lang, "vek_get_charset_lang")(1, size, buffer.data()) >= 0)
            for (int i = 0; i + 1 < size && buffer[size_t(i)]; ++i)
                text += wchar_t(buffer[size_t(i)]);
    }
    common::CharacterSet set(text.empty());
    set.set(text + L" ", false);
    return set;
}

boost::shared_ptr<OCREngine> OCREngineFromVEK::clone(bool) const
{
    auto copy = boost::make_shared<OCREngineFromVEK>();
    copy->load_english_decision = load_english_decision;
    copy->auto_init_latin_resources = auto_init_latin_resources;
    copy->concatenate_multiple_chars = concatenate_multiple_chars;
    copy->print_debug_log = print_debug_log;
    copy->latin_resources = latin_resources;
    copy->same_proba = same_proba;
    copy->shapes_map = shapes_map;
    copy->load_roviv_engine = load_roviv_engine;
    copy->asian_engine = asian_engine;
    copy->roviv_engine = roviv_engine;
    copy->rovivWorkdepth = rovivWorkdepth;
    copy->page_analysis_favors_images_over_text = page_analysis_favors_images_over_text;
    copy->page_analysis_allows_inverted_text_in_images = page_analysis_allows_inverted_text_in_images;
    copy->character_set = character_set;
    if (engine && owns_engine) {
        copy->engine = need(table().vekD_create_vek_clone_for_subengines, "vekD_create_vek_clone_for_subengines")(
            engine, errfnct_for_vek, &copy->error_text);
        if (!copy->engine)
            copy->fail("vekD_create_vek_clone_for_subengines", -1);
        copy->owns_engine = true;
    } else {
        copy->engine = engine;
        copy->owns_engine = false;
    }
    if (load_roviv_engine && copy->engine)
        need(table().vek_set_work_depth, "vek_set_work_depth")(copy->engine, uint64_t(std::max(0, rovivWorkdepth)));
    return copy;
}

void OCREngineFromVEK::take_environment_of(OCREngineFromVEK& other)
{
    if (owns_engine && engine && latin_resources && latin_resources->functions.vekD_destroy_vek)
        latin_resources->functions.vekD_destroy_vek(engine);
    engine = other.engine;
    owns_engine = other.owns_engine;
    latin_resources = other.latin_resources;
    same_proba = other.same_proba;
    shapes_map = other.shapes_map;
    other.engine = nullptr;
    other.owns_engine = false;
}

boost::shared_ptr<SingleCharRecognizer> OCREngineFromVEK::clone_single_char(bool for_other_thread) const
{
    return boost::dynamic_pointer_cast<OCREngineFromVEK>(clone(for_other_thread));
}

boost::filesystem::path OCREngineFromVEK::debug_folder() const
{
    return debug_log_dir / std::to_string(current_char_index);
}

// ---- reading ------------------------------------------------------------------------------------

boost::shared_ptr<OCRResult> OCREngineFromVEK::read(
    const common::Image& image, common::ProgressMonitor&, MetaData&) const
{
    if (!is_ready())
        throw common::KitError("the OCREngineFromVEK cannot read before init: it has no classic engine environment");
    const VEK_functions& f = table();
    if (image.width() <= 0 || image.height() <= 0)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the OCREngineFromVEK was given an empty image");
    if (image.width() > 32767 || image.height() > 32767)
        throw ocr::RnnError(
            ocr::RnnFailure::InputRefused, "the OCREngineFromVEK was given an image beyond the engine's 32767 pixels");
    // A view, or a bitmap whose rows are not one block, is read from a copy of its own.
    common::BasicImage copy;
    const common::Image* page = &image;
    const bool binary = image.type() == common::IMAGE_TYPE_BINARY;
    const bool one_block = image.get_indent() == 0
        && (image.height() < 2 || image.get_nth_line(1) - image.get_nth_line(0) == std::ptrdiff_t(image.byte_width()));
    if (dynamic_cast<const common::BoxedImage*>(&image) || (binary && !one_block)) {
        copy = common::BasicImage(image);
        page = &copy;
    }
    const int width = page->width(), height = page->height();
    RowReader rows { page, height, width, page->type() == common::IMAGE_TYPE_GREY ? 1 : 3, 0 };
    int status = 0;
    if (binary) {
        status = need(f.vek_set_image, "vek_set_image")(
            engine, page->get_nth_line(0), uint64_t(width), uint64_t(height), uint64_t(page->byte_width()));
    } else if (page->type() == common::IMAGE_TYPE_GREY) {
        status = need(f.vek_set_image_grey, "vek_set_image_grey")(
            engine, get_line, &rows, uint64_t(width), uint64_t(height));
    } else if (page->type() == common::IMAGE_TYPE_RGB) {
        status = need(f.vek_set_image_color, "vek_set_image_color")(
            engine, get_line, &rows, uint64_t(width), uint64_t(height));
    } else {
        throw ocr::RnnError(
            ocr::RnnFailure::InputRefused, "the OCREngineFromVEK reads black-and-white, grey and colour images only");
    }
    if (status != 0)
        fail("vek_set_image", status);
    // The whole image as one zone holding one line holding one box.
    uint16_t zone = 0, line = 0;
    if ((status = need(f.vek_set_clear_all_zones, "vek_set_clear_all_zones")(engine)) != 0)
        fail("vek_set_clear_all_zones", status);
    if ((status = need(f.vek_set_add_zone, "vek_set_add_zone")(engine, 0, 0, &zone)) != 0)
        fail("vek_set_add_zone", status);
    if ((status = need(f.vek_set_add_side, "vek_set_add_side")(engine, zone, 0, 0, uint64_t(width))) != 0
        || (status = f.vek_set_add_side(engine, zone, uint64_t(height), 0, uint64_t(width))) != 0)
        fail("vek_set_add_side", status);
    // The image's own resolution: a line cut from a 200-dpi page is read as 200 dpi.
    const int dpi = page->x_resolution() > 0 ? page->x_resolution() : 300;
    // The engine brings the zone's sides to its working resolution but not a user line's box, so
    // the box (which makes the zone one line) is given only where no resampling happens; at other
    // resolutions the engine finds the line inside the zone itself.
    if (dpi == 300) {
        if ((status = need(f.vek_set_add_line_in_zone, "vek_set_add_line_in_zone")(engine, zone, &line)) != 0)
            fail("vek_set_add_line_in_zone", status);
        if ((status = need(f.vek_set_add_box_in_line, "vek_set_add_box_in_line")(
                 engine, line, 0, int16_t(width), 0, int16_t(height), 0))
            != 0)
            fail("vek_set_add_box_in_line", status);
    }
    if ((status = need(f.vek_set_resolution, "vek_set_resolution")(engine, uint64_t(dpi))) != 0)
        fail("vek_set_resolution", status);
    if (print_debug_log) {
        const std::string folder = common::path_to_utf8_string(debug_log_dir);
        need(f.vek_set_debug_directory, "vek_set_debug_directory")(engine, folder.c_str());
    }
    error_text.clear();
    OutputGuard output { f, engine };
    if ((status = need(f.vekOcr, "vekOcr")(engine, &output.block)) != 0)
        fail("vekOcr", status);
    OCRResultFromVEK view(engine, f, shapes_map);
    if (print_debug_log) {
        const boost::filesystem::path folder = debug_folder();
        common::write_image(*page, folder / (binary ? "image.tiff" : "image.png"));
        ExportOCRResultToGraphViz::run(folder / "result.dot", view);
    }
    return boost::make_shared<BasicOCRResult>(static_cast<const OCRResult&>(view));
}

boost::shared_ptr<OCRResult> OCREngineFromVEK::analyse_page(
    const common::Image& image, common::ProgressMonitor&, MetaData&) const
{
    if (!is_ready())
        throw common::KitError("the OCREngineFromVEK cannot analyse a page before init");
    if (image.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("OCREngineFromVEK from non binary image not implemented yet");
    const VEK_functions& f = table();
    // The engine reads the bitmap in place until its next page: keep it in a buffer of our own.
    auto page = boost::make_shared<common::BasicImage>(image);
    int status = need(f.vek_set_image, "vek_set_image")(
        engine, page->get_nth_line(0), uint64_t(page->width()), uint64_t(page->height()), uint64_t(page->byte_width()));
    if (status != 0)
        fail("vek_set_image", status);
    if ((status = need(f.vek_set_clear_all_zones, "vek_set_clear_all_zones")(engine)) != 0)
        fail("vek_set_clear_all_zones", status);
    const int dpi = page->x_resolution() > 0 ? page->x_resolution() : 300;
    if ((status = need(f.vek_set_resolution, "vek_set_resolution")(engine, uint64_t(dpi))) != 0)
        fail("vek_set_resolution", status);
    if ((status = need(f.vek_set_auto_orientation, "vek_set_auto_orientation")(engine, 1)) != 0)
        fail("vek_set_auto_orientation", status);
    error_text.clear();
    if ((status = need(f.vekZones, "vekZones")(engine)) != 0)
        fail("vekZones", status);
    // The view keeps the resources (its table) and the page alive.
    const boost::shared_ptr<common::VEKRessources> keep = latin_resources;
    boost::shared_ptr<OCRResult> view(
        new OCRResultFromVEK(engine, keep->functions, shapes_map), [keep, page](OCRResult* v) { delete v; });
    if (print_debug_log) {
        const boost::filesystem::path folder = debug_folder();
        common::write_image(*page, folder / "image.tiff");
        ExportOCRResultToDia::run(folder / "result.dia", *view);
    }
    return view;
}

const SingleBlobResult& OCREngineFromVEK::read_one_character(const common::Image& image,
    common::ProgressMonitor& progress, MetaData& metadata, bool allow_rotated,
    const std::vector<common::ExtendedUnicode>* candidates, SingleCharReadWarnings*) const
{
    if (candidates)
        throw common::KitError("Class OCREngineFromVEK can not use a list of chars to try.");
    // Counted whatever the read gives.
    struct Count {
        int32_t& n;
        ~Count() { ++n; }
    } count { current_char_index };
    const boost::shared_ptr<OCRResult> page = read(image, progress, metadata);
    single_char_result.reset(*page, 10, 100.0, concatenate_multiple_chars);
    if (same_proba) {
        std::vector<BasicSingleBlob> added;
        for (const BasicSingleBlob& b : single_char_result.get_readings()) {
            if (b.text.size() > 1)
                continue;
            const common::ExtendedUnicode c(b.text.empty() ? 0 : b.text[0], false);
            const SameProba::Group* group = same_proba->get_list_same_proba_character(c);
            if (!group)
                continue;
            for (const common::ExtendedUnicode& a : *group) {
                if (a.rotated && !allow_rotated)
                    continue;
                if (!character_set.is_full() && !character_set.contains(a))
                    continue;
                BasicSingleBlob variant = b;
                variant.text = std::wstring(1, wchar_t(a.code));
                variant.rotated = a.rotated;
                added.push_back(variant);
            }
        }
        if (!added.empty()) {
            for (const BasicSingleBlob& v : added)
                single_char_result.push(v);
            single_char_result.sort_and_cap(10, 100.0);
        }
    }
    return single_char_result;
}

} // namespace ocr
