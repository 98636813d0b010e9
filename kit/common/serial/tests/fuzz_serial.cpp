// Feeds arbitrary bytes to a document reader (XML with FUZZ_XML, else binary) over a record
// that uses every value kind; any outcome but a clean common::DocumentError failure or success is a bug.
#include "serial/Load.h"
#include "text/Languages.h"

#include <set>

namespace zs = zelk_serialization;

namespace {

struct Leaf {
    int a = 0;
    std::string s;
    std::wstring w;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("a", a).serialize("s", s).serialize("w", w);
    }
};

struct Shape {
    virtual ~Shape() = default;
    virtual std::string name() const { return "Shape"; }
};

struct Circle : Shape {
    double r = 0;
    std::vector<Leaf> parts;
    std::string name() const override { return "Circle"; }
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("r", r).serialize("parts", parts);
    }
};

struct Record {
    bool b = false;
    short sh = 0;
    unsigned u = 0;
    long l = 0;
    double d = 0;
    wchar_t c = 0;
    boost::filesystem::path path;
    std::vector<Leaf> leaves;
    std::pair<int, std::string> pr;
    std::unordered_map<int, std::wstring> m;
    std::map<std::string, int> om;
    common::Language lang;
    Leaf* p1 = nullptr;
    Leaf* p2 = nullptr;
    boost::shared_ptr<Leaf> sp;
    Shape* poly = nullptr;
    boost::shared_ptr<Shape> spoly;

    ~Record()
    {
        std::set<Leaf*> leaves_owned { p1, p2 };
        for (Leaf* p : leaves_owned)
            delete p;
        delete poly;
    }

    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar.serialize("b", b).serialize("sh", sh).serialize("u", u).serialize("l", l).serialize("d", d);
        ar.serialize("c", c).serialize("path", path).serialize("leaves", leaves).serialize("pr", pr);
        ar.serialize("m", m).serialize("om", om).serialize("lang", lang);
        ar.serialize("p1", p1).serialize("p2", p2).serialize("sp", sp);
        ar.serialize("poly", zs::make_virtual_pointer(poly)).serialize("spoly", zs::make_virtual_pointer(spoly));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    common::FileReadBuffer buffer(data, size);
    Record record;
    try {
#ifdef FUZZ_XML
        common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
        Circle proto;
        reader.register_classes<Shape, Circle>(proto, proto);
        reader.skip_header();
        reader.serialize("record", record);
#else
        common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
        Circle proto;
        reader.register_classes<Shape, Circle>(proto, proto);
        reader.serialize_root(record);
#endif
    } catch (const common::DocumentError&) {
    }
    return 0;
}
