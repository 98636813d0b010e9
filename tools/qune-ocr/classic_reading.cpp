#include "classic_reading.h"

#include "engine_entries.h"
#include "failure.h"
#include "find_page.h"
#include "messages.h"
#include "outputs.h"
#include "picture_file.h"
#include "recurrent_engines.h"
#include "resources.h"

#include "base/resource_check.h"
#include "image/page_enlargement.h"
#include "page_road.h"
#include "quneocr.h"
#include "roviv.h"
#include "vek_charsets.h"
#include "vek_load_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// The re-reading step's entries (exported by the module, declared here).
extern "C" {
int set_env_roviv(stt_infos* env, int flag, roviv_engine* engine);
int vek_set_receipt_roviv(stt_infos* env, roviv_engine* engine);
int vek_read_line_picture_first(stt_infos* env, roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity);
int vek_may_be_line_picture(const unsigned char* grey, uint64_t width, uint64_t height);
int vek_set_nb_threads_in_roviv_reprocessing(stt_infos* env, int32_t count);
int vek_set_debug_roviv_postprocessing(stt_infos* env, uint64_t flag);
int vek_set_debug_segmentation(stt_infos* env, uint64_t flag);
}

namespace qune_ocr {

namespace {

constexpr int ENGINE_STOPPED = 1; // a status of the engine: its status callback asked it to stop
constexpr int TEXT_BUFFER = 1 << 16;
constexpr int CHARSET_MISSING = -2; // the engine's answer: no character set for a language

// The engine reads its dictionary through the caller's callbacks.
void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* handle) { return handle ? std::fclose(static_cast<FILE*>(handle)) : -1; }
int read_file(void* handle, void* buffer, int count)
{
    if (!handle || count < 0)
        return -1;
    return int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(handle)));
}

// A page's grey rows as the engine asks for them, one after the other.
struct RowReader {
    const road::Picture* picture = nullptr;
    const std::vector<uint8_t>* rows = nullptr;
    int row = 0;
    static int next(void* context, int next, unsigned char* out)
    {
        auto* r = static_cast<RowReader*>(context);
        r->row = next ? r->row + 1 : 0;
        const road::Picture& p = *r->picture;
        // Rows let go of once the engine holds its own grey are no more to be read.
        if (r->row < 0 || r->row >= p.height || r->rows->size() < size_t(r->row + 1) * size_t(p.width))
            return -1;
        std::memcpy(out, r->rows->data() + size_t(r->row) * size_t(p.width), size_t(p.width));
        return 0;
    }
};

// Everything the engine was given for a page, released in the reverse order.
struct Engine {
    Messages messages;
    VekLogger* logger = nullptr;
    stt_ocrenv* dictionary = nullptr;
    stt_zelklex* zelklex = nullptr;
    std::vector<void*> lexicons;
    stt_infos* env = nullptr;
    void* output = nullptr;
    roviv_engine* rereader = nullptr; // the environment holds its own clone
    roviv_engine* receipt = nullptr;  // receipt print's model beside it (the same), or null
    std::vector<uint8_t> page_bits;   // a cut page handed to the engine, which reads it until the end
    RowReader rows, soft_rows;
    ~Engine()
    {
        if (env && output)
            vekFreeOutput(env, output);
        if (env)
            vekD_destroy_vek(env);
        if (rereader)
            roviv_close(rereader);
        if (receipt)
            roviv_close(receipt);
        for (void* l : lexicons)
            vekD_destroy_lex(zelklex, l);
        if (zelklex)
            vekD_free_zelklex(zelklex);
        if (dictionary)
            vekD_destroy_ocr(dictionary);
        if (logger)
            vekE_logger_destroy(logger);
    }
};

