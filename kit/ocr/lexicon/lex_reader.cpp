// Reading a compiled lexicon file: the identification number between asterisks, the marker,
// the storage header and the payload, stored partly or wholly deflated. Every count and length
// is checked against the file before it is used, and the inflated sizes against the stored
// payload length, so a truncated or corrupt file is refused with the format message.
#include "lex_data.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace DictionaryQuery
{

namespace
{

constexpr uint8_t MARKER[3] = { 0xEF, 0xBB, 0xBF };
constexpr uint32_t FORMAT_VERSION = 2;
constexpr size_t STORAGE_HEADER_BYTES = 13; // kind, version, payload length + 1, head length
constexpr uint8_t HEAD_DEFLATED = 0;
constexpr uint8_t BLANK = 0x20;
constexpr size_t MAX_FILE_BYTES = size_t(1) << 30;
const char* const OUT_OF_MEMORY = "BinaryFileReader : Out of memory - ";

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string notFit(const std::string& path)
{
    return "FileWriteBuffer : The file - " + path + " does not fit with the normal format.";
}

[[noreturn]] void fail(const std::string& text) { throw Commom::Exception(text); }

// Inflates one zlib stream into `out`, which is empty, never letting it grow past `limit` bytes.
// False for a stream that is damaged, cut short or longer than the limit. By libdeflate, in one
// call into a buffer of the largest size the stream can give (deflate expands at most 1032-fold):
// the lexicons inflated at every start took zlib three times as long.
bool inflateInto(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t limit)
{
    constexpr size_t LARGEST_EXPANSION = 1032;
    const size_t room = std::min(limit, size > (SIZE_MAX - 64) / LARGEST_EXPANSION ? limit : size * LARGEST_EXPANSION + 64);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!d)
        throw std::bad_alloc();
    out.resize(room);
    size_t used = 0, made = 0;
    // Bytes after the stream's end are left as zlib left them; a stream that would pass the room
    // is too long.
    const libdeflate_result r = libdeflate_zlib_decompress_ex(d.get(), in, size, out.data(), room, &used, &made);
    if (r != LIBDEFLATE_SUCCESS) {
        out.clear();
        return false;
    }
    out.resize(made);
    return true;
}

const uint8_t* findMarker(const uint8_t* image, size_t size)
{
    if (size < sizeof MARKER)
        return nullptr;
    for (size_t i = 0; i + sizeof MARKER <= size; ++i)
        if (std::memcmp(image + i, MARKER, sizeof MARKER) == 0)
            return image + i;
    return nullptr;
}

int32_t identification(const std::string& path, const uint8_t* image, size_t size)
{
    const auto* first = size ? static_cast<const uint8_t*>(std::memchr(image, '*', size)) : nullptr;
    const std::string tail = " Please re-create the lexicon with a correct version file.";
    if (!first)
        fail("FileWriteBuffer : The file - " + path
            + "does not fit with the normal format. An identification number is missing." + tail);
    const size_t from = size_t(first - image) + 1;
    const auto* second = static_cast<const uint8_t*>(std::memchr(image + from, '*', size - from));
    if (!second)
        fail("FileWriteBuffer : The file - " + path
            + " does not fit with the normal format. An identification number is missing." + tail);
    const int value = Commom::Utility::ConvertStringToInt(
        std::string(reinterpret_cast<const char*>(image + from), size_t(second - image) - from));
    if (value == -1)
        fail("FileWriteBuffer : The file - " + path
            + " does not fit with the normal format. The identification number does not fit with a number." + tail);
    return value;
}

} // namespace

std::unique_ptr<FILE, int (*)(FILE*)> openLexiconFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f)
        fail("BinaryFileReader : file not found - " + path);
    return f;
}

std::vector<uint8_t> readFileImage(FILE* file, const std::string& path)
{
    std::vector<uint8_t> image;
    try {
        // Room for the whole file at once where it tells its size: read into place, not grown
        // by copies of all read before (a lexicon is a megabyte and more).
        struct stat st {
        };
        if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
            && uint64_t(st.st_size) <= MAX_FILE_BYTES)
            image.reserve(size_t(st.st_size));
        uint8_t block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
            if (image.size() + n > MAX_FILE_BYTES)
                fail(notFit(path));
            image.insert(image.end(), block, block + n);
        }
    } catch (const std::bad_alloc&) {
        fail(OUT_OF_MEMORY);
    }
    if (std::ferror(file))
        fail(notFit(path));
    return image;
}

