#include "serial/Load.h"
#include "text/Languages.h"

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace common;
namespace fs = boost::filesystem;
namespace zs = zelk_serialization;

namespace {

struct Leaf {
    static constexpr unsigned serialization_version = 3;
    int a = 0;
    std::string s;
    unsigned seenVersion = 99;
    template <class A>
    void serialize(A& ar, unsigned version)
    {
        seenVersion = version;
        ar.serialize("a", a).serialize("s", s);
    }
    bool operator==(const Leaf& o) const { return a == o.a && s == o.s; }
};

struct Shape {
    virtual ~Shape() = default;
    virtual std::string name() const { return "Shape"; }
    int id = 0;
};

struct Circle : Shape {
    std::string name() const override { return "Circle"; }
    double r = 0;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("id", id).serialize("r", r);
    }
};

struct Square : Shape {
    std::string name() const override { return "Square"; }
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("id", id);
    }
};

struct Empty {
    static constexpr unsigned serialization_version = 2;
    template <class A>
    void serialize(A&, unsigned)
    {
    }
};

struct Doc {
    Doc() = default;
    Doc(const Doc&) = delete;
    static constexpr unsigned serialization_version = 1;
    bool b = false;
    short sh = 0;
    int i = 0;
    unsigned u = 0;
    long l = 0;
    double d = 0, nan = 0, inf = 0;
    std::string s;
    std::wstring w;
    wchar_t c = 0;
    fs::path path;
    std::vector<Leaf> leaves;
    std::pair<int, std::string> pr;
    std::unordered_map<int, std::string> m;
    Language lang;
    Leaf* p1 = nullptr;
    Leaf* p2 = nullptr;
    Leaf* pnull = nullptr;
    boost::shared_ptr<Leaf> sp1, sp2;
    Shape* poly = nullptr;
    boost::shared_ptr<Shape> spoly;
    Shape* nullpoly = nullptr;
    Empty empty;

    ~Doc()
    {
        delete p1;
        if (p2 != p1)
            delete p2;
        delete poly;
        delete nullpoly;
    }

    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("b", b).serialize("sh", sh).serialize("i", i).serialize("u", u).serialize("l", l);
        ar.serialize("d", d).serialize("nan", nan).serialize("inf", inf);
        ar.serialize("s", s).serialize("w", w).serialize("c", c).serialize("path", path);
        ar.serialize("leaves", leaves).serialize("pr", pr).serialize("m", m).serialize("lang", lang);
        ar.serialize("p1", p1).serialize("p2", p2).serialize("pnull", pnull);
        ar.serialize("sp1", sp1).serialize("sp2", sp2);
        ar.serialize("poly", zs::make_virtual_pointer(poly));
        ar.serialize("spoly", zs::make_virtual_pointer(spoly));
        ar.serialize("nullpoly", zs::make_virtual_pointer(nullpoly));
        ar.serialize("empty", empty);
    }
};

void fill_doc(Doc& d)
{
    d.b = true;
    d.sh = -32768;
    d.i = -123456;
    d.u = 4000000000u;
    d.l = -5000000000L;
    d.d = 0.1;
    d.nan = std::nan("");
    d.inf = -HUGE_VAL;
    d.s = "a<b & \"c\" 'd'\nnew line";
    d.w = L"\xE9t\xE9 \x4E2D <&>";
    d.c = 0x20AC;
    d.path = "/tmp/some folder/x.bin";
    d.leaves = { { 1, "one", 0 }, { 2, "", 0 } };
    d.pr = { 7, "seven" };
    d.m = { { 5, "five" }, { 2, "two" }, { -1, "minus" } };
    d.lang = Language(GERMAN);
    d.p1 = new Leaf { 11, "shared", 0 };
    d.p2 = d.p1;
    d.sp1 = boost::make_shared<Leaf>(Leaf { 12, "sp", 0 });
    d.sp2 = d.sp1;
    auto* circle = new Circle;
    circle->id = 4;
    circle->r = 2.5;
    d.poly = circle;
    auto square = boost::make_shared<Square>();
    square->id = 9;
    d.spoly = square;
}

template <class Archive>
void register_shapes(Archive& ar)
{
    Shape base;
    Circle circle;
    Square square;
    ar.template register_classes<Shape, Circle>(circle, circle);
    ar.template register_classes<Shape, Square>(square, square);
    (void)base;
}

