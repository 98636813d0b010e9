// The lexicon's C interface: opaque handles over the loaded lexicon, result lists handed out
// with the functions that release them, and failures of loading, building, merging and
// dumping turned into a return code and the process-wide error text. No exception crosses it:
// queries answer their neutral result (0, -1 or null) when one is raised.
#include "lexicon.h"

#include "alloc/alloc_hooks.h"
#include "lex_merge.h"
#include "lex_rules.h"
#include "lex_shared.h"
#include "lex_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace DictionaryQuery;

namespace
{

// A result list and its read cursor.
template <class T> struct CursorList {
    std::vector<T> items;
    size_t cursor = 0;
};
using WordList = CursorList<std::u16string>;
using CharList = CursorList<uint16_t>;
using DivisionList = CursorList<std::string>;
using NodeList = CursorList<NodeDescriptor>;
using LeafList = CursorList<LeafDescriptor>;

DictionaryRules* rulesOf(lex_handle h) { return static_cast<DictionaryRules*>(h); }

// Runs a load, build, merge or dump: 1, or 0 with the failure's message as the error text.
template <class F> int reporting(F&& f)
{
    try {
        f();
        return 1;
    } catch (const std::exception& e) {
        Commom::setLastError(e.what());
    } catch (...) {
        Commom::setLastError("Unknown error");
    }
    return 0;
}

// Runs a query: its result, or `neutral` when it raises.
template <class R, class F> R guarded(R neutral, F&& f)
{
    try {
        return f();
    } catch (...) {
        return neutral;
    }
}

bool readable(const char* path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    return f != nullptr;
}

// The checks before any compiling, in the order the interface makes them.
bool checkSources(const char* sourcePath, int sourceSorted, const char* regexPath, const char* leavesPath)
{
    if (leavesPath && sourceSorted) {
        Commom::setLastError("You can not use the functionality of source file already sorted when using lexicons "
                             "with leaves.\n");
        return false;
    }
    for (const char* path : { sourcePath, regexPath, leavesPath }) {
        if ((path == sourcePath || path) && (!path || !readable(path))) {
            Commom::setLastError(std::string("The file ") + (path ? path : "") + " doesn't exist");
            return false;
        }
    }
    return true;
}

struct Compiled {
    DictionaryWriter::Automaton automaton;
    std::unique_ptr<DictionaryWriter::LeavesWriter> definitions;
    std::unique_ptr<DictionaryWriter::RegexObjManager> regexes;
    std::unique_ptr<DictionaryWriter::CreateAutomaton> compiler;
};

std::unique_ptr<Compiled> compile(
    const char* sourcePath, int sourceSorted, const char* regexPath, const char* leavesPath)
{
    using namespace DictionaryWriter;
    auto c = std::make_unique<Compiled>();
    if (leavesPath) {
        SourceText text(readSourceFile(leavesPath, MAX_SOURCE_BYTES));
        c->definitions = std::make_unique<LeavesWriter>(text);
    }
    if (regexPath) {
        SourceText text(readSourceFile(regexPath, MAX_SOURCE_BYTES));
        c->regexes = std::make_unique<RegexObjManager>(text);
    } else {
        c->regexes = std::make_unique<RegexObjManager>();
    }
    SourceText source(readSourceFile(sourcePath, MAX_SOURCE_BYTES));
    c->compiler = std::make_unique<CreateAutomaton>(sourceSorted != 0 && !leavesPath);
    c->compiler->trie_postorder(source, c->automaton.root(), c->definitions.get());
    // A rule the loader would refuse makes a lexicon that cannot be loaded: refuse it now.
    DictionaryRules::checkRules(c->compiler->getRulesArray());
    return c;
}

} // namespace

