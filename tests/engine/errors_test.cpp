// The error path: recording and raising built-in errors, fatal errors,
// Ctrl-C requests and the fault signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/stack_areas.h"
#include "engine/scratch_area.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "engine/engine_data.h"

namespace {

// An emptied engine, as after a reset; the signal handlers that the reset
// installs are put back so that the test process keeps its own.
class ErrorRaising : public ::testing::Test {
protected:
    // The stacks are created only when heap_start is still null, because the worker outlives each
    // test. The argument registers are saved before the reset, and TearDown copies them back.
    void SetUp() override {
        init_atoms();
        w = engine_worker;
        if (!w->heap_start) init_stacks();
        memcpy(saved_x, w->x, sizeof saved_x);
        const int signals[] = {SIGSEGV, SIGILL, SIGINT};
        struct sigaction old[3];
        // A null new action makes sigaction only read the current handler, so this loop changes
        // nothing. The second loop installs what was read here.
        for (int i = 0; i < 3; i++) sigaction(signals[i], nullptr, &old[i]);
        reset_engine();
        for (int i = 0; i < 3; i++) sigaction(signals[i], &old[i], nullptr);
        // Read after the reset, so that b is the choicepoint the emptied engine starts with.
        // local_cell moves its saved top.
        b = choice_ptr(w->b);
        saved_state = error_state;
        push_error_choicepoint = record_push;
        pushes = 0;
    }
    void TearDown() override {
        push_error_choicepoint = nullptr;
        error_state = saved_state;
        memcpy(w->x, saved_x, sizeof saved_x);
    }
    static void record_push(worker*) { pushes++; }
    // A local-stack cell: below the choicepoint's saved top it is older.
    eaddr local_cell(bool older) {
        eaddr a = w->local_top;
        w->local_top += 4;
        // Raising both the choicepoint's saved top and hb_local to just above the new cell puts
        // the cell on the older side of the boundary. A binding to it then has to be trailed.
        if (older) b->local_top = w->hb_local = w->local_top;
        // A reference to its own address is how an unbound variable is stored.
        cell_at(a) = local_ref(a);
        return a;
    }

