#include "nn_dictionary.h"

#include "nn_codec.h"
#include "nn_planes.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int OWNER_RECORDS = 0x1A31;
const char* const READ_FAILED = "Fail to read the ocr dictionary file.";

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
int16_t sbe16(const uint8_t* p) { return int16_t(be16(p)); }
int32_t sbe32(const uint8_t* p) { return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]); }

void fail(const VekError* error, int code)
{
    if (error)
        error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, code, READ_FAILED);
}

// Every classifier prototype is one word wide and its planes fit the store's 256 words.
bool classifier_size_ok(const ctypefc& r, int planes)
{
    return r.width >= 1 && r.width <= NN_MAX_PROTO_WIDTH && r.height >= 1 && planes * r.height <= NN_MAX_PLANE_WORDS;
}

} // namespace

// A tree that the search could walk out of, or around in circles, is refused here rather
// than trusted: the unpruned walk (child when there is one, else skip) from the root must
// visit every node once, every child must come right after its parent in that walk and
// every skip later, so any pruned walk ends too. Every test sequence starts inside the bytes;
// that it ends there too is told by the decoding, which reads every sequence to its end mark,
// or by tests_end_marked.
void nn_tree_ready_to_search(stt_tree& tree)
{
    tree.partial.assign(size_t(tree.nb_node), 0);
    tree.enabled.assign(size_t(tree.nb_node), 1);
    tree.walk_enabled.clear();
    try {
        tree.memo = std::make_shared<nn_search_memo>();
        tree.flags_id = tree.memo->flags_id(tree.enabled);
    } catch (const std::bad_alloc&) {
        tree.memo.reset(); // searches are not kept
    }
}

bool nn_tree_consistent(const stt_tree& t, size_t leaves)
{
    const auto& nodes = *t.node;
    const int n = t.nb_node;
    if (size_t(n) < leaves)
        return false;
    auto inRange = [n](int v) { return v >= -1 && v < n; };
    for (int i = 0; i < n; ++i) {
        const stt_node& d = nodes[size_t(i)];
        if (!inRange(d.child) || !inRange(d.skip) || !inRange(d.parent))
            return false;
        if (size_t(i) < leaves && d.child != -1)
            return false;
        // Every childless node the walk reaches becomes a candidate: only the prototypes' own
        // leaves may be childless (and the root of an empty tree), or the candidates would
        // outnumber the prototypes.
        if (size_t(i) >= leaves && i != n - 1 && d.child == -1)
            return false;
        if (d.test_off < 0 || d.test_off >= t.nb_test)
            return false;
    }
    std::vector<int> pos(size_t(n), -1);
    int step = 0;
    for (int cur = n - 1; cur != -1;) {
        if (pos[size_t(cur)] != -1)
            return false;
        pos[size_t(cur)] = step++;
        const stt_node& d = nodes[size_t(cur)];
        cur = d.child != -1 ? d.child : d.skip;
    }
    if (step != n)
        return false;
    for (int i = 0; i < n; ++i) {
        const stt_node& d = nodes[size_t(i)];
        if (d.child != -1 && pos[size_t(d.child)] != pos[size_t(i)] + 1)
            return false;
        if (d.skip != -1 && pos[size_t(d.skip)] <= pos[size_t(i)])
            return false;
    }
    return true;
}

namespace {

// Every test sequence of a consistent tree ends inside the bytes, for the walk over the bytes.
bool tests_end_marked(const stt_tree& t)
{
    const auto& tests = *t.test;
    for (const stt_node& d : *t.node)
        if (!std::memchr(tests.data() + d.test_off, 255, size_t(t.nb_test - d.test_off)))
            return false;
    return true;
}

} // namespace

std::u16string ctypefc::text() const
{
    std::u16string s;
    for (uint16_t u : code) {
        if (!u)
            break;
        s.push_back(char16_t(u));
    }
    return s;
}

stt_nn::~stt_nn()
{
    if (owns_wpat)
        for (int i = 0; i < nb_wpat; ++i)
            vek_dtw_wpat_exit(wpat[size_t(i)]);
}

