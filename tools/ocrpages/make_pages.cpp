// Writes the end-to-end page set into a folder: each page's picture (PNG, or JPEG for the JPEG
// look), its text as set (NAME.txt) and "pages.tsv", one line a page with its groups. With
// --styled, the styled set of bold and italic pages instead, their style among the groups; with
// --scripts, the Greek and Russian pages.
//
// usage: qune_ocr_pages FOLDER [--styled | --scripts]
#include "ocr_pages.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const std::string set = argc == 3 ? argv[2] : "";
    const bool styled = set == "--styled", scripts = set == "--scripts";
    if (argc != 2 && !styled && !scripts) {
        std::fprintf(stderr, "usage: %s FOLDER [--styled | --scripts]\n", argv[0]);
        return 2;
    }
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder);
        std::ofstream list(folder + "/pages.tsv");
        list << "picture\tlanguage\tfamily\tpoints\tcolumns\tlook\tfont" << (styled ? "\tstyle" : "") << '\n';
        for (const ocrpages::Spec& s : styled    ? ocrpages::styled_set()
                                       : scripts ? ocrpages::script_page_set()
                                                 : ocrpages::page_set()) {
            const ocrpages::Page page = ocrpages::render(s);
            const std::string picture = ocrpages::write_picture(s, page, folder);
            std::ofstream(folder + "/" + s.name + ".txt") << page.truth;
            list << std::filesystem::path(picture).filename().string() << '\t' << s.language << '\t'
                 << ocrpages::name(s.family) << '\t' << s.points << '\t' << s.columns << '\t'
                 << ocrpages::name(s.look) << '\t' << (s.held_out ? "unseen" : "seen");
            if (styled)
                list << '\t' << ocrpages::name(s.style);
            list << '\n';
        }
        if (!list.flush())
            throw std::runtime_error("cannot write " + folder + "/pages.tsv");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
