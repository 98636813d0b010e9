#include "aes.h"

#include "base/basic_exception.h"

#include <array>
#include <cstring>

namespace common {

namespace {

// The FIPS-197 S-box computed from its definition (multiplicative inverse in GF(2^8), then
// the affine map), and its inverse.
struct Tables {
    std::array<uint8_t, 256> sbox{}, inverse{};
    Tables()
    {
        auto multiply = [](uint8_t a, uint8_t b) {
            uint8_t p = 0;
            for (int i = 0; i < 8; ++i) {
                if (b & 1)
                    p ^= a;
                const bool high = a & 0x80;
                a = uint8_t(a << 1);
                if (high)
                    a ^= 0x1B;
                b >>= 1;
            }
            return p;
        };
        for (int x = 0; x < 256; ++x) {
            uint8_t inv = 0;
            for (int y = 1; y < 256 && x; ++y)
                if (multiply(uint8_t(x), uint8_t(y)) == 1) {
                    inv = uint8_t(y);
                    break;
                }
            uint8_t s = inv;
            for (int r = 1; r <= 4; ++r)
                s ^= uint8_t((inv << r) | (inv >> (8 - r)));
            s ^= 0x63;
            sbox[size_t(x)] = s;
            inverse[s] = uint8_t(x);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

int getSBoxValue(unsigned char b) { return tables().sbox[b]; }

void KeyExpansion(AES_state* s)
{
    std::memcpy(s->round_keys, s->key, 16);
    const uint8_t* w3 = s->key + 12;
    uint8_t t[4] = {uint8_t(getSBoxValue(w3[1])), uint8_t(getSBoxValue(w3[2])), uint8_t(getSBoxValue(w3[3])),
                    uint8_t(getSBoxValue(w3[0]))};
    t[0] ^= 0x01;
    for (int i = 0; i < 16; ++i) {
        const uint8_t previous = i < 4 ? t[i] : s->round_keys[16 + i - 4];
        s->round_keys[16 + i] = uint8_t(s->round_keys[i] ^ previous);
    }
}

void add_round_key(uint8_t* block, const uint8_t* key)
{
    for (int i = 0; i < 16; ++i)
        block[i] ^= key[i];
}

void Cipher(AES_state* s)
{
    uint8_t* b = s->block;
    add_round_key(b, s->round_keys);
    for (int i = 0; i < 16; ++i)
        b[i] = tables().sbox[b[i]];
    uint8_t shifted[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            shifted[4 * c + r] = b[4 * ((c + r) % 4) + r];
    std::memcpy(b, shifted, 16);
    add_round_key(b, s->round_keys + 16);
}

void InvCipher(AES_state* s)
{
    uint8_t* b = s->block;
    add_round_key(b, s->round_keys + 16);
    uint8_t shifted[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            shifted[4 * ((c + r) % 4) + r] = b[4 * c + r];
    for (int i = 0; i < 16; ++i)
        b[i] = tables().inverse[shifted[i]];
    add_round_key(b, s->round_keys);
}

void check_cbc(uint32_t length, const uint8_t* key, const uint8_t* iv, const void* output, const void* input)
{
    if (!key || !iv)
        throw KitError("the cipher needs a key and an initialisation vector");
    if (length % 16 != 0)
        throw KitError("error in aes encryption datagram lenth must be multiple of 16");
    if (length && (!output || !input))
        throw KitError("the cipher needs input and output buffers");
}

// A state of its own whose round keys are those of `key`.
AES_state keyed(const uint8_t* key)
{
    AES_state s;
    s.key = key;
    KeyExpansion(&s);
    return s;
}

// One block through `round` (the cipher or its inverse); in place works.
void ecb(const uint8_t* input, const uint8_t* key, uint8_t* output, void (*round)(AES_state*))
{
    if (!input || !key || !output)
        throw KitError("the cipher needs a key, an input and an output block");
    AES_state s = keyed(key);
    std::memmove(output, input, 16);
    s.block = output;
    round(&s);
}

} // namespace

void init_AES(AES_state* state, const uint8_t* iv)
{
    *state = AES_state{};
    state->iv = iv;
}

void clear_AES(AES_state*) {}

void AES128_ECB_encrypt(const uint8_t* input, const uint8_t* key, uint8_t* output)
{
    ecb(input, key, output, Cipher);
}

void AES128_ECB_decrypt(const uint8_t* input, const uint8_t* key, uint8_t* output)
{
    ecb(input, key, output, InvCipher);
}

void AES128_CBC_encrypt_buffer(uint8_t* output, const uint8_t* input, uint32_t length, const uint8_t* key, uint8_t* iv)
{
    check_cbc(length, key, iv, output, input);
    if (length == 0)
        return;
    AES_state s = keyed(key);
    uint8_t chain[16];
    std::memcpy(chain, iv, 16);
    for (uint32_t offset = 0; offset < length; offset += 16) {
        // The block is chained in a buffer of its own: the caller's input stays as it was.
        uint8_t block[16];
        for (int i = 0; i < 16; ++i)
            block[i] = uint8_t(input[offset + uint32_t(i)] ^ chain[i]);
        s.block = block;
        Cipher(&s);
        std::memcpy(output + offset, block, 16);
        std::memcpy(chain, block, 16);
    }
    std::memcpy(iv, chain, 16);
}

void AES128_CBC_decrypt_buffer(uint8_t* output, const uint8_t* input, uint32_t length, const uint8_t* key, uint8_t* iv)
{
    check_cbc(length, key, iv, output, input);
    if (length == 0)
        return;
    AES_state s = keyed(key);
    uint8_t chain[16];
    std::memcpy(chain, iv, 16);
    for (uint32_t offset = 0; offset < length; offset += 16) {
        // The ciphertext block is kept before the output is written, so that in place works.
        uint8_t cipher[16], block[16];
        std::memcpy(cipher, input + offset, 16);
        std::memcpy(block, cipher, 16);
        s.block = block;
        InvCipher(&s);
        for (int i = 0; i < 16; ++i)
            output[offset + uint32_t(i)] = uint8_t(block[i] ^ chain[i]);
        std::memcpy(chain, cipher, 16);
    }
    std::memcpy(iv, chain, 16);
}

} // namespace common
