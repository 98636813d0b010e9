// The automaton of a loaded lexicon: reading its sections, checking its structure, the
// traversals the rules run, and the direct searches that need no visitor.
#include "lex_data.h"
#include "lex_rules.h"

#include <algorithm>
#include <cstring>

namespace DictionaryQuery
{

namespace
{

constexpr size_t MIN_REGEX_RECORD_BYTES = 14; // two empty counted strings and the identifier
constexpr size_t MIN_ATTRIBUTE_BYTES = 5; // value count and an empty name
constexpr size_t TRANSITION_BYTES = 4;
constexpr uint8_t B1_TERMINAL = 0x80, B1_LAST = 0x40, B1_NO_TARGET = 0x20, B1_TARGET_HIGH = 0x1F;
// Queries longer than this are never found: no walk goes deeper.
constexpr size_t MAX_QUERY_BYTES = MAX_WALK_DEPTH;

int utf8Length(uint8_t lead) { return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : 3; }
bool isCapital(uint8_t b) { return b >= 'A' && b <= 'Z'; }
uint8_t lowerAscii(uint8_t b) { return b < 0x80 ? upperToLowerConversionTable[b] : b; }

// The query's character at `w` (first byte c): its bytes, or 0 when the text ends inside it.
int queryBytes(const char* w, uint8_t c, uint8_t* out)
{
    const int n = utf8Length(c);
    out[0] = c;
    for (int k = 1; k < n; ++k) {
        if (!w || w[k] == 0)
            return 0;
        out[k] = uint8_t(w[k]);
    }
    return n;
}

} // namespace

// ---- Loading -----------------------------------------------------------------------------------

DictionaryData::DictionaryData(BinaryFileReader& reader, const DictionaryRules* lexicon, RegexOnly)
    : lexicon_(lexicon)
{
    rootIndex_.fill(-1);
    readRegexes(reader);
}

DictionaryData::DictionaryData(BinaryFileReader& reader, const DictionaryRules* lexicon)
    : DictionaryData(reader, lexicon, RegexOnly {})
{
    readTransitions(reader, reader.remaining() / TRANSITION_BYTES, false);
}

void DictionaryData::readRegexes(BinaryFileReader& reader)
{
    const uint32_t count = reader.readU32();
    if (count > reader.remaining() / MIN_REGEX_RECORD_BYTES)
        reader.formatError();
    regexes_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        RegexObjReader r;
        r.expression = reader.readCounted();
        r.outputText = reader.readCounted();
        r.id = uint16_t(reader.readU32());
        r.compiled = std::make_unique<CMyRegex>();
        r.compiled->SetRegex(r.expression.c_str());
        regexes_.push_back(std::move(r));
    }
}

void DictionaryData::readTransitions(BinaryFileReader& reader, uint32_t count, bool leaves)
{
    if (uint64_t(count) * TRANSITION_BYTES > reader.remaining())
        reader.formatError();
    const uint8_t* b = reader.take(count * uint32_t(TRANSITION_BYTES));
    // One pass makes each transition whole (the array's words are never written twice), counts
    // the transitions after each in its list when the list ends (a list is a transition or two,
    // those just written), and makes the walk the search for a cycle reads: each transition's
    // list (0 for none: the root is never one) and whether it ends its list. Where lists start is
    // kept a bit a transition, so that a target is checked against the bits, not the array.
    transitions_.clear();
    transitions_.reserve(count);
    std::vector<uint32_t> walk;
    walk.reserve(count);
    std::vector<uint64_t> starts(size_t(count) / 64 + 1, 0);
    starts[0] = 1;
    bool rootTarget = false;
    uint32_t listStart = 0;
    for (uint32_t i = 0; i < count; ++i, b += TRANSITION_BYTES) {
        Transition40Bits t;
        t.label = b[0];
        t.terminal = (b[1] & B1_TERMINAL) != 0;
        t.lastOfNode = (b[1] & B1_LAST) != 0;
        t.target = (b[1] & B1_NO_TARGET) ? NO_SUCCESSOR : uint32_t(b[1] & B1_TARGET_HIGH) << 16 | b[2] << 8 | b[3];
        transitions_.push_back(t);
        const bool toList = !(leaves && t.terminal) && t.target != NO_SUCCESSOR;
        rootTarget |= toList && t.target == 0;
        walk.push_back((toList ? uint32_t(t.target) : 0) | (t.lastOfNode ? kEndsList : 0));
        if (t.lastOfNode) {
            for (uint32_t j = listStart; j < i; ++j)
                transitions_[j].siblingsAfter = i - j;
            listStart = i + 1;
            starts[listStart / 64] |= uint64_t(1) << (listStart % 64);
        }
    }
    if (count > 0 && !transitions_.back().lastOfNode)
        reader.formatError(); // the last list would run past the array
    for (uint32_t i = 0; i < count; ++i) {
        rootIndex_[transitions_[i].label] = int32_t(i);
        if (transitions_[i].lastOfNode)
            break;
    }
    // Every target names the start of a list (or no list) and no walk can come back to where it
    // has been: the walks, which trust both, then stay inside the array and end.
    bool stray = rootTarget;
    constexpr uint32_t TARGET = kEndsList - 1;
    for (const uint32_t w : walk) {
        const uint32_t c = w & TARGET;
        stray |= c >= count || !((starts[c / 64] >> (c % 64)) & 1);
    }
    if (stray)
        reader.formatError();
    checkNoCycle(reader, walk);
}

