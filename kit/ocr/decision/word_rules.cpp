// The word-rule record and the match of one word through the generated scanner.
#include "dec_rules.h"

#include "alloc/alloc_hooks.h"
#include "dec_lexenv.h"
#include "word_rules.lex.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// In rule-number order: the place of a name is its rule's number minus one.
constexpr std::array<const char*, WORD_RULE_COUNT> RULE_NAMES = {
    "DATE", "DATE_DMY", "DATE_MDY", "DATE_YMD", "AMOUNT",  "EMAIL",  "URL",    "POSTCODE_BG",
    "TIME", "MEASUREMENT", "ROMAN_NUM", "PERCENT", "ORDINAL", "DEGREE", "TELFAX", "MEASUREMENT_S"};
static_assert(RULE_NAMES.size() == WORD_RULE_COUNT);

constexpr uint16_t REJECT = 31, STROKE = 1;

// The three date shapes share the weight of DATE: one rule word sets or clears all dates.
int weight_place(int rule)
{
    return rule >= WORD_RULE_DATE_DMY && rule <= WORD_RULE_DATE_YMD ? WORD_RULE_DATE - 1 : rule - 1;
}

// Owns one scanner for one match; destroys it on every path, a thrown fatal error included.
class Scanner {
public:
    Scanner()
    {
        if (defaultlex_init(&scanner_) != 0)
            throw WordRulesFatal("out of dynamic memory in defaultlex_init()");
    }
    ~Scanner()
    {
        if (buffer_)
            default_delete_buffer(buffer_, scanner_);
        defaultlex_destroy(scanner_);
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;
    int first_token(const char* text)
    {
        buffer_ = default_scan_string(text, scanner_);
        return defaultlex(scanner_);
    }

private:
    yyscan_t scanner_ = nullptr;
    YY_BUFFER_STATE buffer_ = nullptr;
};

} // namespace

namespace {

// The blocks the scanner of this thread's match holds. A fatal error leaves the scanner between
// an allocation and the record that would own it; what it still holds when the match ends is
// freed here, so an error costs no memory.
constexpr size_t SCANNER_BLOCKS = 16;
thread_local std::vector<void*>* scanner_blocks = nullptr;

void forget(void* block)
{
    if (!scanner_blocks || !block)
        return;
    auto& v = *scanner_blocks;
    const auto it = std::find(v.begin(), v.end(), block);
    if (it != v.end())
        v.erase(it);
}

void remember(void* block)
{
    if (scanner_blocks && block && scanner_blocks->size() < scanner_blocks->capacity())
        scanner_blocks->push_back(block);
}

// Opens the record of one match; frees what the scanner left when the match ends.
class BlockRecord {
public:
    BlockRecord()
    {
        blocks_.reserve(SCANNER_BLOCKS);
        scanner_blocks = &blocks_;
    }
    ~BlockRecord()
    {
        scanner_blocks = nullptr;
        for (void* b : blocks_)
            free_with_hook(b);
    }
    BlockRecord(const BlockRecord&) = delete;
    BlockRecord& operator=(const BlockRecord&) = delete;

private:
    std::vector<void*> blocks_;
};

} // namespace

void word_rules_fatal(const char* message) { throw WordRulesFatal(message ? message : "word-rule scanner failed"); }

void* word_rules_alloc(size_t size)
{
    void* block = malloc_with_hook(size);
    remember(block);
    return block;
}

void* word_rules_realloc(void* block, size_t size)
{
    void* grown = realloc_with_hook(block, size);
    if (grown) {
        forget(block);
        remember(grown);
    }
    return grown;
}

void word_rules_free(void* block)
{
    forget(block);
    free_with_hook(block);
}

const char* vek_regex_rule_name(int rule)
{
    return rule >= 1 && rule <= WORD_RULE_COUNT ? RULE_NAMES[size_t(rule - 1)] : nullptr;
}

int vek_regex_flex_init(stt_regex** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    auto* rules = static_cast<stt_regex*>(malloc_with_hook(sizeof(stt_regex)));
    if (!rules)
        return -1;
    std::memset(rules->weights, WORD_RULE_DEFAULT_WEIGHT, sizeof rules->weights);
    for (int i = 0; i < WORD_RULE_PREFIX_SWITCHES; ++i)
        rules->switches[i] = stt_regex_switch{0, uint8_t(i == 0 ? 1 : 0)};
    rules->created = 1;
    *out = rules;
    return 0;
}

int vek_regex_flex_destroy(stt_regex* rules)
{
    free_with_hook(rules);
    return 0;
}

int vek_regex_flex_match(const uint16_t* text, const stt_regex*, const char** error)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n] != 0)
        if (++n > size_t(WORD_RULE_MAX_TEXT))
            return 0;
    // The stroke glyph is scanned as 'l' and the reject as 'a'; a line end closes the word.
    uint16_t copy[WORD_RULE_MAX_TEXT + 2];
    for (size_t i = 0; i < n; ++i)
        copy[i] = text[i] == REJECT ? uint16_t('a') : text[i] == STROKE ? uint16_t('l') : text[i];
    copy[n] = '\n';
    copy[n + 1] = 0;
    char utf8[3 * (WORD_RULE_MAX_TEXT + 1) + 1];
    vek_lex_encode_utf8(copy, int(n + 1), utf8);
    try {
        const BlockRecord record; // outlives the scanner
        Scanner scanner;
        const int rule = scanner.first_token(utf8);
        return rule >= WORD_RULE_DATE_DMY && rule <= WORD_RULE_COUNT ? rule : 0;
    } catch (const WordRulesFatal& fatal) {
        if (error)
            *error = "word-rule scanner failed";
        return -1;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "word-rule scanner failed";
        return -1;
    }
}

int vek_regex_rule_weight_get(int rule, const stt_regex* rules)
{
    if (!rules || rule < 1 || rule > WORD_RULE_COUNT)
        return -1;
    return rules->weights[weight_place(rule)];
}

int vek_regex_rule_weight_set(int rule, int weight, stt_regex* rules)
{
    if (!rules || rule < 1 || rule > WORD_RULE_COUNT)
        return -1;
    rules->weights[weight_place(rule)] = uint8_t(std::clamp(weight, 0, WORD_RULE_MAX_WEIGHT));
    return 1;
}

int vek_regex_rule_weight_set(const char* text, stt_regex* rules)
{
    if (!text || !rules)
        return -1;
    const char* at = std::strchr(text, '@');
    if (!at)
        return -1;
    // A leading part of a name selects the first rule that begins with it.
    const std::string_view name(text, size_t(at - text));
    int rule = 0;
    for (int r = 1; r <= WORD_RULE_COUNT && rule == 0; ++r)
        if (std::string_view(RULE_NAMES[size_t(r - 1)]).substr(0, name.size()) == name)
            rule = r;
    if (rule == 0)
        return 0;
    errno = 0;
    const long weight = std::strtol(at + 1, nullptr, 10); // out of range saturates, then clamps
    return vek_regex_rule_weight_set(rule, int(std::clamp<long>(weight, 0, WORD_RULE_MAX_WEIGHT)), rules);
}

int vek_regex_flex_switch(int index, int value, stt_regex* rules)
{
    if (!rules || index < 0 || index >= WORD_RULE_PREFIX_SWITCHES || (value != 0 && value != 1))
        return -1;
    rules->switches[index].on = uint8_t(value);
    return 0;
}