stt_nn& stt_nn::operator=(const stt_nn& o)
{
    nb_dico = o.nb_dico;
    dico_tab = o.dico_tab;
    dico = dico_tab.data();
    topo = o.topo;
    topo_nb = o.topo_nb;
    topo_data1 = o.topo_data1;
    topo_data2 = o.topo_data2;
    topo_mode = o.topo_mode;
    nb_wpat = o.nb_wpat;
    wpat = o.wpat;
    dico_find = o.dico_find;
    owns_wpat = false;
    return *this;
}

int nnrfbhe(cb_read_t read, fbheader& head, stt_file* file)
{
    uint8_t b[20];
    if (nnfbread(file, b, 20, read) != 20)
        return -1;
    if (b[0] != 0x67 || b[1] != 0x4C || b[2] != 0xC4 || b[3] != 0x76)
        return -1;
    head.count = be16(b + 4);
    head.value6 = be16(b + 6);
    head.value8 = be16(b + 8);
    head.type = b[10];
    head.byte11 = b[11];
    head.rotate = b[12];
    std::memcpy(head.rest, b + 13, 7);
    return 0;
}

int nnrfbfc(const VekError* error, cb_read_t read, ctypefc& r, stt_file* file, uint16_t)
{
    uint8_t h[26];
    if (nnfbread(file, h, 26, read) != 26) {
        errorpath(error, OWNER_RECORDS, vek::SEV_ERROR, 1);
        return -1;
    }
    for (int i = 0; i < 4; ++i)
        r.code[i] = uint16_t(h[2 * i] | (h[2 * i + 1] << 8));
    r.value8 = be16(h + 8);
    r.value10 = be16(h + 10);
    r.width = be16(h + 12);
    r.height = be16(h + 14);
    std::memcpy(r.byte16, h + 16, 2);
    r.attr = h[18];
    std::memcpy(r.extra, h + 19, 3);
    std::memcpy(r.byte22, h + 22, 2);
    int length = be16(h + 24);
    // Neither the code nor the bitmap it decodes to may exceed the record's 1004 bytes.
    if (length > NN_MAX_CODED || size_t(r.height) * size_t(r.rowBytes()) > size_t(NN_MAX_CODED)) {
        errorpath(error, OWNER_RECORDS, vek::SEV_ERROR, 3);
        return -1;
    }
    r.coded.assign(size_t(length), 0);
    if (length > 0 && nnfbread(file, r.coded.data(), length, read) != length) {
        errorpath(error, OWNER_RECORDS, vek::SEV_ERROR, 2);
        return -1;
    }
    return 0;
}

std::shared_ptr<stt_tree> nntrload(const VekError* error, stt_file* file, cb_read_t read, size_t leaves, int heavyBelow)
{
    auto tree = std::make_shared<stt_tree>();
    if (nnfbrea2(file, tree->head.data(), 32, read) != 32) {
        fail(error, 151);
        return nullptr;
    }
    tree->nb_node = sbe16(tree->head.data() + 6);
    tree->nb_test = sbe32(tree->head.data() + 12);
    if (tree->nb_node < 1 || tree->nb_test < 0 || tree->nb_test > NN_MAX_TREE_TESTS) {
        fail(error, 151);
        return nullptr;
    }
    std::vector<uint8_t> raw(size_t(tree->nb_node) * 12);
    if (nnfbrea2(file, raw.data(), int(raw.size()), read) != int(raw.size())) {
        fail(error, 151);
        return nullptr;
    }
    auto nodes = std::make_shared<std::vector<stt_node>>(size_t(tree->nb_node));
    for (size_t i = 0; i < nodes->size(); ++i) {
        const uint8_t* p = raw.data() + 12 * i;
        (*nodes)[i] = stt_node{sbe32(p), sbe16(p + 4), sbe16(p + 6), sbe16(p + 8), sbe16(p + 10)};
    }
    auto tests = std::make_shared<std::vector<uint8_t>>(size_t(tree->nb_test));
    if (tree->nb_test > 0 && nnfbrea2(file, tests->data(), tree->nb_test, read) != tree->nb_test) {
        fail(error, 151);
        return nullptr;
    }
    tree->node = std::move(nodes);
    tree->test = std::move(tests);
    if (!nn_tree_consistent(*tree, leaves)) {
        fail(error, 151);
        return nullptr;
    }
    tree->decoded = nn_tree_decode(*tree, heavyBelow);
    if (!tree->decoded && !tests_end_marked(*tree)) {
        fail(error, 151);
        return nullptr;
    }
    nn_tree_ready_to_search(*tree);
    return tree;
}

