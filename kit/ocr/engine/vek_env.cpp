#include "vek_env.h"

#include "alloc/alloc_hooks.h"
#include "nn_dictionary.h"
#include "ocr_resources.h"
#include "quneocr.h"
#include "vek_charsets.h"
#include "vek_export.h"
#include "vek_format_records.h"
#include "al_library.h"
#include "vek_stages.h"

#include "text/AllFontMetrics.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

void vek_info(const stt_infos* env, const char* text)
{
    if (env && env->error && !env->subengine)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0, text);
}

void vek_fail(const stt_infos* env, int code, const char* text)
{
    if (env && env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_ERROR, code, text);
}

void vek_release_page(stt_infos* env)
{
    if (env->bitmap_owned) {
        free_with_hook(env->bitmap);
        env->bitmap = nullptr;
        env->bitmap_owned = 0;
    }
    free_with_hook(env->processed);
    env->processed = nullptr;
    free_with_hook(env->grey);
    env->grey = nullptr;
}

int vek_set_defaults(stt_infos* env)
{
    auto error = env->error;
    *env = stt_infos{};
    env->error = std::move(error);
    vek_set_char(env, nullptr);
    env->font_metrics = std::make_shared<common::AllFontMetrics>();
    return 0;
}

int vek_set_layouts(stt_infos* env) noexcept
{
    try {
        env->zones = std::make_shared<ZoneList>();
        env->sides = std::make_shared<SideList>();
        env->gshapes = std::make_shared<GShapeList>();
        return 0;
    } catch (...) {
        return -1;
    }
}

int vek_reset_layouts(stt_infos* env) noexcept
{
    env->zones.reset();
    env->sides.reset();
    env->gshapes.reset();
    return 0;
}

int vek_reset_entries(stt_infos* env) noexcept
{
    env->cells.reset();
    env->squares.reset();
    env->lines.reset();
    env->words.reset();
    env->blobs.reset();
    env->cleanups.reset();
    env->boxes.reset();
    env->input_lines.clear();
    env->input_boxes.clear();
    if (env->barcodes && vek_stages().vek_sg_bcode_free)
        vek_stages().vek_sg_bcode_free(env->barcodes.get());
    env->barcodes.reset();
    env->format.reset();
    // The zones stay; their children went with the lists. A table without zoning's own
    // detaching still gets the module's, so no zone keeps an index into a released list.
    if (env->zones) {
        auto detach = vek_stages().vek_zn_zones_no_children;
        (detach ? detach : vek_zones_minimal_no_children)(env->zones.get());
    }
    return 0;
}

stt_infos* vek_lockinfos(stt_infos* env)
{
    if (env && env->zones && env->sides && env->gshapes && env->cells && env->squares && env->lines && env->words &&
        env->blobs && env->cleanups && env->barcodes)
        return env;
    return nullptr;
}

int vek_unlockinfos(stt_infos* env) { return vek_lockinfos(env) ? 0 : -1; }

int vek_lock_layouts(stt_infos* env) { return env && env->zones && env->sides && env->gshapes ? 0 : -1; }

namespace {

void allow(stt_infos* env, const char16_t* list)
{
    for (; *list; ++list)
        if (*list < VEK_CHARSET_SIZE)
            env->allowed[*list] = 1;
}

// Every character of a language's set.
void allow_language(stt_infos* env, int language, const uint8_t* within = nullptr)
{
    std::vector<uint16_t> set(size_t(std::max(vek_get_charset_lang_size(language), 1)) + 200, 0);
    vek_get_charset_lang(language, int64_t(set.size()), set.data());
    for (size_t i = 0; i < set.size() && set[i]; ++i)
        if (set[i] < VEK_CHARSET_SIZE && (!within || within[set[i]]))
            env->allowed[set[i]] = 1;
}

} // namespace

