// Raw USB descriptors of a document camera: device, one configuration with a video-control
// interface (header, camera terminal 1, processing unit 3, extension unit 4, output terminal)
// and a video-streaming interface.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> cameraDescriptors(uint16_t vendor, uint16_t product, uint16_t bcdDevice)
{
    std::vector<uint8_t> d = {
        // Device descriptor
        18, 1, 0x00, 0x02, 0xEF, 0x02, 0x01, 64, uint8_t(vendor), uint8_t(vendor >> 8), uint8_t(product),
        uint8_t(product >> 8), uint8_t(bcdDevice), uint8_t(bcdDevice >> 8), 1, 2, 0, 1,
        // Configuration descriptor (total length not checked by the parser)
        9, 2, 0, 0, 2, 1, 0, 0x80, 250,
        // Interface 0: video control
        9, 4, 0, 0, 1, 14, 1, 0, 0,
        // VC header
        13, 0x24, 1, 0x10, 0x01, 0x4D, 0x00, 0x80, 0x8D, 0x5B, 0x00, 1, 1,
        // Camera terminal, id 1
        18, 0x24, 2, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0x0A, 0x00, 0x00,
        // Processing unit, id 3
        11, 0x24, 5, 3, 1, 0, 0, 2, 0x7F, 0x15, 0,
        // Extension unit, id 4 (GUID, 1 control, 1 input pin)
        27, 0x24, 6, 4, 0x29, 0x1A, 0x1E, 0xA8, 0x72, 0xC6, 0x4B, 0x4E, 0x9F, 0x53, 0x86, 0x0B, 0xBD, 0x9E, 0x26,
        0x47, 1, 1, 3, 2, 0xFF, 0xFF, 0,
        // Output terminal, id 5
        9, 0x24, 3, 5, 0x01, 0x01, 0, 4, 0,
        // Interface 1: video streaming
        9, 4, 1, 0, 0, 14, 2, 0, 0,
    };
    return d;
}
