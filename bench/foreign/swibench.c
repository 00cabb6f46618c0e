/* The same two functions through SWI-Prolog's foreign interface. */
#include <SWI-Prolog.h>

static foreign_t c_add(term_t a, term_t b, term_t r) {
    long x, y;
    /* If PL_get_long cannot read a long from either argument, the predicate just fails; no error
       is raised. */
    if (!PL_get_long(a, &x) || !PL_get_long(b, &y)) return FALSE;
    return PL_unify_integer(r, x + y);
}

static foreign_t c_solutions(term_t n, term_t count) {
    predicate_t gen = PL_predicate("bench_gen", 2, "user");
    term_t args = PL_new_term_refs(2);
    long c = 0;
    qid_t q;
    /* The query takes consecutive references: n goes into the first, and the second stays the
       fresh variable that each solution binds. */
    if (!PL_put_term(args, n)) return FALSE;
    q = PL_open_query(NULL, PL_Q_NORMAL, gen, args);
    while (PL_next_solution(q)) c++;
    PL_close_query(q);
    return PL_unify_integer(count, c);
}

install_t install_swibench(void) {
    PL_register_foreign("c_add", 3, c_add, 0);
    PL_register_foreign("c_solutions", 2, c_solutions, 0);
}
