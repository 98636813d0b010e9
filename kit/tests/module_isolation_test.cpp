#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using malloc_fallback_t = void* (*)(size_t);
using malloc_hook_t = void* (*)(uint64_t, malloc_fallback_t);

std::atomic<int> alphaCount{0};
std::atomic<int> betaCount{0};

void* alphaHook(uint64_t size, malloc_fallback_t fallback)
{
    ++alphaCount;
    return fallback(size);
}
void* betaHook(uint64_t size, malloc_fallback_t fallback)
{
    ++betaCount;
    return fallback(size);
}

struct Module {
    void* handle = nullptr;
    void (*redefine_malloc)(malloc_hook_t) = nullptr;
    int* (*new_int)(int) = nullptr;
    void (*delete_int)(int*) = nullptr;
    int (*vector_sum)(int) = nullptr;
    void* (*operator_new_address)() = nullptr;

    const char* path;
    explicit Module(const char* p) : path(p)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        redefine_malloc = reinterpret_cast<decltype(redefine_malloc)>(dlsym(handle, "modtest_redefine_malloc"));
        new_int = reinterpret_cast<decltype(new_int)>(dlsym(handle, "modtest_new_int"));
        delete_int = reinterpret_cast<decltype(delete_int)>(dlsym(handle, "modtest_delete_int"));
        vector_sum = reinterpret_cast<decltype(vector_sum)>(dlsym(handle, "modtest_vector_sum"));
        operator_new_address =
            reinterpret_cast<decltype(operator_new_address)>(dlsym(handle, "modtest_operator_new_address"));
    }
    ~Module()
    {
        if (redefine_malloc)
            redefine_malloc(nullptr);
        if (handle)
            dlclose(handle);
    }
    bool complete() const { return redefine_malloc && new_int && delete_int && vector_sum && operator_new_address; }
};

TEST(ModuleIsolation, EachModuleHasItsOwnOperatorNew)
{
    Module alpha(MODTEST_ALPHA), beta(MODTEST_BETA);
    ASSERT_TRUE(alpha.handle) << dlerror();
    ASSERT_TRUE(beta.handle) << dlerror();
    ASSERT_TRUE(alpha.complete());
    ASSERT_TRUE(beta.complete());

    // Two copies of one source: distinct operators, neither the process's own.
    void* (*processNew)(std::size_t) = &::operator new;
    EXPECT_NE(alpha.operator_new_address(), beta.operator_new_address());
    EXPECT_NE(alpha.operator_new_address(), reinterpret_cast<void*>(processNew));
    // Looking the name up through the module finds the run time's operator, not the module's.
    if (void* found = dlsym(alpha.handle, "_Znwm")) {
        Dl_info info{};
        ASSERT_NE(dladdr(found, &info), 0);
        EXPECT_STRNE(info.dli_fname, MODTEST_ALPHA) << "operator new leaked into the dynamic table";
    }

    alpha.redefine_malloc(alphaHook);
    beta.redefine_malloc(betaHook);
    alphaCount = betaCount = 0;

    int* a = alpha.new_int(7);
    EXPECT_EQ(*a, 7);
    EXPECT_EQ(alphaCount.load(), 1);
    EXPECT_EQ(betaCount.load(), 0);
    alpha.delete_int(a);

    EXPECT_EQ(beta.vector_sum(100), 4950);
    EXPECT_GT(betaCount.load(), 0);
    EXPECT_EQ(alphaCount.load(), 1);

    // The process's own allocations reach neither module's hook.
    int before = alphaCount + betaCount;
    auto* s = new std::string(1000, 'x');
    delete s;
    EXPECT_EQ(alphaCount + betaCount, before);
}

TEST(ModuleIsolation, NullHookRestoresDefault)
{
    Module alpha(MODTEST_ALPHA);
    ASSERT_TRUE(alpha.complete());
    alpha.redefine_malloc(alphaHook);
    alpha.redefine_malloc(nullptr);
    alphaCount = 0;
    alpha.delete_int(alpha.new_int(1));
    EXPECT_EQ(alphaCount.load(), 0);
}

} // namespace
