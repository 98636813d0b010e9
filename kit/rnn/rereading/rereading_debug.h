// The re-reading step's debug output, written only when the run's debug switch for the step is
// on: under the run's debug folder, a "roviv_posprocessing" folder with the records the step
// scored, logs of the lines and word groups it replaced, and one folder per line or group read
// again (the classic text, and the engine's own debug output). Every name is made here from
// fixed words and numbers, so nothing read from a page can steer where a file goes.
#pragma once

#include "rereading.h"

#include <boost/filesystem/path.hpp>

#include <fstream>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rereading
{

// UTF-8 of a 16-bit text; an unpaired surrogate becomes U+FFFD.
std::string utf8_of(const std::u16string& text);

// Where a line picture was cut: its pixel (0, 0) at (x, y) of a page of width x height pixels
// (rows from the top).
struct PictureOnPage {
    int x = 0, y = 0, page_width = 0, page_height = 0;
};

class RereadingDebug
{
public:
    using Record = TextElemConfidenceInfos;
    using RecordPtr = std::shared_ptr<TextElemConfidenceInfos>;

    // Opens both logs afresh (missing folders made); throws a common::KitError naming the file that cannot
    // be created. `error` receives the reports of later write failures (may be null).
    RereadingDebug(const boost::filesystem::path& runDebugFolder, const VekError* error, WordList& words);

    const boost::filesystem::path& folder() const { return dir_; }

    void print_debug_information_about_lines(const std::vector<RecordPtr>& records);
    void print_debug_information_about_words(const std::vector<RecordPtr>& records);
    void print_debug_information_about_words(const std::vector<Record>& records);
    static void put_text_infos_to_stream(const std::vector<RecordPtr>& records, std::ostream& out);
    static void put_text_infos_to_stream(const std::vector<Record>& records, std::ostream& out);

    void set_rnn_debug_dir_for_line(int line, boost::filesystem::path& out) const;
    // The group's folder lies in its first word's line folder (the word's owner line).
    void set_rnn_debug_dir_for_word(int word, boost::filesystem::path& out) const;

    void print_replaced_lines(int line, const std::u16string& classic, const std::u16string& recurrent);
    void print_replaced_words(int line, int firstWord, const std::u16string& classic, const std::u16string& recurrent);
    // Points the reader's engine at `folder` and writes the classic text there.
    void print_vek_solution_in_current_debug_dir(const std::u16string& classic, const boost::filesystem::path& folder,
                                                 LineReader& reader);
    // In the element's folder: the picture read (line.pgm, the grey copy where there is one, else
    // the bits), the recurrent reading with the measures the acceptance test weighed, and where the
    // picture's pixel (0, 0) lies on the page the engine read (and that page's size), so that a
    // picture can be matched to what was printed there.
    // `readSure`: a receipt line whose one reading stood as read, weighed by no acceptance test.
    void print_reading(const boost::filesystem::path& folder, const LineImage& image, const AcceptanceInput& in,
                       bool accepted, const PictureOnPage& at,
        bool readSure = false);

private:
    // One file of the records seen, a failed write reported once.
    template <class Records> void write_records(const char* name, const Records& records);
    void write_entry(std::ofstream& log, const boost::filesystem::path& path, const std::string& entry);
    void report_write_failure(const boost::filesystem::path& path);
    // Flushes `out`, a failed write reported (under the log lock).
    void check_written(std::ofstream& out, const boost::filesystem::path& path);

    boost::filesystem::path dir_;
    const VekError* error_;
    WordList& words_;
    std::mutex logMutex_; // one entry at a time over both logs
    std::ofstream linesLog_, wordsLog_;
    bool reported_ = false; // a write failure is reported once a step
};

// Creates (or empties) `path` with its missing folders; throws the sink's text when it cannot.
std::ofstream open_debug_file(const boost::filesystem::path& path);

} // namespace rereading
