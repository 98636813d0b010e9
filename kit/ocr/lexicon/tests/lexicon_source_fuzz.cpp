// Any bytes as lexicon sources: a word source, attribute definitions and regular expressions
// (the input's parts, split at 0x1E bytes). The readers must refuse them with their message or
// read them; what they compile must write and load back with every word found; and two of the
// parts merged as sources must merge or be refused.
#include "lex_merge.h"
#include "lex_rules.h"
#include "lex_writer.h"
#include "scratch_folder.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace DictionaryWriter;

namespace
{

constexpr uint8_t SEPARATOR = 0x1E;

std::vector<std::vector<uint8_t>> parts(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == SEPARATOR && out.size() < 4)
            out.emplace_back();
        else
            out.back().push_back(data[i]);
    }
    out.resize(4);
    return out;
}

void compileAndLoad(const std::vector<uint8_t>& source, const std::vector<uint8_t>* attributes,
    const std::vector<uint8_t>& regexes, bool sorted)
{
    try {
        Automaton automaton;
        std::unique_ptr<LeavesWriter> definitions;
        if (attributes) {
            SourceText text(*attributes);
            definitions = std::make_unique<LeavesWriter>(text);
        }
        SourceText regexText(regexes);
        RegexObjManager regexManager(regexText);
        SourceText text(source);
        CreateAutomaton compiler(sorted);
        compiler.trie_postorder(text, automaton.root(), definitions.get());
        DictionaryQuery::DictionaryRules::checkRules(compiler.getRulesArray());
        SaveDisk save("", false, false);
        save.saveRulesToApply(compiler.getRulesArray());
        save.saveRegularExpression(regexManager.regexes());
        if (definitions) {
            save.leafRows = compiler.leaves();
            save.saveLeavesDefinition(*definitions);
        }
        save.saveToDisk(automaton.root(), definitions != nullptr);
        const std::vector<uint8_t> payload = save.getBuffer();
        DictionaryQuery::DictionaryRules lexicon(payload.data(), uint32_t(payload.size()),
            definitions ? DictionaryQuery::DictionaryRules::DictionaryWithLeaves
                        : DictionaryQuery::DictionaryRules::DictionaryWithoutLeaves);
        std::vector<std::string> words;
        lexicon.buildSourceFileFromStructure(words);
        if (!definitions)
            for (const std::string& w : words)
                if (!lexicon.isWordExistNoRules(w.c_str()) && w.find('\0') == std::string::npos)
                    __builtin_trap(); // a compiled word that cannot be found
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const auto p = parts(data + 1, size - 1);
    compileAndLoad(p[0], nullptr, p[2], (mode & 1) != 0);
    compileAndLoad(p[0], &p[1], p[2], false);
    if (mode & 2) {
        // The merge reads and writes files: they live in a folder of this input's own.
        const ScratchFolder folder("quneocr-lexicon-fuzz");
        if (!folder.made())
            return 0;
        const auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
            const std::string path = (folder.path() / name).string();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
            return path;
        };
        const std::string a = put("a", p[1]), s1 = put("s1", p[0]), s2 = put("s2", p[3]);
        try {
            Commom::MergeLexicon::mergeLexiconLeaves(a, s1, s2, (folder.path() / "out").string());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