int vek_set_char(stt_infos* env, const char16_t* list)
{
    env->allowed.fill(0);
    const auto& st = vek_stages();
    const bool asian = env->asian_library && env->asian_engine;
    if (list) {
        if (env->script != VEK_SCRIPT_ASIAN) {
            allow(env, list);
        } else if (asian) {
            // The Asian engine takes the whole list; the classic table keeps the English
            // characters of it.
            const std::wstring wide(list, list + std::char_traits<char16_t>::length(list));
            const int status = vek_asian_set_character_set(env->asian_library, env->asian_engine, false, wide.c_str());
            if (status != 0)
                return status;
            std::vector<uint8_t> inList(VEK_CHARSET_SIZE, 0);
            for (const char16_t* c = list; *c; ++c)
                if (*c < VEK_CHARSET_SIZE)
                    inList[*c] = 1;
            allow_language(env, 1, inList.data());
        }
        if (env->roviv && st.vek_rnnocr_set_character_set)
            st.vek_rnnocr_set_character_set(env->roviv, list);
        return 0;
    }
    if (env->script != VEK_SCRIPT_ASIAN) {
        for (int language : {1, 6, 2, 4})
            allow_language(env, language);
        for (int c = 192; c <= 255; ++c)
            env->allowed[size_t(c)] = 1;
        // The powers of units and numbers (m², 10³), which no language's letters hold.
        allow(env, u"\u00B9\u00B2\u00B3");
        return 0;
    }
    if (asian) {
        if (vek_asian_get_asian_ocr_v2(env->asian_library) == 1) {
            const int status = vek_asian_set_character_set(env->asian_library, env->asian_engine, true, nullptr);
            if (status != 0)
                return status;
        }
        allow_language(env, 1);
    }
    return 0;
}

extern "C" int vekD_reset_env_asianocr(stt_infos* env);

