// The emulator on hand-assembled programs: append and naive reverse through
// the clause index, a long deterministic loop, cut, backtracking into
// indexed and unindexed chains, the event check, undo goals, heap-overflow
// frames, unwinding and the choicepoint built-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/clause_builtins.h"
#include "builtins/choice_builtins.h"
#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/clause_index.h"
#include "engine/dynamic_database.h"
#include "engine/code_cells.h"
#include "engine/emulator.h"
#include "engine/errors.h"
#include "engine/instructions.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/startup.h"
#include "engine/unify.h"
#include "engine/unwind.h"
#include "tests/support/engine_fixture.h"

namespace {

// Register operands are byte offsets, one four-byte cell per register. XR(2) is 192 + 8 = 200. YR
// counts from the start of an environment, whose first eight bytes hold the caller's environment
// and the return address, so YR(0) is 8 and YR(2) is 16.
constexpr uint16_t XR(unsigned n) { return uint16_t(192 + 4 * n); }
constexpr uint16_t YR(unsigned n) { return uint16_t(8 + 4 * n); }

// emit(op, halfword operands...), with 32-bit operands through w32.
struct code_builder {
    // Code is a run of halfwords, so a position given by here() must be doubled to become a byte
    // offset.
    std::vector<uint16_t> h;
    // An instruction is written as twice its number, so every opcode halfword is even.
    code_builder& op(unsigned n) { h.push_back(uint16_t(2 * n)); return *this; }
    code_builder& u(unsigned v) { h.push_back(uint16_t(v)); return *this; }
    // The low half goes first: 0x00012345 is written as 0x2345, then 0x0001. Code that patches a
    // 32-bit operand afterwards must keep this order.
    code_builder& w32(uint32_t v) { h.push_back(uint16_t(v)); h.push_back(uint16_t(v >> 16)); return *this; }
    size_t here() const { return h.size(); }
};

// The natives below append here what they were called with, and SetUp empties it. An entry is a
// dereferenced word, not a copy, so a structure recorded here still lives on the heap and changes
// with it.
std::vector<term> recorded;
int record_args(worker* w) {
    recorded.push_back(deref(w->x[0]));
    return 1;
}
int record_two(worker* w) {
    recorded.push_back(deref(w->x[0]));
    recorded.push_back(deref(w->x[1]));
    return 1;
}
// The length of a list, taken at once: backtracking undoes the bindings.
int record_length(worker* w) {
    int32_t n = 0;
    // An unbound or improper tail ends the count just as [] does, so only a proper list gives its
    // true length.
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) n++;
    recorded.push_back(make_small(n));
    return 1;
}
// Kept apart from the recorded terms: it shows which event and undo goals ran.
std::vector<std::string> order;
int note_user_event(worker*) { order.push_back("event"); return 1; }
int note_undo(worker*) { order.push_back("undo"); return 1; }

// Three results: 1 for greater, 0 for not greater, and -1 when the argument is no small integer
// and cannot be compared here.
int gt_int(term x, int32_t n) {
    x = deref(x);
    return is_small(x) ? small_value(x) > n : -1;
}
// The argument must already be a small integer, and the difference is not checked for range. The
// counting loop meets both conditions because gt_int tests the value first.
term sub_int(term x, int32_t n, const heap_request*) { return make_small(small_value(deref(x)) - n); }

// Runs programs assembled by hand in a module of their own. A test defines predicates, puts
// arguments in the X registers and uses call(), which returns 1 when the predicate succeeds and
// returns through exit1, and 0 when failure reaches the bottom choicepoint.
class EmulatorTest : public EngineFixture {
protected:
    uint32_t heap_bytes() const override { return 1u << 22; }

    void SetUp() override {
        EngineFixture::SetUp();
        // The special predicates and the error hook are globals that outlive a test, so they are
        // saved before being changed and put back in TearDown.
        memcpy(saved_specials, special_preds, sizeof saved_specials);
        saved_special_count = special_pred_count;
        saved_error_hook = push_error_choicepoint;
        // A test starts with no special predicate set; one that depends on events, resumption or
        // undefined goals must install its own through special().
        memset(special_preds, 0, sizeof special_preds);
        special_pred_count = SPECIAL_PRED_COUNT;
        init_special_code();
        // Gives the bottom choicepoint an alternative that ends the run, so a goal with no
        // solutions left makes emulate return 0.
        choice_ptr(w->b)->alternative = query_cell;
        init_modules();
        module = lookup_module(intern_atom("emulator_test"), true);
        // The return address for a successful goal: its proceed arrives here and emulate returns
        // 1.
        exit1 = place(code_builder().op(OP_EXIT_EMULATOR).u(1).h);
        w->cp = exit1;
        w->debug_mode = atom_const(A_OFF);
        recorded.clear();
        order.clear();
    }
    void TearDown() override {
        // Restored before the base fixture is torn down, so that nothing later sees addresses of
        // this test's predicates.
        memcpy(special_preds, saved_specials, sizeof saved_specials);
        special_pred_count = saved_special_count;
        push_error_choicepoint = saved_error_hook;
        EngineFixture::TearDown();
    }


