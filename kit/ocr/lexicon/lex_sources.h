// The source files a lexicon is compiled from: the word source (rule lines, words and, for a
// lexicon with leaves, leaf definition blocks), the attribute definitions and the regular
// expressions. Sources are read whole into memory, within fixed bounds, and parsed there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DictionaryWriter
{

// Bounds of what the compiler accepts (word lists can be large and hostile).
constexpr size_t MAX_SOURCE_BYTES = 64u << 20;
constexpr size_t MAX_WORD_BYTES = 256;

// Reads a whole source file, refusing one larger than `limit` with a clear message.
std::vector<uint8_t> readSourceFile(const std::string& path, size_t limit);

// A source in memory with a read position. Two line readers: the word loop's (a line without
// its line feed at the end is not a line) and the block reader's (it is).
class SourceText
{
public:
    explicit SourceText(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes))
    {
    }
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    bool atEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == 0; }
    // Carriage returns dropped, a line feed ends the line; false at a NUL or the end.
    bool readLine(std::string& line);
    // The same, but at the end the bytes read count as a line (the bytes consumed, 0 for none).
    int getLine(std::string& line);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

struct LeavesAttributesW {
    std::string name;
    std::vector<std::string> values;
    // Reads the next definition: 0, or -1 when the text holds no further "#".
    int parseLeavesAttributesW(SourceText& file);
};

class LeavesWriter
{
public:
    explicit LeavesWriter(SourceText& file);
    int findAttributeName(const std::string& name) const;
    int findAttributeValue(const std::string& value, int attribute) const;
    const std::vector<LeavesAttributesW>& attributes() const { return attributes_; }

private:
    std::vector<LeavesAttributesW> attributes_;
};

class LeavesStructure
{
public:
    explicit LeavesStructure(const LeavesWriter* definitions)
        : definitions_(definitions)
    {
    }
    // Reads one leaf definition block and appends its row: 0, or -1 when an entry stays unset.
    int ExtractFirstLeafInfo(SourceText& file);
    bool checkLastSetOfValues() const;
    const std::vector<std::vector<int32_t>>& rows() const { return rows_; }

private:
    std::vector<std::vector<int32_t>> rows_;
    const LeavesWriter* definitions_;
};

struct RegexObj {
    std::string expression;
    std::string output;
    uint16_t id = 0;
    int setRegexObj(const std::string& expression, const std::string& output, const std::string& idText);
};

class RegexObjManager
{
public:
    RegexObjManager() = default;
    explicit RegexObjManager(SourceText& file);
    const std::vector<RegexObj>& regexes() const { return regexes_; }

private:
    std::vector<RegexObj> regexes_;
};

} // namespace DictionaryWriter