namespace {

constexpr int CODE_RECORD_DECODE = 3;
constexpr int CODE_RECORD_FAILED = 35;
constexpr int CODE_NEW_STORE = 50;
constexpr int CODE_ADD_PROTO = 18;
constexpr int CODE_TREE = 99;
constexpr int TYPE_HAND = 0x01;
constexpr int STANDALONE_PLANES = 4;

// Rows of RowBytes bytes as plane words: the row bytes in the word's top bytes, first byte highest.
// The word is gathered from the row's bytes in a register (a row of three bytes copied into a
// word on the stack was read back before the copy had landed).
template <int RowBytes> void rows_to_words(const uint8_t* rows, int height, uint32_t* plane)
{
    static_assert(RowBytes >= 1 && RowBytes <= int(sizeof(uint32_t)));
    for (int y = 0; y < height; ++y, rows += RowBytes) {
        uint32_t word = 0; // the first byte highest, the missing ones zero below
        for (int b = 0; b < RowBytes; ++b)
            word |= uint32_t(rows[b]) << (24 - 8 * b);
        plane[y] = word;
    }
}

// A record's rows as plane words (at most a word wide: its size was checked), decoded through
// `rows`, which the records of a table share.
bool record_plane(const VekError* error, const ctypefc& r, std::vector<uint8_t>& rows, uint32_t* plane)
{
    if (!nn_decode_bitmap(r.coded.data(), int(r.coded.size()), r.width, r.height, rows)) {
        errorpath(error, OWNER_RECORDS, vek::SEV_ERROR, CODE_RECORD_DECODE);
        return false;
    }
    switch (r.rowBytes()) {
    case 1:
        rows_to_words<1>(rows.data(), r.height, plane);
        break;
    case 2:
        rows_to_words<2>(rows.data(), r.height, plane);
        break;
    case 3:
        rows_to_words<3>(rows.data(), r.height, plane);
        break;
    case 4:
        rows_to_words<4>(rows.data(), r.height, plane);
        break;
    default:
        return false;
    }
    return true;
}

// The planes a table does not store, from the bitmap or from the stored reliability plane.
bool complete_planes(int type, bool paired, int planes, int height, int width, uint32_t* set)
{
    uint32_t* bitmap = set;
    uint32_t* reliability = set + height;
    if (!paired) {
        const int status = (type & TYPE_HAND) ? nnreliah(bitmap, height, width, reliability)
                                              : nnreliab(bitmap, height, width, reliability);
        if (status != 0)
            return false;
    }
    if (planes < STANDALONE_PLANES)
        return true;
    if (paired) {
        nnrelrel5(reliability, height, width, set + 2 * height);
        nnrelrel3(reliability, height, width, set + 3 * height);
        return true;
    }
    return nnrelia5(bitmap, height, width, set + 2 * height) == 0 && nnrelia3(bitmap, height, width, set + 3 * height) == 0;
}

// The dictionary of the record's size among those of this table, made when there is none.
int dictionary_for(const VekError* error, const fbheader& head, const ctypefc& r, int planes, int first, int& count,
                   stt_dico* dicos)
{
    int d = first;
    while (d < count && !(dicos[d].height == r.height && dicos[d].width == r.width))
        ++d;
    if (d < count)
        return d;
    if (count >= NN_MAX_DICO) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NEW_STORE);
        return -1;
    }
    auto store = nninipro(error, 0, planes * r.height);
    if (!store) {
        errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_NEW_STORE);
        return -1;
    }
    dicos[d] = stt_dico{head.type, head.rotate, r.height, r.width, std::move(store)};
    ++count;
    return d;
}

} // namespace

