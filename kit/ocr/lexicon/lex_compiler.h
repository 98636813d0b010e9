// The compiler: the minimal deterministic acyclic automaton of a word list, read as byte
// strings, built incrementally over the sorted words (each state that can no longer change is
// merged with an equal registered state at once), with the words of a lexicon with leaves
// carrying their leaf number as one more byte.
#pragma once

#include "lex_sources.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace DictionaryWriter
{

struct StateW;

struct Transition {
    static constexpr uint8_t FINAL = 1; // the word ends with this transition
    static constexpr uint8_t LEAF = 2; // a leaf transition (lexicons with leaves)

    uint8_t label = 0;
    StateW* target = nullptr;
    uint8_t flags = 0;
    uint8_t leafHigh = 0;

    Transition() = default;
    Transition(uint8_t label, StateW* target);
};

struct StateW {
    std::vector<Transition> transitions; // increasing label order (unsigned)
    bool visited = false;
    int32_t index = -1;
    bool final = false;
};

// A register entry. Two states are equal when their transitions agree position by position in
// label, target, flags and leaf high byte.
struct hash_pointer {
    StateW* state;
    bool operator<(const hash_pointer& other) const;
};

template <class Entry> class hash_table
{
public:
    static constexpr size_t BUCKETS = 10001;
    hash_table()
        : buckets_(BUCKETS)
    {
    }
    StateW* get_or_put(StateW* state);

private:
    std::vector<std::set<Entry>> buckets_;
};

// Owns an automaton: the root and everything reachable from it.
class Automaton
{
public:
    Automaton()
        : root_(new StateW)
    {
    }
    ~Automaton();
    Automaton(const Automaton&) = delete;
    Automaton& operator=(const Automaton&) = delete;
    StateW* root() const { return root_; }

private:
    StateW* root_;
};

class LeavesStructure;

class CreateAutomaton
{
public:
    static constexpr int MAX_LEAVES = 56535;

    explicit CreateAutomaton(bool sorted)
        : sorted_(sorted)
    {
    }
    ~CreateAutomaton();

    // Builds the automaton of the source under the given empty root; with attribute
    // definitions the source is a lexicon with leaves.
    void trie_postorder(SourceText& source, StateW* root, const LeavesWriter* definitions);
    const std::vector<std::string>& getRulesArray() const { return rules_; }
    const LeavesStructure* leaves() const { return leaves_.get(); }

    static std::pair<StateW*, size_t> common_prefix(StateW* root, const std::string& word);
    static StateW* add_suffix(StateW* state, const std::string& suffix);
    static StateW* repl_or_reg(hash_table<hash_pointer>& reg, StateW* state);
    static StateW* postorder_minim(
        StateW* state, hash_table<hash_pointer>& reg, std::unordered_map<StateW*, StateW*>& done);
    // Releases every state reachable from the given one (not the state itself).
    static void deleteEntireStructure(StateW* state);

private:
    void readRules(SourceText& source, bool leaves);
    static void putInOrder(std::vector<std::string>& words);
    void build_trie_sorted(StateW* root, SourceText& source);
    void build_trie_with_leaves_sorted(StateW* root, SourceText& source, const LeavesWriter* definitions);
    void addWord(hash_table<hash_pointer>& reg, StateW* root, const std::string& word, Transition** last = nullptr);
    void finish(hash_table<hash_pointer>& reg, StateW* root);

    std::unique_ptr<LeavesStructure> leaves_;
    std::vector<std::string> rules_;
    bool sorted_;
    size_t line_ = 0; // source line being read, for messages
};

} // namespace DictionaryWriter