    definition* pred(const char* name, unsigned arity) {
        return module_predicate(module, intern_atom(name), arity, true);
    }
    definition* native(const char* name, unsigned arity, native_fn fn) {
        definition* d = pred(name, arity);
        set_pred_kind(d, KIND_NATIVE);
        // For a native predicate clause_info holds a function handle, where a compact one holds
        // its clause record.
        d->clause_info = fn_handle_of(fn);
        return d;
    }
    definition* static_pred(const char* name, unsigned arity) {
        definition* d = pred(name, arity);
        // A second call with the same name and arity returns the predicate with its clauses
        // intact; define_app and define_nrev rely on this to add their clauses once.
        if (d->kind != KIND_UNDEFINED) return d;
        set_pred_kind(d, KIND_COMPACT);
        d->clause_info = new_incore_info();
        return d;
    }
    // $compiled_clause/4 with the first-argument classes of the clause.
    void add_clause(definition* d, const code_builder& code, int32_t mask, term key) {
        // Adds 22 bytes to the code and rounds up to a multiple of four: 3 halfwords give (6 + 25)
        // & ~3 = 28, and 5 give (10 + 25) & ~3 = 32.
        uint32_t size = (uint32_t(code.h.size()) * 2 + 25) & ~3u;
        auto* c = static_cast<clause_object*>(block_alloc(size));
        // Clears the header fields that are not set below, and the padding after the code; it has
        // to come before the assignments.
        memset(c, 0, size);
        c->else_continuation = shared_backtrack_code;
        // The size sits above the low seven bits, which stay zero here as flags.
        c->size_flags = size << 7;
        // Points just past the clause's own block, at its address plus its size.
        c->counters = space_addr(c) + size;
        memcpy(space_ptr(clause_code(space_addr(c))), code.h.data(), 2 * code.h.size());
        // From here on the arguments of the built-in are laid out: Module:Name/Arity, the clause's
        // address, the kind of code, and $info(Mask, Key). An ASSERT that fails returns from
        // add_clause only, so the calling test carries on.
        w->x[0] = s("/", {s(":", {module->key, d->name}), num(int32_t(d->arity))});
        ASSERT_TRUE(note_code_object(space_addr(c)));
        w->x[1] = address_word(space_addr(c));
        w->x[2] = atom_const(A_COMPACTCODE);
        w->x[3] = s("$info", {num(mask), key});
        ASSERT_EQ(bip_compiled_clause(w), 1);
    }
    // The classes of first argument a clause can match. A clause headed by [] or another constant
    // takes VAR_OTHER, one headed by [H|T] takes VAR_LIST, and one that does not look at its first
    // argument takes ANY.
    static constexpr int32_t ANY = MASK_VAR | MASK_OTHER_BITS | MASK_LIST;
    static constexpr int32_t VAR_OTHER = MASK_VAR | MASK_OTHER_BITS;
    static constexpr int32_t VAR_LIST = MASK_VAR | MASK_LIST;

    int call(definition* d) {
        // Set again for each call, since a run leaves cp wherever the program last put it.
        w->cp = exit1;
        return emulate(w, EMULATE_CALL, space_addr(d));
    }
    // A predicate of one clause that accepts every first argument.
    definition* clause_pred(const char* name, unsigned arity, const code_builder& code) {
        definition* d = static_pred(name, arity);
        add_clause(d, code, ANY, var());
        return d;
    }

    void special(special_pred i, definition* d) { special_preds[i] = space_addr(d); }

