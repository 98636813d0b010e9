// rnncipher: enciphers a network description or weights file into the ".bin" form the
// recognizer reads, or deciphers one, with the key and vector of a key file (two lines of
// 16 characters: the key, then the vector). The kit's own models are stored unenciphered.
//
//   rnncipher --key-file FILE encipher|decipher IN OUT
//
// Exit status: 0 done, 1 failure (reported), 2 usage error.
#include "aes_stream.h"

#include <boost/filesystem/fstream.hpp>

#include <exception>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::vector<uint8_t> read_file(const std::string& path)
{
    boost::filesystem::ifstream in(path, std::ios::binary);
    if (!in)
        throw common::KitError("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    boost::filesystem::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw common::KitError("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[1]) != "--key-file") {
        std::cerr << "usage: rnncipher --key-file FILE encipher|decipher IN OUT\n";
        return 2;
    }
    const std::string mode = argv[3];
    if (mode != "encipher" && mode != "decipher") {
        std::cerr << "usage: rnncipher --key-file FILE encipher|decipher IN OUT\n";
        return 2;
    }
    try {
        const auto key = common::ModelCipherKey::from_file(argv[2]);
        const auto input = read_file(argv[4]);
        write_file(argv[5], mode == "encipher" ? common::encipher_model_bytes(input, key.key, key.iv)
                                               : common::decipher_model_bytes(input, key.key, key.iv));
    } catch (const std::exception& e) {
        std::cerr << "rnncipher: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
