#include "test_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jbig2test {

// ---- memory ------------------------------------------------------------------------------

static HostMemory& self(void* user) { return *static_cast<HostMemory*>(user); }

zelk_jbig2_handle HostMemory::alloc(void* user, uint32_t size)
{
    HostMemory& m = self(user);
    if (m.shouldFail())
        return 0;
    const zelk_jbig2_handle h = m.next_++;
    m.blocks_[h] = std::make_unique<std::vector<uint8_t>>(size ? size : 1, 0xCD);
    return h;
}

void HostMemory::free(void* user, zelk_jbig2_handle h)
{
    HostMemory& m = self(user);
    if (!m.blocks_.erase(h))
        m.bad_call = true;
}

zelk_jbig2_handle HostMemory::realloc(void* user, zelk_jbig2_handle h, uint32_t size)
{
    HostMemory& m = self(user);
    auto it = m.blocks_.find(h);
    if (it == m.blocks_.end()) {
        m.bad_call = true;
        return 0;
    }
    // A block whose resizing failed is this host's to drop: the encoder keeps no reference to it.
    if (m.shouldFail()) {
        m.blocks_.erase(it);
        return 0;
    }
    // Always a new handle and a new block: callers must use what realloc returns.
    auto block = std::make_unique<std::vector<uint8_t>>(size ? size : 1, 0xCD);
    std::memcpy(block->data(), it->second->data(), std::min<size_t>(size, it->second->size()));
    m.blocks_.erase(it);
    const zelk_jbig2_handle n = m.next_++;
    m.blocks_[n] = std::move(block);
    return n;
}

void* HostMemory::lock(void* user, zelk_jbig2_handle h)
{
    HostMemory& m = self(user);
    auto it = m.blocks_.find(h);
    if (it == m.blocks_.end()) {
        m.bad_call = true;
        return nullptr;
    }
    return it->second->data();
}

void HostMemory::unlock(void* user, zelk_jbig2_handle h)
{
    if (!self(user).blocks_.count(h))
        self(user).bad_call = true;
}

std::vector<uint8_t> HostMemory::bytes(zelk_jbig2_handle h, uint32_t size) const
{
    auto it = blocks_.find(h);
    if (it == blocks_.end() || it->second->size() < size)
        return {};
    return {it->second->begin(), it->second->begin() + size};
}

// ---- classifier --------------------------------------------------------------------------

static TestClassifier& tc(void* instance) { return *static_cast<TestClassifier*>(instance); }

const TestClassifier::Class* TestClassifier::find(int32_t id) const
{
    for (const Class& c : classes_)
        if (c.id == id)
            return &c;
    return nullptr;
}

void TestClassifier::process(uint8_t* pixels, int32_t height, int32_t width, int32_t stride)
{
    auto at = [&](int32_t x, int32_t y) -> bool { return pixels[size_t(y) * size_t(stride) + size_t(x / 8)] & (0x80 >> (x % 8)); };
    auto clear = [&](int32_t x, int32_t y) { pixels[size_t(y) * size_t(stride) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8))); };
    std::vector<uint8_t> seen(size_t(width) * size_t(height), 0);
    std::vector<Component> components;
    std::vector<std::pair<int32_t, int32_t>> stack, members;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (seen[size_t(y) * size_t(width) + size_t(x)] || !at(x, y))
                continue;
            members.clear();
            stack.assign(1, {x, y});
            seen[size_t(y) * size_t(width) + size_t(x)] = 1;
            int32_t x0 = x, x1 = x, y0 = y, y1 = y;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                members.push_back({cx, cy});
                x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        uint8_t& s = seen[size_t(ny) * size_t(width) + size_t(nx)];
                        if (!s && at(nx, ny)) {
                            s = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            Component c{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
            c.pixels.assign(size_t(c.w) * size_t(c.h), 0);
            for (auto [mx, my] : members)
                c.pixels[size_t(my - y0) * size_t(c.w) + size_t(mx - x0)] = 1;
            if (int32_t(members.size()) < config_->min_pixels || c.w > config_->max_dim || c.h > config_->max_dim)
                continue; // stays on the page
            components.push_back(std::move(c));
        }

    // Group.
    std::vector<std::vector<size_t>> groups;
    std::vector<const Component*> shapes;
    for (size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        size_t g = 0;
        for (; g < groups.size(); ++g) {
            const Component& s = *shapes[g];
            if (s.w != c.w || s.h != c.h)
                continue;
            if (config_->lossy ? std::count(s.pixels.begin(), s.pixels.end(), 1) ==
                                     std::count(c.pixels.begin(), c.pixels.end(), 1)
                               : s.pixels == c.pixels)
                break;
        }
        if (g == groups.size()) {
            groups.emplace_back();
            shapes.push_back(&c);
        }
        groups[g].push_back(i);
    }
    int32_t class_id = config_->first_class_id, instance_id = 7;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (config_->no_singleton == 1 && groups[g].size() == 1)
            continue;
        Class k{class_id--, shapes[g]->w, shapes[g]->h, shapes[g]->pixels, {}};
        for (size_t i : groups[g]) {
            const Component& c = components[i];
            const int32_t id = instance_id++;
            if (!k.instances.empty())
                next_in_class_[k.instances.back()] = id;
            next_in_class_[id] = -1;
            k.instances.push_back(id);
            positions_[id] = {c.x, c.y};
            ++total_instances_;
            if (config_->remove_instances)
                for (int32_t yy = 0; yy < c.h; ++yy)
                    for (int32_t xx = 0; xx < c.w; ++xx)
                        if (c.pixels[size_t(yy) * size_t(c.w) + size_t(xx)])
                            clear(c.x + xx, c.y + yy);
        }
        classes_.push_back(std::move(k));
    }
    residue_ = Bitmap(uint32_t(width), uint32_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (at(x, y))
                residue_.set(uint32_t(x), uint32_t(y));
}

