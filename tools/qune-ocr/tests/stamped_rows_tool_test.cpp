// A faded stamp's specks zoned with the print they stand by: the zone check reads such a zone
// badly as a whole, and the rows of print in it went with the stamp as a picture. Each strip is
// drawn by stamped_strip.py (Pango, another renderer than the kit's own) and read by qune-ocr as
// its users run it: every printed row is read, and the stamp gives no words of its own.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qune_ocr_test::quote;
using qune_ocr_test::Result;

struct Case {
    const char* name;
    int row;           // the row the stamp stands by
    const char* where; // under it or beside it
    const char* rows;  // the strip's rows, '|' between them
};

const Case CASES[] = {
    {"a heading over a stamp, blank rows round both", 3, "under",
     "TIMES BOOKSTORES|GST REG NO : 000423100416| |UNIT PRICE QTY DISC| | | | | |4902505482038 PILOT PEN|"
     "TOTAL 12.50|CASH 20.00"},
    {"a total with a stamp beside it", 4, "beside",
     "TIMES BOOKSTORES|GST REG NO : 000423100416| |4902505482038 PILOT PEN| |TOTAL 12.50| |CASH 20.00"},
    {"a stamp alone between the rows", 3, "under",
     "TIMES BOOKSTORES|GST REG NO : 000423100416| || | | | | |4902505482038 PILOT PEN|TOTAL 12.50|CASH 20.00"},
};

std::multiset<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::multiset<std::string> out;
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

TEST(QuneOcrStampedRows, PrintedRowsStayAndTheStampGivesNoWords)
{
    const fs::path dir = fs::temp_directory_path() / ("qune-ocr-stamped-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : CASES) {
        for (int seed : {1, 2, 3}) {
            const std::string name = std::string(c.name) + ", stamp " + std::to_string(seed);
            const fs::path picture = dir / "strip.png";
            const std::string draw = "/usr/bin/python3 " + quote(STAMPED_STRIP) + " " + quote(picture.string()) + " " +
                                     std::to_string(seed) + " " + std::to_string(c.row) + " " + c.where + " 3 1.5 " +
                                     quote(c.rows);
            ASSERT_EQ(std::system(draw.c_str()), 0) << name << ": " << draw;
            const Result r = qune_ocr_test::run_program(QUNE_OCR, "--lang eng --dpi 300 " + quote(picture.string()), dir);
            ASSERT_EQ(r.status, 0) << name << ": " << r.err;
            std::string truth = c.rows;
            for (char& ch : truth)
                ch = ch == '|' ? '\n' : ch;
            // Every row read, allowing a word misread; a word the reading holds less often than the
            // strip counts as missed.
            const std::multiset<std::string> want = words_of(truth), got = words_of(r.out);
            long missed = 0, extra = 0;
            for (auto w = want.begin(); w != want.end(); w = want.upper_bound(*w))
                missed += std::max<long>(0, long(want.count(*w)) - long(got.count(*w)));
            for (const std::string& w : got)
                extra += !want.count(w);
            EXPECT_LE(missed, 1) << name << ": read\n" << r.out;
            // The stamp's specks read as text would be words of marks beside the rows'.
            EXPECT_LE(extra, 2) << name << ": read\n" << r.out;
        }
    }
    fs::remove_all(dir);
}

} // namespace
