// Engine context: options, image binding, log file and version texts.
#include "engine.h"
#include "fit.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>

namespace qbc {
namespace {

bool known_option(uint32_t id)
{
    return (id >= 1 && id <= 40) || id == 101 || id == 102 || id == 132 || id == 201;
}

bool pointer_option(uint32_t id)
{
    return id == 6 || id == 9 || id == 10 || id == 14 || id == 15 || id == 38 || id == 39;
}

void close_log(dtct_handle* ctx)
{
    if (ctx->log) {
        std::fclose(ctx->log);
        ctx->log = nullptr;
    }
}

// The log is written only inside the host's diagnostics folder, under the base name of
// the requested file: a caller-given path never reaches outside that folder.
int open_log(dtct_handle* ctx, const char* name)
{
    close_log(ctx);
    if (!name || !*name || ctx->diagnostics_folder.empty())
        return 0;
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
        return 0;
    std::string path = ctx->diagnostics_folder + "/" + base;
    ctx->log = std::fopen(path.c_str(), "w");
    if (ctx->log) {
        std::time_t now = std::time(nullptr);
        char buf[64];
        std::fprintf(ctx->log, "%s\n", ctime_r(&now, buf) ? buf : "");
    }
    return 0;
}

} // namespace

void log(dtct_handle* ctx, int level, const char* fmt, ...)
{
    if (!ctx || !ctx->log || ctx->options[5] < 5 || ctx->options[5] < level)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(ctx->log, fmt, ap);
    va_end(ap);
}

BitView page_view(const dtct_handle* ctx)
{
    BitView v;
    v.pixels = ctx->pixels;
    v.width = ctx->pixels ? ctx->width : 0;
    v.height = ctx->pixels ? ctx->height : 0;
    v.stride = ctx->line_bytes;
    return v;
}

// Option 28 is stored in the order given: the value's low seven bits.
int set_option(dtct_handle* ctx, uint32_t id, intptr_t value)
{
    if (!known_option(id))
        return kRefused;
    const int32_t v = int32_t(uint32_t(uintptr_t(value)));
    switch (id) {
    case 3:
    case 4:
        if (v <= 0)
            return kRefused;
        ctx->options[id] = v;
        return 0;
    case 6:
        return open_log(ctx, reinterpret_cast<const char*>(value));
    case 12:
        if (v < 0 || v > 3)
            return kRefused;
        ctx->transform_mode = v;
        ctx->options[12] = v;
        if (v == 1) {
            ctx->t = {1, 0, 0, 1, 1, 0, 0, 1, 0, 0};
        } else {
            ctx->t[0] = 1, ctx->t[1] = 0, ctx->t[2] = 1, ctx->t[3] = 0, ctx->t[4] = 0, ctx->t[5] = 0;
        }
        return 0;
    case 25:
        ctx->options[25] = v < 0 ? 2147483647 : v;
        return 0;
    case 28:
        ctx->options[28] = v & 0x7f;
        return 0;
    case 101:
    case 102:
    case 132: {
        const int64_t scaled = int64_t(v) * int64_t(ctx->options[3]) / 300;
        ctx->options[id == 101 ? 1 : id == 102 ? 2 : 32] = int32_t(scaled);
        return 0;
    }
    case 201:
        ctx->option201 = v & 1;
        return 0;
    default:
        ctx->options[id] = pointer_option(id) ? value : v;
        return 0;
    }
}

int get_option(dtct_handle* ctx, uint32_t id)
{
    if (!known_option(id) || id == 6 || id == 34 || id == 201)
        return kRefused;
    if (id == 101)
        id = 1;
    else if (id == 102)
        id = 2;
    else if (id == 132)
        id = 32;
    return int32_t(uint32_t(uintptr_t(ctx->options[id])));
}

intptr_t get_pointer_option(dtct_handle* ctx, uint32_t id)
{
    return id >= 1 && id <= 40 ? ctx->options[id] : 0;
}

} // namespace qbc

using namespace qbc;

