// The decision's word rules: a rule record per lexicon environment (sixteen weights, lower is
// better, 128 by default, 0 switches a rule off) and the match of one word against the rules.
#pragma once

#include "word_rules_scanner.h"

#include <cstdint>

constexpr int WORD_RULE_DEFAULT_WEIGHT = 128;
constexpr int WORD_RULE_MAX_WEIGHT = 255;
constexpr int WORD_RULE_PREFIX_SWITCHES = 10;
// Longer words are never scanned.
constexpr int WORD_RULE_MAX_TEXT = 1024;

struct stt_regex_switch {
    int32_t value = 0;
    uint8_t on = 0;
};

struct stt_regex {
    uint8_t weights[WORD_RULE_COUNT];
    stt_regex_switch switches[WORD_RULE_PREFIX_SWITCHES];
    int16_t created;
};

// 0 and a new record (all weights 128), or -1 when it cannot be allocated.
int vek_regex_flex_init(stt_regex** out);
int vek_regex_flex_destroy(stt_regex* rules);
// The rule (2..16) that matches the whole zero-terminated UTF-16 text, 0 for none, -1 when the
// scanner failed (its message is in `error` when given). The weights are not read.
int vek_regex_flex_match(const uint16_t* text, const stt_regex* rules, const char** error = nullptr);
// The weight of rule 1..16 (the date shapes 2..4 read and write the weight of DATE); -1 for
// another number.
int vek_regex_rule_weight_get(int rule, const stt_regex* rules);
// "NAME@WEIGHT": 1 when a weight was set, 0 when the name matches no rule, -1 without '@'.
int vek_regex_rule_weight_set(const char* text, stt_regex* rules);
// 1 after storing the weight (clamped to 0..255), -1 for a rule outside 1..16.
int vek_regex_rule_weight_set(int rule, int weight, stt_regex* rules);
// 0, or -1 for an index outside 0..9 or a value other than 0 or 1 (nothing changes).
int vek_regex_flex_switch(int index, int value, stt_regex* rules);
// The name of rule 1..16, null for another number.
const char* vek_regex_rule_name(int rule);
