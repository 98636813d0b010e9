#include "lex_sources.h"
#include "lex_records.h"
#include "lex_text.h"

#include <cstdio>
#include <memory>

namespace DictionaryWriter
{

namespace
{

bool blankOnly(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

} // namespace

std::vector<uint8_t> readSourceFile(const std::string& path, size_t limit)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        throw Commom::Exception("The file " + path + " doesn't exist");
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
        if (bytes.size() + n > limit)
            throw Commom::Exception("The file " + path + " is larger than " + std::to_string(limit)
                + " bytes, the most a lexicon source may hold.");
        bytes.insert(bytes.end(), block, block + n);
    }
    if (std::ferror(f.get()))
        throw Commom::Exception("The file " + path + " could not be read.");
    return bytes;
}

bool SourceText::readLine(std::string& line)
{
    line.clear();
    while (pos_ < bytes_.size()) {
        const uint8_t b = bytes_[pos_];
        if (b == 0)
            return false;
        ++pos_;
        if (b == '\r')
            continue;
        if (b == '\n')
            return true;
        line.push_back(char(b));
    }
    return false;
}

int SourceText::getLine(std::string& line)
{
    line.clear();
    int consumed = 0;
    while (pos_ < bytes_.size()) {
        const uint8_t b = bytes_[pos_];
        if (b == 0)
            return 0;
        ++pos_;
        ++consumed;
        if (b == '\r')
            continue;
        if (b == '\n')
            return consumed;
        line.push_back(char(b));
    }
    return consumed;
}

// ---- Attribute definitions ---------------------------------------------------------------------

int LeavesAttributesW::parseLeavesAttributesW(SourceText& file)
{
    const auto& bytes = file.bytes();
    size_t pos = file.position();
    while (pos < bytes.size() && bytes[pos] != '#')
        ++pos;
    if (pos >= bytes.size()) {
        file.seek(pos);
        return -1;
    }
    ++pos;
    name.clear();
    values.clear();
    while (pos < bytes.size() && bytes[pos] != ':') {
        if (bytes[pos] != ' ')
            name.push_back(char(bytes[pos]));
        ++pos;
    }
    if (pos < bytes.size())
        ++pos; // the colon
    std::string value;
    while (pos < bytes.size()) {
        const uint8_t b = bytes[pos++];
        if (b == ' ')
            continue;
        if (b == ',') {
            values.push_back(value);
            value.clear();
            continue;
        }
        if (b == '\n' || b == '\r' || b == 0) {
            values.push_back(value);
            break;
        }
        value.push_back(char(b));
    }
    file.seek(pos);
    return 0;
}

LeavesWriter::LeavesWriter(SourceText& file)
{
    LeavesAttributesW a;
    while (a.parseLeavesAttributesW(file) == 0)
        attributes_.push_back(a);
}

int LeavesWriter::findAttributeName(const std::string& name) const
{
    for (size_t i = attributes_.size(); i-- > 0;)
        if (attributes_[i].name == name)
            return int(i);
    return -1;
}

int LeavesWriter::findAttributeValue(const std::string& value, int attribute) const
{
    if (attribute < 0 || size_t(attribute) >= attributes_.size())
        return -1;
    const auto& values = attributes_[size_t(attribute)].values;
    for (size_t i = values.size(); i-- > 0;)
        if (values[i] == value)
            return int(i);
    return -1;
}

// ---- Leaf definition blocks --------------------------------------------------------------------

int LeavesStructure::ExtractFirstLeafInfo(SourceText& file)
{
    const size_t attributes = definitions_ ? definitions_->attributes().size() : 0;
    std::vector<int32_t> row = rows_.empty() ? std::vector<int32_t>(attributes, -1) : rows_.back();
    size_t blockEnd = file.position();
    std::string line;
    for (;;) {
        const int consumed = file.getLine(line);
        if (consumed == 0 && line.empty())
            break;
        if (blankOnly(line))
            continue;
        const size_t at = line.find_first_not_of(' ');
        if (line[at] != '#')
            break;
        blockEnd = file.position();
        // "#", colons and blanks, the name up to a blank, colons and blanks, the value.
        size_t p = at + 1;
        Commom::skipAny(line, p, ": ");
        const std::string name = Commom::takeUntil(line, p, " ");
        if (p >= line.size())
            continue; // the line ends inside the name
        Commom::skipAny(line, p, ": ");
        const std::string value = Commom::takeUntil(line, p, " ");
        const int a = definitions_ ? definitions_->findAttributeName(name) : -1;
        const int v = a < 0 || value.empty() ? -1 : definitions_->findAttributeValue(value, a);
        if (v >= 0)
            row[size_t(a)] = v;
    }
    file.seek(blockEnd);
    for (int32_t entry : row)
        if (entry == -1)
            return -1;
    rows_.push_back(std::move(row));
    return 0;
}

bool LeavesStructure::checkLastSetOfValues() const
{
    if (rows_.size() < 2)
        return true;
    for (size_t i = 0; i + 1 < rows_.size(); ++i)
        if (rows_[i] == rows_.back())
            return false;
    return true;
}

// ---- Regular expressions -----------------------------------------------------------------------

int RegexObj::setRegexObj(const std::string& e, const std::string& o, const std::string& idText)
{
    expression = e;
    output = o;
    const int value = Commom::Utility::ConvertStringToInt(idText);
    if (value == -1)
        return -1;
    if (value > 255 || value < 0)
        return -2;
    id = uint16_t(value);
    return 1;
}

RegexObjManager::RegexObjManager(SourceText& file)
{
    const char* const FORMAT = "The file which contain the regular expressions does not fit with right format.";
    std::string line;
    while (file.readLine(line)) {
        if (line.size() < 2)
            throw Commom::Exception(FORMAT);
        // The identifier after the last blank, the output text between the last two blanks.
        long last = long(line.size()) - 2;
        while (last >= 0 && line[size_t(last)] != ' ')
            --last;
        if (last < 2)
            throw Commom::Exception(FORMAT);
        long before = last - 2;
        while (before >= 0 && line[size_t(before)] != ' ')
            --before;
        if (before < 1)
            throw Commom::Exception(FORMAT);
        RegexObj r;
        if (r.setRegexObj(line.substr(0, size_t(before)), line.substr(size_t(before) + 1, size_t(last - before - 1)),
                line.substr(size_t(last) + 1))
            != 1)
            throw Commom::Exception("The id of a regular expression must be set to a value in [0, 255].");
        regexes_.push_back(std::move(r));
    }
}

} // namespace DictionaryWriter
