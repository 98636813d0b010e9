// Writes the OCR dictionary of the Greek or the Cyrillic alphabet ("greek.ocr", "cyrillic.ocr")
// from glyph samples of the Debian fonts that carry the alphabet. The same fonts give the same
// bytes.
//
// usage: qune_script_dictionary_gen greek|cyrillic OUTPUT
#include "script_dictionary.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s greek|cyrillic OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        const resgen::ScriptDictionary* d = resgen::scriptDictionary(argv[1]);
        if (!d) {
            std::fprintf(stderr, "no dictionary of the alphabet '%s' (greek or cyrillic)\n", argv[1]);
            return 2;
        }
        std::vector<std::string> fonts;
        for (const resgen::BuilderFont& f : d->fonts) {
            if (!std::filesystem::exists(f.path)) {
                std::fprintf(stderr, "%s is missing: install the Debian package %s\n", f.path, f.package);
                return 1;
            }
            fonts.push_back(f.path);
        }
        if (const char* missing = resgen::missingLatinWordPatternFont()) {
            std::fprintf(stderr, "%s is missing: install the Debian fonts of debian-packages.txt\n", missing);
            return 1;
        }
        // The word-pattern fonts of the Latin sets carry both alphabets, upright and italic.
        resgen::TemplateKinds templates;
        const resgen::Bytes container = resgen::dictionaryContainer(
            fonts, d->repertoire, resgen::SampleOptions{}, resgen::latinWordPatternFonts(),
            resgen::latinItalicWordPatternFonts(), d->word_repertoire, &templates);
        if (!resgen::writeFile(argv[2], container)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: %zu characters, %zu whole-character, %zu wide, %zu piece and %zu accent templates, "
                    "%zu bytes\n",
                    d->name, d->repertoire.size(), templates.whole.size(), templates.wide.size(),
                    templates.pieces.size(), templates.accents.size(), container.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
