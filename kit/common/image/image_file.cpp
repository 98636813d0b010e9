#include "image/image_file.h"
#include "base/basic_exception.h"

#include "alloc/alloc_hooks.h"
#include "base/resource_paths.h"
#include "base/system_dependent.h"
#include "image/tiff_library.h"

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>

#include <jpeglib.h>
#include <jerror.h>
#include <libdeflate.h>
#include <lodepng.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <memory>

namespace fs = boost::filesystem;

namespace common {

namespace {

std::atomic<int64_t> pixel_limit{int64_t(1) << 28};
std::atomic<int64_t> side_limit{INT32_MAX};

const char* const ERR_TRUNCATED = "error, image file is truncated";
const char* const ERR_TOO_LARGE = "error, image file declares a size that is negative or too large";

std::string path_text(const fs::path& path) { return path_to_utf8_string(path); }

// What a user can act on: the file, the size it declares and the most that is read.
[[noreturn]] void refuse_size(const fs::path& path, int64_t width, int64_t height)
{
    throw common::KitError(path_text(path) + ": the picture is " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, larger than can be read (at most " +
                           std::to_string(max_image_file_side()) + " pixels a side and " +
                           std::to_string(max_image_file_pixels()) + " pixels in all)");
}

// A file that ends before its picture does, told as such: a download or a copy broken off.
std::string cut_short_text(const fs::path& path)
{
    return path_text(path) + " is cut short: the file ends before its picture does";
}

// What is no picture file at all, refused before a reader is chosen: a folder, an empty file.
void refuse_what_is_no_picture(const fs::path& path)
{
    boost::system::error_code error;
    if (fs::is_directory(path, error))
        throw common::KitError(path_text(path) + " is a folder, not a picture");
    if (fs::is_regular_file(path, error) && fs::file_size(path, error) == 0 && !error)
        throw common::KitError(path_text(path) + " is empty: it holds no picture");
}

// Refuses sizes that are negative or beyond the reader limits before anything is allocated.
void check_size(const fs::path& path, int64_t width, int64_t height)
{
    if (width < 0 || height < 0)
        throw common::KitError(path_text(path) + ": " + ERR_TOO_LARGE);
    if (width > max_image_file_side() || height > max_image_file_side() ||
        (width && height > max_image_file_pixels() / width))
        refuse_size(path, width, height);
}

void ensure_parent(const fs::path& path)
{
    if (path.has_parent_path() && !fs::exists(path.parent_path()))
        boost::iostreams::recursive_create_dir(path.parent_path());
}

fs::path resolve_beside_executable(fs::path path)
{
    boost::system::error_code error;
    if (!fs::exists(path, error) || error)
        path = fs::absolute(path, system_dependent::get_exe_dir());
    return path;
}

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_or_throw(const fs::path& path, const char* mode, const std::string& failure)
{
    File f(system_dependent::open_file(path, mode));
    if (!f)
        throw common::KitError(failure + path_text(path));
    return f;
}

int64_t remaining_bytes(FILE* f)
{
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end - here;
}

struct TiffCloser {
    void operator()(TIFF* t) const
    {
        if (t)
            tiff_library().close(t);
    }
};

// A TIFF opened for reading, libtiff's own complaints kept out of the host's output (its verdict
// is what counts), or the reason it cannot be.
std::unique_ptr<TIFF, TiffCloser> open_quietly(const fs::path& path)
{
    const TiffLibrary& lib = tiff_library();
    lib.set_warning_handler(nullptr);
    lib.set_error_handler(nullptr);
    lib.set_warning_handler_ext(nullptr);
    lib.set_error_handler_ext(nullptr);
    std::unique_ptr<TIFF, TiffCloser> tiff(open_tiff(path, "r"));
    if (!tiff)
        throw common::KitError("Image: Could not open incoming tiff image " + path_text(path));
    return tiff;
}

} // namespace

int64_t max_image_file_pixels() { return pixel_limit.load(); }
void set_max_image_file_pixels(int64_t pixels) { pixel_limit.store(pixels); }
int64_t max_image_file_side() { return side_limit.load(); }
void set_max_image_file_side(int64_t pixels) { side_limit.store(pixels); }

// ---- by extension --------------------------------------------------------------------------

BasicImage read_image(const fs::path& path)
{
    BasicImage image;
    read_image(image, path);
    return image;
}

namespace {

// The file found (beside the program where it is not where it is named) and checked to be a
// picture file, and its extension in small letters.
fs::path picture_file(fs::path path, std::string& extension)
{
    path = resolve_beside_executable(path);
    boost::system::error_code error;
    if (!fs::exists(path, error))
        throw common::KitError("The file " + path_text(path) + " doesnt exist");
    refuse_what_is_no_picture(path);
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension)
        c = std::tolower(c, std::locale());
    return path;
}

bool is_tiff_extension(const std::string& extension) { return extension == ".tif" || extension == ".tiff"; }

} // namespace

void read_image(BasicImage& image, fs::path path)
{
    std::string extension;
    path = picture_file(path, extension);
    if (is_tiff_extension(extension))
        read_tiff(image, path);
    else if (extension == ".jpg" || extension == ".jpeg")
        read_jpeg(image, path);
    else if (extension == ".png")
        read_png(image, path);
    else if (extension == ".pgm")
        read_pgm(image, path);
    else
        throw common::KitError("Image : file " + path_text(path) + " has an unknown extension: \"" + extension +
                               "\" (pictures are read as .tif, .tiff, .jpg, .jpeg, .png or .pgm)");
}

int image_file_pages(const fs::path& given)
{
    std::string extension;
    const fs::path path = picture_file(given, extension);
    if (!is_tiff_extension(extension))
        return 1;
    const TiffLibrary& lib = tiff_library();
    std::unique_ptr<TIFF, TiffCloser> tiff = open_quietly(path);
    // libtiff follows the chain of directories and stops at a loop in it.
    return std::max(1, int(std::min<tdir_t>(lib.number_of_directories(tiff.get()), tdir_t(INT32_MAX))));
}

BasicImage read_image(const fs::path& given, int page)
{
    std::string extension;
    const fs::path path = picture_file(given, extension);
    if (page == 0 || !is_tiff_extension(extension)) {
        if (page != 0)
            throw common::KitError(path_text(path) + " holds one picture: there is no page " + std::to_string(page + 1));
        return read_image(path);
    }
    BasicImage image;
    read_tiff(image, path, page);
    return image;
}

void write_image(const Image& image, const fs::path& path) { write_image(BasicImage(image), path); }

void write_image(const BasicImage& image, const fs::path& path)
{
    const std::string e = path.extension().string();
    if (e == ".tif" || e == ".TIF" || e == ".tiff" || e == ".TIFF")
        write_tiff(image, path);
    else if (e == ".png" || e == ".PNG")
        write_png(image, path);
    else if (e == ".pbm" || e == ".PBM")
        write_pbm(image, path);
    else if (e == ".pgm" || e == ".PGM")
        write_pgm(image, path);
    else if (e == ".ppm" || e == ".PPM")
        write_ppm(image, path);
    else if (e == ".jpg" || e == ".JPG" || e == ".jpeg" || e == ".JPEG")
        throw common::KitError("error, jpg is not supported in writing mode, use ppm or png)");
    else
        throw common::KitError("error while writing image, extension is not supported");
}

// ---- TIFF ----------------------------------------------------------------------------------

TIFF* open_tiff(const fs::path& path, const std::string& mode)
{
    return tiff_library().open(path.c_str(), mode.c_str());
}

BasicImage read_tiff(const fs::path& path)
{
    BasicImage image;
    read_tiff(image, path);
    return image;
}

void copy_rgba_to_buffer(BasicImage& image, const uint32_t* raster, int height, int width)
{
    if (height <= 0 || width <= 0)
        return;
    unsigned char* out = image.image();
    for (int y = 0; y < height; ++y) {
        // The raster's first row is the picture's bottom row.
        const auto* src = reinterpret_cast<const unsigned char*>(raster + int64_t(height - 1 - y) * width);
        unsigned char* dst = out + int64_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // The raster's colours are multiplied by their alpha (libtiff does so for a picture
            // whose alpha is not): laid over white paper, what is transparent is the paper's.
            const int paper = 255 - src[4 * x + 3];
            dst[3 * x] = uint8_t(std::min(255, src[4 * x] + paper));
            dst[3 * x + 1] = uint8_t(std::min(255, src[4 * x + 1] + paper));
            dst[3 * x + 2] = uint8_t(std::min(255, src[4 * x + 2] + paper));
        }
    }
}

