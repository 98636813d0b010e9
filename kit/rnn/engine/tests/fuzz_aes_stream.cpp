// Feeds arbitrary bytes as an enciphered model file through the stream and the in-memory
// reader; anything but the delivered bytes or a common::KitError is a bug, and both readers
// must deliver the same bytes.
#include "aes_stream.h"
#include "scratch_folder.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string key = "fuzzing-key-0001", iv = "fuzzing-vector-1";
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> memory;
    bool memory_ok = true;
    try {
        memory = common::decipher_model_bytes(bytes, key, iv);
    } catch (const common::KitError&) {
        memory_ok = false;
    }
    static const ScratchFolder folder("fuzz-aes");
    const ScratchFile file(folder.path() / "model.bin", data, size);
    if (!folder.made() || !file.written())
        std::abort();
    const boost::filesystem::path path(file.path().string());
    std::vector<uint8_t> streamed;
    bool stream_ok = true;
    try {
        common::AES_ifstream in(path, key, iv);
        in.exceptions(std::ios::badbit);
        streamed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const common::KitError&) {
        stream_ok = false;
    } catch (const std::ios_base::failure&) {
        stream_ok = false; // the filter's refusal surfaces through the stream buffer
    }
    if (memory_ok && (!stream_ok || streamed != memory))
        std::abort();
    if (size == 0 && (!memory_ok || !memory.empty()))
        std::abort();
    return 0;
}
