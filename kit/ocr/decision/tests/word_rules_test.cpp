// The sixteen word rules: words each rule must take, near misses it must refuse, the order of
// preference between rules, the wrappers around a word, and the weights set by name.
#include "alloc/alloc_hooks.h"
#include "dec_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::u16string utf16(const char* utf8)
{
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        if (*p < 0x80)
            out += char16_t(*p++);
        else if ((*p & 0xE0) == 0xC0)
            out += char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)), p += 2;
        else
            out += char16_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), p += 3;
    }
    return out;
}

struct RulesDeleter {
    void operator()(stt_regex* r) const { vek_regex_flex_destroy(r); }
};
using Rules = std::unique_ptr<stt_regex, RulesDeleter>;
Rules make_rules()
{
    stt_regex* r = nullptr;
    EXPECT_EQ(vek_regex_flex_init(&r), 0);
    return Rules(r);
}

int match(const std::u16string& word, const stt_regex* rules)
{
    return vek_regex_flex_match(reinterpret_cast<const uint16_t*>(word.c_str()), rules);
}

struct Case {
    const char* word;
    int rule;
};

// Every rule's own examples (matches), then its near misses (0 or the rule that takes them).
const Case CASES[] = {
    // Dates: the first reading in the order of preference wins.
    {"12/05/2003", WORD_RULE_DATE_MDY}, {"13/05/2003", WORD_RULE_DATE_DMY}, {"2003-05-12", WORD_RULE_DATE_YMD},
    {"31/04/2000", WORD_RULE_DATE_DMY}, {"12/1-2000", WORD_RULE_DATE_MDY}, {"Jan.12.1999", WORD_RULE_DATE_MDY},
    {"12-Dec-2012", WORD_RULE_DATE_DMY}, {"12/12/2012", WORD_RULE_DATE_MDY}, {"(12/12/2012)", WORD_RULE_DATE_MDY},
    {"12/05/03", WORD_RULE_DATE_MDY}, {"13/05/03", WORD_RULE_DATE_DMY}, {"10.07.94", WORD_RULE_DATE_MDY},
    {"31-12-99", WORD_RULE_DATE_DMY}, {"(11/21/13)", WORD_RULE_DATE_MDY}, {"12/05-03", 0}, {"12/Jan/03", 0},
    {"13/13/03", 0}, {"12/05/3", 0}, {"12/05/003", 0}, {"1.2.3", 0}, {"12/jan/2000", 0}, {"12/JAN/2000", 0}, {"12/January/2000", 0}, {"12/Sept/2000", 0},
    {"32/05/2003", 0}, {"12/05/3003", 0}, {"12 /05/2003", 0},
    // Amounts.
    {"1,000", WORD_RULE_AMOUNT}, {"12,345,678", WORD_RULE_AMOUNT}, {"1,000.50", WORD_RULE_AMOUNT},
    {"$1,000", WORD_RULE_AMOUNT}, {"1,000$", WORD_RULE_AMOUNT}, {"\xC2\xA3" "1,000.00", WORD_RULE_AMOUNT},
    {"1.000,00", 0}, {"$ 1,000", 0}, {"-$1,000", 0}, {"1000.00", 0},
    // E-mail addresses.
    {"john.doe@example.com", WORD_RULE_EMAIL}, {"a_b@mail.example.ORG", WORD_RULE_EMAIL},
    {"x9@a-b.info", WORD_RULE_EMAIL}, {"john-doe@example.com", 0}, {"john+x@example.com", 0},
    {"john@example.c", 0}, {"john@example.comed", 0},
    // Web addresses.
    {"www.example.com", WORD_RULE_URL}, {"http://example.com", WORD_RULE_URL},
    {"https://www.example.co.uk/a/b?c=1", WORD_RULE_URL}, {"www.a-b.org/", WORD_RULE_URL},
    {"WWW.example.com", 0}, {"HTTP://example.com", 0}, {"ftp://example.com", 0}, {"http://localhost", 0},
    {"www.example.c", 0}, {"www.example.comed", 0}, {"www.example.c0m", 0}, {"http://example.com:8080", 0},
    // Belgian postcodes.
    {"B1000", WORD_RULE_POSTCODE_BG}, {"B-1000", WORD_RULE_POSTCODE_BG}, {"B 1000", WORD_RULE_POSTCODE_BG},
    {"BG-1000", 0}, {"B10000", 0},
    // Times.
    {"9:59", WORD_RULE_TIME}, {"24:00", WORD_RULE_TIME}, {"12.30", WORD_RULE_TIME}, {"12h30", WORD_RULE_TIME},
    {"10:30:45", WORD_RULE_TIME}, {"1AM", WORD_RULE_TIME}, {"1 pm", WORD_RULE_TIME}, {"12:30PM", WORD_RULE_TIME},
    {"0:00", 0}, {"25:00", 0}, {"12:60", 0}, {"12H30", 0}, {"1:5", 0}, {"13pm", 0},
    // Measurements.
    {"12cm", WORD_RULE_MEASUREMENT}, {"3,5cm", WORD_RULE_MEASUREMENT}, {"2.5mm", WORD_RULE_MEASUREMENT},
    {"12 kg", WORD_RULE_MEASUREMENT}, {"3GHz", WORD_RULE_MEASUREMENT}, {"100 RPM", WORD_RULE_MEASUREMENT},
    {"12 xy", 0}, {"12  kg", 0}, {"cm", 0},
    // Roman numerals.
    {"I", WORD_RULE_ROMAN_NUM}, {"IV", WORD_RULE_ROMAN_NUM}, {"XC", WORD_RULE_ROMAN_NUM},
    {"MMMM", WORD_RULE_ROMAN_NUM}, {"MCMXCIV", WORD_RULE_ROMAN_NUM}, {"XIV", WORD_RULE_ROMAN_NUM},
    {"", WORD_RULE_ROMAN_NUM}, {"IV.", WORD_RULE_ROMAN_NUM},
    {"IIII", 0}, {"IIV", 0}, {"IC", 0}, {"VX", 0}, {"xiv", 0}, {"MMMMM", 0},
    // Percentages.
    {"50%", WORD_RULE_PERCENT}, {"12.25%", WORD_RULE_PERCENT}, {"50 %", WORD_RULE_PERCENT},
    {"12,5%", 0}, {"1,000%", 0}, {".5%", 0},
    // Ordinals.
    {"1st", WORD_RULE_ORDINAL}, {"11st", WORD_RULE_ORDINAL}, {"22nd", WORD_RULE_ORDINAL}, {"3d", WORD_RULE_ORDINAL},
    {"12th", WORD_RULE_ORDINAL}, {"1th", WORD_RULE_ORDINAL}, {"2ND", WORD_RULE_ORDINAL}, {"1st,", WORD_RULE_ORDINAL},
    {"2st", 0}, {"1er", 0}, {"1St", 0},
    // Degrees.
    {"0\xC2\xB0" "C", WORD_RULE_DEGREE}, {"12 \xC2\xB0" "C", WORD_RULE_DEGREE}, {"12\xC2\xB0" "F", WORD_RULE_DEGREE},
    {"45\xC2\xB0" "30'", WORD_RULE_DEGREE}, {"45\xC2\xB0" "30'15\"", WORD_RULE_DEGREE},
    {"45\xC2\xB0", 0}, {"-1\xC2\xB0" "C", 0}, {"1.5\xC2\xB0" "C", 0}, {"0\xC2\xB0" "K", 0}, {"45\xC2\xB0" "30'15", 0},
    // Telephone and fax numbers.
    {"Tel:021", WORD_RULE_TELFAX}, {"FAX012", WORD_RULE_TELFAX}, {"TEL02-123-456", WORD_RULE_TELFAX},
    {"Tel:(02)123", WORD_RULE_TELFAX}, {"tel021", WORD_RULE_TELFAX}, {"Fax:02", WORD_RULE_TELFAX},
    {"Tel.021", 0}, {"Tel:+32", 0}, {"Tel:02 123", 0}, {"T0", 0}, {"Tel:", 0},
    // One-letter units.
    {"12h", WORD_RULE_MEASUREMENT_S}, {"10m", WORD_RULE_MEASUREMENT_S}, {"100g", WORD_RULE_MEASUREMENT_S},
    {"12 m", WORD_RULE_MEASUREMENT_S}, {"12A", WORD_RULE_MEASUREMENT_S}, {"12e", 0}, {"12 ", 0},
    // Around the word: one opening, one closing, one final mark; nothing more.
    {"(12cm", WORD_RULE_MEASUREMENT}, {"12cm).", WORD_RULE_MEASUREMENT}, {"\"50%\"", WORD_RULE_PERCENT},
    {"[IV]", WORD_RULE_ROMAN_NUM}, {"((12cm", 0}, {"12cm))", 0}, {"12cm..", 0}, {"12cm!", 0}, {"12cm?", 0},
    {"12cm-", 0}, {"12cm.)", 0},
    // Plain words and numbers.
    {"hello", 0}, {"1000", 0}, {"12.5", 0}, {"B", 0},
};

