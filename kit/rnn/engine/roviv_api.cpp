// The exported roviv_ functions over the handle object. No exception crosses this boundary:
// the handle turns engine failures into codes, and the walkers and getters answer -1 (or a
// negative status) for an empty holder or an identifier the result does not hold.
#include "roviv.h"

#include "line_recognizer.h"
#include "rnn_handle.h"

#include "result/ocr_result.h"
#include "result/prepro_functions.h"
#include "text/AllFontMetrics.h"

#include <boost/shared_ptr.hpp>

#include <climits>
#include <new>

#define ROVIV_EXPORT extern "C" __attribute__((visibility("default")))

struct roviv_engine {
    ocr::RnnOcrStopError handle;
};
struct roviv_ocr_result {
    boost::shared_ptr<ocr::OCRResult> result;
};
struct roviv_ressources_manager {
    boost::shared_ptr<common::RessourcesManager> manager;
};

namespace
{

constexpr int kNoHandle = ocr::ROVIV_INIT_FAILED;

// Calls on the result: -1 (or `fallback`) when the holder is empty or the call refuses.
template <class F> int walk(roviv_ocr_result* holder, F&& f, int fallback = -1)
{
    if (!holder || !holder->result)
        return fallback;
    try {
        return f(*holder->result);
    } catch (...) {
        return fallback;
    }
}

void put_box(const ocr::Box& box, roviv_box* out)
{
    out->left = box.left();
    out->right = box.right();
    out->top = box.top();
    out->bottom = box.bottom();
}

// Calls on the result that fill *out: ROVIV_READ_FAILED without `out` or when the call refuses.
template <class Out, class Put> int read_into(roviv_ocr_result* holder, Out* out, Put&& put)
{
    if (!out)
        return ocr::ROVIV_READ_FAILED;
    return walk(
        holder,
        [&](const ocr::OCRResult& r) {
            put(r, *out);
            return 0;
        },
        ocr::ROVIV_READ_FAILED);
}

template <class Id> int get_box(roviv_ocr_result* holder, int id, roviv_box* out)
{
    return read_into(holder, out,
        [&](const ocr::OCRResult& r, roviv_box& box) { put_box(r.get_global_coordinates(common::ID<Id>(id)), &box); });
}

class CallbackMonitor : public common::ProgressMonitor
{
public:
    CallbackMonitor(roviv_progress_callback callback, void* context, int start, int end)
        : callback_(callback)
        , context_(context)
        , start_(start)
        , end_(end)
    {
    }
    void report_percent(double percent) override
    {
        if (!callback_ || !context_)
            return;
        const double p = percent > 100 ? 100 : (percent < 0 ? 0 : percent);
        const int current = int(start_ + (double(end_) - start_) * p / 100.0);
        if (callback_(context_, 1, current, end_) < 0)
            throw common::ProgressMonitorStop();
    }

private:
    roviv_progress_callback callback_;
    void* context_;
    int start_, end_;
};

std::vector<boost::filesystem::path> paths_of(const char* const* first, const char* const* last)
{
    std::vector<boost::filesystem::path> paths;
    if (first && last && last >= first)
        for (const char* const* p = first; p != last; ++p)
            if (*p)
                paths.emplace_back(*p);
    return paths;
}

} // namespace

