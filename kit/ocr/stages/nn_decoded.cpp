#include "nn_decoded.h"

#include "nn_store.h"

#include "base/basic_exception.h"
#include "base/mapped_file.h"
#include "base/resource_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char MAGIC[16] = {'q', 'u', 'n', 'e', ' ', 'd', 'e', 'c', 'o', 'd', 'e', 'd', ' ', 'o', 'c', 'r'};
constexpr uint32_t VERSION = 1;
constexpr uint32_t ORDER_MARK = 0x01020304;
constexpr size_t ALIGN = 8; // every array starts on a multiple of 8 bytes from the file's start

struct Head {
    char magic[16];
    uint32_t version;
    uint32_t byte_order;
    // The record sizes of the machine that wrote the form: a form made elsewhere is refused.
    uint16_t step_size, node_size, pattern_size, proto_head_size;
    uint64_t file_size;
    uint64_t source_size;
    uint32_t source_crc;
    uint32_t reserved;
    uint32_t body_crc; // of every byte after the head
    uint32_t reserved2;
};
static_assert(sizeof(Head) == NN_DECODED_HEAD);
static_assert(offsetof(Head, body_crc) == NN_DECODED_CRC_AT);
static_assert(offsetof(Head, source_size) == NN_DECODED_SOURCE_AT && offsetof(Head, source_crc) == NN_DECODED_SOURCE_AT + 8);

Head this_machine()
{
    Head h = {};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.version = VERSION;
    h.byte_order = ORDER_MARK;
    h.step_size = uint16_t(sizeof(stt_tree_entries::Step));
    h.node_size = uint16_t(sizeof(stt_node));
    h.pattern_size = uint16_t(sizeof(stt_wproto));
    h.proto_head_size = uint16_t(sizeof(nn_proto_head));
    return h;
}

// Sizes of the sections, as the loader of containers bounds them.
constexpr int CONTAINER_PLANES = NN_CONTAINER_PLANES;
constexpr int TOPO_HEAD_BLOCKS = 6;

class Writer
{
public:
    template <typename T> void value(const T& v) { bytes(&v, sizeof v); }
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void align() { out_.resize((out_.size() + ALIGN - 1) / ALIGN * ALIGN, 0); }
    template <typename T> void array(const T* p, size_t n)
    {
        align();
        if (n)
            bytes(p, n * sizeof(T));
    }
    std::vector<uint8_t>& out() { return out_; }

private:
    std::vector<uint8_t> out_;
};

// Reads the form front to back; every read is bounded by what is left, and the first that is
// not possible stops the reading with its reason.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}
    template <typename T> bool value(T& v)
    {
        if (size_ - at_ < sizeof v)
            return false;
        std::memcpy(&v, data_ + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    // n records of T in place, or null.
    template <typename T> const T* array(uint64_t n)
    {
        const size_t aligned = (at_ + ALIGN - 1) / ALIGN * ALIGN;
        if (aligned > size_ || n > (size_ - aligned) / sizeof(T))
            return nullptr;
        at_ = aligned + size_t(n) * sizeof(T);
        return reinterpret_cast<const T*>(data_ + aligned);
    }
    bool at_end() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
};

// Why the reading stopped: thrown inside the reader only, caught at its door.
struct Refused {
    std::string why;
};

[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }

template <typename T> void need(Reader& in, T& v, const char* what)
{
    if (!in.value(v))
        refuse(std::string("it ends inside ") + what);
}

template <typename T> const T* need_array(Reader& in, uint64_t n, const char* what)
{
    const T* p = in.array<T>(n);
    if (!p)
        refuse(std::string("it ends inside ") + what);
    return p;
}

void write_tree(Writer& w, const stt_tree& tree)
{
    if (!tree.decoded || !tree.node)
        throw common::KitError("a prototype tree of the dictionary is not decoded: it has no decoded form");
    const stt_tree_entries& d = *tree.decoded;
    w.value(tree.nb_node);
    w.value(tree.nb_test);
    w.bytes(tree.head.data(), tree.head.size());
    w.array(tree.node->data(), tree.node->size());
    w.value(int32_t(d.root));
    w.value(int32_t(d.max_entry));
    w.value(uint64_t(d.entry_count()));
    w.array(d.entry_data(), d.entry_count());
    w.array(d.step_data(), d.step_count());
}

void write_store(Writer& w, const stt_dico& dico)
{
    const stt_ocrdata& store = *dico.ocrdata;
    const stt_us& us = *store.us;
    w.value(int32_t(dico.type));
    w.value(int32_t(dico.rotate));
    w.value(int32_t(dico.height));
    w.value(int32_t(dico.width));
    w.value(int32_t(store.words));
    w.value(us.size);
    w.value(us.capacity);
    w.value(us.count);
    w.value(store.nb_class);
    w.value(store.tree_flag);
    w.array(us.records(), size_t(us.count) * us.size);
    w.array(store.class_code.data(), size_t(std::max<int16_t>(store.nb_class, 0)) * NN_CODE_UNITS);
    w.value(uint8_t(store.tree ? 1 : 0));
    if (store.tree)
        write_tree(w, *store.tree);
}

// Whether any of the values is above the limit: the larger trees hold millions of entries, all
// looked at on every start, eight at a time (a value above the limit leaves something when the
// limit is taken from it).
bool any_above(const uint16_t* values, size_t n, uint16_t limit)
{
    size_t i = 0;
    uint16_t over = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi16(int16_t(limit));
    __m128i left = _mm_setzero_si128();
    for (; n - i >= 8; i += 8)
        left = _mm_or_si128(left, _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)), top));
    over = uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi16(left, _mm_setzero_si128())) != 0xFFFF);
