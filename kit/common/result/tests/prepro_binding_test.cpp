// The pre-processing table is bound from the folder of the module that loads it. A probe module
// is copied with or without a fake pre-processing module into a fresh folder and asked for the
// table; a decoy of the same file name, already loaded by the process, must never be taken.
#include "result/prepro_functions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using GetTable = const prepro_functions* (*)(char*, int);
using SetTable = void (*)(const prepro_functions*);

struct Folder {
    fs::path path;
    Folder()
    {
        std::string templ = (fs::temp_directory_path() / "prepro-binding-XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void add_module(const char* built) const { fs::copy_file(built, path / PreproInstance::kModuleFileName); }
};

// A probe copied into the folder and opened by absolute path; each copy binds on its own.
struct Probe {
    void* handle = nullptr;
    GetTable get = nullptr;
    SetTable set = nullptr;
    explicit Probe(const Folder& folder)
    {
        const fs::path copy = folder.path / "libprobe.so";
        fs::copy_file(PROBE_MODULE, copy);
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        get = reinterpret_cast<GetTable>(dlsym(handle, "probe_get_table"));
        set = reinterpret_cast<SetTable>(dlsym(handle, "probe_set_table"));
    }
    const prepro_functions* table(std::string& error) const
    {
        char text[512] = {};
        const prepro_functions* t = get(text, sizeof text);
        error = text;
        return t;
    }
};

// The decoy answers to the bare file name once loaded: a lookup through the search path or by
// name would find it.
void load_decoy()
{
    static void* decoy = dlopen(DECOY_PREPRO, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(decoy, nullptr) << dlerror();
    void* by_name = dlopen(PreproInstance::kModuleFileName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_EQ(by_name, decoy);
    dlclose(by_name);
}

int marker_of(const prepro_functions* table)
{
    return static_cast<int>(reinterpret_cast<uintptr_t>(table->bi_setup(nullptr)));
}

int hook_calls_in(const Folder& folder)
{
    void* module = dlopen((folder.path / PreproInstance::kModuleFileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return -1;
    auto calls = reinterpret_cast<int (*)()>(dlsym(module, "fake_prepro_hook_calls"));
    const int n = calls ? calls() : -1;
    dlclose(module);
    return n;
}

TEST(PreproBinding, BindsTheModuleBesideTheLoadingModule)
{
    load_decoy();
    Folder folder;
    folder.add_module(FAKE_PREPRO);
    const Probe probe(folder);
    ASSERT_NE(probe.get, nullptr) << dlerror();
    std::string error;
    const prepro_functions* table = probe.table(error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(marker_of(table), 1);
    // Every entry found; the five allocator hooks handed over, the device-memory ones not.
    const void* const* entries = reinterpret_cast<const void* const*>(table);
    for (int i = 0; i < kPreproFunctionCount; ++i)
        EXPECT_NE(entries[i], nullptr) << prepro_function_names[i];
    EXPECT_EQ(hook_calls_in(folder), 5);
    // Bound once: asking again hands out the same table without binding again.
    EXPECT_EQ(probe.table(error), table);
    EXPECT_EQ(hook_calls_in(folder), 5);
}

TEST(PreproBinding, MissingModuleIsAnErrorUntilItAppears)
{
    load_decoy();
    Folder folder;
    const Probe probe(folder);
    ASSERT_NE(probe.get, nullptr) << dlerror();
    std::string error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(probe.table(error), nullptr);
        EXPECT_NE(error.find(PreproInstance::kModuleFileName), std::string::npos) << error;
    }
    folder.add_module(FAKE_PREPRO);
    const prepro_functions* table = probe.table(error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(marker_of(table), 1);
}

stt_biparam* host_setup(prepro_row_callback) { return reinterpret_cast<stt_biparam*>(uintptr_t{77}); }

TEST(PreproBinding, HostTableIsUsedWithoutLoadingAnything)
{
    Folder folder; // no module here: loading would fail
    const Probe probe(folder);
    ASSERT_NE(probe.set, nullptr) << dlerror();
    prepro_functions host{};
    host.bi_setup = host_setup;
    probe.set(&host);
    std::string error;
    const prepro_functions* table = probe.table(error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(marker_of(table), 77);
    EXPECT_EQ(table->skbitmap_mem, nullptr);
    EXPECT_EQ(table->prepro_redefine_malloc, nullptr);
}

TEST(PreproBinding, ModuleWithoutTheMallocEntryGetsNoHooks)
{
    Folder folder;
    folder.add_module(FAKE_PREPRO_NOHOOKS);
    const Probe probe(folder);
    ASSERT_NE(probe.get, nullptr) << dlerror();
    std::string error;
    const prepro_functions* table = probe.table(error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(marker_of(table), 3);
    EXPECT_EQ(table->prepro_redefine_malloc, nullptr);
    EXPECT_NE(table->prepro_redefine_free, nullptr);
    EXPECT_EQ(hook_calls_in(folder), 0);
}

TEST(PreproBinding, ConcurrentFirstCallersGetTheSameTable)
{
    Folder folder;
    folder.add_module(FAKE_PREPRO);
    const Probe probe(folder);
    ASSERT_NE(probe.get, nullptr) << dlerror();
    const prepro_functions* seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&, i] {
            char text[256] = {};
            seen[i] = probe.get(text, sizeof text);
        });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* t : seen)
        EXPECT_EQ(t, seen[0]);
    EXPECT_EQ(hook_calls_in(folder), 5);
}

TEST(PreproBinding, OwnFolderOfTheProgramIsAbsolute)
{
    const std::string folder = PreproInstance::own_module_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}

} // namespace
