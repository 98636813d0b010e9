// The names of picture sizes, as the format lists and the About page show them.
#pragma once

#include <cstdint>
#include <string>

// "FHD", "4K UHD", "13MP", ... for the sizes of the table, else "%.1fMP" of the pixel count
// (the product in 32 bits, the quotient in single precision, so 4000 x 3000 reads 12.0MP).
std::string pictureSizeName(int32_t width, int32_t height);
