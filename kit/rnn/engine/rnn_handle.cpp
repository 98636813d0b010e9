#include "rnn_handle.h"
#include "rnn_error.h"

#include "line_recognizer.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/image_file.h"
#include "nn_common.h"
#include "result/basic_ocr_result.h"
#include "result/vek_ressources.h"

#include <boost/make_shared.hpp>

#include <limits>
#include <typeinfo>

namespace ocr
{

namespace
{

// Images beyond this are refused before anything is allocated for them.
constexpr int64_t kMaxPixels = int64_t(1) << 30;

void check_geometry(int width, int height)
{
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels || width > 1000000 || height > 1000000)
        throw RnnError(RnnFailure::InputRefused,
            std::string("unusable image size ") + std::to_string(width) + " x " + std::to_string(height));
}

void check_zone(const RovivBox& zone, int width, int height)
{
    if (!(zone.left >= 0 && zone.top >= 0 && zone.left < zone.right && zone.top < zone.bottom && zone.right <= width
            && zone.bottom <= height))
        throw RnnError(RnnFailure::InputRefused, "the reading region does not lie inside the page");
}

void set_global_page_box(OCRResult& result, const RovivBox& zone, int width, int height)
{
    result.set_page_bounding_box(Box(width - zone.left, height - zone.top, -zone.left, -zone.top));
}

} // namespace

CaughtFailure caught_failure()
{
    try {
        throw;
    } catch (const common::ProgressMonitorStop&) {
        return { RnnFailure::Stopped, "Processing has been canceled", common::KitError::CODE };
    } catch (const RnnError& e) {
        return { e.failure(), e.what(), e.code() };
    } catch (const caffe::OutOfMemory& e) {
        return { RnnFailure::OutOfMemory, e.what(), common::KitError::CODE };
    } catch (const common::BasicException& e) {
        return { RnnFailure::Failed, e.what(), e.code() };
    } catch (const std::bad_alloc& e) {
        return { RnnFailure::OutOfMemory, e.what(), common::KitError::CODE };
    } catch (const std::exception& e) {
        return { RnnFailure::Failed, e.what(), common::KitError::CODE };
    } catch (...) {
        return { RnnFailure::Failed, "unknown failure", common::KitError::CODE };
    }
}

int status_of(const CaughtFailure& failure, int code, bool own_codes)
{
    if (!own_codes)
        return code;
    // A stop ends the read; the generic code of the kit's plain failures says nothing to a
    // caller of this interface, the codes failures carry (a refused model's, a document
    // loader's) do.
    if (failure.kind == RnnFailure::Stopped)
        return ROVIV_READ_FAILED;
    return failure.code != common::KitError::CODE ? failure.code : code;
}

// Every failure of the work becomes a status (status_of) and a kept text.
template <class F> int RnnOcrStopError::guarded(int code, bool own_codes, F&& work)
{
    try {
        work();
        return 0;
    } catch (...) {
        const CaughtFailure failure = caught_failure();
        last_error = failure.text;
        last_failure = failure.kind;
        return status_of(failure, code, own_codes);
    }
}

template <class F> int RnnOcrStopError::on_line_recognizer(const char* lacks, F&& work)
{
    if (!has_engine(ROVIV_INIT_FAILED))
        return ROVIV_INIT_FAILED;
    return guarded(ROVIV_INIT_FAILED, false, [&] {
        auto* recognizer = dynamic_cast<RnnLineRecognizer*>(engine.get());
        if (!recognizer)
            throw common::KitError(lacks);
        work(*recognizer);
    });
}

bool RnnOcrStopError::has_engine(int code)
{
    (void)code;
    if (engine)
        return true;
    last_error = "this handle holds no engine";
    return false;
}

int RnnOcrStopError::init(const boost::filesystem::path& model, const std::vector<boost::filesystem::path>& paths,
    boost::shared_ptr<common::RessourcesManager>* manager)
{
    boost::shared_ptr<OCREngine> loaded;
    const int status = guarded(ROVIV_INIT_FAILED, true, [&] {
        loaded = load_working_engine(model, paths);
        if (!manager) {
            loaded->init(paths);
        } else {
            if (!*manager)
                *manager = loaded->create_resources_manager();
            loaded->init(paths, *manager);
        }
    });
    // An engine whose init failed is not kept: it has no networks and would fail every read.
    if (status == 0)
        engine = loaded;
    return status;
}

