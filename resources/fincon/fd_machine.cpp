// The machine's run of one propagator and its agenda loop.
#include "fd_machine.h"

#include "fd_builtins.h"
#include "fd_indexicals.h"
#include "fd_opcodes.h"
#include "fd_wake.h"

namespace {

// Argument registers shared by the agenda loop and the calls it makes. TELL_LIVE is one past
// X_END, so a heap reservation made in mid-run covers the propagator, the agenda, and the status
// and end words kept in registers 9 and 10.
constexpr unsigned X_PROP = 0, X_REST = 1, X_AGENDA = 2, X_STATUS = 9, X_END = 10;
constexpr unsigned TELL_LIVE = 11;

// RUN_DONE covers a propagator that was entailed, one that was suspended and one that gave up for
// lack of a value. RUN_FAILED makes the whole evaluation return 0.
enum outcome { RUN_DONE, RUN_FAILED };

// The working state of one run, filled by run() and read by the agenda loop afterwards: fired,
// woken and exclusion are the run's result for waking, the rest serves the code being run.
struct run_state {
    worker* w;
    const indexical_record* record;
    const fd_word* code;
    fd_word args, mutables;
    // Two words below the stack's bottom, so that the top and the word
    // under it can be named before every instruction.
    fd_word stack_space[FD_STACK_DEPTH + 4];
    // Points two words into stack_space. depth counts the words in use, so the top is stack[depth
    // - 1].
    fd_word* stack;
    unsigned depth;
    // A local slot reads 0 until the code writes it; the bits say which
    // slots were written, so a run starts without clearing them all.
    fd_word locals[FD_LOCAL_SLOTS];
    uint64_t locals_written[FD_LOCAL_SLOTS / 64];
    // True until variable_dom reads a domain with two different bounds. decide() takes a run that
    // ends with it still true as final.
    bool all_fixed;
    // What End is bound to when the propagator is finished: 1 for a tell, set by ask() from the
    // record's kind otherwise.
    fd_word entailment;
    // The End variable of a propagator that need not wake itself, or FD_NIL when nothing is
    // excluded from waking.
    fd_word exclusion;
    // Event bits of the last domain update, 0 when the run changed nothing. The agenda loop
    // schedules only when it is nonzero.
    int fired;
    fd_word woken;  // the lists mutable of the variable narrowed
};

// Reads through the register rather than a saved word, so it can be used after a heap reservation.
// Arguments count from 1: 2 is Args, 5 Bool, 7 Attribute.
fd_word prop_arg(worker* w, unsigned i) { return fd_arg(w->x[X_PROP], i); }

// Slot 70, for instance, is written when bit 6 of word 1 is set. The slot number is not checked
// against FD_LOCAL_SLOTS, so the code must keep within it.
fd_word local(const run_state& s, unsigned n) {
    return s.locals_written[n / 64] >> (n % 64) & 1 ? s.locals[n] : fd_small(0);
}
void set_local(run_state& s, unsigned n, fd_word v) {
    s.locals[n] = v;
    s.locals_written[n / 64] |= uint64_t(1) << (n % 64);
}

// FD_INF and FD_SUP are not small integers, so this one test tells a number from an infinite
// bound. fd_value may be taken only of a word that passes it.
bool finite(fd_word v) { return fd_is_small(v); }
// The set of a single number. An infinite bound is no element, so it gives the empty set.
fd_word one_value(fd_word v) { return finite(v) ? fd_interval(v, v) : FD_NIL; }

// Every domain the code reads comes through here, which is how all_fixed is kept right: a new way
// of reading a domain must do the same. A quiet read leaves the flag alone, so the variable read
// does not keep the propagator from being entailed. n counts from 0, term arguments from 1.
[[gnu::always_inline]] inline fd_word variable_dom(run_state& s, unsigned n, bool quiet = false) {
    fd_word dom = fd_arg(fd_arg(s.mutables, n + 1), 1);
    if (!quiet && fd_dom_min(dom) != fd_dom_max(dom)) s.all_fixed = false;
    return dom;
}

// An argument's value, or 0 when it is none.
fd_word argument_value(run_state& s, unsigned n) {
    // Callers test the result with a plain ! and give up on it, which suspends the propagator
    // instead of failing it.
    fd_word v = fd_arg(s.args, n + 1);
    return fd_is_domain_value(v) ? v : FD_NO_VALUE;
}

// Hooks the propagator onto the variables it depends on. Space for all dependencies is reserved
// once before the loop: 3 of them ask for 294 * 3 + 128 = 1010.
void suspend_indexical(worker* w, const indexical_record* r) {
    fd_reserve_heap(w, 294 * r->dependency_count + 128, TELL_LIVE);
    const fd_word* deps = r->dependencies ? static_cast<const fd_word*>(QV_space_ptr(w->space_base, r->dependencies))
                                          : nullptr;
    // A dependency word can be marked as not meant for kinds 0 and 1, or not meant for kinds 2 and
    // 3. The record's own kind picks which mark makes the loop skip it.
    uint32_t excluded = r->flags & FD_FLAG_KINDS_01 ? FD_DEP_NOT_KINDS_01 : FD_DEP_NOT_KINDS_23;
    for (uint32_t i = 0; i < r->dependency_count; i++) {
        if (deps[i] & excluded) continue;
        // Bits 8 to 10 name the events to wait for and bits 0 to 7 the argument, counted from 0. A
        // word 0x302 waits for event set 3 on argument 2, which is fd_arg number 3.
        unsigned events = (deps[i] >> 8) & 7;
        if (!events) continue;
        fd_word args = prop_arg(w, 2);
        fd_word v = fd_arg(args, (deps[i] & 0xff) + 1);
        // An argument that is no longer a variable cannot change again, so there is nothing to
        // wait for on it.
        if (fd_is_ref(v)) fd_suspend(w, v, fd_event_functors[events], w->x[X_PROP]);
    }
}

// Not entailed: suspended (status 2), on its dependencies the first time.
void suspend(run_state& s) {
    worker* w = s.w;
    fd_word status = w->x[X_STATUS];
    // The old status must be read before the update overwrites it. On a first run 0 becomes 2 and
    // the suspensions are made; a later run finds 2 and makes none, as a second set would wake the
    // propagator twice for one event.
    int old = fd_value(fd_arg(status, 1));
    fd_update_mutable(w, fd_small(2), status);
    if (old == 0 || old == 1) suspend_indexical(w, s.record);
}

void entail(run_state& s, fd_word value) {
    fd_stats[FD_STAT_ENTAILMENTS]++;
    worker* w = s.w;
    // Binding End is what retires a propagator: the agenda loop runs only those whose End is still
    // a variable, so copies left in queues or suspensions are passed over.
    fd_word end = fd_deref(w->x[X_END]);
    if (QV_is_global_ref(end)) fd_bind_global(w, end, value);
    else unify_terms(end, value);
}

// With every variable read already fixed, another run would find the same, so the propagator is
// finished. Otherwise it must wait for its variables to change.
outcome decide(run_state& s) {
    if (s.all_fixed) entail(s, s.entailment);
    else suspend(s);
    return RUN_DONE;
}

outcome fail(run_state&) {
    fd_stats[FD_STAT_FAILURES]++;
    return RUN_FAILED;
}

// The attribute is the seventh argument of the propagator. The variable itself is found from the
// low 8 bits of the record's flags, which count arguments from 0.
fd_word target_attribute(run_state& s) { return prop_arg(s.w, 7); }
fd_word target_variable(run_state& s) { return fd_arg(s.args, (s.record->flags & 0xff) + 1); }

// A lower bound of sup or an upper bound of inf holds no number. Two finite bounds are empty only
// when crossed: 5..3 is, 4..4 is not.
bool empty_interval(fd_word lo, fd_word hi) {
    return lo == FD_SUP || hi == FD_INF || (finite(lo) && finite(hi) && fd_value(lo) > fd_value(hi));
}

// After a tell's domain update: its events kept for waking, and the end
// variable excluded from them when the propagator is at its own
// fixpoint (for bounds told, when the target's new bounds are them).
[[gnu::always_inline]] inline outcome told(run_state& s, int fired, fd_word flag, bool bounds, fd_word lo, fd_word hi) {
    // A prune reports a negative number for an emptied domain, 0 for no change and event bits
    // otherwise.
    if (fired < 0) return fail(s);
    s.fired = fired;
    if (!fired) return decide(s);
    fd_word attr = target_attribute(s);
    s.woken = fd_lists_mutable(attr);
    // With all_fixed set, decide() binds End below and the propagator cannot run again, so an
    // exclusion matters only for one that stays.
    if (!s.all_fixed && flag) {
        bool at_fixpoint = true;
        if (bounds) {
            fd_word now = fd_attr_dom(attr);
            // A bound told into a hole lands further in. Telling 3..8 to {1..2, 5..9} leaves
            // {5..8}: the new minimum 5 is not the 3 that was told, so the propagator stays
            // wakeable by its own change.
            if ((fired & (FD_EVENT_MIN | FD_EVENT_MINMAX)) && fd_dom_min(now) != lo) at_fixpoint = false;
            if ((fired & (FD_EVENT_MAX | FD_EVENT_MINMAX)) && fd_dom_max(now) != hi) at_fixpoint = false;
        }
        if (at_fixpoint) s.exclusion = fd_deref(s.w->x[X_END]);
    }
    return decide(s);
}

// Tell target \= value, the commonest tell: x \= y + c once y is fixed.
outcome tell_not_value(run_state& s, fd_word value, fd_word flag) {
    fd_word attr = target_attribute(s);
    fd_word dom = fd_attr_dom(attr);
    // A fixed target needs no pruning: at 5, telling it not 7 holds and telling it not 5 fails.
    if (fd_dom_min(dom) == fd_dom_max(dom)) return fd_dom_min(dom) != value ? decide(s) : fail(s);
    int fired = fd_prune_remove_value(s.w, attr, dom, target_variable(s), value, TELL_LIVE);
    return told(s, fired, flag, false, 0, 0);
}

// Takes its operands off the stack, turns a set of one interval into plain bounds, settles a fixed
// target by a test, and otherwise picks the narrowest prune that does the job. The events go
// through told(), which decides or suspends.
outcome tell(run_state& s, unsigned op, fd_word flag) {
    worker* w = s.w;
    if (op == OP_TELL_NOT_VALUE) return tell_not_value(s, s.stack[--s.depth], flag);
    // The infinite defaults let the one-sided tells set only their own bound and share the
    // interval path.
    fd_word lo = FD_INF, hi = FD_SUP, value = 0, set = FD_NIL;
    bool interval = false;
    switch (op) {
    case OP_TELL_UP_TO: hi = s.stack[--s.depth]; interval = true; break;
    case OP_TELL_FROM: lo = s.stack[--s.depth]; interval = true; break;
    case OP_TELL_RANGE:
        // The upper bound was pushed last, so it comes off first.
        hi = s.stack[--s.depth];
        lo = s.stack[--s.depth];
        interval = true;
        break;
    case OP_TELL_VALUE: value = s.stack[--s.depth]; break;
    default: set = s.stack[--s.depth]; break;
    }
    // Compared with FD_NIL first because only a nonempty set has a rest to look at.
    if (op == OP_TELL_IN && set != FD_NIL && fd_set_rest(set) == FD_NIL) {
        fd_word cell = fd_set_interval(set);
        lo = fd_interval_min(cell), hi = fd_interval_max(cell);
        interval = true;
    }
    if (interval && empty_interval(lo, hi)) return fail(s);
    // Nothing lies in the empty set, so telling the target into it fails, while removing it takes
    // nothing away.
    if (op == OP_TELL_IN && set == FD_NIL) return fail(s);
    if (op == OP_TELL_NOT_IN && set == FD_NIL) return decide(s);

    fd_word attr = target_attribute(s);
    fd_word dom = fd_attr_dom(attr);
    if (fd_dom_min(dom) == fd_dom_max(dom)) {
        fd_word v = fd_dom_min(dom);
        bool holds;
        // fd_compare_interval gives 0 for a value inside the bounds, which may be infinite.
        if (interval) holds = fd_compare_interval(v, lo, hi) == 0;
        else if (op == OP_TELL_VALUE) holds = v == value;
        else if (op == OP_TELL_NOT_IN) holds = !fd_set_contains(v, set);
        else holds = fd_set_contains(v, set);
        return holds ? decide(s) : fail(s);
    }
    fd_word var = target_variable(s);
    int fired;
    bool bounds = false;
    if (interval) {
        // Equal bounds are one finite number here, since inf..inf and sup..sup were rejected as
        // empty above. The target becomes that value and told() has no bounds to compare.
        if (lo == hi) {
            fired = fd_prune_value_in(w, attr, var, lo);
        } else {
            fired = fd_prune_intersect_interval(w, attr, var, lo, hi, TELL_LIVE);
            // Makes told() check whether the target ended exactly at lo and hi.
            bounds = true;
        }
    } else if (op == OP_TELL_VALUE) {
        fired = fd_prune_value_in(w, attr, var, value);
    } else if (fd_set_rest(set) != FD_NIL) {
        fired = op == OP_TELL_NOT_IN ? fd_prune_subtract_set(w, attr, var, set, TELL_LIVE)
                                     : fd_prune_intersect_set(w, attr, var, set, TELL_LIVE);
    } else {
        // Only a removal gets here: a single interval told as membership was turned into bounds
        // earlier. One value and a wider interval have separate prunes.
        fd_word cell = fd_set_interval(set);
        fd_word a = fd_interval_min(cell), b = fd_interval_max(cell);
        fired = a == b ? fd_prune_remove_value(w, attr, var, a, TELL_LIVE)
                       : fd_prune_subtract_interval(w, attr, var, a, b, TELL_LIVE);
    }
    return told(s, fired, flag, bounds, lo, hi);
}

// Entailed with the entailment value: End takes it, and the reification
// variable is narrowed to it (within its domain), its own suspensions
// then woken.
outcome entailed(run_state& s) {
    worker* w = s.w;
    entail(s, s.entailment);
    fd_reserve_heap(w, 512, TELL_LIVE);
    fd_word b = prop_arg(w, 5);
    // A Bool that is already bound has no domain to narrow and no suspensions to wake, so binding
    // End was all there was to do.
    if (!fd_is_ref(b)) return RUN_DONE;
    fd_word attr = fd_get_attribute(w, b, FD_INF, FD_SUP, FD_SUP);
    fd_word lists = fd_lists_mutable(attr);
    int fired = fd_prune_value_in(w, attr, b, s.entailment);
    // The reification variable's domain does not hold the entailment value, so the constraint as a
    // whole fails.
    if (fired < 0) return fail(s);
    s.fired = fired;
    s.woken = lists;
    return RUN_DONE;
}

// The relation of a domain to lo..hi: from its bounds where they decide.
int domain_interval_relation(fd_word dom, fd_word lo, fd_word hi) {
    int64_t min = fd_wide(fd_dom_min(dom)), max = fd_wide(fd_dom_max(dom));
    // The bounds are compared as 64-bit numbers, so infinite ends need no cases of their own.
    if (max < fd_wide(lo) || min > fd_wide(hi)) return FD_DISJOINT;
    if (fd_wide(lo) <= min && max <= fd_wide(hi)) return FD_WITHIN;
    fd_word set = fd_dom_set(dom);
    // A domain without holes that is neither apart from lo..hi nor inside it must overlap it. With
    // holes that is not certain: {1..3, 7..9} against 4..6 passes both bound tests yet is
    // disjoint.
    if (fd_set_rest(set) == FD_NIL) return FD_OVERLAP;
    // One value within the bounds of a domain of several: in it or not.
    if (lo == hi && fd_is_small(lo)) return fd_set_contains(lo, set) ? FD_OVERLAP : FD_DISJOINT;
    return fd_set_interval_relation(set, lo, hi);
}

// Tests the target's domain against the operand and never narrows the target itself. The verdict
// is final when entailed; when disentailed it is final only once all_fixed holds.
outcome ask(run_state& s, unsigned op) {
    s.entailment = fd_small(s.record->flags & FD_FLAG_KIND_BIT ? 1 : 0);
    // Not-value shares the test for value below, so its answer is turned round here. For a kind
    // whose bit is set, a target fixed at 5 and asked to differ from 5 gets verdict 1 and
    // entailment 0.
    if (op == OP_ASK_NOT_VALUE) s.entailment = fd_small(fd_value(s.entailment) ^ 1);
    int verdict = 0;  // 1 entailed, -1 disentailed, 0 neither
    if (op == OP_ASK_TRUE) {
        verdict = 1;
    } else {
        fd_word lo = FD_INF, hi = FD_SUP, value = 0, set = FD_NIL;
        if (op == OP_ASK_UP_TO) hi = s.stack[--s.depth];
        else if (op == OP_ASK_FROM) lo = s.stack[--s.depth];
        else if (op == OP_ASK_RANGE) hi = s.stack[--s.depth], lo = s.stack[--s.depth];
        else if (op == OP_ASK_NOT_VALUE || op == OP_ASK_VALUE) value = s.stack[--s.depth];
        else set = s.stack[--s.depth];
        fd_word dom = fd_attr_dom(target_attribute(s));
        bool fixed = fd_dom_min(dom) == fd_dom_max(dom);
        // v is the target's value only when fixed is true; otherwise it is merely its lower bound.
        fd_word v = fd_dom_min(dom), current = fd_dom_set(dom);
        switch (op) {
        case OP_ASK_UP_TO:
        case OP_ASK_FROM:
        case OP_ASK_RANGE:
            if (empty_interval(lo, hi)) verdict = -1;
            else if (fixed) verdict = fd_compare_interval(v, lo, hi) == 0 ? 1 : -1;
            else {
                int rel = domain_interval_relation(dom, lo, hi);
                verdict = rel == FD_WITHIN ? 1 : rel == FD_DISJOINT ? -1 : 0;
            }
            break;
        // A target of several values that still include this one is undecided. Once the value has
        // left the domain they can never be equal, which is disentailment.
        case OP_ASK_NOT_VALUE:
        case OP_ASK_VALUE:
            if (fixed) verdict = v == value ? 1 : -1;
            else verdict = fd_is_small(value) && fd_set_contains(value, current) ? 0 : -1;
            break;
        case OP_ASK_NOT_IN:
        case OP_ASK_IN: {
            int in;  // 1 within, -1 disjoint, 0 both
            if (set == FD_NIL) in = -1;
            else if (fixed) in = fd_set_contains(v, set) ? 1 : -1;
            else {
                int rel;
                // A set of one interval can often be settled from the domain's bounds, without
                // walking both sets.
                if (fd_set_rest(set) == FD_NIL) {
                    fd_word cell = fd_set_interval(set);
                    rel = domain_interval_relation(dom, fd_interval_min(cell), fd_interval_max(cell));
                } else {
                    rel = fd_set_relation(current, set);
                }
                in = rel == FD_WITHIN ? 1 : rel == FD_DISJOINT ? -1 : 0;
            }
            // For the complement the roles swap: a domain wholly within the set refutes the ask,
            // and one disjoint from it proves it.
            verdict = op == OP_ASK_IN ? in : -in;
            break;
        }
        }
    }
    if (verdict > 0) return entailed(s);
    // While a variable that was read can still change, the operand may change with it, so a
    // refusal is not yet final and the propagator waits. Once all are fixed the opposite value is
    // the answer: a kind that gives 1 when the ask holds gives 0 here.
    if (verdict < 0) {
        s.entailment = fd_small(fd_value(s.entailment) ^ 1);
        if (s.all_fixed) return entailed(s);
    }
    suspend(s);
    return RUN_DONE;
}

// Value arithmetic of 19, 20 and 24; 0 to give up.
[[gnu::always_inline]] inline fd_word add(fd_word a, fd_word b) {
    // inf plus sup has no meaning and is the one pair refused; two equal infinities, or an
    // infinity and a number, go on to the library.
    if (finite(a) || finite(b) || a == b) return fd_value_add(a, b);
    return FD_NO_VALUE;
}
[[gnu::always_inline]] inline fd_word subtract(fd_word a, fd_word b) {
    // The mirror of add(): here it is two equal infinities that cancel to nothing definite.
    if (!finite(a) && a == b) return FD_NO_VALUE;
    return fd_value_sub(a, b);
}
fd_word remainder(fd_word a, fd_word b) {
    // A number is left unchanged by an infinite divisor. Otherwise the result takes the sign of
    // the dividend, as % does in C++: -7 and 3 give -1.
    if (!finite(a) || b == fd_small(0)) return FD_NO_VALUE;
    if (!finite(b)) return a;
    return fd_small(fd_value(a) % fd_value(b));
}

// The number an operation on argument or variable N names at code[pc]:
// the short forms base+1 .. base+3 for 0..2, else base with N after it.
// Moves pc past it; false when the operation is neither.
bool numbered(const fd_word* code, uint32_t length, uint32_t& pc, unsigned base, unsigned& n) {
    // pc is left untouched on every false return, so a caller can try another base at the same
    // place.
    if (pc >= length) return false;
    fd_word op = code[pc];
    if (op > base && op <= base + 3) {
        n = op - base - 1, pc += 1;
        return true;
    }
    // The long form needs its number inside the code, hence the check one word further.
    if (op != base || pc + 1 >= length) return false;
    n = code[pc + 1], pc += 2;
    return true;
}

bool is_op(const fd_word* code, uint32_t length, uint32_t pc, unsigned op) { return pc < length && code[pc] == op; }

// A small constant (push C) or an argument at code[pc]; moves pc past it.
bool constant_or_arg(const fd_word* code, uint32_t length, uint32_t& pc) {
    if (is_op(code, length, pc, OP_PUSH)) {
        if (pc + 1 >= length || !fd_is_small(code[pc + 1])) return false;
        pc += 2;
        return true;
    }
    unsigned n;
    return numbered(code, length, pc, OP_ARG, n);
}

// A constant or an argument, then the shift of a set by it; pc is left at
// the shift.
bool shifted_by_operand(const fd_word* code, uint32_t length, uint32_t& pc) {
    return constant_or_arg(code, length, pc) &&
           (is_op(code, length, pc, OP_SHIFT_UP) || is_op(code, length, pc, OP_SHIFT_DOWN));
}

// A bound term at code[pc]: the Min or Max of a variable, then constants
// or arguments added or subtracted, multiplications and divisions.
bool bound_term_at(const fd_word* code, uint32_t length, uint32_t& pc) {
    unsigned n;
    if (!numbered(code, length, pc, OP_MIN, n) && !numbered(code, length, pc, OP_MAX, n)) return false;
    for (;;) {
        // The end of the code, or any instruction that cannot extend the term, closes it with pc
        // left there. The caller checks what follows.
        if (pc >= length) return true;
        fd_word op = code[pc];
        if (op == OP_MUL_C || op == OP_DIV_FLOOR_C || op == OP_DIV_CEIL_C) {
            if (pc + 1 >= length || !fd_is_small(code[pc + 1])) return false;
            pc += 2;
        } else if (op == OP_MUL_ARG || op == OP_DIV_FLOOR_ARG || op == OP_DIV_CEIL_ARG) {
            if (pc + 1 >= length) return false;
            pc += 2;
        } else if (op == OP_PUSH || (op >= OP_ARG && op <= OP_ARG_2)) {
            // Looks ahead on a copy: a constant belongs to the term only if an addition or
            // subtraction follows. Otherwise pc stays in front of the push.
            uint32_t at = pc;
            if (!constant_or_arg(code, length, at)) return false;
            if (!is_op(code, length, at, OP_ADD) && !is_op(code, length, at, OP_SUB)) return true;
            pc = at + 1;
        } else {
            return true;
        }
    }
}

}  // namespace