    worker* w = nullptr;
    term saved_x[256];
    choicepoint* b = nullptr;
    error_state_record saved_state;
    // Static because the hook is a plain function pointer: record_push has no fixture object to
    // count in. SetUp sets it back to zero for each test.
    static inline int pushes = 0;
};

TEST_F(ErrorRaising, GoalArgumentsFromLocalCellsBecomeGlobal) {
    eaddr unbound_new = local_cell(false);
    eaddr bound = local_cell(false);
    // The goal will take 20 bytes from the heap top, so a cell 256 bytes above it cannot be
    // overwritten while the goal is built.
    eaddr global = w->h + 256;  // an unbound global variable away from the goal
    cell_at(global) = global_ref(global);
    cell_at(bound) = atom_const(A_TRUE);
    w->x[0] = local_ref(unbound_new);
    w->x[1] = local_ref(bound);
    w->x[2] = global_ref(global);
    w->x[3] = make_small(7);
    // Both tops are noted before the call, since building the goal moves the heap top and could
    // move the trail top.
    eaddr tr = w->tr;
    eaddr h = w->h;

    term goal = build_error_goal("foo", 4);
    ASSERT_TRUE(is_struct(goal));
    EXPECT_EQ(compound_addr(goal), h);
    // One functor cell and four arguments at 4 bytes each make 20 bytes.
    EXPECT_EQ(w->h, h + 20);
    EXPECT_EQ(struct_functor(goal), functor_word(intern_atom("foo"), 4));
    eaddr arg1 = arg_addr(goal, 1);
    // The heap must not point into the local stack, whose frames can go away first. So the
    // argument cell becomes a new variable of its own and the local cell is made to point to it,
    // which keeps the two the same variable.
    EXPECT_EQ(struct_arg(goal, 1), global_ref(arg1)) << "a fresh global variable";
    EXPECT_EQ(cell_at(unbound_new), global_ref(arg1)) << "the local variable is bound to it";
    EXPECT_EQ(struct_arg(goal, 2), atom_const(A_TRUE));
    EXPECT_EQ(struct_arg(goal, 3), global_ref(global)) << "global references are copied as they are";
    EXPECT_EQ(struct_arg(goal, 4), make_small(7));
    EXPECT_EQ(w->tr, tr) << "a cell newer than the choicepoint is not trailed";
}

TEST_F(ErrorRaising, OlderLocalBindingIsTrailed) {
    eaddr old = local_cell(true);
    w->x[0] = local_ref(old);
    eaddr tr = w->tr;
    term goal = build_error_goal("bar", 1);
    EXPECT_EQ(cell_at(old), global_ref(arg_addr(goal, 1)));
    // The trail grows by one 4-byte entry holding a reference to the bound cell, which is what
    // backtracking needs to make the variable unbound again.
    ASSERT_EQ(w->tr, tr + 4);
    EXPECT_EQ(cell_at(tr), local_ref(old));
}

TEST_F(ErrorRaising, ArityZeroGivesTheAtom) {
    eaddr h = w->h;
    // With no arguments there is no compound to build, so the result is the bare atom and the heap
    // top stays put.
    EXPECT_EQ(build_error_goal("nothing", 0), intern_atom("nothing"));
    EXPECT_EQ(w->h, h);
}

TEST_F(ErrorRaising, RaiseFillsTheCerrorArguments) {
    // This register is both the goal's argument and the place where the finished goal goes, so the
    // goal must be built before the register is overwritten.
    w->x[0] = atom_const(A_ON);
    set_error_state(0x206, "", atom_const(A_OFF));
    // The result 0 means failure to the caller. The last argument, 1, comes back as a small
    // integer in the second register, and the culprit from the error state goes into the third.
    EXPECT_EQ(raise_error("flush_output", 1, 1), 0);
    EXPECT_EQ(pushes, 1);
    ASSERT_TRUE(is_struct(w->x[0]));
    EXPECT_EQ(struct_functor(w->x[0]), functor_word(intern_atom("flush_output"), 1));
    EXPECT_EQ(struct_arg(w->x[0], 1), atom_const(A_ON));
    EXPECT_EQ(w->x[1], make_small(1));
    EXPECT_EQ(w->x[2], atom_const(A_OFF));
}

TEST_F(ErrorRaising, ScratchCulpritsAreBroughtToTheHeap) {
    scratch_area_init();
    struct Case {
        int32_t value;
        // The cases sit at both ends of the small range and just past the upper one. Values that
        // fit become small integers, while the others must be copied as boxes.
        bool small;
    } cases[] = {{5, true}, {SMALL_MAX, true}, {SMALL_MIN, true}, {SMALL_MAX + 1, false}, {-(1 << 30), false}};
    for (const Case& c : cases) {
        // A boxed integer takes three cells: a header, the value and the same header again. The
        // value is therefore at offset 4 and the closing header at offset 8.
        term box = box_term(scratch_alloc(3));
        eaddr a = compound_addr(box);
        cell_at(a) = cell_at(a + 8) = INTEGER_BOX_HEADER;
        cell_at(a + 4) = uint32_t(c.value);
        set_error_state(0x302, "", box);
        // Arity 0 keeps the argument registers out of the goal, so only the handling of the
        // culprit matters here.
        raise_error("f", 0, 0);
        term culprit = w->x[2];
        if (c.small) {
            EXPECT_EQ(culprit, make_small(c.value)) << c.value;
        } else {
            ASSERT_TRUE(is_struct(culprit)) << c.value;
            eaddr copy = compound_addr(culprit);
            // The copy must lie in the used part of the heap, below the current top. A culprit
            // still pointing into the scratch area would not outlive that area.
            EXPECT_TRUE(copy >= w->heap_start && copy < w->h) << c.value;
            EXPECT_EQ(cell_at(copy), INTEGER_BOX_HEADER);
            EXPECT_EQ(int32_t(cell_at(copy + 4)), c.value);
            EXPECT_EQ(cell_at(copy + 8), INTEGER_BOX_HEADER);
        }
    }
    // A heap box stays where it is.
    term on_heap = make_struct(w->h);
    cell_at(w->h) = cell_at(w->h + 8) = INTEGER_BOX_HEADER;
    // The value 3 would fit a small integer, so getting the identical term back shows that a box
    // already on the heap is neither converted nor copied.
    cell_at(w->h + 4) = 3;
    // The top moves past the three cells so that the box counts as part of the used heap.
    w->h += 12;
    set_error_state(0x302, "", on_heap);
    raise_error("f", 0, 0);
    EXPECT_EQ(w->x[2], on_heap);
    scratch_area_free();
}

TEST_F(ErrorRaising, EvalErrorsNameTheEvalGoal) {
    w->x[0] = make_small(1);
    w->x[1] = make_small(0);
    set_error_state(0x302, "", make_small(0));
    // The goal is wrapped once more: the registers 1 and 0 become //(1,0), and that becomes the
    // single argument of $eval.
    EXPECT_EQ(raise_eval_error("//", 2), 0);
    term goal = w->x[0];
    ASSERT_TRUE(is_struct(goal));
    EXPECT_EQ(struct_functor(goal), functor_word(intern_atom("$eval"), 1));
    term inner = deref(struct_arg(goal, 1));
    ASSERT_TRUE(is_struct(inner));
    EXPECT_EQ(struct_functor(inner), functor_word(intern_atom("//"), 2));
    EXPECT_EQ(struct_arg(inner, 1), make_small(1));
    EXPECT_EQ(struct_arg(inner, 2), make_small(0));
    // This register held 0, the second operand, before the call. It now holds 1, so the operands
    // were taken into the inner goal first.
    EXPECT_EQ(w->x[1], make_small(1));
}

TEST_F(ErrorRaising, CerrorDataGivesCodeAndText) {
    eaddr code = w->h, text = w->h + 4;
    cell_at(code) = global_ref(code);
    cell_at(text) = global_ref(text);
    // The two variables are claimed by moving the top past them, so that nothing built during the
    // call can land on them.
    w->h += 8;
    set_error_state(5, "No such file or directory", 0);
    w->x[0] = global_ref(code);
    w->x[1] = global_ref(text);
    ASSERT_EQ(bip_cerror_data(w), 1);
    EXPECT_EQ(deref(global_ref(code)), make_small(5));
    EXPECT_EQ(deref(global_ref(text)), intern_atom("No such file or directory"));
}

TEST(ErrorState, LongTextIsCut) {
    error_state_record saved = error_state;
    std::string long_text(5000, 'x');
    set_error_state(5, long_text.c_str(), 0);
    // Of the 5000 characters 2047 are kept, and the text still ends with a zero byte. A null text,
    // tried next, is stored as an empty one.
    EXPECT_EQ(strlen(error_state.text), 2047u);
    set_error_state(0x104, nullptr, 0);
    EXPECT_STREQ(error_state.text, "");
    EXPECT_EQ(error_state.code, 0x104);
    error_state = saved;
}

TEST(OsErrorText, BySource) {
    errno = ENOENT;
    // Source 0 reads the current errno, so errno has to be set right before the call. Source 7
    // gives an empty text whatever errno holds.
    EXPECT_STREQ(os_error_text(0), strerror(ENOENT));
    EXPECT_STREQ(os_error_text(7), "");
    set_errno_einval();
    EXPECT_EQ(errno, 22);
    EXPECT_STREQ(os_error_text(0), strerror(EINVAL));
}

TEST(FatalError, BeforeAbortsAreEnabledExitsWith255) {
    // The call ends its process, so EXPECT_EXIT runs it in a child and matches what the child
    // wrote to stderr.
    EXPECT_EXIT(fatal_error("Memory allocation failed"), ::testing::ExitedWithCode(255),
                "^\\{ERROR: Memory allocation failed\\}\n$");
    // An exit status keeps only the low eight bits, which turns -1 into 255.
    EXPECT_EXIT(exit_engine(-1), ::testing::ExitedWithCode(255), "");
}

// In a death-test child: user_error writes to a temporary file, which is
// given back for reading what the engine wrote.
FILE* capture_user_error() {
    init_atoms();
    if (!stream_list_head) init_streams();
    // The temporary file has no name to clean up and disappears when it is closed or the child
    // ends.
    FILE* f = tmpfile();
    user_error = make_file_stream("", STREAM_OUTPUT, f);
    return f;
}

TEST(FatalError, WithARecoveryPointJumpsBackOnceThenExits) {
    auto child = [] {
        FILE* f = capture_user_error();
        static sigjmp_buf point;
        recovery_point = &point;
        bip_enable_abort(engine_worker);
        // The first return of sigsetjmp is 0 and leads into fatal_error, which does not return
        // here but jumps back. The second return is nonzero, so control goes on to the checks
        // below.
        if (sigsetjmp(point, 1) == 0) fatal_error("illegal structure on the heap");
        if (aborts_enabled || error_state.code != -1 ||
            strcmp(error_state.text, "illegal structure on the heap") != 0 || error_state.culprit != ATOM_NIL)
            _exit(10);
        // The engine wrote through this same FILE, and C requires a flush or a reposition before
        // reading after writing.
        fflush(f);
        rewind(f);
        char line[128] = {};
        if (!fgets(line, sizeof line, f) || strcmp(line, "{ERROR: illegal structure on the heap}\n") != 0)
            _exit(11);
        // Aborts stay disabled until the boot file enables them again.
        fatal_error("second");
    };
    // The anchored pattern allows only the second message on stderr, so the first one went to
    // user_error alone. The child's exit codes 10 and 11 tell which check failed.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(255), "^\\{ERROR: second\\}\n$");
}

TEST(FatalSignal, MessagesBySignal) {
    struct Case {
        int signal;
        const char* message;
    } cases[] = {
        {SIGFPE, "floating point exception"}, {SIGILL, "illegal instruction"}, {SIGINT, "interrupted"},
        {SIGSEGV, "segmentation violation"}, {SIGBUS, "miscellaneous error condition"},
    };
    // The handler is called directly, without a signal being delivered, so this covers just the
    // message and the exit status.
    for (const Case& c : cases)
        EXPECT_EXIT(on_fatal_signal(c.signal), ::testing::ExitedWithCode(255),
                    "\\{ERROR: " + std::string(c.message) + "\\}")
            << c.signal;
}

TEST(FatalSignal, ARealFaultEndsThroughFatalError) {
    auto child = [] {
        signal_install(SIGSEGV, on_fatal_signal);
        // raise returns only after the handler has run. As the handler ends the process, a normal
        // return from the lambda would fail the test.
        raise(SIGSEGV);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(255), "segmentation violation");
}

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override {
        w = engine_worker;
        saved_active = w->heap_limit_active;
        saved_restore = w->heap_limit_restore;
        // A nonzero marker in both limits makes it visible whether a request has written 0 to
        // them.
        w->heap_limit_active = w->heap_limit_restore = 0x1234;
        // The counter has to be saved before the reset on the next line clears it.
        saved_counter = interrupt_counter;
        bip_reset_ctrlc_pending(w);
    }
    void TearDown() override {
        bip_reset_ctrlc_pending(w);
        interrupt_counter = saved_counter;
        w->heap_limit_active = saved_active;
        w->heap_limit_restore = saved_restore;
    }
    worker* w = nullptr;
    eaddr saved_active = 0, saved_restore = 0;
    int32_t saved_counter = 0;
};

