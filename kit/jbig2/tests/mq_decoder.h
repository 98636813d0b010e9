// An MQ decoder after T.800 Annex C / T.88 Annex E, and the T.88 Annex A integer procedures,
// used to read back what the encoder codes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace jbig2test {

class MqDecoder {
public:
    explicit MqDecoder(std::vector<uint8_t> data);
    int decode(uint8_t& context);
    // T.88 A.2; nullopt for the out-of-band value.
    std::optional<int32_t> decodeInt(std::vector<uint8_t>& contexts);
    uint32_t decodeIaid(std::vector<uint8_t>& contexts, uint32_t code_length);
    // Template 0 with the default adaptive pixels; one bit a pixel, row-major, 1 = black.
    std::vector<uint8_t> decodeGeneric(std::vector<uint8_t>& contexts, uint32_t width, uint32_t height);

private:
    void byteIn();
    std::vector<uint8_t> data_;
    size_t bp_ = 0;
    uint32_t c_ = 0, a_ = 0;
    int ct_ = 0;
    uint8_t byteAt(size_t i) const { return i < data_.size() ? data_[i] : 0xFF; }
};

} // namespace jbig2test
