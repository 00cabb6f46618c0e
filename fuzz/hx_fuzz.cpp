// The external database's readers over damaged files. The target makes a
// small sound database once; each input is laid over it with XOR, its first
// 288 bytes over the info file "if" and the rest over data file "0" (which
// grows when the rest is longer), so that an input of zeros is the sound
// database itself and every mutation is a damage. The result is opened for
// reading and everything reachable is walked.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hx.h"

namespace {

struct sample {
    std::string dir, info, data;
};

std::string slurp(const std::string& name) {
    std::string s;
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) abort();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    fclose(f);
    return s;
}

void put(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

sample make_sample() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hx-fuzz-XXXXXX";
    sample s{mkdtemp(pattern.data()), "", ""};
    std::string db = s.dir + "/sample";
    int err, p, slot;
    hx_handle* h = hx_open_with(db.c_str(), "update", 4, 0, &err);
    if (!h) abort();
    for (int i = 0; i < 40; i++) {
        std::string data(size_t(i * 53 % 1400), char('a' + i % 26));
        hx_start_store(h, int(data.size()), data.data(), 3, &err);
        for (int key : {i, i * 65536, 7}) hx_store_key(h, key, &err);
        hx_end_store(h, &p, &slot, &err);
        if (i % 9 == 4) hx_delete(h, p, slot, &err);
    }
    hx_close(h, &err);
    s.info = slurp(db + "/if");
    s.data = slurp(db + "/0");
    s.dir += "/walked";
    mkdir(s.dir.c_str(), 0777);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const sample s = make_sample();
    std::string info = s.info, data = s.data;
    size_t in_info = size < info.size() ? size : info.size();
    for (size_t i = 0; i < in_info; i++) info[i] ^= char(input[i]);
    if (size - in_info > data.size()) data.resize(size - in_info);
    for (size_t i = in_info; i < size; i++) data[i - in_info] ^= char(input[i]);
    put(s.dir + "/if", info);
    put(s.dir + "/0", data);
    int err;
    hx_handle* h = hx_open_with(s.dir.c_str(), "read", 4, 0, &err);
    if (h) {
        static FILE* sink = fopen("/dev/null", "w");
        hx_walk(h, sink);
        hx_close(h, &err);
    }
    return 0;
}
