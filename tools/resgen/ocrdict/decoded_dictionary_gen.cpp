// Writes the decoded form of an OCR dictionary container beside it: the container loaded as the
// engine loads it, its state written for the engine to map at start instead of decoding it.
//
// usage: qune_decoded_dictionary_gen CONTAINER OUTPUT
#include "nn_decoded.h"
#include "vek_logger.h"

#include "base/resource_check.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* handle) { return std::fclose(static_cast<FILE*>(handle)); }
int read_file(void* handle, void* buffer, int count)
{
    return int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(handle)));
}

std::string g_errors;
int log_error(void*, int owner, int severity, int code, const char* text)
{
    g_errors += "owner " + std::to_string(owner) + " severity " + std::to_string(severity) + " code " +
                std::to_string(code) + ": " + (text ? text : "") + "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONTAINER OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
        std::vector<uint8_t> bytes(size_t(std::max<std::streamoff>(size, 0)));
        in.seekg(0);
        if (size <= 0 || !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        const nn_source_identity source{bytes.size(), common::resource_crc32(bytes.data(), bytes.size())};
        VekError error(std::make_shared<VekLogger_from_functor_5>(log_error, nullptr, 120, 0, 3));
        std::unique_ptr<stt_nn, int (*)(stt_nn*)> nn(nn_init(&error, argv[1], open_file, close_file, read_file), nn_exit);
        if (!nn) {
            std::fprintf(stderr, "%s does not load:\n%s", argv[1], g_errors.c_str());
            return 1;
        }
        std::vector<uint8_t> form = nn_decoded_write(*nn, source);
        // A form its own reader refuses is never written. The reader uses the bytes in place: they
        // are copied to memory aligned for it.
        std::vector<uint64_t> aligned((form.size() + 7) / 8);
        std::memcpy(aligned.data(), form.data(), form.size());
        std::string problem;
        std::unique_ptr<stt_nn, int (*)(stt_nn*)> back(
            nn_decoded_read(reinterpret_cast<const uint8_t*>(aligned.data()), form.size(), nullptr, source, argv[2],
                            problem),
            nn_exit);
        if (!back) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(form.data()), std::streamsize(form.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
