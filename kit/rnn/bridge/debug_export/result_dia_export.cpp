#include "result_dia_export.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ocr
{

namespace
{

const double kLineRed[] = { 0.75, 0.5, 0.25 };
const double kWordGreen[] = { 0.75, 0.5, 0.25 };
const double kBlobBlue[] = { 0.85, 0.4, 0.7, 0.25, 0.55, 0.1 };

common::BasicCoordinate<double> right_middle(const Box& b) { return { b.right(), (b.top() + b.bottom()) / 2 }; }
common::BasicCoordinate<double> left_middle(const Box& b) { return { b.left(), (b.top() + b.bottom()) / 2 }; }

std::string fixed2(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

} // namespace

void ExportOCRResultToDia::run(const boost::filesystem::path& path, const OCRResult& result)
{
    ExportOCRResultToDia exporter(path, result);
    exporter.export_to_dia();
}

ExportOCRResultToDia::ExportOCRResultToDia(const boost::filesystem::path& p, const OCRResult& r)
    : path(p)
    , result(r)
    , dia(p)
{
}

void ExportOCRResultToDia::export_to_dia()
{
    const common::ID<Page> page = result.get_first_page();
    if (!page.is_null())
        dia.adjust_zoom_factor(result.get_coordinates(page));
    dia.start_page();
    dia.start_layer("clusters", true);
    if (!page.is_null())
        for (auto z = result.get_first_text_zone(page); !z.is_null(); z = result.get_next_text_zone(z)) {
            const common::ID<Line> first = result.get_first_line(z);
            if (!first.is_null())
                export_line(first);
        }
    dia.end_layer("clusters");
    dia.end_page();
}

int ExportOCRResultToDia::export_line(common::ID<Line> first)
{
    // The chain is drawn from its last line back to the first, each after its successors.
    std::vector<common::ID<Line>> chain;
    for (auto l = first; !l.is_null(); l = result.get_next_line(l))
        chain.push_back(l);
    int next_element = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const common::ID<Line> l = *it;
        ++nb_lines;
        red = kLineRed[nb_lines % 3], green = 1.0, blue = 1.0;
        const int element = new_id();
        const Box box = result.get_coordinates(l);
        dia.print_element(element, box, colour(), "line " + std::to_string(l.id), 0.2);
        if (it != chain.rbegin()) {
            const Box next_box = result.get_coordinates(*(it - 1));
            dia.print_transition(new_id(), element, common::ExportToDia::get_from_connection_point(box), next_element,
                common::ExportToDia::get_to_connection_point(next_box), "next line");
        }
        const common::ID<Word> word = result.get_first_word(l);
        if (!word.is_null())
            export_word(word);
        next_element = element;
    }
    return next_element;
}

int ExportOCRResultToDia::export_word(common::ID<Word> start)
{
    // The recursion of the drawing order, on a stack of its own.
    struct Frame {
        common::ID<Word> word;
        int stage = 0;
        double p = 0;
        int next_element = 0;
        int element = 0;
    };
    std::vector<Frame> stack { Frame { start } };
    int returned = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        switch (f.stage) {
        case 0: {
            const auto known = word_ids.find(f.word);
            if (known != word_ids.end()) {
                returned = known->second;
                stack.pop_back();
                continue;
            }
            f.p = result.get_global_proba(f.word);
            f.stage = 1;
            const common::ID<Word> alternate = result.get_next_alternate(f.word);
            if (!alternate.is_null() && !(result.get_global_proba(alternate) > f.p)) {
                stack.push_back(Frame { alternate });
                continue;
            }
            [[fallthrough]];
        }
        case 1: {
            f.stage = 2;
            const common::ID<Word> next = result.get_next_word(f.word);
            if (!next.is_null()) {
                stack.push_back(Frame { next });
                continue;
            }
            returned = 0;
            [[fallthrough]];
        }
        case 2: {
            f.next_element = returned;
            ++nb_words;
            green = kWordGreen[nb_words % 3], blue = 1.0;
            f.element = new_id();
            const Box box = result.get_coordinates(f.word);
            const std::string label = "word " + std::to_string(f.word.id) + " (p=" + fixed2(f.p)
                + ")value = " + common::encode_utf8(result.get_value(f.word));
            dia.print_element(f.element, box, colour(), label, 0.2);
            word_ids[f.word] = f.element;
            const common::ID<Word> next = result.get_next_word(f.word);
            if (!next.is_null())
                dia.print_transition(new_id(), f.element, right_middle(box), f.next_element,
                    left_middle(result.get_coordinates(next)), "next word");
            f.stage = 3;
            const common::ID<Blob> blob = result.get_first_blob(f.word);
            if (!blob.is_null())
                export_blob(blob);
            returned = f.element;
            stack.pop_back();
            continue;
        }
        }
    }
    return returned;
}

int ExportOCRResultToDia::export_blob(common::ID<Blob> start)
{
    // Two kinds of frames: a position (a character with its alternatives, drawn least probable
    // first) and one character (drawn after the position that follows it).
    struct Frame {
        bool position = true;
        common::ID<Blob> blob;
        int stage = 0;
        std::vector<std::pair<double, common::ID<Blob>>> alternatives {};
        size_t left = 0;
        int best = 0;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame { .position = true, .blob = start });
    int returned = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.position) {
            if (f.stage == 0) {
                for (auto b = f.blob; !b.is_null() && f.alternatives.size() < 4096; b = result.get_next_alternate(b))
                    f.alternatives.emplace_back(result.get_global_proba(b), b);
                std::sort(f.alternatives.begin(), f.alternatives.end(), [](const auto& a, const auto& b) {
                    return a.first != b.first ? a.first > b.first : a.second.id > b.second.id;
                });
                f.left = f.alternatives.size();
                f.stage = 1;
            } else {
                // The character drawn last returned its element.
                if (f.left == 0)
                    f.best = returned;
            }
            if (f.left == 0) {
                returned = f.alternatives.empty() ? 0 : f.best;
                stack.pop_back();
                continue;
            }
            --f.left;
            const common::ID<Blob> next = f.alternatives[f.left].second;
            stack.push_back(Frame { .position = false, .blob = next });
            continue;
        }
        // One character.
        if (f.stage == 0) {
            const auto known = blob_ids.find(f.blob);
            if (known != blob_ids.end()) {
                returned = known->second;
                stack.pop_back();
                continue;
            }
            f.stage = 1;
            const common::ID<Blob> next = result.get_next_blob(f.blob);
            if (!next.is_null()) {
                stack.push_back(Frame { .position = true, .blob = next });
                continue;
            }
            returned = 0;
        }
        const int next_element = returned;
        ++nb_blobs;
        blue = kBlobBlue[nb_blobs % 6];
        const int element = new_id();
        blob_ids[f.blob] = element;
        const Box box = result.get_coordinates(f.blob);
        dia.print_element(element, box, colour(), common::encode_utf8(result.get_value(f.blob)), 1.0);
        const common::ID<Blob> next = result.get_next_blob(f.blob);
        if (!next.is_null())
            dia.print_transition(new_id(), element, right_middle(box), next_element,
                left_middle(result.get_coordinates(next)), "next blob");
        returned = element;
        stack.pop_back();
    }
    return returned;
}

} // namespace ocr
