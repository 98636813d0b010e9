// Loading a lexicon and running its rules: the rules section, the rule dispatch and the rule
// visitors that present a transition in the form a rule allows.
#include "lex_rules.h"

#include <algorithm>
#include <cstring>

namespace Commom
{

namespace
{
#include "case_tables.inc"

template <size_t N> constexpr std::array<uint32_t, 0x600> caseTable(const uint16_t (&pairs)[N][2])
{
    std::array<uint32_t, 0x600> t {};
    for (uint32_t c = 0; c < 0x600; ++c)
        t[c] = c;
    for (const auto& p : pairs)
        t[p[0]] = p[1];
    return t;
}
constexpr auto LOWER = caseTable(LOWER_CASE_PAIRS);
constexpr auto UPPER = caseTable(UPPER_CASE_PAIRS);
static_assert(LOWER['A'] == 'a' && LOWER[0x130] == 'i' && UPPER[0xB5] == 0xB5 && UPPER[0x131] == 'I');
} // namespace

const std::array<uint32_t, 0x600> uppercase_to_lowercase = LOWER;
const std::array<uint32_t, 0x600> lowercase_to_uppercase = UPPER;

} // namespace Commom

namespace DictionaryQuery
{

namespace
{

constexpr std::array<int32_t, 256> accentTable()
{
    std::array<int32_t, 256> t {};
    auto set = [&t](int from, int to, int category) {
        for (int b = from; b <= to; ++b)
            t[size_t(b)] = category;
    };
    set(0x80, 0x85, 1); // À..Å
    set(0x88, 0x8B, 2); // È..Ë
    set(0x8C, 0x8F, 3); // Ì..Ï
    set(0x92, 0x96, 4); // Ò..Ö
    set(0x99, 0x9C, 5); // Ù..Ü
    set(0x9D, 0x9D, 6); // Ý
    set(0xA0, 0xA5, 7); // à..å
    set(0xA8, 0xAB, 8); // è..ë
    set(0xAC, 0xAF, 9); // ì..ï
    set(0xB2, 0xB6, 10); // ò..ö
    set(0xB9, 0xBC, 11); // ù..ü
    set(0xBD, 0xBD, 12); // ý
    return t;
}

constexpr std::array<uint8_t, 128> flags(const char* chars)
{
    std::array<uint8_t, 128> t {};
    for (const char* p = chars; *p; ++p)
        t[size_t(*p)] = 1;
    return t;
}

constexpr std::array<uint8_t, 128> upperToLower()
{
    std::array<uint8_t, 128> t {};
    for (int b = 0; b < 128; ++b)
        t[size_t(b)] = uint8_t(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b == '|' ? 'i' : b);
    return t;
}

// The rule names as a source's "$" lines give them, in table order, with the id each stores.
struct RuleName {
    const char* name;
    int id;
};
constexpr std::array<RuleName, DictionaryRules::RULE_COUNT> RULES = { {
    { "capitalize", DictionaryRules::RULE_CAPITALIZE },
    { "compound", DictionaryRules::RULE_COMPOUND },
    { "accent", DictionaryRules::RULE_ACCENT },
    { "special_char", DictionaryRules::RULE_SPECIAL_CHAR },
    { "prefix_affix", DictionaryRules::RULE_PREFIX_AFFIX },
    { "capitalize_turkic", DictionaryRules::RULE_CAPITALIZE },
} };
constexpr int INDEX_COMPOUND = 1;
constexpr int INDEX_CAPITALIZE_TURKIC = 5;
constexpr uint8_t NON_ACCENTED[6] = { 'A', 'E', 'I', 'O', 'U', 'Y' };
constexpr int FIRST_LOWER_CASE_CATEGORY = 7;

// Per thread: how many node expansions are open on this thread's stack.
thread_local int walkDepth = 0;

struct DepthGuard {
    bool ok;
    DepthGuard()
        : ok(++walkDepth <= MAX_WALK_DEPTH)
    {
    }
    ~DepthGuard() { --walkDepth; }
};

// ---- Rule visitors -----------------------------------------------------------------------------

class RuleVisitor : public TransitionVisitor
{
public:
    explicit RuleVisitor(TransitionVisitor& inner)
        : inner_(inner)
    {
    }
    bool done() const override { return inner_.done(); }
    void tellEndOfTransition() override { }
    const char* getPointerToWord() override { return inner_.getPointerToWord(); }

protected:
    TransitionVisitor& inner_;
};

class NoRuleVisitor final : public RuleVisitor
{
public:
    using RuleVisitor::RuleVisitor;
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        if (caseModeOf(d.from) == CASE_ALL_CAPITALS)
            return;
        d.effectiveFromLexicon();
        inner_.visit(d, t);
    }
};

class LexiconRuleVisitor : public RuleVisitor
{
public:
    LexiconRuleVisitor(TransitionVisitor& inner, DictionaryData& data, DictionaryRules& lexicon)
        : RuleVisitor(inner)
        , data_(data)
        , lexicon_(lexicon)
    {
    }

protected:
    DictionaryData& data_;
    DictionaryRules& lexicon_;
};

class CapitalizeVisitor final : public LexiconRuleVisitor
{
public:
    CapitalizeVisitor(TransitionVisitor& inner, DictionaryData& data, DictionaryRules& lexicon, int mode)
        : LexiconRuleVisitor(inner, data, lexicon)
        , offerCapitals_(mode != 0)
    {
    }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        if (!offerCapitals_) {
            inner_.visit(d, t);
            return;
        }
        const uint32_t c = DictionaryInterface::getOriginalUnicodeValueFromTransition(d);
        if (c >= 0x600)
            return;
        const uint32_t capital = c == 'i' && !lexicon_.nonTurkicCase() ? 0x130 : Commom::lowercase_to_uppercase[c];
        if (capital == c)
            return;
        uint32_t mode;
        if (d.from.state & AT_WORD_START)
            mode = CASE_FIRST_CAPITAL;
        else if (caseModeOf(d.from) != CASE_NONE)
            mode = CASE_ALL_CAPITALS;
        else
            return;
        TransitionDescriptor copy = d;
        uint8_t bytes[3];
        copy.setEffective(bytes, zelklex_common::encode_utf8(capital, bytes));
        setCaseMode(copy.to, mode);
        inner_.visit(copy, t);
    }

private:
    bool offerCapitals_;
};

