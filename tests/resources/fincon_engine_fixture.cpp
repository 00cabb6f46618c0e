// The resource's engine fixture.
#include "tests/resources/fincon_engine_fixture.h"

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/block_alloc.h"
#include "engine/boxes.h"
#include "engine/hash_table.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/scratch_area.h"
#include "engine/space.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_indexicals.h"

// Runs the constraint resource against a real engine without its loader: SetUp brings up the
// engine's tables, points the resource's function variables at engine functions, and only then
// calls into the resource. The calls that build and raise errors are replaced by stubs that record
// a flag and one text in globals, which SetUp clears for each test. The helpers turn C++ values
// into terms and back, and pass arguments to predicates in the worker's x registers. The
// backtracking here reads the trail itself, so it must agree with the entries that bindings and
// domain updates write.
#define FD_DECLARE(slot, result, name, params) extern "C" result (*qvfv_##name) params;
#define FD_NOTHING(slot, result, name, params)
// Expands the API tables into extern declarations of the function variables, so that their names
// and types come from one place. Table rows of the second form expand to nothing.
QV_API_TABLE0(FD_DECLARE, FD_NOTHING)
QV_API_TABLE1(FD_DECLARE, FD_NOTHING)

bool fd_test_thrown = false;
std::string fd_test_reason;

namespace {
// Claims success without building anything, so code that prepares an error term carries on to the
// throw.
int build_nothing(QV_term_ref, unsigned long, int, ...) { return 1; }
}  // namespace

void FdEngine::SetUp() {
    EngineFixture::SetUp();
    init_modules();
    clear_attribute_modules();
    scratch_area_init();
    // Lambdas without captures stand in where the engine's signature differs from the variable's,
    // as with an int create flag for a bool; where the types agree the engine function is assigned
    // directly.
    qvfv_QV_intern_text = [](const char* t) -> unsigned long { return intern_atom(t); };
    qvfv_QV_atom_text = [](unsigned long a) -> const char* { return atom_text(term(a)); };
    qvfv_lookup_module = [](QV_term n, int create) { return lookup_module(n, create != 0); };
    qvfv_goal_predicate = [](module_record* m, QV_term g, QV_eaddr* args, int create) {
        return goal_predicate(m, g, args, create != 0);
    };
    qvfv_set_pred_kind = set_pred_kind;
    qvfv_block_alloc = block_alloc;
    qvfv_block_free = block_free;
    qvfv_hash_new = hash_new;
    qvfv_hash_insert = hash_insert;
    qvfv_hash_lookup = hash_lookup;
    qvfv_attr_get = attr_get;
    qvfv_attr_put = attr_put;
    qvfv_attr_delete = attr_delete;
    qvfv_unify_terms = unify_terms;
    qvfv_ensure_heap_space = ensure_heap_space;
    qvfv_grow_choice_area = grow_choice_area;
    qvfv_scratch_alloc = scratch_alloc;
    qvfv_push_boxed_integer = push_boxed_integer;
    // New references are numbered from 0, which makes reference 2 below the third of a block. Only
    // the text put there is kept as the reason; other texts are accepted and dropped.
    qvfv_QV_new_term_refs = [](int) -> QV_term_ref { return 0; };
    qvfv_QV_set_text_atom = [](QV_term_ref r, const char* t) {
        if (r == 2) fd_test_reason = t;
        return 1;
    };
    qvfv_QV_set_integer = [](QV_term_ref, long) { return 1; };
    qvfv_QV_build_compound = build_nothing;
    // Sets the flag and returns 0 to its caller; no C++ exception is thrown.
    qvfv_QV_throw_ref = [](QV_term_ref) {
        fd_test_thrown = true;
        return 0;
    };
    // The resource has its own copy of the space's base address, so it has to be set after the
    // engine's space exists and before fd_intern_words.
    fd_space_base = w->space_base;
    fd_scratch = [](unsigned n) -> fd_word { return scratch_alloc(n); };
    fd_intern_words();
    for (const char* m : {"fincon", "lk"}) {
        // The builtin takes the module's name from the first argument register.
        w->x[0] = atom(m);
        ASSERT_EQ(bip_save_attribute_info(w), 1);
    }
    for (unsigned i = 0; i < 16; i++) w->x[i] = ATOM_NIL;
    for (int i = 0; i < FD_STATS; i++) fd_stats[i] = 0;
    fd_test_thrown = false;
    fd_test_reason.clear();
}