namespace {

void destroy(stt_infos* env)
{
    if (!env)
        return;
    vek_release_page(env);
    const auto& st = vek_stages();
    if (env->shapes && st.alshquit)
        st.alshquit(env->err(), env->shapes);
    env->shapes = nullptr;
    nn_clone_destroy(env->classifier1);
    nn_clone_destroy(env->classifier2);
    env->classifier1 = env->classifier2 = nullptr;
    if (env->lexicon_set && st.vek_lex_free_env)
        st.vek_lex_free_env(env->lexicon_set);
    env->lexicon_set = nullptr;
    if (env->asian_engine)
        vekD_reset_env_asianocr(env);
    if (env->roviv && st.vek_rnnocr_close)
        st.vek_rnnocr_close(env->roviv);
    env->roviv = nullptr;
    if (env->receipt_roviv && st.vek_rnnocr_close)
        st.vek_rnnocr_close(env->receipt_roviv);
    env->receipt_roviv = nullptr;
    vek_reset_entries(env);
    vek_reset_layouts(env);
    delete env;
}

stt_al* new_shapes(const stt_infos* env)
{
    const auto& st = vek_stages();
    return st.alshinit ? st.alshinit(env->err()) : nullptr;
}

// Makes the copy independent of the source's page work and gives it its own resources.
int vek_clone_copy_init(const stt_infos* source, stt_infos* copy)
{
    try {
        copy->input_resolution = copy->resolution;
        copy->grey = nullptr;
        copy->bitmap_owned = 0;
        copy->shapes = nullptr;
        copy->output = nullptr;
        copy->bitmap = nullptr;
        copy->processed = nullptr;
        copy->row_reader = nullptr;
        copy->classifier1 = copy->classifier2 = nullptr;
        copy->lexicon_set = nullptr;
        copy->roviv = nullptr;
        copy->receipt_roviv = nullptr;
        copy->asian_engine = nullptr;
        copy->zones.reset();
        copy->sides.reset();
        copy->gshapes.reset();
        copy->cells.reset();
        copy->squares.reset();
        copy->lines.reset();
        copy->words.reset();
        copy->blobs.reset();
        copy->boxes.reset();
        copy->cleanups.reset();
        copy->barcodes.reset();
        copy->format.reset();
        if (vek_set_layouts(copy) != 0) {
            errorpath(copy->err(), vek::OWNER_API, vek::SEV_ERROR, 773);
            return -1;
        }
        copy->shapes = new_shapes(copy);
        if (!copy->shapes) {
            errorpath(copy->err(), vek::OWNER_API, vek::SEV_ERROR, 775);
            return -1;
        }
        for (auto [from, to] : {std::pair{source->classifier1, &copy->classifier1},
                                std::pair{source->classifier2, &copy->classifier2}}) {
            if (!from)
                continue;
            *to = nn_clone(copy->err(), from);
            if (!*to) {
                errorpath(copy->err(), vek::OWNER_API, vek::SEV_ERROR, 770);
                return -1;
            }
        }
        const auto& st = vek_stages();
        if (source->lexicon_set) {
            copy->lexicon_set = st.vek_lex_clone_env ? st.vek_lex_clone_env(copy->err(), source->lexicon_set) : nullptr;
            if (!copy->lexicon_set) {
                errorpath(copy->err(), vek::OWNER_API, vek::SEV_ERROR, 772);
                return -1;
            }
        }
        for (auto [from, to] : {std::pair{source->roviv, &copy->roviv},
                                std::pair{source->receipt_roviv, &copy->receipt_roviv}}) {
            if (!from)
                continue;
            *to = st.vek_rnnocr_clone ? st.vek_rnnocr_clone(from) : nullptr;
            if (!*to) {
                errorpath(copy->err(), vek::OWNER_API, vek::SEV_ERROR, 772);
                return -1;
            }
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

stt_infos* clone_common(stt_infos* source, std::shared_ptr<VekError> error, bool subengine)
{
    auto* copy = new (std::nothrow) stt_infos;
    if (!copy)
        return nullptr;
    try {
        *copy = *source;
    } catch (...) {
        delete copy;
        return nullptr;
    }
    if (error)
        copy->error = std::move(error);
    if (vek_clone_copy_init(source, copy) != 0) {
        destroy(copy);
        return nullptr;
    }
    if (subengine) {
        copy->script = VEK_SCRIPT_CLASSIC;
        copy->auto_orientation = 0;
        copy->auto_alphabet = 0;
        copy->best_accuracy = 0;
        copy->roviv_reprocessing = source->script == VEK_SCRIPT_ASIAN ? source->roviv_reprocessing : 0;
        copy->work_depth = 40;
        copy->decision_control = 0;
        copy->pen_mode = 0;
        copy->status = nullptr;
        copy->status_context = nullptr;
        copy->subengine = 1;
    }
    return copy;
}

stt_infos* create(std::shared_ptr<VekError> error, bool messages)
{
    auto* env = new (std::nothrow) stt_infos;
    if (!env)
        return nullptr;
    env->error = std::move(error);
    try {
        vek_set_defaults(env);
    } catch (...) {
        destroy(env);
        return nullptr;
    }
    if (messages)
        vek_info(env, "Start to create VEK environment.");
    if (vek_set_layouts(env) != 0) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 773);
        destroy(env);
        return nullptr;
    }
    env->shapes = new_shapes(env);
    if (!env->shapes) {
        if (messages)
            vek_fail(env, 775, "Fail to create VEK environment.");
        else
            errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 775);
        destroy(env);
        return nullptr;
    }
    if (messages)
        vek_info(env, "Finish to create VEK environment.");
    return env;
}

} // namespace

VEK_EXPORT stt_infos* vekD_create_vek(vek_status_cb callback, void* context)
{
    std::shared_ptr<VekError> error;
    try {
        error = std::make_shared<VekError>(callback, context);
    } catch (...) {
        if (callback)
            callback(context, vek::OWNER_API, vek::SEV_ERROR, 771);
        return nullptr;
    }
    return create(std::move(error), false);
}

VEK_EXPORT stt_infos* vekE_create_vek(VekLogger* logger)
{
    if (!logger)
        return nullptr;
    std::shared_ptr<VekError> error = make_error_from_logger(*logger);
    if (!error) {
        logger->logging(vek::OWNER_API, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger in VEK environment.");
        return nullptr;
    }
    return create(std::move(error), true);
}

VEK_EXPORT int vekD_set_status_report(stt_infos* env, vek_status_t callback, void* context)
{
    if (!env)
        return -3;
    env->status = callback;
    env->status_context = context;
    return 0;
}

namespace {

stt_infos* clone_with_logger(stt_infos* env, VekLogger* logger, bool subengine)
{
    if (!env) {
        if (logger)
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 768, 1, "VEK environment is missing.");
        return nullptr;
    }
    std::shared_ptr<VekError> error;
    if (logger) {
        error = make_error_from_logger(*logger);
        if (!error) {
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger in clone VEK environment.");
            return nullptr;
        }
    }
    return clone_common(env, std::move(error), subengine);
}

stt_infos* clone_with_callback(stt_infos* env, vek_status_cb callback, void* context, bool subengine)
{
    if (!env)
        return nullptr;
    std::shared_ptr<VekError> error;
    if (callback) {
        try {
            error = std::make_shared<VekError>(callback, context);
        } catch (...) {
            callback(context, vek::OWNER_API, vek::SEV_ERROR, 771);
            return nullptr;
        }
    }
    return clone_common(env, std::move(error), subengine);
}

} // namespace

