#include "lex_writer.h"
#include "lex_records.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>

namespace DictionaryWriter
{

namespace
{

constexpr uint8_t MARKER[3] = { 0xEF, 0xBB, 0xBF };
constexpr uint32_t FORMAT_VERSION = 2;
constexpr uint32_t NO_TARGET = 0xFFFFFFFE;
constexpr int32_t INDEX_NO_TARGET = -2;
constexpr uint8_t B1_TERMINAL = 0x80, B1_LAST = 0x40, B1_TARGET_HIGH = 0x3F;
constexpr uint32_t HEAD_FRACTION = 20; // the head block deflates a twentieth
constexpr uint32_t MAX_VALUE_INDEX = 0xFFFF;

std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    try {
        out.resize(compressBound(uLong(size)));
    } catch (const std::bad_alloc&) {
        throw Commom::Exception("BinaryFileWriter : Out of memory - ");
    }
    uLongf length = uLongf(out.size());
    if (compress(out.data(), &length, data, uLong(size)) != Z_OK)
        throw Commom::Exception("BinaryFileWriter : Out of memory - ");
    out.resize(length);
    return out;
}

void le32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

BinaryFileWriter& BinaryFileWriter::operator<<(const unsigned int& value)
{
    le32(buffer_, value);
    return *this;
}

BinaryFileWriter& BinaryFileWriter::operator<<(const char* text)
{
    buffer_.insert(buffer_.end(), text, text + std::strlen(text));
    buffer_.push_back(' ');
    return *this;
}

void BinaryFileWriter::finish()
{
    if (!writeFile_)
        return;
    size_t j = 0;
    while (j + 2 < buffer_.size() && std::memcmp(buffer_.data() + j, MARKER, 3) != 0)
        ++j;
    if (j + 3 >= buffer_.size())
        throw Commom::Exception("FileWriteBuffer : The file - " + path_ + "does not fit with the normal format.");
    const uint8_t* payload = buffer_.data() + j + 4;
    const size_t payloadLength = buffer_.size() - j - 4;
    std::vector<uint8_t> out(buffer_.begin(), buffer_.begin() + long(j) + 4); // header text, marker, kind
    le32(out, FORMAT_VERSION);
    le32(out, uint32_t(payloadLength + 1));
    if (compress_) {
        const std::vector<uint8_t> z = deflateBytes(payload, payloadLength);
        const size_t k = z.size() / HEAD_FRACTION;
        const std::vector<uint8_t> head = deflateBytes(z.data(), k);
        le32(out, uint32_t(head.size()));
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), z.begin() + long(k), z.end());
    } else {
        const size_t k = std::min(buffer_.size() / HEAD_FRACTION, payloadLength);
        const std::vector<uint8_t> head = deflateBytes(payload, k);
        le32(out, uint32_t(head.size()));
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), payload + k, payload + payloadLength);
    }
    // Written beside the target and renamed over it, so a failure leaves no half-written file.
    const std::string temporary = path_ + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        throw Commom::Exception("FileWriteBuffer : could not create file - " + path_);
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Commom::Exception("FileWriteBuffer : could not write file - " + path_);
    }
}

SaveDisk::SaveDisk(const std::string& path, bool compress, bool writeToFile)
    : writer_(std::make_unique<BinaryFileWriter>(compress, path, !path.empty() && writeToFile))
{
}

void SaveDisk::setZelkCopyright()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    const std::string year = std::to_string(local.tm_year + 1900);
    *writer_ << "Copyright"
             << "Zelk"
             << "SA." << year.c_str();
}

void SaveDisk::setInfosInFile(const std::string& infoPath)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(infoPath.c_str(), "r"), std::fclose);
    if (!f)
        throw Commom::Exception("FileWriteBuffer : could not read file - " + infoPath);
    std::vector<uint8_t> info;
    try {
        info = readSourceFile(infoPath, MAX_SOURCE_BYTES);
    } catch (const std::bad_alloc&) {
        throw Commom::Exception("Out of memory to load the file " + infoPath);
    }
    // The reader takes the first marker of the file and the number between its first two
    // asterisks: an information text without that number, or with the marker, would give a
    // lexicon that cannot be loaded.
    if (std::search(info.begin(), info.end(), MARKER, MARKER + 3) != info.end())
        throw Commom::Exception("The information file " + infoPath + " must not hold the bytes EF BB BF.");
    const auto first = std::find(info.begin(), info.end(), uint8_t('*'));
    const auto second = first == info.end() ? info.end() : std::find(first + 1, info.end(), uint8_t('*'));
    const bool digits = second != info.end() && second > first + 1
        && std::all_of(first + 1, second, [](uint8_t c) { return c >= '0' && c <= '9'; });
    if (!digits)
        throw Commom::Exception("The information file " + infoPath
            + " must carry the identification number between two asterisks, for example *1*.");
    writer_->append(info);
    for (uint8_t b : MARKER)
        writer_->put(b);
    writer_->put(writer_->compress() ? 1 : 0);
}

