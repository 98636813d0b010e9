// What the generated word-rule scanner needs of the module: the rule numbers its token rules
// return, its memory, and its fatal-error hook. A fatal error (no memory for a buffer, a bad
// buffer) throws WordRulesFatal; the match that created the scanner catches it and reports the
// engine's error, so no scanner error ever ends the host program.
#pragma once

#include <cstddef>
#include <stdexcept>

enum WordRule : int {
    WORD_RULE_NONE = 0,
    WORD_RULE_DATE = 1, // a weight only: no word is reported as rule 1
    WORD_RULE_DATE_DMY = 2,
    WORD_RULE_DATE_MDY = 3,
    WORD_RULE_DATE_YMD = 4,
    WORD_RULE_AMOUNT = 5,
    WORD_RULE_EMAIL = 6,
    WORD_RULE_URL = 7,
    WORD_RULE_POSTCODE_BG = 8,
    WORD_RULE_TIME = 9,
    WORD_RULE_MEASUREMENT = 10,
    WORD_RULE_ROMAN_NUM = 11,
    WORD_RULE_PERCENT = 12,
    WORD_RULE_ORDINAL = 13,
    WORD_RULE_DEGREE = 14,
    WORD_RULE_TELFAX = 15,
    WORD_RULE_MEASUREMENT_S = 16,
};
constexpr int WORD_RULE_COUNT = 16;

struct WordRulesFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void word_rules_fatal(const char* message);
void* word_rules_alloc(size_t size);
void* word_rules_realloc(void* block, size_t size);
void word_rules_free(void* block);

#define YY_FATAL_ERROR(message) word_rules_fatal(message)