// Recognises the instruction sequences that run_shape can carry out without dispatching. run_shape
// checks no lengths, so each one it relies on is checked here, and the two must be changed
// together. Anything unmatched is FD_SHAPE_NONE and goes through the dispatch loop.
uint32_t fd_code_shape(const fd_word* code, uint32_t length) {
    uint32_t pc = 0;
    unsigned y, y2;
    // X in \(val(Y) + C) and X in \(val(Y) - C)
    if (numbered(code, length, pc, OP_MIN, y) && numbered(code, length, pc, OP_MAX, y2) && y == y2 &&
        is_op(code, length, pc, OP_IF_SAME)) {
        pc++;
        if (!shifted_by_operand(code, length, pc)) return FD_SHAPE_NONE;
        // pc stands at the shift, so the final instruction is one further. An ask takes no
        // immediate, while a tell also needs its flag word at pc + 2 to lie within the code.
        if (is_op(code, length, pc + 1, OP_ASK_IN) || is_op(code, length, pc + 1, OP_ASK_NOT_IN)) return FD_SHAPE_MOVED;
        return is_op(code, length, pc + 1, OP_TELL_NOT_IN) && pc + 2 < length ? FD_SHAPE_MOVED : FD_SHAPE_NONE;
    }
    // X in dom(Y) + C and X in dom(Y) - C, told or asked, and the ask of
    // its complement.
    pc = 0;
    if (numbered(code, length, pc, OP_SET, y)) {
        if (!shifted_by_operand(code, length, pc)) return FD_SHAPE_NONE;
        if (is_op(code, length, pc + 1, OP_ASK_IN) || is_op(code, length, pc + 1, OP_ASK_NOT_IN)) return FD_SHAPE_SHIFTED;
        return is_op(code, length, pc + 1, OP_TELL_IN) && pc + 2 < length ? FD_SHAPE_SHIFTED : FD_SHAPE_NONE;
    }
    // Bounds: X in inf..T, T..sup or T1..T2, told or asked.
    pc = 0;
    // For example MIN_0, PUSH 3, ADD, TELL_UP_TO, flag: the minimum moves pc to 1 and the addition
    // to 4, where the tell stands with its flag at 5, inside the length of 6.
    if (!bound_term_at(code, length, pc)) return FD_SHAPE_NONE;
    if (is_op(code, length, pc, OP_TELL_UP_TO) || is_op(code, length, pc, OP_TELL_FROM))
        return pc + 1 < length ? FD_SHAPE_BOUND : FD_SHAPE_NONE;
    if (is_op(code, length, pc, OP_ASK_UP_TO) || is_op(code, length, pc, OP_ASK_FROM)) return FD_SHAPE_BOUND;
    // No one-sided instruction followed the first term, so only a range is left, whose upper bound
    // must be a second term.
    if (!bound_term_at(code, length, pc)) return FD_SHAPE_NONE;
    if (is_op(code, length, pc, OP_TELL_RANGE)) return pc + 1 < length ? FD_SHAPE_BOUND : FD_SHAPE_NONE;
    return is_op(code, length, pc, OP_ASK_RANGE) ? FD_SHAPE_BOUND : FD_SHAPE_NONE;
}

