// The resource as the loader meets it: fincon.so opened by its path, its
// one exported main function, the arrays of function variables it hands
// over (a slot for each entry of the two interface tables), no glue
// stubs, and the refusal of a loader that offers no slot for the second
// table.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <tolvane/tolvane.h>

namespace {

struct opened {
    void* handle = dlopen(FINCON_SO, RTLD_NOW | RTLD_LOCAL);
    ~opened() {
        if (handle) dlclose(handle);
    }
};

unsigned entries(void*** table) {
    unsigned n = 0;
    while (table[n]) n++;
    return n;
}

TEST(FdEntry, MainFunctionHandsOverTheTables) {
    opened so;
    ASSERT_NE(so.handle, nullptr) << dlerror();
    auto* main_fn = reinterpret_cast<QV_MainFun*>(dlsym(so.handle, "qv_main_fincon"));
    ASSERT_NE(main_fn, nullptr);
    EXPECT_EQ(dlsym(so.handle, "fd_set_union"), nullptr);  // nothing else is exported

    QV_GlueFun** stubs = nullptr;
    char** names = nullptr;
    int* arities = nullptr;
    void*** tables[2] = {nullptr, nullptr};
    unsigned long version = 0;
    QV_InitFun* init = nullptr;
    QV_InitFun* deinit = nullptr;
    main_fn(&stubs, &names, &arities, &tables[0], &version, &init, &deinit, &tables[1]);
    EXPECT_EQ(version, QVFliVersion);
    EXPECT_NE(init, nullptr);
    EXPECT_NE(deinit, nullptr);
    EXPECT_EQ(stubs[0], nullptr);
    EXPECT_EQ(names[0], nullptr);
    EXPECT_EQ(arities[0], -1);
    ASSERT_NE(tables[0], nullptr);
    ASSERT_NE(tables[1], nullptr);
    EXPECT_EQ(entries(tables[0]), unsigned(QV_API_TABLE0_SIZE));
    EXPECT_EQ(entries(tables[1]), unsigned(QV_API_TABLE1_SIZE));

    // A second slot that is not the one after the first: incompatible.
    void*** apart = nullptr;
    void*** first = nullptr;
    version = 1;
    main_fn(&stubs, &names, &arities, &first, &version, &init, &deinit, &apart);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(apart, nullptr);
}

}  // namespace