// Takes each list off once every way into it has been taken, starting from the lists no way
// leads to (the root's, and any the root never reaches): a list on a cycle keeps a way in that
// is never taken, so that fewer lists taken than there are is a cycle. The walk's targets name
// list starts (readTransitions). Nearly every list is reached by one way and holds one or two
// transitions, so that neither whether a list is ready nor where a list ends can be guessed:
// the loop takes one transition a turn, queues a list by a count and goes on by a select.
void DictionaryData::checkNoCycle(const BinaryFileReader& reader, const std::vector<uint32_t>& walk) const
{
    const size_t n = walk.size();
    if (n == 0)
        return;
    constexpr uint32_t TARGET = kEndsList - 1;
    std::vector<uint32_t> waysIn(n, 0);
    size_t lists = 0;
    for (const uint32_t t : walk) {
        ++waysIn[t & TARGET];
        lists += (t & kEndsList) != 0;
    }
    waysIn[0] = UINT32_MAX; // 0 is no list: the ways counted there lead nowhere, and never run out
    // Each transition's index queued once at most (a list when its last way in is taken, or at
    // the start): the queue holds them all whatever the targets.
    std::vector<uint32_t> ready(n + 1);
    size_t queued = 0;
    for (size_t i = 0, previous = kEndsList; i < n; previous = walk[i++]) {
        ready[queued] = uint32_t(i);
        queued += ((previous & kEndsList) != 0) & (i == 0 || waysIn[i] == 0);
    }
    size_t taken = 1;
    uint32_t at = ready[0];
    for (;;) {
        const uint32_t t = walk[at];
        const uint32_t c = t & TARGET;
        ready[queued] = c;
        queued += --waysIn[c] == 0;
        const bool ends = (t & kEndsList) != 0;
        if (ends & (taken == queued))
            break;
        const uint32_t next = ready[taken];
        at = ends ? next : at + 1;
        taken += ends;
    }
    if (taken != lists)
        reader.formatError(); // a cycle: some walk would never end
}

// ---- Finding transitions -----------------------------------------------------------------------

int DictionaryData::listStart(NodeDescriptor node) const
{
    if (!hasSuccessor(node))
        return -1;
    const uint32_t n = nodeOf(node);
    return n < transitions_.size() ? int(n) : -1;
}

int DictionaryData::targetList(const Transition40Bits& t) const
{
    if (!targetHasSuccessor(t) || t.target >= transitions_.size())
        return -1;
    return int(t.target);
}

int DictionaryData::findLabel(uint32_t node, uint8_t label) const
{
    if (node >= transitions_.size())
        return -1;
    if (node == 0)
        return rootIndex_[label];
    const uint32_t k = transitions_[node].siblingsAfter;
    if (!linearLists_ && k > 4) {
        uint32_t lo = node, hi = node + k;
        while (lo <= hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            const uint8_t l = uint8_t(transitions_[mid].label);
            if (l == label)
                return int(mid);
            if (l < label)
                lo = mid + 1;
            else if (mid == node)
                return -1;
            else
                hi = mid - 1;
        }
        return -1;
    }
    for (uint32_t i = node; i <= node + k; ++i)
        if (transitions_[i].label == label)
            return int(i);
    return -1;
}

