#include "lex_compiler.h"
#include "lex_records.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_set>

namespace DictionaryWriter
{

namespace
{

const char* const NOT_SORTED = "Error while building the automata. Maybe your source file is not sorted.\n"
                               "Sort your source file or use the functionality with sorting (see API)";
const char* const NO_WORDS = "no words found to build the dictionary structure. Please check your file.";
const char* const LEAF_STRUCTURE
    = "Error while building the leave's structure. Check the syntax of the file and try again.";
const char* const LEAF_DUPLICATE = "The software found a leaf definition that already exists previously in the file,"
                                   "                                     Please group the words with the same "
                                   "definition under the same definition leaf.";
const char* const LEAF_LIMIT = "The limit of 56535 different leaves has been reached"
                               "                                      The application can not manage so much leaves.";
constexpr uint8_t BOM[3] = { 0xEF, 0xBB, 0xBF };

bool byteLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

int findTransition(const StateW* s, uint8_t label)
{
    for (size_t i = 0; i < s->transitions.size(); ++i)
        if (s->transitions[i].label == label)
            return int(i);
    return -1;
}

uint32_t stateHash(const StateW* s)
{
    uint32_t h = 0;
    for (size_t i = 0; i < s->transitions.size(); ++i) {
        const Transition& t = s->transitions[i];
        const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(t.target) / 4);
        const int32_t bits = (t.flags & Transition::FINAL ? 1 : 0) + (t.flags & Transition::LEAF ? 1 : 0);
        const int32_t bytes = int32_t(int8_t(t.label)) + int32_t(int8_t(t.leafHigh));
        h += uint32_t(11 + 2 * i) * (uint32_t(7 * bits) + 101u * address + uint32_t(7 * bytes));
    }
    return h;
}

void checkWordLength(const std::string& word, size_t line)
{
    if (word.size() > MAX_WORD_BYTES)
        throw Commom::Exception("The word on line " + std::to_string(line) + " is longer than "
            + std::to_string(MAX_WORD_BYTES) + " bytes, the most a lexicon word may hold.");
}

} // namespace

Transition::Transition(uint8_t l, StateW* t)
    : label(l)
    , target(t)
    , flags(t && t->final ? FINAL : 0)
{
}

bool hash_pointer::operator<(const hash_pointer& other) const
{
    const auto& a = state->transitions;
    const auto& b = other.state->transitions;
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label)
            return int8_t(a[i].label) < int8_t(b[i].label);
        if (a[i].target != b[i].target)
            return std::less<const StateW*>()(a[i].target, b[i].target);
        if (a[i].flags != b[i].flags)
            return a[i].flags < b[i].flags;
        if (a[i].leafHigh != b[i].leafHigh)
            return a[i].leafHigh < b[i].leafHigh;
    }
    return false;
}

template <> StateW* hash_table<hash_pointer>::get_or_put(StateW* state)
{
    auto& bucket = buckets_[stateHash(state) % BUCKETS];
    const auto found = bucket.find(hash_pointer { state });
    if (found == bucket.end()) {
        bucket.insert(hash_pointer { state });
        return state;
    }
    StateW* registered = found->state;
    for (size_t i = 0; i < state->transitions.size(); ++i)
        registered->transitions[i].flags |= state->transitions[i].flags & Transition::FINAL;
    return registered;
}

Automaton::~Automaton()
{
    CreateAutomaton::deleteEntireStructure(root_);
    delete root_;
}

CreateAutomaton::~CreateAutomaton() = default;

std::pair<StateW*, size_t> CreateAutomaton::common_prefix(StateW* root, const std::string& word)
{
    StateW* s = root;
    size_t k = 0;
    while (k < word.size()) {
        const int i = findTransition(s, uint8_t(word[k]));
        if (i < 0)
            return { s, k };
        s = s->transitions[size_t(i)].target;
        ++k;
    }
    throw Commom::Exception(NOT_SORTED);
}

StateW* CreateAutomaton::add_suffix(StateW* state, const std::string& suffix)
{
    auto* head = new StateW;
    head->final = true;
    for (size_t i = suffix.size(); i-- > 1;) {
        auto* s = new StateW;
        s->transitions.emplace_back(uint8_t(suffix[i]), head);
        head = s;
    }
    const Transition t(uint8_t(suffix[0]), head);
    auto at = std::find_if(
        state->transitions.begin(), state->transitions.end(), [&](const Transition& x) { return x.label > t.label; });
    state->transitions.insert(at, t);
    return state;
}