std::string write_doc(const Doc& d, zs::DocumentForm form)
{
    FileWriteBuffer buffer("unused", true);
    if (form == zs::DocumentForm::Xml) {
        ZelkSerializeWriterXml<FileWriteBuffer> w(buffer);
        register_shapes(w);
        w.serialize("doc", d);
    } else {
        ZelkSerializeWriterBinary<FileWriteBuffer> w(buffer);
        register_shapes(w);
        w.serialize("doc", d);
    }
    return std::string(buffer.data.begin(), buffer.data.end());
}

void read_doc(Doc& d, const std::string& bytes, zs::DocumentForm form)
{
    FileReadBuffer buffer(bytes.data(), bytes.size());
    if (form == zs::DocumentForm::Xml) {
        ZelkSerializeReaderXml<FileReadBuffer> r(buffer);
        register_shapes(r);
        r.skip_header();
        r.serialize("doc", d);
    } else {
        ZelkSerializeReaderBinary<FileReadBuffer> r(buffer);
        register_shapes(r);
        r.serialize_root(d);
    }
}

void expect_same(const Doc& a, const Doc& b)
{
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.sh, b.sh);
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.u, b.u);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.d, b.d);
    EXPECT_TRUE(std::isnan(b.nan));
    EXPECT_EQ(a.inf, b.inf);
    EXPECT_EQ(a.s, b.s);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.leaves, b.leaves);
    EXPECT_EQ(a.pr, b.pr);
    EXPECT_EQ(a.m, b.m);
    EXPECT_EQ(a.lang, b.lang);
    ASSERT_TRUE(b.p1);
    EXPECT_EQ(*a.p1, *b.p1);
    EXPECT_EQ(b.p1, b.p2); // one object, as written
    EXPECT_EQ(b.pnull, nullptr);
    ASSERT_TRUE(b.sp1);
    EXPECT_EQ(*a.sp1, *b.sp1);
    EXPECT_EQ(b.sp1, b.sp2);
    EXPECT_EQ(b.p1->seenVersion, 3u);
    auto* circle = dynamic_cast<Circle*>(b.poly);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->id, 4);
    EXPECT_EQ(circle->r, 2.5);
    auto square = boost::dynamic_pointer_cast<Square>(b.spoly);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->id, 9);
    EXPECT_EQ(b.nullpoly, nullptr);
}

struct TempDir {
    fs::path path = fs::temp_directory_path() / fs::unique_path("serial-%%%%-%%%%");
    ~TempDir() { fs::remove_all(path); }
};

std::string header() { return "<?xml version=\"1.0\"?>\n<!-- c -->\n<root>"; }

struct SmallXml {
    bool a = true;
    std::string empty;
    std::vector<int> none;
    Empty e;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("a", a).serialize("empty", empty).serialize("none", none).serialize("e", e);
    }
};

struct SmallBin {
    double one = 1.0;
    int minus = -1;
    std::string twelve = "twelve bytes";
    std::string empty;
    std::wstring three = L"abc";
    Leaf* null = nullptr;
    Shape* nullpoly = nullptr;
    std::vector<int> none;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("one", one).serialize("minus", minus).serialize("twelve", twelve).serialize("empty", empty);
        ar.serialize("three", three).serialize("null", null);
        ar.serialize("nullpoly", zs::make_virtual_pointer(nullpoly)).serialize("none", none);
    }
};

struct Node {
    int v = 0;
    Node* next = nullptr;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("v", v).serialize("next", next);
    }
};

struct Ring {
    Node* head = nullptr;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("head", head);
    }
};

struct WideRecord {
    std::wstring w = L"keep";
    wchar_t c = L'x';
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("w", w).serialize("c", c);
    }
};

struct VRecord {
    std::vector<Leaf> v;
    std::unordered_map<int, int> m;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("v", v).serialize("m", m);
    }
};

struct Nest {
    std::vector<Nest> children;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("c", children);
    }
};

struct Other {
    int x = 0;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("x", x);
    }
};

struct Mixed {
    Leaf* leaf = nullptr;
    Other* other = nullptr;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("leaf", leaf).serialize("other", other);
    }
};

} // namespace