namespace {

// The value of the bound term at pc (the shape says it is one), pc moved
// past it; 0 to give up, where the machine would.
fd_word bound_term_from(run_state& s, unsigned& pc);
[[gnu::always_inline]] inline fd_word bound_term(run_state& s, unsigned& pc_ref) {
    // pc in a register: a store through a word pointer could change it.
    unsigned pc = pc_ref;
    fd_word v = bound_term_from(s, pc);
    pc_ref = pc;
    return v;
}
[[gnu::always_inline]] inline fd_word bound_term_from(run_state& s, unsigned& pc) {
    const fd_word* c = s.code;
    fd_word op = c[pc];
    // Relies on the short forms of each instruction being numbered right after its long form.
    bool min = op >= OP_MIN && op <= OP_MIN_2;
    unsigned base = min ? OP_MIN : OP_MAX;
    unsigned n = op == base ? c[pc + 1] : op - base - 1;
    pc += op == base ? 2 : 1;
    fd_word dom = variable_dom(s, n);
    fd_word v = min ? fd_dom_min(dom) : fd_dom_max(dom);
    for (;;) {
        op = c[pc];
        fd_word k;
        switch (op) {
        case OP_MUL_C: v = fd_value_mul(v, c[pc + 1]), pc += 2; continue;
        case OP_MUL_ARG:
            k = argument_value(s, c[pc + 1]), pc += 2;
            if (!k) return FD_NO_VALUE;
            v = fd_value_mul(v, k);
            continue;
        case OP_DIV_FLOOR_C:
        case OP_DIV_CEIL_C:
        case OP_DIV_FLOOR_ARG:
        case OP_DIV_CEIL_ARG:
            // The constant divisions are numbered below the argument ones, so this comparison
            // tells where the divisor comes from.
            k = op <= OP_DIV_CEIL_C ? c[pc + 1] : argument_value(s, c[pc + 1]), pc += 2;
            if (!k) return FD_NO_VALUE;
            v = op == OP_DIV_FLOOR_C || op == OP_DIV_FLOOR_ARG ? fd_value_div_floor(v, k) : fd_value_div_ceil(v, k);
            if (v == FD_NO_VALUE) return v;
            continue;
        case OP_PUSH: k = c[pc + 1], pc += 2; break;
        case OP_ARG: k = argument_value(s, c[pc + 1]), pc += 2; break;
        case OP_ARG_0:
        case OP_ARG_1:
        case OP_ARG_2: k = argument_value(s, op - OP_ARG_0), pc += 1; break;
        // The first instruction that is not part of the term ends it, with pc left at it for
        // run_shape.
        default: return v;
        }
        if (!k) return FD_NO_VALUE;
        // The shape admits only an addition or a subtraction after an operand, so whatever is not
        // ADD is SUB.
        v = c[pc++] == OP_ADD ? add(v, k) : subtract(v, k);
        if (v == FD_NO_VALUE) return v;
    }
}

// Whether telling lo..hi leaves a domain of several values min..max as
// it is (its bounds already within).
bool bounds_kept(fd_word min, fd_word max, fd_word lo, fd_word hi) {
    // An infinite bound told changes nothing on its side; a finite one needs a finite domain bound
    // already inside it. A domain 2..8 is kept by 0..9, while inf..8 is not.
    bool low = lo == FD_INF || (fd_is_small(lo) && fd_is_small(min) && fd_value(min) >= fd_value(lo));
    bool high = hi == FD_SUP || (fd_is_small(hi) && fd_is_small(max) && fd_value(max) <= fd_value(hi));
    return low && high;
}

// The constant or argument at code[pc] that a shape moves by (0 when
// it is no value), pc moved past it.
fd_word operand(run_state& s, unsigned& pc) {
    const fd_word* c = s.code;
    fd_word op = c[pc];
    // pc moves first, so c[pc - 1] is the word after the instruction.
    if (op == OP_PUSH) return pc += 2, c[pc - 1];
    if (op == OP_ARG) return pc += 2, argument_value(s, c[pc - 1]);
    return pc += 1, argument_value(s, op - OP_ARG_0);
}

// A run of code of a known shape, as the dispatch loop would run it.
outcome run_shape(run_state& s, uint32_t shape) {
    // Must give the same result as the dispatch loop for the same code, including which variables
    // count towards all_fixed and when it gives up.
    const fd_word* c = s.code;
    unsigned pc = 0;
    if (shape == FD_SHAPE_MOVED || shape == FD_SHAPE_SHIFTED) {
        fd_word op = c[0];
        unsigned base = shape == FD_SHAPE_MOVED ? OP_MIN : OP_SET;
        unsigned y = op == base ? c[1] : op - base - 1;
        pc = op == base ? 2 : 1;
        // With short forms, MIN_1 leaves pc at 1, and MAX_1 and IF_SAME bring it to 3, where the
        // operand is.
        if (shape == FD_SHAPE_MOVED) pc += (c[pc] == OP_MAX ? 2 : 1) + 1;  // Max, IF_SAME
        fd_word dom = variable_dom(s, y);
        fd_word by = operand(s, pc);
        bool up = c[pc++] == OP_SHIFT_UP;
        if (!by || !finite(by)) {
            suspend(s);
            return RUN_DONE;
        }
        int32_t n = up ? fd_value(by) : -fd_value(by);
        op = c[pc];
        if (shape == FD_SHAPE_SHIFTED) {
            s.stack[s.depth++] = fd_set_shift(fd_dom_set(dom), n);
            return op == OP_TELL_IN ? tell(s, OP_TELL_IN, c[pc + 1]) : ask(s, unsigned(op));
        }
        bool fixed = fd_dom_min(dom) == fd_dom_max(dom);
        // The sum is taken in 64 bits and then made into a bound word: Y fixed at 5 and shifted
        // down by 2 gives 3.
        fd_word moved = fixed ? fd_bound_word(fd_wide(fd_dom_min(dom)) + n) : 0;
        if (op != OP_TELL_NOT_IN) {
            s.stack[s.depth++] = fixed ? fd_interval(moved, moved) : FD_NIL;
            return ask(s, unsigned(op));
        }
        // While Y is open its value set is empty and nothing is removed. Reading Y cleared
        // all_fixed, so decide() suspends.
        if (!fixed) return decide(s);
        return tell_not_value(s, moved, c[pc + 1]);
    }
    fd_word lo = FD_INF, hi = FD_SUP;
    fd_word v = bound_term(s, pc);
    if (v == FD_NO_VALUE) {
        suspend(s);
        return RUN_DONE;
    }
    s.stack[s.depth++] = v;
    fd_word op = c[pc];
    // None of the one-sided instructions means a range, so the value just found was the lower
    // bound and a second term follows.
    if (op != OP_TELL_UP_TO && op != OP_TELL_FROM && op != OP_ASK_UP_TO && op != OP_ASK_FROM) {
        lo = v;
        v = hi = bound_term(s, pc);
        if (v == FD_NO_VALUE) {
            s.depth = 0;
            suspend(s);
            return RUN_DONE;
        }
        s.stack[s.depth++] = v;
        op = c[pc];
    } else if (op == OP_TELL_UP_TO || op == OP_ASK_UP_TO) {
        hi = v;
    } else {
        lo = v;
    }
    // The asks are numbered from OP_ASK_TRUE up, after the tells. The operands are already on the
    // stack for either.
    if (op >= OP_ASK_TRUE) return ask(s, op);
    // A target whose bounds are already within is decided at once.
    fd_word dom = fd_attr_dom(target_attribute(s));
    fd_word min = fd_dom_min(dom), max = fd_dom_max(dom);
    // A fixed target is left to tell(), which tests its value. For the others this saves the prune
    // when nothing would change.
    if (min != max && bounds_kept(min, max, lo, hi)) {
        s.depth = 0;
        return decide(s);
    }
    return tell(s, op, c[pc + 1]);
}

// Words of each instruction, its immediates included, from the table.
struct instruction_lengths {
    uint8_t words[OP_COUNT];
    instruction_lengths() {
        for (unsigned op = 0; op < OP_COUNT; op++)
            words[op] = uint8_t(1 + (fd_instructions[op].imm[0] != IMM_NONE) + (fd_instructions[op].imm[1] != IMM_NONE));
    }
};

// Made when the resource loads, so that a run reads it without a check.
const instruction_lengths lengths;

// Sets up the state from the propagator, then either runs a known shape or interprets the code
// until a tell, an ask, the end or a give-up finishes it.
outcome run(worker* w, run_state& s, const indexical_record* record) {
    // ix(Record, Args, Status, End, Bool, Mutables, Attribute), read once.
    const fd_word* prop = fd_cells(fd_addr(w->x[X_PROP]));
    s.w = w;
    s.record = record;
    s.code = static_cast<const fd_word*>(QV_space_ptr(w->space_base, s.record->code));
    s.args = fd_deref(prop[2]);
    s.mutables = fd_deref(prop[6]);
    s.stack = s.stack_space + 2;
    s.depth = 0;
    for (uint64_t& bits : s.locals_written) bits = 0;
    s.all_fixed = true;
    s.entailment = fd_small(1);
    s.exclusion = FD_NIL;
    s.fired = 0;
    s.woken = 0;
    // Status and End go into registers so that suspend() and entail() can still reach them after
    // heap has been reserved.
    w->x[X_STATUS] = fd_deref(prop[3]);
    w->x[X_END] = fd_deref(prop[4]);
    w->eval_context = 0;
    fd_stats[FD_STAT_RUNS]++;
    if (uint32_t shape = record->flags >> FD_FLAG_SHAPE_SHIFT) return run_shape(s, shape);
    unsigned pc = 0;
    // Used when an operand has no usable value yet. The propagator is suspended, not failed, and
    // runs again when a dependency changes.
    auto give_up = [&]() {
        s.depth = 0;
        suspend(s);
        return RUN_DONE;
    };
    auto push = [&](fd_word v) { s.stack[s.depth++] = v; };
    // Jump targets in linked code are addresses of 4-byte words: one 40 bytes past the start is pc
    // 10.
    auto pc_of = [&](fd_word address) { return unsigned((address - s.record->code) / 4); };
    for (;;) {
        unsigned op = s.code[pc];
        // T and S are taken before the instruction changes depth. A binary instruction writes its
        // result to S and then drops one word, which leaves S as the top.
        fd_word* T = s.stack + int(s.depth) - 1;
        fd_word* S = s.stack + int(s.depth) - 2;
        fd_word imm = s.code[pc + 1], imm2 = s.code[pc + 2];
        // pc is already past the instruction when its case runs, so s.code[pc] in a case is the
        // next instruction.
        pc += lengths.words[op];
        switch (op) {
        case OP_VALUE_SET: *T = one_value(*T); break;
        case OP_PUSH_ALL: push(fd_interval(FD_INF, FD_SUP)); break;
        case OP_UP_TO: *T = *T == FD_INF ? FD_NIL : fd_interval(FD_INF, *T); break;
        case OP_FROM: *T = *T == FD_SUP ? FD_NIL : fd_interval(*T, FD_SUP); break;
        case OP_RANGE:
            *S = empty_interval(*S, *T) ? FD_NIL : fd_interval(*S, *T);
            s.depth--;
            break;
        case OP_SHIFT_UP:
        case OP_SHIFT_DOWN:
            if (!finite(*T)) return give_up();
            *S = fd_set_shift(*S, op == OP_SHIFT_UP ? fd_value(*T) : -fd_value(*T));
            s.depth--;
            break;
        case OP_SET_MOD: {
            fd_word r = fd_set_mod(*S, *T);
            if (r == FD_NO_VALUE) return give_up();
            *S = r;
            s.depth--;
            break;
        }
        // An infinite bound is no element, so excluding it leaves every number.
        case OP_NOT_VALUE: *T = finite(*T) ? fd_interval_complement(*T, *T) : fd_interval(FD_INF, FD_SUP); break;
        case OP_COMPLEMENT:
            // Telling the target into a complement removes the set itself
            // (X in \{V} is a removal of V): the complement is not built.
            if (s.code[pc] == OP_TELL_IN) return tell(s, OP_TELL_NOT_IN, s.code[pc + 1]);
            *T = fd_set_complement(*T);
            break;
        // An infinite operand drops out: two numbers give a pair, one gives a single value, none
        // gives the empty set.
        case OP_PAIR:
            *S = finite(*S) && finite(*T) ? fd_pair(*S, *T) : finite(*S) ? one_value(*S) : one_value(*T);
            s.depth--;
            break;
        // The value lies below the set here, and above it in OP_INSERT. In both an infinite value
        // adds nothing.
        case OP_INSERT_INTO:
            *S = finite(*S) ? fd_set_insert(*S, *T) : *T;
            s.depth--;
            break;
        case OP_INSERT:
            *S = finite(*T) ? fd_set_insert(*T, *S) : *S;
            s.depth--;
            break;
        case OP_UNION: *S = fd_set_union(*S, *T), s.depth--; break;
        case OP_IF_SAME:
            if (*S == *T && finite(*S)) {
                // {V} moved by the value pushed next, as X in {val(Y)+C}
                // has it: the moved set is made at once.
                unsigned p = pc, next = s.code[p];
                fd_word by = 0;
                if (next >= OP_ARG_0 && next <= OP_ARG_2) by = argument_value(s, next - OP_ARG_0), p += 1;
                else if (next == OP_ARG) by = argument_value(s, s.code[p + 1]), p += 2;
                else if (next == OP_PUSH) by = s.code[p + 1], p += 2;
                // OP_COUNT is no instruction, so a missing or infinite operand fails the test
                // below and the plain result is made.
                unsigned shift = by && finite(by) ? s.code[p] : OP_COUNT;
                if (shift == OP_SHIFT_UP || shift == OP_SHIFT_DOWN) {
                    // With 5 on the stack and 2 to shift down by, moved is 3. The operand and the
                    // shift are skipped by setting pc past them.
                    int64_t moved = fd_wide(*S) + (shift == OP_SHIFT_UP ? 1 : -1) * int64_t(fd_value(by));
                    s.depth--;
                    pc = p + 1;
                    // Told out of the target (X in \{val(Y)+C}): the value
                    // itself is removed, no set is made.
                    if (s.code[pc] == OP_TELL_NOT_IN) {
                        *S = fd_bound_word(moved);
                        return tell(s, OP_TELL_NOT_VALUE, s.code[pc + 1]);
                    }
                    *S = fd_interval(fd_bound_word(moved), fd_bound_word(moved));
                    break;
                }
            }
            *S = *S == *T ? one_value(*S) : FD_NIL, s.depth--;
            break;
        case OP_IF_IN: *S = finite(*S) && fd_set_contains(*S, *T) ? one_value(*S) : FD_NIL, s.depth--; break;
        case OP_IF_HAS: *S = finite(*T) && fd_set_contains(*T, *S) ? one_value(*T) : FD_NIL, s.depth--; break;
        case OP_INTERSECT: *S = fd_set_intersection(*S, *T), s.depth--; break;
        case OP_LOCAL: push(local(s, imm)); break;
        case OP_ADD:
        case OP_SUB:
        case OP_REM: {
            fd_word r = op == OP_ADD ? add(*S, *T) : op == OP_SUB ? subtract(*S, *T) : remainder(*S, *T);
            if (r == FD_NO_VALUE) return give_up();
            *S = r;
            s.depth--;
            break;
        }
        case OP_MUL_C: *T = fd_value_mul(*T, imm); break;
        case OP_MUL_ARG: {
            fd_word a = argument_value(s, imm);
            if (!a) return give_up();
            *T = fd_value_mul(*T, a);
            break;
        }
        case OP_DIV_FLOOR_C:
        case OP_DIV_CEIL_C:
        case OP_DIV_FLOOR_ARG:
        case OP_DIV_CEIL_ARG: {
            // As in bound_term_from, the numbering of the constant forms below the argument forms
            // decides how the immediate is read.
            fd_word divisor = op <= OP_DIV_CEIL_C ? imm : argument_value(s, imm);
            if (!divisor) return give_up();
            bool floor = op == OP_DIV_FLOOR_C || op == OP_DIV_FLOOR_ARG;
            fd_word r = floor ? fd_value_div_floor(*T, divisor) : fd_value_div_ceil(*T, divisor);
            if (r == FD_NO_VALUE) return give_up();
            *T = r;
            break;
        }
        case OP_ARG:
        case OP_ARG_0:
        case OP_ARG_1:
        case OP_ARG_2: {
            fd_word a = argument_value(s, op == OP_ARG ? imm : op - OP_ARG_0);
            if (!a) return give_up();
            push(a);
            break;
        }
        case OP_SET: push(fd_dom_set(variable_dom(s, imm))); break;
        case OP_SET_0:
        case OP_SET_1:
        case OP_SET_2: push(fd_dom_set(variable_dom(s, op - OP_SET_0))); break;
        case OP_MIN: push(fd_dom_min(variable_dom(s, imm))); break;
        case OP_MIN_0:
        case OP_MIN_1:
        case OP_MIN_2: push(fd_dom_min(variable_dom(s, op - OP_MIN_0))); break;
        case OP_MAX: push(fd_dom_max(variable_dom(s, imm))); break;
        case OP_MAX_0:
        case OP_MAX_1:
        case OP_MAX_2: push(fd_dom_max(variable_dom(s, op - OP_MAX_0))); break;
        case OP_SIZE: push(fd_dom_size(variable_dom(s, imm))); break;
        case OP_SIZE_0:
        case OP_SIZE_1:
        case OP_SIZE_2: push(fd_dom_size(variable_dom(s, op - OP_SIZE_0))); break;
        // The quiet read: this variable's domain may still be open and the propagator can be
        // entailed all the same.
        case OP_SET_1_QUIET: push(fd_dom_set(variable_dom(s, 1, true))); break;
        case OP_PUSH: push(imm); break;
        case OP_END: return decide(s);
        case OP_TELL_UP_TO:
        case OP_TELL_FROM:
        case OP_TELL_RANGE:
        case OP_TELL_NOT_VALUE:
        case OP_TELL_NOT_IN:
        case OP_TELL_VALUE:
        case OP_TELL_IN: return tell(s, op, imm);
        case OP_ASK_TRUE:
        case OP_ASK_UP_TO:
        case OP_ASK_FROM:
        case OP_ASK_RANGE:
        case OP_ASK_NOT_VALUE:
        case OP_ASK_NOT_IN:
        case OP_ASK_VALUE:
        case OP_ASK_IN: return ask(s, op);
        // Both tests consume the set. On a jump they push the result of the skipped part,
        // everything here and the empty set in OP_IF_EMPTY; otherwise the code that follows makes
        // its own.
        case OP_IF_NONEMPTY:
            s.depth--;
            if (*T != FD_NIL) push(fd_interval(FD_INF, FD_SUP)), pc = pc_of(imm);
            break;
        case OP_IF_EMPTY:
            s.depth--;
            if (*T == FD_NIL) push(FD_NIL), pc = pc_of(imm);
            break;
        // Starts a loop that joins the results of its body over each element of the set on top. An
        // empty set is its own result and the body is skipped; an infinite one cannot be walked,
        // so the run gives up.
        case OP_UNION_START: {
            unsigned after = pc_of(imm);
            if (*T == FD_NIL) {
                pc = after;
                break;
            }
            if (fd_set_is_infinite(*T)) return give_up();
            fd_word least, rest;
            fd_set_split_min(*T, &least, &rest);
            *T = FD_NIL;
            // The two words before the jump target are the immediates of the closing
            // OP_UNION_NEXT, the local slot and the body's address, so both ends of the loop use
            // the same ones.
            set_local(s, s.code[after - 2], least);
            push(rest);
            pc = pc_of(s.code[after - 1]);
            break;
        }
        // The stack holds the union so far, the elements left and the body's result. For {1, 2, 3}
        // the body runs with 1, 2 and 3 in the slot, and after the last only the union remains.
        case OP_UNION_NEXT: {
            fd_word result = *T, rest = *S;
            s.depth--;
            s.stack[s.depth - 2] = fd_set_union(s.stack[s.depth - 2], result);
            if (rest == FD_NIL) {
                s.depth--;
                break;
            }
            fd_word least, next;
            fd_set_split_min(rest, &least, &next);
            set_local(s, imm, least);
            s.stack[s.depth - 1] = next;
            pc = pc_of(imm2);
            break;
        }
        // A key without an entry gives the empty set and goes straight on at the second immediate.
        // With one, that address replaces the key as the place to return to, and the entry's value
        // is a word index, not an address.
        case OP_CASE: {
            hash_slot* slot = hash_lookup(static_cast<hash_table*>(QV_space_ptr(w->space_base, imm)), *T);
            if (!slot || slot->value == 0) {
                *T = FD_NIL;
                pc = pc_of(imm2);
            } else {
                *T = imm2;
                pc = unsigned(fd_value(slot->value));
            }
            break;
        }
        // Ends a branch entered by OP_CASE: the return address under the result is dropped, so one
        // word stands where the key was.
        case OP_RETURN: {
            fd_word result = *T, back = *S;
            s.depth -= 2;
            push(result);
            pc = pc_of(back);
            break;
        }
        case OP_FAIL: return RUN_FAILED;
        case OP_REFLECT:
            if (!finite(*T)) return give_up();
            *S = fd_set_reflect(*S, *T), s.depth--;
            break;
        case OP_PLUS: *S = fd_set_plus(*S, *T), s.depth--; break;
        case OP_MINUS: *S = fd_set_minus(*S, *T), s.depth--; break;
        case OP_IF_DIFFERENT: *S = *S != *T ? one_value(*S) : FD_NIL, s.depth--; break;
        case OP_IF_NOT_IN: *S = finite(*S) && !fd_set_contains(*S, *T) ? one_value(*S) : FD_NIL, s.depth--; break;
        case OP_DELETE: *S = finite(*T) ? fd_set_delete(*S, *T) : *S, s.depth--; break;
        case OP_SUBTRACT: *S = fd_set_subtract(*S, *T), s.depth--; break;
        default: return give_up();
        }
    }
}

}  // namespace

