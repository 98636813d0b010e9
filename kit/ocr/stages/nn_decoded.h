// The decoded form of an OCR dictionary container: the state nn_init builds from a container
// (prototype records with their reliability planes, class tables, prototype trees with their
// decoded entries, word patterns, fixed-pitch bitmaps, topology), written once by the resource
// builder beside the container ("latin.ocr.decoded") and mapped read-only at load, its records,
// entries and steps used in place. Decoding latin.ocr took some 25 ms of every start.
//
// The form is this machine's memory layout (byte order and record sizes are in its head), made
// from one container (its size and CRC-32, as its check file gives them). Before any of it is
// used the reader checks the head, the file's size, its checksum, the source, and every count,
// size, offset and link the classifier will follow, and refuses the file in words otherwise;
// the loader then decodes the container as before.
#pragma once

#include "nn_dictionary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct nn_source_identity {
    uint64_t size = 0;
    uint32_t crc = 0;
};

// "<container>.decoded".
std::string nn_decoded_beside(const std::string& container);

// The decoded form of a container's state as nn_init left it. Throws common::KitError for a state
// that has no decoded form (a tree left undecoded).
std::vector<uint8_t> nn_decoded_write(const stt_nn& nn, const nn_source_identity& source);

// The state from a decoded form in memory (aligned to 8 bytes), made from `source`; `keep` holds
// the bytes for as long as the state uses them. Null with `problem` in words (naming `name`) for
// a file that is cut off, damaged, made elsewhere or from another container.
stt_nn* nn_decoded_read(const uint8_t* data, size_t size, std::shared_ptr<const void> keep,
                        const nn_source_identity& source, const std::string& name, std::string& problem);

// The same with the file mapped.
stt_nn* nn_decoded_open(const std::string& path, const nn_source_identity& source, std::string& problem);

// Where the checksum of a decoded form lies (it covers every byte past the head), for tools that
// damage a form on purpose and mend its checksum to reach the checks past it.
constexpr size_t NN_DECODED_CRC_AT = 56;
constexpr size_t NN_DECODED_HEAD = 64;
// Where the head keeps the source's size (8 bytes) and CRC-32 (4 bytes).
constexpr size_t NN_DECODED_SOURCE_AT = 40;