TEST(WordRules, EveryRuleTakesItsWordsAndRefusesItsNearMisses)
{
    const Rules rules = make_rules();
    for (const Case& c : CASES)
        EXPECT_EQ(match(utf16(c.word), rules.get()), c.rule) << c.word;
}

TEST(WordRules, StrokeGlyphReadsAsSmallLAndRejectAsSmallA)
{
    const Rules rules = make_rules();
    // 1 then '3': scanned "l3", no rule.
    EXPECT_EQ(match(std::u16string{char16_t(1), u'3'}, rules.get()), 0);
    // "Te" + stroke + ":021": scanned "Tel:021".
    EXPECT_EQ(match(std::u16string(u"Te") + char16_t(1) + u":021", rules.get()), WORD_RULE_TELFAX);
    // A reject in "12cm" where the 'a' of "12 am" would read: "12" reject "m" is "12am".
    EXPECT_EQ(match(std::u16string(u"12") + char16_t(31) + u"m", rules.get()), WORD_RULE_TIME);
}

TEST(WordRules, LongTextsAreNotScanned)
{
    const Rules rules = make_rules();
    std::u16string grouped = u"1";
    while (grouped.size() + 4 <= 1024)
        grouped += u",000";
    EXPECT_EQ(match(grouped, rules.get()), WORD_RULE_AMOUNT) << grouped.size();
    EXPECT_EQ(match(grouped + u"," + u"000", rules.get()), 0) << "over 1024 characters";
    EXPECT_EQ(vek_regex_flex_match(nullptr, rules.get()), 0);
}

