// Language detection over a zoned page, the character lists of the alphabets it reads with,
// and the entry of the script-and-orientation recognition. The detection itself, its shape
// library and the script-and-orientation engine are stages of the stage table.
#include "quneocr.h"
#include "text/Languages.h"
#include "vek_alphabet_orientation.h"
#include "vek_charsets.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

int vek_despeckle_and_prepro(stt_infos* env, stt_param* param, stt_image* first, stt_image* second);
int vek_asian_get_lang(stt_infos* env);

namespace {

constexpr int AUTOLANG = 336;

// The alphabet's own letters beyond the common part.
std::u16string latin_letters()
{
    std::u16string s = u"\u201E\u00AA\u00BA\u00A1\u00BF\u00A2\u00A3\u00A5";
    for (char16_t c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7)
            s.push_back(c);
    for (char16_t c = 0x100; c <= 0x17E; ++c)
        if (c != 0x138)
            s.push_back(c);
    s += u"\u0181\u018F\u0253\u0259";
    return s;
}

std::u16string cyrillic_letters()
{
    std::u16string s = u"\u201E\u2116";
    // 0x404 and 0x406, 0x454 and 0x456 come twice: the list keeps them as they are.
    for (char16_t c = 0x401; c <= 0x40F; ++c)
        if (c != 0x40D) {
            s.push_back(c);
            if (c == 0x404 || c == 0x406)
                s.push_back(c);
        }
    for (char16_t c = 0x410; c <= 0x44F; ++c)
        s.push_back(c);
    for (char16_t c = 0x451; c <= 0x45F; ++c)
        if (c != 0x45D) {
            s.push_back(c);
            if (c == 0x454 || c == 0x456)
                s.push_back(c);
        }
    s += u"\u0490\u0491\u0492\u0493\u0496\u0497\u049A\u049B\u049C\u049D\u04A2\u04A3\u04AE\u04AF\u04B0\u04B1\u04B2\u04B3"
         u"\u04B8\u04B9\u04BA\u04BB\u04D8\u04D9\u04E8\u04E9";
    return s;
}

const char16_t* const SYMBOLS =
    u"!\"#%&'()*+,-./:;<=>?@[\\]_{}~\u00A7\u00A9\u00AB\u00AD\u00AE\u00B0\u00B1\u00B7\u00BB\u00BC\u00BD\u00BE"
    u"\u2022\u2122\u21D2\u25A0\u25A1\u25BA\u25C4\u25CA\u2666\u2713\u2756\u2794";

struct Pairs {
    int32_t* language[3];
    uint8_t* confidence[3];
    void write(const AutoLangResult& r) const
    {
        const int32_t l[3] = {r.language1, r.language2, r.language3};
        const uint8_t c[3] = {r.confidence1, r.confidence2, r.confidence3};
        for (int i = 0; i < 3; ++i) {
            if (language[i])
                *language[i] = l[i];
            if (confidence[i])
                *confidence[i] = c[i];
        }
    }
};

// The allowed-character tables and the script come back on every exit, and the detection's
// shape library goes.
struct Restore {
    stt_infos* env;
    std::array<uint8_t, VEK_CHARSET_ARRAY> allowed, allowed2;
    int16_t script;
    stt_al* shapes = nullptr;
    explicit Restore(stt_infos* e) : env(e), allowed(e->allowed), allowed2(e->allowed2), script(e->script) {}
    ~Restore()
    {
        env->allowed = allowed;
        env->allowed2 = allowed2;
        env->script = script;
        const auto& st = vek_stages();
        if (shapes && st.alarquit)
            st.alarquit(env->err(), shapes);
    }
};

} // namespace

VEK_EXPORT int vek_get_charset_alphabet(int64_t alphabet, uint16_t* list)
{
    if (alphabet != 1 && alphabet != 3 && alphabet != 6)
        return -1;
    if (!list)
        return 0;
    const bool cyrillic = alphabet == 3;
    std::u16string s = u"0123456789";
    if (!cyrillic)
        s += u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    s += u"\u00B5$\u20AC";
    s += SYMBOLS;
    s += cyrillic ? cyrillic_letters() : latin_letters();
    std::memcpy(list, s.data(), s.size() * sizeof(char16_t));
    list[s.size()] = 0;
    return 0;
}

