// A host for the encoder in tests: handle-based memory with counting, failure injection and a
// leak check, and a connected-component classifier behind the 17 classifier operations.
#pragma once

#include "bilevel.h"
#include "jbig2_enc.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace jbig2test {

class HostMemory {
public:
    // The n-th allocation or reallocation from now on (1-based) fails; 0 never.
    void failAt(uint64_t n) { fail_at_ = n ? calls_ + n : 0; }
    uint64_t calls() const { return calls_; }
    size_t liveBlocks() const { return blocks_.size(); }
    bool isLive(zelk_jbig2_handle h) const { return blocks_.count(h) != 0; }
    std::vector<uint8_t> bytes(zelk_jbig2_handle h, uint32_t size) const;
    void release(zelk_jbig2_handle h) { blocks_.erase(h); }

    static zelk_jbig2_handle alloc(void* user, uint32_t size);
    static void free(void* user, zelk_jbig2_handle h);
    static zelk_jbig2_handle realloc(void* user, zelk_jbig2_handle h, uint32_t size);
    static void* lock(void* user, zelk_jbig2_handle h);
    static void unlock(void* user, zelk_jbig2_handle h);

    bool bad_call = false; // a free, lock or unlock of an unknown handle

private:
    bool shouldFail() { return ++calls_ == fail_at_; }
    std::map<zelk_jbig2_handle, std::unique_ptr<std::vector<uint8_t>>> blocks_;
    zelk_jbig2_handle next_ = 0x1000;
    uint64_t calls_ = 0;
    uint64_t fail_at_ = 0;
};

// Settings of the test classifier, handed to its setup as host context 1.
struct ClassifierConfig {
    bool remove_instances = true; // take classified pixels out of the page
    bool lossy = false;           // group by size and pixel count only; the class shape is the first one
    bool fail_process = false;    // process_page reports failure
    bool fail_setup = false;
    int32_t first_class_id = 500; // class ids count down from here, instance ids up from 7
    // What the encoder handed over, for the tests to look at.
    int32_t max_dim = -1, min_pixels = -1, no_singleton = -1, removal = -1, threshold = -1;
    int destroyed = 0;
    std::shared_ptr<class TestClassifier> last; // the classifier of the last call, kept for inspection
};

// Groups identical 8-connected components; components under the minimum size, above the
// maximum dimension, or (when singletons are refused) alone in their class stay on the page.
class TestClassifier {
public:
    explicit TestClassifier(ClassifierConfig* config) : config_(config) {}
    static const classifier_operations& operations();

    struct Component {
        int32_t x, y, w, h;
        std::vector<uint8_t> pixels; // w * h, row-major
    };
    struct Class {
        int32_t id, w, h;
        std::vector<uint8_t> pixels;
        std::vector<int32_t> instances; // instance ids
    };

    // The page as the classifier's report describes it: class shapes at their instances, plus
    // the pixels left on the working page.
    Bitmap reconstruction() const;

    ClassifierConfig* config_;
    std::vector<Class> classes_;
    std::map<int32_t, std::pair<int32_t, int32_t>> positions_; // instance id -> x, y (top left)
    std::map<int32_t, int32_t> next_in_class_;
    Bitmap residue_;
    int32_t total_instances_ = 0;

    void process(uint8_t* pixels, int32_t height, int32_t width, int32_t stride);
    const Class* find(int32_t id) const;
};

// An encoder on a HostMemory with the test classifier; destroyed with the fixture.
struct EncoderFixture {
    HostMemory memory;
    ClassifierConfig config;
    classifier_operations operations = TestClassifier::operations();
    zelk_jbig2_enc* encoder = nullptr;

    EncoderFixture();
    ~EncoderFixture();
    zelk_jbig2_enc* make(const classifier_operations* ops);

    int32_t compress(const Bitmap& page, std::vector<uint8_t>& out, uint32_t resolution = 300, bool black_is_one = true);
};

} // namespace jbig2test
