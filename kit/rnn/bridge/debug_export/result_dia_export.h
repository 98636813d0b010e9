// The first page of an OCR result as a Dia diagram: lines, words (with their alternates) and
// characters (with theirs) as coloured, labelled boxes, linked by "next line", "next word" and
// "next blob" arrows. Successors are drawn before the items that lead to them; the walk keeps its
// own stack, so chains of any length draw without deep recursion.
#pragma once

#include "dia_export.h"
#include "result/ocr_result.h"

#include <boost/filesystem/path.hpp>
#include <unordered_map>

namespace ocr
{

class ExportOCRResultToDia
{
public:
    // Throws (common::KitError) when the diagram cannot be written.
    static void run(const boost::filesystem::path& path, const OCRResult& result);

    ExportOCRResultToDia(const boost::filesystem::path& path, const OCRResult& result);
    void export_to_dia();
    int export_line(common::ID<Line> line);
    int export_word(common::ID<Word> word);
    int export_blob(common::ID<Blob> blob);

    int nb_lines = 0, nb_words = 0, nb_blobs = 0;

private:
    int new_id() { return ++last_id; }
    std::string colour() const { return common::ExportToDia::color(red, green, blue); }

    boost::filesystem::path path;
    const OCRResult& result;
    common::ExportToDia dia;
    int last_id = 0;
    double red = 0, green = 0, blue = 0;
    std::unordered_map<common::ID<Word>, int> word_ids;
    std::unordered_map<common::ID<Blob>, int> blob_ids;
};

} // namespace ocr
