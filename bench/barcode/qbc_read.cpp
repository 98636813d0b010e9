// Reads barcodes from PBM pages with the engine: one line per result
// ("<file>\t<decoder type>\t<text as UTF-8>\t<orientation>"), for the comparison scripts.
// Usage: qbc_read [-l log-folder] [-t type[,checksum]]... page.pbm...  (QBC_LOG6=1 in the
// environment logs at level 6: sampled QR matrices too)
#include "qunebarcode.h"
#include "tests/pbm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Out {
    const char* file;
    find_ha_barcode_handle* handle;
    int count = 0;
};

int32_t on_result(void* user, const void* text, int32_t length, int32_t slot, int32_t, int32_t, int32_t, int32_t,
                  int32_t orientation)
{
    auto* o = static_cast<Out*>(user);
    std::printf("%s\t%d\t%.*s\t%d\n", o->file, find_ha_barcode_get_type(o->handle, slot), int(length),
                static_cast<const char*>(text), orientation);
    o->count++;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<int, int>> types;
    std::vector<const char*> files;
    const char* log_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            log_dir = argv[++i];
        } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            const char* spec = argv[++i];
            const char* comma = std::strchr(spec, ',');
            types.push_back({std::atoi(spec), comma ? std::atoi(comma + 1) : -1});
        } else {
            files.push_back(argv[i]);
        }
    }
    if (types.empty())
        for (int t : {1, 2, 8, 9, 10, 12, 15, 16, 17, 18, 28})
            types.push_back({t, -1});
    int failures = 0;
    for (const char* f : files) {
        PbmImage img;
        if (!read_pbm(f, img)) {
            std::fprintf(stderr, "%s: not a readable PBM page\n", f);
            ++failures;
            continue;
        }
        dtct_handle* ctx = dtct_initialize();
        find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(types.size()));
        for (size_t s = 0; s < types.size(); ++s) {
            find_ha_barcode_set_type(h, int(s), types[s].first);
            if (types[s].second >= 0)
                find_ha_barcode_set_checksum(h, int(s), types[s].second, types[s].second);
            find_ha_barcode_set_orientation(h, int(s), 15);
        }
        dtct_set_image(ctx, img.bits.data(), img.width, img.height, img.stride, 300);
        if (log_dir) { // the engine's trace of each page: DIR/<page name>.log
            const char* base = std::strrchr(f, '/');
            dtct_set_diagnostics_folder(ctx, log_dir);
            dtct_set_log_filename(ctx, (std::string(base ? base + 1 : f) + ".log").c_str());
            dtct_set_option(ctx, 5, getenv("QBC_LOG6") ? 6 : 5);
        }
        Out out{f, h};
        dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_result));
        dtct_set_handle_barcode_callback(ctx, &out);
        dtct_set_option(ctx, 37, 3);
        dtct_set_option(ctx, 40, 3);
        dtct_fbc_img_3(ctx, h, nullptr, nullptr);
        if (out.count == 0)
            std::printf("%s\t-\t\t-\n", f);
        find_ha_barcode_handle_destroy(h);
        dtct_destroy_handle(ctx);
    }
    return failures ? 1 : 0;
}