TEST_F(Interrupts, OnlyTheFirstRequestForcesTheCheck) {
    QV_request_interrupt();
    EXPECT_TRUE(interrupt_request_waiting());
    EXPECT_EQ(w->heap_limit_active, 0u);
    EXPECT_EQ(w->heap_limit_restore, 0u);
    // The marker is put back so that a second forcing would show. The second request raises the
    // counter to 2 but must leave both limits alone.
    w->heap_limit_active = w->heap_limit_restore = 0x1234;
    QV_request_interrupt();
    EXPECT_EQ(interrupt_counter, 2);
    EXPECT_TRUE(interrupt_pending());
    EXPECT_EQ(w->heap_limit_active, 0x1234u);
    EXPECT_EQ(w->heap_limit_restore, 0x1234u);
    bip_reset_ctrlc_pending(w);
    EXPECT_FALSE(interrupt_pending());
    EXPECT_FALSE(interrupt_request_waiting());
}

TEST_F(Interrupts, SigintCountsThroughTheHandler) {
    signal_handler old = signal_install(SIGINT, on_sigint);
    raise(SIGINT);
    raise(SIGINT);
    // raise delivers to the calling thread before it returns, so both signals are already counted
    // and no waiting is needed.
    EXPECT_EQ(interrupt_counter, 2);
    EXPECT_TRUE(interrupt_request_waiting());
    struct sigaction act;
    sigaction(SIGINT, nullptr, &act);
    EXPECT_EQ(act.sa_handler, on_sigint);
    EXPECT_EQ(act.sa_flags & SA_RESTART, 0) << "a blocked read must return on Ctrl-C";
    signal_install(SIGINT, old);
}

