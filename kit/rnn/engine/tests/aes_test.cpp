#include "aes_stream.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <iterator>
#include <random>

namespace
{

using Bytes = std::vector<uint8_t>;

const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";
const uint8_t* key_bytes() { return reinterpret_cast<const uint8_t*>(kKey.data()); }

Bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(gen());
    return b;
}

Bytes iv_bytes() { return Bytes(kIv.begin(), kIv.end()); }

TEST(OneRoundCipher, ZeroKeyZeroBlock)
{
    const Bytes zero(16, 0);
    Bytes out(16, 0xAA);
    common::AES128_ECB_encrypt(zero.data(), zero.data(), out.data());
    Bytes expected(16, 0);
    for (int i : { 0, 4, 8, 12 })
        expected[size_t(i)] = 0x01;
    EXPECT_EQ(out, expected);
    Bytes back(16, 0xAA);
    common::AES128_ECB_decrypt(out.data(), zero.data(), back.data());
    EXPECT_EQ(back, zero);
    // In place.
    common::AES128_ECB_encrypt(back.data(), zero.data(), back.data());
    EXPECT_EQ(back, expected);
}

TEST(OneRoundCipher, EcbRoundTripsAndDiffersFromTheInput)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Bytes block = random_bytes(16, seed), key = random_bytes(16, seed + 100);
        Bytes c(16), p(16);
        common::AES128_ECB_encrypt(block.data(), key.data(), c.data());
        common::AES128_ECB_decrypt(c.data(), key.data(), p.data());
        EXPECT_EQ(p, block);
        EXPECT_NE(c, block);
    }
}

TEST(OneRoundCipher, CbcChainsAndLeavesTheInput)
{
    const Bytes plain = random_bytes(48, 7);
    const Bytes kept = plain;
    Bytes cipher(48), iv = iv_bytes();
    common::AES128_CBC_encrypt_buffer(cipher.data(), plain.data(), 48, key_bytes(), iv.data());
    EXPECT_EQ(plain, kept) << "encryption must not change the caller's input";
    EXPECT_EQ(iv, Bytes(cipher.begin() + 32, cipher.end()));
    // Equal plaintext blocks give different ciphertext blocks under chaining.
    Bytes same(32, 0x42), same_cipher(32), iv2 = iv_bytes();
    common::AES128_CBC_encrypt_buffer(same_cipher.data(), same.data(), 32, key_bytes(), iv2.data());
    EXPECT_NE(Bytes(same_cipher.begin(), same_cipher.begin() + 16), Bytes(same_cipher.begin() + 16, same_cipher.end()));

    Bytes in_place = plain, iv3 = iv_bytes();
    common::AES128_CBC_encrypt_buffer(in_place.data(), in_place.data(), 48, key_bytes(), iv3.data());
    EXPECT_EQ(in_place, cipher);

    Bytes decrypted(48), div = iv_bytes();
    common::AES128_CBC_decrypt_buffer(decrypted.data(), cipher.data(), 48, key_bytes(), div.data());
    EXPECT_EQ(decrypted, plain);
    EXPECT_EQ(div, Bytes(cipher.begin() + 32, cipher.end()));

    Bytes in_place_plain = cipher, div2 = iv_bytes();
    common::AES128_CBC_decrypt_buffer(in_place_plain.data(), in_place_plain.data(), 48, key_bytes(), div2.data());
    EXPECT_EQ(in_place_plain, plain) << "decryption in place";

    Bytes pieces(48), div3 = iv_bytes();
    for (uint32_t off = 0; off < 48; off += 16)
        common::AES128_CBC_decrypt_buffer(pieces.data() + off, cipher.data() + off, 16, key_bytes(), div3.data());
    EXPECT_EQ(pieces, plain);
}

TEST(OneRoundCipher, LengthsThatAreNotWholeBlocksAreRefused)
{
    Bytes in = random_bytes(24, 3), out(24, 0x55), iv = iv_bytes();
    const Bytes in0 = in, out0 = out, iv0 = iv;
    for (auto* f : { &common::AES128_CBC_encrypt_buffer, &common::AES128_CBC_decrypt_buffer }) {
        try {
            f(out.data(), in.data(), 24, key_bytes(), iv.data());
            ADD_FAILURE() << "24 bytes accepted";
        } catch (const common::KitError& e) {
            EXPECT_STREQ(e.what(), "error in aes encryption datagram lenth must be multiple of 16");
        }
        EXPECT_EQ(in, in0);
        EXPECT_EQ(out, out0);
        EXPECT_EQ(iv, iv0);
        f(out.data(), in.data(), 0, key_bytes(), iv.data());
        EXPECT_EQ(iv, iv0);
        EXPECT_THROW(f(out.data(), in.data(), 16, nullptr, iv.data()), common::KitError);
    }
}