int nn_fbt_load(const VekError* error, int mode, bool paired, stt_file* file, cb_read_t read, int& count, stt_dico* dicos)
{
    fbheader head;
    if (nnrfbhe(read, head, file) != 0) {
        fail(error, 34);
        return -1;
    }
    const int planes = mode == 1 ? NN_CONTAINER_PLANES : STANDALONE_PLANES;
    const int first = count;
    const int characters = paired ? head.count / 2 : head.count;
    std::vector<uint32_t> set(static_cast<size_t>(NN_MAX_PLANE_WORDS), 0);
    // Read into again for every character: their buffers are made once.
    ctypefc record, reliability;
    std::vector<uint8_t> rows;
    for (int c = 0; c < characters; ++c) {
        if (nnrfbfc(error, read, record, file, head.value6) != 0 || !classifier_size_ok(record, planes)
            || !record_plane(error, record, rows, set.data())) {
            fail(error, CODE_RECORD_FAILED);
            return -1;
        }
        if (paired) {
            if (nnrfbfc(error, read, reliability, file, head.value6) != 0) {
                fail(error, CODE_RECORD_FAILED);
                return -1;
            }
            if (reliability.width != record.width || reliability.height != record.height)
                return -1;
            if (!record_plane(error, reliability, rows, set.data() + record.height)) {
                fail(error, CODE_RECORD_FAILED);
                return -1;
            }
        }
        const int d = dictionary_for(error, head, record, planes, first, count, dicos);
        if (d < 0)
            return -1;
        if (!complete_planes(head.type, paired, planes, record.height, record.width, set.data())) {
            fail(error, CODE_RECORD_FAILED);
            return -1;
        }
        const std::u16string text = record.text();
        if (nnputpro(error, dicos[d].ocrdata.get(), set.data(), planes * record.height, text.c_str(), record.attr) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_ADD_PROTO);
            return -1;
        }
    }
    for (int d = first; d < count; ++d)
        if (nnlistpro(error, dicos[d].ocrdata.get()) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_ADD_PROTO);
            return -1;
        }
    if (mode == 1) {
        for (int d = first; d < count; ++d) {
            int prototypes = 0;
            nnnbrpro(error, dicos[d].ocrdata.get(), &prototypes);
            // The first two of the cost table's four segments cost up to four a pixel, the other
            // two one at most: tested first, they tell sooner that a branch is too far.
            const int pixels = dicos[d].height * dicos[d].width;
            auto tree = nntrload(error, file, read, size_t(prototypes), 2 * pixels);
            // The search reads the cost table (four entries a template pixel) at every entry the
            // tests name: a test beyond it is a damaged tree.
            const int largest = !tree ? -1 : tree->decoded ? tree->decoded->max_entry : nn_tree_max_entry(*tree);
            if (tree && largest >= 4 * pixels) {
                fail(error, 151);
                tree.reset();
            }
            if (!tree) {
                errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, CODE_TREE);
                return -1;
            }
            nnputree(dicos[d].ocrdata.get(), std::move(tree));
        }
    }
    return 0;
}

int nn_fbt_init(const VekError* error, int mode, const char* name, cb_open_t open, cb_close_t close, cb_read_t read,
                stt_dico* dicos, int* count)
{
    std::shared_ptr<stt_file> holder;
    stt_file* file = nnfbopen(error, name, open, holder);
    *count = 0;
    if (!file) {
        if (holder && error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 33, "Fail to open ocr dictionary file.");
        return -1;
    }
    int status = -1;
    try {
        status = nn_fbt_load(error, mode, false, file, read, *count, dicos);
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
    }
    nnfbclos(file, close);
    return status;
}

int nndimdic(const stt_nn* nn, int index, int* height, int* width)
{
    return nn_fbt_dimdic(index, nn->dico, height, width);
}

int nn_fbt_dimdic(int index, const stt_dico* dicos, int* height, int* width)
{
    *height = dicos[index].height;
    *width = dicos[index].width;
    return 0;
}

int nn_fbt_dictype(int index, const stt_dico* dicos, int* type)
{
    *type = dicos[index].type;
    return 0;
}

int nn_fbt_dicrotate(int index, const stt_dico* dicos, int* rotate)
{
    *rotate = dicos[index].rotate;
    return 0;
}

stt_ocrdata* nn_fbt_dico(int index, const stt_dico* dicos) { return dicos[index].ocrdata.get(); }