bool DictionaryData::followByte(uint32_t node, uint8_t byte, uint32_t& next, bool& terminal) const
{
    const int i = findLabel(node, byte);
    if (i < 0)
        return false;
    const int child = targetList(transitions_[size_t(i)]);
    next = child < 0 ? NO_SUCCESSOR : uint32_t(child);
    terminal = transitions_[size_t(i)].terminal;
    return true;
}

// ---- Traversals --------------------------------------------------------------------------------

NodeDescriptor DictionaryData::getFirstNode() { return NodeDescriptor { ROOT_STATE, 0 }; }

void DictionaryData::visitContinuations(
    TransitionDescriptor& base, TransitionVisitor& v, int list, const uint8_t* lead, int have, int need)
{
    // A character's bytes: its lead and up to two continuations.
    constexpr int kLongestSequence = 3;
    if (list < 0 || have < 1 || have >= need || need > kLongestSequence)
        return;
    for (size_t i = size_t(list); i < transitions_.size(); ++i) {
        const Transition40Bits& c = transitions_[i];
        uint8_t bytes[kLongestSequence] = { lead[0], have > 1 ? lead[1] : uint8_t(0), 0 };
        bytes[have] = uint8_t(c.label);
        if (have + 1 == need) {
            TransitionDescriptor d;
            d.from = base.from;
            d.setLexicon(bytes, need);
            v.visit(d, c);
        } else {
            visitContinuations(base, v, targetList(c), bytes, have + 1, need);
        }
        if (c.lastOfNode)
            break;
    }
}

void DictionaryData::foreach_next_transition(NodeDescriptor node, TransitionVisitor& v)
{
    const int s = listStart(node);
    if (s < 0 || v.done())
        return;
    for (size_t i = size_t(s); i < transitions_.size(); ++i) {
        const Transition40Bits& t = transitions_[i];
        TransitionDescriptor d;
        d.from = node;
        const uint8_t lead = uint8_t(t.label);
        if (lead < 0x80) {
            d.setLexicon(&lead, 1);
            v.visit(d, t);
            if (v.done())
                return;
        } else {
            visitContinuations(d, v, targetList(t), &lead, 1, (lead & 0xE0) == 0xC0 ? 2 : 3);
        }
        if (t.lastOfNode)
            break;
    }
}

void DictionaryData::foreach_next_transition_noRule(NodeDescriptor node, TransitionVisitor& v, uint8_t c)
{
    if (listStart(node) < 0)
        return;
    uint8_t bytes[3];
    const int n = queryBytes(v.getPointerToWord(), c, bytes);
    if (n == 0)
        return;
    int i = findLabel(nodeOf(node), bytes[0]);
    for (int k = 1; k < n && i >= 0; ++k) {
        const int list = targetList(transitions_[size_t(i)]);
        i = list < 0 ? -1 : findLabel(uint32_t(list), bytes[k]);
    }
    if (i < 0)
        return;
    TransitionDescriptor d;
    d.from = node;
    setCaseMode(d.to, isCapital(c) ? CASE_FIRST_CAPITAL : CASE_NONE);
    d.setLexicon(bytes, n);
    v.visit(d, transitions_[size_t(i)]);
}

void DictionaryData::foreach_next_transition_Capitalization(
    NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t ch)
{
    if (ch >= 0x600 || listStart(node) < 0 || (node.state & (AT_WORD_START | CASE_MODE_MASK)) == 0)
        return;
    uint32_t look;
    if (ch == 'I' && lexicon_ && !lexicon_->nonTurkicCase()) {
        look = 0x131; // dotless i
    } else {
        look = Commom::uppercase_to_lowercase[ch];
        if (look == ch && !(ch < 0x80 && acceptedSpecialCharForUppercaseRule[ch]))
            return;
    }
    uint8_t wanted[3];
    const int n = zelklex_common::encode_utf8(look, wanted);
    int i = findLabel(nodeOf(node), wanted[0]);
    for (int k = 1; k < n && i >= 0; ++k) {
        const int list = targetList(transitions_[size_t(i)]);
        i = list < 0 ? -1 : findLabel(uint32_t(list), wanted[k]);
    }
    if (i < 0)
        return;
    uint8_t own[3];
    const int q = queryBytes(v.getPointerToWord(), c, own);
    if (q == 0)
        return;
    TransitionDescriptor d;
    d.from = node;
    d.setEffective(own, q);
    d.setLexicon(wanted, n);
    setCaseMode(d.to, (node.state & AT_WORD_START) ? CASE_FIRST_CAPITAL : CASE_ALL_CAPITALS);
    v.visit(d, transitions_[size_t(i)]);
}