class AccentVisitor final : public LexiconRuleVisitor
{
public:
    using LexiconRuleVisitor::LexiconRuleVisitor;
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const int category = DictionaryRules::getAccentCategory(d);
        if (category == 0)
            return;
        TransitionDescriptor copy = d;
        DictionaryRules::set_non_accented_transition_type(copy, category);
        copy.effectiveLength = 1; // a refused category leaves a zero byte nothing accepts
        inner_.visit(copy, t);
    }
};

class SpecialCharacterVisitor final : public LexiconRuleVisitor
{
public:
    using LexiconRuleVisitor::LexiconRuleVisitor;
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        TransitionDescriptor copy = d;
        if (!DictionaryRules::is_special_character(copy))
            return;
        DictionaryInterface::replaceBySpecialCharacter(copy);
        copy.effectiveLength = 1;
        inner_.visit(copy, t);
    }
};

class CoumpoundWordsVisitor final : public LexiconRuleVisitor
{
public:
    CoumpoundWordsVisitor(TransitionVisitor& inner, DictionaryData& data, DictionaryRules& lexicon, uint8_t)
        : LexiconRuleVisitor(inner, data, lexicon)
    {
    }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        // A first part stored with a trailing hyphen ends here: go on after the root's hyphen.
        // Not straight after a join: a part made of a hyphen alone would join for ever.
        if (d.lexiconIs('-') && t.terminal && !(d.from.state & COMPOUND_JOIN)) {
            const bool query = inner_.getPointerToWord() != nullptr;
            NodeDescriptor n { COMPOUND_JOIN, query ? d.from.partCount : uint8_t(0) };
            if (!data_.getOutNodeOfHyphenChar(n))
                return;
            if (query)
                lexicon_.foreach_next_transition(n, *this);
            else
                lexicon_.browse_all_next_transitions(n, *this);
        }
        if ((d.from.state & COMPOUND_JOIN) && d.from.partCount + 1 < lexicon_.maxCompoundParts())
            inner_.visit(d, t);
    }
};

