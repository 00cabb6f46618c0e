// The foreign resource loader: $load_foreign_resource/3,
// $unload_foreign_resource/3 and define_foreign_predicate.
//
// A resource with base name B is the shared library B.so, looked for
// beside the executable, then in the library directory, then by the
// dynamic loader's own path (never the current directory). Its main
// function qv_main_<C name> hands over its glue stubs and the arrays of
// its function variables, which the loader fills from the two API tables.
//
// Unloading leaves nothing pointing into the library: the stubs are
// undefined in the module the resource was loaded into, and every function
// handle, queued event and signal handler into the library's code is
// retired, so that a stale call raises an error instead of jumping into
// unmapped memory.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/foreign/api_tables.h"
#include "builtins/foreign/interface_state.h"
#include "builtins/foreign/loader.h"
#include "builtins/os_builtins.h"
#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/emulator.h"
#include "engine/engine_data.h"
#include "engine/errors.h"
#include "engine/events.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/streams.h"

// The pre-linked resources: empty in the programs of the system; a program
// built with a table of its own replaces these.
extern "C" {
__attribute__((weak)) QV_MainFun* qv_pre_linkage[] = {nullptr};
__attribute__((weak)) char* qv_pre_map[] = {nullptr};
}

namespace {

constexpr int32_t ERR_SYSTEM = 5;
constexpr int32_t ERR_RESOURCE_IN_USE = 0x404;     // permission_error(unload, foreign_resource, R)
constexpr int32_t ERR_SYSTEM_PREDICATE = 0x504;    // permission_error(modify, static_procedure, P)
constexpr int32_t ERR_TYPE_ATOM = 0x201;
constexpr int32_t ERR_TYPE_INTEGER = 0x301;
constexpr uint32_t VERSION_WORD = 0x01010102u;

struct foreign_resource {
    term name;             // the File atom it was loaded under
    term module;           // the module its stubs were defined in
    void* library;         // dlopen handle; null when pre-linked
    QV_MainFun* main_function;
    bool unloading;
    uintptr_t code_low, code_high;  // the library's mapped range
};
std::vector<foreign_resource> resources;

int raise_load_error(const std::string& message) {
    set_error_state(ERR_SYSTEM, message.c_str(), make_small(0));
    return raise_error("load_foreign_resource", 1, 1);
}

// An event, stream operation or handler left over in a retired cell.
int retired_function(void*) {
    set_error_state(ERR_SYSTEM, "call into an unloaded foreign resource", make_small(0));
    raise_error("foreign_resource", 0, 0);
    return 0;
}

bool valid_base_name(const std::string& base) {
    return !base.empty() && base != "." && base != ".." && base.find('\0') == std::string::npos;
}

QV_MainFun* find_prelinked_resource(const std::string& base) {
    for (unsigned i = 0; qv_pre_linkage[i] && qv_pre_map[i]; i++)
        if (base == qv_pre_map[i]) return qv_pre_linkage[i];
    return nullptr;
}

// The directory part of a path, with its final slash.
std::string directory_of(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? std::string(path, size_t(slash - path) + 1) : std::string();
}

void* open_library(const std::string& base, std::string* error) {
    std::string file = base + ".so";
    const std::string places[] = {directory_of(executable_path), std::string(library_directory()) + "/"};
    for (const std::string& dir : places) {
        if (dir.empty() || dir == "/") continue;
        std::string path = dir + file;
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        const char* e = dlerror();
        *error = e ? e : "";
        return nullptr;
    }
    // The dynamic loader's own path: a name without a slash never means
    // the current directory there.
    if (void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    const char* e = dlerror();
    *error = e ? e : "";
    return nullptr;
}

// The range of addresses a loaded library maps, from its program headers.
struct range_search {
    uintptr_t base;
    uintptr_t low, high;
};

int find_range(dl_phdr_info* info, size_t, void* data) {
    auto* r = static_cast<range_search*>(data);
    if (info->dlpi_addr != r->base) return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t lo = info->dlpi_addr + ph.p_vaddr, hi = lo + ph.p_memsz;
        if (!r->low || lo < r->low) r->low = lo;
        if (hi > r->high) r->high = hi;
    }
    return 1;
}

void library_range(void* fn, uintptr_t* low, uintptr_t* high) {
    Dl_info info;
    *low = *high = 0;
    if (!dladdr(fn, &info)) return;
    range_search r = {reinterpret_cast<uintptr_t>(info.dli_fbase), 0, 0};
    dl_iterate_phdr(find_range, &r);
    *low = r.low;
    *high = r.high;
}

// The entries of a NULL-terminated array of at most limit entries; -1 for
// an array that runs past the limit.
int array_length(void*** array, unsigned limit) {
    for (unsigned i = 0; i <= limit; i++)
        if (!array[i]) return int(i);
    return -1;
}

bool version_accepted(unsigned long version, int first, void*** second) {
    if (version >> 32) return false;
    uint32_t v = uint32_t(version);
    if (((v >> 8) & 0xff) != 1 || (v & 0xff) > 2) return false;
    if (second && second[0]) return (v >> 24) == 1 && ((v >> 16) & 0xff) <= 1;
    if (!second) return first <= 111;
    return true;
}

struct main_answers {
    QV_GlueFun** funcs = nullptr;
    char** names = nullptr;
    int* arities = nullptr;
    void*** places[2] = {nullptr, nullptr};
    unsigned long version = 0;
    QV_InitFun* init = nullptr;
    QV_InitFun* deinit = nullptr;
};

void call_main(QV_MainFun* main_function, main_answers* a, bool second_array) {
    void**** first = &a->places[0];
    main_function(&a->funcs, &a->names, &a->arities, first, &a->version, &a->init, &a->deinit,
                  second_array ? &a->places[1] : first);
}

// The stubs a main function gave: their count, or -1 when the arrays do
// not fit together (a null name, an arity out of range).
int stub_count(const main_answers& a) {
    if (!a.funcs) return 0;
    if (!a.names || !a.arities) return -1;
    for (int j = 0; j < 65536; j++) {
        if (!a.funcs[j]) return j;
        if (!a.names[j] || !*a.names[j] || a.arities[j] < 0 || a.arities[j] > QV_MAX_ARITY) return -1;
    }
    return -1;
}

// Whether a predicate of module prolog is the engine's own: a native,
// inline or special predicate, which a resource must not replace.
bool engine_predicate(module_record* m, const char* name, int arity) {
    if (m != prolog_module) return false;
    term atom = find_atom(name, strlen(name));
    if (!atom) return false;
    definition* d = module_predicate(m, atom, unsigned(arity), false);
    if (!d) return false;
    for (unsigned i = 0; i < special_pred_count; i++)
        if (special_preds[i] == space_addr(d)) return true;
    return d->kind != KIND_UNDEFINED && d->kind != KIND_UNDEFINED2 && d->kind != KIND_FOREIGN;
}

// Run init or deinit between a term-reference mark and its release; false
// when it raised.
bool run_hook(QV_InitFun* fn, int value) {
    worker* w = engine_worker;
    QV_term_ref mark = QV_new_term_refs(0);
    foreign_call_depth++;
    fn(value);
    foreign_call_depth--;
    QV_reset_term_refs(mark);
    if (!w->fli_data->excp_flag) {
        w->fli_data->excp_flag = 1;
        return false;
    }
    return true;
}

// Name/Arity on the global stack.
term predicate_indicator(const char* name, int arity) {
    reserve_heap_words(3, 0);
    worker* w = engine_worker;
    eaddr at = w->h;
    cell_at(at) = functor_word(atom_const(A_SLASH), 2);
    cell_at(at + 4) = intern_atom(name);
    cell_at(at + 8) = make_small(arity);
    w->h += 12;
    return make_struct(at);
}

foreign_resource* find_resource(term name) {
    for (foreign_resource& r : resources)
        if (r.name == name) return &r;
    return nullptr;
}

void undefine_stubs(const main_answers& a, module_record* m) {
    int n = stub_count(a);
    for (int j = 0; j < n; j++) define_foreign_predicate(a.names[j], a.arities[j], m, 0, a.funcs[j]);
}

// What else may point into the library: stream operations, hooks.
void retire_library(uintptr_t low, uintptr_t high) {
    if (!low) return;
    auto in = [&](const void* p) {
        auto a = reinterpret_cast<uintptr_t>(p);
        return a >= low && a < high;
    };
    drop_queued_events_in(low, high);
    reset_signal_handlers_in(low, high);
    read_hook_fn read = QV_hook_before_read(nullptr);
    if (!in(reinterpret_cast<const void*>(read))) QV_hook_before_read(read);
    reset_hook_fn reset = QV_hook_after_reset(nullptr);
    if (!in(reinterpret_cast<const void*>(reset))) QV_hook_after_reset(reset);
    output_poll_fn poll = QV_hook_output_poll(nullptr);
    if (!in(reinterpret_cast<const void*>(poll))) QV_hook_output_poll(poll);
    // The stream list is a ring through its head record.
    for (stream_record* s = space_ptr<stream_record>(stream_list_head->next); s != stream_list_head;
         s = space_ptr<stream_record>(s->next)) {
        const eaddr ops[] = {s->get, s->put, s->flush, s->at_eof, s->clear_error, s->close};
        bool stale = false;
        for (eaddr op : ops)
            if (op && in(reinterpret_cast<const void*>(fn_from_handle<void()>(op)))) stale = true;
        if (!stale) continue;
        s->get = s->flush = s->at_eof = s->close = fn_handle_of(stream_op_refuse);
        s->put = fn_handle_of(stream_op_refuse_put);
        s->clear_error = fn_handle_of(stream_op_ignore);
        if (in(s->handle)) s->handle = nullptr;
    }
    retire_fn_handles(low, high, reinterpret_cast<void (*)()>(retired_function));
}

}  // namespace