int nn_fbt_clone(const VekError* error, int count, const stt_dico* source, stt_dico* destination)
{
    for (int d = 0; d < count; ++d) {
        destination[d] = source[d];
        if (!source[d].ocrdata)
            continue;
        destination[d].ocrdata = nn_clone_pro(error, source[d].ocrdata);
        if (!destination[d].ocrdata)
            return -1;
    }
    return 0;
}

void vek_dtw_wpat_exit(stt_wpat* set) { vek_dtw_delete_wpat(set); }

namespace {

constexpr int CODE_WPAT_HEAD = 0x22;
constexpr int CODE_WPAT_RECORD = 0x23;

// A record's decoded rows, which for a word pattern are its columns.
bool pattern_plane(const VekError* error, const ctypefc& r, std::vector<uint8_t>& plane)
{
    if (!nn_decode_bitmap(r.coded.data(), int(r.coded.size()), r.width, r.height, plane)) {
        errorpath(error, OWNER_RECORDS, vek::SEV_ERROR, CODE_RECORD_DECODE);
        return false;
    }
    return true;
}

// The units of a record's text as the set keeps them.
std::u16string pattern_text(const ctypefc& r)
{
    std::u16string text = r.text();
    if (text == u">>")
        return u"\u00BB";
    if (text == u"<<")
        return u"\u00AB";
    if (text.empty())
        return u" ";
    return text;
}

constexpr uint16_t DOTLESS_I = 0x0131;

// Base-letter planes OR-ed into the single-letter accented prototypes, when the character
// tables know the letters' roots and the set holds the root.
bool add_base_letters(stt_wpat& set)
{
    const auto root = vek_stages().nnchroot;
    if (!root)
        return true;
    for (int j = 0; j < set.nproto; ++j) {
        stt_wproto& p = set.protos[size_t(j)];
        if (!p.sol[0] || p.sol[1] || p.xroot < 0)
            continue;
        const uint16_t base = root(p.sol[0]);
        if (!base || base == p.sol[0])
            continue;
        const auto find = [&](uint16_t letter) {
            int k = 0;
            while (k < set.nproto && !(set.protos[size_t(k)].sol[0] == letter && !set.protos[size_t(k)].sol[1]))
                ++k;
            return k;
        };
        int k = find(base);
        // The character tables give the accented i's the dotless body the classifier reads apart;
        // the word patterns draw them over the dotted letter.
        if (k == set.nproto && base == DOTLESS_I)
            k = find(u'i');
        // A set need not hold every root: that letter keeps its own planes.
        if (k == set.nproto)
            continue;
        const stt_wproto& q = set.protos[size_t(k)];
        if (p.width < q.width || p.colbytes != q.colbytes)
            continue;
        const int at = std::min<int>(p.xroot, p.width - q.width);
        const size_t offset = size_t(at) * size_t(p.colbytes);
        for (size_t i = 0; i < size_t(q.width) * size_t(q.colbytes); ++i) {
            p.inkplane[offset + i] |= q.inkplane[i];
            p.tolplane[offset + i] |= q.tolplane[i];
        }
    }
    return true;
}

} // namespace