class PrefixAffixVisitor final : public LexiconRuleVisitor
{
public:
    using LexiconRuleVisitor::LexiconRuleVisitor;
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = inner_.getPointerToWord();
        if (d.lexiconIs('-') && t.terminal) {
            // A prefix stored with a trailing hyphen: the rest of the query starts again at the root.
            if (rest) {
                NodeDescriptor n = data_.getFirstNode();
                n.state |= PREFIX_AFFIX_USED;
                data_.foreach_next_transition_noRule(n, *this, uint8_t(rest[0]));
            } else {
                NodeDescriptor n { PREFIX_AFFIX_USED, 0 };
                if (!data_.getOutNodeOfHyphenChar(n))
                    return;
                lexicon_.browse_all_next_transitions(n, *this);
            }
        }
        if (!d.lexiconIs('-') && (d.from.state & NODE_TERMINAL)) {
            // A whole word ends at the node: an ending stored with a leading hyphen may follow.
            NodeDescriptor n { PREFIX_AFFIX_USED, 0 };
            if (!data_.getOutNodeOfHyphenChar(n))
                return;
            if (rest)
                lexicon_.foreach_next_transition(n, *this);
            else
                lexicon_.browse_all_next_transitions(n, *this);
        }
        if (d.from.state & PREFIX_AFFIX_USED) {
            d.effectiveFromLexicon();
            inner_.visit(d, t);
        }
    }
};

} // namespace

const std::array<int32_t, 256> accentToNonAccentConversionTable = accentTable();
const std::array<uint8_t, 128> canTransformToAccentLetter = flags("AEIOUaeiou");
const std::array<uint8_t, 128> acceptedSpecialCharForUppercaseRule = flags("&',-./:;\\_");
const std::array<uint8_t, 128> upperToLowerConversionTable = upperToLower();

// ---- Construction ------------------------------------------------------------------------------

DictionaryRules::DictionaryRules(const std::string& path, int type)
{
    BinaryFileReader reader(path);
    identifierNumber_ = reader.identifier;
    build(reader, type);
}

DictionaryRules::DictionaryRules(const uint8_t* buffer, uint32_t size, int type)
{
    BinaryFileReader reader(buffer, size);
    build(reader, type);
}

DictionaryRules::DictionaryRules(BinaryFileReader&& source, int type)
{
    BinaryFileReader reader(std::move(source));
    identifierNumber_ = reader.identifier;
    build(reader, type);
}

void DictionaryRules::build(BinaryFileReader& reader, int type)
{
    storeRules(reader);
    withLeaves_ = type != DictionaryWithoutLeaves;
    if (withLeaves_)
        data_ = std::make_unique<DictionaryLeavesData>(reader, this);
    else
        data_ = std::make_unique<DictionaryData>(reader, this);
}

int DictionaryRules::getIndexOfRule(const std::string& spec, int* parameter)
{
    std::string name, value;
    bool afterColon = false;
    for (char c : spec) {
        if (c == ' ')
            continue;
        if (!afterColon && c == ':') {
            afterColon = true;
            continue;
        }
        (afterColon ? value : name).push_back(c);
    }
    if (afterColon && parameter)
        *parameter = Commom::Utility::ConvertStringToInt(value);
    for (size_t i = 0; i < RULES.size(); ++i)
        if (name == RULES[i].name)
            return int(i);
    return -1;
}