namespace
{

// The alphabet setting of language detection.
constexpr int ALPHABET_NONE = 0;
constexpr int ALPHABET_CHINESE = 6; // through the Asian engine
constexpr int ALPHABET_ARABIC = 9; // through the recurrent-network engine

void autolang_info(stt_infos* env, int code, const char* text)
{
    if (env->error && !env->subengine)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, code, text);
}

int autolang_failure(stt_infos* env, int code, const char* text, int status)
{
    vek_reset_entries(env);
    vek_fail(env, code, text);
    return status;
}

// Alphabets that answer without detection: their one language, or nothing for no alphabet.
// True with *status set when the alphabet answers (or is refused), false when it is detected.
bool answer_without_detection(stt_infos* env, int alphabet, const Pairs& out, int* status)
{
    *status = VEK_OK;
    switch (alphabet) {
    case ALPHABET_NONE:
        autolang_info(env, AUTOLANG,
            "Autolang stop because there is no alphabet information in VEK. Autolang need a valid alphabet value to "
            "work.");
        return true;
    case 2:
    case 4:
    case 5:
    case 7:
    case 8: {
        // The one language each of these alphabets can be.
        static constexpr int certain[]
            = { 0, 0, common::GREEK, 0, common::HEBREW, common::KOREAN, 0, common::THAI, common::JAPANESE };
        AutoLangResult r;
        r.language1 = certain[alphabet];
        r.confidence1 = 99;
        out.write(r);
        return true;
    }
    case 1:
    case 3:
    case ALPHABET_CHINESE:
    case ALPHABET_ARABIC:
        return false;
    default:
        vek_fail(env, AUTOLANG, "Autolang need a valid alphabet value in VEK engine to work. Please do auto alphabet first.");
        *status = VEK_FAILURE;
        return true;
    }
}

// What detection needs before it runs: VEK_OK, or the failure reported and its status.
// *nothing_to_do tells a page without zones (no failure, nothing detected).
int check_autolang_inputs(stt_infos* env, int alphabet, bool* nothing_to_do)
{
    *nothing_to_do = false;
    if (alphabet == ALPHABET_CHINESE) {
        if (env->script != VEK_SCRIPT_ASIAN) {
            vek_fail(env, AUTOLANG,
                     "Autolang Chinese detection mode need the VEK AsianOCR V2 engine loaded with VEK_SCRIPT_ASIAN mode.");
            return VEK_FAILURE;
        }
        if (vek_asian_get_lang(env) < 0) {
            vek_fail(env, AUTOLANG, "Autolang need Asian OCR V2 engine dictionary chinese_generic loaded.");
            return VEK_FAILURE;
        }
    }
    if (vek_lock_layouts(env) != 0) {
        vek_reset_entries(env);
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, vek_error::RUN_LAYOUT_LOCK);
        return VEK_FAILURE;
    }
    if (env->zones->first == -1) {
        autolang_info(env, 0, "Autolang cannot get a valid zone. Please do vekZones() first.\n");
        *nothing_to_do = true;
        return VEK_OK;
    }
    autolang_info(env, 0, "Autolang: Start autolang processing.");
    if (!env->bitmap && !env->row_reader)
        return autolang_failure(env, vek_error::RUN_NO_INPUT_IMAGE, "Input image is missing.", VEK_REFUSED);
    if (alphabet != ALPHABET_CHINESE) {
        if (!env->classifier1)
            return autolang_failure(env, vek_error::RUN_NO_OCR_ENVIRONMENT, "OCR environment is missing.", VEK_REFUSED);
        if (!env->lexicon_set)
            return autolang_failure(
                env, vek_error::RUN_NO_DECISION_ENVIRONMENT, "Decision environment is missing.", VEK_REFUSED);
    }
    if (!vek_ensure_list(env->cells) || !vek_ensure_list(env->squares) || !vek_ensure_list(env->lines) ||
        !vek_ensure_list(env->boxes))
        return autolang_failure(env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS,
            "Cannot allocate memory. Fail to setup internal objects.", VEK_FAILURE);
    return VEK_OK;
}

