// The queries of a loaded lexicon. Each is a walk over the automaton driven by a visitor: query
// visitors match the query character by character and recurse from node to node, collectors
// gather what one node offers. The rule visitors of the loaded lexicon stand between the
// lexicon's rule expansion and these.
#include "alloc/alloc_hooks.h"
#include "lex_records.h"
#include "lex_text.h"

#include <algorithm>
#include <cstring>

namespace DictionaryQuery
{

namespace
{

const char* const OUT_OF_MEMORY = "DictionaryInterface : Out of memory - ";

// Step 1 of every query visitor: the effective character must be the next bytes of the rest.
bool matches(const TransitionDescriptor& d, const char* rest)
{
    for (int i = 0; i < d.effectiveLength; ++i)
        if (rest[i] == 0 || uint8_t(rest[i]) != d.effectiveChar[i])
            return false;
    return true;
}

// Step 2: the destination of the candidate.
void complete(TransitionDescriptor& d, const Transition40Bits& t)
{
    setNode(d.to, t.target);
    d.to.state = t.terminal ? d.to.state | NODE_TERMINAL : d.to.state & ~NODE_TERMINAL;
    d.isTerminal = t.terminal;
}

void bookkeeping(TransitionDescriptor& d, bool& compound, bool& prefixAffix)
{
    if (d.from.state & COMPOUND_JOIN) {
        compound = true;
        d.to.partCount = uint8_t((d.from.partCount + 1) & PART_COUNT_MASK);
    } else {
        d.to.partCount = d.from.partCount;
    }
    if (d.from.state & PREFIX_AFFIX_USED)
        prefixAffix = true;
}

// ---- Collectors --------------------------------------------------------------------------------

class Collector : public TransitionVisitor
{
public:
    bool done() const override { return false; }
    void tellEndOfTransition() override { }
    const char* getPointerToWord() override { return nullptr; }
};

class FollowingCharacters final : public Collector
{
public:
    FollowingCharacters(uint16_t* array, uint32_t limit, uint32_t count)
        : array_(array)
        , limit_(limit)
        , count(count)
    {
    }
    void visit(TransitionDescriptor& d, const Transition40Bits&) override
    {
        const uint16_t c = DictionaryInterface::getUnicodeValueFromTransition(d);
        if (c == 0 || count >= limit_)
            return;
        array_[count] = c;
        array_[count + 1] = 0;
        ++count;
    }

private:
    uint16_t* array_;
    uint32_t limit_;

public:
    uint32_t count;
};

class FollowingCharacters_dynamicArray final : public Collector
{
public:
    explicit FollowingCharacters_dynamicArray(std::vector<uint16_t>& out)
        : out_(out)
    {
    }
    void visit(TransitionDescriptor& d, const Transition40Bits&) override
    {
        const uint16_t c = DictionaryInterface::getUnicodeValueFromTransition(d);
        if (c != 0)
            out_.push_back(c);
    }

private:
    std::vector<uint16_t>& out_;
};

class FollowingTerminalNodes final : public Collector
{
public:
    explicit FollowingTerminalNodes(std::vector<LeafDescriptor>& out)
        : out_(out)
    {
    }
    void visit(TransitionDescriptor&, const Transition40Bits& t) override
    {
        if (t.terminal)
            out_.push_back(LeafDescriptor(signedTarget(t)));
    }

private:
    std::vector<LeafDescriptor>& out_;
};

class CountLeaves final : public Collector
{
public:
    void visit(TransitionDescriptor&, const Transition40Bits& t) override { count += t.terminal; }
    int count = 0;
};

// ---- Query visitors ----------------------------------------------------------------------------

class QueryVisitor : public TransitionVisitor
{
public:
    QueryVisitor(DictionaryInterface& lexicon, const char* rest)
        : lexicon_(lexicon)
        , rest_(rest)
    {
    }
    const char* getPointerToWord() override { return rest_; }
    void tellEndOfTransition() override { }

protected:
    // Steps 1 to 3: the rest of the query after the candidate, or null when it is refused.
    const char* take(TransitionDescriptor& d, const Transition40Bits& t) const
    {
        if (!matches(d, rest_))
            return nullptr;
        complete(d, t);
        return rest_ + d.effectiveLength;
    }

