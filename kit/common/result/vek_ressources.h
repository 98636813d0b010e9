// Handles of the classic engine's loaded resources (dictionary, lexicons, ready-made
// environments, the Asian and recurrent-network sub-engines), freed through the holder's copy of
// the function table. The zelklex lexicon engine is one per process: holders register it, are
// counted, and the last one to go frees it. A process-wide mutex guards the handle and the count.
#pragma once

#include "result/vek_functions.h"

#include <cstdint>
#include <mutex>

namespace common {

class VEKRessources {
public:
    VEKRessources();
    VEKRessources(void* first_environment, void* second_environment, const VEK_functions& functions);
    VEKRessources(void* ocr_resource, bool own_ocr_resource, void* zelklex, void* first_lexicon,
                  bool own_first_lexicon, void* second_lexicon, bool own_second_lexicon,
                  const VEK_functions& functions);
    VEKRessources(void* ocr_resource, bool own_ocr_resource, void* zelklex, void* first_lexicon,
                  bool own_first_lexicon, void* second_lexicon, bool own_second_lexicon, void* asian_library,
                  void* asian_ocr, bool own_asian, void* roviv_library, void* roviv_engine, bool own_roviv,
                  const VEK_functions& functions);
    ~VEKRessources();

    // A holder owns handles: copying it would free them twice.
    VEKRessources(const VEKRessources&) = delete;
    VEKRessources& operator=(const VEKRessources&) = delete;

    void* ocr_resource = nullptr;
    bool own_ocr_resource = false;
    void* first_lexicon = nullptr;
    bool own_first_lexicon = false;
    void* second_lexicon = nullptr;
    bool own_second_lexicon = false;
    VEK_functions functions;
    void* first_environment = nullptr;  // never freed by the holder
    void* second_environment = nullptr; // never freed by the holder
    void* asian_library = nullptr;
    void* asian_ocr = nullptr;
    bool own_asian = false;
    void* roviv_library = nullptr;
    void* roviv_engine = nullptr;
    bool own_roviv = false;

    static std::mutex& get_global_mutex();
    // The next four expect the caller to hold the global mutex.
    static void increment_ref_count();
    static void decrement_ref_count();
    static int32_t ref_counter();
    static void* zelklex();
    // Registers the process's zelklex handle; a second, different handle is refused (throws the
    // plain text that the constructors throw). Null registers nothing.
    static void register_zelklex(void* handle);

private:
    void register_and_count(void* zelklex);

    static void* zelklex_;
    static int32_t count_;
};

} // namespace common