StateW* CreateAutomaton::repl_or_reg(hash_table<hash_pointer>& reg, StateW* state)
{
    if (!state->transitions.empty()) {
        Transition& last = state->transitions.back();
        last.target = repl_or_reg(reg, last.target);
    }
    StateW* registered = reg.get_or_put(state);
    if (registered != state)
        delete state; // an equal state stands for it; nothing else points to this one yet
    return registered;
}

StateW* CreateAutomaton::postorder_minim(
    StateW* state, hash_table<hash_pointer>& reg, std::unordered_map<StateW*, StateW*>& done)
{
    // Each state once; a state reached again stands for what its first visit gave.
    if (const auto found = done.find(state); found != done.end())
        return found->second;
    for (Transition& t : state->transitions)
        t.target = postorder_minim(t.target, reg, done);
    StateW* registered = reg.get_or_put(state);
    done.emplace(state, registered);
    return registered;
}

namespace
{

std::unordered_set<StateW*> reachable(StateW* state)
{
    std::unordered_set<StateW*> seen { state };
    std::vector<StateW*> stack { state };
    while (!stack.empty()) {
        StateW* s = stack.back();
        stack.pop_back();
        for (const Transition& t : s->transitions)
            if (t.target && seen.insert(t.target).second)
                stack.push_back(t.target);
    }
    return seen;
}

} // namespace

void CreateAutomaton::deleteEntireStructure(StateW* state)
{
    auto seen = reachable(state);
    seen.erase(state);
    for (StateW* s : seen)
        delete s;
    state->transitions.clear();
}

void CreateAutomaton::addWord(hash_table<hash_pointer>& reg, StateW* root, const std::string& word, Transition** last)
{
    auto [prefix, k] = common_prefix(root, word);
    if (!prefix->transitions.empty()) {
        Transition& branch = prefix->transitions.back();
        branch.target = repl_or_reg(reg, branch.target);
    }
    add_suffix(prefix, word.substr(k));
    if (last) {
        // The transition that carries the word's last byte.
        StateW* s = prefix;
        Transition* t = &s->transitions[size_t(findTransition(s, uint8_t(word[k])))];
        for (size_t i = k + 1; i < word.size(); ++i)
            t = &t->target->transitions.front();
        *last = t;
    }
}

void CreateAutomaton::finish(hash_table<hash_pointer>& reg, StateW* root)
{
    // Registering the root's last branch completes the automaton; the root itself can equal no
    // other state of a finite language.
    if (!root->transitions.empty()) {
        Transition& branch = root->transitions.back();
        branch.target = repl_or_reg(reg, branch.target);
    }
    // A second pass over the whole automaton; any state it finds equal to another is dropped
    // and released here.
    const auto before = reachable(root);
    hash_table<hash_pointer> second;
    std::unordered_map<StateW*, StateW*> done { { root, root } };
    for (Transition& t : root->transitions)
        t.target = postorder_minim(t.target, second, done);
    const auto after = reachable(root);
    for (StateW* s : before)
        if (!after.count(s))
            delete s;
}

void CreateAutomaton::readRules(SourceText& source, bool leaves)
{
    std::string line;
    source.seek(0);
    source.readLine(line);
    const auto& bytes = source.bytes();
    if (!leaves && line.size() > 1) {
        if (uint8_t(line[0]) == 0xFF && uint8_t(line[1]) == 0xFE)
            throw Commom::Exception("utf16 little endian detected. Only UTF8 accepted.");
        if (uint8_t(line[0]) == 0xFE && uint8_t(line[1]) == 0xFF)
            throw Commom::Exception("utf16 big endian detected. Only UTF8 accepted.");
    }
    const size_t start = line.size() >= 3 && bytes.size() >= 3 && std::memcmp(bytes.data(), BOM, 3) == 0 ? 3 : 0;
    source.seek(start);
    line_ = 0;
    for (;;) {
        const size_t lineStart = source.position();
        const bool complete = source.readLine(line);
        if (line.empty() || line[0] != '$') {
            source.seek(lineStart);
            return;
        }
        ++line_;
        size_t p = 1;
        while (p < line.size() && line[p] == ' ')
            ++p;
        const size_t end = line.find(' ', p);
        rules_.push_back(line.substr(p, end == std::string::npos ? std::string::npos : end - p));
        if (!complete)
            return;
    }
}