    DictionaryInterface& lexicon_;
    const char* rest_;
};

class WordExist final : public QueryVisitor
{
public:
    WordExist(DictionaryInterface& lexicon, const char* rest, bool compound, bool prefixAffix)
        : QueryVisitor(lexicon, rest)
        , compound_(compound)
        , prefixAffix_(prefixAffix)
    {
    }
    static int word_exist(DictionaryInterface& lexicon, const char* word)
    {
        WordExist v(lexicon, word, false, false);
        lexicon.foreach_next_transition(lexicon.getFirstNode(), v);
        return !v.done_ ? 0 : v.compound_ ? 2 : v.prefixAffix_ ? 3 : 1;
    }
    bool done() const override { return done_; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = take(d, t);
        if (!rest)
            return;
        bookkeeping(d, compound_, prefixAffix_);
        if (!*rest) {
            if (d.isTerminal)
                done_ = true;
            return;
        }
        if (done_)
            return;
        WordExist fresh(lexicon_, rest, compound_, prefixAffix_);
        lexicon_.foreach_next_transition(d.to, fresh);
        done_ = fresh.done_;
        compound_ = fresh.compound_;
        prefixAffix_ = fresh.prefixAffix_;
    }

private:
    bool done_ = false;
    bool compound_;
    bool prefixAffix_;
};

class WordExistFullSearch final : public QueryVisitor
{
public:
    WordExistFullSearch(
        DictionaryInterface& lexicon, const char* rest, const char* whole, std::vector<std::string>& results)
        : QueryVisitor(lexicon, rest)
        , whole_(whole)
        , results_(results)
    {
    }
    bool done() const override { return done_; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = take(d, t);
        if (!rest)
            return;
        bookkeeping(d, compound_, prefixAffix_);
        built_.append(reinterpret_cast<const char*>(d.lexiconChar), d.lexiconLength);
        lastLength_ = d.lexiconLength;
        if (*rest) {
            if (done_)
                return;
            WordExistFullSearch fresh(lexicon_, rest, whole_, results_);
            fresh.built_ = built_;
            fresh.lastLength_ = lastLength_;
            fresh.compound_ = compound_;
            fresh.prefixAffix_ = prefixAffix_;
            fresh.kind = kind;
            lexicon_.foreach_next_transition(d.to, fresh);
            done_ = fresh.done_;
            built_ = std::move(fresh.built_);
            lastLength_ = fresh.lastLength_;
            compound_ = fresh.compound_;
            prefixAffix_ = fresh.prefixAffix_;
            kind = fresh.kind;
            return;
        }
        if (!d.isTerminal) {
            tellEndOfTransition();
            return;
        }
        if (built_ == whole_)
            done_ = true; // the word exists as typed: this reading ends the search
        results_.push_back(built_);
        if (compound_) {
            if (kind == 0)
                kind = 2;
        } else if (!prefixAffix_) {
            kind = 1;
        } else if (kind == 0) {
            kind = 3;
        }
        built_.clear();
    }
    void tellEndOfTransition() override
    {
        const size_t n = built_.size();
        if (n == 0)
            return;
        size_t drop = 1;
        if (uint8_t(built_[n - 1]) >= 0x80)
            drop = n >= 2 && (uint8_t(built_[n - 2]) & 0xE0) == 0xC0 ? 2 : 3;
        if (drop <= n)
            built_.resize(n - drop);
    }
    int kind = 0;

private:
    bool done_ = false;
    const char* whole_;
    std::string built_;
    std::vector<std::string>& results_;
    int lastLength_ = 0;
    bool compound_ = false;
    bool prefixAffix_ = false;
};

// The characters that follow a prefix, over every reading of it, gathered by one collector.
template <class Followers> class PrefixFollowers final : public QueryVisitor
{
public:
    PrefixFollowers(DictionaryInterface& lexicon, const char* rest, Followers& followers)
        : QueryVisitor(lexicon, rest)
        , followers_(followers)
    {
    }
    bool done() const override { return false; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = take(d, t);
        if (!rest)
            return;
        if (*rest) {
            PrefixFollowers fresh(lexicon_, rest, followers_);
            lexicon_.foreach_next_transition(d.to, fresh);
        } else if (targetHasSuccessor(t)) {
            lexicon_.browse_all_next_transitions(d.to, followers_);
        }
    }

private:
    Followers& followers_;
};

// The first node a prefix leads to (when it has successors), or that node's leaves.
template <class Out, bool LEAVES> class NodeFinder final : public QueryVisitor
{
public:
    NodeFinder(DictionaryInterface& lexicon, const char* rest, std::vector<Out>& out)
        : QueryVisitor(lexicon, rest)
        , out_(out)
    {
    }
    bool done() const override { return done_; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = take(d, t);
        if (!rest)
            return;
        if (*rest) {
            if (done_)
                return;
            NodeFinder fresh(lexicon_, rest, out_);
            lexicon_.foreach_next_transition(d.to, fresh);
            done_ = fresh.done_;
        } else if (targetHasSuccessor(t)) {
            done_ = true;
            if constexpr (LEAVES) {
                FollowingTerminalNodes c(out_);
                lexicon_.browse_all_next_transitions(d.to, c);
            } else {
                out_.push_back(d.to);
            }
        }
    }

private:
    bool done_ = false;
    std::vector<Out>& out_;
};
using PrefixExist = NodeFinder<NodeDescriptor, false>;
using TerminalNodeExist = NodeFinder<LeafDescriptor, true>;

class NumberLeaves final : public QueryVisitor
{
public:
    NumberLeaves(DictionaryInterface& lexicon, const char* rest)
        : QueryVisitor(lexicon, rest)
    {
    }
    bool done() const override { return done_; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        const char* rest = take(d, t);
        if (!rest)
            return;
        if (*rest) {
            if (done_)
                return;
            NumberLeaves fresh(lexicon_, rest);
            lexicon_.foreach_next_transition(d.to, fresh);
            count += fresh.count; // done is not taken back: other readings add their leaves too
        } else if (targetHasSuccessor(t)) {
            done_ = true;
            CountLeaves c;
            lexicon_.browse_all_next_transitions_without_rule(d.to, c);
            count += c.count;
        }
    }
    int count = 0;

private:
    bool done_ = false;
};

class NextCharExist final : public TransitionVisitor
{
public:
    NextCharExist(DictionaryInterface&, uint16_t ch, NodePlusChar* array, int capacity)
        : array_(array)
        , capacity_(capacity)
    {
        uint8_t b[3];
        const int n = zelklex_common::encode_utf8(ch, b);
        for (int i = 0; i < n; ++i)
            bytes_[i] = char(b[i]);
        bytes_[n] = 0;
    }
    bool done() const override { return false; }
    void tellEndOfTransition() override { }
    const char* getPointerToWord() override { return bytes_; }
    void visit(TransitionDescriptor& d, const Transition40Bits& t) override
    {
        if (!matches(d, bytes_))
            return;
        complete(d, t);
        if (count >= capacity_)
            return;
        array_[count].descriptor = d.to;
        array_[count].character = DictionaryInterface::getOriginalUnicodeValueFromTransition(d);
        ++count;
    }
    int count = 0;

private:
    NodePlusChar* array_;
    int capacity_;
    char bytes_[4] = {};
};

// A wide text in UTF-8, in a buffer of the module's allocation hook.
class Utf8Buffer
{
public:
    explicit Utf8Buffer(const wchar_t* text)
    {
        size_t n = 0;
        while (text[n])
            ++n;
        bytes_ = static_cast<char*>(malloc_with_hook(std::max<size_t>(4 * n, 1) + 1));
        if (!bytes_)
            throw Commom::Exception(OUT_OF_MEMORY);
        std::string utf8;
        Commom::Utility::EncodeWideCharToUtf8(text, utf8, int(n));
        std::memcpy(bytes_, utf8.c_str(), utf8.size() + 1);
    }
    ~Utf8Buffer() { free_with_hook(bytes_); }
    Utf8Buffer(const Utf8Buffer&) = delete;
    Utf8Buffer& operator=(const Utf8Buffer&) = delete;
    const char* get() const { return bytes_; }

private:
    char* bytes_ = nullptr;
};

uint16_t decodeChar(const uint8_t* bytes, int length)
{
    if (length == 0)
        return 0;
    uint8_t buffer[4] = {};
    std::memcpy(buffer, bytes, size_t(length));
    uint32_t c = 0;
    zelklex_common::decode_utf8(buffer, c);
    return uint16_t(c);
}

char* newText(const std::string& text)
{
    auto* p = static_cast<char*>(malloc_with_hook(text.size() + 1));
    if (!p)
        throw Commom::Exception(OUT_OF_MEMORY);
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

} // namespace

// ---- Operations --------------------------------------------------------------------------------

int DictionaryInterface::wordExist(const char* word) { return WordExist::word_exist(*this, word); }

int DictionaryInterface::wordExistFullSearch(const char* word, std::vector<std::u16string>& out, int* outKind)
{
    std::vector<std::string> results;
    WordExistFullSearch v(*this, word, word, results);
    foreach_next_transition(getFirstNode(), v);
    if (outKind)
        *outKind = v.kind;
    if (!results.empty()) {
        out.resize(results.size());
        convertUtf8ListToUnicode(results, out);
    }
    return int(results.size());
}

void DictionaryInterface::convertUtf8ListToUnicode(
    const std::vector<std::string>& texts, std::vector<std::u16string>& out)
{
    for (size_t i = 0; i < texts.size() && i < out.size(); ++i) {
        std::u16string decoded;
        zelklex_common::decode_utf8(texts[i], decoded);
        if (i > 0 && decoded.size() < out[i - 1].size())
            out[i].append(out[i - 1], 0, out[i - 1].size() - decoded.size());
        out[i].append(decoded);
    }
}

int DictionaryInterface::wordExistUnicode(const wchar_t* word)
{
    Utf8Buffer utf8(word);
    return wordExist(utf8.get());
}

int DictionaryInterface::wordExistUnicodeFullSearch(const wchar_t*, void*) { return 0; }

int DictionaryInterface::getFollowingCharactersFromPrefix(const char* prefix, uint16_t* array, int size)
{
    if (size < 1)
        return 0;
    FollowingCharacters followers(array, uint32_t(size - 1), 0);
    PrefixFollowers v(*this, prefix, followers);
    foreach_next_transition(getFirstNode(), v);
    std::sort(array, array + followers.count);
    return Commom::Utility::removeMultipleLetters_unsignedShort(array, int(followers.count));
}

int DictionaryInterface::getFollowingCharactersFromPrefixUnicode(const wchar_t* prefix, uint16_t* array, int size)
{
    Utf8Buffer utf8(prefix);
    return getFollowingCharactersFromPrefix(utf8.get(), array, size);
}

int DictionaryInterface::getFollowingCharactersFromPrefix_dynamicArray(const char* prefix, std::vector<uint16_t>& out)
{
    FollowingCharacters_dynamicArray followers(out);
    PrefixFollowers v(*this, prefix, followers);
    foreach_next_transition(getFirstNode(), v);
    std::sort(out.begin(), out.end());
    return Commom::Utility::removeMultipleLetters_unsignedShort_vector(out);
}

int DictionaryInterface::getFollowingCharactersFromPrefixUnicode_dynamicArray(
    const wchar_t* prefix, std::vector<uint16_t>& out)
{
    Utf8Buffer utf8(prefix);
    return getFollowingCharactersFromPrefix_dynamicArray(utf8.get(), out);
}

int DictionaryInterface::getFollowingCharactersFromNode(NodeDescriptor node, uint16_t* array, int size)
{
    if (size < 1)
        return 0;
    FollowingCharacters c(array, uint32_t(size - 1), 0);
    browse_all_next_transitions(node, c);
    return int(c.count);
}

int DictionaryInterface::getNodeDescriptor(const char* prefix, std::vector<NodeDescriptor>& out)
{
    PrefixExist v(*this, prefix, out);
    foreach_next_transition(getFirstNode(), v);
    return int(out.size());
}

int DictionaryInterface::nextCharExistFromNode(NodeDescriptor node, NodePlusChar* array, int capacity, uint16_t ch)
{
    NextCharExist v(*this, ch, array, capacity);
    foreach_next_transition(node, v);
    return v.count;
}

int DictionaryInterface::nbLeavesUTF8(const char* word)
{
    NumberLeaves v(*this, word);
    foreach_next_transition(getFirstNode(), v);
    return v.count;
}

int DictionaryInterface::nbLeaves(const wchar_t* word)
{
    Utf8Buffer utf8(word);
    return nbLeavesUTF8(utf8.get());
}

int DictionaryInterface::getFinalNodesArrayUTF8(const char* word, std::vector<LeafDescriptor>& out)
{
    TerminalNodeExist v(*this, word, out);
    foreach_next_transition(getFirstNode(), v);
    return int(out.size());
}

int DictionaryInterface::getFinalNodesArray(const wchar_t* word, std::vector<LeafDescriptor>& out)
{
    Utf8Buffer utf8(word);
    return getFinalNodesArrayUTF8(utf8.get(), out);
}

char* DictionaryInterface::getAttributeValueFromLeafDescriptor(LeafDescriptor leaf, const char* name)
{
    const int a = getIndexAttributeName(name);
    if (a == -1)
        return newText({});
    const int v = getIndexOfAttributeValueFromLeafDescriptor(leaf, a);
    return newText(v < 0 ? std::string() : getAttributeValueFromIndexes(a, v));
}

uint16_t DictionaryInterface::getUnicodeValueFromTransition(const TransitionDescriptor& d)
{
    return decodeChar(d.effectiveChar, d.effectiveLength);
}

uint16_t DictionaryInterface::getOriginalUnicodeValueFromTransition(const TransitionDescriptor& d)
{
    return decodeChar(d.lexiconChar, d.lexiconLength);
}

void DictionaryInterface::replaceBySpecialCharacter(TransitionDescriptor& d) { d.effectiveChar[0] = '|'; }

// Ways to cut a word into lexicon words, shortest parts first; see the header for the order.
int DictionaryInterface::divide(const char* text, std::vector<std::string>& out)
{
    const std::string word(text);
    const size_t length = word.size();
    if (length < 3)
        return 0;
    int found = 0;
    auto exists
        = [&](size_t start, size_t size) { return WordExist::word_exist(*this, word.substr(start, size).c_str()); };
    for (size_t first = 1; first < length; ++first) {
        if (exists(0, first) == 0)
            continue;
        std::vector<size_t> ends { first }; // end of each part found
        size_t start = first, size = 1;
        for (;;) {
            while (start + size <= length && exists(start, size) != 1)
                ++size;
            if (start + size <= length) {
                const size_t end = start + size;
                ends.push_back(end);
                if (end == length) {
                    std::string division;
                    size_t from = 0;
                    for (size_t e : ends) {
                        if (from)
                            division.push_back(' ');
                        division.append(word, from, e - from);
                        from = e;
                    }
                    out.push_back(std::move(division));
                    ++found;
                    ends.pop_back();
                    if (ends.size() == 1)
                        break; // two parts: the next first-part length
                } else if (ends.size() + 1 <= length - 1) {
                    start = end;
                    size = 1;
                    continue;
                } else {
                    break; // a division has at most length - 1 parts
                }
            } else if (ends.size() == 1) {
                break; // no second part: the next first-part length
            }
            // Lengthen the part before the one that was searched by one byte.
            const size_t previousEnd = ends.back();
            ends.pop_back();
            start = ends.back();
            size = previousEnd - start + 1;
        }
    }
    return found;
}

} // namespace DictionaryQuery
