// qune_resource_check_gen FILE...: writes FILE.check beside each resource file, the size and
// checksum the engine compares with what it loads.
#include "base/resource_check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qune_resource_check_gen FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<char> bytes;
        if (in)
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in || in.bad()) {
            std::fprintf(stderr, "qune_resource_check_gen: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string text =
            common::resource_check_text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const std::string path = common::resource_check_path(argv[i]);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "qune_resource_check_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