struct StreamFixture : ::testing::Test {
    boost::filesystem::path dir
        = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("aes-%%%%%%");
    StreamFixture() { boost::filesystem::create_directories(dir); }
    ~StreamFixture() override { boost::filesystem::remove_all(dir); }

    boost::filesystem::path write(const Bytes& bytes, const char* name = "model.bin")
    {
        boost::filesystem::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    }
    // The file whose deciphered content is `plain` (a whole number of blocks).
    boost::filesystem::path write_plain(const Bytes& plain)
    {
        Bytes cipher(plain.size()), iv = iv_bytes();
        common::AES128_CBC_encrypt_buffer(cipher.data(), plain.data(), uint32_t(plain.size()), key_bytes(), iv.data());
        return write(cipher);
    }
    static Bytes read_all(const boost::filesystem::path& path, const std::string& key = kKey)
    {
        common::AES_ifstream in(path, key, kIv);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

using EncipheredStream = StreamFixture;

TEST_F(EncipheredStream, DeliveredContentOfDecipheredBlocks)
{
    struct Case {
        Bytes plain;
        Bytes delivered;
    };
    auto block = [](Bytes head) {
        head.resize(16, 0);
        return head;
    };
    Bytes escape_last(16, 0);
    escape_last[14] = 0x41;
    escape_last[15] = 0x01;
    for (const Case& c : std::vector<Case> { { block({}), {} }, { block({ 0x41, 0x00, 0x42 }), { 0x41, 0x42 } },
             { block({ 0x01, 0x00, 0x01, 0x01, 0x43 }), { 0x00, 0x01, 0x43 } }, { escape_last, { 0x41 } } })
        EXPECT_EQ(read_all(write_plain(c.plain)), c.delivered);
}

TEST_F(EncipheredStream, ModelFilesRoundTripAndFailuresAreClear)
{
    const Bytes model = random_bytes(1000, 11); // holds 0x00 and 0x01 bytes
    const auto cipher = common::encipher_model_bytes(model, kKey, kIv);
    EXPECT_EQ(cipher.size() % 16, 0u);
    const auto path = write(cipher);
    EXPECT_EQ(read_all(path), model);
    EXPECT_EQ(common::decipher_model_bytes(cipher, kKey, kIv), model);
    EXPECT_NE(read_all(path, "0123456789abcdeX"), model); // wrong key: other bytes, no crash

    EXPECT_TRUE(read_all(write({}, "empty.bin")).empty());
    EXPECT_THROW(read_all(write(random_bytes(15, 2), "short.bin")), common::KitError);
    EXPECT_THROW(read_all(dir / "missing.bin"), common::KitError);
    for (const std::string key : { "0123456789abcde", "0123456789abcdefg" })
        EXPECT_THROW(common::AES_ifstream(path, key, kIv), common::KitError);
    EXPECT_THROW(common::AES_ifstream(path, kKey, "short"), common::KitError);
}

TEST_F(EncipheredStream, KeyIsASettingReadFromAFile)
{
    const auto good = write(Bytes(kKey.begin(), kKey.end()), "k");
    {
        boost::filesystem::ofstream out(dir / "key.txt", std::ios::binary);
        out << kKey << "\r\n" << kIv << "\n";
    }
    const auto k = common::ModelCipherKey::from_file(dir / "key.txt");
    EXPECT_TRUE(k.is_set());
    EXPECT_EQ(k.key, kKey);
    EXPECT_EQ(k.iv, kIv);
    EXPECT_FALSE(common::ModelCipherKey {}.is_set());
    EXPECT_THROW(common::ModelCipherKey::from_file(good), common::KitError); // no vector
    EXPECT_THROW(common::ModelCipherKey::from_file(dir / "none"), common::KitError);
}

} // namespace
