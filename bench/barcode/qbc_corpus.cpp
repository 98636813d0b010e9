// Makes the comparison corpus: every symbology from a real encoder (zint, qrencode) at 2, 3
// and 4 pixels per module, turned by quarter turns, slanted up to 10 degrees, blurred and
// noised; each page as a one-bit PBM (for the engine) and an 8-bit PGM (for ZXingReader and
// zbarimg, which take no one-bit files). DIR/manifest.tsv lists: stem, symbology, condition,
// engine type, checksum, ZXing format, expected text. Usage: qbc_corpus DIR
#include "tests/corpus_pages.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qbc_corpus DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    FILE* manifest = std::fopen((dir / "manifest.tsv").c_str(), "w");
    if (!manifest)
        return 1;
    for (size_t i = 0; i < std::size(corpus::kSymbols); ++i)
        for (size_t k = 0; k < std::size(corpus::kConditions); ++k) {
            const corpus::Symbol& s = corpus::kSymbols[i];
            synth::Bits page;
            if (!corpus::make_page(i, k, dir, page))
                return 1;
            const std::string stem = corpus::stem(i, k);
            if (!synth::write_pbm((dir / (stem + ".pbm")).string(), page) ||
                !synth::write_pgm((dir / (stem + ".pgm")).string(), page))
                return 1;
            std::fprintf(manifest, "%s\t%s\t%s\t%d\t%d\t%s\t%s\n", stem.c_str(), s.name, corpus::kConditions[k].name,
                         s.type, s.checksum, s.zxing, s.expected);
        }
    return std::fclose(manifest) == 0 ? 0 : 1;
}
