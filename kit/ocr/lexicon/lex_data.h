// The payload reader of a compiled lexicon and the automaton data a loaded lexicon holds: the
// plain words (DictionaryData) or words with leaves, sets of attribute values
// (DictionaryLeavesData), with their regular expressions.
#pragma once

#include "lex_records.h"
#include "lex_text.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace DictionaryQuery
{

class DictionaryRules;

// The largest payload a lexicon file may unpack to; a file claiming more is refused before
// anything is allocated for it.
constexpr uint32_t MAX_PAYLOAD_BYTES = 256u << 20;
constexpr int MAX_ATTRIBUTES = 1000;

// A lexicon file opened for reading, or the "file not found" failure.
std::unique_ptr<FILE, int (*)(FILE*)> openLexiconFile(const std::string& path);
// The whole of an opened lexicon file, or the format failure for one too large or unreadable.
std::vector<uint8_t> readFileImage(FILE* file, const std::string& path);

// The payload cursor: every read is checked against the payload's length and a read past it
// fails with the format message of the file.
class BinaryFileReader
{
public:
    // Reads and unpacks a lexicon file.
    explicit BinaryFileReader(const std::string& path);
    // Reads a payload the caller keeps owning (a lexicon compiled in memory).
    BinaryFileReader(const uint8_t* data, uint32_t length);
    BinaryFileReader(BinaryFileReader&&) = default;
    BinaryFileReader& operator=(BinaryFileReader&&) = default;
    BinaryFileReader(const BinaryFileReader&) = delete;
    BinaryFileReader& operator=(const BinaryFileReader&) = delete;
    // Unpacks a whole file image (what the file constructor reads from disk).
    static BinaryFileReader fromFileImage(const std::string& path, const uint8_t* image, size_t size);

    int32_t identifier = -1;

    uint32_t remaining() const { return uint32_t(length_ - cursor_); }
    uint32_t readU32();
    std::string readWord(); // bytes up to a NUL or a blank; the terminator is consumed
    std::string readCounted(); // 32-bit length, the bytes, one blank
    const uint8_t* take(uint32_t n); // n bytes, the cursor moved past them
    [[noreturn]] void formatError() const;
    const std::string& path() const { return path_; }

private:
    BinaryFileReader() = default;
    std::string path_;
    std::vector<uint8_t> owned_;
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t cursor_ = 0;
};

// One attribute of a lexicon with leaves: its name and its possible values.
struct LeavesAttributesR {
    std::string name;
    std::vector<std::string> values;
    void parseLeavesAttributesR(BinaryFileReader& reader);
};

class Leaves
{
public:
    explicit Leaves(BinaryFileReader& reader);
    int findAttributeName(const std::string& name) const;
    int getNumberOfAttributes() const { return int(attributes_.size()); }
    const LeavesAttributesR& attribute(int a) const { return attributes_[size_t(a)]; }

private:
    std::vector<LeavesAttributesR> attributes_;
};

// One regular expression of a loaded lexicon.
struct RegexObjReader {
    std::string expression;
    std::string outputText;
    uint16_t id = 0;
    std::unique_ptr<CMyRegex> compiled;
};

class DictionaryData : public DictionaryInterface
{
public:
    DictionaryData(BinaryFileReader& reader, const DictionaryRules* lexicon);

    int matchRegex(const char* text, std::string& output) override;
    NodeDescriptor getFirstNode() override;
    void foreach_next_transition(NodeDescriptor node, TransitionVisitor& v) override;
    void browse_all_next_transitions(NodeDescriptor, TransitionVisitor&) override { }
    void browse_all_next_transitions_without_rule(NodeDescriptor, TransitionVisitor&) override { }
    void foreach_next_transition_noRule(NodeDescriptor node, TransitionVisitor& v, uint8_t c) override;
    void foreach_next_transition_Capitalization(
        NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override;
    void foreach_next_transition_Accent(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override;
    void foreach_next_transition_SpecialChar(
        NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override;
    void foreach_next_transition_Compound(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override;
    void foreach_next_transition_PrefixAffix(
        NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch) override;
    bool isWordExistNoRules(const char* word) override;
    void get_words_with_distance(const char* word, int distance, std::vector<std::string>& out) override;
    int getNbLeavesFromIndexTable(int) override { return -1; }
    int getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor, int) override { return -1; }
    int getIndexAttributeName(const char*) override { return -1; }
    std::string getAttributeValueFromIndexes(int, int) override { return {}; }
    bool getOutNodeOfHyphenChar(NodeDescriptor& node) override;
    void buildSourceFileFromStructure(std::vector<std::string>& out) override;
    bool isWordExistSpecial(const char* word) override;
    bool isWordExistSpecialAndCapitalize(const char* word) override;
    bool isWordExistSpecial_fullSearch(const char* word, std::vector<std::string>& out) override;
    bool isWordExistSpecialAndCapitalize_fullSearch(const char* word, std::vector<std::string>& out) override;

    size_t transitionCount() const { return transitions_.size(); }
    const Transition40Bits& transition(size_t i) const { return transitions_[i]; }

protected:
    // For the leaves twin: regular expressions only; it reads the rest itself.
    struct RegexOnly {
    };
    DictionaryData(BinaryFileReader& reader, const DictionaryRules* lexicon, RegexOnly);
    void readTransitions(BinaryFileReader& reader, uint32_t count, bool leaves);
    int findLabel(uint32_t node, uint8_t label) const;
    // Index of the first transition of a node's list, or -1 when it has none.
    int listStart(NodeDescriptor node) const;
    // The list that a transition's target starts, or -1.
    int targetList(const Transition40Bits& t) const;
    void nextTransition(std::vector<size_t>& stack, std::string& word) const;
    void visitContinuations(
        TransitionDescriptor& d, TransitionVisitor& v, int list, const uint8_t* lead, int have, int need);

    std::vector<RegexObjReader> regexes_;
    std::vector<Transition40Bits> transitions_;
    std::array<int32_t, 256> rootIndex_ {};
    const DictionaryRules* lexicon_ = nullptr;
    bool linearLists_ = false; // leaves lists may hold leaf transitions out of label order

private:
    void readRegexes(BinaryFileReader& reader);
    static constexpr uint32_t kEndsList = 1u << 22; // above every target
    void checkNoCycle(const BinaryFileReader& reader, const std::vector<uint32_t>& walk) const;
    bool exactWalk(uint32_t node, const uint8_t* p, bool lastTerminal, bool vbar) const;
    bool capsWalk(uint32_t node, const uint8_t* p, bool lastTerminal) const;
    enum class Reading { Exact, VerticalBar, Capitals };
    void collect(uint32_t node, const uint8_t* p, bool lastTerminal, Reading reading, std::string& built,
        std::vector<std::string>& out) const;
    bool followByte(uint32_t node, uint8_t byte, uint32_t& next, bool& terminal) const;
    void distanceWalk(const uint8_t* r, uint32_t node, bool e, int budget, bool prevEdit, std::string& prefix,
        std::vector<std::string>& out, int depth) const;
};

class DictionaryLeavesData : public DictionaryData
{
public:
    DictionaryLeavesData(BinaryFileReader& reader, const DictionaryRules* lexicon);

    int getNbLeavesFromIndexTable(int index) override;
    int getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor leaf, int attribute) override;
    int getIndexAttributeName(const char* name) override;
    std::string getAttributeValueFromIndexes(int attribute, int value) override;
    void get_words_with_distance(const char* word, int distance, std::vector<std::string>& out) override;
    void buildSourceFileFromStructure(std::vector<std::string>& out) override;

    int attributeCount() const { return attributeCount_; }
    size_t leafTableSize() const { return leafTable_.size(); }

private:
    std::unique_ptr<Leaves> leaves_;
    std::vector<uint16_t> leafTable_;
    int attributeCount_ = 0;
};

// Rule tables of the loaded lexicon, indexed by one byte.
extern const std::array<int32_t, 256> accentToNonAccentConversionTable;
extern const std::array<uint8_t, 128> canTransformToAccentLetter;
extern const std::array<uint8_t, 128> acceptedSpecialCharForUppercaseRule;
extern const std::array<uint8_t, 128> upperToLowerConversionTable;

} // namespace DictionaryQuery