void CreateAutomaton::putInOrder(std::vector<std::string>& words)
{
    // Adding a word below a branch already registered would change states other words pass
    // through, so a source said to be sorted but out of order is sorted here. A word that an
    // earlier word begins with, or repeats, is still refused, as it is in order.
    std::set<std::string, bool (*)(const std::string&, const std::string&)> earlier(byteLess);
    for (const std::string& word : words) {
        const auto after = earlier.lower_bound(word);
        if (word.empty() || (after != earlier.end() && after->compare(0, word.size(), word) == 0))
            throw Commom::Exception(NOT_SORTED);
        earlier.insert(after, word);
    }
    std::sort(words.begin(), words.end(), byteLess);
}

void CreateAutomaton::build_trie_sorted(StateW* root, SourceText& source)
{
    hash_table<hash_pointer> reg;
    std::string line;
    if (sorted_) {
        std::vector<std::string> words;
        while (source.readLine(line)) {
            ++line_;
            checkWordLength(line, line_);
            words.push_back(line);
        }
        if (!std::is_sorted(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
                return !byteLess(a, b); // strictly increasing
            }))
            putInOrder(words);
        for (const std::string& word : words)
            addWord(reg, root, word);
    } else {
        std::vector<std::string> words;
        while (source.readLine(line)) {
            ++line_;
            checkWordLength(line, line_);
            words.push_back(line);
        }
        if (words.empty())
            throw Commom::Exception(NO_WORDS);
        std::sort(words.begin(), words.end(), byteLess);
        for (size_t i = 0; i < words.size(); ++i)
            if (i == 0 || words[i] != words[i - 1])
                addWord(reg, root, words[i]);
    }
    finish(reg, root);
}

void CreateAutomaton::build_trie_with_leaves_sorted(StateW* root, SourceText& source, const LeavesWriter* definitions)
{
    leaves_ = std::make_unique<LeavesStructure>(definitions);
    if (leaves_->ExtractFirstLeafInfo(source) != 0)
        throw Commom::Exception(LEAF_STRUCTURE);
    struct Word {
        std::string bytes; // the word and its leaf number's low byte
        int leaf;
    };
    std::vector<Word> words;
    int leaf = 1;
    std::string line;
    for (;;) {
        const size_t lineStart = source.position();
        if (!source.readLine(line))
            break;
        ++line_;
        if (!line.empty() && line[0] == '#') {
            source.seek(lineStart);
            if (leaves_->ExtractFirstLeafInfo(source) != 0)
                throw Commom::Exception(LEAF_STRUCTURE);
            if (!leaves_->checkLastSetOfValues())
                throw Commom::Exception(LEAF_DUPLICATE);
            if (leaf == MAX_LEAVES)
                throw Commom::Exception(LEAF_LIMIT);
            ++leaf;
            continue;
        }
        checkWordLength(line, line_);
        words.push_back({ line + char(uint8_t(leaf & 0xFF)), leaf });
    }
    std::stable_sort(
        words.begin(), words.end(), [](const Word& a, const Word& b) { return byteLess(a.bytes, b.bytes); });
    words.erase(
        std::unique(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.bytes == b.bytes; }),
        words.end());
    // A word whose bytes and leaf byte begin another word's bytes would pass that word's
    // transitions and end in a leaf transition there, cutting the other word off.
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i].bytes.compare(0, words[i - 1].bytes.size(), words[i - 1].bytes) == 0)
            throw Commom::Exception("The word " + words[i - 1].bytes.substr(0, words[i - 1].bytes.size() - 1)
                + " under leaf " + std::to_string(words[i - 1].leaf) + " reads as the beginning of "
                + words[i].bytes.substr(0, words[i].bytes.size() - 1)
                + ": its leaf number's low byte is that word's next byte. Place it under another "
                  "leaf definition.");
    hash_table<hash_pointer> reg;
    for (const Word& w : words) {
        Transition* last = nullptr;
        addWord(reg, root, w.bytes, &last);
        last->flags |= Transition::LEAF;
        last->leafHigh = uint8_t(w.leaf >> 8);
    }
    finish(reg, root);
}

void CreateAutomaton::trie_postorder(SourceText& source, StateW* root, const LeavesWriter* definitions)
{
    readRules(source, definitions != nullptr);
    if (definitions)
        build_trie_with_leaves_sorted(root, source, definitions);
    else
        build_trie_sorted(root, source);
}

} // namespace DictionaryWriter
