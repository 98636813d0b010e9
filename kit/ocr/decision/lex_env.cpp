// The lexicon environment: lexicons in order, their rule words merged into the rule record, and
// the word lookup every test of the decision uses (symbols stripped, the stroke glyph tried as
// '|' and then 'i', compounds by their pieces). Lookups allocate nothing and leave the caller's
// word as they found it.
#include "dec_lexenv.h"

#include "alloc/alloc_hooks.h"
#include "dec_chars.h"
#include "lexicon.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char FLEX_PREFIX[] = "$FLEX$";
constexpr int RULE_LEVEL_WIDTH = 16; // prefixes a level of the rule-word walk holds
constexpr int RULE_WORD_BYTES = 29;  // longest rule word the walk follows
constexpr uint16_t STROKE = 1;

// Match lengths 1..7 and what they take off the not-found weight.
constexpr std::array<int, 7> LENGTH_CREDIT = {16, 32, 48, 64, 112, 160, 208};

// Three-letter lexicon codes by language index; null where a language has no lexicon.
constexpr std::array<const char*, LEX_LANGUAGE_COUNT> LEXICON_FILES = [] {
    std::array<const char*, LEX_LANGUAGE_COUNT> t{};
    struct Entry {
        int index;
        const char* name;
    };
    constexpr Entry entries[] = {
        {0, "nop.zlex"},   {1, "eng.zlex"},   {2, "grm.zlex"},   {3, "frn.zlex"},   {4, "spn.zlex"},   {5, "itl.zlex"},
        {6, "brt.zlex"},   {7, "swd.zlex"},   {8, "dan.zlex"},   {9, "nrw.zlex"},   {10, "dut.zlex"},  {11, "prt.zlex"},
        {12, "brz.zlex"},  {13, "gal.zlex"},  {14, "nop.zlex"},  {15, "ice.zlex"},  {17, "grk.zlex"},  {18, "cze.zlex"},
        {19, "hun.zlex"},  {20, "pol.zlex"},  {21, "rom.zlex"},  {22, "slk.zlex"},  {23, "cro.zlex"},  {24, "ser.zlex"},
        {25, "sln.zlex"},  {28, "lux.zlex"},  {29, "fin.zlex"},  {30, "trk.zlex"},  {31, "ltn.zlex"},  {32, "rus.zlex"},
        {33, "bye.zlex"},  {34, "ukr.zlex"},  {35, "mac.zlex"},  {36, "bul.zlex"},  {38, "est.zlex"},  {39, "lit.zlex"},
        {40, "lav.zlex"},  {41, "afr.zlex"},  {42, "alb.zlex"},  {43, "cat.zlex"},  {44, "iri.zlex"},  {45, "sco.zlex"},
        {46, "bas.zlex"},  {47, "bre.zlex"},  {48, "cor.zlex"},  {49, "fri.zlex"},  {50, "nyn.zlex"},  {51, "ind.zlex"},
        {52, "mal.zlex"},  {53, "swa.zlex"},  {54, "tag.zlex"},  {58, "ara.zlex"},  {59, "que.zlex"},  {60, "aym.zlex"},
        {61, "far.zlex"},  {62, "fru.zlex"},  {63, "grn.zlex"},  {65, "hai.zlex"},  {66, "rhe.zlex"},  {67, "sar.zlex"},
        {68, "kur.zlex"},  {69, "ceb.zlex"},  {77, "mex.zlex"},  {79, "heb.zlex"},  {105, "bem.zlex"}, {106, "cha.zlex"},
        {107, "esp.zlex"}, {108, "fij.zlex"}, {109, "gan.zlex"}, {110, "han.zlex"}, {111, "ido.zlex"}, {112, "int.zlex"},
        {113, "kic.zlex"}, {114, "kan.zlex"}, {115, "mlg.zlex"}, {116, "mlt.zlex"}, {117, "mao.zlex"}, {118, "may.zlex"},
        {119, "min.zlex"}, {120, "nah.zlex"}, {121, "nya.zlex"}, {123, "run.zlex"}, {124, "sam.zlex"}, {125, "sho.zlex"},
        {126, "som.zlex"}, {127, "sot.zlex"}, {128, "sun.zlex"}, {129, "tah.zlex"}, {130, "ton.zlex"}, {131, "tsw.zlex"},
        {132, "wel.zlex"}, {133, "wol.zlex"}, {134, "xho.zlex"}, {135, "zap.zlex"}, {136, "zul.zlex"}, {139, "jav.zlex"},
        {142, "pie.zlex"}, {143, "occ.zlex"}, {144, "man.zlex"}, {145, "tok.zlex"}, {146, "bis.zlex"}, {147, "hil.zlex"},
        {149, "kap.zlex"}, {150, "bal.zlex"}, {151, "bik.zlex"}, {152, "ilo.zlex"}, {153, "mad.zlex"}, {154, "war.zlex"},
        {155, "sel.zlex"}, {157, "pap.zlex"}, {158, "lub.zlex"}, {159, "afa.zlex"}, {160, "ast.zlex"}, {161, "tat.zlex"},
        {162, "tur.zlex"}, {163, "azl.zlex"}, {165, "uzb.zlex"}, {166, "bsl.zlex"}, {167, "bsc.zlex"}, {168, "mol.zlex"},
        {169, "tet.zlex"}, {170, "swg.zlex"}, {171, "kaz.zlex"}, {172, "mon.zlex"}, {173, "nop.zlex"}, {174, "nop.zlex"},
    };
    static_assert(std::size(entries) == LEX_LANGUAGE_COUNT - 49);
    for (const Entry& e : entries)
        t[size_t(e.index)] = e.name;
    return t;
}();

