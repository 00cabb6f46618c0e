/* The test resource: one C function per behaviour of the interface that
 * resource_test.pl checks. Built at test time by load_foreign_files/3,
 * which writes the glue from the declarations in resource_test.pl and
 * links it with this file through qvlfr. */
#include <string.h>

#include <tolvane/tolvane.h>

/* ---- Every argument type ---------------------------------------------- */

long tr_add(long a, long b) { return a + b; }
double tr_half(double x) { return x / 2; }
unsigned long tr_same_atom(unsigned long a) { return a; }

char *tr_upper(char *s) {
    static char buffer[64];
    size_t i;
    for (i = 0; s[i] && i < sizeof buffer - 1; i++) buffer[i] = (char)(s[i] >= 'a' && s[i] <= 'z' ? s[i] - 32 : s[i]);
    buffer[i] = 0;
    return buffer;
}

/* A fixed field in, the same field out with its first byte replaced. */
void tr_field(char *in, char *out) {
    memcpy(out, in, 8);
    out[0] = '*';
}

void *tr_address(void *p) { return p; }

/* Two code-list inputs: each must arrive as its own text. */
char *tr_join(char *a, char *b) {
    static char buffer[128];
    strncpy(buffer, a, 60);
    buffer[60] = 0;
    strcat(buffer, "+");
    strncat(buffer, b, 60);
    return buffer;
}

QV_term_ref tr_pair(QV_term_ref t) {
    QV_term_ref r = QV_new_term_ref();
    QV_build_compound(r, QV_intern_text("pair"), 2, t, t);
    return r;
}

void tr_outputs(long *i, double *d, unsigned long *a, char **s, char **codes, QV_term_ref t) {
    *i = 1L << 40;
    *d = 2.5;
    *a = QV_intern_text("out");
    *s = "text";
    *codes = "abc";
    QV_set_integer(t, -7);
}

/* Leaves its output alone: the stub gives 0, never garbage. */
void tr_unset(long *out) { (void)out; }
/* Leaves a text output alone: the stub fails cleanly. */
void tr_unset_text(char **out) { (void)out; }

/* ---- Nested queries ---------------------------------------------------- */

/* All solutions of member(X, List), collected in C. */
void tr_all_members(QV_term_ref list, QV_term_ref out) {
    struct definition *member = QV_lookup_pred_text("member", 2, "user");
    QV_term_ref x = QV_new_term_refs(3);
    QV_term_ref acc = x + 1, cell = x + 2;
    long values[64];
    int n = 0, i;
    QV_query q;
    QV_set_fresh_var(x);
    q = QV_goal_open(member, x, list);
    while (n < 64 && QV_goal_next(q) > 0) QV_read_integer(x, &values[n++]);
    QV_goal_close(q);
    QV_set_atom(acc, QV_intern_text("[]"));
    for (i = n - 1; i >= 0; i--) {
        QV_set_integer(cell, values[i]);
        QV_build_list(acc, cell, acc);
    }
    QV_unify(out, acc);
}

/* Cut after the second solution: its binding stays. */
void tr_second_member(QV_term_ref list, QV_term_ref x) {
    struct definition *member = QV_lookup_pred_text("member", 2, "user");
    QV_query q = QV_goal_open(member, x, list);
    QV_goal_next(q);
    QV_goal_next(q);
    QV_goal_cut(q);
}

/* Close after the first solution: its binding is undone. */
void tr_first_closed(QV_term_ref list, QV_term_ref x) {
    struct definition *member = QV_lookup_pred_text("member", 2, "user");
    QV_query q = QV_goal_open(member, x, list);
    QV_goal_next(q);
    QV_goal_close(q);
}

/* Next on an outer query while an inner one is open is refused. */
long tr_outer_refused(QV_term_ref list) {
    struct definition *member = QV_lookup_pred_text("member", 2, "user");
    QV_term_ref x = QV_new_term_refs(2);
    QV_query outer = QV_goal_open(member, x, list), inner;
    long r;
    QV_goal_next(outer);
    inner = QV_goal_open(member, x + 1, list);
    QV_goal_next(inner);
    r = QV_goal_next(outer) == -1 && QV_last_error() == 6;
    r = r && QV_goal_next(12345) == -1;
    QV_goal_close(inner);
    QV_goal_close(outer);
    return r;
}