// The alphabet's character set in the environment and its classifiers (the caller's Restore
// puts the environment's own back): VEK_OK, or the failure reported and VEK_FAILURE.
int enter_alphabet_character_set(stt_infos* env, int alphabet, int16_t script)
{
    int charset;
    if (alphabet == ALPHABET_ARABIC || alphabet == ALPHABET_CHINESE) {
        env->script = int16_t(alphabet == ALPHABET_ARABIC ? VEK_SCRIPT_ARABIC : VEK_SCRIPT_ASIAN);
        charset = vek_set_char(env, nullptr);
        env->script = script;
    } else {
        std::array<uint16_t, 320> list{};
        charset = vek_get_charset_alphabet(alphabet, list.data());
        if (charset >= 0)
            charset = vek_set_char(env, reinterpret_cast<const char16_t*>(list.data()));
    }
    if (charset < 0)
        return autolang_failure(env, AUTOLANG, "Autolang fail to set character set.", VEK_FAILURE);
    const auto& st = vek_stages();
    for (stt_nn* classifier : {env->classifier1, env->classifier2})
        if (classifier && (!st.nn_chset || st.nn_chset(env->err(), classifier, env->allowed.data()) != 0))
            return autolang_failure(env, vek_error::RUN_CHARACTER_SET,
                "Internal: Fail to enter character set to OCR environment.", VEK_FAILURE);
    return VEK_OK;
}

void autolang_context(stt_infos* env, int alphabet, stt_al* shapes, stt_segocr& context)
{
    vek_fill_segocr(env, context, false);
    context.shapes = shapes;
    context.czech_or_slovak = 0;
    context.autolang = 1;
    context.alphabet = int16_t(alphabet);
    if (alphabet == ALPHABET_CHINESE) {
        context.asian_v2 = vek_asian_get_asian_ocr_v2(env->asian_library);
        context.asian_library = env->asian_library;
        context.asian_engine = env->asian_engine;
    }
    if (alphabet == ALPHABET_ARABIC)
        context.roviv_engine = env->roviv;
    context.threads_recognition = context.threads_decision = context.threads_reprocessing = 1;
}

void autolang_settings(stt_infos* env, int alphabet, stt_segmset& settings)
{
    vek_set_param_segmentation(env, &settings);
    const int res = env->resolution;
    settings.asian = alphabet == ALPHABET_CHINESE;
    settings.segmentation_pass = 0;
    settings.one_text_zone = 0;
    settings.graphics_filter = env->graphics_filter == 2 ? 1 : env->graphics_filter;
    settings.auto_orientation = 0;
    settings.auto_alphabet = 0;
    if (alphabet == ALPHABET_CHINESE) {
        settings.large_scale = int16_t((128 * res + 299) / 300);
        settings.text_type_8_9 = 0;
        settings.text_direction = env->text_direction == 1 || env->text_direction == 2 ? env->text_direction : 0;
    } else {
        settings.small_scale = int16_t((3 * res + 299) / 300);
    }
}

