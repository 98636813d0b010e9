// Any bytes as a compiled lexicon: the reader must refuse them with its message or load them,
// and every query on what it loads must answer without crashing, hanging or leaking.
//
// The first byte chooses what the rest is: a whole file image (even), or a payload (odd) that
// is wrapped in a file image here, so the section readers are reached without a valid deflate
// stream; its second bit chooses the dictionary type.
#include "alloc/alloc_hooks.h"
#include "lex_rules.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace DictionaryQuery;

namespace
{

// Words through a lexicon whose automaton can hold more paths than this are not dumped.
constexpr uint64_t MAX_DUMPED_WORDS = 4096;

std::vector<uint8_t> wrap(const uint8_t* payload, size_t size)
{
    static const char header[] = "Copyright Zelk SA. 2024 *3*";
    std::vector<uint8_t> image(header, header + sizeof header - 1);
    image.insert(image.end(), { 0xEF, 0xBB, 0xBF, 0, 2, 0, 0, 0 });
    const uint32_t stored = uint32_t(size + 1);
    for (int i = 0; i < 4; ++i)
        image.push_back(uint8_t(stored >> (8 * i)));
    std::vector<uint8_t> head(compressBound(uLong(size)));
    uLongf n = uLongf(head.size());
    compress(head.data(), &n, payload, uLong(size));
    for (int i = 0; i < 4; ++i)
        image.push_back(uint8_t(n >> (8 * i)));
    image.insert(image.end(), head.begin(), head.begin() + long(n));
    return image;
}

// The number of words of the automaton, counted up to the bound (lists after their children,
// with a stack of its own: the automaton is acyclic once loaded).
uint64_t wordCount(const DictionaryData& data, bool leaves)
{
    const size_t n = data.transitionCount();
    if (n == 0)
        return 0;
    constexpr uint64_t UNKNOWN = UINT64_MAX;
    std::vector<uint64_t> count(n, UNKNOWN);
    std::vector<size_t> stack { 0 };
    while (!stack.empty()) {
        const size_t list = stack.back();
        bool ready = true;
        uint64_t sum = 0;
        for (size_t i = list; i < n; ++i) {
            const Transition40Bits& t = data.transition(i);
            sum += t.terminal;
            if (!(leaves && t.terminal) && targetHasSuccessor(t) && t.target < n) {
                if (count[t.target] == UNKNOWN) {
                    stack.push_back(t.target);
                    ready = false;
                } else {
                    sum += count[t.target];
                }
            }
            if (t.lastOfNode)
                break;
        }
        if (ready) {
            count[list] = std::min(sum, MAX_DUMPED_WORDS + 1);
            stack.pop_back();
        }
    }
    return count[0];
}

void query(DictionaryRules& lexicon)
{
    static const char* const QUERIES[] = { "a", "ab", "A", "AB", "|a", "ab-cd", "\xC3\xA9t\xC3\xA9", "abcdef", "" };
    for (const char* q : QUERIES) {
        lexicon.wordExist(q);
        std::vector<std::u16string> words;
        int kind = 0;
        lexicon.wordExistFullSearch(q, words, &kind);
        std::vector<std::string> texts;
        lexicon.isWordExistSpecial_fullSearch(q, texts);
        lexicon.isWordExistSpecialAndCapitalize_fullSearch(q, texts);
        lexicon.isWordExistNoRules(q);
        uint16_t chars[16];
        lexicon.getFollowingCharactersFromPrefix(q, chars, 16);
        std::vector<NodeDescriptor> nodes;
        if (lexicon.getNodeDescriptor(q, nodes) > 0)
            lexicon.getFollowingCharactersFromNode(nodes[0], chars, 16);
        std::vector<LeafDescriptor> leaves;
        lexicon.getFinalNodesArrayUTF8(q, leaves);
        for (LeafDescriptor leaf : leaves) {
            lexicon.getIndexOfAttributeValueFromLeafDescriptor(leaf, 0);
            char* value = lexicon.getAttributeValueFromLeafDescriptor(leaf, "a");
            free_with_hook(value);
        }
        lexicon.nbLeavesUTF8(q);
        std::string out;
        lexicon.matchRegex(q, out);
        try {
            lexicon.get_words_with_distance(q, 1, texts);
        } catch (const Commom::Exception&) {
        }
    }
    std::vector<std::string> divisions;
    lexicon.divide("abcab", divisions);
    NodePlusChar next[8];
    for (uint16_t c : { uint16_t('a'), uint16_t('A'), uint16_t('|'), uint16_t(0xE9), uint16_t(0) }) {
        const int n = lexicon.nextCharExistFromNode(lexicon.getFirstNode(), next, 8, c);
        for (int i = 0; i < n; ++i)
            lexicon.nextCharExistFromNode(next[i].descriptor, next, 8, 'b');
    }
    if (wordCount(lexicon.data(), lexicon.withLeaves()) <= MAX_DUMPED_WORDS) {
        std::vector<std::string> source;
        lexicon.buildSourceFileFromStructure(source);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> image = (mode & 1) ? wrap(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    const int type = (mode & 2) ? DictionaryRules::DictionaryWithLeaves : DictionaryRules::DictionaryWithoutLeaves;
    std::unique_ptr<DictionaryRules> lexicon;
    try {
        lexicon = std::make_unique<DictionaryRules>(
            BinaryFileReader::fromFileImage("fuzz", image.data(), image.size()), type);
    } catch (const std::exception&) {
        return 0; // refused with its message
    }
    query(*lexicon);
    return 0;
}
