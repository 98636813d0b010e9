// Debug export of a recognition result as a GraphViz directed graph: a node per page, zone,
// line, word and blob, edges for first child, next element and alternative reading.
#pragma once

#include "result/ocr_result.h"

#include <boost/filesystem/path.hpp>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

namespace common {
// UTF-8 text made safe inside a quoted DOT label: quotes, backslashes and braces escaped,
// malformed bytes and control characters written as chr(N), lines broken after 61 columns.
std::string filter_for_graphViz(const std::string& text);
} // namespace common

namespace ocr {

class ExportOCRResultToGraphViz {
public:
    ExportOCRResultToGraphViz(std::ostream& out, const OCRResult& result);

    // A stream that fails while the graph is written is reported (common::KitError).
    void run();
    static void run(std::ostream& out, const OCRResult& result);
    static void run(const boost::filesystem::path& path, const OCRResult& result);

    void print_vertices_and_edges_only();
    void print_page(const common::ID<Page>& page);
    void print_zone(const common::ID<TextZone>& zone);
    void print_line_and_alternates(const common::ID<Line>& line);
    void print_word_and_alternates(const common::ID<Word>& word);
    void print_blob_and_alternates(const common::ID<Blob>& blob);

private:
    enum Level { LINE = 0, WORD = 1, BLOB = 2 };
    // Walks next and alternate chains with a stack of its own, so that a long chain cannot
    // exhaust the call stack; the lines come in the order of a depth-first descent.
    void print_chain(Level level, int32_t id);
    void write_line(const std::string& line);
    void node_line(int node, const std::string& label);
    void edge_line(int from, int to, const std::string& name, const char* tail);
    std::string number(double v);
    std::string label_of(Level level, int32_t id);
    int32_t next_of(Level level, int32_t id) const;
    int32_t alternate_of(Level level, int32_t id) const;
    int32_t child_of(Level level, int32_t id) const;

    int32_t node_counter = 1;
    std::ostream& out;
    const OCRResult& result;
    std::unordered_map<common::ID<Page>, int> page_nodes;
    std::unordered_map<common::ID<TextZone>, int> zone_nodes;
    std::unordered_map<int32_t, int> chain_nodes[3]; // lines, words, blobs
};

} // namespace ocr
