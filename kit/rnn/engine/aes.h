// A block cipher with the building blocks of AES-128 (S-box, SubBytes, ShiftRows,
// AddRoundKey, one key-expansion step) but a single round, in ECB and CBC modes, as the
// enciphered recurrent-network model files use it. It is no standard AES: the ten-round
// standard gives other bytes. Failures throw common::KitError.
#pragma once

#include <cstdint>

namespace common {

struct AES_state {
    uint8_t* block = nullptr;
    uint8_t round_keys[176] = {};
    const uint8_t* key = nullptr;
    const uint8_t* iv = nullptr;
};

void init_AES(AES_state* state, const uint8_t* iv);
void clear_AES(AES_state* state);

void AES128_ECB_encrypt(const uint8_t* input, const uint8_t* key, uint8_t* output);
void AES128_ECB_decrypt(const uint8_t* input, const uint8_t* key, uint8_t* output);

// `length` must be a multiple of 16. The input is left as it was (output may be the input,
// for both directions); on return `iv` holds the last ciphertext block, so a long message may
// go through in consecutive pieces.
void AES128_CBC_encrypt_buffer(uint8_t* output, const uint8_t* input, uint32_t length, const uint8_t* key,
                               uint8_t* iv);
void AES128_CBC_decrypt_buffer(uint8_t* output, const uint8_t* input, uint32_t length, const uint8_t* key,
                               uint8_t* iv);

} // namespace common