void DictionaryRules::storeRules(BinaryFileReader& reader)
{
    const int32_t count = int32_t(reader.readU32());
    if (count >= RULE_COUNT)
        throw Commom::Exception("The application has detected a number of rules to apply greater than the number of "
                                "existing rules. Please check your source file.");
    if (count < 0)
        reader.formatError();
    fastSearchAllowed_ = true;
    capitalizeRule_ = false;
    rulesToApply_.assign(1, RULE_EXACT);
    for (int32_t i = 0; i < count; ++i) {
        const std::string word = reader.readWord();
        int parameter = -1;
        const int index = getIndexOfRule(word, &parameter);
        if (index < 0)
            throw Commom::Exception("The rule " + word + " doesn't exist. Please check your source dictionary file");
        if (std::find(rulesToApply_.begin(), rulesToApply_.end(), index + 1) != rulesToApply_.end())
            throw Commom::Exception(
                "The rule " + word + " has already been added. Please check your source dictionary file");
        const int id = RULES[size_t(index)].id;
        switch (id) {
        case RULE_CAPITALIZE:
            if (index == INDEX_CAPITALIZE_TURKIC) {
                fastSearchAllowed_ = false;
                nonTurkicCase_ = false;
            } else {
                capitalizeRule_ = true;
            }
            break;
        case RULE_COMPOUND:
            if (index == INDEX_COMPOUND && parameter <= 0)
                throw Commom::Exception("The Compound rule must have a parameter that tells the maximum number of "
                                        "parts in a word.\nThe syntax is :\n$ compound:3\n");
            maxCompoundParts_ = parameter;
            fastSearchAllowed_ = false;
            break;
        case RULE_ACCENT:
        case RULE_PREFIX_AFFIX:
            fastSearchAllowed_ = false;
            break;
        default:
            break;
        }
        rulesToApply_.push_back(id);
    }
}

void DictionaryRules::checkRules(const std::vector<std::string>& rules)
{
    std::vector<uint8_t> section;
    for (int i = 0; i < 4; ++i)
        section.push_back(uint8_t(rules.size() >> (8 * i)));
    for (const std::string& r : rules) {
        section.insert(section.end(), r.begin(), r.end());
        section.push_back(' ');
    }
    BinaryFileReader reader(section.data(), uint32_t(section.size()));
    DictionaryRules probe;
    probe.storeRules(reader);
}

void DictionaryRules::fullfilRulesUsed(std::vector<std::string>& out) const
{
    for (size_t i = 1; i < rulesToApply_.size(); ++i)
        out.push_back(RULES[size_t(rulesToApply_[i] - 1)].name);
}

// ---- Rule dispatch -----------------------------------------------------------------------------