// The font metrics are read only when a page is formatted (the XML output); for the other
// formats a missing or damaged file would pass unseen, so it is told when the resources load.
void warn_about_font_metrics(const fs::path& folder, const std::string& format)
{
    if (format == "xml")
        return; // formatting refuses it with its reason
    const fs::path metrics = folder / "fontmetrics.bin";
    std::ifstream in(metrics, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qune-ocr: warning: %s is missing: the XML output would not be possible\n",
                     metrics.c_str());
        return;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string problem;
    if (common::check_resource(metrics.string(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               problem) == common::ResourceCheck::Damaged)
        std::fprintf(stderr, "qune-ocr: warning: %s: the XML output would not be possible\n", problem.c_str());
}

// Receipt print's model beside the re-reader, where the folder holds one for the script: the
// re-reading reads a page with it where the page's lines read surer with it. A model that cannot
// be loaded is told, and the pages are read with the general model alone.
void make_receipt_reader(const Options& o, Engine& e, const fs::path& folder)
{
    const fs::path model = receipt_model(o, folder);
    if (model.empty()) {
        if (o.verbose)
            std::fprintf(stderr, "qune-ocr: no receipt model in %s: every page is read with the general model\n",
                         folder.c_str());
        return;
    }
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (roviv_create_engine(&e.receipt, model.c_str(), paths, paths + 1, nullptr) != 0) {
        static bool told = false; // once a run, not once a page
        if (!std::exchange(told, true))
            std::fprintf(stderr, "qune-ocr: warning: the receipt model %s is not usable (%s): every page is read with the "
                             "general model\n",
                     (folder / model).c_str(), roviv_get_last_error(e.receipt));
        roviv_close(e.receipt);
        e.receipt = nullptr;
        return;
    }
    keep_page_alphabets(o, e.receipt, false);
}

// The recurrent reader the re-reading step uses; false, told once a run, when the resources hold
// no usable model for the languages' script: the page is then read as without re-reading.
bool make_rereader(const Options& o, Engine& e, bool& told)
{
    fs::path folder, model;
    try {
        folder = rnn_folder(o);
        model = rnn_model(o, folder);
    } catch (const Failure& f) {
        if (!std::exchange(told, true))
            std::fprintf(stderr, "qune-ocr: no re-reading (%s): the classic reading is kept\n", f.text.c_str());
        return false;
    }
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (roviv_create_engine(&e.rereader, model.c_str(), paths, paths + 1, nullptr) != 0) {
        if (!std::exchange(told, true))
            std::fprintf(stderr, "qune-ocr: no re-reading (the model %s is not usable: %s): the classic reading is kept\n",
                         (folder / model).c_str(), roviv_get_last_error(e.rereader));
        roviv_close(e.rereader);
        e.rereader = nullptr;
        return false;
    }
    keep_page_alphabets(o, e.rereader, false); // a camera's picture narrows them once it is known
    make_receipt_reader(o, e, folder);
    return true; // the lexicon of the run judges its readings
}

// The recurrent engine that reads the text zones whole: without its model the zones cannot be read
// at all, so a missing or unusable model is an error, not a fallback.
void make_zone_reader(const Options& o, Engine& e)
{
    const fs::path folder = rnn_folder(o);
    const fs::path model = rnn_model(o, folder);
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (roviv_create_engine(&e.rereader, model.c_str(), paths, paths + 1, nullptr) != 0) {
        const std::string why = roviv_get_last_error(e.rereader);
        roviv_close(e.rereader);
        e.rereader = nullptr;
        throw Failure{EXIT_RESOURCES, "the model " + (folder / model).string() + " is not usable: " + why};
    }
    keep_page_alphabets(o, e.rereader, false);
}

void hand_rereader(const Options& o, Engine& e)
{
    if (set_env_roviv(e.env, 1, e.rereader) != 0 || vek_set_receipt_roviv(e.env, e.receipt) != 0 ||
        vek_set_roviv_reprocessing(e.env, 1) != 0 ||
        vek_set_work_depth(e.env, uint64_t(o.rereading)) != 0 ||
        vek_set_nb_threads_in_roviv_reprocessing(e.env, o.threads) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses the re-reading settings" + e.messages.last()};
    if (!o.rereading_debug.empty() && (vek_set_debug_directory(e.env, o.rereading_debug.c_str()) != 0 ||
                                       vek_set_debug_roviv_postprocessing(e.env, 1) != 0))
        throw Failure{EXIT_USAGE, "the engine refuses the re-reading debug folder " + o.rereading_debug +
                                      e.messages.last()};
}

// The picture read whole by the recurrent reader, before the classic engine: true and its text
// when it is one text line whose reading stands without the classic one. The reader searches
// its reading through the languages' lexicons (a clone of the re-reader, whose own decoding the
// page road keeps): on single lines of faces and books it never saw, the search reads better
// than the likeliest character of every step. A page of many lines is known as such before the
// clone is made and its lexicons loaded, which it would never use.
bool read_line_picture_first(const Options& o, const Engine& e, const road::Picture& p, std::string& text)
{
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = road::grey_of_bits(p);
    const unsigned char* pixels = p.bilevel ? grey.data() : p.pixels.data();
    if (vek_may_be_line_picture(pixels, uint64_t(p.width), uint64_t(p.height)) == 0)
        return false;
    struct Clone {
        roviv_engine* engine = nullptr;
        ~Clone() { roviv_close(engine); }
    } clone;
    if (roviv_clone_engine(e.rereader, &clone.engine) != 0 || !clone.engine)
        return false;
    search_through_lexicons(o, clone.engine);
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    const int status = vek_read_line_picture_first(e.env, clone.engine, pixels, uint64_t(p.width),
                                                   uint64_t(p.height), uint64_t(p.dpi), buffer.data(),
                                                   int64_t(buffer.size()));
    if (status != 1)
        return false; // the page road reads it, and says what went wrong if anything did
    text = utf8(buffer.data());
    return true;
}

// Lets go of a picture's rows that nothing reads any more, before the engine's own buffers are
// made: they are reused for them rather than fresh memory faulted in.
void release_rows(std::vector<uint8_t>& rows) { std::vector<uint8_t>().swap(rows); }

// The page of the picture file as the page road prepares it.
road::PreparedPage prepare_pictures(const Options& o, int page, StepClock& clock)
{
    road::Picture loaded = load_picture(o, page);
    clock.mark(Step::Load);
    if (o.find_page)
        loaded = find_page(o, std::move(loaded), clock);
    road::ReadingOptions options;
    options.languages = kit_languages(o.languages);
    options.given_dpi = o.dpi;
    options.camera = o.camera;
    road::Notes notes = notes_of(o);
    notes.reached = [&clock](road::Notes::Stage stage) {
        clock.mark(stage == road::Notes::Stage::Resolution ? Step::Resolution : Step::Enlargement);
    };
    try {
        return road::prepare_page(std::move(loaded), options, engine_entries(o), notes);
    } catch (const road::RoadError& e) {
        throw Failure{e.fault() == road::Fault::Resources ? EXIT_RESOURCES
                      : e.fault() == road::Fault::Picture ? EXIT_PICTURE
                                                          : EXIT_RECOGNITION,
                      e.what()};
    }
}

// The engine's logger, the lexicons, and the environment holding them.
void start_engine(const Options& o, const Resources& r, Engine& e)
{
    e.messages.verbose = o.verbose;
    e.messages.report_rereading = o.report_rereading;
    e.logger = vekE_logger_create(Messages::deliver, &e.messages);
    if (!e.logger)
        throw Failure{EXIT_RECOGNITION, "the engine cannot make its logger"};
    vekE_logger_set_level(e.logger, o.verbose || o.report_rereading ? SEVERITY_INFO : SEVERITY_WARNING);
    e.messages.loading = true;
    e.zelklex = vekE_load_zelklex("zelklex", nullptr, e.logger);
    if (!e.zelklex)
        throw Failure{EXIT_RESOURCES, "the lexicon engine cannot start" + e.messages.last()};
    for (const fs::path& p : r.lexicons) {
        void* lexicon = vekD_load_lex(e.zelklex, p.c_str());
        if (!lexicon)
            throw Failure{EXIT_RESOURCES, "the lexicon " + p.string() + " is not usable" + e.messages.last()};
        e.lexicons.push_back(lexicon);
    }
    e.messages.loading = false;
    e.env = vekE_create_vek(e.logger);
    if (!e.env)
        throw Failure{EXIT_RECOGNITION, "the engine cannot make its environment" + e.messages.last()};
    if (vekD_set_env_lex(e.env, e.zelklex, e.lexicons[0]) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refuses its resources" + e.messages.last()};
    for (size_t i = 1; i < e.lexicons.size(); ++i)
        if (vekD_add_env_lex(e.env, e.lexicons[i]) != 0)
            throw Failure{EXIT_RESOURCES, "the engine refuses the lexicon of " + o.languages[i] + e.messages.last()};
}

// The OCR dictionary given to the environment, which beyond Latin answers with the characters of
// its languages only. The callbacks read the file itself: its check is the decoded form's match.
void load_dictionary(const Options& o, const Resources& r, const road::EngineSettings& s, Engine& e)
{
    e.messages.loading = true;
    e.dictionary = vekE_load_ocr_file(r.dictionary.c_str(), open_file, close_file, read_file, e.logger);
    if (!e.dictionary) {
        // The shape library beside the dictionary has its own reasons, told as such.
        const bool shapes = e.messages.toldSince(0, OWNER_API, CODE_SHAPES_FAILED);
        throw Failure{EXIT_RESOURCES, (shapes ? "the shape library beside the OCR dictionary " + r.dictionary.string()
                                              : "the OCR dictionary " + r.dictionary.string()) +
                                          " is not usable" + e.messages.since(0)};
    }
    warn_about_font_metrics(r.folder, o.format);
    e.messages.loading = false;
    if (vekD_set_env_ocr(e.env, e.dictionary) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refuses its resources" + e.messages.last()};
    switch (vek_set_limit_charset_langs(e.env, s.languages.data(), int64_t(s.languages.size()))) {
    case 0: break;
    case CHARSET_MISSING: throw Failure{EXIT_RECOGNITION, "the engine has no character set for the languages"};
    default: throw Failure{EXIT_RESOURCES, "the engine refuses the characters of the languages" + e.messages.last()};
    }
}

// The engine told the road's settings of the page's reading, and the debug folders asked.
void configure_reading(const Options& o, Engine& e, const road::PreparedPage& page, const road::EngineSettings& s)
{
    for (roviv_engine* model : {e.rereader, e.receipt}) {
        if (!model)
            continue;
        if (s.rereader_searches_lexicons)
            search_through_lexicons(o, model, s.camera_lines);
        if (o.zones)
            keep_page_alphabets(o, model, page.read.camera_picture);
    }
    if (vek_set_best_accuracy(e.env, uint64_t(s.accuracy)) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refused the accuracy setting" + e.messages.last()};
    if (s.reread)
        hand_rereader(o, e);
    if (!o.zoning_debug.empty() && (vek_set_debug_directory(e.env, o.zoning_debug.c_str()) != 0 ||
                                    vek_set_debug_segmentation(e.env, 1) != 0))
        throw Failure{EXIT_USAGE, "the engine refuses the zoning debug folder " + o.zoning_debug + e.messages.last()};
    if (s.camera_picture && vek_set_camera_picture(e.env, uint64_t(s.camera_picture)) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses the camera picture setting" + e.messages.last()};
    if (s.soft_letters && vek_set_soft_letters(e.env, 1) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses the soft letters setting" + e.messages.last()};
    if (vek_set_resolution(e.env, uint64_t(s.dpi)) != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses the resolution " + std::to_string(s.dpi)};
}

// The page handed to the engine as the road says: its bits, its grey rows, or a camera's faint
// page as the cut picture's bits and the soft grey beside it, which the re-reading's line images
// are drawn from.
void hand_picture(Engine& e, road::Picture& read, const road::EngineSettings& s)
{
    using Handover = road::EngineSettings::Handover;
    e.rows = {&read, &read.pixels, 0};
    e.soft_rows = {&read, &read.soft, 0};
    int set = 0;
    switch (s.handover) {
    case Handover::Bits:
        set = vek_set_image(e.env, read.pixels.data(), uint64_t(read.width), uint64_t(read.height),
                            uint64_t(read.bytes_per_row));
        break;
    case Handover::CutWithSoftGrey:
        e.page_bits = common::bits_of_cut_page(read.pixels.data(), read.width, read.height);
        release_rows(read.pixels); // the engine reads the cut from its bits and the grey from `soft`
        set = vek_set_image(e.env, e.page_bits.data(), uint64_t(read.width), uint64_t(read.height),
                            uint64_t(common::cut_page_bytes_per_row(read.width))) ||
              vek_set_image_add_grey(e.env, RowReader::next, &e.soft_rows);
        break;
    case Handover::Grey:
        set = vek_set_image_grey(e.env, RowReader::next, &e.rows, uint64_t(read.width), uint64_t(read.height));
        break;
    }
    if (set != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses the picture" + e.messages.last()};
    if (s.analyse_in_grey && vek_set_page_analysis_color(e.env, 1) != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses to analyse the page in grey" + e.messages.last()};
}

// `read`: the picture handed to the engine, whose grey rows the zoning reads once into the engine's
// own grey page: they are let go of then, before the recognition's buffers are made. A 1-bit
// picture is the engine's page itself and is kept.
void recognise(Engine& e, road::Picture& read, StepClock& clock)
{
    if (vekZones(e.env) != 0)
        throw Failure{EXIT_RECOGNITION, "page zoning failed" + e.messages.last()};
    clock.mark(Step::Zoning);
    if (!read.bilevel) {
        release_rows(read.pixels);
        release_rows(read.soft);
    }
    const size_t before_recognition = e.messages.errors.size();
    const int recognised = vekOcr(e.env, &e.output);
    if (recognised == ENGINE_STOPPED) // no page is written from a stopped run
        throw Failure{EXIT_RECOGNITION, "recognition was stopped" + e.messages.since(before_recognition)};
    if (recognised != 0) // the failing stage's own reason, then the step's summary
        throw Failure{EXIT_RECOGNITION, "recognition failed" + e.messages.since(before_recognition)};
}

// What is read of every page of a run: the text pages, the hOCR document's pages, and whether
// the missing model was told.
struct Run {
    std::vector<std::string> pages;
    HocrIds ids;
    bool told_no_rereading = false;
};

// One page read and its output kept (the XML written at once: it holds one page).
void read_page(const Options& o, const Resources& resources, int number, StepClock& clock, Run& run)
{
    road::PreparedPage page = prepare_pictures(o, number, clock);
    Engine e;
    start_engine(o, resources, e);
    // The zone road's reader also re-reads the classic lines its choice keeps.
    if (o.zones)
        make_zone_reader(o, e);
    const bool rereader = o.zones || (o.rereading > 0 && make_rereader(o, e, run.told_no_rereading));
    road::ReadingChoice choice;
    choice.languages = kit_languages(o.languages);
    choice.rereading_depth = o.rereading;
    choice.rereading_searches_lexicons = o.rereading_beam;
    choice.best = o.best;
    choice.zones = o.zones;
    const road::EngineSettings settings = road::engine_settings(page, choice, rereader);
    // A picture of one text line whose whole reading stands alone needs no classic reading: the
    // OCR dictionary is not even loaded. Read at its own size: the reader scales the line itself,
    // and small letters (which make the picture read as a camera's) are no matter to it.
    if (settings.reread && o.format == "text") {
        clock.mark(Step::Resources);
        std::string text;
        const bool read_first = read_line_picture_first(o, e, page.loaded_with_pixels(), text);
        clock.mark(Step::Recognition);
        if (read_first) {
            run.pages.push_back(text + "\n");
            return;
        }
    }
    if (page.factor != 1.0)
        release_rows(page.loaded.pixels); // the output needs only its size
    load_dictionary(o, resources, settings, e);
    configure_reading(o, e, page, settings);
    hand_picture(e, page.read, settings);
    if (o.verbose && vekD_set_status_report(e.env, StepClock::progress, &clock) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses its progress report" + e.messages.last()};
    clock.mark(Step::Resources);
    recognise(e, page.read, clock);
    clock.mark(Step::Recognition);
    clock.separate_rereading(Step::Recognition);
    if (o.format == "text")
        run.pages.push_back(o.line_layout ? line_text(e.env) : plain_text(e.env));
    else if (o.format == "hocr")
        run.pages.push_back(hocr_page(e.env, page.loaded, page.factor, fs::path(o.picture).filename().string(), run.ids));
    else
        write_xml(o, e.env, e.messages);
}

} // namespace

int read_classic(const Options& o)
{
    StepClock clock;
    const Resources resources = find_resources(o);
    int pages = picture_pages(o);
    if (pages > 1 && o.format == "xml") {
        std::fprintf(stderr, "qune-ocr: %s holds %d pages: the XML output holds one, so only the first is read\n",
                     o.picture.c_str(), pages);
        pages = 1;
    }
    Run run;
    for (int page = 0; page < pages; ++page)
        read_page(o, resources, page, clock, run);
    if (o.format == "hocr") {
        std::string pages;
        for (const std::string& page : run.pages)
            pages += page; // each its own ocr_page
        write_out(o, hocr_head() + pages + hocr_tail());
    }
    else if (o.format == "text")
        write_out(o, pages_text(run.pages));
    clock.mark(Step::Output);
    if (o.verbose)
        clock.tell();
    return 0;
}

} // namespace qune_ocr