int RnnOcrStopError::init_as_clone(const RnnOcrStopError& other)
{
    if (!other.engine) {
        last_error = "cannot clone a handle that holds no engine";
        return ROVIV_INIT_FAILED;
    }
    boost::shared_ptr<OCREngine> copy;
    const int status = guarded(ROVIV_INIT_FAILED, true, [&] { copy = other.engine->clone(true); });
    if (status == 0)
        engine = copy;
    return status;
}

int RnnOcrStopError::read(
    boost::shared_ptr<OCRResult>& result, const boost::filesystem::path& file, common::ProgressMonitor& progress)
{
    if (!has_engine(ROVIV_READ_FAILED))
        return ROVIV_READ_FAILED;
    return guarded(ROVIV_READ_FAILED, true, [&] {
        const common::BasicImage image = common::read_image(file);
        MetaData metadata;
        auto r = engine->read(image, progress, metadata);
        result = r;
    });
}

int RnnOcrStopError::read(boost::shared_ptr<OCRResult>& result, const unsigned char* binary, const unsigned char* grey,
    int width, int height, int binary_row_bytes, int grey_type, int x_res, int y_res, const RovivBox* zone,
    common::ProgressMonitor& progress)
{
    if (!binary && !grey)
        return ROVIV_READ_FAILED;
    if (grey && grey_type != 2 && grey_type != 3)
        return ROVIV_READ_FAILED;
    if (!has_engine(ROVIV_READ_FAILED))
        return ROVIV_READ_FAILED;
    return guarded(ROVIV_READ_FAILED, true, [&] {
        check_geometry(width, height);
        if (binary && binary_row_bytes < (width + 7) / 8)
            throw RnnError(RnnFailure::InputRefused, "the black-and-white rows are shorter than the width");
        if (zone)
            check_zone(*zone, width, height);
        const common::ImageSize size { width, height };
        std::unique_ptr<common::BasicImage> bw, other;
        if (binary)
            bw = std::make_unique<common::BasicImage>(
                const_cast<unsigned char*>(binary), size, binary_row_bytes, common::IMAGE_TYPE_BINARY, x_res, y_res);
        if (grey) {
            if (grey_type == 2) {
                other = std::make_unique<common::BasicImage>(
                    const_cast<unsigned char*>(grey), size, common::IMAGE_TYPE_GREY, x_res, y_res);
            } else if (binary) {
                // Both pages: the colour page becomes grey, each pixel the mean of its bytes.
                other = std::make_unique<common::BasicImage>(size, common::IMAGE_TYPE_GREY, x_res, y_res);
                for (int y = 0; y < height; ++y) {
                    const unsigned char* row = grey + int64_t(y) * width * 3;
                    unsigned char* out = other->get_nth_line(y);
                    for (int x = 0; x < width; ++x)
                        out[x] = (unsigned(row[3 * x]) + row[3 * x + 1] + row[3 * x + 2]) / 3;
                }
            } else {
                other = std::make_unique<common::BasicImage>(
                    const_cast<unsigned char*>(grey), size, common::IMAGE_TYPE_RGB, x_res, y_res);
            }
        }
        MetaData metadata;
        boost::shared_ptr<OCRResult> r;
        if (zone) {
            const Box box(zone->right, zone->bottom, zone->left, zone->top);
            std::unique_ptr<common::BoxedImage> bw_view, other_view;
            if (bw)
                bw_view = std::make_unique<common::BoxedImage>(*bw, box);
            if (other)
                other_view = std::make_unique<common::BoxedImage>(*other, box);
            if (bw_view && other_view)
                r = engine->read(*other_view, *bw_view, progress, metadata);
            else
                r = engine->read(bw_view ? *bw_view : *other_view, progress, metadata);
        } else if (bw && other) {
            r = engine->read(*other, *bw, progress, metadata);
        } else {
            r = engine->read(bw ? *bw : *other, progress, metadata);
        }
        if (!r)
            throw common::KitError("the engine gave no result");
        if (zone)
            set_global_page_box(*r, *zone, width, height);
        result = r;
    });
}