// Detection on the page's first text or table zone: on its lines when the zone has them,
// else through page decomposition.
int detect_languages(stt_infos* env, stt_param& param, stt_image& first, stt_image& second, AutoLangResult& result)
{
    int zone = -1;
    for (int z = env->zones->first; z != -1 && zone == -1; z = env->zones->next(z))
        if ((*env->zones)[z].type == ZONE_TEXT || (*env->zones)[z].type == ZONE_TABLE)
            zone = z;
    if (zone == -1)
        return autolang_failure(env, AUTOLANG, "No text zone/tables is available for autolang.", VEK_OK);
    const auto& st = vek_stages();
    if ((*env->zones)[zone].first_child != -1) {
        const int status = st.vek_sg_autolang
            ? st.vek_sg_autolang(env->err(), &param, env->zones.get(), env->sides.get(), env->cells.get(),
                env->lines.get(), env->boxes.get(), result, &second, &first)
            : -1;
        if (status < 0)
            return autolang_failure(env, AUTOLANG, "Internal: Fail to process vek_sg_autolang().", VEK_FAILURE);
    } else {
        const int status = st.vek_sg_autolang_pageDecomposition
            ? st.vek_sg_autolang_pageDecomposition(env->err(), &param, env->zones.get(), env->sides.get(),
                env->cells.get(), env->lines.get(), env->boxes.get(), env->squares.get(), result, &second, &first)
            : -1;
        if (status < 0)
            return autolang_failure(
                env, AUTOLANG, "Internal: Fail to process vek_sg_autolang_pageDecomposition().", VEK_FAILURE);
    }
    return VEK_STOPPED; // detected: the caller writes the result
}

} // namespace

int do_autolang(stt_infos* env, int32_t* l1, uint8_t* c1, int32_t* l2, uint8_t* c2, int32_t* l3, uint8_t* c3)
{
    if (!env)
        return VEK_REFUSED;
    const Pairs out { { l1, l2, l3 }, { c1, c2, c3 } };
    out.write(AutoLangResult {});
    const int alphabet = env->alphabet;
    int status;
    if (answer_without_detection(env, alphabet, out, &status))
        return status;
    bool nothing_to_do = false;
    if ((status = check_autolang_inputs(env, alphabet, &nothing_to_do)) != VEK_OK || nothing_to_do)
        return status;
    const int binarized = vek_binarize_for_run(env);
    if (binarized != 0)
        return binarized;
    const auto& st = vek_stages();
    Restore restore(env);
    restore.shapes = st.alarinit ? st.alarinit(env->err()) : nullptr;
    if (!restore.shapes) {
        errorpath(env->err(), vek::OWNER_LAYOUT, vek::SEV_ERROR, 1025);
        return VEK_FAILURE;
    }
    if ((status = enter_alphabet_character_set(env, alphabet, restore.script)) != VEK_OK)
        return status;

    stt_segocr context;
    autolang_context(env, alphabet, restore.shapes, context);
    stt_segmset settings;
    autolang_settings(env, alphabet, settings);
    stt_advance progress { env->status, env->status_context, 1, 0, 0 };
    stt_param param { &context, &settings, &progress, env->tuning };
    stt_image first, second;
    if (vek_despeckle_and_prepro(env, &param, &first, &second) != 0) {
        vek_reset_entries(env);
        return VEK_FAILURE;
    }
    AutoLangResult result;
    if ((status = detect_languages(env, param, first, second, result)) != VEK_STOPPED)
        return status;
    out.write(result);
    autolang_info(env, 0, "Autolang: Finish Autolang processing.");
    return VEK_OK;
}

VEK_EXPORT int vekAutoLang(stt_infos* env, int32_t* l1, uint8_t* c1, int32_t* l2, uint8_t* c2, int32_t* l3, uint8_t* c3)
{
    try {
        if (!env)
            return -3;
        if (vek_lock_layouts(env) != 0) {
            vek_fail(env, 0, "Autolang need page decompsition first!");
            return -3;
        }
        return do_autolang(env, l1, c1, l2, c2, l3, c3);
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_recognize_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* result, int flag)
{
    try {
        if (!env)
            return -3;
        if (env->auto_alphabet == 1 || env->auto_orientation == 1) {
            vek_fail(env, 0,
                     "To recognize script and orientation, set auto-alphabet and auto-orient to OFF. ON state of "
                     "auto-alphabet and auto-orient correspond to old method of recognition.");
            return -3;
        }
        if (!result) {
            vek_fail(env, 0, "Allocated memory for alphabetOrientationResult");
            return -3;
        }
        const auto& st = vek_stages();
        if (!st.recognize_alphabet_and_orientation) {
            vek_fail(env, 0, "The alphabet and orientation engine is not available.");
            return -1;
        }
        return vek_rnn_alphabet_and_orientation(env, result, flag);
    } catch (...) {
        return -1;
    }
}
