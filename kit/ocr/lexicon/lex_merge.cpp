#include "lex_merge.h"
#include "lex_records.h"
#include "lex_sources.h"
#include "lex_text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

namespace Commom
{

namespace
{

// The next line; at the end (or a NUL) false, with the stream back where the line began.
bool nextLine(std::istream& in, std::string& line, std::streampos& start)
{
    start = in.tellg();
    if (Utility::myGetLine(line, in) != 0)
        return true;
    in.clear();
    in.seekg(start);
    return false;
}

std::string readBounded(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        throw Exception("The file " + path + " doesn't exist");
    const auto bytes = DictionaryWriter::readSourceFile(path, DictionaryWriter::MAX_SOURCE_BYTES);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

void MergeLexicon::fillLeafDefinitionStructure(const std::string& attributesPath, AttributeDefinitions& out)
{
    const std::string text = readBounded(attributesPath);
    size_t p = 0;
    for (;;) {
        while (p < text.size() && text[p] != '#')
            ++p;
        if (p >= text.size())
            return;
        ++p;
        std::vector<std::string> attribute(1);
        while (p < text.size() && text[p] != ':') {
            if (text[p] != ' ')
                attribute[0].push_back(text[p]);
            ++p;
        }
        if (p >= text.size()) {
            out.push_back(std::move(attribute));
            return;
        }
        ++p; // the colon
        std::string value;
        bool ended = false;
        while (p < text.size()) {
            const char c = text[p++];
            if (c == ' ' || c == '\r')
                continue;
            if (c == ',') {
                attribute.push_back(value);
                value.clear();
                continue;
            }
            if (c == '\n') {
                attribute.push_back(value);
                ended = true;
                break;
            }
            value.push_back(c);
        }
        out.push_back(std::move(attribute));
        if (!ended)
            return;
    }
}

int MergeLexicon::findIndexAttribute(const AttributeDefinitions& definitions, const std::string& name)
{
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i][0] == name)
            return int(i);
    return -1;
}

int MergeLexicon::findIndexAttributeValue(
    const AttributeDefinitions& definitions, int attribute, const std::string& value)
{
    const auto& a = definitions[size_t(attribute)];
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i] == value)
            return int(i);
    return -1;
}

void MergeLexicon::checkCurrentSetOfAttributes(const std::vector<int32_t>& values)
{
    if (std::find(values.begin(), values.end(), -1) != values.end())
        throw Exception("Syntaw error : You must define all attributes defined in the attributes definition file");
}

int MergeLexicon::getIndexInMergedList(const std::vector<WordsList>& lists, const std::vector<int32_t>& values)
{
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].values.size() != values.size())
            throw Exception("Unrecovered error : Syntax error. ");
        if (lists[i].values == values)
            return int(i);
    }
    return -1;
}

void MergeLexicon::getRules(std::istream& in, std::vector<std::string>& rules, std::streampos& position)
{
    std::string line;
    in.seekg(position);
    std::streampos start;
    while (nextLine(in, line, start)) {
        if (line.empty())
            continue;
        if (line[0] != '$') {
            in.seekg(start);
            break;
        }
        size_t p = 0;
        while (p < line.size() && (line[p] == '$' || line[p] == ' '))
            ++p;
        const size_t end = line.find(' ', p);
        const std::string spec = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
        if (spec.empty())
            throw Exception("Syntax error in a rule definition. The line " + line + " is not correct");
        rules.push_back(spec);
    }
    position = in.tellg();
}

void MergeLexicon::parseEachSetOfDefinition(const std::string& sourcePath, std::istream& in,
    const AttributeDefinitions& definitions, std::vector<WordsList>& lists)
{
    std::vector<int32_t> values(definitions.size(), -1);
    std::string line;
    for (;;) {
        // Definition lines; the first other line is the block's first word line.
        bool readAny = false;
        std::streampos start;
        while (nextLine(in, line, start)) {
            readAny = true;
            if (line.empty())
                continue;
            if (line[0] != '#') {
                in.seekg(start);
                break;
            }
            size_t p = 1;
            skipAny(line, p, " ");
            const std::string name = takeUntil(line, p, " :");
            skipAny(line, p, ": ");
            const std::string value = takeUntil(line, p, " ");
            const int a = findIndexAttribute(definitions, name);
            if (a < 0)
                throw Exception("The attribute " + name + " does not exist in file " + sourcePath);
            const int v = findIndexAttributeValue(definitions, a, value);
            if (v < 0)
                throw Exception("The attribute value " + value + " does not exist in file " + sourcePath);
            values[size_t(a)] = v;
        }
        if (!readAny)
            return;
        checkCurrentSetOfAttributes(values);
        int index = getIndexInMergedList(lists, values);
        if (index < 0) {
            lists.emplace_back(values);
            index = int(lists.size()) - 1;
        }
        auto& words = lists[size_t(index)].words;
        while (nextLine(in, line, start)) {
            if (line.empty())
                continue;
            if (line[0] == '#') {
                in.seekg(start);
                break;
            }
            words.push_back(line);
        }
        std::sort(words.begin(), words.end());
        Utility::removeMultipleLetters_string_vector(words);
    }
}

void MergeLexicon::parseFile(const std::string& sourcePath, const AttributeDefinitions& definitions,
    std::vector<WordsList>& lists, std::vector<std::string>& rules)
{
    std::istringstream in(readBounded(sourcePath));
    std::string first;
    Utility::myGetLine(first, in);
    in.clear();
    std::streampos position = first.size() >= 3 && first.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    getRules(in, rules, position);
    in.seekg(position);
    parseEachSetOfDefinition(sourcePath, in, definitions, lists);
}

void MergeLexicon::printMergeFile(const std::string& outputPath, const AttributeDefinitions& definitions,
    const std::vector<WordsList>& lists, const std::vector<std::string>& rules)
{
    std::string text;
    for (const std::string& rule : rules)
        text += "$ " + rule + "\n";
    for (const WordsList& list : lists) {
        for (size_t a = 0; a < definitions.size(); ++a)
            text += "# " + definitions[a][0] + " : " + definitions[a][size_t(list.values[a])] + "\n";
        for (const std::string& w : list.words)
            text += w + "\n";
    }
    FILE* f = std::fopen(outputPath.c_str(), "wb");
    if (!f)
        throw Exception("Impossible to open this file : " + outputPath);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written)
        throw Exception("Impossible to write this file : " + outputPath);
}

void MergeLexicon::mergeLexiconLeaves(const std::string& attributesPath, const std::string& firstSourcePath,
    const std::string& secondSourcePath, const std::string& outputPath)
{
    AttributeDefinitions definitions;
    fillLeafDefinitionStructure(attributesPath, definitions);
    std::vector<WordsList> lists;
    std::vector<std::string> firstRules, secondRules;
    parseFile(firstSourcePath, definitions, lists, firstRules);
    parseFile(secondSourcePath, definitions, lists, secondRules);
    if (!sameRulesArray(firstRules, secondRules))
        throw Exception("You can not merge two files that don't apply the same rules in the same order");
    printMergeFile(outputPath, definitions, lists, firstRules);
}

} // namespace Commom
