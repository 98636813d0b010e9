// Reads barcodes from pictures with the engine: one line per result
// ("<file>\t<decoder type>\t<text as UTF-8>\t<orientation>"), for the comparison scripts.
// A PBM page is handed over as its bits; any other picture (PGM, PNG, JPEG, TIFF; read by the
// kit's image files) is taken as grey and handed to the engine's grey entry point, or cut at a
// fixed level with -threshold.
// With -qrtext a QR Code text goes through the plug-ins' text detection with UTF-8 and
// Shift_JIS allowed, as a host that allows both shows it.
// Usage: qbc_read [-l log-folder] [-threshold LEVEL] [-qrtext] [-t type[,checksum[,strip]]]... picture...
// (QBC_LOG6=1 in the environment logs at level 6: sampled QR matrices too). The time spent
// reading (pictures loaded, engine calls) goes to stderr as "read-seconds N".
#include "utf8_append.h"
#include "image/image_file.h"
#include "qr_encoding.h"
#include "qunebarcode.h"
#include "tests/pbm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Out {
    const char* file;
    find_ha_barcode_handle* handle;
    bool qr_text;
    int count = 0;
};

constexpr int kQrType = 28;

std::u32string from_utf8(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// The QR text as the plug-ins hand it to a host: bytes read as UTF-8 or Shift_JIS when valid.
std::string host_qr_text(const std::string& utf8)
{
    const std::u32string cps = from_utf8(utf8);
    std::u16string units;
    for (char32_t c : cps)
        if (c > 0xFFFF)
            return utf8; // beyond 16 bits: the engine decoded it already
        else
            units.push_back(char16_t(c));
    std::u16string out(units.size() + 1, 0);
    CQRCodeEncodingDetection::ConvertQRCodeResult(units.data(), units.size(), out.data(), 1, 1);
    std::string text;
    for (char16_t u : out) {
        if (u == 0)
            break;
        append_utf8(text, u);
    }
    return text;
}

int32_t on_result(void* user, const void* text, int32_t length, int32_t slot, int32_t, int32_t, int32_t, int32_t,
                  int32_t orientation)
{
    auto* o = static_cast<Out*>(user);
    std::string t(static_cast<const char*>(text), size_t(length));
    const int type = find_ha_barcode_get_type(o->handle, slot);
    if (o->qr_text && type == kQrType)
        t = host_qr_text(t);
    for (char& c : t) // one line a result
        if (c == '\n' || c == '\t' || c == '\r')
            c = ' ';
    // Written with its length: a binary text may hold NUL bytes.
    std::printf("%s\t%d\t", o->file, type);
    std::fwrite(t.data(), 1, t.size(), stdout);
    std::printf("\t%d\n", orientation);
    o->count++;
    return 0;
}

struct Type {
    int type, checksum, strip;
};

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Type> types;
    std::vector<const char*> files;
    const char* log_dir = nullptr;
    int threshold = -1;
    bool qr_text = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-qrtext") == 0) {
            qr_text = true;
            continue;
        }
        if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            log_dir = argv[++i];
        } else if (std::strcmp(argv[i], "-threshold") == 0 && i + 1 < argc) {
            threshold = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            Type t{-1, -1, -1};
            if (std::sscanf(argv[++i], "%d,%d,%d", &t.type, &t.checksum, &t.strip) < 3)
                t.strip = t.checksum;
            types.push_back(t);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (types.empty())
        for (int t : {1, 2, 8, 9, 10, 13, 15, 16, 17, 18, 28}) // Code 39 as Full ASCII
            types.push_back({t, -1, -1});
    int failures = 0;
    double seconds = 0;
    for (const char* f : files) {
        const auto start = std::chrono::steady_clock::now();
        PbmImage img;
        std::vector<uint8_t> grey; // rows back to back
        int gw = 0, gh = 0;
        if (ends_with(f, ".pbm")) {
            if (!read_pbm(f, img)) {
                std::fprintf(stderr, "%s: not a readable PBM page\n", f);
                ++failures;
                continue;
            }
        } else {
            try {
                common::BasicImage picture = common::read_image(f);
                if (picture.type() == common::IMAGE_TYPE_RGB)
                    picture.from_color_to_grey(false);
                if (picture.type() != common::IMAGE_TYPE_GREY || picture.width() > 32767 || picture.height() > 32767)
                    throw std::string("not a grey or colour picture");
                gw = picture.width(), gh = picture.height();
                grey.resize(size_t(gw) * size_t(gh));
                for (int y = 0; y < gh; ++y)
                    std::memcpy(grey.data() + size_t(y) * size_t(gw), picture.get_nth_line(y), size_t(gw));
            } catch (...) {
                std::fprintf(stderr, "%s: not a readable picture\n", f);
                ++failures;
                continue;
            }
            if (threshold >= 0) { // the picture cut at one level, as a one-bit page
                img.width = gw, img.height = gh, img.stride = (gw + 7) / 8;
                img.bits.assign(size_t(img.stride) * size_t(img.height), 0);
                for (int y = 0; y < gh; ++y)
                    for (int x = 0; x < gw; ++x)
                        if (grey[size_t(y) * size_t(gw) + size_t(x)] < threshold)
                            img.bits[size_t(y) * size_t(img.stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                grey.clear();
            }
        }
        dtct_handle* ctx = dtct_initialize();
        find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
        for (size_t s = 0; s < types.size(); ++s) {
            find_ha_barcode_set_type(h, int(s), types[s].type);
            if (types[s].checksum >= 0)
                find_ha_barcode_set_checksum(h, int(s), types[s].checksum, types[s].strip);
            find_ha_barcode_set_orientation(h, int(s), 15);
        }
        if (!grey.empty())
            dtct_set_grey_image(ctx, grey.data(), gw, gh, gw, 300);
        else
            dtct_set_image(ctx, img.bits.data(), img.width, img.height, img.stride, 300);
        if (log_dir) { // the engine's trace of each page: DIR/<page name>.log
            const char* base = std::strrchr(f, '/');
            dtct_set_diagnostics_folder(ctx, log_dir);
            dtct_set_log_filename(ctx, (std::string(base ? base + 1 : f) + ".log").c_str());
            dtct_set_option(ctx, 5, getenv("QBC_LOG6") ? 6 : 5);
        }
        Out out{f, h, qr_text};
        dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
        dtct_set_handle_barcode_callback(ctx, &out);
        dtct_set_option(ctx, 37, 3);
        dtct_set_option(ctx, 40, 3);
        dtct_fbc_img_3(ctx, h, nullptr, nullptr);
        find_ha_barcode_handle_destroy(h);
        dtct_destroy_handle(ctx);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (out.count == 0)
            std::printf("%s\t-\t\t-\n", f);
    }
    std::fprintf(stderr, "read-seconds %.6f\n", seconds);
    return failures ? 1 : 0;
}
