// A complete one-page PDF 1.4 file: the page as a 1-bit JBIG2Decode image whose symbol
// dictionary is a separate JBIG2Globals stream.
#include "jbig2_parts.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace {

uint32_t little32(const uint8_t* d) { return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24; }

// Offsets and lengths are written as unsigned 64-bit decimals: a 32-bit length above 2^31
// must never come out negative.
class PdfFile {
public:
    explicit PdfFile(std::FILE* f) : f_(f) {}

    void text(const char* s) { std::fputs(s, f_); }
    void number(const char* format, uint64_t v) { std::fprintf(f_, format, v); }
    void bytes(const uint8_t* p, uint32_t n)
    {
        if (n)
            std::fwrite(p, 1, n, f_);
    }
    void beginObject(int number)
    {
        offsets_[size_t(number)] = uint64_t(std::ftell(f_));
        std::fprintf(f_, "%d 0 obj\n", number);
    }
    void endObject() { text("endobj\n\n"); }
    uint64_t position() const { return uint64_t(std::ftell(f_)); }
    uint64_t offset(int number) const { return offsets_[size_t(number)]; }

private:
    std::FILE* f_;
    std::array<uint64_t, 9> offsets_{};
};

void writePdf(PdfFile& pdf, uint32_t width, uint32_t height, const uint8_t* global, uint32_t global_length,
              const uint8_t* page, uint32_t page_length)
{
    pdf.text("%PDF-1.4\n");

    pdf.beginObject(1);
    pdf.text("<< /Type /Catalog\n/Outlines 2 0 R\n/Pages 3 0 R\n>>\n");
    pdf.endObject();

    pdf.beginObject(2);
    pdf.text("<< /Count 0\n/Type /Outlines\n>>\n");
    pdf.endObject();

    pdf.beginObject(3);
    pdf.text("<< /Count 1\n/Kids [8 0 R]\n/Type /Pages\n>>\n");
    pdf.endObject();

    pdf.beginObject(4);
    pdf.number("<< /Length %" PRIu64 "\n", global_length);
    pdf.text(">>\nstream\n");
    pdf.bytes(global, global_length);
    pdf.text("\nendstream\n");
    pdf.endObject();

    pdf.beginObject(5);
    pdf.text("<< /DecodeParms << /JBIG2Globals 4 0 R >>\n/Subtype /Image\n/ColorSpace /DeviceGray\n");
    pdf.number("/Height %" PRIu64 "\n", height);
    pdf.text("/Filter /JBIG2Decode\n");
    pdf.number("/Width %" PRIu64 "\n", width);
    pdf.number("/Length %" PRIu64 "\n", page_length);
    pdf.text("/Type /XObject\n/BitsPerComponent 1\n>>\nstream\n");
    pdf.bytes(page, page_length);
    pdf.text("\nendstream\n");
    pdf.endObject();

    char content[80];
    const int content_length = std::snprintf(content, sizeof content, "q %" PRIu32 " 0 0 %" PRIu32 " 0 0 cm /Im1 Do Q\n",
                                             width, height);
    pdf.beginObject(6);
    pdf.number("<< /Length %" PRIu64 "\n", uint64_t(content_length - 1));
    pdf.text(">>\nstream\n");
    pdf.text(content);
    pdf.text("endstream\n");
    pdf.endObject();

    pdf.beginObject(7);
    pdf.text("<< /XObject << /Im1 5 0 R >>\n/ProcSet [/PDF /ImageB]\n>>\n");
    pdf.endObject();

    pdf.beginObject(8);
    pdf.text("<< /Parent 3 0 R\n/Type /Page\n/Contents 6 0 R\n/Resources 7 0 R\n");
    pdf.number("/MediaBox [ 0 0 %" PRIu64, width);
    pdf.number(" %" PRIu64 " ]\n", height);
    pdf.text(">>\n");
    pdf.endObject();

    const uint64_t xref = pdf.position();
    pdf.text("xref\n0 9\n0000000000 65535 f \n");
    for (int i = 1; i <= 8; ++i)
        pdf.number("%010" PRIu64 " 00000 n \n", pdf.offset(i));
    pdf.text("\ntrailer\n<< /Size 9\n/Root 1 0 R >>\nstartxref\n");
    pdf.number("%" PRIu64 "\n", xref);
    pdf.text("%%EOF\n");
}

} // namespace

extern "C" int32_t zelk_jbig2_enc_img_compress_bw_to_pdf(zelk_jbig2_enc* encoder, uint32_t height, uint32_t width,
                                                         uint32_t bytes_per_line, uint32_t resolution,
                                                         uint8_t black_is_one, const uint8_t* pixels,
                                                         const char* path)
{
    if (!encoder || encoder->compression_mode != 1)
        return ZELK_JBIG2_PDF_NEEDS_SYMBOL_MODE;
    if (!pixels)
        return ZELK_JBIG2_NO_MEMORY;
    const host_interface& host = encoder->host;
    zelk_jbig2_handle data = 0;
    uint32_t size = 0;
    const int32_t rc = encoder_encode_symbol_mode(&host, height, width, bytes_per_line, resolution, black_is_one,
                                                  pixels, 1, encoder->quality_factor, &data, &size,
                                                  &encoder->operations);
    if (rc) {
        if (data)
            host.free(host.user, data);
        return rc;
    }
    std::FILE* f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        host.free(host.user, data);
        return ZELK_JBIG2_CLASSIFIER_OR_FILE_FAILED;
    }
    const auto* bytes = static_cast<const uint8_t*>(host.lock(host.user, data));
    const uint32_t global_offset = little32(bytes + 2), global_length = little32(bytes + 6);
    const uint32_t page_offset = little32(bytes + 10), page_length = little32(bytes + 14);
    PdfFile pdf(f);
    writePdf(pdf, width, height, bytes + global_offset, global_length, bytes + page_offset, page_length);
    host.unlock(host.user, data);
    std::fclose(f);
    host.free(host.user, data);
    return ZELK_JBIG2_OK;
}