std::string path_base_name(const char* file) {
    std::string text(file);
    for (char& c : text)
        if (c == '\\') c = '/';
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string resource_c_name(const std::string& base) {
    bool plain = !base.empty();
    for (unsigned char c : base)
        if (!(isalnum(c) || c == '_') || c >= 0x80) plain = false;
    if (plain) return base;
    static const char hex[] = "0123456789ABCDEF";
    std::string name = "_0x";
    for (unsigned char c : base) {
        name += hex[c >> 4];
        name += hex[c & 15];
    }
    return name;
}

bool resource_prelinked(const std::string& base) { return find_prelinked_resource(base) != nullptr; }

unsigned loaded_resource_count() { return unsigned(resources.size()); }

int define_foreign_predicate(const char* name, int arity, module_record* module, int flag, QV_GlueFun* fn) {
    if (!name || !*name || arity < 0 || arity > QV_MAX_ARITY || !module || (flag && !fn)) return 0;
    if (engine_predicate(module, name, arity)) return 0;
    if (flag && !fn_handles_free()) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    term atom = try_intern_atom(name);
    if (!atom) return 0;
    definition* d = module_predicate(module, atom, unsigned(arity), true);
    if (!d) return 0;
    undefine_predicate(d, module, false);
    if (flag) {
        set_pred_kind(d, KIND_FOREIGN);
        d->clause_info = fn_handle_of(fn);
    }
    propagate_definition(d);
    return 1;
}

// $load_foreign_resource(File, Module, Value)
int bip_load_foreign_resource(worker* w) {
    term file = deref(w->x[0]), module = deref(w->x[1]), value = deref(w->x[2]);
    if (is_ref(file) || is_ref(module) || is_ref(value)) {
        term culprit = is_ref(file) ? file : is_ref(module) ? module : value;
        set_error_state(0, "", make_small(0));
        return raise_error("load_foreign_resource", 1, culprit == file ? 1 : 0);
    }
    if (!is_atom(file) || !is_atom(module)) {
        set_error_state(ERR_TYPE_ATOM, "", is_atom(file) ? module : file);
        return raise_error("load_foreign_resource", 1, 1);
    }
    if (!is_small(value)) {
        set_error_state(ERR_TYPE_INTEGER, "", value);
        return raise_error("load_foreign_resource", 1, 1);
    }
    std::string base = path_base_name(atom_text(file));
    if (!valid_base_name(base)) return raise_load_error("Invalid resource name in load_foreign_resource/1: " + base);
    if (find_resource(file)) return 1;

    foreign_resource r = {file, module, nullptr, find_prelinked_resource(base), false, 0, 0};
    if (!r.main_function) {
        std::string error;
        r.library = open_library(base, &error);
        if (!r.library) return raise_load_error("LoadLibrary() failed in load_foreign_resource/1: " + error);
        std::string entry = "_qv_main_" + resource_c_name(base);
        void* sym = dlsym(r.library, entry.c_str());
        if (!sym) sym = dlsym(r.library, entry.c_str() + 1);
        if (!sym) {
            const char* e = dlerror();
            std::string text = e ? e : "";
            dlclose(r.library);
            return raise_load_error("GetProcAddress(handle,\"" + entry + "\") failed in load_foreign_resource/1: " +
                                    text);
        }
        r.main_function = reinterpret_cast<QV_MainFun*>(sym);
        library_range(sym, &r.code_low, &r.code_high);
    }
    auto fail = [&](const std::string& message) {
        if (r.library) dlclose(r.library);
        return raise_load_error(message);
    };

    main_answers a;
    call_main(r.main_function, &a, true);
    void*** first = a.places[0];
    void*** second = a.places[1];
    int first_count = first ? array_length(first, QV_API_TABLE0_SIZE) : 0;
    int second_count = second ? array_length(second, QV_API_TABLE1_SIZE) : 0;
    if (first_count < 0 || second_count < 0)
        return fail("QV-function-variables array longer than the interface table");
    if (r.library && !version_accepted(a.version, first_count, second)) {
        char text[96];
        snprintf(text, sizeof text, "Resource version %lX incompatible to %X", a.version, VERSION_WORD);
        return fail(text);
    }
    if (!first) return fail("QV-function-variables array not returned");
    int stubs = stub_count(a);
    if (stubs < 0) return fail("Invalid predicate table returned by the resource's main function");

    module_record* m = lookup_module(module, true);
    if (!m) return fail("No module for the resource");
    for (int j = 0; j < stubs; j++)
        if (engine_predicate(m, a.names[j], a.arities[j])) {
            if (r.library) dlclose(r.library);
            set_error_state(ERR_SYSTEM_PREDICATE, "", predicate_indicator(a.names[j], a.arities[j]));
            return raise_error("load_foreign_resource", 1, 1);
        }

    for (int i = 0; i < first_count; i++) *first[i] = api_table0[i];
    for (int i = 0; i < second_count; i++) *second[i] = api_table1[i];
    for (int j = 0; j < stubs; j++) define_foreign_predicate(a.names[j], a.arities[j], m, 1, a.funcs[j]);
    resources.push_back(r);
    if (a.init && !run_hook(a.init, small_value(value))) return 0;
    return 1;
}

// $unload_foreign_resource(File, Module, Value)
int bip_unload_foreign_resource(worker* w) {
    term file = deref(w->x[0]), value = deref(w->x[2]);
    foreign_resource* r = is_atom(file) ? find_resource(file) : nullptr;
    if (!r) {
        set_error_state(ERR_RESOURCE_IN_USE, "", file);
        return raise_error("unload_foreign_resource", 1, 1);
    }
    if (foreign_call_depth) {
        set_error_state(ERR_RESOURCE_IN_USE, "", file);
        return raise_error("unload_foreign_resource", 1, 1);
    }
    module_record* m = lookup_module(r->module, true);
    main_answers a;
    call_main(r->main_function, &a, false);
    if (!r->unloading) {
        r->unloading = true;
        if (a.deinit && !run_hook(a.deinit, is_small(value) ? small_value(value) : 0)) return 0;
    }
    // run_hook may have moved the list: find the record again.
    r = find_resource(file);
    if (m) undefine_stubs(a, m);
    if (r->library) {
        retire_library(r->code_low, r->code_high);
        dlclose(r->library);
    }
    resources.erase(resources.begin() + (r - resources.data()));
    return 1;
}