// Runs lex_find on one lexicon: 1 found, 0 not, -1 failure.
int find_in(void* lexicon, const char* key, int* kind)
{
    int k = 0;
    const int r = lex_find(lexicon, key, &k, nullptr);
    if (r == 1) {
        *kind = k;
        return 1;
    }
    return r == 0 ? 0 : -1;
}

// The units of word[0..length) reversed in place.
void reverse_units(uint16_t* word, int length) { std::reverse(word, word + length); }

} // namespace

const char* vek_lex_lang(int language)
{
    return language >= 0 && language < LEX_LANGUAGE_COUNT ? LEXICON_FILES[size_t(language)] : nullptr;
}

int vek_lex_weight_of_length(int length)
{
    if (length <= 0)
        return LEX_NOT_FOUND_WEIGHT;
    if (length > int(LENGTH_CREDIT.size()))
        return 0;
    return LEX_NOT_FOUND_WEIGHT - LENGTH_CREDIT[size_t(length - 1)];
}

int vek_encode_utf8(uint16_t code, char* out) { return common::encode_utf8(wchar_t(code), out); }

int vek_decode_utf8(const char* in, uint16_t* code)
{
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    if (!b || !code)
        return 0;
    const auto continuation = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    if (b[0] < 0x80) {
        *code = b[0];
        return 1;
    }
    if (b[0] >= 0xF0 || b[0] < 0xC0)
        return 0;
    if (b[0] < 0xE0) {
        if ((b[0] & 0x1F) < 2 || !continuation(b[1]))
            return 0;
        *code = uint16_t(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
        return 2;
    }
    if (!continuation(b[1]) || !continuation(b[2]))
        return 0;
    const uint16_t c = uint16_t(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
    if (c < 0x800)
        return 0;
    *code = c;
    return 3;
}

void vek_lex_encode_utf8(const uint16_t* codes, int length, char* out)
{
    char* o = out;
    for (int i = 0; codes && i < length && codes[i] != 0; ++i)
        o += vek_encode_utf8(codes[i], o);
    *o = 0;
}

int vek_lex_replace_i(char* text)
{
    if (!text)
        return -1;
    for (char* p = text; *p;) {
        uint16_t c = 0;
        const int n = vek_decode_utf8(p, &c);
        if (n == 0)
            return -1;
        if (c == '|')
            *p = 'i';
        p += n;
    }
    return 0;
}

int vek_lex_update_regex(void* lexicon, stt_regex* rules)
{
    if (!lexicon || !rules)
        return -1;
    using Prefix = std::array<char, RULE_WORD_BYTES + 1>;
    std::array<Prefix, RULE_LEVEL_WIDTH> level{}, next{};
    int count = 0;
    // A character of a rule word: ASCII only; appended when the word stays within the bound.
    const auto extend = [](const char* base, uint16_t c, Prefix& out) {
        const size_t n = std::strlen(base);
        if (n + 1 > size_t(RULE_WORD_BYTES))
            return false;
        std::memcpy(out.data(), base, n);
        out[n] = char(c), out[n + 1] = 0;
        return true;
    };
    uint16_t follow[RULE_LEVEL_WIDTH];
    int n = lex_prefixStaticArray(lexicon, FLEX_PREFIX, follow, RULE_LEVEL_WIDTH);
    for (int i = 0; i < std::min(n, RULE_LEVEL_WIDTH); ++i) {
        if (follow[i] > 127)
            return -1;
        if (extend(FLEX_PREFIX, follow[i], level[size_t(count)]))
            ++count;
    }
    while (count > 0) {
        int made = 0;
        for (int p = 0; p < count; ++p) {
            const char* prefix = level[size_t(p)].data();
            n = lex_prefixStaticArray(lexicon, prefix, follow, RULE_LEVEL_WIDTH);
            if (n <= 0) {
                if (vek_regex_rule_weight_set(prefix + sizeof FLEX_PREFIX - 1, rules) < 0)
                    return -1;
                continue;
            }
            for (int i = 0; i < std::min(n, RULE_LEVEL_WIDTH); ++i) {
                if (follow[i] > 127)
                    return -1;
                if (made < RULE_LEVEL_WIDTH && extend(prefix, follow[i], next[size_t(made)]))
                    ++made;
            }
        }
        level = next;
        count = made;
    }
    return 0;
}

stt_lexenv* vek_lex_set_env(void* lexicon)
{
    if (!lexicon)
        return nullptr;
    void* memory = malloc_with_hook(sizeof(stt_lexenv));
    if (!memory)
        return nullptr;
    auto* env = new (memory) stt_lexenv;
    if (vek_regex_flex_init(&env->rules) != 0) {
        env->~stt_lexenv();
        free_with_hook(memory);
        return nullptr;
    }
    env->lexicons[0] = lexicon;
    env->count = 1;
    vek_lex_update_regex(lexicon, env->rules);
    return env;
}

int vek_lex_add_env(stt_lexenv* env, void* lexicon)
{
    if (!env || !lexicon || env->count >= LEXENV_MAX_LEXICONS)
        return -1;
    env->lexicons[env->count++] = lexicon;
    vek_lex_update_regex(lexicon, env->rules);
    return 0;
}

int vek_lex_free_env(stt_lexenv* env)
{
    if (!env)
        return -1;
    vek_regex_flex_destroy(env->rules);
    env->~stt_lexenv();
    free_with_hook(env);
    return 0;
}

int vek_lex_clone_env(const stt_lexenv* source, stt_lexenv** out)
{
    if (!source || !out)
        return -1;
    *out = nullptr;
    void* memory = malloc_with_hook(sizeof(stt_lexenv));
    if (!memory)
        return -1;
    auto* env = new (memory) stt_lexenv;
    if (vek_regex_flex_init(&env->rules) != 0) {
        env->~stt_lexenv();
        free_with_hook(memory);
        return -1;
    }
    env->count = std::clamp<int16_t>(source->count, 0, LEXENV_MAX_LEXICONS);
    for (int i = 0; i < env->count; ++i) {
        env->lexicons[i] = source->lexicons[i];
        vek_lex_update_regex(env->lexicons[i], env->rules);
    }
    *out = env;
    return 0;
}

int vek_lex_master_language(const stt_lexenv* env)
{
    return env && env->count > 0 ? lex_getIdentifier(env->lexicons[0]) : -1;
}

int vek_lex_is_loaded(const stt_lexenv* env) { return env && env->count > 0 ? 1 : 0; }

int vek_lex_get_all_languages(const stt_lexenv* env, int* ids, int size)
{
    if (!env || env->count <= 0 || !ids || size < env->count)
        return -1;
    for (int i = 0; i < env->count; ++i)
        ids[i] = lex_getIdentifier(env->lexicons[i]);
    return env->count;
}

void vek_lex_find_next(const stt_lexenv* env, const uint16_t* prefix, int max, int* count, uint16_t* chars)
{
    if (!env || env->count <= 0 || !prefix || !count || !chars || max <= 0)
        return;
    int n = 0;
    while (prefix[n] != 0)
        if (++n > LEX_MAX_WORD)
            return;
    char key[3 * LEX_MAX_WORD + 1];
    vek_lex_encode_utf8(prefix, n, key);
    const int found = lex_prefixStaticArray(env->lexicons[0], key, chars, max);
    *count = std::clamp(found, 0, max);
}

int vek_lex_find_utf8(const stt_lexenv* env, uint16_t* word, int length, int* kind, int* language)
{
    if (length < 0)
        return -1;
    if (!env || !word || !kind || !language)
        return -1;
    if (length == 0 || length > LEX_MAX_WORD)
        return 0;
    bool stroke = false;
    for (int i = 0; i < length; ++i)
        if (word[i] == STROKE)
            word[i] = '|', stroke = true;
    // Every '|' reads as the stroke glyph again on the way out.
    struct Restore {
        uint16_t* w;
        int n;
        ~Restore()
        {
            for (int i = 0; i < n; ++i)
                if (w[i] == '|')
                    w[i] = STROKE;
        }
    } restore{word, length};
    char key[3 * LEX_MAX_WORD + 1];
    for (int l = 0; l < env->count && l < LEXENV_MAX_LEXICONS; ++l) {
        void* lexicon = env->lexicons[l];
        const int id = lex_getIdentifier(lexicon);
        const bool reversed = id == LEX_HEBREW && length >= 2;
        if (reversed)
            reverse_units(word, length);
        vek_lex_encode_utf8(word, length, key);
        if (reversed)
            reverse_units(word, length);
        const int r = find_in(lexicon, key, kind);
        if (r < 0)
            return -1;
        if (r == 1) {
            *language = id;
            return 1;
        }
    }
    if (!stroke)
        return 0;
    vek_lex_encode_utf8(word, length, key);
    if (vek_lex_replace_i(key) < 0)
        return -1;
    for (int l = 0; l < env->count && l < LEXENV_MAX_LEXICONS; ++l) {
        const int r = find_in(env->lexicons[l], key, kind);
        if (r < 0)
            return -1;
        if (r == 1) {
            *language = lex_getIdentifier(env->lexicons[l]);
            return 1;
        }
    }
    return 0;
}

int vek_lex_find_as_spelled(const stt_lexenv* env, const uint16_t* word, int length)
{
    if (!env || !word || length < 0)
        return -1;
    if (length == 0 || length > LEX_MAX_WORD)
        return 0;
    char key[3 * LEX_MAX_WORD + 1];
    vek_lex_encode_utf8(word, length, key);
    for (int l = 0; l < env->count && l < LEXENV_MAX_LEXICONS; ++l)
        if (lex_find_fast(env->lexicons[l], key) == 1)
            return 1;
    return 0;
}

int vek_lex_find_i(const stt_lexenv* env, uint16_t* word, int length, int* kind, int* language)
{
    int r = vek_lex_find_utf8(env, word, length, kind, language);
    if (r != 0)
        return r < 0 ? -1 : length;
    const auto separator = [](uint16_t c) { return c == ' ' || c == '-' || c == '.' || c == '/'; };
    int pieces = 0, total = 0, start = 0;
    for (int i = 0; i < length; ++i) {
        if (!separator(word[i]))
            continue;
        const int n = i - start;
        if (n == 0)
            return 0;
        r = vek_lex_find_utf8(env, word + start, n, kind, language);
        if (r <= 0)
            return r;
        ++pieces, total += n, start = i + 1;
    }
    if (pieces == 0 || start >= length)
        return 0;
    r = vek_lex_find_utf8(env, word + start, length - start, kind, language);
    if (r <= 0)
        return r;
    ++pieces, total += length - start;
    return total / pieces;
}

int vek_lex_find(const stt_lexenv* env, uint16_t* word, int* weight, int* kind, int* language)
{
    int ignoredKind = 0, ignoredLanguage = 0, ignoredWeight = 0;
    weight = weight ? weight : &ignoredWeight;
    kind = kind ? kind : &ignoredKind;
    language = language ? language : &ignoredLanguage;
    *weight = LEX_NOT_FOUND_WEIGHT;
    *kind = 0;
    *language = vek_lex_master_language(env);
    if (!word || !env)
        return -1;
    int n = 0;
    while (word[n] != 0)
        if (++n > LEX_MAX_WORD)
            return 0;
    int first = 0, last = n;
    while (first < last && dec_is_symbol(word[first]))
        ++first;
    if (first == last)
        return 0;
    while (last > first && dec_is_symbol(word[last - 1]))
        --last;
    const bool period = last < n && word[last] == '.';
    int lexiconKind = 0;
    int r = vek_lex_find_i(env, word + first, last - first, &lexiconKind, language);
    if (r == 0 && period)
        r = vek_lex_find_i(env, word + first, last - first + 1, &lexiconKind, language);
    if (r <= 0)
        return r;
    if (lexiconKind > 3)
        return -1;
    *weight = vek_lex_weight_of_length(r);
    *kind = lexiconKind == 2 ? 1 : 0;
    return r;
}

int vek_lex_regex_flex_match(const uint16_t* word, const stt_lexenv* env, int* weight)
{
    int ignored = 0;
    weight = weight ? weight : &ignored;
    *weight = 0;
    if (!env || !env->rules)
        return -1;
    const int rule = vek_regex_flex_match(word, env->rules);
    if (rule <= 0)
        return rule;
    *weight = vek_regex_rule_weight_get(rule, env->rules);
    return *weight == 0 ? 0 : rule;
}

int vek_lex_matchRegExp1(const stt_lexenv* env, const char* text, char* out)
{
    if (!env || !text || !out)
        return -1;
    int last = 0;
    for (int l = 0; l < env->count && l < LEXENV_MAX_LEXICONS; ++l) {
        const int r = lex_matchRegExp(env->lexicons[l], text, out);
        if (r >= 0)
            return r;
        last = r;
    }
    return last;
}

int vek_lex_matchRegExp(const stt_lexenv* env, const uint16_t* word, int length, char* out)
{
    if (!word || length < 0)
        return -1;
    if (length > LEX_MAX_WORD)
        return 0;
    char key[3 * LEX_MAX_WORD + 1];
    vek_lex_encode_utf8(word, length, key);
    return vek_lex_matchRegExp1(env, key, out);
}