// Runs the propagator in register 0 and then those on the agenda, until one fails, the agenda is
// used up or the heap reaches its limit. Failure returns 0. Propagators woken on the way join the
// agenda and are run by the same loop.
int fd_evaluate_indexical(worker* w) {
    if (!w) return 1;
    fd_enter(w);
    // Cleared once for the call and looked at after each run, so arithmetic in the code only has
    // to set it.
    fd_overflow = false;
    w->x[X_PROP] = fd_deref(w->x[X_PROP]);
    for (;;) {
        fd_word prop = w->x[X_PROP];
        const indexical_record* record = nullptr;
        if (QV_is_struct(prop)) {
            const fd_word* p = fd_cells(fd_addr(prop));
            // Anything that is not an ix/7 term, has its End bound or names a record the resource
            // did not make is passed over, and the loop takes the next one.
            if (p[0] == fd_functors.ix7 && fd_is_ref(fd_deref(p[4]))) record = fd_known_record(fd_deref(p[1]));
        }
        if (record) {
            run_state s;
            if (run(w, s, record) == RUN_FAILED) return 0;
            if (fd_overflow) return fd_raise_overflow();
            if (s.fired) {
                // Propagators woken by a value go in front of the agenda, in
                // the order woken: queue 1 starts at a new variable V.
                w->x[X_STATUS] = w->x[X_REST];
                fd_word v = fd_heap_words(w, 1);
                // A cell that refers to itself is a new unbound variable. X_REST and X_END both
                // start at it, so they differ afterwards only if something was queued.
                fd_cell(v) = v;
                w->x[X_REST] = w->x[X_END] = v;
                w->x[X_PROP] = FD_NIL;
                fd_schedule_events(w, s.woken, s.fired, s.exclusion);
                if (w->x[X_REST] != w->x[X_END]) {
                    // X_REST is now the open tail of the woken propagators and X_END their head.
                    // With A and B woken and C waiting, the tail takes the old agenda and the new
                    // one reads A, B, C.
                    unify_terms(w->x[X_REST], w->x[X_AGENDA]);
                    w->x[X_AGENDA] = w->x[X_END];
                }
                w->x[X_REST] = w->x[X_STATUS];
            }
        }
        fd_word agenda = fd_deref(w->x[X_AGENDA]);
        // The heap limit is checked before the next propagator is taken off, so stopping early
        // loses none: what is left is still in X_AGENDA for the unification below.
        if (!QV_is_list(agenda) || w->h >= w->heap_limit_active) break;
        w->x[X_PROP] = fd_deref(fd_cell(fd_addr(agenda)));
        w->x[X_AGENDA] = fd_deref(fd_cell(fd_addr(agenda) + 4));
    }
    // Hands the queues back by unifying the registers in pairs. An agenda cut short by the heap
    // limit becomes the rest of queue 1.
    return unify_terms(w->x[1], w->x[2]) && unify_terms(w->x[4], w->x[3]) && unify_terms(w->x[5], w->x[6]) &&
           unify_terms(w->x[8], w->x[7]);
}