TEST(Serial, RoundTripsEveryValueKindInBothForms)
{
    Doc original;
    fill_doc(original);
    for (auto form : { zs::DocumentForm::Xml, zs::DocumentForm::Binary }) {
        const std::string bytes = write_doc(original, form);
        Doc back;
        read_doc(back, bytes, form);
        expect_same(original, back);
    }
}

TEST(Serial, XmlDocumentPassesXmllint)
{
    TempDir dir;
    fs::create_directories(dir.path);
    Doc xmlDoc;
    fill_doc(xmlDoc);
    const std::string text = write_doc(xmlDoc, zs::DocumentForm::Xml);
    const fs::path file = dir.path / "doc.xml";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const std::string cmd = std::string(XMLLINT) + " --noout " + file.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << text;
}

TEST(Serial, XmlLayoutIsExact)
{
    SmallXml small;
    FileWriteBuffer buffer("unused", true);
    {
        ZelkSerializeWriterXml<FileWriteBuffer> w(buffer);
        w.serialize("small", small);
    }
    EXPECT_EQ(std::string(buffer.data.begin(), buffer.data.end()),
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
        "<!--DOCTYPE zelk_serialization-->\n"
        "<zelk_serialization version=\"1\">\n"
        "\t<small version=\"0\">\n"
        "\t\t<a>1</a>\n"
        "\t\t<empty></empty>\n"
        "\t\t<none>\n"
        "\t\t\t<size_vect>0</size_vect>\n"
        "\t\t</none>\n"
        "\t\t<e version=\"2\">\n"
        "\t\t</e>\n"
        "\t</small>\n"
        "</zelk_serialization>");
}

TEST(Serial, NumbersAndTextInXml)
{
    struct Case {
        double v;
        const char* text;
    } cases[] = { { 0.1, "0.10000000000000001" }, { 1.0, "1" }, { 1e20, "1e+20" }, { -0.0, "-0" },
        { HUGE_VAL, "inf" } };
    for (auto& c : cases)
        EXPECT_EQ(serial_detail::format_double(c.v), c.text);
    EXPECT_EQ(filter_for_xml("<&\"'", 0), "&lt;&amp;&quot;'");
    EXPECT_EQ(xml_to_text("&amp;&lt;&#65;&x", 0), "&<&#65;&x");
}

TEST(Serial, BinaryLayoutIsExact)
{
    SmallBin small;
    FileWriteBuffer buffer("unused", true);
    ZelkSerializeWriterBinary<FileWriteBuffer> w(buffer);
    w.serialize("small", small);
    const std::string expected = std::string("\0\0\0\0", 4) // version
        + std::string("\0\0\0\0\0\0\xF0\x3F", 8) + "\xFF\xFF\xFF\xFF" + std::string("\x0C\0", 2) + "twelve bytes"
        + std::string("\0\0", 2) + std::string("\x03\0a\0b\0c\0", 8) + std::string("\0", 1)
        + std::string("\0\0\0\0", 4) + std::string("\0\0\0\0", 4);
    EXPECT_EQ(std::string(buffer.data.begin(), buffer.data.end()), expected);
}

TEST(Serial, CyclesWrittenOnceComeBackAsCycles)
{
    Node a, b;
    a.v = 1;
    b.v = 2;
    a.next = &b;
    b.next = &a;
    Ring ring { &a };
    for (auto form : { zs::DocumentForm::Xml, zs::DocumentForm::Binary }) {
        FileWriteBuffer out("unused", true);
        zs::save_to_buffer(ring, "ring", out, form);
        FileReadBuffer in(out.data.data(), out.data.size());
        Ring back;
        zs::load_from_buffer(back, "ring", in, form);
        ASSERT_TRUE(back.head && back.head->next);
        EXPECT_EQ(back.head->v, 1);
        EXPECT_EQ(back.head->next->v, 2);
        EXPECT_EQ(back.head->next->next, back.head);
        delete back.head->next;
        delete back.head;
    }
}