void DictionaryData::foreach_next_transition_Accent(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t)
{
    const int s = listStart(node);
    if (c >= 0x80 || !canTransformToAccentLetter[c] || s < 0)
        return;
    for (size_t i = size_t(s); i < transitions_.size(); ++i) {
        const Transition40Bits& t = transitions_[i];
        const uint8_t lead = uint8_t(t.label);
        if ((lead & 0xE0) == 0xC0) {
            TransitionDescriptor base;
            base.from = node;
            visitContinuations(base, v, targetList(t), &lead, 1, 2);
        }
        if (t.lastOfNode)
            break;
    }
}

void DictionaryData::foreach_next_transition_SpecialChar(NodeDescriptor node, TransitionVisitor& v, uint8_t c, uint32_t)
{
    if (c != '|' || listStart(node) < 0)
        return;
    const bool caseChange = (node.state & (AT_WORD_START | CASE_MODE_MASK)) != 0;
    for (uint8_t letter : { uint8_t('l'), uint8_t('I'), uint8_t('i') }) {
        if (letter == 'i' && !caseChange)
            break;
        const int i = findLabel(nodeOf(node), letter);
        if (i < 0)
            continue;
        TransitionDescriptor d;
        d.from = node;
        d.setLexicon(&letter, 1);
        v.visit(d, transitions_[size_t(i)]);
    }
}

void DictionaryData::foreach_next_transition_Compound(NodeDescriptor node, TransitionVisitor& v, uint8_t, uint32_t)
{
    if (listStart(node) < 0)
        return;
    const int i = findLabel(nodeOf(node), '-');
    if (i < 0)
        return;
    TransitionDescriptor d;
    d.from = node;
    const uint8_t hyphen = '-';
    d.setLexicon(&hyphen, 1);
    v.visit(d, transitions_[size_t(i)]);
}

void DictionaryData::foreach_next_transition_PrefixAffix(NodeDescriptor node, TransitionVisitor& v, uint8_t, uint32_t)
{
    TransitionDescriptor d;
    d.from = node;
    int examined = -1;
    if (listStart(node) >= 0) {
        const int i = findLabel(nodeOf(node), '-');
        if (i >= 0) {
            const uint8_t hyphen = '-';
            d.setLexicon(&hyphen, 1);
            v.visit(d, transitions_[size_t(i)]);
            examined = i;
        } else {
            examined = int(nodeOf(node));
        }
    }
    if ((examined < 0 || transitions_[size_t(examined)].terminal) && !transitions_.empty())
        v.visit(d, transitions_[0]);
}

bool DictionaryData::getOutNodeOfHyphenChar(NodeDescriptor& node)
{
    if (transitions_.empty() || rootIndex_['-'] < 0)
        return false;
    setNode(node, transitions_[size_t(rootIndex_['-'])].target);
    return true;
}

int DictionaryData::matchRegex(const char* text, std::string& output)
{
    for (RegexObjReader& r : regexes_)
        if (r.compiled && r.compiled->Match(text)) {
            output = r.outputText;
            return r.id;
        }
    return -1;
}

// ---- Direct searches ---------------------------------------------------------------------------

bool DictionaryData::isWordExistNoRules(const char* word)
{
    if (transitions_.empty())
        return false;
    if (!*word)
        return transitions_[0].terminal;
    if (std::strlen(word) > MAX_QUERY_BYTES)
        return false;
    uint32_t node = 0;
    bool terminal = false;
    for (const char* p = word; *p; ++p)
        if (node == NO_SUCCESSOR || !followByte(node, uint8_t(*p), node, terminal))
            return false;
    return terminal;
}