    std::vector<int> ints(term l) {
        std::vector<int> out;
        for (l = deref(l); is_list(l); l = deref(list_tail(l))) out.push_back(small_value(deref(list_head(l))));
        // Rejects a partial list, whose tail would be an unbound variable instead of [].
        EXPECT_EQ(l, ATOM_NIL);
        return out;
    }
    term int_list(int from, int to) {
        std::vector<term> items;
        for (int i = from; i <= to; i++) items.push_back(num(i));
        term l = ATOM_NIL;
        // Built from the last element back, so each cell can point at a finished tail; a range
        // with to below from gives [].
        for (size_t i = items.size(); i-- > 0;) l = list({items[i]}, l);
        return l;
    }

    // app([], L, L).  app([H|T], L, [H|R]) :- app(T, L, R).
    definition* define_app() {
        definition* app = static_pred("app", 3);
        // The clauses may already be there from an earlier call, and adding them again would give
        // every append duplicate solutions.
        if (incore_ptr(app->clause_info)->first_clause) return app;
        // X0 must be [], then X1 and X2 are unified and the clause returns.
        add_clause(app, code_builder().op(OP_GET_NIL_X0).op(OP_GET_X_VALUE_PROCEED).u(XR(1)).u(XR(2)),
                   VAR_OTHER, ATOM_NIL);
        // H goes to X3 and T to X0, then X2 is matched or built as [H|R] with R left in X2. L
        // stays in X1 throughout, so the registers already hold app(T, L, R) for the jump. The
        // predicate's own address is needed here, which is why it is created before its clauses.
        add_clause(app, code_builder().op(OP_GET_LIST_X0).op(OP_UNIFY_X_VARIABLE2).u(XR(3)).u(XR(0))
                            .op(OP_GET_LIST).u(XR(2)).op(OP_UNIFY_X_VALUE).u(XR(3))
                            .op(OP_UNIFY_X_VARIABLE).u(XR(2))
                            .op(OP_EXECUTE).w32(space_addr(app)),
                   VAR_LIST, list({var()}, var()));
        return app;
    }
    // nrev([], []).  nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).
    definition* define_nrev() {
        definition* app = define_app();
        definition* nrev = static_pred("nrev", 2);
        if (incore_ptr(nrev->clause_info)->first_clause) return nrev;
        add_clause(nrev, code_builder().op(OP_GET_NIL_X0).op(OP_GET_NIL_PROCEED).u(XR(1)), VAR_OTHER,
                   ATOM_NIL);
        // R, RT and H must survive the inner call, so they live in Y0, Y1 and Y2. The frame size
        // given with that call is 8 + 3 * 4 = 20 bytes. Afterwards X0 gets RT, X1 a new [H] and X2
        // gets R, and the frame is released before the jump to app, so that last call holds no
        // frame.
        add_clause(nrev, code_builder().op(OP_GET_LIST_X0).op(OP_UNIFY_X_VARIABLE2).u(XR(2)).u(XR(0))
                             .op(OP_ALLOC_GET_Y_VARIABLE).u(XR(1)).u(YR(0))
                             .op(OP_GET_Y_VARIABLE).u(XR(2)).u(YR(2))
                             .op(OP_PUT_Y_VARIABLE).u(XR(1)).u(YR(1))
                             .op(OP_FIRST_CALL_INIT).u(0).w32(space_addr(nrev)).u(20)
                             .op(OP_PUT_UNSAFE_VALUE).u(XR(0)).u(YR(1))
                             .op(OP_PUT_LIST).u(XR(1)).op(OP_UNIFY_Y_VALUE).u(YR(2)).op(OP_UNIFY_NIL)
                             .op(OP_PUT_Y_VALUE).u(XR(2)).u(YR(0))
                             .op(OP_DEALLOC_EXECUTE).u(0).w32(space_addr(app)),
                   VAR_LIST, list({var()}, var()));
        return nrev;
    }

    module_record* module = nullptr;
    eaddr exit1 = 0;
    eaddr saved_specials[SPECIAL_PRED_COUNT];
    unsigned saved_special_count = 0;
    void (*saved_error_hook)(worker*) = nullptr;
};

