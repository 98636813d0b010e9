// Page finders of the passes that do not go through the linear decoders.
#pragma once

#include "scan.h"

namespace qbc {

// QR Code: every symbol in the zone entry's window becomes a kind-21 record of the entry.
void find_qr_codes(dtct_handle* ctx, ZoneEntry* entry);
// Parts of one structured-append sequence found together become one record, in position order.
void merge_structured_append(ZoneResultBlock* block);
// Patch marks: kind = the seven-bit pattern code, box, angle 90 (bars standing) or 0.
void find_patch_marks(dtct_handle* ctx, ZoneEntry* entry);

// The PDF417 symbol of a view (one symbol: the decoder reads the one whose bars cover the most
// area), read along the horizontal axis, then the vertical one until one axis reads it.
// Returns the number of axes tried (the decoder's attempts).
int scan_pdf417(find_ha_barcode_handle* handle, int pdf_slot, const BitView& view, bool horizontal,
                bool vertical, std::vector<LinearResult>& results);

// Postnet on a view: the digits (check digit removed as the slot says), orientation.
int read_postnet(find_ha_barcode_handle* handle, const BitView& view, int resolution, int reading_code,
                 std::string& text, int* orientation, int* box);

} // namespace qbc
