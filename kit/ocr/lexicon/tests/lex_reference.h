// A reference minimisation for the tests: the trie of a word list, then each node named by its
// outgoing transitions (label, whether a word ends there, the name of the node reached), bottom
// up. Two nodes with one name are one state of the minimal automaton. Counted this way, a
// compiled lexicon must have exactly as many states as the reference.
#pragma once

#include "lex_rules.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace lextest
{

inline size_t referenceStateCount(std::vector<std::string> words)
{
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    struct Node {
        std::vector<std::pair<uint8_t, int>> children; // in label order (words are sorted)
        bool final = false;
    };
    std::vector<Node> nodes(1);
    for (const std::string& w : words) {
        int n = 0;
        for (char c : w) {
            auto& ch = nodes[size_t(n)].children;
            if (ch.empty() || ch.back().first != uint8_t(c)) {
                ch.push_back({ uint8_t(c), int(nodes.size()) });
                nodes.emplace_back();
            }
            n = nodes[size_t(n)].children.back().second;
        }
        nodes[size_t(n)].final = true;
    }
    // Children always come after their parent: name the nodes from the last to the first.
    using Signature = std::vector<std::tuple<uint8_t, bool, int>>;
    std::map<Signature, int> names;
    std::vector<int> name(nodes.size());
    for (size_t i = nodes.size(); i-- > 1;) {
        Signature s;
        for (const auto& [label, child] : nodes[i].children)
            s.emplace_back(label, nodes[size_t(child)].final, name[size_t(child)]);
        name[i] = names.emplace(std::move(s), int(names.size())).first->second;
    }
    return names.size() + 1; // and the root
}

// States of a loaded lexicon: its stored lists, and the one state without transitions.
inline size_t lexiconStateCount(const DictionaryQuery::DictionaryData& data)
{
    size_t lists = 0;
    bool sink = false;
    for (size_t i = 0; i < data.transitionCount(); ++i) {
        lists += data.transition(i).lastOfNode;
        sink = sink || data.transition(i).target == DictionaryQuery::NO_SUCCESSOR;
    }
    return lists + (sink ? 1 : 0);
}

} // namespace lextest
