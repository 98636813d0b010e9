// NumPy .npy arrays of little-endian float32 or float64 in C order (format versions 1 to 3),
// read and written whole. Malformed headers and truncated data are refused.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qune_nn
{

struct NpyArray {
    std::vector<int> shape;
    std::vector<double> values; // converted from the stored type
    bool stored_double = false;
};

NpyArray read_npy(const std::string& path);
// The same from a seekable stream; `path` names it in the errors.
NpyArray read_npy(std::istream& in, const std::string& path);
void write_npy(
    const std::string& path, const std::vector<int>& shape, const std::vector<double>& values, bool as_double);

} // namespace qune_nn