int vek_dtw_wpat_init(const VekError* error, cb_read_t read, stt_file* file, int scale, stt_wpat** out)
{
    *out = nullptr;
    fbheader head;
    if (nnrfbhe(read, head, file) != 0) {
        fail(error, CODE_WPAT_HEAD);
        return -1;
    }
    const int n = head.count / 2;
    std::unique_ptr<stt_wpat, stt_wpat* (*)(stt_wpat*)> set(
        vek_dtw_new_wpat(11 * scale, 32 * scale, 24 * scale, 25 * scale, 30 * scale, n), vek_dtw_delete_wpat);
    if (!set)
        return -1;
    const int colbytes = 4 * ((set->height + 31) / 32);
    std::vector<uint8_t> ink, tolerance;
    for (int j = 0; j < n; ++j) {
        ctypefc r, t;
        if (nnrfbfc(error, read, r, file, head.value6) != 0 || nnrfbfc(error, read, t, file, head.value6) != 0) {
            fail(error, CODE_WPAT_RECORD);
            return -1;
        }
        const std::u16string text = pattern_text(r);
        // A record is the character's columns (its height) of the set's column height (its
        // width); both planes share that geometry and fit the record's 512 bytes. The box with
        // its blank columns must fit the matcher's work columns, and every unit the charset.
        const int columns = r.height;
        const int lead = r.extra[1] - ((text[0] == u'\'' || text[0] == u'\u00A1' || text[0] == u'.' || text[0] == u'!') ? scale : 0);
        const int advance = r.extra[0];
        const int padded = std::max(lead, 0) + columns + std::max(advance - lead - columns, 0);
        bool ok = r.width == set->height && t.width == r.width && t.height == r.height && columns >= 1 &&
                  size_t(columns) * size_t(colbytes) <= size_t(DTW_WPAT_PLANE) &&
                  padded * colbytes <= DTW_WPAT_PLANE && text.size() <= 4;
        for (char16_t u : text)
            ok = ok && u < NN_CHARSET_EXTENT;
        if (!ok || !pattern_plane(error, r, ink) || !pattern_plane(error, t, tolerance)) {
            fail(error, CODE_WPAT_RECORD);
            return -1;
        }
        uint16_t sol[DTW_SOL_UNITS] = {};
        std::copy(text.begin(), text.end(), sol);
        vek_dtw_set_proto(set.get(), j, columns, r.width, colbytes, advance, lead, r.extra[2], sol, 0, ink.data(),
                          tolerance.data());
    }
    if (!add_base_letters(*set))
        return -1;
    vek_dtw_set_wpat_angle(set.get(), 0);
    *out = set.release();
    return 0;
}

int vek_zuk_init(const VekError* error, cb_read_t read, stt_file* file, std::shared_ptr<stt_dico_find>& out)
{
    fbheader head;
    if (nnrfbhe(read, head, file) != 0) {
        fail(error, 151);
        return -1;
    }
    auto find = std::make_shared<stt_dico_find>();
    find->count = head.count;
    for (int i = 0; i < head.count; ++i) {
        ctypefc r;
        if (nnrfbfc(error, read, r, file, head.value6) != 0 ||
            size_t(r.height) * size_t(r.rowBytes()) > size_t(NN_ZUK_STRIDE) || r.height > 0x7FFF || r.width > 0x7FFF) {
            fail(error, 151);
            return -1;
        }
        // The prototype's rows, decoded once into its slot.
        std::vector<uint8_t> rows;
        if (!nn_decode_bitmap(r.coded.data(), int(r.coded.size()), r.width, r.height, rows)) {
            fail(error, 35);
            return -1;
        }
        find->bitmaps.resize(size_t(i + 1) * NN_ZUK_STRIDE, 0);
        if (!rows.empty()) // a prototype of no rows or no columns has nothing to copy
            std::memcpy(find->bitmaps.data() + size_t(i) * NN_ZUK_STRIDE, rows.data(), rows.size());
        find->codes.push_back(r.code[0]);
        find->heights.push_back(int16_t(r.height));
        find->widths.push_back(int16_t(r.width));
        find->records.push_back(std::move(r));
    }
    out = std::move(find);
    return 0;
}

int vek_zuk_nb_pro(const stt_dico_find* find, int* count)
{
    *count = find ? find->count : 0;
    return 0;
}

int vek_zuk_proto(const stt_dico_find* find, int n, uint16_t* code, const uint8_t** bitmap, int* height, int* width)
{
    *code = find->codes[size_t(n)];
    *bitmap = find->bitmaps.data() + size_t(n) * NN_ZUK_STRIDE;
    *height = find->heights[size_t(n)];
    *width = find->widths[size_t(n)];
    return 0;
}

