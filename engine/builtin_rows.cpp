// The definition of a built-in table's rows in module prolog.
#include "engine/builtin_rows.h"

#include <cstring>
#include <array>
#include <utility>

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/modules.h"
#include "engine/predicates.h"

int bip_not_linked(worker*) { return 0; }

namespace {

// A native row without its function raises "not available" for its own
// name and arity: each such row gets a stub of its own, which knows the
// row by its number among them.
constexpr unsigned MAX_UNAVAILABLE = 512;
struct unavailable_row {
    const char* name;
    unsigned arity;
};
unavailable_row unavailable[MAX_UNAVAILABLE];
unsigned unavailable_count = 0;

int raise_not_available(unsigned k) {
    set_error_state(ERR_NOT_AVAILABLE, "", ATOM_NIL);
    return raise_error(unavailable[k].name, unavailable[k].arity, 0);
}

template <unsigned K>
int not_available(worker*) { return raise_not_available(K); }

template <unsigned... K>
constexpr auto make_stubs(std::integer_sequence<unsigned, K...>) {
    return std::array<native_fn, sizeof...(K)>{not_available<K>...};
}
const auto stubs = make_stubs(std::make_integer_sequence<unsigned, MAX_UNAVAILABLE>());

eaddr not_available_handle(const builtin_row& r) {
    unsigned k = 0;
    while (k < unavailable_count &&
           (strcmp(unavailable[k].name, r.name) != 0 || unavailable[k].arity != builtin_arity(r)))
        k++;
    if (k == MAX_UNAVAILABLE) return fn_handle_of(bip_not_linked);
    if (k == unavailable_count) unavailable[unavailable_count++] = {r.name, builtin_arity(r)};
    return fn_handle_of(stubs[k]);
}

definition* define_row(const builtin_row* r) {
    definition* d = module_predicate(prolog_module, intern_atom(r->name), builtin_arity(*r), true);
    set_pred_kind(d, builtin_kind(*r));
    if (r->fn)
        d->clause_info = fn_handle_of(r->fn);
    else if (builtin_kind(*r) == KIND_NATIVE)
        d->clause_info = not_available_handle(*r);
    return d;
}

}  // namespace

void define_builtin_predicates(const builtin_row* rows, unsigned n) {
    special_pred_count = 0;
    for (const builtin_row* r = rows; r < rows + n; r++) {
        definition* d = define_row(r);
        if (builtin_special(*r)) add_special_pred(space_addr(d));
    }
}

void define_system_predicates(const builtin_row* rows, unsigned n) {
    for (const builtin_row* r = rows; r < rows + n; r++) define_row(r);
}