// The C interface's table: one dispatcher, the handlers behind it.
int table_hits[3];
// Signal handlers take no context pointer, so each one leaves its mark in a slot of the global
// array.
void first_handler(int signal) { table_hits[0] = signal; }
void second_handler(int signal) { table_hits[1] = signal; }

TEST(SignalTable, HandlersGoBehindOneDispatcher) {
    struct sigaction saved;
    sigaction(SIGUSR1, nullptr, &saved);
    // Starting from the default action makes the first return value below predictable. The full
    // old action was saved above and goes back at the end.
    signal_install(SIGUSR1, SIG_DFL);
    EXPECT_EQ(QV_install_signal(SIGUSR1, first_handler), SIG_DFL);
    struct sigaction act;
    sigaction(SIGUSR1, nullptr, &act);
    // The system sees just the dispatcher. The caller's handler is kept in the table, which is why
    // later calls return first_handler or second_handler and not dispatch_signal.
    EXPECT_EQ(act.sa_handler, dispatch_signal);
    EXPECT_EQ(act.sa_flags & SA_RESTART, 0);
    raise(SIGUSR1);
    EXPECT_EQ(table_hits[0], SIGUSR1);
    EXPECT_EQ(QV_install_signal(SIGUSR1, second_handler), first_handler) << "the old table entry";
    raise(SIGUSR1);
    EXPECT_EQ(table_hits[1], SIGUSR1);
    EXPECT_EQ(QV_install_signal(SIGUSR1, SIG_IGN), second_handler);
    raise(SIGUSR1);  // ignored
    EXPECT_EQ(QV_install_signal(SIGUSR1, SIG_DFL), SIG_IGN);
    // The numbers 0 and 32 lie just outside the range 1 to 31 and are refused with SIG_ERR.
    EXPECT_EQ(QV_install_signal(0, first_handler), SIG_ERR);
    EXPECT_EQ(QV_install_signal(32, first_handler), SIG_ERR);
    sigaction(SIGUSR1, &saved, nullptr);
}

