#include "aes_stream.h"
#include "rnn_error.h"

#include "base/basic_exception.h"

#include <boost/filesystem/fstream.hpp>

namespace common {

namespace {

void check_key(const std::string& key, const std::string& iv)
{
    if (key.size() != 16)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "error, AES key must be 16 chars long");
    // A shorter vector would be read beyond its end.
    if (iv.size() != 16)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "error, AES initialisation vector must be 16 chars long");
}

} // namespace

ModelCipherKey ModelCipherKey::from_file(const boost::filesystem::path& path)
{
    boost::filesystem::ifstream in(path, std::ios::binary);
    if (!in)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "cannot read the model cipher key file " + path.string());
    ModelCipherKey k;
    std::getline(in, k.key);
    std::getline(in, k.iv);
    for (std::string* s : {&k.key, &k.iv})
        if (!s->empty() && s->back() == '\r')
            s->pop_back();
    if (!k.is_set())
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
            "the model cipher key file must hold a key and a vector of 16 characters each");
    return k;
}

std::vector<uint8_t> unescape_model_content(const std::vector<uint8_t>& plain)
{
    std::vector<uint8_t> out;
    for (size_t p = 0; p < plain.size();) {
        const uint8_t c = plain[p++];
        if (c == 0)
            continue;
        if (c == 1) {
            if (p >= plain.size())
                break;
            out.push_back(plain[p++]);
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> encipher_model_bytes(const std::vector<uint8_t>& content, const std::string& key,
                                          const std::string& iv)
{
    check_key(key, iv);
    std::vector<uint8_t> plain;
    plain.reserve(content.size() + content.size() / 8 + 16);
    for (uint8_t c : content) {
        if (c == 0 || c == 1)
            plain.push_back(1);
        plain.push_back(c);
    }
    plain.push_back(0);
    while (plain.size() % 16)
        plain.push_back(0);
    if (plain.size() > uint32_t(INT32_MAX))
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "an enciphered model file must be smaller than 2 GiB");
    std::vector<uint8_t> cipher(plain.size());
    std::vector<uint8_t> vector(iv.begin(), iv.end());
    AES128_CBC_encrypt_buffer(cipher.data(), plain.data(), uint32_t(plain.size()),
                              reinterpret_cast<const uint8_t*>(key.data()), vector.data());
    return cipher;
}

std::vector<uint8_t> decipher_model_bytes(const std::vector<uint8_t>& cipher, const std::string& key,
                                          const std::string& iv)
{
    check_key(key, iv);
    if (cipher.size() > uint32_t(INT32_MAX))
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "an enciphered model file must be smaller than 2 GiB");
    std::vector<uint8_t> plain(cipher.size());
    std::vector<uint8_t> vector(iv.begin(), iv.end());
    AES128_CBC_decrypt_buffer(plain.data(), cipher.data(), uint32_t(cipher.size()),
                              reinterpret_cast<const uint8_t*>(key.data()), vector.data());
    return unescape_model_content(plain);
}

aes_input_filter::aes_input_filter(const std::string& key_, const std::string& iv_) : key(key_), iv(iv_)
{
    check_key(key, iv);
}

int aes_input_filter::next()
{
    const int32_t n = int32_t(plain_bytes.size());
    if (position >= n)
        return EOF;
    uint8_t c = plain_bytes[size_t(position++)];
    while (c == 0 && position < n)
        c = plain_bytes[size_t(position++)];
    if (c == 0)
        return EOF;
    if (c == 1) {
        if (position < n)
            return plain_bytes[size_t(position++)];
        return EOF;
    }
    return c;
}

AES_ifstream::AES_ifstream(const boost::filesystem::path& path, const std::string& key, const std::string& iv)
{
    file.open(boost::iostreams::easy_file_source<char>(path, std::ios_base::in | std::ios_base::binary));
    push(aes_input_filter(key, iv));
    push(file);
}

AES_ifstream::~AES_ifstream() { reset(); }

} // namespace common
