// The event ring, $user_event/0, and how a Ctrl-C request reaches it.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/atoms.h"
#include "builtins/builtin_table.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/events.h"
#include "engine/modules.h"
#include "tests/support/engine_fixture.h"

namespace {

// The callbacks are plain functions, so what they record and how they should behave is kept in
// globals that the fixture resets for each test.
std::vector<term> ran;
int result_at = -1;      // the position of the event that gives 0
int raise_at = -1;       // the position of the event that raises
bool request_inside = false;

// Going through uintptr_t widens the term to pointer size without changing its value, and
// record_event converts it back the same way.
void* as_argument(term t) { return reinterpret_cast<void*>(uintptr_t(t)); }

int record_event(void* argument) {
    // Taken before the push, so the first event has position 0. The default of -1 in result_at and
    // raise_at therefore matches no event.
    int position = int(ran.size());
    ran.push_back(term(reinterpret_cast<uintptr_t>(argument)));
    engine_worker->ref_count += 3;  // restored by the ring after each call
    if (request_inside) QV_request_interrupt();
    // An excp_flag of 0 marks a raised exception and 1 means none. The event still returns 1 here,
    // so the flag alone has to stop the ring.
    if (position == raise_at) engine_worker->fli_data->excp_flag = 0;
    return position == result_at ? 0 : 1;
}

class EventRing : public EngineFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, since the lines below already use the worker.
        EngineFixture::SetUp();
        reset_event_ring();
        ran.clear();
        result_at = raise_at = -1;
        request_inside = false;
        saved_counter = interrupt_counter;
        bip_reset_ctrlc_pending(w);
    }
    void TearDown() override {
        reset_event_ring();
        bip_reset_ctrlc_pending(w);
        interrupt_counter = saved_counter;
        w->fli_data->excp_flag = 1;
        EngineFixture::TearDown();
    }
    void queue(int n, int first = 0) {
        // A failed ASSERT in a helper leaves only the helper, so the test itself would go on with
        // fewer events queued.
        for (int i = 0; i < n; i++) ASSERT_EQ(QV_queue_event(record_event, as_argument(make_small(first + i))), 1);
    }
    std::vector<term> numbers(int n, int first = 0) {
        std::vector<term> v;
        for (int i = 0; i < n; i++) v.push_back(make_small(first + i));
        return v;
    }
    bool check_forced() const { return w->heap_limit_active == 0 && w->heap_limit_restore == 0; }
    int32_t saved_counter = 0;
};

TEST_F(EventRing, HoldsTwoHundredFiftySixAndRefusesTheNext) {
    EXPECT_TRUE(event_ring_empty());
    queue(1);
    EXPECT_TRUE(check_forced()) << "the first event forces the check";
    // Lifting the forced check by hand makes a second forcing visible. The 255 events that follow
    // fill the ring: 1 + 255 = 256.
    w->heap_limit_active = w->heap_limit_restore = w->heap_limit;
    queue(255, 1);
    EXPECT_FALSE(check_forced()) << "later events find the check already due";
    EXPECT_EQ(QV_queue_event(record_event, as_argument(make_small(999))), 0);
    EXPECT_EQ(bip_user_event(w), 1);
    EXPECT_EQ(ran, numbers(256));
    EXPECT_TRUE(event_ring_empty());
}

TEST_F(EventRing, RunsInOrderAcrossTheWrapAndLeavesNoEventPending) {
    queue(200);
    w->ref_count = 5;
    ASSERT_EQ(bip_user_event(w), 1);
    // With 200 places used before, 56 events fit up to the end of the 256 and the other 144 go to
    // the start.
    queue(200, 200);  // wraps past the end of the ring
    ASSERT_EQ(bip_user_event(w), 1);
    EXPECT_EQ(ran, numbers(400));
    // Every event adds 3 to ref_count, yet the value from before the run is back.
    EXPECT_EQ(w->ref_count, 5u);
    EXPECT_EQ(w->heap_limit_restore, w->heap_limit);
    EXPECT_TRUE(event_ring_empty());
}

