// Symbol contents are outside input: any bytes, in both input forms and under every choice of
// allowed encodings, convert or raise the plug-ins' exception, and never read or write astray.
#include "engine_exception.h"
#include "qr_encoding.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t utf8 = data[0] & 1, sjis = (data[0] >> 1) & 1;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    std::vector<char16_t> out(n + 1, 0);
    try {
        CQRCodeEncodingDetection::ConvertQRCodeResult(bytes, n, out.data(), utf8, sjis);
    } catch (const CBarcodeEngineException&) {
    }
    std::vector<char16_t> units(bytes, bytes + n);
    units.push_back(0);
    try {
        CQRCodeEncodingDetection::ConvertQRCodeResult(units.data(), n, units.data(), utf8, sjis);
    } catch (const CBarcodeEngineException&) {
    }
    return 0;
}
