// The resource's face towards the loader: its main function, which hands
// over the arrays of its function variables and its init and deinit
// functions; init interns the words every part uses and defines the
// predicates in module fincon, deinit undefines them.
#include <tolvane/qvaux.c>

#include "fd_builtins.h"
#include "fd_indexicals.h"

namespace {

QV_GlueFun* no_stubs[] = {nullptr};
char* no_names[] = {nullptr};
int no_arities[] = {-1};

QV_eaddr scratch_words(unsigned words) { return scratch_alloc(words); }

void register_predicates(int flag) {
    for (unsigned i = 0; i < fd_predicate_count; i++) {
        const fd_predicate& p = fd_predicates[i];
        define_foreign_predicate(p.name, p.arity, fd_fincon_module, flag, reinterpret_cast<QV_GlueFun*>(p.function));
    }
}

void QVCDECL fincon_init(int) {
    fd_scratch = scratch_words;
    fd_intern_words();
    register_predicates(1);
}

// Nothing of the resource may outlive it: every indexical list is freed
// and the constraints' heads emptied, so the engine never calls a free
// function of an unloaded library.
void QVCDECL fincon_deinit(int) {
    register_predicates(0);
    fd_free_all_indexicals();
}

}  // namespace

extern "C" QVEXP1 void QVEXP2 qv_main_fincon(QV_GlueFun*** stubs, char*** names, int** arities, void**** table0,
                                            unsigned long* version, QV_InitFun** init, QV_InitFun** deinit,
                                            void**** table1) {
    *stubs = no_stubs;
    *names = no_names;
    *arities = no_arities;
    *table0 = qvfuncvars0;
    *version = QVFliVersion;
    *init = fincon_init;
    *deinit = fincon_deinit;
    // A loader that wants the second table passes its slot right after the
    // first; one that does not cannot run this resource.
    if (table1 == table0 + 1) *table1 = qvfuncvars1;
    else *version = 0;
}