#endif
    for (; i < n; ++i)
        over |= uint16_t(values[i] > limit);
    return over != 0;
}

// What the prototype search reads of a decoded tree, checked: every step's entries inside the
// entries and in order, links that only go forward (child next, skip later: every walk ends),
// parents and original numbers within the nodes, each original number once, the childless
// nodes the prototypes' leaves, and no entry beyond the largest, which is inside the cost table.
void check_steps(const stt_tree_entries& d, int nodes, int leaves, int pixels)
{
    const stt_tree_entries::Step* step = d.mapped.step;
    const uint16_t* entry = d.mapped.entry;
    const size_t entries = d.mapped.entries;
    if (d.root != 0 || d.max_entry < -1 || d.max_entry >= 4 * pixels || d.max_entry > 0xFFFF)
        refuse("a tree's root or largest entry is outside its dictionary");
    if (step[nodes].begin < 0 || size_t(step[nodes].begin) != entries)
        refuse("a tree's steps do not end with its entries");
    std::vector<uint8_t> seen(size_t(nodes), 0);
    for (int k = 0; k < nodes; ++k) {
        const stt_tree_entries::Step& s = step[k];
        if (s.begin < 0 || s.begin > step[k + 1].begin)
            refuse("a tree's entries are out of order");
        if ((s.child != -1 && s.child != k + 1) || (s.skip != -1 && (s.skip <= k || s.skip >= nodes)) ||
            s.parent < -1 || s.parent >= nodes || s.orig < 0 || s.orig >= nodes || seen[size_t(s.orig)])
            refuse("a tree's links leave the tree or run backwards");
        seen[size_t(s.orig)] = 1;
        if (s.skip_begin != (s.skip >= 0 ? step[s.skip].begin : 0))
            refuse("a tree's steps disagree on where entries begin");
        if (s.child == -1 && s.orig >= leaves && k != d.root)
            refuse("a tree has a childless node that is no prototype");
    }
    if (step[d.root].orig != nodes - 1)
        refuse("a tree's root is not its last node");
    if (entries && (d.max_entry < 0 || any_above(entry, entries, uint16_t(d.max_entry))))
        refuse("a tree names an entry beyond its largest");
}

std::shared_ptr<stt_tree> read_tree(Reader& in, const std::shared_ptr<const void>& keep, int leaves, int pixels)
{
    auto tree = std::make_shared<stt_tree>();
    need(in, tree->nb_node, "a tree");
    need(in, tree->nb_test, "a tree");
    for (uint8_t& b : tree->head)
        need(in, b, "a tree");
    if (tree->nb_node < 1 || tree->nb_test < 0 || tree->nb_test > NN_MAX_TREE_TESTS)
        refuse("a tree's counts are out of range");
    const stt_node* nodes = need_array<stt_node>(in, uint64_t(tree->nb_node), "a tree's nodes");
    tree->node = std::make_shared<const std::vector<stt_node>>(nodes, nodes + tree->nb_node);
    if (!nn_tree_consistent(*tree, size_t(leaves)))
        refuse("a tree's nodes do not make one walk over the tree");
    auto decoded = std::make_shared<stt_tree_entries>();
    int32_t root = 0, largest = 0;
    uint64_t entries = 0;
    need(in, root, "a tree");
    need(in, largest, "a tree");
    need(in, entries, "a tree");
    decoded->root = root;
    decoded->max_entry = largest;
    decoded->mapped.entry = need_array<uint16_t>(in, entries, "a tree's entries");
    decoded->mapped.entries = size_t(entries);
    decoded->mapped.step = need_array<stt_tree_entries::Step>(in, uint64_t(tree->nb_node) + 1, "a tree's steps");
    decoded->mapped.steps = size_t(tree->nb_node) + 1;
    decoded->mapping = keep;
    check_steps(*decoded, tree->nb_node, leaves, pixels);
    nn_tree_walk_order(*decoded);
    tree->decoded = std::move(decoded);
    nn_tree_ready_to_search(*tree);
    return tree;
}