void read_tiff_default(BasicImage& image, const fs::path& path, TIFF* tiff, double x_res, double y_res)
{
    if (!tiff)
        return;
    const TiffLibrary& lib = tiff_library();
    uint32_t width = 0, height = 0;
    lib.get_field(tiff, TIFFTAG_IMAGEWIDTH, &width);
    lib.get_field(tiff, TIFFTAG_IMAGELENGTH, &height);
    check_size(path, width, height);
    const std::string no_memory =
        "Image: Could not allocate enough memory for the decompression of tif image " + path_text(path);
    image.delete_buffer();
    BasicImage rgb;
    try {
        rgb = BasicImage({ int(width), int(height) }, IMAGE_TYPE_RGB, int(x_res) & 0xFFFF, int(y_res) & 0xFFFF);
    } catch (const KitError&) {
        throw common::KitError(no_memory);
    }
    auto* raster = static_cast<uint32_t*>(malloc_with_hook(uint64_t(width) * height * 4 + 4));
    if (!raster)
        throw common::KitError(no_memory);
    // Stop on errors: a damaged file is refused instead of returned half decoded.
    int ok = lib.read_rgba_image(tiff, width, height, raster, 1);
    if (!ok) {
        free_with_hook(raster);
        throw common::KitError(path_text(path) + " cannot be decoded: its TIFF data is damaged or cut short");
    }
    copy_rgba_to_buffer(rgb, raster, int(height), int(width));
    free_with_hook(raster);
    image.swap(rgb);
}

void read_tiff(BasicImage& image, const fs::path& path) { read_tiff(image, path, 0); }

