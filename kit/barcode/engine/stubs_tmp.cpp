#include "finders.h"
namespace qbc {
void find_qr_codes(dtct_handle*, ZoneEntry* entry) { if (entry && entry->results) entry->results->used = 0; }
void find_qr_in_view(const BitView&, std::vector<QrSymbol>&, int) {}
void find_patch_marks(dtct_handle*, ZoneEntry* entry) { if (entry && entry->results) entry->results->used = 0; }
void scan_pdf417(find_ha_barcode_handle*, int, const BitView&, bool, bool, std::vector<LinearResult>&) {}
int read_postnet(find_ha_barcode_handle*, const BitView&, int, int, std::string&, int*, int*) { return -11; }
}
extern "C" {
int32_t find_ha_oriented_pdf417(find_ha_barcode_handle*, find_ha_idescr*, void*, int32_t, int32_t, int32_t*) { return -14; }
int32_t find_ha_oriented_postnet(find_ha_barcode_handle*, find_ha_idescr*, void*, int32_t, int32_t, int32_t*) { return -11; }
int32_t find_postnet(void*, const void*, int32_t, int32_t, int32_t, char*) { return -11; }
int32_t find_oriented_postnet(void*, const void*, int32_t, int32_t, int32_t, char*, int32_t) { return -11; }
}