BinaryFileReader::BinaryFileReader(const std::string& path)
{
    const auto f = openLexiconFile(path);
    const std::vector<uint8_t> image = readFileImage(f.get(), path);
    *this = fromFileImage(path, image.data(), image.size());
}

BinaryFileReader::BinaryFileReader(const uint8_t* data, uint32_t length)
    : data_(data)
    , length_(length)
{
}

BinaryFileReader BinaryFileReader::fromFileImage(const std::string& path, const uint8_t* image, size_t size)
{
    const uint8_t* marker = findMarker(image, size);
    BinaryFileReader r;
    r.path_ = path;
    r.identifier = identification(path, image, size);
    if (!marker)
        fail(notFit(path));
    const uint8_t* header = marker + sizeof MARKER;
    const size_t after = size_t(image + size - header);
    if (after < STORAGE_HEADER_BYTES)
        fail(notFit(path));
    const uint8_t kind = header[0];
    if (le32(header + 1) != FORMAT_VERSION)
        fail("FileWriteBuffer : The file - " + path
            + " has been created with a different version of the library. \n          Please create a new lexicon "
              "with this library.");
    const uint32_t stored = le32(header + 5); // payload length + 1
    const uint32_t headLength = le32(header + 9);
    if (stored < 1 || stored - 1 > MAX_PAYLOAD_BYTES || headLength > after - STORAGE_HEADER_BYTES)
        fail(notFit(path));
    const size_t payloadLength = stored - 1;
    const uint8_t* head = header + STORAGE_HEADER_BYTES;
    const uint8_t* tail = head + headLength;
    const size_t tailLength = size_t(image + size - tail);
    try {
        std::vector<uint8_t> payload;
        if (kind == HEAD_DEFLATED) {
            if (!inflateInto(head, headLength, payload, payloadLength) || payload.size() + tailLength != payloadLength)
                fail(notFit(path));
            payload.insert(payload.end(), tail, tail + tailLength);
        } else {
            // The deflated payload's own head was deflated once more; its inflation is bounded
            // by the deflate stream's largest expansion of the payload.
            std::vector<uint8_t> joined;
            const size_t joinedLimit = payloadLength + payloadLength / 1000 * 5 + 1024;
            if (!inflateInto(head, headLength, joined, joinedLimit) || joined.size() + tailLength > joinedLimit)
                fail(notFit(path));
            joined.insert(joined.end(), tail, tail + tailLength);
            if (!inflateInto(joined.data(), joined.size(), payload, payloadLength) || payload.size() != payloadLength)
                fail(notFit(path));
        }
        r.owned_ = std::move(payload);
    } catch (const std::bad_alloc&) {
        fail(OUT_OF_MEMORY);
    }
    r.data_ = r.owned_.data();
    r.length_ = r.owned_.size();
    return r;
}

void BinaryFileReader::formatError() const { fail(notFit(path_)); }

const uint8_t* BinaryFileReader::take(uint32_t n)
{
    if (n > length_ - cursor_)
        formatError();
    const uint8_t* p = data_ + cursor_;
    cursor_ += n;
    return p;
}

uint32_t BinaryFileReader::readU32() { return le32(take(4)); }

std::string BinaryFileReader::readWord()
{
    const size_t start = cursor_;
    while (cursor_ < length_ && data_[cursor_] != 0 && data_[cursor_] != BLANK)
        ++cursor_;
    if (cursor_ >= length_)
        formatError(); // no terminator before the end of the payload
    std::string word(reinterpret_cast<const char*>(data_ + start), cursor_ - start);
    ++cursor_;
    return word;
}

std::string BinaryFileReader::readCounted()
{
    const uint32_t n = readU32();
    if (n >= remaining()) // the text and its blank
        formatError();
    std::string text(reinterpret_cast<const char*>(take(n)), n);
    take(1);
    return text;
}

} // namespace DictionaryQuery