TEST_F(EmulatorTest, AppendBuildsAndSplitsThroughTheIndex) {
    definition* app = define_app();
    // The two clauses accept different classes of first argument, which is what turns the
    // predicate into an indexed one.
    EXPECT_EQ(app->kind, KIND_COMPACT_INDEXED);

    term r = var();
    w->x[0] = int_list(1, 3);
    w->x[1] = int_list(4, 5);
    w->x[2] = r;
    ASSERT_EQ(call(app), 1);
    EXPECT_EQ(ints(r), (std::vector<int>{1, 2, 3, 4, 5}));
    // Both first arguments were bound: no choicepoint is left.
    EXPECT_EQ(w->b, w->choice_end - BOTTOM_CHOICE_BYTES);

    // Splitting enumerates every prefix on backtracking: X0 is unbound, so
    // each clause runs from its full entry in write mode.
    definition* rec = native("record_split", 1, record_length);
    code_builder drive;
    term a = var(), b = var();
    // The variables are written into the code as constants, because X registers do not survive a
    // call and a must be reachable again for the recorder. The final backtrack rejects each split,
    // so app is asked for the next one until none is left.
    drive.op(OP_PUT_CONSTANT).u(XR(0)).w32(a).op(OP_PUT_CONSTANT).u(XR(1)).w32(b)
        .op(OP_PUT_CONSTANT).u(XR(2)).w32(int_list(1, 3))
        .op(OP_FIRST_CALL_INIT_ALL).w32(space_addr(app)).u(8)
        .op(OP_PUT_CONSTANT).u(XR(0)).w32(a)
        .op(OP_CALL).u(0).w32(space_addr(rec)).u(8)
        .op(OP_BACKTRACK);
    w->cp = place(drive.h);
    EXPECT_EQ(emulate(w, EMULATE_CONTINUE, 0), 0);  // ends in the query cell
    // A list of three elements has four prefixes, of lengths 0 to 3, found in that order.
    ASSERT_EQ(recorded.size(), 4u);
    for (int n = 0; n < 4; n++) EXPECT_EQ(recorded[n], num(n));
}

