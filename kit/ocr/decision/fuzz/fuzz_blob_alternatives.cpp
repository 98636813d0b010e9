// A blob's alternatives as any bytes leave them: its text units, count and weights taken from
// the input, read, written into a fresh blob and read again. The reading stays inside the
// blob, and what is written back reads as the same list, less a last text the units cut short.
#include "dec_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

bool same(const DecBlobAlternative& a, const DecBlobAlternative& b)
{
    return a.text == b.text && a.ocr == b.ocr && a.lic == b.lic && a.typ == b.typ;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sblob b;
    const size_t fields[] = { sizeof b.alternatives, sizeof b.nb_alternatives, sizeof b.weight_ocr, sizeof b.weight_lic,
        sizeof b.weight_typ };
    void* targets[] = { b.alternatives, &b.nb_alternatives, b.weight_ocr, b.weight_lic, b.weight_typ };
    for (size_t k = 0; k < sizeof fields / sizeof fields[0]; ++k) {
        const size_t n = std::min(fields[k], size);
        std::memcpy(targets[k], data, n);
        data += n, size -= n;
    }
    const std::vector<DecBlobAlternative> read = vek_dec_blob_alternatives(b);
    if (int(read.size()) > BLOB_MAX_ALTERNATIVES)
        std::abort();
    sblob written;
    vek_dec_blob_write_alternatives(written, read);
    const std::vector<DecBlobAlternative> again = vek_dec_blob_alternatives(written);
    if (again.size() != written.nb_alternatives && !(again.size() == 1 && written.nb_alternatives == 0))
        std::abort();
    if (again.size() > read.size() || again.size() + 1 < read.size())
        std::abort();
    for (size_t k = 0; k < again.size(); ++k)
        if (!same(again[k], read[k]))
            std::abort();
    if (again.size() < read.size() && read.size() > 0) {
        // Only a last text that reached the end of the units without its terminator is left out.
        size_t units = 0;
        for (const DecBlobAlternative& a : read)
            units += a.text.size() + 1;
        if (units <= size_t(BLOB_ALTERNATIVE_UNITS))
            std::abort();
    }
    if (vek_dec_blob_text(written) != (again.empty() ? std::u16string() : again.front().text))
        std::abort();
    return 0;
}