extern "C" {

// ---- Loading, dumping, errors ------------------------------------------------------------------

int lex_load(const char* path, int withLeaves, lex_handle* out)
{
    if (!path || !out) {
        Commom::setLastError("BinaryFileReader : file not found - ");
        return 0;
    }
    return reporting([&] {
        *out = openSharedLexicon(
            path, withLeaves ? DictionaryRules::DictionaryWithLeaves : DictionaryRules::DictionaryWithoutLeaves);
    });
}

int lex_uncompile(lex_handle handle, const char* outputPath)
{
    if (!handle || !outputPath) {
        Commom::setLastError(std::string("Could not create file - ") + (outputPath ? outputPath : ""));
        return 0;
    }
    return reporting([&] {
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(outputPath, "w"), std::fclose);
        if (!f)
            throw Commom::Exception(std::string("Could not create file - ") + outputPath);
        std::vector<std::string> rules, texts;
        rulesOf(handle)->fullfilRulesUsed(rules);
        rulesOf(handle)->buildSourceFileFromStructure(texts);
        bool ok = true;
        for (const std::string& r : rules)
            ok = ok && std::fprintf(f.get(), "$ %s\n", r.c_str()) >= 0;
        for (const std::string& t : texts)
            ok = ok && std::fwrite(t.data(), 1, t.size(), f.get()) == t.size() && std::fputc('\n', f.get()) != EOF;
        if (!ok || std::fclose(f.release()) != 0)
            throw Commom::Exception(std::string("Could not write file - ") + outputPath);
    });
}

const char* lex_getLastError(void) { return Commom::getLastError(); }

void lex_close(lex_handle handle)
{
    if (!releaseSharedLexicon(rulesOf(handle)))
        delete rulesOf(handle); // compiled in memory, held by this handle alone
}

int lex_getIdentifier(lex_handle handle) { return handle ? rulesOf(handle)->getIdentifierNumber() : -1; }

// ---- Building and merging ----------------------------------------------------------------------

int lex_buildAndLoad(
    lex_handle* out, const char* sourcePath, int sourceSorted, const char* regexPath, const char* leavesPath)
{
    if (!out || !checkSources(sourcePath, sourceSorted, regexPath, leavesPath))
        return 0;
    if (leavesPath) {
        // The in-memory form has no leaves: the leaf bytes would become letters of the words.
        Commom::setLastError("A lexicon with leaves can not be built in memory. Build a lexicon file with lex_build "
                             "and load it with its leaves.");
        return 0;
    }
    return reporting([&] {
        auto c = compile(sourcePath, sourceSorted, regexPath, leavesPath);
        DictionaryWriter::SaveDisk save("", false, false);
        save.saveRulesToApply(c->compiler->getRulesArray());
        save.saveRegularExpression(c->regexes->regexes());
        save.saveToDisk(c->automaton.root(), false);
        const std::vector<uint8_t> payload = save.getBuffer();
        auto lexicon = std::make_unique<DictionaryRules>(
            payload.data(), uint32_t(payload.size()), DictionaryRules::DictionaryWithoutLeaves);
        *out = lexicon.release();
    });
}

int lex_build(const char* sourcePath, const char* outputPath, const char* infoPath, int compress, int sourceSorted,
    const char* regexPath, const char* leavesPath)
{
    if (!checkSources(sourcePath, sourceSorted, regexPath, leavesPath))
        return 0;
    return reporting([&] {
        auto c = compile(sourcePath, sourceSorted, regexPath, leavesPath);
        DictionaryWriter::SaveDisk save(outputPath ? outputPath : "", compress != 0, true);
        save.setZelkCopyright();
        save.setInfosInFile(infoPath ? infoPath : "");
        save.saveRulesToApply(c->compiler->getRulesArray());
        save.saveRegularExpression(c->regexes->regexes());
        if (leavesPath) {
            save.leafRows = c->compiler->leaves();
            save.saveLeavesDefinition(*c->definitions);
        }
        save.saveToDisk(c->automaton.root(), leavesPath != nullptr);
        if (!outputPath || !*outputPath)
            throw Commom::Exception("FileWriteBuffer : could not create file - ");
        save.finish();
    });
}

int lex_mergeSourceFiles(
    const char* attributesPath, const char* firstSourcePath, const char* secondSourcePath, const char* outputPath)
{
    return reporting([&] {
        auto text = [](const char* p) { return std::string(p ? p : ""); };
        Commom::MergeLexicon::mergeLexiconLeaves(
            text(attributesPath), text(firstSourcePath), text(secondSourcePath), text(outputPath));
    });
}

// ---- Word queries ------------------------------------------------------------------------------