namespace {

constexpr int TOPO_ACCENT_ROW = 6;
constexpr int TOPO_SETS_AT = 6 * NN_TOPO_BLOCK;

// Rows of glyph variants and forms the table does not store, from the characters they are forms
// of: entry target takes entry source (a conditional copy only when the named entry is set).
struct TopoCopy {
    int16_t target, source, when = -1;
};
constexpr TopoCopy TOPO_COPIES[] = {
    {1, 108},    {11, 106},   {399, 69},   {601, 101},  {976, 948},  {981, 966},  {966, 946},
    {1016, 110, 951}, {1017, 940}, {1018, 120, 967}, {3, 1074}, {4, 1075}, {5, 1073}, {6, 1080},
    {7, 1081},   {8, 1087},   {9, 1090},   {10, 1107},  {128, 48},   {15, 40},    {21, 40},
    {18, 74},    {19, 74},    {20, 130},   {26, 137},   {27, 141},   {28, 142},   {22, 120},
    {23, 120},   {24, 44},    {25, 95}};

void topology_fixups(std::vector<uint8_t>& table, int sets)
{
    auto copy_row = [&](int target, int source) {
        std::memcpy(table.data() + TOPO_ACCENT_ROW * target, table.data() + TOPO_ACCENT_ROW * source, TOPO_ACCENT_ROW);
    };
    copy_row(1017, 942);
    copy_row(10, 1107);
    for (int s = 0; s < sets; ++s) {
        int8_t* set = reinterpret_cast<int8_t*>(table.data() + TOPO_SETS_AT + size_t(s) * 3 * NN_TOPO_BLOCK);
        for (int b = 0; b < 3; ++b) {
            int8_t* block = set + b * NN_TOPO_BLOCK;
            for (const TopoCopy& c : TOPO_COPIES)
                if (c.when < 0 || block[c.when] != 0)
                    block[c.target] = block[c.source];
        }
        int8_t* A = set;
        int8_t* B = set + NN_TOPO_BLOCK;
        int8_t* C = set + 2 * NN_TOPO_BLOCK;
        auto put = [](int8_t& e, int v) { e = int8_t(v); };
        // Bracket, J, bullet, square, pointer and comma forms reach other heights than their characters.
        int k = (B[15] - B[88]) / 2;
        put(A[15], A[15] + k), put(B[15], B[15] - k);
        put(B[21], B[21] - 2 * (B[21] - B[88]) / 3);
        put(B[18], (B[120] + B[112]) / 2), put(B[19], B[112]);
        k = (A[20] + B[20]) / 8;
        put(A[20], A[20] + k), put(B[20], B[20] + k), put(C[20], C[20] * 5 / 4);
        k = (A[26] + B[26]) / 6;
        put(A[26], A[26] - k), put(B[26], B[26] - k), put(C[26], 2 * C[26] / 3);
        for (int i : {27, 28, 22}) {
            k = (A[i] + B[i]) / 8;
            put(A[i], A[i] - k), put(B[i], B[i] - k);
        }
        put(A[23], A[23] / 2), put(B[24], B[24] * 7 / 8), put(B[25], B[45] + A[45] - A[25]);
    }
}

} // namespace

int nnldtopo(const VekError* error, stt_nn* nn, stt_file* file, cb_read_t read)
{
    uint8_t h[12];
    if (nnfbrea2(file, h, 12, read) != 12 || std::memcmp(h, "zelktop", 7) != 0 || (h[11] != '0' && h[11] != '1')) {
        fail(error, 151);
        return -1;
    }
    unsigned mode = unsigned(h[11] - '0');
    if (h[9] < '0' || h[9] > '9' || h[10] < '0' || h[10] > '9')
        return -1;
    int blocks = (h[9] - '0') * 10 + (h[10] - '0');
    // A record larger than its 1536-byte block would run into the next one.
    int blockSize = h[8] == '_' ? 1280 : (int(h[8]) - '0') * 256;
    if (blocks < 7 || (blocks - 6) % 3 != 0 || blockSize < 0 || blockSize > NN_TOPO_BLOCK) {
        fail(error, 151);
        return -1;
    }
    std::shared_ptr<std::vector<uint8_t>> table;
    try {
        table = std::make_shared<std::vector<uint8_t>>(size_t(blocks) * NN_TOPO_BLOCK, 0);
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return -1;
    }
    if (nnfbrea2(file, table->data(), 5 * NN_TOPO_BLOCK, read) != 5 * NN_TOPO_BLOCK) {
        fail(error, 151);
        return -1;
    }
    for (int b = 6; b < blocks; ++b)
        if (blockSize > 0 && nnfbrea2(file, table->data() + size_t(b) * NN_TOPO_BLOCK, blockSize, read) != blockSize) {
            fail(error, 151);
            return -1;
        }
    topology_fixups(*table, (blocks - 6) / 3);
    nn->topo = std::move(table);
    nn->topo_mode = mode;
    nn->topo_nb = (blocks - 6) / 3;
    nn->topo_data2 = nn->topo->data();
    nn->topo_data1 = nn->topo->data() + 6 * NN_TOPO_BLOCK;
    return 0;
}

