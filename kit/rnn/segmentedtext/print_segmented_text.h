// A segmented text as a Dia diagram: every line, word and blob a coloured box with a label,
// arrows along the next-line, next-word and next-blob chains, and each atom's pixels as an
// image at its box. The chains are walked with explicit stacks, so a page of thousands of
// blobs cannot exhaust the call stack; a chain that loops back on itself is refused.
#pragma once

#include "dia_export.h"
#include "segmented_text.h"

#include <boost/filesystem/path.hpp>
#include <unordered_map>
#include <unordered_set>

namespace ocr_rnn
{

class PrintSegmentedText
{
public:
    static constexpr double LINE_SHADES[3] = { 0.75, 0.5, 0.25 };
    static constexpr double BLOB_SHADES[6] = { 0.85, 0.4, 0.7, 0.25, 0.55, 0.1 };

    PrintSegmentedText(const boost::filesystem::path& path, SegmentedText& text);

    void export_to_dia();
    int export_line(LineId line);
    int export_word(WordId word);
    int export_blob(BlobId blob);
    void export_atoms();

    boost::filesystem::path path;
    SegmentedText& text;
    common::ExportToDia dia;
    int element_count = 0;
    int line_count = 0, word_count = 0, blob_count = 0;
    double red = 0, green = 0, blue = 0;
    std::unordered_map<WordId, int> word_elements;
    std::unordered_map<BlobId, int> blob_elements;
    std::unordered_set<AtomId> pending_atoms;
    std::vector<AtomId> atom_order; // first-seen order of pending_atoms, so images are numbered reproducibly
};


} // namespace ocr_rnn
