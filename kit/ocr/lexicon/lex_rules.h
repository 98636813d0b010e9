// A loaded lexicon: its identification number, its rules and the automaton data. Every walk
// from a node runs the lexicon's rules in order, each rule a traversal of the data wrapped
// around the caller's visitor by a rule visitor that presents a transition in the form the
// rule allows (capital letter, letter without accent, special character, compound or prefix
// junction).
#pragma once

#include "lex_data.h"

#include <memory>
#include <string>
#include <vector>

namespace DictionaryQuery
{

class DictionaryRules : public DictionaryInterface
{
public:
    enum DictionaryType { DictionaryWithLeaves = 0, DictionaryWithoutLeaves = 1 };
    enum RuleId {
        RULE_EXACT = 0,
        RULE_CAPITALIZE = 1,
        RULE_COMPOUND = 2,
        RULE_ACCENT = 3,
        RULE_SPECIAL_CHAR = 4,
        RULE_PREFIX_AFFIX = 5
    };
    static constexpr int RULE_COUNT = 6; // names in the rule table
    static constexpr int DEFAULT_COMPOUND_PARTS = 10; // without a compound rule

    DictionaryRules(const std::string& path, int type);
    DictionaryRules(const uint8_t* buffer, uint32_t size, int type);
    // A lexicon read from a file image in memory (the file constructor's second half).
    DictionaryRules(BinaryFileReader&& reader, int type);

    void storeRules(BinaryFileReader& reader);
    // Raises the loader's message for a rule list it would refuse.
    static void checkRules(const std::vector<std::string>& rules);
    static int getIndexOfRule(const std::string& spec, int* parameter);
    int getIdentifierNumber() const { return identifierNumber_; }
    void fullfilRulesUsed(std::vector<std::string>& out) const;

    // Rule support operations of the rule visitors.
    static int getAccentCategory(const TransitionDescriptor& d);
    static bool set_non_accented_transition_type(TransitionDescriptor& d, int category);
    static bool is_special_character(TransitionDescriptor& d);

    bool fastSearchAllowed() const { return fastSearchAllowed_; }
    bool capitalizeRule() const { return capitalizeRule_; }
    bool nonTurkicCase() const { return nonTurkicCase_; }
    int maxCompoundParts() const { return maxCompoundParts_; }
    const std::vector<int>& rulesToApply() const { return rulesToApply_; }
    DictionaryData& data() const { return *data_; }
    bool withLeaves() const { return withLeaves_; }

    // ---- the virtual interface: rule dispatch, the rest forwarded to the data ----
    int matchRegex(const char* text, std::string& output) override { return data_->matchRegex(text, output); }
    NodeDescriptor getFirstNode() override { return data_->getFirstNode(); }
    void foreach_next_transition(NodeDescriptor node, TransitionVisitor& v) override;
    void browse_all_next_transitions(NodeDescriptor node, TransitionVisitor& v) override;
    void browse_all_next_transitions_without_rule(NodeDescriptor node, TransitionVisitor& v) override;
    void foreach_next_transition_noRule(NodeDescriptor node, TransitionVisitor& v, uint8_t c) override
    {
        data_->foreach_next_transition_noRule(node, v, c);
    }
    void foreach_next_transition_Capitalization(
        NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override
    {
        data_->foreach_next_transition_Capitalization(node, v, c, ch);
    }
    void foreach_next_transition_Accent(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override
    {
        data_->foreach_next_transition_Accent(node, v, c, ch);
    }
    void foreach_next_transition_SpecialChar(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override
    {
        data_->foreach_next_transition_SpecialChar(node, v, c, ch);
    }
    void foreach_next_transition_Compound(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override
    {
        data_->foreach_next_transition_Compound(node, v, c, ch);
    }
    void foreach_next_transition_PrefixAffix(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override
    {
        data_->foreach_next_transition_PrefixAffix(node, v, c, ch);
    }
    bool isWordExistNoRules(const char* word) override { return data_->isWordExistNoRules(word); }
    void get_words_with_distance(const char* word, int distance, std::vector<std::string>& out) override
    {
        data_->get_words_with_distance(word, distance, out);
    }
    bool is_terminal(const TransitionDescriptor& d) override { return data_->is_terminal(d); }
    int getNbLeavesFromIndexTable(int index) override { return data_->getNbLeavesFromIndexTable(index); }
    int getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor leaf, int attribute) override
    {
        return data_->getIndexOfAttributeValueFromLeafDescriptor(leaf, attribute);
    }
    int getIndexAttributeName(const char* name) override { return data_->getIndexAttributeName(name); }
    std::string getAttributeValueFromIndexes(int attribute, int value) override
    {
        return data_->getAttributeValueFromIndexes(attribute, value);
    }
    bool getOutNodeOfHyphenChar(NodeDescriptor& node) override { return data_->getOutNodeOfHyphenChar(node); }
    void buildSourceFileFromStructure(std::vector<std::string>& out) override
    {
        data_->buildSourceFileFromStructure(out);
    }
    bool isWordExistSpecial(const char* word) override { return data_->isWordExistSpecial(word); }
    bool isWordExistSpecialAndCapitalize(const char* word) override
    {
        return data_->isWordExistSpecialAndCapitalize(word);
    }
    bool isWordExistSpecial_fullSearch(const char* word, std::vector<std::string>& out) override
    {
        return data_->isWordExistSpecial_fullSearch(word, out);
    }
    bool isWordExistSpecialAndCapitalize_fullSearch(const char* word, std::vector<std::string>& out) override
    {
        return data_->isWordExistSpecialAndCapitalize_fullSearch(word, out);
    }

private:
    DictionaryRules() = default;
    void build(BinaryFileReader& reader, int type);
    void perCharacter(int rule, NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch);
    void allTransitions(int rule, NodeDescriptor node, TransitionVisitor& v);

    bool fastSearchAllowed_ = true;
    bool capitalizeRule_ = false;
    bool nonTurkicCase_ = true;
    bool withLeaves_ = false;
    int maxCompoundParts_ = DEFAULT_COMPOUND_PARTS;
    std::unique_ptr<DictionaryData> data_;
    std::vector<int> rulesToApply_;
    int identifierNumber_ = -1;
};

} // namespace DictionaryQuery