void read_store(Reader& in, const std::shared_ptr<const void>& keep, stt_dico& dico)
{
    int32_t type = 0, rotate = 0, height = 0, width = 0, words = 0;
    uint16_t size = 0, capacity = 0, count = 0;
    int16_t classes = 0, treeFlag = 0;
    need(in, type, "a dictionary");
    need(in, rotate, "a dictionary");
    need(in, height, "a dictionary");
    need(in, width, "a dictionary");
    need(in, words, "a dictionary");
    need(in, size, "a dictionary");
    need(in, capacity, "a dictionary");
    need(in, count, "a dictionary");
    need(in, classes, "a dictionary");
    need(in, treeFlag, "a dictionary");
    // As the container's loader bounds them: one word a row, two planes within the store's words.
    if (width < 1 || width > NN_MAX_PROTO_WIDTH || height < 1 || height > NN_MAX_PLANE_WORDS / CONTAINER_PLANES ||
        words != CONTAINER_PLANES * height || size != NN_PROTO_HEAD + 4 * words || count > capacity ||
        capacity > NN_MAX_PROTOTYPES + 1 || classes < 0 || classes > NN_MAX_CLASSES || (treeFlag != 0 && treeFlag != 1))
        refuse("a dictionary's sizes or counts are out of range");
    const uint8_t* records = need_array<uint8_t>(in, uint64_t(count) * size, "a dictionary's prototypes");
    for (int i = 0; i < count; ++i) {
        nn_proto_head head;
        std::memcpy(&head, records + size_t(i) * size, sizeof head);
        if (head.klass < -1 || head.klass >= classes)
            refuse("a prototype names a class the dictionary does not have");
    }
    const uint16_t* codes = need_array<uint16_t>(in, uint64_t(classes) * NN_CODE_UNITS, "a dictionary's classes");
    uint8_t hasTree = 0;
    need(in, hasTree, "a dictionary");
    if (hasTree != 1 || treeFlag != 1)
        refuse("a dictionary has no prototype tree");

    auto store = std::make_shared<stt_ocrdata>();
    store->us = std::make_shared<stt_us>();
    store->us->size = size;
    store->us->capacity = capacity;
    store->us->count = count;
    store->us->mapped = count ? records : nullptr;
    store->us->mapping = keep;
    if (!count) // an empty store has records of its own to grow into
        store->us->bytes.assign(size_t(capacity) * size, 0);
    store->words = words;
    store->nb_class = classes;
    store->class_code.assign(size_t(NN_MAX_CLASSES) * NN_CODE_UNITS, 0);
    std::copy(codes, codes + size_t(classes) * NN_CODE_UNITS, store->class_code.begin());
    if (nnlistpro(nullptr, store.get()) != 0)
        throw std::bad_alloc();
    nnputree(store.get(), read_tree(in, keep, count, height * width));
    dico = stt_dico{type, rotate, height, width, std::move(store)};
}

void write_patterns(Writer& w, const stt_wpat& set)
{
    for (int16_t v : {set.hsmall, set.height, set.base, set.ultop, set.ulend, set.angle, set.nproto})
        w.value(v);
    w.array(set.protos.data(), set.protos.size());
}

// As the container's loader and the matcher bound a record: columns of the set's height within
// the plane, the padded box within the work columns, texts within the charset array.
bool pattern_ok(const stt_wpat& set, const stt_wproto& p)
{
    const int colbytes = 4 * ((set.height + 31) / 32);
    const int padded = std::max<int>(p.lead, 0) + p.width + std::max(p.advance - p.lead - p.width, 0);
    if (p.colbits != set.height || p.colbytes != colbytes || p.width < 1 || p.width * colbytes > DTW_WPAT_PLANE ||
        padded * colbytes > DTW_WPAT_PLANE || p.ytop < 0 || p.ytop > 8 * colbytes || p.yend < 0 ||
        p.yend > 8 * colbytes || p.sol[DTW_SOL_UNITS - 1] != 0)
        return false;
    return std::all_of(p.sol, p.sol + DTW_SOL_UNITS, [](uint16_t u) { return u < NN_CHARSET_EXTENT; });
}

