#include "base/resource_check.h"

#include "base/crc32_fold512.h"
#include "base/mapped_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace common {

namespace {

constexpr const char* kHeading = "qune resource check 1";
constexpr size_t kMaxCheckFile = 4096;

// CRC-32 (the zip and PNG one) by libdeflate, which folds with carry-less multiplies: every
// resource is checked whole each time a program loads it, and zlib's took 2.5 ms a start on the
// Latin dictionary alone, libdeflate's 0.8. Where AVX-512 and its carry-less products run, four
// 512-bit registers fold what libdeflate's one 128-bit register at a time does, at twice its
// speed and more (the Latin dictionary and its decoded form are 32 MB).
uint32_t crc32_of(const uint8_t* data, size_t size) { return resource_crc32(data, size); }

} // namespace

bool crc32_fold512_runs()
{
    // The compiler's run-time check, not the math folder's detector: base sits below math.
    static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return runs;
}

std::string resource_check_path(const std::string& resource) { return resource + ".check"; }

std::string resource_check_text(const uint8_t* data, size_t size)
{
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32_of(data, size)));
    return std::string(kHeading) + "\nsize " + std::to_string(size) + "\ncrc32 " + crc + "\n";
}

uint32_t resource_crc32(const uint8_t* data, size_t size, uint32_t before)
{
    if (size >= kCrc32FoldLeast && crc32_fold512_runs())
        return crc32_fold512(before, data, size);
    return libdeflate_crc32(before, data, size);
}

namespace {

enum class CheckFile { Read, Missing, Damaged };

CheckFile parse_check_file(const std::string& resource, unsigned long long& expectedSize, std::string& crc,
                           std::string& problem)
{
    const std::string path = resource_check_path(resource);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = resource + " has no check file (" + path + "): it cannot be told whether it is damaged";
        return CheckFile::Missing;
    }
    std::string text(kMaxCheckFile + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::istringstream lines(text);
    std::string heading, sizeWord, crcWord;
    expectedSize = 0;
    std::getline(lines, heading);
    lines >> sizeWord >> expectedSize >> crcWord >> crc;
    if (text.size() > kMaxCheckFile || heading != kHeading || sizeWord != "size" || crcWord != "crc32" ||
        crc.size() != 8 || !lines || crc.find_first_not_of("0123456789abcdef") != std::string::npos) {
        problem = "the check file " + path + " of " + resource + " is damaged";
        return CheckFile::Damaged;
    }
    return CheckFile::Read;
}

} // namespace

ResourceCheck check_resource(const std::string& resource, const uint8_t* data, size_t size, std::string& problem)
{
    const std::string path = resource_check_path(resource);
    unsigned long long expectedSize = 0;
    std::string crc;
    switch (parse_check_file(resource, expectedSize, crc, problem)) {
    case CheckFile::Missing:
        return ResourceCheck::NoCheckFile;
    case CheckFile::Damaged:
        return ResourceCheck::Damaged;
    case CheckFile::Read:
        break;
    }
    if (expectedSize != size) {
        problem = resource + " is damaged: it holds " + std::to_string(size) + " bytes where " +
                  std::to_string(expectedSize) + " were written (a cut-off or changed copy)";
        return ResourceCheck::Damaged;
    }
    char actual[16];
    std::snprintf(actual, sizeof actual, "%08x", unsigned(crc32_of(data, size)));
    if (crc != actual) {
        problem = resource + " is damaged: its bytes differ from those that were written (its checksum is " + actual +
                  ", " + path + " says " + crc + ")";
        return ResourceCheck::Damaged;
    }
    problem.clear();
    return ResourceCheck::Matches;
}

ResourceCheck check_resource_file(const std::string& resource, std::string& problem)
{
    std::string unopened;
    const std::shared_ptr<const MappedFile> file = MappedFile::open(resource, unopened);
    if (file)
        return check_resource(resource, file->data(), file->size(), problem);
    std::ifstream in(resource, std::ios::binary | std::ios::ate);
    if (in && in.tellg() == 0) // an empty file maps to nothing, and is what its check file tells
        return check_resource(resource, nullptr, 0, problem);
    problem.clear();
    return ResourceCheck::NoCheckFile;
}

bool read_resource_check(const std::string& resource, uint64_t& size, uint32_t& crc, std::string& problem)
{
    unsigned long long expectedSize = 0;
    std::string text;
    if (parse_check_file(resource, expectedSize, text, problem) != CheckFile::Read)
        return false;
    size = uint64_t(expectedSize);
    crc = uint32_t(std::stoul(text, nullptr, 16));
    problem.clear();
    return true;
}

} // namespace common
