#include "npy.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qune_nn
{

namespace
{

constexpr char kMagic[] = "\x93NUMPY";
constexpr size_t kMaxHeader = 1 << 16;

std::string dict_value(const std::string& header, const std::string& key)
{
    const std::string quoted = "'" + key + "'";
    const size_t k = header.find(quoted);
    if (k == std::string::npos)
        throw std::runtime_error("npy header lacks " + key);
    size_t p = header.find(':', k + quoted.size());
    if (p == std::string::npos)
        throw std::runtime_error("npy header malformed at " + key);
    ++p;
    while (p < header.size() && header[p] == ' ')
        ++p;
    if (p >= header.size())
        throw std::runtime_error("npy header malformed at " + key);
    size_t end;
    if (header[p] == '\'') {
        end = header.find('\'', p + 1);
        if (end == std::string::npos)
            throw std::runtime_error("npy header malformed at " + key);
        return header.substr(p + 1, end - p - 1);
    }
    if (header[p] == '(') {
        end = header.find(')', p);
        if (end == std::string::npos)
            throw std::runtime_error("npy header malformed at " + key);
        return header.substr(p + 1, end - p - 1);
    }
    end = header.find_first_of(",}", p);
    if (end == std::string::npos)
        throw std::runtime_error("npy header malformed at " + key);
    return header.substr(p, end - p);
}

} // namespace

NpyArray read_npy(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return read_npy(in, path);
}

NpyArray read_npy(std::istream& in, const std::string& path)
{
    char magic[8];
    if (!in.read(magic, 8) || std::memcmp(magic, kMagic, 6) != 0)
        throw std::runtime_error(path + " is not a .npy file");
    const int major = static_cast<unsigned char>(magic[6]);
    size_t header_len = 0;
    if (major == 1) {
        unsigned char b[2];
        if (!in.read(reinterpret_cast<char*>(b), 2))
            throw std::runtime_error(path + ": truncated header");
        header_len = size_t(b[0]) | size_t(b[1]) << 8;
    } else if (major == 2 || major == 3) {
        unsigned char b[4];
        if (!in.read(reinterpret_cast<char*>(b), 4))
            throw std::runtime_error(path + ": truncated header");
        header_len = size_t(b[0]) | size_t(b[1]) << 8 | size_t(b[2]) << 16 | size_t(b[3]) << 24;
    } else {
        throw std::runtime_error(path + ": unsupported .npy version " + std::to_string(major));
    }
    if (header_len > kMaxHeader)
        throw std::runtime_error(path + ": .npy header too long");
    std::string header(header_len, '\0');
    if (!in.read(header.data(), std::streamsize(header_len)))
        throw std::runtime_error(path + ": truncated header");
    const std::string descr = dict_value(header, "descr");
    const std::string order = dict_value(header, "fortran_order");
    if (order.find("False") == std::string::npos)
        throw std::runtime_error(path + ": only C-order arrays are read");
    NpyArray a;
    size_t elem;
    if (descr == "<f4") {
        elem = 4;
    } else if (descr == "<f8") {
        elem = 8;
        a.stored_double = true;
    } else {
        throw std::runtime_error(path + ": element type " + descr + " is not float32 or float64");
    }
    std::stringstream dims(dict_value(header, "shape"));
    std::string item;
    uint64_t count = 1;
    while (std::getline(dims, item, ',')) {
        if (item.find_first_not_of(' ') == std::string::npos)
            continue;
        long long d = 0;
        try {
            d = std::stoll(item);
        } catch (const std::exception&) {
            throw std::runtime_error(path + ": bad shape entry '" + item + "'");
        }
        if (d < 0 || d > INT_MAX)
            throw std::runtime_error(path + ": shape entry out of range");
        a.shape.push_back(int(d));
        count *= uint64_t(d);
        if (count > (uint64_t(1) << 31))
            throw std::runtime_error(path + ": array too large");
    }
    // The header's shape is held to the bytes that follow it before any memory is taken for them.
    const std::streampos data_start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(data_start);
    if (data_start < 0 || end < data_start || !in)
        throw std::runtime_error(path + ": cannot tell the length of the data");
    const uint64_t available = uint64_t(end - data_start);
    if (count * elem > available)
        throw std::runtime_error(path + ": truncated data: the header's shape needs " + std::to_string(count * elem)
            + " bytes, the file holds " + std::to_string(available));
    std::vector<char> raw(size_t(count) * elem);
    if (!in.read(raw.data(), std::streamsize(raw.size())))
        throw std::runtime_error(path + ": truncated data");
    a.values.resize(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        if (elem == 4) {
            float f;
            std::memcpy(&f, raw.data() + 4 * i, 4);
            a.values[i] = f;
        } else {
            std::memcpy(&a.values[i], raw.data() + 8 * i, 8);
        }
    }
    return a;
}

void write_npy(
    const std::string& path, const std::vector<int>& shape, const std::vector<double>& values, bool as_double)
{
    std::string dims;
    for (int d : shape)
        dims += std::to_string(d) + ", ";
    if (shape.size() > 1)
        dims.erase(dims.size() - 2);
    else if (shape.size() == 1)
        dims.erase(dims.size() - 1);
    std::string header = std::string("{'descr': '") + (as_double ? "<f8" : "<f4")
        + "', 'fortran_order': False, 'shape': (" + dims + "), }";
    const size_t total = 10 + header.size() + 1;
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(kMagic, 6);
    const char version[2] = { 1, 0 };
    out.write(version, 2);
    const unsigned char len[2]
        = { static_cast<unsigned char>(header.size() & 0xff), static_cast<unsigned char>(header.size() >> 8) };
    out.write(reinterpret_cast<const char*>(len), 2);
    out << header;
    for (double v : values) {
        if (as_double) {
            out.write(reinterpret_cast<const char*>(&v), 8);
        } else {
            const float f = float(v);
            out.write(reinterpret_cast<const char*>(&f), 4);
        }
    }
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace qune_nn