stt_wpat* read_patterns(Reader& in)
{
    int16_t v[7] = {};
    for (int16_t& x : v)
        need(in, x, "a word-pattern set");
    const int16_t nproto = v[6];
    if (v[1] < 1 || nproto < 0)
        refuse("a word-pattern set's geometry is out of range");
    const stt_wproto* protos = need_array<stt_wproto>(in, uint64_t(nproto), "a word-pattern set");
    std::unique_ptr<stt_wpat, stt_wpat* (*)(stt_wpat*)> set(vek_dtw_new_wpat(v[0], v[1], v[2], v[3], v[4], nproto),
                                                            vek_dtw_delete_wpat);
    if (!set)
        throw std::bad_alloc();
    set->angle = v[5];
    if (nproto)
        std::memcpy(set->protos.data(), protos, size_t(nproto) * sizeof(stt_wproto));
    for (const stt_wproto& p : set->protos)
        if (!pattern_ok(*set, p))
            refuse("a word pattern is outside its set's geometry");
    return set.release();
}

void write_find(Writer& w, const stt_dico_find& f)
{
    w.value(f.count);
    w.value(f.stride);
    w.array(f.codes.data(), f.codes.size());
    w.array(f.heights.data(), f.heights.size());
    w.array(f.widths.data(), f.widths.size());
    w.array(f.bitmaps.data(), f.bitmaps.size());
}

std::shared_ptr<stt_dico_find> read_find(Reader& in)
{
    auto f = std::make_shared<stt_dico_find>();
    need(in, f->count, "the fixed-pitch prototypes");
    need(in, f->stride, "the fixed-pitch prototypes");
    if (f->stride != NN_ZUK_STRIDE)
        refuse("the fixed-pitch prototypes have another slot size");
    const uint16_t* codes = need_array<uint16_t>(in, f->count, "the fixed-pitch prototypes");
    const int16_t* heights = need_array<int16_t>(in, f->count, "the fixed-pitch prototypes");
    const int16_t* widths = need_array<int16_t>(in, f->count, "the fixed-pitch prototypes");
    const uint8_t* bitmaps = need_array<uint8_t>(in, uint64_t(f->count) * NN_ZUK_STRIDE, "the fixed-pitch prototypes");
    for (int i = 0; i < f->count; ++i)
        if (heights[i] < 0 || widths[i] < 0 || size_t(heights[i]) * size_t((widths[i] + 7) / 8) > size_t(NN_ZUK_STRIDE))
            refuse("a fixed-pitch prototype is larger than its slot");
    f->codes.assign(codes, codes + f->count);
    f->heights.assign(heights, heights + f->count);
    f->widths.assign(widths, widths + f->count);
    f->bitmaps.assign(bitmaps, bitmaps + size_t(f->count) * NN_ZUK_STRIDE);
    return f;
}

stt_nn* read_body(Reader& in, const std::shared_ptr<const void>& keep)
{
    auto nn = std::make_unique<stt_nn>();
    nn->owns_wpat = true;
    int32_t dicos = 0;
    need(in, dicos, "the dictionaries");
    if (dicos < 0 || dicos > NN_MAX_DICO)
        refuse("it holds more dictionaries than an engine has room for");
    for (int d = 0; d < dicos; ++d) {
        read_store(in, keep, nn->dico[d]);
        nn->nb_dico = d + 1;
    }
    int32_t patterns = 0;
    need(in, patterns, "the word-pattern sets");
    if (patterns < 0 || patterns > NN_MAX_WPAT)
        refuse("it holds more word-pattern sets than an engine has room for");
    for (int k = 0; k < patterns; ++k) {
        nn->wpat[size_t(k)] = read_patterns(in);
        nn->nb_wpat = k + 1;
    }
    uint8_t hasFind = 0;
    need(in, hasFind, "the fixed-pitch prototypes");
    if (hasFind > 1)
        refuse("the fixed-pitch prototypes are damaged");
    if (hasFind)
        nn->dico_find = read_find(in);
    uint32_t mode = 0;
    int32_t sets = 0;
    uint64_t size = 0;
    need(in, mode, "the topology table");
    need(in, sets, "the topology table");
    need(in, size, "the topology table");
    if (mode > 1 || sets < 1 || sets > (1 << 20) || size != uint64_t(TOPO_HEAD_BLOCKS + 3 * sets) * NN_TOPO_BLOCK)
        refuse("the topology table's sizes are out of range");
    const uint8_t* table = need_array<uint8_t>(in, size, "the topology table");
    nn->topo = std::make_shared<std::vector<uint8_t>>(table, table + size);
    nn->topo_mode = mode;
    nn->topo_nb = sets;
    nn->topo_data2 = nn->topo->data();
    nn->topo_data1 = nn->topo->data() + TOPO_HEAD_BLOCKS * NN_TOPO_BLOCK;
    if (!in.at_end())
        refuse("it holds bytes past its end");
    return nn.release();
}

} // namespace