bool DictionaryData::exactWalk(uint32_t node, const uint8_t* p, bool lastTerminal, bool vbar) const
{
    for (; *p; ++p) {
        if (node == NO_SUCCESSOR)
            return false;
        if (vbar && *p == '|') {
            for (uint8_t letter : { uint8_t('l'), uint8_t('I') }) {
                uint32_t next;
                bool terminal;
                if (followByte(node, letter, next, terminal) && exactWalk(next, p + 1, terminal, true))
                    return true;
            }
            return false;
        }
        if (!followByte(node, *p, node, lastTerminal))
            return false;
    }
    return lastTerminal;
}

bool DictionaryData::capsWalk(uint32_t node, const uint8_t* p, bool lastTerminal) const
{
    for (; *p; ++p) {
        const uint8_t b = *p == '|' ? uint8_t('i') : lowerAscii(*p);
        if (node == NO_SUCCESSOR || (*p != '|' && b == *p) || !followByte(node, b, node, lastTerminal))
            return false;
    }
    return lastTerminal;
}

bool DictionaryData::isWordExistSpecial(const char* word)
{
    if (transitions_.empty() || std::strlen(word) > MAX_QUERY_BYTES)
        return false;
    return *word && exactWalk(0, reinterpret_cast<const uint8_t*>(word), false, true);
}

bool DictionaryData::isWordExistSpecialAndCapitalize(const char* word)
{
    const auto* p = reinterpret_cast<const uint8_t*>(word);
    if (transitions_.empty() || !*p || std::strlen(word) > MAX_QUERY_BYTES)
        return false;
    uint32_t next;
    bool terminal;
    if (*p == '|') {
        for (uint8_t letter : { uint8_t('l'), uint8_t('I') })
            if (followByte(0, letter, next, terminal) && capsWalk(next, p + 1, terminal))
                return true;
        return false;
    }
    const uint8_t lower = lowerAscii(*p);
    return lower != *p && followByte(0, lower, next, terminal) && capsWalk(next, p + 1, terminal);
}

void DictionaryData::collect(uint32_t node, const uint8_t* p, bool lastTerminal, Reading reading, std::string& built,
    std::vector<std::string>& out) const
{
    if (!*p) {
        if (lastTerminal)
            out.push_back(built);
        return;
    }
    if (node == NO_SUCCESSOR)
        return;
    auto follow = [&](uint8_t byte) {
        uint32_t next;
        bool terminal;
        if (!followByte(node, byte, next, terminal))
            return;
        built.push_back(char(byte));
        collect(next, p + 1, terminal, reading, built, out);
        built.pop_back();
    };
    switch (reading) {
    case Reading::Exact:
        follow(*p);
        break;
    case Reading::VerticalBar:
        if (*p == '|') {
            follow('l');
            follow('I');
        } else {
            follow(*p);
        }
        break;
    case Reading::Capitals:
        if (*p == '|')
            follow('i');
        else if (lowerAscii(*p) != *p)
            follow(lowerAscii(*p));
        break;
    }
}

bool DictionaryData::isWordExistSpecial_fullSearch(const char* word, std::vector<std::string>& out)
{
    if (!transitions_.empty() && *word && std::strlen(word) <= MAX_QUERY_BYTES) {
        std::string built;
        collect(0, reinterpret_cast<const uint8_t*>(word), false, Reading::VerticalBar, built, out);
    }
    return !out.empty();
}

bool DictionaryData::isWordExistSpecialAndCapitalize_fullSearch(const char* word, std::vector<std::string>& out)
{
    const auto* p = reinterpret_cast<const uint8_t*>(word);
    if (transitions_.empty() || !*p || std::strlen(word) > MAX_QUERY_BYTES)
        return !out.empty();
    auto fromFirst = [&](uint8_t letter, Reading reading) {
        uint32_t next;
        bool terminal;
        if (!followByte(0, letter, next, terminal))
            return;
        std::string built(1, char(letter));
        collect(next, p + 1, terminal, reading, built, out);
    };
    auto exact = [&]() {
        std::string built;
        collect(0, p, false, Reading::Exact, built, out);
        return !out.empty() && out.front() == word;
    };
    const uint8_t first = p[0], second = p[1];
    if (isCapital(first) && (second == 0 || isCapital(second))) {
        if (exact())
            return true;
        fromFirst(first, Reading::Capitals);
        fromFirst(lowerAscii(first), Reading::Capitals);
    } else if (isCapital(first) && second == '|') {
        fromFirst(first, Reading::VerticalBar);
        fromFirst(lowerAscii(first), Reading::Capitals);
        fromFirst(first, Reading::Capitals);
    } else if (isCapital(first)) {
        if (exact())
            return true;
        fromFirst(lowerAscii(first), Reading::VerticalBar);
    } else if (first == '|' && second != 0 && !isCapital(second)) {
        for (uint8_t letter : { uint8_t('l'), uint8_t('I'), uint8_t('i') })
            fromFirst(letter, Reading::VerticalBar);
    } else if (first == '|') {
        // A bar before capitals or alone: a capital or small i in a word written in capitals,
        // or an l or I in the vertical-bar reading.
        fromFirst('I', Reading::Capitals);
        fromFirst('i', Reading::Capitals);
        fromFirst('l', Reading::VerticalBar);
        fromFirst('I', Reading::VerticalBar);
    } else {
        exact();
    }
    return !out.empty();
}