void read_tiff(BasicImage& image, const fs::path& path, int page)
{
    const TiffLibrary& lib = tiff_library();
    std::unique_ptr<TIFF, TiffCloser> tiff = open_quietly(path);
    TIFF* t = tiff.get();
    if (page < 0 || (page > 0 && !lib.set_directory(t, tdir_t(page))))
        throw common::KitError(path_text(path) + " has no page " + std::to_string(page + 1));
    uint16_t bits = 1, samples = 1, photometric = 0, unit = RESUNIT_INCH;
    lib.get_field_defaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    lib.get_field_defaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (!lib.get_field(t, TIFFTAG_PHOTOMETRIC, &photometric))
        throw common::KitError("Image: tif image " + path_text(path) + " has an undefined photometric interpretation");
    // 1-bit pages are read as their bits, the others through libtiff's colour interface, which
    // reads samples of 2 to 16 bits.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        throw common::KitError(path_text(path) + ": TIFF pictures of " + std::to_string(bits) +
                               " bits a sample are not read (1 to 16 bits are)");
    // Bilevel only for one 1-bit sample: other min-is-white/black layouts would give rows
    // that do not match the width. Deeper files all take the RGBA path.
    const bool bilevel = bits == 1 && photometric < 2;
    if (bilevel && samples != 1)
        throw common::KitError("error reading tiff image: samples per pixel not supported");

    lib.get_field_defaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    float xr = 0, yr = 0;
    bool has_x = lib.get_field(t, TIFFTAG_XRESOLUTION, &xr), has_y = lib.get_field(t, TIFFTAG_YRESOLUTION, &yr);
    if (has_x && !has_y)
        yr = xr;
    if (has_y && !has_x)
        xr = yr;
    double x_res = xr, y_res = yr;
    if (unit == RESUNIT_CENTIMETER) {
        x_res *= 2.54;
        y_res *= 2.54;
    }
    // Resolutions are kept modulo 65536; out-of-range floats are dropped to 0 first.
    auto whole = [](double v) { return v >= 0 && v < 2147483647.0 ? int64_t(v) : int64_t(0); };
    x_res = double(whole(x_res) & 0xFFFF);
    y_res = double(whole(y_res) & 0xFFFF);

    const tmsize_t strip_size = lib.strip_size(t);
    const uint32_t strips = lib.number_of_strips(t);
    uint32_t width = 0, height = 0;
    if (!lib.get_field(t, TIFFTAG_IMAGEWIDTH, &width))
        throw common::KitError("Image: tif image " + path_text(path) + " does not define its width");
    if (!lib.get_field(t, TIFFTAG_IMAGELENGTH, &height))
        throw common::KitError("Image: tif image " + path_text(path) + " does not define its height");
    check_size(path, width, height);

    if (!bilevel) {
        read_tiff_default(image, path, t, x_res, y_res);
        return;
    }
    if (lib.is_tiled(t))
        throw common::KitError("error reading tiff image: tiled black-and-white images not supported");
    const int64_t bits_per_row = int64_t(samples) * bits * width;
    const int64_t byte_width = (bits_per_row + 31) / 32 * 4;
    const int64_t file_row = (bits_per_row + 7) / 8;
    const int64_t needed = std::max(byte_width * height, int64_t(strip_size) * strips);
    const std::string no_memory =
        "Image: Could not allocate enough memory for the decompression of tif image " + path_text(path);
    if (strip_size < 0 || needed > 2 * byte_width * height + (int64_t(1) << 20))
        throw common::KitError(ERR_TOO_LARGE);
    image.delete_buffer();
    BasicImage holder;
    try {
        holder = BasicImage({ int(checked_buffer_size(1, needed)), 1 }, IMAGE_TYPE_GREY, 300, 300);
    } catch (const KitError&) {
        throw common::KitError(no_memory);
    }
    unsigned char* buf = holder.image();
    int64_t offset = 0;
    for (uint32_t s = 0; s < strips; ++s) {
        tmsize_t n = lib.read_encoded_strip(t, s, buf + offset, strip_size);
        if (n < 0)
            throw common::KitError(
                "Image: read error on input strip number " + std::to_string(s) + " on tiff image " + path_text(path));
        offset += n;
    }
    if (offset < file_row * height)
        throw common::KitError(cut_short_text(path));
    if (photometric == PHOTOMETRIC_MINISBLACK)
        for (int64_t i = 0; i < needed; ++i)
            buf[i] = uint8_t(~buf[i]);
    // libtiff itself hands the strips of a least-significant-bit-first file over in the usual
    // bit order, so the fill order needs no second reversal here.
    // Spread packed rows to padded rows, last row first so the move works in place.
    for (int64_t y = int64_t(height) - 1; y >= 0; --y) {
        std::memmove(buf + y * byte_width, buf + y * file_row, size_t(file_row));
        std::memset(buf + y * byte_width + file_row, 0, size_t(byte_width - file_row));
    }
    BasicImage result({ int(width), int(height) }, IMAGE_TYPE_BINARY, int(x_res), int(y_res));
    std::memcpy(result.image(), buf, size_t(result.buffer_size()));
    image.swap(result);
}

