// QR symbols of every version and level from qrencode's module text: block tables, layout,
// masks, correction and segments, without any image processing.
#include "qr_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every version and level from qrencode's module text: the tables, layout and correction.
TEST(QrVersions, EveryVersionAndLevelFromQrencode)
{
    if (std::system("command -v qrencode >/dev/null"))
        GTEST_SKIP() << "qrencode missing";
    const char* levels = "LMQH";
    // every version at one level in turn, and every level of a small, a middle and the largest
    for (int v = 1; v <= 40; ++v)
        for (int l = 0; l < 4; ++l) {
            if (l != v % 4 && v != 1 && v != 7 && v != 40)
                continue;
            const std::string data = "QUNE" + std::to_string(v * 10 + l);
            const std::string cmd = std::string("qrencode -t ASCII -m 0 -v ") + std::to_string(v) + " -l " + levels[l] +
                                    " '" + data + "'";
            FILE* p = popen(cmd.c_str(), "r");
            ASSERT_TRUE(p);
            std::vector<std::string> rows;
            char line[1024];
            while (std::fgets(line, sizeof line, p))
                rows.emplace_back(line);
            pclose(p);
            const int side = int(rows.size());
            ASSERT_EQ(side, 4 * v + 17) << "version " << v;
            qbc::QrDecoded out;
            ASSERT_TRUE(qbc::qr_decode_matrix(side, [&](int x, int y) { return rows[size_t(y)][size_t(2 * x)] == '#'; }, out))
                << "version " << v << " level " << levels[l];
            EXPECT_EQ(std::string(out.text.begin(), out.text.end()), data);
        }
}

} // namespace
