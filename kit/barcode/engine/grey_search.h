// The readers of a grey picture's busy regions: linear symbols from grey reading lines at any
// angle, QR Code in perspective, PDF417 from turned and binarized crops.
#pragma once

#include "grey.h"

#include <cstdint>
#include <vector>

namespace qbc {

// Every linear symbol the handle's slots read; lines off the axes only with `any_angle`.
void read_grey_linear(dtct_handle* ctx, find_ha_barcode_handle* handle, const GreyView& grey,
                      const std::vector<GreyRegion>& regions, bool any_angle, std::vector<LinearResult>& results);

struct GreyQrResult {
    std::vector<uint32_t> text;
    uint32_t append_word = 0; // as QrDecoded
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Every QR Code symbol of the regions.
void read_grey_qr(dtct_handle* ctx, const GreyView& grey, const std::vector<GreyRegion>& regions, std::vector<GreyQrResult>& results);

// PDF417 symbols of the regions read by the PDF417 slot; the number of decoder attempts.
int read_grey_pdf417(dtct_handle* ctx, find_ha_barcode_handle* handle, int pdf_slot, const GreyView& grey,
                     const std::vector<GreyRegion>& regions, std::vector<LinearResult>& results);

} // namespace qbc
