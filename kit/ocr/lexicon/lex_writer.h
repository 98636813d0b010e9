// The writer: a compiled automaton with its rules, regular expressions and (for a lexicon with
// leaves) attribute definitions and leaf rows, laid out in one growing buffer and stored as a
// lexicon file (head-deflated or fully deflated) or handed over as an in-memory payload.
#pragma once

#include "lex_compiler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DictionaryWriter
{

class BinaryFileWriter
{
public:
    BinaryFileWriter(bool compress, std::string path, bool writeFile)
        : compress_(compress)
        , path_(std::move(path))
        , writeFile_(writeFile)
    {
    }
    BinaryFileWriter& operator<<(const unsigned int& value);
    BinaryFileWriter& operator<<(const char* text); // the bytes and one blank
    void put(uint8_t byte) { buffer_.push_back(byte); }
    void append(const std::vector<uint8_t>& bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }
    std::vector<uint8_t>& buffer() { return buffer_; }
    bool compress() const { return compress_; }
    // Stores the buffer as a lexicon file when the writer has a path; a failure throws and
    // leaves no file behind.
    void finish();

    uint32_t countPosition = 0;
    uint32_t definitionsEnd = 0;

private:
    bool compress_;
    std::string path_;
    bool writeFile_;
    std::vector<uint8_t> buffer_;
};

class SaveDisk
{
public:
    // The most transitions the file format can address.
    static constexpr uint32_t MAX_TRANSITIONS = 1u << 21;

    SaveDisk(const std::string& path, bool compress, bool writeToFile);
    void setZelkCopyright();
    void setInfosInFile(const std::string& infoPath);
    void saveRulesToApply(const std::vector<std::string>& rules);
    void saveRegularExpression(const std::vector<RegexObj>& regexes);
    void saveLeavesDefinition(const LeavesWriter& definitions);
    void saveToDisk(StateW* root, bool withLeaves);
    const std::vector<uint8_t>& getBuffer() const { return writer_->buffer(); }
    static bool isStringContainSpaces(const std::string& text) { return text.find(' ') != std::string::npos; }
    // Stores the file (the lexicon interface calls it once everything is written).
    void finish() { writer_->finish(); }

    const LeavesStructure* leafRows = nullptr;

private:
    void save_one_transition(uint8_t label, int32_t target, bool terminal, bool last);
    void save_one_leaf_transition(uint8_t low, uint8_t high, bool last);
    void writeList(StateW* state, bool withLeaves, uint32_t& next, uint32_t& last);

    std::unique_ptr<BinaryFileWriter> writer_;
};

} // namespace DictionaryWriter