int RnnOcrStopError::read_one_line(boost::shared_ptr<OCRResult>& result, const unsigned char* binary,
    const unsigned char* grey, int width, int height, int binary_row_bytes, int x_res, int y_res, const RovivBox* zone,
    int paper_above, int paper_below)
{
    if (!binary) {
        last_error = "read_one_line needs the black-and-white line image";
        return ROVIV_READ_FAILED;
    }
    if (paper_above < 0 || paper_below < 0) {
        last_error = "read_one_line needs counts of paper rows of zero or more";
        return ROVIV_READ_FAILED;
    }
    if (!has_engine(ROVIV_READ_FAILED))
        return ROVIV_READ_FAILED;
    // Only a line recognizer tells a line's own rows from the paper given around it; without paper
    // every engine reads the line as it reads any.
    const auto read_on_paper = [&](const common::BasicImage& line, const common::BasicImage* line_grey, int above,
                                   int below) -> boost::shared_ptr<OCRResult> {
        if (above > 0 || below > 0)
            if (const auto* recognizer = dynamic_cast<const RnnLineRecognizer*>(engine.get())) {
                MetaData unused;
                return recognizer->read_one_line(line, line_grey, unused, above, below);
            }
        return engine->read_one_line(line, line_grey);
    };
    return guarded(ROVIV_READ_FAILED, true, [&] {
        check_geometry(width, height);
        if (binary_row_bytes < (width + 7) / 8)
            throw RnnError(RnnFailure::InputRefused, "the black-and-white rows are shorter than the width");
        if (zone)
            check_zone(*zone, width, height);
        const common::ImageSize size { width, height };
        common::BasicImage bw(
            const_cast<unsigned char*>(binary), size, binary_row_bytes, common::IMAGE_TYPE_BINARY, x_res, y_res);
        std::unique_ptr<common::BasicImage> g;
        if (grey)
            g = std::make_unique<common::BasicImage>(
                const_cast<unsigned char*>(grey), size, common::IMAGE_TYPE_GREY, x_res, y_res);
        boost::shared_ptr<OCRResult> r;
        if (zone) {
            const Box box(zone->right, zone->bottom, zone->left, zone->top);
            common::BasicImage bw_copy(static_cast<const common::Image&>(common::BoxedImage(bw, box)));
            std::unique_ptr<common::BasicImage> g_copy;
            if (g)
                g_copy = std::make_unique<common::BasicImage>(
                    static_cast<const common::Image&>(common::BoxedImage(*g, box)));
            r = read_on_paper(bw_copy, g_copy.get(), std::max(0, paper_above - int(zone->top)),
                std::max(0, paper_below - int(height - zone->bottom)));
            if (r)
                set_global_page_box(*r, *zone, width, height);
        } else {
            r = read_on_paper(bw, g.get(), paper_above, paper_below);
        }
        if (!r)
            throw common::KitError("the engine gave no result");
        result = r;
    });
}

int RnnOcrStopError::set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>& metrics)
{
    if (!has_engine(ROVIV_INIT_FAILED))
        return ROVIV_INIT_FAILED;
    return guarded(ROVIV_INIT_FAILED, false, [&] { engine->set_font_metrics(metrics); });
}

int RnnOcrStopError::set_character_set(const common::CharacterSet& set)
{
    if (!has_engine(ROVIV_INIT_FAILED))
        return ROVIV_INIT_FAILED;
    return guarded(ROVIV_INIT_FAILED, false, [&] { engine->set_character_set(set); });
}

int RnnOcrStopError::set_languages(std::vector<common::Language>& languages)
{
    if (!has_engine(ROVIV_INIT_FAILED))
        return ROVIV_INIT_FAILED;
    return guarded(ROVIV_INIT_FAILED, false, [&] { engine->set_languages(languages); });
}

int RnnOcrStopError::set_page_alphabets(const std::vector<common::AlphabetE>& alphabets)
{
    return on_line_recognizer("error, this engine has no page alphabets", [&](RnnLineRecognizer& recognizer) {
        recognizer.set_page_alphabets(alphabets);
    });
}

int RnnOcrStopError::set_one_alphabet_words(bool on)
{
    return on_line_recognizer("error, this engine reads no lines alone", [&](RnnLineRecognizer& recognizer) {
        recognizer.set_one_alphabet_words(on);
    });
}

int RnnOcrStopError::set_camera_lines(bool on, bool captured)
{
    return on_line_recognizer("error, this engine reads no camera lines", [&](RnnLineRecognizer& recognizer) {
        recognizer.set_camera_lines(on, captured);
    });
}

int RnnOcrStopError::set_line_regions(const std::vector<RovivBox>& regions)
{
    return on_line_recognizer("error, this engine reads every line", [&](RnnLineRecognizer& recognizer) {
        std::vector<Box> boxes;
        for (const RovivBox& r : regions)
            boxes.emplace_back(r.right, r.bottom, r.left, r.top);
        recognizer.set_line_regions(std::move(boxes));
    });
}

int RnnOcrStopError::set_lexicon_file(int language, const boost::filesystem::path& file)
{
    return on_line_recognizer("error, this engine takes no lexicon file", [&](RnnLineRecognizer& recognizer) {
        recognizer.set_lexicon_file(common::Language(language), file);
    });
}