int lex_find(lex_handle handle, const char* query, int* outKind, lex_word_list* outList)
{
    if (!handle || !query)
        return 0;
    DictionaryRules& r = *rulesOf(handle);
    if (outList) {
        auto list = std::make_unique<WordList>();
        WordList* raw = list.get();
        *outList = list.release();
        return guarded(0, [&] {
            if (r.fastSearchAllowed()) {
                std::vector<std::string> texts;
                if (r.capitalizeRule())
                    r.isWordExistSpecialAndCapitalize_fullSearch(query, texts);
                else
                    r.isWordExistSpecial_fullSearch(query, texts);
                Commom::Utility::convertUtf8ListToUnicode(texts, raw->items);
                return int(raw->items.size());
            }
            return r.wordExistFullSearch(query, raw->items, outKind);
        });
    }
    return guarded(0, [&] {
        const uint8_t first = uint8_t(query[0]);
        if (r.fastSearchAllowed() && (!r.capitalizeRule() || (first <= '{' && !(first >= 'A' && first <= 'Z'))))
            return r.isWordExistSpecial(query) ? 1 : 0;
        const int kind = r.wordExist(query);
        if (outKind)
            *outKind = kind;
        return kind != 0 ? 1 : 0;
    });
}

int lex_find_fast(lex_handle handle, const char* query)
{
    if (!handle || !query)
        return 0;
    return guarded(0, [&] { return rulesOf(handle)->isWordExistNoRules(query) ? 1 : 0; });
}

int lex_find_max_distance(lex_handle handle, const char* query, int maxDistance, lex_word_list* outList)
{
    if (!handle || !query || !outList)
        return 0;
    auto list = std::make_unique<WordList>();
    WordList* raw = list.get();
    *outList = list.release();
    try {
        std::vector<std::string> words;
        rulesOf(handle)->get_words_with_distance(query, maxDistance, words);
        for (const std::string& w : words) {
            std::u16string units;
            zelklex_common::decode_utf8(w, units);
            raw->items.push_back(std::move(units));
        }
        return int(raw->items.size());
    } catch (const std::exception& e) {
        Commom::setLastError(e.what()); // a lexicon with leaves has no distance search
        raw->items.clear();
        return 0;
    } catch (...) {
        raw->items.clear();
        return 0;
    }
}

int lex_matchRegExp(lex_handle handle, const char* text, char* out)
{
    if (!handle || !text)
        return -1;
    return guarded(-1, [&] {
        std::string output;
        const int id = rulesOf(handle)->matchRegex(text, output);
        if (id >= 0 && out)
            std::memcpy(out, output.c_str(), output.size() + 1);
        return id;
    });
}

// ---- Prefix and character queries --------------------------------------------------------------

int lex_prefixStaticArray(lex_handle handle, const char* prefix, uint16_t* out, int capacity)
{
    if (!handle || !prefix || !out || capacity < 1)
        return 0;
    return guarded(0, [&] { return rulesOf(handle)->getFollowingCharactersFromPrefix(prefix, out, capacity); });
}

int lex_prefix(lex_handle handle, lex_char_list* outList, const char* prefix)
{
    if (!handle || !outList || !prefix)
        return 0;
    auto list = std::make_unique<CharList>();
    CharList* raw = list.get();
    *outList = list.release();
    return guarded(
        0, [&] { return rulesOf(handle)->getFollowingCharactersFromPrefix_dynamicArray(prefix, raw->items); });
}

int lex_getNextChar(lex_char_list list)
{
    auto* l = static_cast<CharList*>(list);
    if (!l || l->cursor >= l->items.size())
        return 0;
    return l->items[l->cursor++];
}

int lex_getNode(lex_handle handle, lex_node_list* outList, const char* prefix)
{
    if (!handle || !outList || !prefix)
        return 0;
    auto list = std::make_unique<NodeList>();
    NodeList* raw = list.get();
    *outList = list.release();
    return guarded(0, [&] { return rulesOf(handle)->getNodeDescriptor(prefix, raw->items); });
}

int lex_prefixFromNode(lex_handle handle, lex_node_list nodeList, int index, uint16_t* out, int capacity)
{
    auto* l = static_cast<NodeList*>(nodeList);
    if (!handle || !l || index < 0 || size_t(index) >= l->items.size() || !out || capacity < 1)
        return 0;
    return guarded(
        0, [&] { return rulesOf(handle)->getFollowingCharactersFromNode(l->items[size_t(index)], out, capacity); });
}

int lex_divide(lex_handle handle, lex_division_list* outList, const char* query)
{
    if (!handle || !outList || !query)
        return 0;
    auto list = std::make_unique<DivisionList>();
    DivisionList* raw = list.get();
    *outList = list.release();
    return guarded(0, [&] {
        const int n = rulesOf(handle)->divide(query, raw->items);
        raw->cursor = raw->items.size();
        return n;
    });
}