TEST_F(EmulatorTest, NaiveReverseAndItsSpeed) {
    definition* nrev = define_nrev();
    term r = var();
    w->x[0] = int_list(1, 30);
    w->x[1] = r;
    ASSERT_EQ(call(nrev), 1);
    std::vector<int> want;
    for (int i = 30; i >= 1; i--) want.push_back(i);
    EXPECT_EQ(ints(r), want);

    // Every entry of a predicate counts as an inference: 31 of nrev/2 and
    // 496 - 31 of app/3.
    uint64_t before = inference_count;
    w->x[0] = int_list(1, 30);
    w->x[1] = var();
    ASSERT_EQ(call(nrev), 1);
    // The inner results have lengths 0 to 29, and appending to a list of length k enters app k + 1
    // times: 1 + 2 + ... + 30 = 465, plus 31 for nrev.
    EXPECT_EQ(inference_count - before, 496u);

    // 496 logical inferences per reverse of 30 elements.
    eaddr h0 = w->h;
    term input = int_list(1, 30);
    auto start = std::chrono::steady_clock::now();
    const int rounds = 300;
    for (int i = 0; i < rounds; i++) {
        // Drops the garbage of the previous round but keeps the input, whose 30 list cells of 8
        // bytes start at h0. Building anything between reading h0 and making the list would break
        // this.
        w->h = h0 + 8 * 30;
        w->x[0] = input;
        w->x[1] = var();
        ASSERT_EQ(call(nrev), 1);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The speed is only reported, never compared, so a slow machine cannot fail the test.
    RecordProperty("nrev30_lips", std::to_string(int64_t(496.0 * rounds / secs)));
}

TEST_F(EmulatorTest, MillionCallLoopRunsInConstantLocalStack) {
    // loop(N) :- N > 0, !, N1 is N - 1, true, loop(N1).   loop(_).
    definition* loop = static_pred("count_down", 1);
    definition* truep = pred("true_here", 0);
    set_pred_kind(truep, KIND_TRUE);
    // Both source clauses are compiled into one: the comparison falls through when N > 0 and jumps
    // to the label otherwise. No choicepoint is ever pushed, so the cut needs no instruction.
    code_builder c;
    c.op(OP_COMPARE_X_INT).u(XR(0)).w32(0).w32(fn_handle_of(gt_int));
    // Remembers where the label operand lies, in halfwords. It is written as zero for now because
    // the target address is known only once the clause has been placed.
    size_t label_at = c.here();
    c.w32(0);
    // X0 becomes X0 - 1 and is kept in Y0 over the call, in a frame of 8 + 4 = 12 bytes. Releasing
    // the frame before the jump back is what keeps the local stack flat; a frame kept per round
    // would come to 12 million bytes.
    c.op(OP_ARITH_X_INT).u(XR(0)).u(XR(0)).w32(1).w32(fn_handle_of(sub_int)).w32(0).u(1)
        .op(OP_ALLOC_GET_Y_VARIABLE).u(XR(0)).u(YR(0))
        .op(OP_FIRST_CALL_INIT).u(0).w32(space_addr(truep)).u(12)
        .op(OP_PUT_Y_VALUE).u(XR(0)).u(YR(0))
        .op(OP_DEALLOC_EXECUTE).u(0).w32(space_addr(loop));
    size_t done = c.here();
    c.op(OP_PROCEED);
    // The label operand names a word that holds the target address.
    eaddr clause_code_at = 0;
    {
        add_clause(loop, c, ANY, var());
        clause_code_at = clause_code(incore_ptr(loop->clause_info)->first_clause);
        eaddr label_word = space_addr(block_alloc(4));
        blocks.push_back({label_word, 4});
        // The position is doubled to turn halfwords into bytes; the target is the lone proceed at
        // the end of the clause.
        cell_at(label_word) = clause_code_at + eaddr(2 * done);
        uint16_t* code = space_ptr<uint16_t>(clause_code_at);
        // Patches the placed copy, not the builder, low half first as w32 writes it. This must
        // happen before the loop is called, since the last round takes the jump.
        code[label_at] = uint16_t(label_word);
        code[label_at + 1] = uint16_t(label_word >> 16);
    }
    eaddr local0 = w->local_top;
    eaddr local_end0 = w->local_end;
    w->x[0] = num(1000000);
    ASSERT_EQ(call(loop), 1);
    EXPECT_EQ(w->local_top, local0);
    EXPECT_EQ(w->local_end, local_end0);  // never grew
    EXPECT_EQ(w->b, w->choice_end - BOTTOM_CHOICE_BYTES);
}

TEST_F(EmulatorTest, CutRemovesTheAlternativesOfItsClause) {
    // first(X) :- member3(X), !.   member3 gives 1, 2, 3.
    definition* m3 = static_pred("member3", 1);
    for (int i = 1; i <= 3; i++)
        add_clause(m3, code_builder().op(OP_GET_CONSTANT_X0).w32(num(i)).op(OP_PROCEED), VAR_OTHER, num(i));
    definition* truep = pred("true_after_cut", 0);
    set_pred_kind(truep, KIND_TRUE);
    // The choice level is read before member3 is called, so it names the state without member3's
    // choicepoint. It is kept in Y0 because the call overwrites X registers. Cutting back to it
    // discards clauses 2 and 3, and X stays 1.
    definition* first = clause_pred("first_of", 1, code_builder().op(OP_GET_CHOICE_X).u(XR(1))
                          .op(OP_ALLOC_GET_Y_VARIABLE).u(XR(1)).u(YR(0))
                          .op(OP_FIRST_CALL_INIT).u(0).w32(space_addr(m3)).u(12)
                          .op(OP_CUT_Y).u(YR(0))
                          .op(OP_DEALLOC_EXECUTE).u(0).w32(space_addr(truep)));
    term x = var();
    w->x[0] = x;
    ASSERT_EQ(call(first), 1);
    EXPECT_EQ(deref(x), num(1));
    EXPECT_EQ(w->b, w->choice_end - BOTTOM_CHOICE_BYTES);
    EXPECT_EQ(w->local_top, w->local_start + 8);

    // Called with 2, the indexed entry goes straight to clause 2, past its
    // first-argument instruction, leaving no choicepoint.
    w->x[0] = num(2);
    ASSERT_EQ(call(m3), 1);
    EXPECT_EQ(w->b, w->choice_end - BOTTOM_CHOICE_BYTES);
    w->x[0] = num(4);
    EXPECT_EQ(call(m3), 0);
}

TEST_F(EmulatorTest, BacktrackingRestoresArgumentsAndModes) {
    // Clauses with get_structure_x0 f(...) entered at their full entry on
    // backtracking: X0 is bound, so the read-mode handler matches it.
    definition* p = pred("shapes", 1);
    set_pred_kind(p, KIND_COMPACT);
    p->clause_info = new_incore_info();
    term f1 = functor_word(intern_atom("f"), 1);
    add_clause(p, code_builder().op(OP_GET_STRUCTURE_X0).w32(f1).op(OP_UNIFY_CONSTANT).w32(num(1))
                      .op(OP_PROCEED), ANY, var());
    // For f(2) the first clause fails at its constant 1. This one then takes the argument into X0,
    // overwriting the structure, and passes it on, so the recorder sees 2.
    add_clause(p, code_builder().op(OP_GET_STRUCTURE_X0).w32(f1).op(OP_UNIFY_X_VARIABLE).u(XR(0))
                      .op(OP_EXECUTE).w32(space_addr(native("record_shape", 1, record_args))), ANY, var());
    EXPECT_EQ(p->kind, KIND_COMPACT);  // every clause accepts every class
    w->x[0] = s("f", {num(2)});
    ASSERT_EQ(call(p), 1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], num(2));

    // Unbound X0: the first clause builds f(1) in write mode.
    term v = var();
    w->x[0] = v;
    ASSERT_EQ(call(p), 1);
    term t = deref(v);
    ASSERT_TRUE(is_struct(t));
    EXPECT_EQ(struct_functor(t), f1);
    EXPECT_EQ(deref(struct_arg(t, 1)), num(1));
    EXPECT_NE(w->b, w->choice_end - BOTTOM_CHOICE_BYTES);  // clause 2 is still an alternative
}

