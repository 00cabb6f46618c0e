/* The C side of the foreign-interface benchmark: a call with two integer
 * inputs and an integer result, and a nested query whose solutions C
 * counts. */
#include <tolvane/tolvane.h>

long b_add(long a, long b) { return a + b; }

long b_solutions(long n) {
    struct definition *gen = QV_lookup_pred_text("bench_gen", 2, "user");
    QV_term_ref r = QV_new_term_refs(2);
    long count = 0;
    QV_query q;
    QV_set_integer(r, n);
    QV_set_fresh_var(r + 1);
    q = QV_goal_open(gen, r, r + 1);
    while (QV_goal_next(q) > 0) count++;
    QV_goal_close(q);
    return count;
}
