// The re-reading step's debug files: plain UTF-8 texts, each entry flushed as it is written.
#include "ink/ink.h"
#include "reading/reading.h"
#include "rereading_debug.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "vek_logger.h"

#include <boost/filesystem/operations.hpp>

#include <ostream>

namespace rereading
{

namespace fs = boost::filesystem;

namespace
{

constexpr int OWNER = 0x1AA0;
constexpr int SEVERITY_WARNING = 180;
constexpr int CODE_DEBUG_WRITE = 2093;

void put_one(const TextElemConfidenceInfos& r, std::ostream& out)
{
    out << "VEK string: " << utf8_of(r.vekString) << '\n';
    for (int id : r.ids)
        out << "  ID: = " << id << '\n';
    out << "  averageWeight = " << r.averageWeight << '\n';
    out << "  wmaxTotalScoreDivWmaxScoreThreshold = " << r.wmaxTotalScoreDivWmaxScoreThreshold << '\n';
    out << "  totalScoreDivScoreThreshold = " << r.totalScoreDivScoreThreshold << '\n';
    out << "  reprocessWholeElement = " << (r.reprocessWholeElement ? 1 : 0) << '\n';
    if (const TextElemConfidenceInfos* next = r.nextElement.get()) {
        out << "  nextElement = " << static_cast<const void*>(next) << ' ';
        if (!next->ids.empty())
            out << next->ids.front();
        out << ' ' << utf8_of(next->vekString) << '\n';
    }
    out << '\n';
    out.flush();
}

} // namespace

std::string utf8_of(const std::u16string& t) { return common::encode_utf8(t); }

std::ofstream open_debug_file(const fs::path& path)
{
    boost::system::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    fs::remove(path, ec); // each run starts its files afresh
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("creation of easy_file_sink failed for file: " + path.string());
    return out;
}

RereadingDebug::RereadingDebug(const fs::path& runDebugFolder, const VekError* error, WordList& words)
    : dir_(runDebugFolder / "roviv_posprocessing"), error_(error), words_(words)
{
    linesLog_ = open_debug_file(dir_ / "logLinesReplaced.txt");
    wordsLog_ = open_debug_file(dir_ / "logWordsReplaced.txt");
}

void RereadingDebug::check_written(std::ofstream& out, const fs::path& path)
{
    out.flush();
    if (out)
        return;
    std::lock_guard<std::mutex> lock(logMutex_);
    report_write_failure(path);
}

void RereadingDebug::report_write_failure(const fs::path& path)
{
    if (reported_)
        return;
    reported_ = true;
    if (error_)
        error_->logging(OWNER, SEVERITY_WARNING, CODE_DEBUG_WRITE,
                        "the re-reading debug file " + path.string() + " could not be written");
}

void RereadingDebug::write_entry(std::ofstream& log, const fs::path& path, const std::string& entry)
{
    std::lock_guard<std::mutex> lock(logMutex_);
    log << entry;
    log.flush();
    if (!log)
        report_write_failure(path);
}

void RereadingDebug::put_text_infos_to_stream(const std::vector<RecordPtr>& records, std::ostream& out)
{
    for (const RecordPtr& r : records)
        if (r)
            put_one(*r, out);
}

void RereadingDebug::put_text_infos_to_stream(const std::vector<Record>& records, std::ostream& out)
{
    for (const Record& r : records)
        put_one(r, out);
}

template <class Records>
void RereadingDebug::write_records(const char* name, const Records& records)
{
    const fs::path path = dir_ / name;
    std::ofstream out = open_debug_file(path);
    put_text_infos_to_stream(records, out);
    check_written(out, path);
}

void RereadingDebug::print_debug_information_about_lines(const std::vector<RecordPtr>& records)
{
    write_records("lines_seen_by_roviv.txt", records);
}

void RereadingDebug::print_debug_information_about_words(const std::vector<RecordPtr>& records)
{
    write_records("words_seen_by_roviv.txt", records);
}

void RereadingDebug::print_debug_information_about_words(const std::vector<Record>& records)
{
    write_records("words_seen_by_roviv.txt", records);
}

void RereadingDebug::set_rnn_debug_dir_for_line(int line, fs::path& out) const
{
    out = dir_ / ("line_id_" + std::to_string(line));
}

void RereadingDebug::set_rnn_debug_dir_for_word(int word, fs::path& out) const
{
    const int line = words_.live(word) ? words_[word].line : -1;
    out = dir_ / ("line_id_" + std::to_string(line)) / ("word_id_" + std::to_string(word));
}

void RereadingDebug::print_replaced_lines(int line, const std::u16string& classic, const std::u16string& recurrent)
{
    write_entry(linesLog_, dir_ / "logLinesReplaced.txt",
                "vek line Id = " + std::to_string(line) + "\nvek: " + utf8_of(classic) + "\nrnn: " + utf8_of(recurrent) +
                    "\n\n");
}

void RereadingDebug::print_replaced_words(int line, int firstWord, const std::u16string& classic,
                                          const std::u16string& recurrent)
{
    write_entry(wordsLog_, dir_ / "logWordsReplaced.txt",
                "vek line Id = " + std::to_string(line) + ", word id = " + std::to_string(firstWord) +
                    "\nvek: " + utf8_of(classic) + "\nrnn: " + utf8_of(recurrent) + "\n\n");
}

void RereadingDebug::print_vek_solution_in_current_debug_dir(const std::u16string& classic, const fs::path& folder,
                                                             LineReader& reader)
{
    reader.set_debug_folder(folder.string());
    const fs::path path = folder / "vek_solution.txt";
    std::ofstream out = open_debug_file(path);
    out << utf8_of(classic);
    check_written(out, path);
}

namespace
{
std::string lexicon_text(const LexiconCount& n)
{
    return std::to_string(n.known) + " known of " + std::to_string(n.words) + " words, " + std::to_string(n.spelled)
        + " spelled apart";
}
} // namespace

void RereadingDebug::print_reading(
    const fs::path& folder, const LineImage& image, const AcceptanceInput& in, bool accepted, const PictureOnPage& at,
    bool readSure)
{
    const fs::path picture = folder / "line.pgm";
    {
        std::ofstream out = open_debug_file(picture);
        const bool grey = image.grey.size() == size_t(image.width) * size_t(image.height);
        out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const size_t at = size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8);
                const bool ink = at < image.bits.size() && (image.bits[at] & (0x80 >> (x % 8)));
                out.put(char(grey ? image.grey[size_t(y) * size_t(image.width) + size_t(x)] : ink ? 0 : 255));
            }
        check_written(out, picture);
    }
    const fs::path path = folder / "rnn_reading.txt";
    std::ofstream out = open_debug_file(path);
    out << "rnn: " << utf8_of(in.recurrent) << "\nmean " << in.mean_proba << " least " << in.min_proba
        << "\nclassic weight " << in.averageWeight << ", " << in.classicWords << " words"
        << "\nclassic lexicon: " << lexicon_text(in.classicLex) << "\nrnn lexicon: " << lexicon_text(in.recurrentLex)
        << "\nleast read otherwise " << in.leastReadOtherwise << (in.receiptPrint ? "\nreceipt print" : "") << "\n"
        << (accepted ? "accepted" : "refused") << "\n" << (readSure ? "read sure on the receipt road\n" : "")
        << (in.receiptPrint ? std::string(accept_rereading_by_rules(in) ? "rules accepted" : "rules refused")
                + ", receipt choice log-odds " + std::to_string(receipt_choice_log_odds(in)) + "\n"
                            : std::string())
        << "picture at " << at.x << ' ' << at.y << " size " << image.width << ' ' << image.height << " on page "
        << at.page_width << ' ' << at.page_height << "\n";
    check_written(out, path);
}

} // namespace rereading