std::string nn_decoded_beside(const std::string& container) { return container + ".decoded"; }

std::vector<uint8_t> nn_decoded_write(const stt_nn& nn, const nn_source_identity& source)
{
    Writer w;
    Head head = this_machine();
    head.source_size = source.size;
    head.source_crc = source.crc;
    w.value(head);
    w.value(int32_t(nn.nb_dico));
    for (int d = 0; d < nn.nb_dico; ++d) {
        if (!nn.dico[d].ocrdata || !nn.dico[d].ocrdata->us)
            throw common::KitError("a dictionary of the container has no prototypes: it has no decoded form");
        write_store(w, nn.dico[d]);
    }
    w.value(int32_t(nn.nb_wpat));
    for (int k = 0; k < nn.nb_wpat; ++k)
        write_patterns(w, *nn.wpat[size_t(k)]);
    w.value(uint8_t(nn.dico_find ? 1 : 0));
    if (nn.dico_find)
        write_find(w, *nn.dico_find);
    if (!nn.topo)
        throw common::KitError("the container has no topology table: it has no decoded form");
    w.value(uint32_t(nn.topo_mode));
    w.value(int32_t(nn.topo_nb));
    w.value(uint64_t(nn.topo->size()));
    w.array(nn.topo->data(), nn.topo->size());
    std::vector<uint8_t>& out = w.out();
    head.file_size = out.size();
    head.body_crc = common::resource_crc32(out.data() + sizeof head, out.size() - sizeof head);
    std::memcpy(out.data(), &head, sizeof head);
    return std::move(out);
}

stt_nn* nn_decoded_read(const uint8_t* data, size_t size, std::shared_ptr<const void> keep,
                        const nn_source_identity& source, const std::string& name, std::string& problem)
{
    const Head mine = this_machine();
    Head head;
    if (!data || size < sizeof head) {
        problem = name + " is cut off: it is shorter than its head";
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(data) % ALIGN != 0) {
        problem = name + " is not aligned in memory to be used in place";
        return nullptr;
    }
    std::memcpy(&head, data, sizeof head);
    if (std::memcmp(head.magic, mine.magic, sizeof head.magic) != 0) {
        problem = name + " is not a decoded OCR dictionary";
        return nullptr;
    }
    if (head.version != mine.version || head.byte_order != mine.byte_order || head.step_size != mine.step_size ||
        head.node_size != mine.node_size || head.pattern_size != mine.pattern_size ||
        head.proto_head_size != mine.proto_head_size) {
        problem = name + " was written by another version of the engine or for another machine";
        return nullptr;
    }
    if (head.file_size != size) {
        problem = name + " is damaged: it holds " + std::to_string(size) + " bytes where " +
                  std::to_string(head.file_size) + " were written (a cut-off or changed copy)";
        return nullptr;
    }
    if (head.source_size != source.size || head.source_crc != source.crc) {
        problem = name + " was made from another dictionary than the one beside it";
        return nullptr;
    }
    if (common::resource_crc32(data + sizeof head, size - sizeof head) != head.body_crc) {
        problem = name + " is damaged: its bytes differ from those that were written";
        return nullptr;
    }
    try {
        Reader in(data, size, sizeof head);
        return read_body(in, keep);
    } catch (const Refused& r) {
        problem = name + " is damaged: " + r.why;
    } catch (const std::bad_alloc&) {
        problem = name + " cannot be used: out of memory";
    }
    return nullptr;
}

stt_nn* nn_decoded_open(const std::string& path, const nn_source_identity& source, std::string& problem)
{
    auto file = common::MappedFile::open(path, problem);
    if (!file)
        return nullptr;
    const uint8_t* data = file->data();
    const size_t size = file->size();
    return nn_decoded_read(data, size, std::move(file), source, path, problem);
}