void write_tiff(const BasicImage& image, const fs::path& path)
{
    ensure_parent(path);
    const ImageType type = image.type();
    if (type != IMAGE_TYPE_BINARY && type != IMAGE_TYPE_GREY && type != IMAGE_TYPE_RGB)
        throw common::KitError("Unknown image type on image you want to save on " + path.string());
    std::unique_ptr<TIFF, TiffCloser> tiff(open_tiff(path, "w"));
    if (!tiff)
        throw common::KitError("Image: Could not open tiff image in write mode" + path_text(path));
    TIFF* t = tiff.get();
    const TiffLibrary& lib = tiff_library();
    const int w = image.width(), h = image.height();
    // Grey and RGB images are stored as 8-bit grey and RGB rather than as bit planes.
    const uint16_t bits = type == IMAGE_TYPE_BINARY ? 1 : 8;
    const uint16_t samples = type == IMAGE_TYPE_RGB ? 3 : 1;
    const uint16_t photometric = type == IMAGE_TYPE_BINARY ? PHOTOMETRIC_MINISWHITE
                                 : type == IMAGE_TYPE_GREY ? PHOTOMETRIC_MINISBLACK
                                                           : PHOTOMETRIC_RGB;
    lib.set_field(t, TIFFTAG_BITSPERSAMPLE, bits);
    lib.set_field(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    lib.set_field(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    lib.set_field(t, TIFFTAG_PHOTOMETRIC, photometric);
    lib.set_field(t, TIFFTAG_XRESOLUTION, float(image.x_resolution()));
    lib.set_field(t, TIFFTAG_YRESOLUTION, float(image.y_resolution()));
    lib.set_field(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    lib.set_field(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    lib.set_field(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    if (samples > 1)
        lib.set_field(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const int64_t row = type == IMAGE_TYPE_BINARY ? (int64_t(w) + 7) / 8 : int64_t(w) * samples;
    std::vector<unsigned char> strip(size_t(row * h));
    for (int y = 0; y < h; ++y)
        std::memcpy(strip.data() + y * row, image.get_nth_line(y), size_t(row));
    tmsize_t written = lib.write_encoded_strip(t, 0, strip.data(), tmsize_t(strip.size()));
    if (written != tmsize_t(strip.size()))
        throw common::KitError("Image: write error on tiff image (wrong written size) " + path_text(path));
    tiff.reset();
}

// ---- JPEG ----------------------------------------------------------------------------------

namespace {
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

// The library's message is the exception's, told once by whoever catches it: the library itself
// prints nothing.
void my_error_exit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->recovery, 1); }
void print_nothing(j_common_ptr) {}

// A premature end of data is a truncated file: refused instead of padded with grey.
void refuse_truncation(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        my_error_exit(info);
}
} // namespace

BasicImage read_jpeg(const fs::path& path)
{
    BasicImage image;
    read_jpeg(image, path);
    return image;
}

struct JpegOutput {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, components = 0, x_res = 0, y_res = 0;
    int orientation = 1; // the EXIF orientation, 1 to 8
};

namespace {

// The Orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment, 1 when there is none or the
// segment is malformed. Phones write upright pictures as turned pixels plus this tag.
int exif_orientation(const unsigned char* data, unsigned size)
{
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* t = data + 6;
    const uint64_t n = size - 6;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M'))
        return 1;
    auto u16 = [&](uint64_t at) { return little ? unsigned(t[at] | t[at + 1] << 8) : unsigned(t[at] << 8 | t[at + 1]); };
    auto u32 = [&](uint64_t at) {
        return little ? uint64_t(t[at]) | uint64_t(t[at + 1]) << 8 | uint64_t(t[at + 2]) << 16 | uint64_t(t[at + 3]) << 24
                      : uint64_t(t[at]) << 24 | uint64_t(t[at + 1]) << 16 | uint64_t(t[at + 2]) << 8 | uint64_t(t[at + 3]);
    };
    if (u16(2) != 42)
        return 1;
    const uint64_t ifd = u32(4);
    if (ifd + 2 > n)
        return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const uint64_t e = ifd + 2 + uint64_t(i) * 12;
        if (e + 12 > n)
            return 1;
        if (u16(e) == 0x0112 && u16(e + 2) == 3) {
            const unsigned v = u16(e + 8);
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
}

// The pixels as the picture is meant to be seen: `orientation` says how the stored rows lie.
void apply_orientation(const unsigned char* src, int w, int h, int c, int orientation, unsigned char* dst)
{
    const bool swap = orientation >= 5;
    const int W = swap ? h : w, H = swap ? w : h;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            default: break;
            }
            std::memcpy(dst + (int64_t(y) * W + x) * c, src + (int64_t(sy) * w + sx) * c, size_t(c));
        }
}

} // namespace

// Kept free of objects with destructors between setjmp and longjmp.
static bool decode_jpeg(jpeg_decompress_struct* info, JpegError* error, FILE* file, JpegOutput* out,
                        int64_t allowed_pixels)
{
    if (setjmp(error->recovery))
        return false;
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(info, TRUE);
    for (jpeg_saved_marker_ptr m = info->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && out->orientation == 1)
            out->orientation = exif_orientation(m->data, m->data_length);
    // Print shops' and scanners' CMYK (and YCCK) pictures: the library gives them as CMYK only,
    // which is made RGB row by row.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    if (cmyk)
        info->out_color_space = JCS_CMYK;
    else if (info->out_color_space != JCS_GRAYSCALE && info->out_color_space != JCS_RGB)
        info->out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(info);
    if (int64_t(info->output_width) * info->output_height > allowed_pixels ||
        int64_t(std::max(info->output_width, info->output_height)) > max_image_file_side()) {
        out->width = int(info->output_width);
        out->height = int(info->output_height);
        info->err->msg_code = JERR_IMAGE_TOO_BIG;
        my_error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    jpeg_start_decompress(info);
    const int w = int(info->output_width), h = int(info->output_height);
    const int read_components = info->output_components, c = cmyk ? 3 : read_components;
    // Adobe's files (nearly all CMYK ones) store the inks inverted: 255 is no ink.
    const bool inverted = info->saw_Adobe_marker;
    // Unit 0 gives only an aspect ratio, not a resolution; unit 2 is dots per centimetre.
    if (info->density_unit == 1 && info->X_density && info->Y_density) {
        out->x_res = info->X_density;
        out->y_res = info->Y_density;
    } else if (info->density_unit == 2 && info->X_density && info->Y_density) {
        out->x_res = int(info->X_density * 2.54 + 0.5);
        out->y_res = int(info->Y_density * 2.54 + 0.5);
    }
    out->pixels = static_cast<unsigned char*>(malloc_with_hook(uint64_t(w) * h * c + 1));
    if (!out->pixels)
        my_error_exit(reinterpret_cast<j_common_ptr>(info));
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                JDIMENSION(w * read_components), 1);
    for (int y = 0; y < h; ++y) {
        if (jpeg_read_scanlines(info, row, 1) != 1)
            my_error_exit(reinterpret_cast<j_common_ptr>(info));
        unsigned char* to = out->pixels + int64_t(y) * w * c;
        if (!cmyk) {
            std::memcpy(to, row[0], size_t(w) * c);
            continue;
        }
        // Each colour is what its ink and the black leave of white paper.
        for (int x = 0; x < w; ++x) {
            const unsigned char* ink = row[0] + 4 * x;
            const int k = inverted ? ink[3] : 255 - ink[3];
            for (int i = 0; i < 3; ++i)
                to[3 * x + i] = uint8_t(((inverted ? ink[i] : 255 - ink[i]) * k + 127) / 255);
        }
    }
    jpeg_finish_decompress(info);
    out->width = w;
    out->height = h;
    out->components = c;
    return true;
}

void read_jpeg(BasicImage& image, const fs::path& path)
{
    File file = open_or_throw(path, "rb", "Image: Could not open incoming jpeg image ");
    auto info = std::make_unique<jpeg_decompress_struct>();
    auto error = std::make_unique<JpegError>();
    std::memset(info.get(), 0, sizeof(jpeg_decompress_struct));
    info->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = my_error_exit;
    error->manager.output_message = print_nothing;
    error->manager.emit_message = refuse_truncation;
    JpegOutput out;
    out.x_res = image.x_resolution();
    out.y_res = image.y_resolution();
    image.delete_buffer();
    const bool ok = decode_jpeg(info.get(), error.get(), file.get(), &out, max_image_file_pixels());
    jpeg_destroy_decompress(info.get());
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(out.pixels, free_with_hook);
    if (!ok && error->manager.msg_code == JERR_IMAGE_TOO_BIG && out.width > 0)
        refuse_size(path, out.width, out.height);
    if (!ok && (error->manager.msg_code == JWRN_JPEG_EOF || error->manager.msg_code == JERR_INPUT_EMPTY))
        throw common::KitError(cut_short_text(path));
    if (!ok) {
        std::string message = "Image: Error occured while processing jpeg image " + path_text(path);
        const int code = error->manager.msg_code;
        if (error->manager.jpeg_message_table && code >= 0 && code <= error->manager.last_jpeg_message)
            message += std::string(" : ") + error->manager.jpeg_message_table[code] + " (error code : " +
                       std::to_string(code) + ").";
        throw common::KitError(message);
    }
    const bool turned = out.orientation >= 5;
    BasicImage decoded({ turned ? out.height : out.width, turned ? out.width : out.height },
                       out.components == 1 ? IMAGE_TYPE_GREY : IMAGE_TYPE_RGB, turned ? out.y_res : out.x_res,
                       turned ? out.x_res : out.y_res);
    if (out.orientation == 1 || uint64_t(decoded.buffer_size()) != uint64_t(out.width) * out.height * out.components)
        std::memcpy(decoded.image(), out.pixels, size_t(decoded.buffer_size()));
    else
        apply_orientation(out.pixels, out.width, out.height, out.components, out.orientation, decoded.image());
    image.swap(decoded);
}

// ---- PNG -----------------------------------------------------------------------------------

namespace {

// The picture data inflated by libdeflate in one call, about twice as fast as zlib's inflate
// and six times the PNG library's own inflater on a page; bounded by the settings' maximal size
// like the library's. The whole stream is inflated into room for that size, of which only what
// it fills is ever touched; without a bound the room doubles until the stream fits. Bytes after
// the stream's end are left unread, as zlib left them. The buffer is malloc'ed because the
// library frees it.
unsigned inflate_picture_data(unsigned char** out, size_t* outsize, const unsigned char* in, size_t insize,
                              const LodePNGDecompressSettings* settings)
{
    *out = nullptr;
    *outsize = 0;
    const size_t limit = settings->max_output_size;
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return 1;
    size_t capacity = limit ? limit : std::max<size_t>(insize * 4, 1 << 16);
    for (;;) {
        unsigned char* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(capacity, 1)));
        if (!buffer)
            return 1;
        size_t used = 0, made = 0;
        const libdeflate_result r =
            libdeflate_zlib_decompress_ex(inflater.get(), in, insize, buffer, capacity, &used, &made);
        if (r == LIBDEFLATE_SUCCESS) {
            unsigned char* fitted = static_cast<unsigned char*>(std::realloc(buffer, std::max<size_t>(made, 1)));
            *out = fitted ? fitted : buffer;
            *outsize = made;
            return 0;
        }
        std::free(buffer);
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || limit || capacity > SIZE_MAX / 2)
            return 1; // a damaged stream, or more data than the picture can hold
        capacity *= 2;
    }
}

} // namespace