extern "C" {

dtct_handle* dtct_initialize(void)
{
    try {
        auto* ctx = new dtct_handle;
        ctx->options[1] = 8;
        ctx->options[2] = 40;
        ctx->options[3] = 300;
        ctx->options[4] = 300;
        for (int i = 18; i <= 23; ++i)
            ctx->options[i] = 3;
        ctx->options[27] = 24;
        ctx->options[28] = 1;
        ctx->t[0] = 1;
        ctx->t[2] = 1;
        return ctx;
    } catch (...) {
        return nullptr;
    }
}

// Sizes beyond the 16-bit fields are refused rather than wrapped; so are sizes whose
// rows could not hold the width.
int32_t dtct_set_image(dtct_handle* ctx, const void* pixels, int32_t width, int32_t height, int32_t line_bytes,
                       int32_t resolution)
{
    if (!ctx)
        return 0;
    if (width < 0 || height < 0 || line_bytes < 0 || width > 32767 || height > 32767 || line_bytes > 32767 ||
        int64_t(line_bytes) * 8 < width || (!pixels && width > 0 && height > 0))
        return kRefused;
    if (ctx->owns_pixels)
        delete[] ctx->pixels;
    // Runs cached from the previous page would describe the wrong pixels.
    ctx->run_cache.clear();
    ctx->run_cache_built = false;
    ctx->pixels = static_cast<const uint8_t*>(pixels);
    ctx->width = int16_t(width);
    ctx->height = int16_t(height);
    ctx->line_bytes = int16_t(line_bytes);
    ctx->owns_pixels = 0;
    ctx->grey = nullptr;
    ctx->grey_stride = 0;
    ctx->resolution = uint32_t(resolution);
    return set_option(ctx, 4, resolution);
}

int32_t dtct_set_option(dtct_handle* ctx, uint32_t id, intptr_t value)
{
    if (!ctx)
        return kRefused;
    try {
        return set_option(ctx, id, value);
    } catch (...) {
        return kMemoryShort;
    }
}

int32_t dtct_get_option(dtct_handle* ctx, uint32_t id)
{
    return ctx ? get_option(ctx, id) : -2;
}

int32_t dtct_set_log_filename(dtct_handle* ctx, const char* name)
{
    if (!ctx)
        return 0;
    try {
        return set_option(ctx, 6, reinterpret_cast<intptr_t>(name));
    } catch (...) {
        return 0;
    }
}

int32_t dtct_set_diagnostics_folder(dtct_handle* ctx, const char* folder)
{
    if (!ctx)
        return kRefused;
    try {
        ctx->diagnostics_folder = folder ? folder : "";
        while (ctx->diagnostics_folder.size() > 1 && ctx->diagnostics_folder.back() == '/')
            ctx->diagnostics_folder.pop_back();
        return 0;
    } catch (...) {
        return kMemoryShort;
    }
}

int32_t dtct_set_barcode_callback(dtct_handle* ctx, void* callback)
{
    if (ctx)
        ctx->options[38] = reinterpret_cast<intptr_t>(callback);
    return 0;
}

int32_t dtct_set_handle_barcode_callback(dtct_handle* ctx, void* user)
{
    if (ctx)
        ctx->options[39] = reinterpret_cast<intptr_t>(user);
    return 0;
}

int32_t dtct_destroy_entries(dtct_handle* ctx)
{
    return ctx ? destroy_later_entries(ctx, 0) : 0;
}

void dtct_destroy_handle(void* handle)
{
    if (!handle)
        return;
    if (*static_cast<const uint32_t*>(handle) == kDataMatchKind) {
        data_match_destroy(static_cast<DataMatch*>(handle));
        return;
    }
    auto* ctx = static_cast<dtct_handle*>(handle);
    if (ctx->kind != kContextKind)
        return;
    destroy_later_entries(ctx, 0);
    if (ctx->log)
        std::fclose(ctx->log);
    if (ctx->owns_pixels)
        delete[] ctx->pixels;
    delete ctx;
}

const char* bcode_get_version_number(void)
{
    return "version of library: 15.3.44.8";
}

const char* bcode_get_branch_name(void)
{
    return "git branch: LTS_15.3.44.xx";
}

const char* bcode_get_sha(void)
{
    return "git sha: " QUNE_BARCODE_SOURCE_SHA;
}

} // extern "C"
