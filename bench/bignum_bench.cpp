// Bignum speed, driven as compiled arithmetic drives it: every `X is A op B`
// is one call of the evaluable function with a heap request, after the
// scratch area has been emptied, and the result stays on the global stack.
//
//   bignum_bench fact N REPS   product 1*2*...*N by a growing accumulator
//   bignum_bench pow K REPS    1 << K, written in decimal
//   bignum_bench div N REPS    N! divided by N, N-1, ..., N/2+1 in turn,
//                              which leaves (N/2)!; N! is made untimed
//   bignum_bench mdiv N REPS   N! divided by 2^150 + I for I = 1..300 in
//                              turn, divisors of five digits; N! untimed
//   bignum_bench text N REPS   N! written in decimal; N! made untimed
//
// Prints "best SECONDS" (the least process CPU time of REPS runs) and, with
// a file name as fourth argument, writes the decimal result there so it can
// be compared with another system's.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/arith.h"
#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/number_text.h"
#include "engine/records.h"
#include "engine/space.h"
#include "engine/startup.h"
#include "frontend/console/console.h"

namespace {

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The state an engine reset leaves: empty stacks under a bottom
// choicepoint, an empty trail and an empty scratch area.
void set_up_engine() {
    if (!engine_start(&console_terminal, &builtin_natives)) {
        fprintf(stderr, "cannot reserve the engine space\n");
        exit(2);
    }
}

// Back to the bottom choicepoint's heap top, as failing into it would.
void discard_heap() {
    worker* w = engine_worker;
    w->h = w->hb = choice_ptr(w->b)->h;
}

// {words still needed after the instruction, live argument registers}
heap_request request(unsigned live) { return {{0, 0, uint16_t(live)}}; }

// fact(I, N, F0, F) :- I > N, !, F = F0.
// fact(I, N, F0, F) :- F1 is F0*I, I1 is I+1, fact(I1, N, F1, F).
// X0 holds F0 and X1 holds I, so a moving heap carries both along.
term factorial(int32_t n) {
    worker* w = engine_worker;
    heap_request req = request(2);
    w->x[0] = make_small(1);
    w->x[1] = make_small(1);
    while (small_value(w->x[1]) <= n) {
        w->eval_context = 0;
        term f = arith_mul(w->x[0], w->x[1], &req);
        if (!f) return 0;
        w->x[0] = f;
        w->eval_context = 0;
        w->x[1] = arith_add_int(w->x[1], 1, &req);
    }
    return w->x[0];
}

// Given F = N! in X0: X0 is X0 // I for I from N down to N/2 + 1.
term divided_down(int32_t n) {
    worker* w = engine_worker;
    heap_request req = request(1);
    for (int32_t i = n; i > n / 2; i--) {
        w->eval_context = 0;
        term q = arith_intdiv(w->x[0], make_small(i), &req);
        if (!q) return 0;
        w->x[0] = q;
    }
    return w->x[0];
}

// Given F = N! in X0: X0 is X0 // (2^150 + I) for I from 1 to 300, the
// divisor made from 2^150 (in X1) at each step.
term divided_by_long() {
    worker* w = engine_worker;
    heap_request req = request(2);
    w->eval_context = 0;
    w->x[1] = arith_shl_int(make_small(1), 150, &req);
    for (int32_t i = 1; i <= 300; i++) {
        w->eval_context = 0;
        term d = arith_add_int(w->x[1], i, &req);
        if (!d) return 0;
        w->eval_context = 0;
        term q = arith_intdiv(w->x[0], d, &req);
        if (!q) return 0;
        w->x[0] = q;
    }
    return w->x[0];
}

FILE* null_output() {
    static FILE* sink = fopen("/dev/null", "w");
    return sink;
}

// X is 1 << K, write(X).
term power_printed(int32_t k, char** text) {
    worker* w = engine_worker;
    heap_request req = request(0);
    w->eval_context = 0;
    term x = arith_shl_int(make_small(1), k, &req);
    if (!x) return 0;
    *text = number_to_text(x, 10);
    if (!*text) return 0;
    fputs(*text, null_output());
    fflush(null_output());
    return x;
}

// Given X in X0: write(X).
term printed(char** text) {
    *text = number_to_text(engine_worker->x[0], 10);
    if (!*text) return 0;
    fputs(*text, null_output());
    fflush(null_output());
    return engine_worker->x[0];
}

int usage() {
    fprintf(stderr, "usage: bignum_bench fact|pow|div|mdiv|text N REPS [RESULT-FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    bool fact = strcmp(argv[1], "fact") == 0;
    bool divide = strcmp(argv[1], "div") == 0;
    bool long_divide = strcmp(argv[1], "mdiv") == 0;
    bool print = strcmp(argv[1], "text") == 0;
    if (!fact && !divide && !long_divide && !print && strcmp(argv[1], "pow") != 0) return usage();
    // The cases that start from N! make it before the clock starts.
    bool from_factorial = divide || long_divide || print;
    long n = strtol(argv[2], nullptr, 10);
    long reps = strtol(argv[3], nullptr, 10);
    if (n < 1 || n > 10000000 || reps < 1) return usage();
    set_up_engine();

    double best = 1e30;
    term result = 0;
    char* text = nullptr;
    for (long r = 0; r < reps; r++) {
        discard_heap();
        if (from_factorial && !factorial(int32_t(n))) return 1;
        double start = cpu_seconds();
        result = divide        ? divided_down(int32_t(n))
                 : long_divide ? divided_by_long()
                 : print       ? printed(&text)
                 : fact        ? factorial(int32_t(n))
                               : power_printed(int32_t(n), &text);
        double spent = cpu_seconds() - start;
        if (!result) {
            fprintf(stderr, "bignum_bench: the computation failed\n");
            return 1;
        }
        if (spent < best) best = spent;
    }
    printf("best %.6f\n", best);

    if (argc > 4) {
        if (fact || divide || long_divide) text = number_to_text(result, 10);
        FILE* out = fopen(argv[4], "w");
        if (!out || !text) {
            fprintf(stderr, "bignum_bench: cannot write %s\n", argv[4]);
            return 1;
        }
        fprintf(out, "%s\n", text);
        fclose(out);
    }
    return 0;
}