BasicImage read_png(const fs::path& path)
{
    BasicImage image;
    read_png(image, path);
    return image;
}

namespace {

uint32_t big_endian_32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Whether a PNG file's chunks run past its end or stop before its end chunk: a file cut short,
// rather than one whose data is damaged.
bool png_cut_short(const std::vector<unsigned char>& file)
{
    constexpr size_t kSignature = 8, kChunkFrame = 12; // length, type and CRC around a chunk's data
    size_t at = kSignature;
    while (at + 8 <= file.size()) {
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0)
            return false;
        at += kChunkFrame + size_t(big_endian_32(file.data() + at));
    }
    return true;
}

// A pixel of `channels` bytes, the last its alpha, laid over white paper: what is transparent is
// the paper's (screenshots and exported figures draw their ink in the alpha alone).
// A PNG declares its resolution in pixels a metre.
constexpr double kPixelsPerMetreOfDpi = 39.370078;

uint8_t over_white(uint8_t value, uint8_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

} // namespace

void read_png(BasicImage& image, const fs::path& path)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    image.delete_buffer();
    std::vector<unsigned char> file;
    unsigned w = 0, h = 0;
    lodepng::State state;
    if (lodepng::load_file(file, path.string()) != 0)
        throw common::KitError(path_text(path) + " cannot be read");
    if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0)
        throw common::KitError(path_text(path) + " is no PNG picture: it does not begin as one");
    if (lodepng_inspect(&w, &h, &state, file.data(), file.size()) != 0)
        throw common::KitError(png_cut_short(file) ? cut_short_text(path)
                                                   : path_text(path) + " : PNG file seems to be corrupted.");
    check_size(path, w, h);
    const LodePNGColorType color = state.info_png.color.colortype;
    ImageType type;
    LodePNGColorType decoded_as;
    int channels;
    switch (color) {
    case LCT_GREY:
        type = IMAGE_TYPE_GREY, decoded_as = LCT_GREY, channels = 1;
        break;
    case LCT_RGB:
        type = IMAGE_TYPE_RGB, decoded_as = LCT_RGB, channels = 3;
        break;
    case LCT_PALETTE:
        // Decoded with its alpha and averaged: the library's own conversion refuses coloured palettes.
        type = IMAGE_TYPE_GREY, decoded_as = LCT_RGBA, channels = 4;
        break;
    case LCT_GREY_ALPHA:
        type = IMAGE_TYPE_GREY, decoded_as = LCT_GREY_ALPHA, channels = 2;
        break;
    case LCT_RGBA:
        type = IMAGE_TYPE_RGB, decoded_as = LCT_RGBA, channels = 4;
        break;
    default:
        throw common::KitError(path.string() + " : PNG file seems to be corrupted (wrong color type code)");
    }
    state.info_raw.colortype = decoded_as;
    state.info_raw.bitdepth = 8;
    // Bounds the inflated data, so a small file cannot expand without end.
    const size_t bpp_in = size_t(state.info_png.color.bitdepth) * lodepng_get_channels(&state.info_png.color);
    state.decoder.zlibsettings.max_output_size = size_t(h) * ((size_t(w) * bpp_in + 7) / 8 + 1) * 2 + 1024;
    state.decoder.zlibsettings.custom_zlib = inflate_picture_data;
    std::vector<unsigned char> raw;
    unsigned error = lodepng::decode(raw, w, h, state, file);
    if (error && png_cut_short(file))
        throw common::KitError(cut_short_text(path));
    if (error)
        throw common::KitError(path_text(path) + " : the PNG data is damaged (" + lodepng_error_text(error) + ")");
    if (raw.size() < size_t(w) * h * size_t(channels))
        throw common::KitError(cut_short_text(path));
    const int xr = state.info_png.phys_defined && state.info_png.phys_unit == 1
                       ? int(state.info_png.phys_x / kPixelsPerMetreOfDpi + 0.5)
                       : image.x_resolution();
    const int yr = state.info_png.phys_defined && state.info_png.phys_unit == 1
                       ? int(state.info_png.phys_y / kPixelsPerMetreOfDpi + 0.5)
                       : image.y_resolution();
    BasicImage result;
    try {
        result = BasicImage({ int(w), int(h) }, type, xr, yr);
    } catch (const KitError&) {
        throw common::KitError("Image: Could not allocate enough memory for reading png image " + path_text(path));
    }
    unsigned char* out = result.image();
    const size_t n = size_t(w) * h;
    if (channels == 1 || channels == 3) {
        std::memcpy(out, raw.data(), n * size_t(channels)); // the same layout
    } else {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* p = raw.data() + i * size_t(channels);
            const uint8_t alpha = p[channels - 1];
            if (color == LCT_PALETTE)
                out[i] = over_white(uint8_t((p[0] + p[1] + p[2]) / 3), alpha);
            else if (type == IMAGE_TYPE_GREY)
                out[i] = over_white(p[0], alpha);
            else
                for (int k = 0; k < 3; ++k)
                    out[3 * i + size_t(k)] = over_white(p[k], alpha);
        }
    }
    if (state.info_png.color.bitdepth == 1 && type == IMAGE_TYPE_GREY)
        result.from_grey_to_binary(128);
    image.swap(result);
}

