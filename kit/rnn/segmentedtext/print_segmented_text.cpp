#include "print_segmented_text.h"

#include "base/basic_exception.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ocr_rnn
{

namespace
{

std::string two_decimals(double p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", p);
    return buffer;
}

[[noreturn]] void refuse_cycle(const char* what)
{
    throw common::KitError(std::string("the segmented text's ") + what + " chain loops back on itself");
}

} // namespace

PrintSegmentedText::PrintSegmentedText(const boost::filesystem::path& p, SegmentedText& t)
    : path(p)
    , text(t)
    , dia(p)
{
}

void PrintSegmentedText::export_to_dia()
{
    const common::Image* page = text.get_binarized_image();
    const Box page_box(page ? page->width() : 0, page ? page->height() : 0, 0, 0);
    dia.adjust_zoom_factor(page_box);
    dia.start_page();
    dia.start_layer("clusters", true);
    const LineId first = text.get_first_line();
    if (!first.is_null()) {
        export_line(first);
        export_atoms();
    }
    dia.end_layer("clusters");
    dia.end_page();
}

int PrintSegmentedText::export_line(LineId first)
{
    // The chain is drawn from its last line back to the first, as a recursion over next lines
    // would draw it.
    std::vector<LineId> chain;
    std::unordered_set<LineId> seen;
    for (LineId l = first; !l.is_null(); l = text.get_next_line(l)) {
        if (!seen.insert(l).second)
            refuse_cycle("line");
        chain.push_back(l);
    }
    int next_number = -1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const LineId line = *it;
        ++line_count;
        red = LINE_SHADES[line_count % 3];
        green = blue = 1.0;
        const int number = ++element_count;
        const Box& box = text.get_bounding_box(line);
        dia.print_element(
            number, box, common::ExportToDia::color(red, green, blue), "line " + std::to_string(line.id), 0.2);
        if (it != chain.rbegin()) {
            const Box& next_box = text.get_bounding_box(*(it - 1));
            dia.print_transition(++element_count, number, common::ExportToDia::get_from_connection_point(box),
                next_number, common::ExportToDia::get_to_connection_point(next_box), "next line");
        }
        const WordId word = text.get_first_word(line);
        if (!word.is_null())
            export_word(word);
        next_number = number;
    }
    return next_number;
}

int PrintSegmentedText::export_word(WordId start)
{
    // Post-order over (alternate, next) with an explicit stack: a word is drawn once the words
    // after it are, then its blobs.
    struct Frame {
        WordId word;
        int stage;
    };
    std::unordered_set<WordId> open;
    std::vector<Frame> stack { { start, 0 } };
    while (!stack.empty()) {
        Frame& f = stack.back();
        const WordId w = f.word;
        if (f.stage == 0) {
            if (word_elements.count(w)) {
                stack.pop_back();
                continue;
            }
            if (!open.insert(w).second)
                refuse_cycle("word");
            f.stage = 1;
            const WordId alternate = text.get_next_alternate(w);
            if (!alternate.is_null())
                stack.push_back({ alternate, 0 });
        } else if (f.stage == 1) {
            f.stage = 2;
            const WordId next = text.get_next_word(w);
            if (!next.is_null())
                stack.push_back({ next, 0 });
        } else {
            stack.pop_back();
            const double p = text.get_proba_of_existence(w);
            ++word_count;
            green = LINE_SHADES[word_count % 3];
            blue = 1.0;
            const int number = ++element_count;
            const Box& box = text.getBoundingBox(w);
            dia.print_element(number, box, common::ExportToDia::color(red, green, blue),
                "word " + std::to_string(w.id) + " (p=" + two_decimals(p) + ")", 0.2);
            word_elements[w] = number;
            open.erase(w);
            const WordId next = text.get_next_word(w);
            if (!next.is_null())
                dia.print_transition(++element_count, number, common::ExportToDia::get_from_connection_point(box),
                    word_elements.at(next), common::ExportToDia::get_to_connection_point(text.getBoundingBox(next)),
                    "next word");
            const BlobId blob = text.get_first_blob(w);
            if (!blob.is_null())
                export_blob(blob);
        }
    }
    return word_elements.at(start);
}

int PrintSegmentedText::export_blob(BlobId start)
{
    // Stages: 0 enter (a less probable alternate goes first), 1 next blob, 2 draw, 3 a more
    // probable alternate, 4 atoms.
    struct Frame {
        BlobId blob;
        int stage;
        bool alternate_later;
    };
    std::unordered_set<BlobId> open;
    std::vector<Frame> stack { { start, 0, false } };
    while (!stack.empty()) {
        const size_t at = stack.size() - 1;
        const BlobId b = stack[at].blob;
        switch (stack[at].stage) {
        case 0: {
            if (blob_elements.count(b)) {
                stack.pop_back();
                break;
            }
            if (!open.insert(b).second)
                refuse_cycle("blob");
            stack[at].stage = 1;
            const BlobId alternate = text.get_next_alternate(b);
            if (!alternate.is_null()) {
                if (text.get_proba_of_existence(alternate) > text.get_proba_of_existence(b))
                    stack[at].alternate_later = true;
                else
                    stack.push_back({ alternate, 0, false });
            }
            break;
        }
        case 1: {
            stack[at].stage = 2;
            const BlobId next = text.get_next_blob(b);
            if (!next.is_null())
                stack.push_back({ next, 0, false });
            break;
        }
        case 2: {
            stack[at].stage = 3;
            ++blob_count;
            blue = BLOB_SHADES[blob_count % 6];
            const int number = ++element_count;
            blob_elements[b] = number;
            const Box& box = text.getBoundingBox(b);
            dia.print_element(number, box, common::ExportToDia::color(red, green, blue),
                "blob " + std::to_string(b.id) + " (p=" + two_decimals(text.get_proba_of_existence(b))
                    + " nb pixels=" + std::to_string(text.nb_pixels(b)) + ")",
                0.1);
            const BlobId next = text.get_next_blob(b);
            if (!next.is_null())
                dia.print_transition(++element_count, number, common::ExportToDia::get_from_connection_point(box),
                    blob_elements.at(next), common::ExportToDia::get_to_connection_point(text.getBoundingBox(next)),
                    "next blob");
            break;
        }
        case 3:
            stack[at].stage = 4;
            if (stack[at].alternate_later)
                stack.push_back({ text.get_next_alternate(b), 0, false });
            break;
        default: {
            stack.pop_back();
            open.erase(b);
            const int n = text.get_number_of_atoms(b);
            for (int i = 0; i < n; ++i) {
                const AtomId a = text.get_atom(b, i);
                if (pending_atoms.insert(a).second)
                    atom_order.push_back(a);
            }
            break;
        }
        }
    }
    return blob_elements.at(start);
}

void PrintSegmentedText::export_atoms()
{
    for (const AtomId& a : atom_order)
        dia.print_image(++element_count, text.getBoundingBox(a), text.get_binarized_image(a));
}

void SegmentedText::export_to_dia(const boost::filesystem::path& path) const
{
    // The text's image getters are not const only because they make their images on first
    // use; the export reads the text and changes nothing in it.
    PrintSegmentedText(path, const_cast<SegmentedText&>(*this)).export_to_dia();
}

} // namespace ocr_rnn
