#include "base/printable_array.h"

#include <gtest/gtest.h>

#include <sstream>

using common::PrintableArray;

TEST(PrintableArray, AlignsColumnsAndRowHeaders)
{
    PrintableArray t(2, 2);
    t.push_column_header(0, "value");
    t.push_column_header(1, "proba");
    t.push_row_header(0, "a");
    t.push_row_header(1, "bb");
    t.push_value(0, 0, "1");
    t.push_value(1, 0, "0.5");
    t.push_value(0, 1, "22");
    t.push_value(1, 1, "x");
    EXPECT_EQ(t.string_representation(), "   | value proba\n"
                                         "---|------------\n"
                                         "a  | 1     0.5  \n"
                                         "bb | 22    x    \n");
    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), t.string_representation());
}

TEST(PrintableArray, EdgeShapes)
{
    struct Case {
        int columns, rows;
        const char* expected;
    };
    const Case cases[] = {
        {2, 0, " |  \n-|--\n"},              // no rows: header and separator only
        {0, 2, " |\n-|\n |\n |\n"},           // no columns
        {1, 1, " | \n-|-\n | \n"},         // all empty: h is 0, widths 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintableArray(c.columns, c.rows).string_representation(), c.expected) << c.columns << c.rows;
}

TEST(PrintableArray, TabsInCellsButNotHeadersAndLongCellsWiden)
{
    PrintableArray t(1, 1);
    t.push_column_header(0, "h\t");
    t.push_value(0, 0, "a\tlonger");
    EXPECT_EQ(t.string_representation(), " | h\t      \n"
                                         "-|---------\n"
                                         " | a longer\n");
}

TEST(PrintableArray, OutOfRangeIndicesAreIgnored)
{
    PrintableArray t(1, 1);
    t.push_value(1, 0, "x");
    t.push_value(0, 1, "x");
    t.push_value(-1, 0, "x");
    t.push_column_header(3, "x");
    t.push_row_header(-2, "x");
    EXPECT_EQ(t.string_representation(), " | \n-|-\n | \n");
}
