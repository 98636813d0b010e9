#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path tempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "solvik-plist-XXXXXX").string();
    return mkdtemp(tmpl.data());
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

std::string nestedXml(int levels)
{
    std::string s = "<plist>";
    for (int i = 0; i < levels; ++i)
        s += i % 2 ? "<dict><key>k</key>" : "<array>";
    for (int i = levels - 1; i >= 0; --i)
        s += i % 2 ? "</dict>" : "</array>";
    return s + "</plist>";
}

void putBigEndian(std::string& out, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
}

// A binary list of `levels` arrays, each holding the next; 4-byte references and offsets.
std::string nestedBinary(int levels)
{
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(out.size());
        if (i + 1 == levels) {
            out += char(0xA0);
        } else {
            out += char(0xA1);
            putBigEndian(out, uint64_t(i + 1), 4);
        }
    }
    const uint64_t table = out.size();
    for (uint64_t o : offsets)
        putBigEndian(out, o, 4);
    out += std::string(6, '\0');
    out += char(4);
    out += char(4);
    putBigEndian(out, uint64_t(levels), 8);
    putBigEndian(out, 0, 8);
    putBigEndian(out, table, 8);
    return out;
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
    // Nested deeper than the stack of libplist's recursive free can take.
    cases.push_back({"200000 nested XML arrays", nestedXml(200000)});
    cases.push_back({"200000 nested binary arrays", nestedBinary(200000)});
    cases.push_back({"nested one level too deep", nestedXml(66)});
    cases.push_back({"binary nested one level too deep", nestedBinary(66)});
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
    for (int levels : {1, 2, 40, 64}) {
        EXPECT_TRUE(std::holds_alternative<PValue>(parsePropertyList(nestedXml(levels)))) << levels << " XML levels";
        EXPECT_TRUE(std::holds_alternative<PValue>(parsePropertyList(nestedBinary(levels)))) << levels << " binary levels";
    }
}

// What is not a file in the list's place is refused with its name, without throwing or waiting.
TEST(PropertyList, ReadRefusesWhatIsNotAFile)
{
    const fs::path dir = tempDir();
    fs::create_directory(dir / "Settings.plist");
    ASSERT_EQ(mkfifo((dir / "pipe.plist").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string says;
    };
    const Case cases[] = {
        {dir / "Settings.plist", "is a folder"},
        {dir / "pipe.plist", "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const Case& c : cases) {
        auto r = readPropertyList(c.path);
        ASSERT_TRUE(std::holds_alternative<PlistError>(r)) << c.path;
        const std::string& message = std::get<PlistError>(r).message;
        EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    fs::remove_all(dir);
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

// What a damaged list still holds: the values complete before the damage, nothing after it.
TEST(PropertyList, SalvageKeepsWhatCameBeforeTheDamage)
{
    const std::string good = toXml(sample());
    const size_t afterLanguage = good.find("</dict>", good.find("English")) + 7;
    struct Case {
        const char* name;
        std::string bytes;
        bool some;
        bool hasLanguage;
    };
    const Case cases[] = {
        {"whole", good, true, true},
        {"cut after the language", good.substr(0, afterLanguage + 3), true, true},
        {"garbage after the language", good.substr(0, afterLanguage) + "\x01 junk <<<", true, true},
        {"cut inside the language", good.substr(0, good.find("English") + 3), true, false},
        {"garbage", "not a list", false, false},
        {"binary", "bplist00\x01\x02", false, false},
        {"empty", "", false, false},
        {"nested too deep", nestedXml(200000).substr(0, 1400000), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = salvagePropertyList(c.bytes);
        ASSERT_EQ(kept.has_value(), c.some);
        if (!kept)
            continue;
        EXPECT_TRUE(std::holds_alternative<PValue>(parsePropertyList(toXml(*kept)))) << "what is kept writes and reads back";
        const PValue* language = kept->findPath({"Settings", "General", "Language", "Current"});
        EXPECT_EQ(language != nullptr, c.hasLanguage);
        if (c.hasLanguage) {
            EXPECT_EQ(language->asString(), "English");
            EXPECT_EQ(kept->find("Version")->asInteger(), 7);
        }
    }
    EXPECT_EQ(*salvagePropertyList(good), sample()) << "a whole list is salvaged as it is";
    const auto escaped = salvagePropertyList("<plist><dict><key>a&lt;b</key><string>&#x41;&amp;&#66;</string>");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->find("a<b")->asString(), "A&B");
}