void DictionaryData::distanceWalk(const uint8_t* r, uint32_t node, bool e, int budget, bool prevEdit,
    std::string& prefix, std::vector<std::string>& out, int depth) const
{
    if (budget < 0 || depth > MAX_WALK_DEPTH)
        return;
    if (!*r && e) {
        out.push_back(prefix);
        return;
    }
    if (node == NO_SUCCESSOR || node >= transitions_.size()) {
        if (std::strlen(reinterpret_cast<const char*>(r)) <= size_t(budget))
            out.push_back(prefix);
        return;
    }
    for (size_t i = node; i < transitions_.size(); ++i) {
        const Transition40Bits& t = transitions_[i];
        const int child = targetList(t);
        const uint32_t next = child < 0 ? NO_SUCCESSOR : uint32_t(child);
        prefix.push_back(char(t.label));
        if (!*r) {
            distanceWalk(r, next, t.terminal, budget - 1, true, prefix, out, depth + 1);
        } else if (t.label == *r) {
            distanceWalk(r + 1, next, t.terminal, budget, false, prefix, out, depth + 1);
        } else if ((t.label & 0xC0) == 0x80) {
            distanceWalk(r + 1, next, t.terminal, prevEdit ? budget : budget - 1, true, prefix, out, depth + 1);
        } else {
            distanceWalk(r + 1, next, t.terminal, budget - 1, true, prefix, out, depth + 1);
            distanceWalk(r, next, t.terminal, budget - 1, true, prefix, out, depth + 1);
        }
        prefix.pop_back();
        if (t.lastOfNode)
            break;
    }
    if (*r)
        distanceWalk(r + 1, node, e, budget - 1, true, prefix, out, depth + 1);
}

void DictionaryData::get_words_with_distance(const char* word, int distance, std::vector<std::string>& out)
{
    if (transitions_.empty() || std::strlen(word) > MAX_QUERY_BYTES)
        return;
    std::string prefix;
    distanceWalk(reinterpret_cast<const uint8_t*>(word), 0, false, distance, false, prefix, out, 0);
    std::sort(out.begin(), out.end());
    Commom::Utility::removeMultipleLetters_string_vector(out);
}

// Moves a depth-first walk to the next transition, leaving the lists it finishes; leaving a list
// drops the byte of the transition that led into it.
void DictionaryData::nextTransition(std::vector<size_t>& stack, std::string& word) const
{
    while (!stack.empty()) {
        if (!transitions_[stack.back()].lastOfNode) {
            ++stack.back();
            return;
        }
        stack.pop_back();
        if (!stack.empty())
            word.pop_back();
    }
}

// Every word, in increasing byte order. The walk keeps its own stack, so a deep automaton
// cannot exhaust the thread's.
void DictionaryData::buildSourceFileFromStructure(std::vector<std::string>& out)
{
    if (transitions_.empty())
        return;
    std::string word;
    std::vector<size_t> stack { 0 };
    while (!stack.empty()) {
        const Transition40Bits& t = transitions_[stack.back()];
        word.push_back(char(t.label));
        const int child = targetList(t);
        if (child >= 0) {
            if (t.terminal)
                out.push_back(word);
            stack.push_back(size_t(child));
            continue;
        }
        out.push_back(word);
        word.pop_back();
        nextTransition(stack, word);
    }
}