TEST(WordRules, WeightsByNameAreClampedAndUnknownNamesIgnored)
{
    const Rules rules = make_rules();
    for (int r = 1; r <= WORD_RULE_COUNT; ++r)
        EXPECT_EQ(vek_regex_rule_weight_get(r, rules.get()), WORD_RULE_DEFAULT_WEIGHT);
    struct Setting {
        const char* text;
        int result, rule, weight;
    };
    const Setting settings[] = {
        {"TIME@300", 1, WORD_RULE_TIME, 255},
        {"TIME@-5", 1, WORD_RULE_TIME, 0},
        {"TIME@ 17x", 1, WORD_RULE_TIME, 17},
        {"TIME@", 1, WORD_RULE_TIME, 0},
        {"TIME@99999999999999999999", 1, WORD_RULE_TIME, 255},
        {"DAT@7", 1, WORD_RULE_DATE, 7},
        {"MEASUREMENT@9", 1, WORD_RULE_MEASUREMENT, 9},
        {"MEASUREMENT_S@11", 1, WORD_RULE_MEASUREMENT_S, 11},
        {"FOO@7", 0, 0, 0},
        {"DATEX@7", 0, 0, 0},
        {"TIME", -1, 0, 0},
    };
    for (const Setting& s : settings) {
        EXPECT_EQ(vek_regex_rule_weight_set(s.text, rules.get()), s.result) << s.text;
        if (s.rule) {
            EXPECT_EQ(vek_regex_rule_weight_get(s.rule, rules.get()), s.weight) << s.text;
        }
    }
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_URL, rules.get()), WORD_RULE_DEFAULT_WEIGHT);
    // Numbers outside the table are refused, never used as places.
    for (int bad : {-1, 0, 17, 1000}) {
        EXPECT_EQ(vek_regex_rule_weight_set(bad, 5, rules.get()), -1) << bad;
        EXPECT_EQ(vek_regex_rule_weight_get(bad, rules.get()), -1) << bad;
    }
    EXPECT_EQ(vek_regex_rule_weight_set(WORD_RULE_URL, 1000, rules.get()), 1);
    EXPECT_EQ(vek_regex_rule_weight_get(WORD_RULE_URL, rules.get()), 255);
}

TEST(WordRules, PrefixSwitchesTakeOnlyZeroOrOne)
{
    const Rules rules = make_rules();
    EXPECT_EQ(rules->switches[0].on, 1);
    EXPECT_EQ(vek_regex_flex_switch(3, 1, rules.get()), 0);
    EXPECT_EQ(rules->switches[3].on, 1);
    EXPECT_EQ(vek_regex_flex_switch(3, 2, rules.get()), -1);
    EXPECT_EQ(rules->switches[3].on, 1);
    EXPECT_EQ(vek_regex_flex_switch(10, 0, rules.get()), -1);
    EXPECT_EQ(vek_regex_flex_switch(-1, 0, rules.get()), -1);
}

int allocations_left = 0;
void* limited(uint64_t size, malloc_fallback_t fallback) { return allocations_left-- > 0 ? fallback(size) : nullptr; }

TEST(WordRules, ScannerWithoutMemoryReportsAnErrorInsteadOfEndingTheProgram)
{
    const Rules rules = make_rules();
    const std::u16string time = u"9:30";
    const malloc_hook_t previous = get_redefined_malloc();
    // Every allocation of the scanner in turn fails: the match answers -1 and keeps nothing.
    int failures = 0;
    for (int allowed = 0; allowed < 12; ++allowed) {
        allocations_left = allowed;
        redefine_malloc(limited);
        const char* error = nullptr;
        const std::u16string copy = time;
        const int r = vek_regex_flex_match(reinterpret_cast<const uint16_t*>(copy.c_str()), rules.get(), &error);
        redefine_malloc(previous);
        if (r < 0) {
            ++failures;
            EXPECT_NE(error, nullptr);
        } else {
            EXPECT_EQ(r, WORD_RULE_TIME) << allowed;
        }
    }
    EXPECT_GE(failures, 3);
    EXPECT_EQ(match(time, rules.get()), WORD_RULE_TIME);
}

} // namespace