TEST_F(EventRing, AnEventGivingZeroStopsAndDropsTheRest) {
    result_at = 1;
    queue(4);
    EXPECT_EQ(bip_user_event(w), 0);
    // Positions 0 and 1 ran. The second gave 0, so the remaining two were dropped without being
    // called.
    EXPECT_EQ(ran, numbers(2));
    EXPECT_TRUE(event_ring_empty());
    EXPECT_EQ(w->heap_limit_restore, w->heap_limit);
    queue(1, 10);
    EXPECT_EQ(bip_user_event(w), 1) << "the dropped events do not come back";
    EXPECT_EQ(ran.back(), make_small(10));
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(EventRing, AnEventThatRaisesFailsSoTheExceptionIsThrown) {
    raise_at = 0;
    queue(3);
    EXPECT_EQ(bip_user_event(w), 0);
    EXPECT_EQ(ran.size(), 1u);
    // The run itself has set the flag back to 1; TearDown has not happened yet.
    EXPECT_EQ(w->fli_data->excp_flag, 1);
    EXPECT_TRUE(event_ring_empty());
}

TEST_F(EventRing, AnEmptyRingSucceeds) {
    EXPECT_EQ(bip_user_event(w), 1);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(w->heap_limit_restore, w->heap_limit);
}

// The interrupted code must call control_c_handler/0 first: its
// definition has to exist.
class ControlC : public EventRing {
protected:
    void SetUp() override {
        EventRing::SetUp();
        init_modules();
        define_builtin_predicates(builtin_table, builtin_count);
    }
};

TEST_F(ControlC, TwoRequestsRunTheHandlerOnce) {
    QV_request_interrupt();
    QV_request_interrupt();
    EXPECT_EQ(interrupt_counter, 2);
    EXPECT_TRUE(interrupt_pending());
    EXPECT_TRUE(check_forced());
    EXPECT_TRUE(event_ring_empty()) << "the handler leaves the ring to the engine";
    // The three registers are noted first because taking the interrupt pushes a frame. They are
    // put back below, which discards that frame.
    eaddr e = w->e, top = w->local_top, cp = w->cp;
    ASSERT_EQ(bip_user_event(w), 1);
    auto* frame = space_ptr<environment>(top);
    eaddr handler = special_preds[SP_CONTROL_C_HANDLER_0];
    EXPECT_EQ(w->e, top);
    EXPECT_EQ(frame->ce, e);
    EXPECT_EQ(frame->cp, cp) << "the handler returns to the interrupted continuation";
    // The continuation now points into the handler's definition, so the engine enters the handler
    // next, and the saved cp in the frame leads back to the interrupted code.
    EXPECT_EQ(w->cp, handler + eaddr(offsetof(definition, resume_op)));
    EXPECT_NE(w->cp, cp);
    // The new frame has no variables, just ce and cp at 4 bytes each.
    EXPECT_EQ(w->local_top, top + 8);
    EXPECT_EQ(interrupt_counter, 2) << "the counter stays up until it is reset";
    w->e = e;
    w->local_top = top;
    w->cp = cp;
    // A third request only counts.
    QV_request_interrupt();
    // The counter already stood at 2, so this request is not a first one and leaves nothing
    // waiting.
    EXPECT_FALSE(interrupt_request_waiting());
    bip_reset_ctrlc_pending(w);
    EXPECT_FALSE(interrupt_pending());
}

// A Ctrl-C whose event the full ring refuses must not leave the counter
// raised, or no later Ctrl-C would ever be taken.
TEST_F(ControlC, ARefusedEventClearsTheCounter) {
    // All 256 places are taken, so the event for the request finds no room when the run starts.
    queue(256);
    QV_request_interrupt();
    EXPECT_EQ(bip_user_event(w), 1);
    EXPECT_EQ(ran.size(), 256u);
    EXPECT_FALSE(interrupt_pending());
    eaddr top = w->local_top;
    QV_request_interrupt();
    // Counting starts at 1 again, which makes this a first request that the engine will take.
    EXPECT_EQ(interrupt_counter, 1);
    EXPECT_EQ(bip_user_event(w), 1);
    EXPECT_EQ(w->local_top, top + 8) << "the next request reaches the handler";
}

TEST_F(ControlC, ARequestDuringTheEventsForcesAnotherCheck) {
    request_inside = true;
    queue(1);
    // Queuing the event forced a check. Undoing that here means the one found at the end comes
    // from the request made inside the event, which the run must not wipe out when it restores the
    // limits.
    w->heap_limit_active = w->heap_limit_restore = w->heap_limit;
    EXPECT_EQ(bip_user_event(w), 1);
    EXPECT_TRUE(interrupt_request_waiting());
    EXPECT_TRUE(check_forced());
}

}  // namespace