/* Prolog -> C -> Prolog -> C: down(N) calls tr_down(N - 1) again. */
long tr_down(long n) {
    struct definition *down = QV_lookup_pred_text("down", 2, "user");
    QV_term_ref r = QV_new_term_refs(2);
    long result = 0;
    if (n <= 0) return 0;
    QV_set_integer(r, n);
    QV_set_fresh_var(r + 1);
    if (QV_run_once(down, r, r + 1) > 0) QV_read_integer(r + 1, &result);
    return result + n;
}

/* An exception from Prolog taken in C with its ball. */
void tr_take(QV_term_ref ball) {
    struct definition *thrower = QV_lookup_pred_text("thrower", 0, "user");
    QV_term_ref got = QV_new_term_ref();
    if (QV_run_once(thrower) == -1 && QV_last_error() == 10 && QV_take_exception(got)) QV_unify(ball, got);
}

/* QV_throw_ref through a stub. */
void tr_throw(QV_term_ref ball) { QV_throw_ref(ball); }

/* Three hundred references survive a collection. */
long tr_refs(void) {
    struct definition *gc = QV_lookup_pred_text("garbage_collect", 0, "user");
    QV_term_ref first = QV_new_term_refs(300);
    long i, v, good = 0;
    for (i = 0; i < 300; i++) {
        QV_term_ref t = QV_new_term_ref();
        QV_set_integer(t, i * 1000003L);
        QV_build_list(first + i, t, t);
    }
    QV_run_once(gc);
    for (i = 0; i < 300; i++) {
        QV_term_ref h = QV_new_term_refs(2);
        if (QV_read_list_cell(first + i, h, h + 1) && QV_read_integer(h, &v) && v == i * 1000003L) good++;
    }
    return good;
}

/* The checks on references: dead ones refused, the count never raised. */
long tr_ref_checks(void) {
    QV_term_ref mark = QV_new_term_refs(0);
    long r = QV_set_integer(mark + 5, 1) == 0 && QV_last_error() == 11;
    r = r && QV_reset_term_refs(mark + 100) == mark;
    r = r && QV_reset_term_refs(0) == mark;
    r = r && QV_set_skeleton(QV_new_term_ref(), QV_intern_text("f"), 256) == 0 && QV_last_error() == 12;
    r = r && strcmp(QV_error_text(99), "") == 0 && strcmp(QV_error_text(6), "No or invalid query given") == 0;
    r = r && QV_goal_open_array(0, 0) == 0 && QV_last_error() == 2;
    r = r && QV_set_address(mark, &r) == 0;
    QV_reset_term_refs(mark);
    return r;
}

/* ---- Events -------------------------------------------------------------- */

static int event_runs = 0;
static int count_event(void *argument) {
    event_runs += (int)(long)argument;
    return 1;
}
long tr_queue(long n) {
    long i, accepted = 0;
    for (i = 0; i < n; i++) accepted += QV_queue_event(count_event, (void *)1L);
    return accepted;
}
long tr_event_runs(void) { return event_runs; }

/* ---- A predicate without glue, defined by init ----------------------------- */

static int raw_throw(struct glue_worker *w) {
    QV_term_ref r = QV_new_term_ref();
    w->fli_data->fli_stack_start[r] = w->fli_data->term[0];
    QV_throw_ref(r);
    return 1; /* success, but the exception must still fire now */
}

void tr_init(int value) {
    struct module_record *user = lookup_module(QV_intern_text("user"), 1);
    (void)value;
    define_foreign_predicate("raw_throw", 1, user, 1, raw_throw);
}

/* Unloading while a call into the resource runs is refused. */
QV_term_ref tr_unload_inside(void) {
    struct definition *try_unload = QV_lookup_pred_text("try_unload", 1, "user");
    QV_term_ref r = QV_new_term_ref();
    QV_set_fresh_var(r);
    QV_run_once(try_unload, r);
    return r;
}

/* The engine's own predicates cannot be replaced from C. */
long tr_replace_builtin(void) {
    struct module_record *prolog = lookup_module(QV_intern_text("prolog"), 1);
    return define_foreign_predicate("atom_length", 2, prolog, 1, raw_throw);
}