stt_nn* nn_init(const VekError* error, const char* path, cb_open_t open, cb_close_t close, cb_read_t read)
{
    std::unique_ptr<stt_nn> nn;
    std::shared_ptr<stt_file> holder;
    try {
        nn = std::make_unique<stt_nn>();
        nn->owns_wpat = true;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return nullptr;
    }
    stt_file* file = nnfbopen(error, path, open, holder);
    if (!file) {
        if (holder && error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 33, "Fail to open ocr dictionary file.");
        return nullptr;
    }
    auto failed = [&]() -> stt_nn* {
        nnfbclos(file, close);
        return nullptr; // nn frees the sets and tables read so far
    };
    try {
        uint8_t h[12];
        if (nnfbread(file, h, 12, read) != 12 || std::memcmp(h, "zelkocr", 7) != 0) {
            fail(error, 151);
            return failed();
        }
        int tens = h[10] >= '1' && h[10] <= '9' ? (h[10] - '0') * 10 : 0;
        int sections = tens + (int(h[11]) - '0');
        if (sections < 0) {
            fail(error, 151);
            return failed();
        }
        for (int s = 0; s < sections; ++s) {
            uint8_t sh[12];
            if (nnfbread(file, sh, 12, read) != 12) {
                fail(error, 151);
                return failed();
            }
            if (std::memcmp(sh, "zelkfbt", 7) == 0) {
                int count = nn->nb_dico;
                int status = nn_fbt_load(error, 1, sh[11] == '1', file, read, count, nn->dico);
                nn->nb_dico = count;
                if (status != 0) {
                    errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, 7);
                    return failed();
                }
            } else if (std::memcmp(sh, "zelkpat", 7) == 0) {
                // The state has room for eight sets; a ninth is refused, not written past it.
                stt_wpat* set = nullptr;
                if (nn->nb_wpat >= NN_MAX_WPAT) {
                    fail(error, 151);
                    errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, 8);
                    return failed();
                }
                if (vek_dtw_wpat_init(error, read, file, nn->nb_wpat % 2 + 1, &set) != 0) {
                    errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, 8);
                    return failed();
                }
                nn->wpat[size_t(nn->nb_wpat++)] = set;
            } else if (std::memcmp(sh, "zelkfbf", 7) == 0) {
                if (vek_zuk_init(error, read, file, nn->dico_find) < 0) {
                    errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, 9);
                    return failed();
                }
            } else {
                fail(error, 151);
                return failed();
            }
        }
        if (nnldtopo(error, nn.get(), file, read) != 0) {
            errorpath(error, vek::OWNER_TEMPLATES, vek::SEV_ERROR, 41);
            return failed();
        }
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return failed();
    }
    nnfbclos(file, close);
    return nn.release();
}

stt_nn* nn_clone(const VekError* error, const stt_nn* source)
{
    if (!source)
        return nullptr;
    try {
        auto copy = std::make_unique<stt_nn>();
        *copy = *source;
        if (nn_fbt_clone(error, copy->nb_dico, source->dico, copy->dico) != 0)
            return nullptr;
        return copy.release();
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return nullptr;
    }
}

void nn_clone_destroy(stt_nn* clone) { delete clone; }

int nn_exit(stt_nn* state)
{
    delete state;
    return 0;
}

int nn_get_dico_wpat(const stt_nn* nn, int index, stt_wpat** out)
{
    *out = index >= 0 && index < nn->nb_wpat ? nn->wpat[size_t(index)] : nullptr;
    return 0;
}

int vek_dtw_get_dico_wpat(const stt_nn* nn, int index, stt_wpat** out)
{
    *out = nn && index >= 0 && index < nn->nb_wpat ? nn->wpat[size_t(index)] : nullptr;
    return *out ? 0 : -1;
}

int nn_get_dico_find(const stt_nn* nn, stt_dico_find** out)
{
    *out = nn->dico_find.get();
    return 0;
}