// Fault handlers run on the alternate stack, so that a stack overflow in
// native code still becomes a fatal error; the jump back restores the
// signal mask of the recovery point, so the next fault is caught too.
volatile int overflow_depth_limit = 1 << 30;
// Each frame holds at least 512 bytes, so the stack runs out long before the depth limit. The
// volatile pad and the addition after the call hinder the compiler from dropping the frames or
// turning the recursion into a loop.
int overflow(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    if (depth >= overflow_depth_limit) return pad[0];
    return overflow(depth + 1) + pad[0];
}

TEST(FatalSignal, StackOverflowRestartsTwice) {
    auto child = [] {
        FILE* f = capture_user_error();
        static sigjmp_buf point;
        recovery_point = &point;
        // Static and volatile, so that the count survives the jump; an ordinary local changed
        // after sigsetjmp would have no defined value afterwards.
        static volatile int restarts = 0;
        QV_install_signal(SIGSEGV, on_fatal_signal);
        if (sigsetjmp(point, 1) != 0) restarts = restarts + 1;
        // The first pass and the first restart both overflow the stack. After the second restart
        // the count is 2 and the checks run.
        if (restarts < 2) {
            // A fatal error disables aborts, so they must be enabled again in each round, or the
            // second overflow would end the child.
            bip_enable_abort(engine_worker);
            overflow(0);
        }
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        // SIGSEGV is blocked while its handler runs. Had the jump not restored the mask, it would
        // still be blocked here.
        if (sigismember(&mask, SIGSEGV)) _exit(10);
        if (strcmp(error_state.text, "segmentation violation") != 0) _exit(11);
        fflush(f);
        rewind(f);
        char text[256] = {};
        size_t n = fread(text, 1, sizeof text - 1, f);
        text[n] = 0;
        if (strcmp(text, "{ERROR: segmentation violation}\n{ERROR: segmentation violation}\n") != 0) _exit(12);
        _exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
