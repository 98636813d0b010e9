// Model documents with their network description and weights from untrusted bytes, through
// roviv_ engine creation and, when an engine comes out, one line read. Input: one flags byte
// (bit 0: the document is binary, ".bin", else XML; bit 1: the weights are read as text), the
// document's length (4 bytes, little end first) and bytes, the description's length and bytes,
// then the weights. The document names the two files; seeds name "f_net.prototxt" and
// "f.caffemodel" (or "f_weights.txt"). Any failure must come back as a status: a crash, an
// exit or a hang is a finding.
#include "roviv.h"
#include "scratch_folder.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

bool take(const uint8_t*& data, size_t& size, std::string& out)
{
    if (size < 4)
        return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(data[i]) << (8 * i);
    data += 4;
    size -= 4;
    if (n > size)
        return false;
    out.assign(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return true;
}

void write(const boost::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    std::string document, net;
    if (!take(data, size, document) || !take(data, size, net))
        return 0;
    const std::string weights(reinterpret_cast<const char*>(data), size);
    // The model's files, in a folder of this input's own.
    const ScratchFolder scratch("fuzz-rnn-engine");
    if (!scratch.made())
        return 0;
    const boost::filesystem::path folder(scratch.path().string());
    const std::string model = (folder / ((flags & 1) ? "f.bin" : "f.xml")).string();
    write(model, document);
    write(folder / "f_net.prototxt", net);
    write(folder / ((flags & 2) ? "f_weights.txt" : "f.caffemodel"), weights);

    const std::string path_text = folder.string();
    const char* paths[] = { path_text.c_str() };
    roviv_engine* engine = nullptr;
    const int status = roviv_create_engine(&engine, model.c_str(), paths, paths + 1, nullptr);
    if (!engine)
        return 0;
    if (status == 0) {
        // A 40 x 16 line with one dark bar: the engine must read or refuse it.
        std::vector<uint8_t> bits(5 * 16, 0);
        for (int y = 2; y < 14; ++y)
            bits[size_t(y) * 5 + 1] = 0xF0;
        roviv_ocr_result* result = roviv_create_ocr_result();
        roviv_read_one_line(
            engine, result, bits.data(), nullptr, 40, 16, 5, 300, 300, nullptr, nullptr, nullptr, 0, 100);
        roviv_delete_ocr_result(result);
        // The line's network output handed out in the sizes it reports, whatever the model.
        int labels = 0;
        std::vector<wchar_t> alphabet(512);
        const int count = roviv_get_line_activations(engine, nullptr, 0, &labels, alphabet.data(), int(alphabet.size()));
        if (count > 0) {
            std::vector<float> probs(static_cast<size_t>(count));
            (void)roviv_get_line_activations(engine, probs.data(), count, &labels, nullptr, 0);
        }
    } else {
        (void)roviv_get_last_error(engine);
    }
    roviv_close(engine);
    return 0;
}