// ---- Leaves ------------------------------------------------------------------------------------

void LeavesAttributesR::parseLeavesAttributesR(BinaryFileReader& reader)
{
    const uint32_t count = reader.readU32();
    if (count > reader.remaining())
        reader.formatError();
    values.reserve(count);
    name = reader.readWord();
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(reader.readWord());
}

Leaves::Leaves(BinaryFileReader& reader)
{
    const int32_t count = int32_t(reader.readU32());
    if (count > MAX_ATTRIBUTES || count < 0)
        throw Commom::Exception("The application has found more than 1000 attributes. Maybe your dictionary file is "
                                "corrupted.");
    if (size_t(count) > reader.remaining() / MIN_ATTRIBUTE_BYTES)
        reader.formatError();
    attributes_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        LeavesAttributesR a;
        a.parseLeavesAttributesR(reader);
        attributes_.push_back(std::move(a));
    }
}

int Leaves::findAttributeName(const std::string& name) const
{
    for (size_t i = attributes_.size(); i-- > 0;)
        if (attributes_[i].name == name)
            return int(i);
    return -1;
}

DictionaryLeavesData::DictionaryLeavesData(BinaryFileReader& reader, const DictionaryRules* lexicon)
    : DictionaryData(reader, lexicon, RegexOnly {})
{
    linearLists_ = true;
    leaves_ = std::make_unique<Leaves>(reader);
    attributeCount_ = leaves_->getNumberOfAttributes();
    const uint32_t bytes = reader.readU32(); // counts its own four bytes
    const uint32_t count = bytes < 2 * TRANSITION_BYTES ? 0 : bytes / uint32_t(TRANSITION_BYTES) - 1;
    readTransitions(reader, count, true);
    const uint32_t entries = reader.remaining() / 2;
    const uint8_t* p = reader.take(entries * 2);
    leafTable_.resize(entries);
    for (uint32_t i = 0; i < entries; ++i)
        leafTable_[i] = uint16_t(p[2 * i] << 8 | p[2 * i + 1]);
}

int DictionaryLeavesData::getNbLeavesFromIndexTable(int index)
{
    if (index < 0 || size_t(index) >= transitions_.size())
        return 0;
    int count = 0;
    for (size_t i = size_t(index); i < transitions_.size(); ++i) {
        count += transitions_[i].terminal;
        if (transitions_[i].lastOfNode)
            break;
    }
    return count;
}

int DictionaryLeavesData::getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor leaf, int attribute)
{
    if (int32_t(leaf) < 1 || attribute < 0 || attribute >= attributeCount_)
        return -1;
    const uint64_t at = uint64_t(leaf - 1) * uint64_t(attributeCount_) + uint64_t(attribute);
    return at < leafTable_.size() ? leafTable_[size_t(at)] : -1;
}

int DictionaryLeavesData::getIndexAttributeName(const char* name) { return leaves_->findAttributeName(name); }

std::string DictionaryLeavesData::getAttributeValueFromIndexes(int attribute, int value)
{
    if (attribute < 0 || attribute >= attributeCount_)
        return {};
    const auto& values = leaves_->attribute(attribute).values;
    return value >= 0 && size_t(value) < values.size() ? values[size_t(value)] : std::string();
}

void DictionaryLeavesData::get_words_with_distance(const char*, int, std::vector<std::string>&)
{
    throw Commom::Exception("not implemented");
}

void DictionaryLeavesData::buildSourceFileFromStructure(std::vector<std::string>& out)
{
    if (transitions_.empty())
        return;
    std::string word;
    std::vector<size_t> stack { 0 };
    while (!stack.empty()) {
        const Transition40Bits& t = transitions_[stack.back()];
        const int child = targetList(t);
        if (t.terminal) {
            for (int a = 0; a < attributeCount_; ++a)
                out.push_back("# " + leaves_->attribute(a).name + " : "
                    + getAttributeValueFromIndexes(
                        a, getIndexOfAttributeValueFromLeafDescriptor(LeafDescriptor(signedTarget(t)), a)));
            out.push_back(word);
        } else if (child >= 0) {
            word.push_back(char(t.label));
            stack.push_back(size_t(child));
            continue;
        }
        nextTransition(stack, word);
    }
}

} // namespace DictionaryQuery