void DictionaryRules::perCharacter(int rule, NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
{
    DictionaryData& d = *data_;
    switch (rule) {
    case RULE_EXACT: {
        NoRuleVisitor r(v);
        d.foreach_next_transition_noRule(node, r, c);
        break;
    }
    case RULE_CAPITALIZE: {
        CapitalizeVisitor r(v, d, *this, 0);
        d.foreach_next_transition_Capitalization(node, r, c, ch);
        break;
    }
    case RULE_COMPOUND: {
        CoumpoundWordsVisitor r(v, d, *this, node.partCount);
        d.foreach_next_transition_Compound(node, r, c, ch);
        break;
    }
    case RULE_ACCENT: {
        AccentVisitor r(v, d, *this);
        d.foreach_next_transition_Accent(node, r, c, ch);
        break;
    }
    case RULE_SPECIAL_CHAR: {
        SpecialCharacterVisitor r(v, d, *this);
        d.foreach_next_transition_SpecialChar(node, r, c, ch);
        break;
    }
    case RULE_PREFIX_AFFIX: {
        PrefixAffixVisitor r(v, d, *this);
        d.foreach_next_transition_PrefixAffix(node, r, c, ch);
        break;
    }
    default:
        break;
    }
}

void DictionaryRules::allTransitions(int rule, NodeDescriptor node, TransitionVisitor& v)
{
    DictionaryData& d = *data_;
    switch (rule) {
    case RULE_EXACT: {
        NoRuleVisitor r(v);
        d.foreach_next_transition(node, r);
        break;
    }
    case RULE_CAPITALIZE: {
        CapitalizeVisitor r(v, d, *this, 1);
        d.foreach_next_transition(node, r);
        break;
    }
    case RULE_COMPOUND: {
        CoumpoundWordsVisitor r(v, d, *this, node.partCount);
        d.foreach_next_transition(node, r);
        break;
    }
    case RULE_ACCENT: {
        AccentVisitor r(v, d, *this);
        d.foreach_next_transition(node, r);
        break;
    }
    case RULE_SPECIAL_CHAR: {
        SpecialCharacterVisitor r(v, d, *this);
        d.foreach_next_transition(node, r);
        break;
    }
    case RULE_PREFIX_AFFIX: {
        PrefixAffixVisitor r(v, d, *this);
        NodeDescriptor copy = node;
        if (!hasSuccessor(copy))
            setNode(copy, 0); // the root, the other bits kept
        d.foreach_next_transition(copy, r);
        break;
    }
    default:
        break;
    }
}

void DictionaryRules::foreach_next_transition(NodeDescriptor node, TransitionVisitor& v)
{
    DepthGuard depth;
    if (!depth.ok)
        return;
    const char* word = v.getPointerToWord();
    const uint8_t c = word ? uint8_t(word[0]) : 0;
    uint32_t ch = 0;
    if (word)
        zelklex_common::decode_utf8(
            reinterpret_cast<const uint8_t*>(word), reinterpret_cast<const uint8_t*>(word) + strnlen(word, 3), ch);
    for (int rule : rulesToApply_) {
        if (v.done())
            return;
        perCharacter(rule, node, v, c, ch);
    }
    v.tellEndOfTransition();
}

void DictionaryRules::browse_all_next_transitions(NodeDescriptor node, TransitionVisitor& v)
{
    DepthGuard depth;
    if (!depth.ok)
        return;
    for (int rule : rulesToApply_) {
        if (v.done())
            return;
        allTransitions(rule, node, v);
    }
    v.tellEndOfTransition();
}

void DictionaryRules::browse_all_next_transitions_without_rule(NodeDescriptor node, TransitionVisitor& v)
{
    DepthGuard depth;
    if (!depth.ok || v.done())
        return;
    allTransitions(rulesToApply_.front(), node, v);
    v.tellEndOfTransition();
}

// ---- Rule support ------------------------------------------------------------------------------

int DictionaryRules::getAccentCategory(const TransitionDescriptor& d)
{
    if (d.lexiconLength != 2 || d.lexiconChar[0] != 0xC3)
        return 0;
    return accentToNonAccentConversionTable[d.lexiconChar[1]];
}

bool DictionaryRules::set_non_accented_transition_type(TransitionDescriptor& d, int category)
{
    d.effectiveChar[0] = d.effectiveChar[1] = 0;
    if (category < 1 || category > 12)
        return false;
    if (category >= FIRST_LOWER_CASE_CATEGORY) {
        if (caseModeOf(d.from) == CASE_NONE)
            return false;
        setCaseMode(d.to, (d.from.state & AT_WORD_START) ? CASE_FIRST_CAPITAL : CASE_ALL_CAPITALS);
        category -= FIRST_LOWER_CASE_CATEGORY - 1;
    }
    d.effectiveChar[0] = NON_ACCENTED[category - 1];
    d.effectiveLength = 1;
    return true;
}

bool DictionaryRules::is_special_character(TransitionDescriptor& d)
{
    if (d.lexiconLength != 1)
        return false;
    const uint8_t c = d.lexiconChar[0];
    if (d.from.state & AT_WORD_START) {
        if (c == 'I' || c == 'l')
            return true;
        if (c == 'L' || c == 'i') {
            setCaseMode(d.to, CASE_FIRST_CAPITAL);
            return true;
        }
        return false;
    }
    if (c == 'I' || c == 'l')
        return true;
    if (c == 'i' && caseModeOf(d.from) != CASE_NONE) {
        setCaseMode(d.to, CASE_ALL_CAPITALS);
        return true;
    }
    return false;
}

} // namespace DictionaryQuery
