#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <csignal>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path tempDir()
{
    char tmpl[] = "/tmp/solvik-plist-XXXXXX";
    return mkdtemp(tmpl);
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PValue sample()
{
    PValue root;
    root.set("Version", 7);
    PValue general;
    PValue language;
    language.set("Current", "English");
    language.set("Default", "English");
    general.set("Language", language);
    PValue settings;
    settings.set("General", general);
    root.set("Settings", settings);
    root.set("Ratio", 0.5);
    root.set("On", true);
    root.set("Negative", int64_t(-3));
    root.set("List", PValue::Array{PValue("a"), PValue(2)});
    root.set("Blob", PValue::Data{{0, 1, 2, 255}});
    return root;
}

} // namespace

TEST(PropertyList, RoundTripThroughAFileKeepsValuesAndKeyOrder)
{
    fs::path dir = tempDir();
    ASSERT_FALSE(writePropertyList(dir / "Settings.plist", sample()));
    auto read = readPropertyList(dir / "Settings.plist");
    ASSERT_TRUE(std::holds_alternative<PValue>(read)) << std::get<PlistError>(read).message;
    const PValue& v = std::get<PValue>(read);
    EXPECT_EQ(v, sample());
    EXPECT_EQ(v.findPath({"Settings", "General", "Language", "Current"})->asString(), "English");
    EXPECT_EQ(v.find("Version")->asInteger(), 7);
    EXPECT_EQ(v.find("Negative")->asInteger(), -3);
    EXPECT_EQ(v.asDict()->front().first, "Version");
    EXPECT_EQ(v.find("Missing"), nullptr);
    EXPECT_FALSE(v.find("Version")->asString());
    fs::remove_all(dir);
}

TEST(PropertyList, PlistutilAcceptsWhatWeWrite)
{
    if (std::system("command -v plistutil >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "plistutil not installed";
    fs::path dir = tempDir();
    ASSERT_FALSE(writePropertyList(dir / "a.plist", sample()));
    std::string cmd = "plistutil -i " + (dir / "a.plist").string() + " -o " + (dir / "a.bin").string() + " -f bin";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // And we read its binary form back to the same values.
    auto read = readPropertyList(dir / "a.bin");
    ASSERT_TRUE(std::holds_alternative<PValue>(read));
    EXPECT_EQ(std::get<PValue>(read), sample());
    fs::remove_all(dir);
}

TEST(PropertyList, CorruptOrTruncatedInputIsAClearError)
{
    const std::string good = toXml(sample());
    struct Case {
        std::string name, bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"garbage", "this is not a plist"},
        {"bad binary", "bplist00\x01\x02\x03"},
        {"deep nesting", std::string("<plist><array>") + [] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "<array>";
             for (int i = 0; i < 200; ++i)
                 s += "</array>";
             return s;
         }() + "</array></plist>"},
    };
    // A NUL in a key made libplist abort the program; such lists are refused.
    const std::string nulKeyObjects("bplist00\xD1\x01\x02\x53" "a\0b" "\x10\x01\x08\x0B\x0F", 20);
    const std::string trailer("\0\0\0\0\0\0\x01\x01" "\0\0\0\0\0\0\0\x03" "\0\0\0\0\0\0\0\0" "\0\0\0\0\0\0\0\x11", 32);
    cases.push_back({"NUL in a binary key", nulKeyObjects + trailer});
    cases.push_back({"NUL in an XML key", "<plist><dict><key>a&#0;b</key><integer>1</integer></dict></plist>"});
    cases.push_back({"raw NUL in XML", std::string("<plist><dict><key>a\0b</key><integer>1</integer></dict></plist>", 62)});
    for (auto& c : cases) {
        auto r = parsePropertyList(c.bytes);
        ASSERT_TRUE(std::holds_alternative<PlistError>(r)) << c.name;
        EXPECT_FALSE(std::get<PlistError>(r).message.empty()) << c.name;
    }
    EXPECT_TRUE(std::holds_alternative<PlistError>(readPropertyList("/nonexistent/dir/x.plist")));
    std::string plainKey = nulKeyObjects + trailer;
    plainKey[13] = 'c';
    auto plain = parsePropertyList(plainKey);
    ASSERT_TRUE(std::holds_alternative<PValue>(plain)) << "the same list without the NUL reads";
    EXPECT_EQ(std::get<PValue>(plain).find("acb")->asInteger(), 1);
    EXPECT_TRUE(std::holds_alternative<PValue>(parsePropertyList(good + std::string(3, '\0')))) << "NUL padding after the document";
}

TEST(PropertyList, FailedWriteLeavesTheOldFileAsItWas)
{
    fs::path dir = tempDir();
    ASSERT_FALSE(writePropertyList(dir / "Settings.plist", sample()));
    const std::string before = slurp(dir / "Settings.plist");
    // A file-size limit makes the write fail half-way, as a full disk would (root included).
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    PValue other = sample();
    other.set("Version", 8);
    auto err = writePropertyList(dir / "Settings.plist", other);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(err);
    EXPECT_EQ(slurp(dir / "Settings.plist"), before);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "the temporary file was left behind";
    fs::remove_all(dir);
}

TEST(PropertyList, WriteLeavesNoTemporaryFiles)
{
    fs::path dir = tempDir();
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(writePropertyList(dir / "s.plist", sample()));
    int files = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    fs::remove_all(dir);
}