void write_png(const BasicImage& image, const fs::path& path)
{
    ensure_parent(path);
    LodePNGColorType color;
    const BasicImage* source = &image;
    BasicImage grey;
    switch (image.type()) {
    case IMAGE_TYPE_BINARY:
        grey.create_grey_level_from_binary(image);
        source = &grey;
        color = LCT_GREY;
        break;
    case IMAGE_TYPE_GREY:
        color = LCT_GREY;
        break;
    case IMAGE_TYPE_RGB:
        color = LCT_RGB;
        break;
    default:
        throw common::KitError("Unknown image type on image you want to save on " + path.string());
    }
    unsigned error = lodepng::encode(path.string(), source->image(), unsigned(source->width()),
                                     unsigned(source->height()), color, 8);
    if (error)
        throw common::KitError(lodepng_error_text(error));
}

// ---- netpbm --------------------------------------------------------------------------------

BasicImage read_pgm(const fs::path& path)
{
    BasicImage image;
    read_pgm(image, path);
    return image;
}

void read_pgm(BasicImage& image, const fs::path& path)
{
    File file = open_or_throw(path, "rb", "error, could not open file ");
    FILE* f = file.get();
    const char* const cut_short = "Image Format Error. The PGM header ends before its size and maximum lines";
    if (std::fgetc(f) != 'P' || std::fgetc(f) != '5')
        throw common::KitError("Image Format Error. The file must begin with the magic tag P5");
    auto skip_line = [&] {
        int c;
        while ((c = std::fgetc(f)) != '\n')
            if (c == EOF)
                throw common::KitError(cut_short);
    };
    skip_line();
    int c;
    while ((c = std::fgetc(f)) == '#')
        skip_line();
    auto collect = [&](int first, char end) {
        std::string text;
        for (int k = first; k != end; k = std::fgetc(f)) {
            if (k == EOF)
                throw common::KitError(cut_short);
            if (text.size() > 32)
                throw common::KitError(ERR_TOO_LARGE);
            text += char(k);
        }
        return text;
    };
    const int width = boost::lexical_cast<int>(collect(c, ' '));
    const int height = boost::lexical_cast<int>(collect(std::fgetc(f), '\n'));
    check_size(path, width, height);
    if (int64_t(width) * height > remaining_bytes(f))
        throw common::KitError(cut_short_text(path));
    image.reset({ width, height }, IMAGE_TYPE_GREY, 300, 300);
    if (collect(std::fgetc(f), '\n') != "255")
        throw common::KitError("We only manages Grey_levels images with each pixel encoded on one byte.");
    const size_t n = size_t(width) * size_t(height);
    if (std::fread(image.image(), 1, n, f) != n)
        throw common::KitError(cut_short_text(path));
}

