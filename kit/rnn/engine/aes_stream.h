// Enciphered network descriptions and weights (names ending in ".bin"): the whole file is
// deciphered with the one-round cipher in CBC mode, then its escaped content delivered (0x01
// takes the next byte literally, other zero bytes are padding).
#pragma once

#include "aes.h"

#include "base/basic_exception.h"

#include "text/TextFileSource.h"

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/char_traits.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/operations.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace common {

// The key and initialisation vector of enciphered model files, 16 characters each. It is a
// setting with no value built in: without it enciphered files are refused.
struct ModelCipherKey {
    std::string key;
    std::string iv;
    bool is_set() const { return key.size() == 16 && iv.size() == 16; }
    // A file of two lines: the key, then the vector (a key on a command line would show).
    static ModelCipherKey from_file(const boost::filesystem::path& path);
};

// The delivered bytes of deciphered content (escapes resolved, padding dropped).
std::vector<uint8_t> unescape_model_content(const std::vector<uint8_t>& plain);
// Escapes 0x00 and 0x01, pads with zeros (at least one) to whole blocks and enciphers.
std::vector<uint8_t> encipher_model_bytes(const std::vector<uint8_t>& content, const std::string& key,
                                          const std::string& iv);
std::vector<uint8_t> decipher_model_bytes(const std::vector<uint8_t>& cipher, const std::string& key,
                                          const std::string& iv);

class aes_input_filter {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_filter_tag {};

    aes_input_filter(const std::string& key, const std::string& iv);

    template <class Source>
    int get(Source& source)
    {
        if (plain_bytes.empty()) {
            std::vector<uint8_t> cipher;
            for (;;) {
                const int c = boost::iostreams::get(source);
                if (c == EOF)
                    break;
                if (c == boost::iostreams::WOULD_BLOCK)
                    throw KitError("temporary blocage in AES stream not supported for now");
                cipher.push_back(uint8_t(c));
                if (cipher.size() > uint32_t(INT32_MAX))
                    throw KitError("an enciphered model file must be smaller than 2 GiB");
            }
            if (cipher.empty())
                return EOF;
            position = 0;
            plain_bytes.assign(cipher.size(), 0);
            std::vector<uint8_t> vector(iv.begin(), iv.end());
            AES128_CBC_decrypt_buffer(plain_bytes.data(), cipher.data(), uint32_t(cipher.size()),
                                      reinterpret_cast<const uint8_t*>(key.data()), vector.data());
        }
        return next();
    }

private:
    int next();

    std::string key;
    std::string iv;
    int32_t position = 0;
    std::vector<uint8_t> plain_bytes;
};

class AES_ifstream : public boost::iostreams::filtering_istream {
public:
    AES_ifstream(const boost::filesystem::path& path, const std::string& key, const std::string& iv);
    ~AES_ifstream() override;

private:
    TextFileStream file;
};

} // namespace common