TEST_F(EmulatorTest, EventCheckWithNothingPendingOnlyResetsTheLimit) {
    definition* rec = native("record_quiet", 1, record_args);
    special(SP_USER_EVENT_0, native("$user_event_probe", 0, note_user_event));
    // A limit of zero makes the next call take the event check. Only the active limit is lowered
    // here; the next test also clears heap_limit_restore, and that is the difference between
    // nothing pending and an event queued.
    w->heap_limit_active = 0;
    w->x[0] = num(7);
    ASSERT_EQ(call(rec), 1);
    EXPECT_EQ(w->heap_limit_active, w->heap_limit);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(recorded, std::vector<term>{num(7)});
    EXPECT_EQ(w->local_top, w->local_start + 8);
}

TEST_F(EmulatorTest, QueuedEventRunsBeforeTheInterruptedCall) {
    definition* rec = native("record_pair", 2, record_two);
    special(SP_USER_EVENT_0, native("$user_event_probe", 0, note_user_event));
    definition* truep = pred("true_special", 0);
    set_pred_kind(truep, KIND_TRUE);
    special(SP_TRUE_0, truep);
    // Clearing both limits stands for a queued event, so the check runs the user event goal and
    // must then bring back the interrupted call with both its arguments.
    w->heap_limit_active = w->heap_limit_restore = 0;
    w->x[0] = atom("a");
    w->x[1] = num(2);
    ASSERT_EQ(call(rec), 1);
    EXPECT_EQ(order, std::vector<std::string>{"event"});
    EXPECT_EQ(recorded, (std::vector<term>{atom("a"), num(2)}));
    EXPECT_EQ(w->heap_limit_active, w->heap_limit);
    EXPECT_EQ(w->heap_limit_restore, w->heap_limit);
    EXPECT_EQ(w->local_top, w->local_start + 8);  // the saved call's frame is gone
}

TEST_F(EmulatorTest, UndoGoalRunsInModulePrologAndPoppingContinues) {
    definition* undo = module_predicate(prolog_module, intern_atom("emulator_undo_probe"), 0, true);
    set_pred_kind(undo, KIND_NATIVE);
    undo->clause_info = fn_handle_of(note_undo);
    // A choicepoint whose alternative leaves with 7, then a binding and an
    // undo goal above it.
    eaddr node = space_addr(block_alloc(CODE_CELL_BYTES));
    blocks.push_back({node, CODE_CELL_BYTES});
    auto* t = space_ptr<try_node>(node);
    t->next = 0;
    t->full_entry = t->read_entry = place(code_builder().op(OP_EXIT_EMULATOR).u(7).h);
    // A frame of 24 bytes of header plus four saved X registers of 4 bytes each; those registers
    // are set just below, before the push saves them.
    t->frame_size = 24 + 16;
    w->x[0] = w->x[1] = w->x[2] = w->x[3] = ATOM_NIL;
    push_builtin_choicepoint(w, node);
    term v = var();
    push_choicepoint();
    bind_variable(v, num(1));  // trailed: v is older than this choicepoint
    // The upper choicepoint has nothing to try and fails at once, so control goes on to the lower
    // one, whose code leaves with 7.
    choice_ptr(w->b)->alternative = find_fail_node();
    // An atom on the trail, in place of a variable's address, names a goal of no arguments to run
    // when the trail is undone. It was pushed after the binding, so it is met first.
    trail_push(intern_atom("emulator_undo_probe"));
    EXPECT_EQ(emulate(w, EMULATE_BACKTRACK, 0), 7);
    EXPECT_EQ(order, std::vector<std::string>{"undo"});
    EXPECT_TRUE(is_unbound_ref(v));
}

