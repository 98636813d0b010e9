// The check file that rides beside every resource file the kit's builders make: "<file>.check",
// a few lines of text with the resource's size and CRC-32. The resource's own format is left as
// it is; the engine compares what it loads with the check file and names the file and what is
// wrong when they differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

std::string resource_check_path(const std::string& resource);

// The CRC-32 (zip's and PNG's) the check files carry; of bytes read in pieces, each piece's goes
// on from the CRC of those before it.
uint32_t resource_crc32(const uint8_t* data, size_t size, uint32_t before = 0);

// The check file's text for a resource of these bytes.
std::string resource_check_text(const uint8_t* data, size_t size);

enum class ResourceCheck {
    Matches,     // the check file describes these bytes
    NoCheckFile, // nothing to compare with
    Damaged,     // the bytes or the check file differ from what was built
};

// Compares the bytes loaded as `resource` with its check file. Unless they match, `problem`
// says in words what is wrong, naming the file.
ResourceCheck check_resource(const std::string& resource, const uint8_t* data, size_t size, std::string& problem);

// The same for the resource file as it lies on disk, mapped in place; a file that cannot be
// opened is left to its loader to tell (NoCheckFile).
ResourceCheck check_resource_file(const std::string& resource, std::string& problem);

// The size and CRC-32 that the check file of `resource` says were written: false, with
// `problem` in words, when there is no check file or it cannot be read as one.
bool read_resource_check(const std::string& resource, uint64_t& size, uint32_t& crc, std::string& problem);

} // namespace common
