// Merging two word sources of a lexicon with leaves that share one attribute-definitions file
// into one source: words grouped by their complete set of attribute values, both sources
// applying the same rules in the same order.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace Commom
{

struct WordsList {
    std::vector<int32_t> values; // per attribute, the value's position (1 for the first)
    std::vector<std::string> words;
    explicit WordsList(const std::vector<int32_t>& v)
        : values(v)
    {
    }
};

// An attribute: its name, then its values in file order.
using AttributeDefinitions = std::vector<std::vector<std::string>>;

struct MergeLexicon {
    static void mergeLexiconLeaves(const std::string& attributesPath, const std::string& firstSourcePath,
        const std::string& secondSourcePath, const std::string& outputPath);
    static void fillLeafDefinitionStructure(const std::string& attributesPath, AttributeDefinitions& out);
    static void parseFile(const std::string& sourcePath, const AttributeDefinitions& definitions,
        std::vector<WordsList>& lists, std::vector<std::string>& rules);
    static void getRules(std::istream& in, std::vector<std::string>& rules, std::streampos& position);
    static void parseEachSetOfDefinition(const std::string& sourcePath, std::istream& in,
        const AttributeDefinitions& definitions, std::vector<WordsList>& lists);
    static int findIndexAttribute(const AttributeDefinitions& definitions, const std::string& name);
    static int findIndexAttributeValue(
        const AttributeDefinitions& definitions, int attribute, const std::string& value);
    static void checkCurrentSetOfAttributes(const std::vector<int32_t>& values);
    static int getIndexInMergedList(const std::vector<WordsList>& lists, const std::vector<int32_t>& values);
    static bool sameRulesArray(const std::vector<std::string>& a, const std::vector<std::string>& b) { return a == b; }
    static void printMergeFile(const std::string& outputPath, const AttributeDefinitions& definitions,
        const std::vector<WordsList>& lists, const std::vector<std::string>& rules);
};

} // namespace Commom