TEST(Serial, XmlTextValueConversions)
{
    struct Case {
        const char* type;
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        { "int", "-1", true, -1 },
        { "int", "+42", true, 42 },
        { "int", "2147483648", false, 0 },
        { "int", " 1", false, 0 },
        { "int", "1 ", false, 0 },
        { "int", "", false, 0 },
        { "short", "-32768", true, -32768 },
        { "short", "32768", false, 0 },
        { "unsigned", "-1", true, 4294967295LL },
        { "unsigned", "4294967296", false, 0 },
        { "bool", "1", true, 1 },
        { "bool", "0", true, 0 },
        { "bool", "001", true, 1 },
        { "bool", "+1", true, 1 },
        { "bool", "-0", true, 0 },
        { "bool", "true", false, 0 },
        { "bool", "2", false, 0 },
    };
    for (auto& c : cases) {
        const std::string doc = header() + "\n\t<v>" + c.text + "</v>\n";
        FileReadBuffer buffer(doc.data(), doc.size());
        ZelkSerializeReaderXml<FileReadBuffer> r(buffer);
        r.skip_header();
        long long got = 0;
        try {
            const std::string type = c.type;
            if (type == "int") {
                int v;
                r.serialize("v", v);
                got = v;
            } else if (type == "short") {
                short v;
                r.serialize("v", v);
                got = v;
            } else if (type == "unsigned") {
                unsigned v;
                r.serialize("v", v);
                got = v;
            } else {
                bool v;
                r.serialize("v", v);
                got = v;
            }
            EXPECT_TRUE(c.ok) << c.type << " " << c.text;
            EXPECT_EQ(got, c.value) << c.type << " " << c.text;
        } catch (const common::DocumentError& e) {
            EXPECT_FALSE(c.ok) << c.type << " " << c.text << ": " << e.what();
            EXPECT_EQ(e.what(),
                std::string("The utf8 string ") + c.text + " , couldnt be casted line = 3"
                    + "bad lexical cast: source type value could not be interpreted as target ");
        }
    }
    struct DCase {
        const char* text;
        bool ok;
        double value;
    } dcases[] = { { "1.5e3", true, 1500 }, { "-inf", true, -HUGE_VAL }, { "INF", true, HUGE_VAL },
        { "1e", false, 0 }, { "1e+", false, 0 }, { "0x10", false, 0 }, { " 1", false, 0 }, { ".5", true, 0.5 } };
    for (auto& c : dcases) {
        double v = 0;
        EXPECT_EQ(serial_detail::parse_double(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(Serial, XmlReaderMatchesByPositionAndReadsVersions)
{
    const std::string doc = header() + "\n\t<whatever version=\"3\">\n\t\t<x>5</x>\n\t\t<y>&amp;&lt;&#65;</y>\n\t</whatever>";
    FileReadBuffer buffer(doc.data(), doc.size());
    Leaf leaf;
    zs::load_from_buffer(leaf, "leaf", buffer, zs::DocumentForm::Xml);
    EXPECT_EQ(leaf.a, 5);
    EXPECT_EQ(leaf.s, "&<&#65;");
    EXPECT_EQ(leaf.seenVersion, 3u);

    for (const char* tag : { "<l>", "<l version=3>" }) {
        const std::string d = header() + "\n\t" + tag + "<a>1</a><s>x</s></l>";
        FileReadBuffer b(d.data(), d.size());
        Leaf l;
        zs::load_from_buffer(l, "leaf", b, zs::DocumentForm::Xml);
        EXPECT_EQ(l.seenVersion, 0u) << tag;
    }
}

TEST(Serial, WideTextAppendsAndEmptyCharIsZero)
{
    for (auto [text, expected] : { std::pair<std::string, std::wstring> { "", L"keep" }, { "more", L"keepmore" } }) {
        const std::string d = header() + "\n\t<r><w>" + text + "</w><c></c></r>";
        FileReadBuffer b(d.data(), d.size());
        WideRecord w;
        zs::load_from_buffer(w, "r", b, zs::DocumentForm::Xml);
        EXPECT_EQ(w.w, expected);
        EXPECT_EQ(w.c, 0);
    }
}

TEST(Serial, RegistrationErrorsAndEmptyNames)
{
    Doc d;
    fill_doc(d);
    // A writer without registrations stops at the first polymorphic member.
    for (auto form : { zs::DocumentForm::Xml, zs::DocumentForm::Binary }) {
        FileWriteBuffer buffer("unused", true);
        try {
            zs::save_to_buffer(d, "doc", buffer, form);
            ADD_FAILURE();
        } catch (const common::DocumentError& e) {
            EXPECT_NE(std::string(e.what()).find("Circle_Shape"), std::string::npos) << e.what();
        }
    }
    const std::string bytes = write_doc(d, zs::DocumentForm::Binary);
    FileReadBuffer buffer(bytes.data(), bytes.size());
    ZelkSerializeReaderBinary<FileReadBuffer> r(buffer);
    Doc back;
    try {
        r.serialize_root(back);
        ADD_FAILURE();
    } catch (const common::DocumentError& e) {
        EXPECT_STREQ(e.what(), "The loader corresponding to the string Circle_Shape , has not been registred");
    }
}

TEST(Serial, TruncatedDocumentsFailCleanlyAtEveryLength)
{
    Doc original;
    fill_doc(original);
    for (auto form : { zs::DocumentForm::Xml, zs::DocumentForm::Binary }) {
        const std::string bytes = write_doc(original, form);
        for (size_t n = 0; n < bytes.size(); ++n) {
            Doc back;
            // The end of the XML root closing tag is the only thing a reader may leave unread.
            if (form == zs::DocumentForm::Xml && n >= bytes.size() - std::strlen("\n</zelk_serialization>"))
                continue;
            EXPECT_THROW(read_doc(back, bytes.substr(0, n), form), common::DocumentError) << n;
        }
    }
}

TEST(Serial, HostileCountsAreRefusedBeforeAllocating)
{
    const std::string bin = std::string("\0\0\0\0", 4) + "\xFF\xFF\xFF\x7F" + "junk";
    FileReadBuffer b(bin.data(), bin.size());
    VRecord v;
    EXPECT_THROW(zs::load_from_buffer(v, "v", b, zs::DocumentForm::Binary), common::DocumentError);
    const std::string xml = header() + "\n\t<r><v><size_vect>4000000000</size_vect></v></r>";
    FileReadBuffer x(xml.data(), xml.size());
    EXPECT_THROW(zs::load_from_buffer(v, "v", x, zs::DocumentForm::Xml), common::DocumentError);
    // Deep nesting is refused before the stack runs out.
    std::string deep = header();
    for (int i = 0; i < 100000; ++i)
        deep += "<v><size_vect>1</size_vect><item>";
    Nest nest;
    FileReadBuffer dn(deep.data(), deep.size());
    EXPECT_THROW(zs::load_from_buffer(nest, "n", dn, zs::DocumentForm::Xml), common::DocumentError);
}

TEST(Serial, PointerIndexOfAnotherClassIsRefused)
{
    // leaf: allocated, index 0, version 0, a=1, s=""; other: allocated, index 0 again.
    const std::string bin = std::string("\0\0\0\0", 4) + std::string("\x01\0\0\0\0\0\0\0\0\x01\0\0\0\0\0", 15)
        + std::string("\x01\0\0\0\0", 5);
    FileReadBuffer b(bin.data(), bin.size());
    Mixed m;
    EXPECT_THROW(zs::load_from_buffer(m, "m", b, zs::DocumentForm::Binary), common::DocumentError);
    delete m.leaf;
    delete m.other;
}

TEST(Serial, LoadEntryErrorCodes)
{
    TempDir dir;
    Leaf leaf { 3, "x", 0 };
    struct Case {
        const char* name;
        int code;
    } cases[] = { { "a.dat", -15000 }, { "a.XML", -15000 }, { "missing.bin", -15001 } };
    for (auto& c : cases) {
        try {
            zs::load(leaf, "leaf", dir.path / c.name);
            ADD_FAILURE() << c.name;
        } catch (const BasicException& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
        }
    }
    // save creates the missing folders; the XML file round-trips through load.
    for (const char* name : { "deep/er/leaf.xml", "deep/er/leaf.bin" }) {
        zs::save(leaf, "leaf", dir.path / name);
        Leaf back;
        zs::load(back, "leaf", dir.path / name);
        EXPECT_EQ(back, leaf);
        EXPECT_EQ(back.seenVersion, 3u);
    }
    // A broken document becomes -15002 with the reader's text.
    const fs::path broken = dir.path / "broken.bin";
    FILE* f = std::fopen(broken.c_str(), "wb");
    std::fputs("\x01", f);
    std::fclose(f);
    try {
        zs::load(leaf, "leaf", broken);
        ADD_FAILURE();
    } catch (const BasicException& e) {
        EXPECT_EQ(e.code(), -15002);
        EXPECT_EQ(std::string(e.what()), "The file " + broken.string()
                + " could not be read because of error : unexpected end of the document");
    }
}