namespace {
std::ofstream open_sink(const fs::path& path)
{
    ensure_parent(path);
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("creation of easy_file_sink failed for file: " + path_text(path));
    return out;
}
} // namespace

void write_pbm(const BasicImage& image, const fs::path& path)
{
    std::ofstream out = open_sink(path);
    const int w = image.width(), h = image.height();
    out << "P1\n#creator Z.E.L.K.\n" << w << ' ' << h << '\n';
    std::string line;
    for (int y = 0; y < h; ++y) {
        line.clear();
        for (int x = 0; x < w; ++x) {
            line += image.get_pixel(x, y) ? '1' : '0';
            if ((x + 1) % 70 == 0)
                line += '\n';
        }
        if (w % 70 != 0)
            line += '\n';
        out << line;
    }
}

void write_pgm(const BasicImage& image, const fs::path& path)
{
    // Other types are converted, so the data never reads past the buffer.
    BasicImage grey;
    const BasicImage* source = &image;
    if (image.type() == IMAGE_TYPE_BINARY) {
        grey.create_grey_level_from_binary(image);
        source = &grey;
    } else if (image.type() == IMAGE_TYPE_RGB) {
        grey.create_normalized_grey_level_from_rgb(image);
        source = &grey;
    } else if (image.type() != IMAGE_TYPE_GREY) {
        throw common::KitError("Unknown image type on image you want to save on " + path.string());
    }
    std::ofstream out = open_sink(path);
    out << "P5\n#creator Z.E.L.K. field parser\n" << source->width() << ' ' << source->height() << "\n255\n";
    out.write(reinterpret_cast<const char*>(source->image()), std::streamsize(source->width()) * source->height());
}