void lex_getNextDivision(lex_division_list list, char* dest)
{
    auto* l = static_cast<DivisionList*>(list);
    if (!dest)
        return;
    if (!l || l->cursor == 0) {
        dest[0] = 0;
        return;
    }
    const std::string& text = l->items[--l->cursor];
    std::memcpy(dest, text.c_str(), text.size() + 1);
}

// ---- Node walking ------------------------------------------------------------------------------

int lex_getFirstNode(lex_handle handle, NodePlusChar* out, int capacity)
{
    if (capacity < 1 || !out)
        return -1;
    out[0].descriptor = handle ? rulesOf(handle)->getFirstNode() : NodeDescriptor { ROOT_STATE, 0 };
    out[0].character = 0;
    return 1;
}

int lex_getNextNode(lex_handle handle, const NodePlusChar* node, uint16_t ch, NodePlusChar* out, int capacity)
{
    if (!handle || !node || !out || capacity < 1)
        return 0;
    return guarded(0, [&] { return rulesOf(handle)->nextCharExistFromNode(node->descriptor, out, capacity, ch); });
}

int lex_isLastNode(lex_handle, const NodePlusChar* node)
{
    if (!node)
        return 0;
    if (node->descriptor.state & NO_SUCCESSOR_BIT)
        return 1;
    return (node->descriptor.state & NODE_TERMINAL) ? 2 : 0;
}

int lex_dicoValue(lex_handle, const NodePlusChar* record) { return record ? record->character : 0; }

// ---- Leaves ------------------------------------------------------------------------------------

int lex_getLeafArray(lex_handle handle, const char* query, lex_leaf_list* outList)
{
    if (!handle || !query || !outList)
        return 0;
    auto list = std::make_unique<LeafList>();
    LeafList* raw = list.get();
    *outList = list.release();
    return guarded(0, [&] { return rulesOf(handle)->getFinalNodesArrayUTF8(query, raw->items); });
}

int lex_nbLeaves(lex_handle handle, const char* query)
{
    if (!handle || !query)
        return 0;
    return guarded(0, [&] { return rulesOf(handle)->nbLeavesUTF8(query); });
}

int lex_getIndexAttributeValue(lex_handle handle, lex_leaf_list leafList, int index, int attribute)
{
    auto* l = static_cast<LeafList*>(leafList);
    if (!handle || !l || index < 0 || size_t(index) >= l->items.size())
        return 0;
    return guarded(-1, [&] {
        return rulesOf(handle)->getIndexOfAttributeValueFromLeafDescriptor(l->items[size_t(index)], attribute);
    });
}

char* lex_getAttributeValue(lex_handle handle, lex_leaf_list leafList, int index, const char* attributeName)
{
    auto* l = static_cast<LeafList*>(leafList);
    if (!handle || !l || index < 0 || size_t(index) >= l->items.size() || !attributeName)
        return nullptr;
    return guarded<char*>(nullptr,
        [&] { return rulesOf(handle)->getAttributeValueFromLeafDescriptor(l->items[size_t(index)], attributeName); });
}

// ---- Reading and releasing results -------------------------------------------------------------

int lex_getNthWord(lex_word_list list, int index, uint16_t** out)
{
    auto* l = static_cast<WordList*>(list);
    if (!l || !out || index < 0 || size_t(index) >= l->items.size())
        return -1;
    const std::u16string& word = l->items[size_t(index)];
    auto* buffer = static_cast<uint16_t*>(malloc_with_hook(word.size() * 2 + 1));
    if (!buffer)
        return -1;
    std::memcpy(buffer, word.data(), word.size() * 2);
    *out = buffer;
    return int(word.size());
}

void lex_deleteList(lex_word_list list) { delete static_cast<WordList*>(list); }
void lex_deleteWordsDivided(lex_division_list list) { delete static_cast<DivisionList*>(list); }
void lex_deleteListNextChars(lex_char_list list) { delete static_cast<CharList*>(list); }
void lex_deleteLeaves(lex_leaf_list list) { delete static_cast<LeafList*>(list); }
void lex_deleteNodes(lex_node_list list) { delete static_cast<NodeList*>(list); }
void lex_deleteWord(uint16_t* p) { free_with_hook(p); }
void lex_deleteChar(char* p) { free_with_hook(p); }

} // extern "C"