Bitmap TestClassifier::reconstruction() const
{
    Bitmap page = residue_;
    for (const Class& k : classes_)
        for (int32_t id : k.instances) {
            auto [x0, y0] = positions_.at(id);
            for (int32_t y = 0; y < k.h; ++y)
                for (int32_t x = 0; x < k.w; ++x)
                    if (k.pixels[size_t(y) * size_t(k.w) + size_t(x)] && uint32_t(x0 + x) < page.width &&
                        uint32_t(y0 + y) < page.height)
                        page.set(uint32_t(x0 + x), uint32_t(y0 + y));
        }
    return page;
}

namespace {

int32_t opAddSymbolBitmap(void* i, int32_t id, int32_t, int32_t, uint8_t* dst, int32_t h, int32_t w, int32_t stride)
{
    const TestClassifier::Class* k = tc(i).find(id);
    if (!k || k->h != h || k->w != w)
        return -1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (k->pixels[size_t(y) * size_t(w) + size_t(x)])
                dst[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return 0;
}
int32_t opProcessPage(void* i, uint8_t* px, int32_t h, int32_t w, int32_t stride)
{
    if (tc(i).config_->fail_process)
        return -1;
    tc(i).process(px, h, w, stride);
    return 0;
}
int32_t opNextInSymbol(void* i, int32_t id)
{
    auto it = tc(i).next_in_class_.find(id);
    return it == tc(i).next_in_class_.end() ? -1 : it->second;
}
int32_t opPosition(void* i, int32_t id, int32_t* x, int32_t* y)
{
    auto it = tc(i).positions_.find(id);
    if (it == tc(i).positions_.end())
        return -1;
    *x = it->second.first;
    *y = it->second.second;
    return 0;
}
int32_t opFirst(void* i) { return tc(i).classes_.empty() ? -1 : tc(i).classes_.front().id; }
int32_t opNext(void* i, int32_t id)
{
    auto& cs = tc(i).classes_;
    for (size_t k = 0; k + 1 < cs.size(); ++k)
        if (cs[k].id == id)
            return cs[k + 1].id;
    return -1;
}
int32_t opFirstInstance(void* i, int32_t id)
{
    const TestClassifier::Class* k = tc(i).find(id);
    return k && !k->instances.empty() ? k->instances.front() : -1;
}
int32_t opDim(void* i, int32_t id, int32_t* h, int32_t* w)
{
    const TestClassifier::Class* k = tc(i).find(id);
    *h = k ? k->h : 0;
    *w = k ? k->w : 0;
    return k ? 0 : -1;
}
int32_t opMaxDim(void* i, int32_t v) { return tc(i).config_->max_dim = v, 0; }
int32_t opMinPixels(void* i, int32_t v) { return tc(i).config_->min_pixels = v, 0; }
int32_t opNoSingleton(void* i, int32_t v) { return tc(i).config_->no_singleton = v, 0; }
int32_t opDestroy(void* i) { return ++tc(i).config_->destroyed, 0; }
void* opSetup(void* c1, void*, void*)
{
    auto* config = static_cast<ClassifierConfig*>(c1);
    if (config->fail_setup)
        return nullptr;
    config->last = std::make_shared<TestClassifier>(config);
    return config->last.get();
}
int32_t opNSymbols(void* i, int32_t* n) { return *n = int32_t(tc(i).classes_.size()), 0; }
int32_t opNInstances(void* i, int32_t* n) { return *n = tc(i).total_instances_, 0; }
int32_t opRemoval(void* i, int32_t v) { return tc(i).config_->removal = v, 0; }
int32_t opThreshold(void* i, int32_t v) { return tc(i).config_->threshold = v, 0; }

} // namespace

const classifier_operations& TestClassifier::operations()
{
    static const classifier_operations ops = {opAddSymbolBitmap, opProcessPage, opNextInSymbol, opPosition,  opFirst,
                                              opNext,            opFirstInstance, opDim,       opMaxDim,    opMinPixels,
                                              opNoSingleton,     opDestroy,       opSetup,     opNSymbols,  opNInstances,
                                              opRemoval,         opThreshold};
    return ops;
}

// ---- fixture ------------------------------------------------------------------------------

EncoderFixture::EncoderFixture() { encoder = make(&operations); }

zelk_jbig2_enc* EncoderFixture::make(const classifier_operations* ops)
{
    return zelk_jbig2_enc_create(&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock,
                                 HostMemory::unlock, &config, nullptr, nullptr, ops);
}

EncoderFixture::~EncoderFixture()
{
    if (encoder)
        zelk_jbig2_enc_destroy(encoder);
}

int32_t EncoderFixture::compress(const Bitmap& page, std::vector<uint8_t>& out, uint32_t resolution, bool black_is_one)
{
    zelk_jbig2_handle handle = 0;
    uint32_t size = 0;
    const int32_t rc = zelk_jbig2_enc_img_compress_bw(encoder, page.height, page.width, page.stride, resolution,
                                                      black_is_one ? 1 : 0, page.bits.data(), &handle, &size);
    out.clear();
    if (rc == 0)
        out = memory.bytes(handle, size);
    if (handle)
        memory.release(handle);
    return rc;
}

} // namespace jbig2test
