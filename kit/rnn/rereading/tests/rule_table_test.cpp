// The rule table and its runner: every entry named and runnable, a rule switched off by name at
// every stage it runs at, an unknown name refused, and a changed reading spelled anew by the
// runner alone.
#include "rule_table.h"

#include "reading/words.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace rereading;

namespace
{

// One word a character a letter, the reading's text left as `stale` (what a rule's change to the
// words leaves before the runner respells it).
RnnReading reading_of_letters(const std::u16string& letters, const std::u16string& stale)
{
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    int x = 0;
    for (char16_t c : letters) {
        w.chars.push_back(RnnChar{ std::u16string(1, c), { x, x + 9, 0, 20 }, 0.9 });
        x += 10;
    }
    w.box = { 0, x - 1, 0, 20 };
    r.words.push_back(w);
    r.text = stale;
    return r;
}

} // namespace

TEST(RuleTable, EveryRuleIsNamedScopedAndRunnableOncePerStage)
{
    const std::vector<Rule>& rules = rule_table();
    ASSERT_FALSE(rules.empty());
    EXPECT_LE(rules.size(), RuleSwitches::MAX_RULES);
    std::map<RuleStage, std::set<std::string_view>> byStage;
    RuleStage last = rules.front().stage;
    std::set<RuleStage> closed;
    for (const Rule& r : rules) {
        EXPECT_FALSE(r.name.empty());
        EXPECT_EQ(r.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_I"), std::string_view::npos) << r.name;
        EXPECT_NE(r.run, nullptr) << r.name;
        EXPECT_TRUE(byStage[r.stage].insert(r.name).second) << r.name << " twice at one stage";
        // A stage's rules stand together, the stages in the step's order.
        if (r.stage != last) {
            EXPECT_GT(int(r.stage), int(last)) << r.name;
            closed.insert(last);
            last = r.stage;
        }
        EXPECT_EQ(closed.count(r.stage), 0u) << r.name;
    }
}

TEST(RuleTable, SwitchesTurnARuleOffAtEveryStageAndRefuseAnUnknownName)
{
    const std::vector<Rule>& rules = rule_table();
    // A rule of several stages: off at each.
    std::map<std::string_view, int> entries;
    for (const Rule& r : rules)
        ++entries[r.name];
    std::string_view several;
    for (const auto& [name, n] : entries)
        if (n > 1)
            several = name;
    ASSERT_FALSE(several.empty());
    const RuleSwitches off(std::string(several) + ",,fold_look_alikes");
    for (size_t k = 0; k < rules.size(); ++k) {
        const bool named = rules[k].name == several || rules[k].name == "fold_look_alikes";
        EXPECT_EQ(off.on(k), !named) << rules[k].name;
    }
    EXPECT_FALSE(off.on(several));
    EXPECT_TRUE(RuleSwitches().on(several));
    EXPECT_TRUE(RuleSwitches("").on("fold_look_alikes"));
    EXPECT_THROW(RuleSwitches("fold_look_alikes,no_such_rule"), common::KitError);
    EXPECT_THROW(RuleSwitches("fold_look_alike"), common::KitError); // a name is matched whole
}

TEST(RuleTable, TheRunnerRespellsAChangedReadingAndSkipsARuleSwitchedOff)
{
    // After the judgement: a web address's scheme one letter from https made it. The rule changes
    // the word's letters; the reading's text is the runner's to spell anew. (The stage's other
    // rule asks the step, which a bare input has not: it stays off.)
    struct Case {
        const char* what;
        const char* off;
        std::u16string letters, expected;
    };
    const std::vector<Case> cases = {
        { "on: mended, spelled anew", "", u"hftps://a.org", u"https://a.org" },
        { "off: as read, the text untouched", "settle_web_address_words", u"hftps://a.org", u"stale" },
        { "nothing to mend: the text untouched", "", u"https://a.org", u"stale" },
    };
    for (const Case& c : cases) {
        const RuleSwitches switches(std::string("settle_low_quotation_marks,") + c.off);
        RnnReading r = reading_of_letters(c.letters, u"stale");
        RuleInput in;
        in.reading = &r;
        in.switches = &switches;
        const bool changes = c.expected != u"stale";
        EXPECT_EQ(run_rules(RuleStage::Taken, in) > 0, changes) << c.what;
        EXPECT_EQ(r.text, c.expected) << c.what;
        if (!changes) {
            EXPECT_EQ(spelled_text(r), c.letters) << c.what;
        }
    }
}