TEST_F(EmulatorTest, HeapCheckSavesLiveRegistersAcrossGrowth) {
    definition* resume = pred("$resume_probe", 5);
    set_pred_kind(resume, KIND_RESUME);
    special(SP_RESUME_5, resume);
    definition* truep = pred("true_special", 0);
    set_pred_kind(truep, KIND_TRUE);
    special(SP_TRUE_0, truep);
    definition* rec = native("record_after_check", 2, record_two);
    // Counted in cells of four bytes: all the free room and 1000 more, so the check cannot pass
    // without growing the heap. Terms built after this line only make the shortage larger.
    uint32_t need = (w->heap_end - w->h) / 4 + 1000;
    code_builder c;
    // The 2 after the size is the number of live registers, so X0 and X1 must come through the
    // growth unchanged.
    c.op(OP_PUT_CONSTANT).u(XR(0)).w32(atom("kept")).op(OP_PUT_CONSTANT).u(XR(1)).w32(num(9))
        .op(OP_HEAP_CHECK).w32(need).u(2)
        .op(OP_EXECUTE).w32(space_addr(rec));
    EXPECT_EQ(call(clause_pred("grows_heap", 0, c)), 1);
    EXPECT_EQ(recorded, (std::vector<term>{atom("kept"), num(9)}));
    EXPECT_GE((w->heap_end - w->h) / 4, need);
    EXPECT_EQ(w->local_top, w->local_start + 8);
}

TEST_F(EmulatorTest, ExitCodesOfARun) {
    // The exit operand is read as a signed halfword, so 0xffff gives -1. In the last case 0xffff
    // stands where an instruction should be; being odd, it is no doubled instruction number, and
    // the run ends with 0.
    struct { std::vector<uint16_t> code; int want; } cases[] = {
        {{2 * OP_EXIT_EMULATOR, 5}, 5},
        {{2 * OP_OP_143_EXIT_EMULATOR, 5}, 5},
        {{2 * OP_EXIT_EMULATOR, 0xffff}, -1},
        {{2 * OP_OP_158_STOP}, 0},
        {{2 * OP_OP_160_STOP}, 0},
        {{322}, 0},
        {{2 * OP_PUT_NIL, XR(0), 0xffff}, 0},
    };
    for (auto& c : cases) {
        w->cp = place(c.code);
        EXPECT_EQ(emulate(w, EMULATE_CONTINUE, 0), c.want);
    }
    EXPECT_EQ(emulate(w, EMULATE_NONE, 0), 0);
}

TEST_F(EmulatorTest, UnwindingSkipsACatcherThatIsNotAnAncestor) {
    // Environments: A (the catcher's, an ancestor of the current one) and B
    // (a sibling frame that has already returned).
    eaddr a = w->local_top, b = a + 8, cur = b + 8;
    cell_at(a) = w->e;
    cell_at(a + 4) = 0;
    cell_at(b) = a;
    cell_at(b + 4) = 0;
    cell_at(cur) = a;  // the current frame's caller is A, not B
    cell_at(cur + 4) = 0;
    w->local_top = cur + 8;
    eaddr node = space_addr(block_alloc(CODE_CELL_BYTES));
    blocks.push_back({node, CODE_CELL_BYTES});
    auto* t = space_ptr<try_node>(node);
    memset(t, 0, sizeof *t);
    t->full_entry = t->read_entry = shared_backtrack_code;
    t->frame_size = 24 + 16;
    auto push_catcher = [&](eaddr env) {
        w->e = env;
        w->x[0] = w->x[1] = w->x[2] = ATOM_NIL;
        // This register marks the choicepoint as a catcher, and unwinding later puts the ball in
        // its saved copy.
        w->x[3] = atom_const(A_CATCH_HOOK);
        eaddr saved_top = w->local_top;
        // Makes the choicepoint record the local stack as it stood with env on top; the real top
        // is put back so that the frames above are not lost.
        w->local_top = env + 8;
        push_builtin_choicepoint(w, node);
        w->local_top = saved_top;
        return w->b;
    };
    eaddr catcher_a = push_catcher(a);
    // Pushed last, so unwinding meets it first and has to pass over it: its environment is not
    // among the ancestors of the current one.
    eaddr catcher_b = push_catcher(b);
    EXPECT_NE(catcher_a, catcher_b);
    w->e = cur;
    w->x[0] = atom("ball");
    EXPECT_EQ(unwind_to_catcher(w), 0);
    EXPECT_EQ(w->b, catcher_a);
    EXPECT_EQ(choice_regs(choice_ptr(catcher_a))[3], atom("ball"));

    // Without a catcher the query boundary takes the ball.
    w->b = w->choice_end - BOTTOM_CHOICE_BYTES;
    w->x[0] = atom("lost");
    // A result of 1 means that no catcher took the ball, which is then found in ball_cell; 0 above
    // meant that one did.
    EXPECT_EQ(unwind_to_catcher(w), 1);
    EXPECT_EQ(ball_cell, atom("lost"));
}

