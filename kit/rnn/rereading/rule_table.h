// The re-reading's rules in one ordered table: each a name, a scope and a function, run in the
// table's order by one runner at its stage of the step (run_rules). A rule tells how many things
// it changed; where a line's reading changed, the runner spells the reading's text anew from its
// words once, after the rule. Any rule can be switched off by name (RuleSwitches): the measure
// of a rule's worth is the reading without it.
//
// Scopes: a word rule settles the classic words of a span whose reading was refused (in their
// blobs); a line rule settles a reading of a line or of a word group before it is written into
// the lists; a page rule settles the page's words once, before or after the lines are read.
#pragma once

#include "rereading.h"

#include <bitset>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rereading
{

enum class RuleScope { Word, Line, Page };

// The places of the step that run rules, in the step's order.
enum class RuleStage {
    // The line-picture road (read_line_picture): a line read alone, settled by its ink; its
    // words' marks by what the line's lexicon knows (settle_marks_by_words); its last mends.
    LinePicture,
    LineWordMarks,
    LinePictureEnd,
    // The page road's picture of one line read whole (reread_line_picture).
    PagePicture,
    // The page rules before any line is read.
    PageFirst,
    // A span's reading: folded to its alphabets, settled by its ink (settle_reread_marks_by_ink),
    // mended by the lexicon and the classic text before the acceptance test ...
    Unfold,
    MarksByInk,
    BeforeJudgement,
    // ... and once accepted: the classic characters the reader loses put back, the figures and
    // capitals read alone, the numbers and signs, the letters of the page's languages, the
    // letters and marks, the letters the lexicon settles, the long and sharp s, the last marks ...
    AfterJudgement,
    FiguresAndCapitals,
    NumbersAndSigns,
    LanguageLetters,
    LettersAndMarks,
    Lexicon,
    LongSByInk,
    LongS,
    LastMarks,
    // ... and after the reading is judged again on its final text.
    Taken,
    // A stretch of a refused reading taken alone, over the classic words it replaces.
    Stretch,
    // The classic words of a span whose reading was refused; the twin letter of a span read for
    // its word's twin.
    ClassicWords,
    TwinWord,
    // A line of the zone road's model before it is compared with the classic line.
    ZoneLine,
    // The page rules once every line has been read.
    PageLast,
};

struct RuleInput;

struct Rule {
    std::string_view name;
    RuleScope scope;
    RuleStage stage;
    // What the rule changed (characters, words or marks: any positive count), 0 for nothing.
    int (*run)(RuleInput&);
};

// The table, in the order the rules run.
const std::vector<Rule>& rule_table();

// Which rules are on. By default every rule is; QUNE_REREADING_RULES_OFF, read once when the
// step first runs, names the rules switched off (comma-separated), and a name the table does not
// hold fails the step (a measurement that switched off nothing would tell nothing). With
// QUNE_REREADING_RULES_TRACE set (to anything but empty or 0), each rule that changed something
// says so on standard error ("rereading rule NAME: N").
class RuleSwitches
{
public:
    RuleSwitches() = default;
    // Those of `off` switched off; throws a common::KitError naming a rule the table lacks.
    explicit RuleSwitches(std::string_view off, bool trace = false);
    // The process's switches, from its environment (thread-safe; read once).
    static const RuleSwitches& process();

    bool on(size_t rule) const { return !off_.test(rule); }
    bool on(std::string_view name) const;
    bool traces() const { return trace_; }

    static constexpr size_t MAX_RULES = 512;

private:
    std::bitset<MAX_RULES> off_;
    bool trace_ = false;
};

// Everything a rule may read. Each stage fills what its rules ask for; the rest stays empty.
struct RuleInput {
    // A line rule's reading, and the line image it was read from where there is one.
    RnnReading* reading = nullptr;
    const LineImage* image = nullptr;
    // The classic text the reading stands for, and the classic word after it.
    const std::u16string* classic = nullptr;
    const std::u16string* following = nullptr;

    // The line-picture road: the lexicon's say on the line's words, the views the splice
    // weighed, and the image's rows that hold the picture.
    const LineWords* words = nullptr;
    const std::vector<LineActivations>* views = nullptr;
    int pictureTop = INT_MIN, pictureBottom = INT_MAX;

    // The page road: the step and the span read.
    PosprocessWithROVIV* step = nullptr;
    const PosprocessWithROVIV::Span* span = nullptr;
    const std::vector<ClassicWordBox>* classicBoxes = nullptr;
    const AcceptanceInput* judged = nullptr;
    // The reading as taken, before the classic letters of the page's languages were kept.
    const RnnReading* taken = nullptr;
    const std::vector<std::vector<std::pair<int, int>>>* blobColumns = nullptr;
    int originX = 0, originY = 0;
    bool tailFirst = false, opensSentence = false;
    // A refused span: whether the first picture read, whether the picture with paper did, the
    // first picture's refused reading and the columns where it took in a lost period.
    bool firstRead = false, readAgain = false;
    const RnnReading* refused = nullptr;
    int refusedPeriod0 = 0, refusedPeriod1 = 0;
    // The line's pitch (a fixed pitch's cell width; 0 for proportional print).
    int pitch = 0;
    // The word-ending s's the long s's rules tallied, for the page's rules.
    WordEndingS endingS;

    // What rules tell their stage's caller: the figures given back.
    int figuresGiven = 0;

    // The switches the rules run under (the process's when null).
    const RuleSwitches* switches = nullptr;

    const RuleSwitches& rule_switches() const { return switches ? *switches : RuleSwitches::process(); }
};

// The rules of `stage` that are on, in the table's order, over `in`; the sum of what they changed.
int run_rules(RuleStage stage, RuleInput& in);

} // namespace rereading