void write_ppm(const BasicImage& image, const fs::path& path)
{
    BasicImage rgb;
    const BasicImage* source = &image;
    if (image.type() == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(image);
        rgb.create_rgb_from_grey_level(grey);
        source = &rgb;
    } else if (image.type() == IMAGE_TYPE_GREY) {
        rgb.create_rgb_from_grey_level(image);
        source = &rgb;
    } else if (image.type() != IMAGE_TYPE_RGB) {
        throw common::KitError("Unknown image type on image you want to save on " + path.string());
    }
    std::ofstream out = open_sink(path);
    out << "P6\n#creator Z.E.L.K. field parser\n" << source->width() << ' ' << source->height() << "\n255\n";
    out.write(reinterpret_cast<const char*>(source->image()), std::streamsize(source->width()) * source->height() * 3);
}

// ---- H4 and S4 -----------------------------------------------------------------------------

std::vector<BasicImage> read_h4(fs::path path)
{
    if (!fs::exists(path))
        path = fs::absolute(path, system_dependent::get_exe_dir());
    File file = open_or_throw(path, "rb", "error, could not open file ");
    FILE* f = file.get();
    int c;
    while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
    }
    std::string word;
    while (c != EOF && !std::isspace(c) && word.size() < 3) {
        word += char(c);
        c = std::fgetc(f);
    }
    if (word != "H4")
        throw common::KitError("error, not a H4 file");
    // The byte after the magic was read by the word scan above (the separator).
    auto number = [&](char end) {
        std::string text;
        int k;
        while ((k = std::fgetc(f)) != end) {
            if (k == EOF)
                throw common::KitError(ERR_TRUNCATED);
            if (text.size() >= 9)
                throw common::KitError(ERR_TOO_LARGE);
            text += char(k);
        }
        return boost::lexical_cast<int>(text);
    };
    const int count = number(' ');
    const int width = number(' ');
    const int height = number('\n');
    std::vector<BasicImage> images;
    if (count <= 0)
        return images;
    check_size(path, width, height);
    const int64_t row = width / 8;
    // Every image costs at least one row word, so empty images also count against the limit.
    if ((int64_t(width) + 32) * std::max(height, 1) > max_image_file_pixels() / count)
        throw common::KitError(ERR_TOO_LARGE);
    if (height > 0 && int64_t(count) * row * height > remaining_bytes(f))
        throw common::KitError(ERR_TRUNCATED);
    images.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        images.emplace_back(ImageSize { width, height }, IMAGE_TYPE_BINARY, 300, 300);
        for (int y = 0; y < height; ++y)
            if (std::fread(images.back().get_nth_line(y), 1, size_t(row), f) != size_t(row))
                throw common::KitError(ERR_TRUNCATED);
    }
    return images;
}

std::vector<BasicImage> read_s4(fs::path path)
{
    if (!fs::exists(path))
        path = fs::absolute(path, system_dependent::get_exe_dir());
    File file = open_or_throw(path, "rb", "error, could not open file ");
    FILE* f = file.get();
    auto read16 = [&]() -> int {
        unsigned char b[2];
        if (std::fread(b, 1, 2, f) != 2)
            throw common::KitError(ERR_TRUNCATED);
        return b[0] << 8 | b[1];
    };
    std::vector<BasicImage> images;
    const int count = read16();
    if (count & 0x8000)
        return images;
    int64_t pixels = 0;
    for (int i = 0; i < count; ++i) {
        const int width = int16_t(read16());
        const int height = int16_t(read16());
        // Every image costs at least one row word, so empty images also count against the limit.
        pixels += int64_t(std::max(width, 32)) * std::max(height, 1);
        if (width < 0 || pixels > max_image_file_pixels())
            throw common::KitError(ERR_TOO_LARGE);
        const int64_t row = width / 8;
        if (height > 0 && row * height > remaining_bytes(f))
            throw common::KitError(ERR_TRUNCATED);
        images.emplace_back(ImageSize { width, std::max(height, 0) }, IMAGE_TYPE_BINARY, 300, 300);
        for (int y = 0; y < height; ++y)
            if (std::fread(images.back().get_nth_line(y), 1, size_t(row), f) != size_t(row))
                throw common::KitError(ERR_TRUNCATED);
    }
    return images;
}

} // namespace common