VEK_EXPORT stt_infos* vekE_clone_vek(stt_infos* env, VekLogger* logger) { return clone_with_logger(env, logger, false); }
VEK_EXPORT stt_infos* vekD_clone_vek(stt_infos* env, vek_status_cb callback, void* context)
{
    return clone_with_callback(env, callback, context, false);
}
VEK_EXPORT stt_infos* vekE_create_vek_clone_for_subengines(stt_infos* env, VekLogger* logger)
{
    return clone_with_logger(env, logger, true);
}
VEK_EXPORT stt_infos* vekD_create_vek_clone_for_subengines(stt_infos* env, vek_status_cb callback, void* context)
{
    return clone_with_callback(env, callback, context, true);
}

VEK_EXPORT int vekD_destroy_vek(stt_infos* env)
{
    if (!env)
        return -3;
    vek_info(env, "Start to delete VEK environment.");
    auto error = env->error; // the finish line goes out after the lists are gone
    bool sub = env->subengine;
    destroy(env);
    if (!sub && error)
        error->logging(vek::OWNER_API, vek::SEV_INFO, 0, "Finish to delete VEK environment.");
    return 0;
}

// Attachment of loaded dictionaries: each environment works on its own clone.
namespace {

int set_ocr(stt_infos* env, stt_ocrenv* ocr, stt_nn** slot, const char* start, const char* finish)
{
    if (!env)
        return -3;
    vek_info(env, start);
    if (!ocr || !ocr->nn) {
        vek_fail(env, 768, "OCR environment is missing.");
        return -3;
    }
    nn_clone_destroy(*slot);
    *slot = nn_clone(env->err(), ocr->nn);
    if (!*slot) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 770);
        return -1;
    }
    // The first classifier's dictionary brings the shape library's base block.
    if (slot == &env->classifier1 && ocr->shapes && vek_load_shape_base(env->err(), *ocr->shapes, env->shapes) < 0) {
        vek_fail(env, 1106, "Fail to load shape dictionary.");
        return -1;
    }
    vek_info(env, finish);
    return 0;
}

int reset_ocr(stt_infos* env, stt_nn** slot, const char* start, const char* finish)
{
    if (!env)
        return -3;
    vek_info(env, start);
    nn_clone_destroy(*slot);
    *slot = nullptr;
    vek_info(env, finish);
    return 0;
}

} // namespace

VEK_EXPORT int vekD_set_env_ocr(stt_infos* env, stt_ocrenv* ocr)
{
    return set_ocr(env, ocr, env ? &env->classifier1 : nullptr, "Start to set OCR environment into VEK environment.",
                   "Finish to set OCR environment into VEK environment.");
}

VEK_EXPORT int vekD_reset_env_ocr(stt_infos* env)
{
    return reset_ocr(env, env ? &env->classifier1 : nullptr, "Start to remove OCR environment from VEK environment.",
                     "Finish to remove OCR environment in VEK environment.");
}

VEK_EXPORT int vekD_set_env_ocr2(stt_infos* env, stt_ocrenv* ocr)
{
    return set_ocr(env, ocr, env ? &env->classifier2 : nullptr, "Start to set OCR 2 environment into VEK environment.",
                   "Finish to set OCR 2 environment into VEK environment.");
}

VEK_EXPORT int vekD_reset_env_ocr2(stt_infos* env)
{
    return reset_ocr(env, env ? &env->classifier2 : nullptr, "Start to remove OCR 2 environment in VEK environment.",
                     "Finish to remove OCR 2 environment in VEK environment.");
}