void FdEngine::TearDown() {
    // Taken down before the engine: the resource's records go first, and EngineFixture::TearDown
    // comes last.
    fd_free_all_indexicals();
    fd_fincon_module->attr_index = fd_lk_module->attr_index = 0;
    clear_attribute_modules();
    scratch_area_free();
    EngineFixture::TearDown();
}

term FdEngine::list_of(const std::vector<term>& items, term tail) {
    term l = tail;
    // Builds from the last item forwards, each new cell taking the list so far as its tail; with
    // no items the tail itself is returned.
    for (size_t i = items.size(); i-- > 0;) l = list({items[i]}, l);
    return l;
}

term FdEngine::bound(int64_t v) { return fd_bound_word(v); }

term FdEngine::interval_set(const fd_intervals& iv) {
    std::vector<term> cells;
    // Intervals go in as given, neither sorted nor merged, so the caller lists them ascending and
    // apart.
    for (auto [lo, hi] : iv) cells.push_back(list({bound(lo)}, bound(hi)));
    return list_of(cells);
}

fd_intervals FdEngine::read_set(fd_word set) {
    fd_intervals out;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) {
        fd_word c = fd_set_interval(l);
        out.push_back({fd_wide(fd_interval_min(c)), fd_wide(fd_interval_max(c))});
    }
    return out;
}

term FdEngine::ranged_var(const fd_intervals& iv) {
    term v = var();
    // Starts from the unbounded domain, so that intersecting with the set leaves just the set.
    term a = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
    fd_prune_intersect_set(w, a, v, interval_set(iv), 0);
    return v;
}

// Works for a bound variable too, since an integer has a constant attribute: 7 reads as 7..7.
fd_intervals FdEngine::domain(term v) { return read_set(fd_dom_set(fd_attr_dom(fd_get_attribute(w, v, 0, 0, 0)))); }

int (*FdEngine::by_name(const char* name))(worker*) {
    for (unsigned i = 0; i < fd_predicate_count; i++)
        if (std::string(fd_predicates[i].name) == name) return fd_predicates[i].function;
    ADD_FAILURE() << "no predicate " << name;
    return nullptr;
}

int FdEngine::call(const char* name, const std::vector<term>& args) {
    // A wrong argument count is reported as a test failure, but the call is still made.
    for (unsigned i = 0; i < fd_predicate_count; i++)
        if (std::string(fd_predicates[i].name) == name) EXPECT_EQ(size_t(fd_predicates[i].arity), args.size()) << name;
    return call(by_name(name), args);
}

int FdEngine::call(int (*f)(worker*), const std::vector<term>& args) {
    // Registers beyond the given arguments keep what they held. A null function, from a name not
    // found, gives 0 like a failing predicate.
    for (size_t k = 0; k < args.size(); k++) w->x[k] = args[k];
    return f ? f(w) : 0;
}

void FdEngine::backtrack() {
    const choicepoint* c = static_cast<const choicepoint*>(space_ptr(w->b));
    // The low two bits of the saved trail top are not part of the address, so they are masked off
    // before comparing.
    eaddr floor = c->tr & ~3u;
    while (w->tr > floor) {
        w->tr -= 4;
        term top = cell_at(w->tr);
        // The top word tells the two kinds of entry apart. A reference is a bound variable, made
        // unbound by pointing its cell at itself; anything else is the last word of a value entry,
        // so a saved second argument must not be a reference.
        if (is_ref(top)) {
            cell_at(ref_addr(top)) = top;
        } else {
            // Two more words lie below: the changed term, then its old first argument. Entries are
            // undone newest first, so the oldest saved value is the one that remains.
            w->tr -= 8;
            eaddr m = compound_addr(cell_at(w->tr));
            cell_at(m + 4) = cell_at(w->tr + 4);
            cell_at(m + 8) = top;
        }
    }
    // The heap top is taken from the choicepoint while it is still current, and after the trail
    // has been undone.
    w->h = c->h;
    pop_choicepoint();
}
