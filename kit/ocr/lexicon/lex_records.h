// What every part of the lexicon stands on: its exception, the records that describe a
// position in a loaded automaton and a transition offered from it, the virtual interface of a
// loaded lexicon and the visitor protocol that drives every walk.
//
// The automaton works on UTF-8 bytes: one transition per byte, a character of two or three
// bytes is a chain of transitions. Characters above U+FFFF are not supported.
#pragma once

#include "base/basic_exception.h"
#include "lexicon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Commom
{

// The lexicon's error: one message. The C interface turns it into the error text.
class Exception : public common::KitError
{
public:
    explicit Exception(const std::string& message)
        : common::KitError(message)
    {
    }
};

} // namespace Commom

namespace DictionaryQuery
{

// ---- Node descriptors --------------------------------------------------------------------------
constexpr uint32_t NODE_MASK = 0x3FFFFF;
constexpr uint32_t NO_SUCCESSOR = 0x3FFFFE; // node or target without outgoing transitions
constexpr uint32_t NO_SUCCESSOR_BIT = 1u << 21; // the bit that marks it
constexpr uint32_t AT_WORD_START = 1u << 22;
constexpr int CASE_MODE_SHIFT = 23;
constexpr uint32_t CASE_MODE_MASK = 3u << CASE_MODE_SHIFT;
constexpr uint32_t COMPOUND_JOIN = 1u << 25;
constexpr uint32_t PREFIX_AFFIX_USED = 1u << 26;
constexpr uint32_t NODE_TERMINAL = 1u << 28;
constexpr uint32_t ROOT_STATE = 0x1C00000; // node 0, word start, case mode 3
constexpr uint8_t PART_COUNT_MASK = 0x1F;

// Case modes: no case change allowed, first letter capital so far, all capitals, word start.
enum CaseMode : uint32_t { CASE_NONE = 0, CASE_FIRST_CAPITAL = 1, CASE_ALL_CAPITALS = 2, CASE_START = 3 };

inline uint32_t nodeOf(const NodeDescriptor& n) { return n.state & NODE_MASK; }
inline bool hasSuccessor(const NodeDescriptor& n) { return (n.state & NO_SUCCESSOR_BIT) == 0; }
inline uint32_t caseModeOf(const NodeDescriptor& n) { return (n.state & CASE_MODE_MASK) >> CASE_MODE_SHIFT; }
inline void setCaseMode(NodeDescriptor& n, uint32_t mode)
{
    n.state = (n.state & ~CASE_MODE_MASK) | ((mode & 3u) << CASE_MODE_SHIFT);
}
inline void setNode(NodeDescriptor& n, uint32_t node) { n.state = (n.state & ~NODE_MASK) | (node & NODE_MASK); }

// ---- One transition in memory ------------------------------------------------------------------
struct Transition40Bits {
    uint32_t target : 22; // first transition of the destination's list; NO_SUCCESSOR for none
    uint32_t terminal : 1; // a word ends with this transition
    uint32_t lastOfNode : 1; // last transition of its list
    uint32_t label : 8; // the UTF-8 byte
    uint32_t siblingsAfter = 0; // transitions after this one in the same list
};
static_assert(sizeof(Transition40Bits) == 8, "one transition is one 64-bit word");

// The destination of a transition has successors when its 22-bit target, read as a signed
// number, is above 0 (the root is never a destination).
inline bool targetHasSuccessor(const Transition40Bits& t) { return int32_t(t.target << 10) >> 10 > 0; }
inline int32_t signedTarget(const Transition40Bits& t) { return int32_t(t.target << 10) >> 10; }

// ---- What a traversal hands a visitor ----------------------------------------------------------
struct TransitionDescriptor {
    NodeDescriptor from {};
    NodeDescriptor to {};
    uint8_t effectiveChar[3] = {}; // UTF-8 order
    uint8_t lexiconChar[3] = {}; // UTF-8 order
    uint8_t effectiveLength = 0; // 0: not set
    uint8_t lexiconLength = 0;
    bool isTerminal = false;

    void setLexicon(const uint8_t* bytes, int length)
    {
        lexiconLength = uint8_t(length);
        for (int i = 0; i < length; ++i)
            lexiconChar[i] = bytes[i];
    }
    void setEffective(const uint8_t* bytes, int length)
    {
        effectiveLength = uint8_t(length);
        for (int i = 0; i < length; ++i)
            effectiveChar[i] = bytes[i];
    }
    void effectiveFromLexicon() { setEffective(lexiconChar, lexiconLength); }
    bool lexiconIs(uint8_t c) const { return lexiconLength == 1 && lexiconChar[0] == c; }
};

// ---- The visitor protocol ----------------------------------------------------------------------
class TransitionVisitor
{
public:
    virtual bool done() const = 0;
    virtual void visit(TransitionDescriptor& d, const Transition40Bits& t) = 0;
    virtual void tellEndOfTransition() = 0;
    virtual const char* getPointerToWord() = 0;

protected:
    ~TransitionVisitor() = default;
};

// ---- The interface of every loaded lexicon object ----------------------------------------------
class DictionaryInterface
{
public:
    virtual ~DictionaryInterface() { }