void SaveDisk::saveRulesToApply(const std::vector<std::string>& rules)
{
    *writer_ << static_cast<unsigned int>(rules.size());
    for (const std::string& rule : rules) {
        if (isStringContainSpaces(rule))
            throw Commom::Exception("Error : the rule " + rule + " doesn't exist. No rule contains spaces.");
        *writer_ << rule.c_str();
    }
}

void SaveDisk::saveRegularExpression(const std::vector<RegexObj>& regexes)
{
    *writer_ << static_cast<unsigned int>(regexes.size());
    for (const RegexObj& r : regexes) {
        *writer_ << static_cast<unsigned int>(r.expression.size());
        writer_->buffer().insert(writer_->buffer().end(), r.expression.begin(), r.expression.end());
        writer_->put(' ');
        *writer_ << static_cast<unsigned int>(r.output.size());
        *writer_ << r.output.c_str();
        *writer_ << static_cast<unsigned int>(r.id);
    }
}

void SaveDisk::saveLeavesDefinition(const LeavesWriter& definitions)
{
    *writer_ << static_cast<unsigned int>(definitions.attributes().size());
    for (const LeavesAttributesW& a : definitions.attributes()) {
        *writer_ << static_cast<unsigned int>(a.values.size());
        *writer_ << a.name.c_str();
        for (const std::string& v : a.values)
            *writer_ << v.c_str();
    }
    writer_->definitionsEnd = uint32_t(writer_->buffer().size());
}

void SaveDisk::save_one_transition(uint8_t label, int32_t target, bool terminal, bool last)
{
    const uint32_t t = target == INDEX_NO_TARGET ? NO_TARGET : uint32_t(target);
    writer_->put(label);
    writer_->put(uint8_t(((t >> 16) & B1_TARGET_HIGH) | (terminal ? B1_TERMINAL : 0) | (last ? B1_LAST : 0)));
    writer_->put(uint8_t(t >> 8));
    writer_->put(uint8_t(t));
}

void SaveDisk::save_one_leaf_transition(uint8_t low, uint8_t high, bool last)
{
    writer_->put(0);
    writer_->put(uint8_t(B1_TERMINAL | (last ? B1_LAST : 0)));
    writer_->put(high);
    writer_->put(low);
}

void SaveDisk::writeList(StateW* state, bool withLeaves, uint32_t& next, uint32_t& last)
{
    for (size_t i = 0; i < state->transitions.size(); ++i) {
        const Transition& t = state->transitions[i];
        StateW* target = t.target;
        if (target->index == -1) {
            if (target->transitions.empty()) {
                target->index = INDEX_NO_TARGET;
            } else {
                const uint32_t index = next + last;
                if (uint64_t(index) + target->transitions.size() > MAX_TRANSITIONS)
                    throw Commom::Exception("The lexicon is too large: its automaton needs more than "
                        + std::to_string(MAX_TRANSITIONS) + " transitions.");
                target->index = int32_t(index);
                last = index;
                next = uint32_t(target->transitions.size());
            }
        }
        const bool lastOfList = i + 1 == state->transitions.size();
        if (withLeaves && (t.flags & Transition::FINAL))
            save_one_leaf_transition(t.label, t.leafHigh, lastOfList);
        else
            save_one_transition(t.label, target->index, !withLeaves && (t.flags & Transition::FINAL), lastOfList);
    }
}

void SaveDisk::saveToDisk(StateW* root, bool withLeaves)
{
    writer_->countPosition = uint32_t(writer_->buffer().size());
    if (withLeaves)
        *writer_ << 0u;
    uint32_t next = uint32_t(root->transitions.size()), last = 0;
    if (next > MAX_TRANSITIONS)
        throw Commom::Exception("The lexicon is too large.");
    writeList(root, withLeaves, next, last);
    std::deque<StateW*> queue;
    for (const Transition& t : root->transitions)
        queue.push_back(t.target);
    while (!queue.empty()) {
        StateW* s = queue.front();
        queue.pop_front();
        if (s->visited || s->transitions.empty())
            continue;
        writeList(s, withLeaves, next, last);
        s->visited = true;
        for (const Transition& t : s->transitions)
            queue.push_back(t.target);
    }
    if (!withLeaves)
        return;
    auto& buffer = writer_->buffer();
    const uint32_t count = uint32_t(buffer.size()) - writer_->definitionsEnd;
    for (int i = 0; i < 4; ++i)
        buffer[writer_->countPosition + uint32_t(i)] = uint8_t(count >> (8 * i));
    if (!leafRows || leafRows->rows().empty())
        throw Commom::Exception("There is no leaves used in this dictionary. Please use dictionary version without "
                                "leaves.");
    const size_t columns = leafRows->rows().front().size();
    for (const auto& row : leafRows->rows())
        for (size_t c = 0; c < columns && c < row.size(); ++c) {
            if (uint32_t(row[c]) > MAX_VALUE_INDEX)
                throw Commom::Exception("An attribute has more than 65536 values: a lexicon can not index them.");
            writer_->put(uint8_t(row[c] >> 8));
            writer_->put(uint8_t(row[c]));
        }
}

} // namespace DictionaryWriter