int RnnOcrStopError::knows_word(const std::wstring& word)
{
    bool known = false;
    const int status = on_line_recognizer(
        "error, this engine has no lexicons", [&](RnnLineRecognizer& recognizer) { known = recognizer.knows_word(word); });
    return status != 0 ? status : known ? 1 : 0;
}

int RnnOcrStopError::last_line_activations(std::vector<float>& probs, int& labels, std::wstring& alphabet)
{
    return on_line_recognizer("error, this engine reads no lines alone", [&](RnnLineRecognizer& recognizer) {
        recognizer.last_line_activations(probs, labels, alphabet);
    });
}

int RnnOcrStopError::get_default_character_set(wchar_t* buffer, int bytes)
{
    if (!has_engine(ROVIV_INIT_FAILED))
        return ROVIV_INIT_FAILED;
    int status = 0;
    const int guard = guarded(ROVIV_INIT_FAILED, false, [&] {
        const auto set = engine->get_default_character_set();
        const std::wstring text = set.is_full() ? std::wstring() : set.to_wstring(true, true);
        const int64_t need = 4 * (int64_t(text.size()) + 1);
        if (!buffer || bytes < need) {
            last_error = "get_default_character_set: need buffer size of at least " + std::to_string(need) + " bytes";
            status = ROVIV_BUFFER_TOO_SMALL;
            return;
        }
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    });
    return guard != 0 ? guard : status;
}

int RnnOcrStopError::set_despeckle_parameters(int min_distance, int max_pixels)
{
    if (!has_engine(ROVIV_SETTING_FAILED))
        return ROVIV_SETTING_FAILED;
    return guarded(ROVIV_SETTING_FAILED, false, [&] { engine->set_despeckle(min_distance, max_pixels); });
}

int RnnOcrStopError::set_debug_mode(bool on)
{
    if (!has_engine(ROVIV_SETTING_FAILED))
        return ROVIV_SETTING_FAILED;
    return guarded(ROVIV_SETTING_FAILED, false, [&] { engine->set_debug_mode(on); });
}

int RnnOcrStopError::set_latin_reprocessing(bool on)
{
    if (!has_engine(ROVIV_SETTING_FAILED))
        return ROVIV_SETTING_FAILED;
    return guarded(ROVIV_SETTING_FAILED, false, [&] { engine->set_latin_reprocessing(on); });
}

int RnnOcrStopError::set_vek_engine_reprocessing(void* vek, VEK_functions* functions)
{
    if (!has_engine(ROVIV_SETTING_FAILED))
        return ROVIV_SETTING_FAILED;
    return guarded(ROVIV_SETTING_FAILED, false, [&] { engine->set_vek_engine_reprocessing(vek, functions); });
}

int RnnOcrStopError::set_latin_resources(const VEK_functions* functions, void* first, void* second)
{
    if (!functions) {
        last_error = "error, vekD_create_vek_clone_for_subengines was not set in VEK functions";
        return ROVIV_SUBENGINE_CLONE_MISSING;
    }
    if (!has_engine(ROVIV_LATIN_RESOURCES_FAILED))
        return ROVIV_LATIN_RESOURCES_FAILED;
    return guarded(ROVIV_LATIN_RESOURCES_FAILED, false,
        [&] { engine->set_latin_resources(boost::make_shared<common::VEKRessources>(first, second, *functions)); });
}

void RnnOcrStopError::set_debug_log_directory(const boost::filesystem::path& folder)
{
    if (!engine)
        return;
    try {
        engine->set_debug_log_directory(folder);
    } catch (...) {
    }
}

bool RnnOcrStopError::has_latin_reprocessing() const
{
    try {
        return engine && engine->has_latin_reprocessing();
    } catch (...) {
        return false;
    }
}

int RnnOcrStopError::get_nb_languages() const
{
    try {
        return engine ? engine->get_nb_languages() : 0;
    } catch (...) {
        return 0;
    }
}

int RnnOcrStopError::get_nth_language(int n) const
{
    try {
        return engine ? int(common::LanguageE(engine->get_nth_language(n))) : -1;
    } catch (...) {
        return -1;
    }
}

int RnnOcrStopError::set_text_direction(common::TextDirection direction)
{
    if (!has_engine(ROVIV_SETTING_FAILED))
        return ROVIV_SETTING_FAILED;
    return guarded(ROVIV_SETTING_FAILED, false, [&] { engine->set_text_direction(direction); });
}

} // namespace ocr