TEST_F(EmulatorTest, CallByFunctorWithAnUnknownModuleCallsUndefinedGoal) {
    definition* undefined = native("undefined_goal_probe", 2, record_two);
    special(SP_UNDEFINED_GOAL_2, undefined);
    term f = functor_word(intern_atom("nowhere"), 1);
    term m = var();
    code_builder c;
    // The module is passed in the register after the last argument: nowhere/1 has its argument in
    // X0 and the module in X1. As the module is unbound, the goal is rebuilt as nowhere(5) and
    // handed with the module to the special predicate.
    c.op(OP_PUT_CONSTANT).u(XR(0)).w32(num(5)).op(OP_PUT_CONSTANT).u(XR(1)).w32(m)
        .op(OP_EXECUTE_BY_FUNCTOR).w32(f);
    ASSERT_EQ(call(clause_pred("calls_nowhere", 0, c)), 1);
    ASSERT_EQ(recorded.size(), 2u);
    term goal = recorded[0];
    ASSERT_TRUE(is_struct(goal));
    EXPECT_EQ(struct_functor(goal), f);
    EXPECT_EQ(deref(struct_arg(goal, 1)), num(5));
    EXPECT_TRUE(is_ref(recorded[1]));
}

TEST_F(EmulatorTest, ChoicepointBuiltins) {
    eaddr bottom = w->b;
    push_choicepoint();
    eaddr c1 = w->b;
    push_choicepoint();
    eaddr c2 = w->b;
    term level = var();
    w->x[0] = level;
    ASSERT_EQ(bip_metachoice(w), 1);
    EXPECT_EQ(choice_of_level(w, deref(level)), c2);

    // $clean_up: a count that does not land on the named choicepoint
    // changes nothing.
    w->x[0] = choice_level(w, c1);
    // From c2 one step back is c1 and two is the bottom, so a count of 2 misses the named
    // choicepoint; the built-in still succeeds.
    w->x[1] = num(2);
    EXPECT_EQ(bip_clean_up(w), 1);
    EXPECT_EQ(w->b, c2);
    w->x[1] = num(1);
    EXPECT_EQ(bip_clean_up(w), 1);
    EXPECT_EQ(w->b, c1);

    // $zap_chpt of b pops it; $metacut cuts back; a level of a dead
    // choicepoint is ignored.
    w->x[0] = choice_level(w, c1);
    EXPECT_EQ(bip_zap_chpt(w), 1);
    EXPECT_EQ(w->b, bottom);
    // c2 was removed by the clean-up above, so this level is above the current top and there is
    // nothing to cut.
    w->x[0] = choice_level(w, c2);
    EXPECT_EQ(bip_metacut(w), 1);
    EXPECT_EQ(w->b, bottom);

    // A level computed from another names no choicepoint: $metacut leaves
    // b alone, for any offset into or between the frames.
    push_choicepoint();
    c1 = w->b;
    push_choicepoint();
    c2 = w->b;
    for (int32_t off : {-3, -1, 1, 3, 4, 8, -4}) {
        w->x[0] = num(small_value(choice_level(w, c1)) + off);
        EXPECT_EQ(bip_metacut(w), 1);
        EXPECT_EQ(w->b, c2) << off;
    }
    // The exact level does cut, which shows that the offsets, not the state of the stack, made the
    // calls above do nothing.
    w->x[0] = choice_level(w, c1);
    EXPECT_EQ(bip_metacut(w), 1);
    EXPECT_EQ(w->b, c1);
    pop_choicepoint();

    term cell_list = list({num(1)}, ATOM_NIL);
    w->x[0] = atom("new");
    w->x[1] = cell_list;
    // The head is overwritten in place, so the list built earlier shows the new value; a second
    // argument that is no list makes the call fail.
    EXPECT_EQ(bip_smash(w), 1);
    EXPECT_EQ(list_head(cell_list), atom("new"));
    w->x[1] = atom("x");
    EXPECT_EQ(bip_smash(w), 0);
}

}  // namespace
