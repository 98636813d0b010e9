// Feeds arbitrary bytes to the same-probability source reader as a source text. Input: one
// byte (bit 0: only the letters and digits of ASCII are allowed, bit 1: full-width forms of
// allowed characters are accepted), then the text. Anything but a table or a
// common::KitError is a bug. A table that is built must find each member of a key's group
// look-alike to the key, and come back the same from its binary document.
#include "same_proba.h"
#include "scratch_folder.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <sstream>

namespace
{

std::vector<std::pair<common::ExtendedUnicode, double>> ascii_letters_and_digits()
{
    std::vector<std::pair<common::ExtendedUnicode, double>> set;
    for (wchar_t c = L'0'; c <= L'z'; ++c)
        if (std::iswalnum(c))
            set.emplace_back(common::ExtendedUnicode(c, false), 1.0);
    return set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const auto charset = ascii_letters_and_digits();
    const bool limited = data[0] & 1, fullwidth = data[0] & 2;
    const ScratchFolder scratch("fuzz-sameproba-source");
    if (!scratch.made())
        return 0;
    const boost::filesystem::path folder(scratch.path().string());
    const auto source = folder / "source.txt", stored = folder / "table.bin";
    std::ofstream(source.string(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    ocr::SameProba table;
    std::vector<common::ExtendedUnicode> accepted;
    std::ostringstream rejected;
    try {
        table.extract(source, fullwidth, limited ? &charset : nullptr, &accepted, &rejected);
    } catch (const common::KitError&) {
        return 0;
    }
    for (const auto& [key, group] : table.table().values)
        for (const common::ExtendedUnicode& member : group)
            if (!table.are_same_proba(key, member))
                std::abort();
    try {
        table.save(stored);
    } catch (const common::KitError&) {
        return 0; // characters above U+FFFF: refused by the stored form
    }
    ocr::SameProba again;
    again.load(stored);
    if (again.table().values != table.table().values)
        std::abort();
    return 0;
}
