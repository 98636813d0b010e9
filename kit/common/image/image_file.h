// Reading and writing image files: TIFF (libtiff), JPEG (libjpeg, read only), PNG (LodePNG),
// the netpbm formats, and the kit's two multi-image sample files H4 and S4 (read only).
// Failures are thrown as common::KitError, their text naming the file and saying what is wrong
// with it (a folder, an empty file, a file cut short, damaged data). A picture drawn on a
// transparent ground (an alpha channel: screenshots, exported figures) is laid over white paper;
// a CMYK JPEG is read in the colours its inks make.
#pragma once

#include "image/image.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace common {

// Readers refuse files whose image would hold more pixels than this (a page at 1200 dpi fits).
int64_t max_image_file_pixels();
void set_max_image_file_pixels(int64_t pixels);
// And whose width or height is larger than this (no limit unless set).
int64_t max_image_file_side();
void set_max_image_file_side(int64_t pixels);

BasicImage read_image(const boost::filesystem::path& path);
void read_image(BasicImage& image, boost::filesystem::path path);
// The pictures a file holds: a TIFF's pages (its directories), one for the other formats; and the
// page of that index (from 0) read alone.
int image_file_pages(const boost::filesystem::path& path);
BasicImage read_image(const boost::filesystem::path& path, int page);
BasicImage read_tiff(const boost::filesystem::path& path);
void read_tiff(BasicImage& image, const boost::filesystem::path& path);
void read_tiff(BasicImage& image, const boost::filesystem::path& path, int page);
BasicImage read_jpeg(const boost::filesystem::path& path);
void read_jpeg(BasicImage& image, const boost::filesystem::path& path);
BasicImage read_png(const boost::filesystem::path& path);
void read_png(BasicImage& image, const boost::filesystem::path& path);
BasicImage read_pgm(const boost::filesystem::path& path);
void read_pgm(BasicImage& image, const boost::filesystem::path& path);
std::vector<BasicImage> read_h4(boost::filesystem::path path);
std::vector<BasicImage> read_s4(boost::filesystem::path path);

TIFF* open_tiff(const boost::filesystem::path& path, const std::string& mode);
void read_tiff_default(BasicImage& image, const boost::filesystem::path& path, TIFF* tiff, double x_res,
                       double y_res);
void copy_rgba_to_buffer(BasicImage& image, const uint32_t* raster, int height, int width);

void write_image(const Image& image, const boost::filesystem::path& path);
void write_image(const BasicImage& image, const boost::filesystem::path& path);
void write_tiff(const BasicImage& image, const boost::filesystem::path& path);
void write_png(const BasicImage& image, const boost::filesystem::path& path);
void write_pbm(const BasicImage& image, const boost::filesystem::path& path);
void write_pgm(const BasicImage& image, const boost::filesystem::path& path);
void write_ppm(const BasicImage& image, const boost::filesystem::path& path);

} // namespace common