    virtual int matchRegex(const char* text, std::string& output) = 0;
    virtual NodeDescriptor getFirstNode() = 0;
    virtual void foreach_next_transition(NodeDescriptor node, TransitionVisitor& v) = 0;
    virtual void browse_all_next_transitions(NodeDescriptor node, TransitionVisitor& v) = 0;
    virtual void browse_all_next_transitions_without_rule(NodeDescriptor node, TransitionVisitor& v) = 0;
    virtual void foreach_next_transition_noRule(NodeDescriptor node, TransitionVisitor& v, uint8_t c) = 0;
    virtual void foreach_next_transition_Capitalization(
        NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
        = 0;
    virtual void foreach_next_transition_Accent(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) = 0;
    virtual void foreach_next_transition_SpecialChar(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
        = 0;
    virtual void foreach_next_transition_Compound(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
        = 0;
    virtual void foreach_next_transition_PrefixAffix(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
        = 0;
    virtual bool isWordExistNoRules(const char* word) = 0;
    virtual void get_words_with_distance(const char* word, int distance, std::vector<std::string>& out) = 0;
    virtual bool is_terminal(const TransitionDescriptor& d) { return d.isTerminal; }
    virtual int getNbLeavesFromIndexTable(int index) = 0;
    virtual int getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor leaf, int attribute) = 0;
    virtual int getIndexAttributeName(const char* name) = 0;
    virtual std::string getAttributeValueFromIndexes(int attribute, int value) = 0;
    virtual bool getOutNodeOfHyphenChar(NodeDescriptor& node) = 0;
    virtual void buildSourceFileFromStructure(std::vector<std::string>& out) = 0;
    virtual bool isWordExistSpecial(const char* word) = 0;
    virtual bool isWordExistSpecialAndCapitalize(const char* word) = 0;
    virtual bool isWordExistSpecial_fullSearch(const char* word, std::vector<std::string>& out) = 0;
    virtual bool isWordExistSpecialAndCapitalize_fullSearch(const char* word, std::vector<std::string>& out) = 0;

    // ---- Queries (walks over the automaton driven by visitors) ----
    int wordExist(const char* word);
    int wordExistFullSearch(const char* word, std::vector<std::u16string>& out, int* outKind);
    static void convertUtf8ListToUnicode(const std::vector<std::string>& texts, std::vector<std::u16string>& out);
    int wordExistUnicode(const wchar_t* word);
    int wordExistUnicodeFullSearch(const wchar_t* word, void* out);
    int getFollowingCharactersFromPrefix(const char* prefix, uint16_t* array, int size);
    int getFollowingCharactersFromPrefixUnicode(const wchar_t* prefix, uint16_t* array, int size);
    int getFollowingCharactersFromPrefix_dynamicArray(const char* prefix, std::vector<uint16_t>& out);
    int getFollowingCharactersFromPrefixUnicode_dynamicArray(const wchar_t* prefix, std::vector<uint16_t>& out);
    int getFollowingCharactersFromNode(NodeDescriptor node, uint16_t* array, int size);
    int getNodeDescriptor(const char* prefix, std::vector<NodeDescriptor>& out);
    int nextCharExistFromNode(NodeDescriptor node, NodePlusChar* array, int capacity, uint16_t ch);
    int nbLeavesUTF8(const char* word);
    int nbLeaves(const wchar_t* word);
    int getFinalNodesArrayUTF8(const char* word, std::vector<LeafDescriptor>& out);
    int getFinalNodesArray(const wchar_t* word, std::vector<LeafDescriptor>& out);
    char* getAttributeValueFromLeafDescriptor(LeafDescriptor leaf, const char* name);
    static uint16_t getUnicodeValueFromTransition(const TransitionDescriptor& d);
    static uint16_t getOriginalUnicodeValueFromTransition(const TransitionDescriptor& d);
    static void replaceBySpecialCharacter(TransitionDescriptor& d);
    int divide(const char* text, std::vector<std::string>& out);
};

// Bounds every walk: queries never go deeper than this many nested node expansions, whatever
// the query's length or the shape of the automaton.
constexpr int MAX_WALK_DEPTH = 1024;

} // namespace DictionaryQuery