ROVIV_EXPORT int roviv_set_prepro(const void* table)
{
    if (!table)
        return ocr::ROVIV_INIT_FAILED;
    try {
        PreproInstance::set_global(*static_cast<const prepro_functions*>(table));
        return 0;
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT roviv_ressources_manager* roviv_create_ressources_manager(void)
{
    return new (std::nothrow) roviv_ressources_manager();
}

ROVIV_EXPORT void roviv_delete_ressources_manager(roviv_ressources_manager* manager) { delete manager; }

ROVIV_EXPORT int roviv_create_engine(roviv_engine** out, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager)
{
    if (!out)
        return kNoHandle;
    *out = new (std::nothrow) roviv_engine();
    if (!*out)
        return kNoHandle;
    try {
        return (*out)->handle.init(
            model ? model : "", paths_of(first_path, last_path), manager ? &manager->manager : nullptr);
    } catch (...) {
        return kNoHandle;
    }
}

ROVIV_EXPORT int roviv_clone_engine(roviv_engine* source, roviv_engine** out)
{
    if (!out)
        return kNoHandle;
    *out = nullptr;
    if (!source)
        return kNoHandle;
    auto* copy = new (std::nothrow) roviv_engine();
    if (!copy)
        return kNoHandle;
    const int status = copy->handle.init_as_clone(source->handle);
    if (status != 0) {
        delete copy;
        return status;
    }
    *out = copy;
    return 0;
}

ROVIV_EXPORT void roviv_close(roviv_engine* engine) { delete engine; }

ROVIV_EXPORT const char* roviv_get_last_error(roviv_engine* engine)
{
    return engine ? engine->handle.get_last_error().c_str() : "no engine handle";
}

ROVIV_EXPORT roviv_ocr_result* roviv_create_ocr_result(void) { return new (std::nothrow) roviv_ocr_result(); }

ROVIV_EXPORT void roviv_delete_ocr_result(roviv_ocr_result* result) { delete result; }

ROVIV_EXPORT int roviv_set_vek_ressources(roviv_engine* engine, const void* functions, void* first, void* second)
{
    if (!engine)
        return ocr::ROVIV_LATIN_RESOURCES_FAILED;
    return engine->handle.set_latin_resources(static_cast<const VEK_functions*>(functions), first, second);
}

ROVIV_EXPORT int roviv_set_font_metrics(roviv_engine* engine, const void* metrics)
{
    if (!engine || !metrics)
        return ocr::ROVIV_INIT_FAILED;
    return engine->handle.set_font_metrics(*static_cast<const boost::shared_ptr<common::AllFontMetrics>*>(metrics));
}

ROVIV_EXPORT int roviv_set_vek_engine_reprocessing(roviv_engine* engine, void* vek, void* functions)
{
    if (!engine)
        return ocr::ROVIV_SETTING_FAILED;
    // A refused environment is a failure, with its text kept for roviv_get_last_error.
    return engine->handle.set_vek_engine_reprocessing(vek, static_cast<VEK_functions*>(functions));
}

ROVIV_EXPORT int roviv_set_latin_reprocessing(roviv_engine* engine, int on)
{
    if (!engine)
        return ocr::ROVIV_SETTING_FAILED;
    engine->handle.set_latin_reprocessing(on != 0);
    return 0;
}

ROVIV_EXPORT int roviv_has_latin_reprocessing(roviv_engine* engine)
{
    return engine && engine->handle.has_latin_reprocessing() ? 1 : 0;
}

ROVIV_EXPORT void roviv_set_debug_log_directory(roviv_engine* engine, const char* folder)
{
    if (engine && folder)
        engine->handle.set_debug_log_directory(folder);
}

ROVIV_EXPORT int roviv_set_debug_mode(roviv_engine* engine, int on)
{
    return engine ? engine->handle.set_debug_mode(on != 0) : ocr::ROVIV_SETTING_FAILED;
}

ROVIV_EXPORT int roviv_set_languages(roviv_engine* engine, const int* languages, int count)
{
    if (!engine)
        return ocr::ROVIV_INIT_FAILED;
    try {
        std::vector<common::Language> list;
        if (languages)
            for (int i = 0; i < count; ++i)
                list.emplace_back(languages[i]);
        return engine->handle.set_languages(list);
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_set_lexicon_file(roviv_engine* engine, int language, const char* path)
{
    if (!engine)
        return ocr::ROVIV_INIT_FAILED;
    try {
        return engine->handle.set_lexicon_file(language, path ? path : "");
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_knows_word(roviv_engine* engine, const wchar_t* word)
{
    if (!engine || !word)
        return ocr::ROVIV_INIT_FAILED;
    try {
        return engine->handle.knows_word(word);
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_set_model_cipher_key(const unsigned char* key, const unsigned char* iv)
{
    if (!key != !iv)
        return ocr::ROVIV_SETTING_FAILED;
    try {
        common::ModelCipherKey setting;
        if (key) {
            setting.key.assign(reinterpret_cast<const char*>(key), 16);
            setting.iv.assign(reinterpret_cast<const char*>(iv), 16);
        }
        ocr::set_rnn_model_cipher_key(setting);
        return 0;
    } catch (...) {
        return ocr::ROVIV_SETTING_FAILED;
    }
}

ROVIV_EXPORT int roviv_get_nb_languages(roviv_engine* engine) { return engine ? engine->handle.get_nb_languages() : 0; }

ROVIV_EXPORT int roviv_get_nth_language(roviv_engine* engine, int n)
{
    return engine ? engine->handle.get_nth_language(n) : -1;
}

ROVIV_EXPORT int roviv_set_despeckle_parameters(roviv_engine* engine, int min_distance, int max_pixels)
{
    return engine ? engine->handle.set_despeckle_parameters(min_distance, max_pixels) : ocr::ROVIV_SETTING_FAILED;
}

ROVIV_EXPORT int roviv_set_character_set(roviv_engine* engine, const wchar_t* characters)
{
    if (!engine)
        return ocr::ROVIV_INIT_FAILED;
    try {
        const std::wstring text = characters ? std::wstring(characters) : std::wstring();
        common::CharacterSet set(text.empty());
        if (!text.empty())
            set.set(text + L" ", false);
        return engine->handle.set_character_set(set);
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_set_page_alphabets(roviv_engine* engine, const int* alphabets, int count)
{
    if (!engine || count < 0 || (count > 0 && !alphabets))
        return ocr::ROVIV_INIT_FAILED;
    try {
        std::vector<common::AlphabetE> list;
        for (int i = 0; i < count; ++i) {
            const int a = alphabets[i];
            if (a != common::LATIN_ALPHABET && a != common::GREEK_ALPHABET && a != common::CYRILLIC_ALPHABET)
                return ocr::ROVIV_INIT_FAILED;
            list.push_back(common::AlphabetE(a));
        }
        return engine->handle.set_page_alphabets(list);
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_set_camera_lines(roviv_engine* engine, int on)
{
    if (!engine || on < 0 || on > 2)
        return ocr::ROVIV_INIT_FAILED;
    return engine->handle.set_camera_lines(on != 0, on == 1);
}

ROVIV_EXPORT int roviv_set_one_alphabet_words(roviv_engine* engine, int on)
{
    if (!engine || (on != 0 && on != 1))
        return ocr::ROVIV_INIT_FAILED;
    return engine->handle.set_one_alphabet_words(on == 1);
}

ROVIV_EXPORT int roviv_set_line_regions(roviv_engine* engine, const roviv_box* regions, int count)
{
    if (!engine || count < 0 || (count > 0 && !regions))
        return ocr::ROVIV_INIT_FAILED;
    try {
        std::vector<ocr::RovivBox> list;
        for (int i = 0; i < count; ++i) {
            const roviv_box& r = regions[i];
            if (!(r.right > r.left && r.bottom > r.top))
                return ocr::ROVIV_INIT_FAILED;
            list.push_back({ r.left, r.right, r.top, r.bottom });
        }
        return engine->handle.set_line_regions(list);
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_get_default_character_set(roviv_engine* engine, wchar_t* buffer, int bytes)
{
    return engine ? engine->handle.get_default_character_set(buffer, bytes) : ocr::ROVIV_INIT_FAILED;
}

ROVIV_EXPORT int roviv_get_line_activations(roviv_engine* engine, float* out, int room, int* labels,
    wchar_t* alphabet, int capacity)
{
    if (!engine || !labels || room < 0 || capacity < 0 || (room > 0 && !out) || (capacity > 0 && !alphabet))
        return ocr::ROVIV_INIT_FAILED;
    try {
        std::vector<float> probs;
        std::wstring letters;
        const int status = engine->handle.last_line_activations(probs, *labels, letters);
        if (status != 0)
            return status;
        if (probs.size() > size_t(INT_MAX))
            return ocr::ROVIV_BUFFER_TOO_SMALL;
        if (size_t(room) >= probs.size())
            std::copy(probs.begin(), probs.end(), out);
        if (size_t(capacity) > letters.size()) {
            std::copy(letters.begin(), letters.end(), alphabet);
            alphabet[letters.size()] = 0;
        }
        return int(probs.size());
    } catch (...) {
        return ocr::ROVIV_INIT_FAILED;
    }
}

ROVIV_EXPORT int roviv_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary, unsigned char* other,
    int width, int height, int binary_row_bytes, int other_type, int x_res, int y_res, const roviv_box* zone,
    roviv_progress_callback callback, void* context, int start, int end)
{
    if (!engine || !result)
        return ocr::ROVIV_READ_FAILED;
    try {
        CallbackMonitor monitor(callback, context, start, end);
        ocr::RovivBox box {};
        if (zone)
            box = { zone->left, zone->right, zone->top, zone->bottom };
        return engine->handle.read(result->result, binary, other, width, height, binary_row_bytes, other_type, x_res,
            y_res, zone ? &box : nullptr, monitor);
    } catch (...) {
        return ocr::ROVIV_READ_FAILED;
    }
}

ROVIV_EXPORT int roviv_read_one_line(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int binary_row_bytes, int x_res, int y_res, const roviv_box* zone,
    roviv_progress_callback, void*, int, int)
{
    if (!engine || !result)
        return ocr::ROVIV_READ_FAILED;
    try {
        ocr::RovivBox box {};
        if (zone)
            box = { zone->left, zone->right, zone->top, zone->bottom };
        return engine->handle.read_one_line(
            result->result, binary, grey, width, height, binary_row_bytes, x_res, y_res, zone ? &box : nullptr);
    } catch (...) {
        return ocr::ROVIV_READ_FAILED;
    }
}

ROVIV_EXPORT int roviv_read_one_line_on_paper(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int binary_row_bytes, int x_res, int y_res, int paper_above,
    int paper_below)
{
    if (!engine || !result)
        return ocr::ROVIV_READ_FAILED;
    try {
        return engine->handle.read_one_line(result->result, binary, grey, width, height, binary_row_bytes, x_res, y_res,
            nullptr, paper_above, paper_below);
    } catch (...) {
        return ocr::ROVIV_READ_FAILED;
    }
}

ROVIV_EXPORT int roviv_read_from_file(roviv_engine* engine, roviv_ocr_result* result, const char* path,
    roviv_progress_callback callback, void* context, int start, int end)
{
    if (!engine || !result || !path)
        return ocr::ROVIV_READ_FAILED;
    try {
        CallbackMonitor monitor(callback, context, start, end);
        return engine->handle.read(result->result, boost::filesystem::path(path), monitor);
    } catch (...) {
        return ocr::ROVIV_READ_FAILED;
    }
}

using ocr::OCRResult;
#define ROVIV_WALK(NAME, EXPR)                                                                                         \
    ROVIV_EXPORT int NAME(roviv_ocr_result* holder, int id)                                                            \
    {                                                                                                                  \
        return walk(holder, [&](const OCRResult& r) { return int((EXPR).id); });                                       \
    }

ROVIV_EXPORT int roviv_get_first_page(roviv_ocr_result* holder)
{
    return walk(holder, [](const OCRResult& r) { return int(r.get_first_page().id); });
}
ROVIV_WALK(roviv_get_next_page, r.get_next_page(common::ID<ocr::Page>(id)))
ROVIV_WALK(roviv_get_first_text_zone, r.get_first_text_zone(common::ID<ocr::Page>(id)))
ROVIV_WALK(roviv_get_next_text_zone, r.get_next_text_zone(common::ID<ocr::TextZone>(id)))
ROVIV_WALK(roviv_get_first_line, id < 0 ? common::ID<ocr::Line>(-1) : r.get_first_line(common::ID<ocr::TextZone>(id)))
ROVIV_WALK(roviv_get_next_line, r.get_next_line(common::ID<ocr::Line>(id)))
ROVIV_WALK(roviv_get_next_alternate_line, r.get_next_alternate(common::ID<ocr::Line>(id)))
ROVIV_WALK(roviv_get_first_word, r.get_first_word(common::ID<ocr::Line>(id)))
ROVIV_WALK(roviv_get_next_word, r.get_next_word(common::ID<ocr::Word>(id)))
ROVIV_WALK(roviv_get_next_alternate_word, r.get_next_alternate(common::ID<ocr::Word>(id)))
ROVIV_WALK(roviv_get_first_blob, r.get_first_blob(common::ID<ocr::Word>(id)))
ROVIV_WALK(roviv_get_next_blob, r.get_next_blob(common::ID<ocr::Blob>(id)))
ROVIV_WALK(roviv_get_next_alternate_blob, r.get_next_alternate(common::ID<ocr::Blob>(id)))

ROVIV_EXPORT int roviv_get_bbox_page(roviv_ocr_result* h, int id, roviv_box* out)
{
    return get_box<ocr::Page>(h, id, out);
}
ROVIV_EXPORT int roviv_get_bbox_line(roviv_ocr_result* h, int id, roviv_box* out)
{
    return get_box<ocr::Line>(h, id, out);
}
ROVIV_EXPORT int roviv_get_bbox_word(roviv_ocr_result* h, int id, roviv_box* out)
{
    return get_box<ocr::Word>(h, id, out);
}
ROVIV_EXPORT int roviv_get_bbox_blob(roviv_ocr_result* h, int id, roviv_box* out)
{
    return get_box<ocr::Blob>(h, id, out);
}

ROVIV_EXPORT int roviv_get_blob_value(roviv_ocr_result* holder, int blob, wchar_t* buffer, int capacity)
{
    // Below 2 there is no room for the truncation mark and the terminating zero.
    if (!buffer || capacity < 2)
        return ocr::ROVIV_BUFFER_TOO_SMALL;
    return walk(
        holder,
        [&](const OCRResult& r) {
            const std::wstring& text = r.get_value(common::ID<ocr::Blob>(blob));
            const size_t n = text.size(), c = size_t(capacity);
            if (n < c) {
                std::copy(text.begin(), text.end(), buffer);
                buffer[n] = 0;
                return 0;
            }
            std::copy(text.begin(), text.begin() + std::ptrdiff_t(c - 2), buffer);
            buffer[c - 2] = 0x1F;
            buffer[c - 1] = 0;
            return int(ocr::ROVIV_BUFFER_TOO_SMALL);
        },
        ocr::ROVIV_READ_FAILED);
}

ROVIV_EXPORT int roviv_get_blob_local_proba(roviv_ocr_result* holder, int blob, double* out)
{
    return read_into(holder, out,
        [&](const OCRResult& r, double& proba) { proba = r.get_local_proba(common::ID<ocr::Blob>(blob)); });
}

ROVIV_EXPORT int roviv_get_blob_global_proba(roviv_ocr_result* holder, int blob, double* out)
{
    return read_into(holder, out,
        [&](const OCRResult& r, double& proba) { proba = r.get_global_proba(common::ID<ocr::Blob>(blob)); });
}

#define ROVIV_BLOB_INT(NAME, EXPR)                                                                                     \
    ROVIV_EXPORT int NAME(roviv_ocr_result* holder, int id)                                                            \
    {                                                                                                                  \
        return walk(                                                                                                   \
            holder, [&](const OCRResult& r) { return int(EXPR); }, 0);                                                 \
    }

ROVIV_BLOB_INT(roviv_is_blob_underlined, r.is_underline(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_is_blob_dropcap, r.is_dropcap(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_is_blob_italic, r.is_italic(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_is_blob_bold, r.is_bold(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_get_blob_point_size, r.get_point_size(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_get_blob_streching_factor, r.get_streching_factor(common::ID<ocr::Blob>(id)))
ROVIV_BLOB_INT(roviv_is_word_in_dictionary, r.is_in_dictionary(common::ID<ocr::Word>(id)))
ROVIV_BLOB_INT(roviv_get_blob_text_direction, r.get_text_direction(common::ID<ocr::Blob>(id)))

ROVIV_EXPORT int roviv_get_blob_font_name(roviv_ocr_result*, int, char*, int) { return 5; }

// Module-internal: not in the version script.
extern "C" int roviv_set_text_direction(roviv_engine* engine, int direction)
{
    return engine ? engine->handle.set_text_direction(common::TextDirection(direction)) : ocr::ROVIV_SETTING_FAILED;
}

extern "C" int roviv_which_text_direction(roviv_ocr_result* holder, int zone)
{
    return walk(
        holder,
        [&](const OCRResult& r) {
            const int d = int(r.get_text_direction(common::ID<ocr::TextZone>(zone)));
            return d == 1 || d == 2 ? d : 3;
        },
        3);
}
