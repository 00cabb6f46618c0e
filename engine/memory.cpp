// Integer settings, the creation and resizing of the three stack areas, the
// growth statistics and hooks.
#include "engine/memory.h"
#include "engine/bdd.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/scratch_area.h"
#include "engine/space_alloc.h"
#include "engine/stacks.h"

#include "engine/boxes.h"
#include "engine/hooks.h"
#include "engine/terminal.h"
#include "engine/torture.h"
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Reads settings from the environment or the settings file, turns stack sizes into bytes, and lays
// out the worker's heap, local and trail/choicepoint areas. init_stacks allocates all three anew,
// while apply_stack_sizes resizes the blocks that exist; both go through sizes_from_settings and
// the three bounds setters. stack_reserves is state they share: a local or trail/choicepoint block
// is as large as its area plus the reserve held at that moment, so old sizes must be worked out
// before the reserves are set again.
uint32_t heap_shifts = 0, local_shifts = 0, choice_shifts = 0, shift_time = 0;
int64_t runtime_start = 0, runtime_last = 0;
int64_t walltime_start = 0, walltime_last = 0;
bool gc_explicit_request = false;
stack_reserve_state stack_reserves = {0, 0};

void (*bdd_relocate_hook)(int32_t delta, eaddr new_h) = bdd_tables_relocate;
void (*bdd_free_hook)() = bdd_tables_free;
void (*output_poll_hook)() = nullptr;
bool gc_enabled = true;
int32_t gc_margin_kb = 500;

eaddr dynamic_memory_start = 0;

int64_t engine_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Whole milliseconds, the rest cut off: 2 s and 345678901 ns give 2345.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t engine_wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// --- Settings --------------------------------------------------------------

namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The classic reading: blanks, one sign, digits up to the first non-digit.
// Values beyond 32 bits saturate.
int32_t read_classic_int(const char* s, bool* had_digits) {
    while (is_space(*s)) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t v = 0;
    bool digits = false;
    while (*s >= '0' && *s <= '9') {
        digits = true;
        // Digits stop counting once v passes 2147483648, so v stays below 21474836490 and cannot
        // overflow 64 bits; the remaining digits are still skipped. With 99999999999, v stops at
        // 9999999999 and is clamped to INT32_MAX below, while -2147483648 comes through exactly.
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*s - '0');
        s++;
    }
    if (had_digits) *had_digits = digits;
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

int32_t int_setting(const char* name, int32_t dflt) {
    const char* env = getenv(name);
    // A variable that is set wins even without digits: an empty one gives 0, not dflt.
    if (env) return read_classic_int(env, nullptr);
    int32_t v;
    if (settings_int(name, &v)) return v;
    return dflt;
}

bool setting_text(const char* name, char* buffer, size_t size) {
    if (const char* env = getenv(name)) {
        snprintf(buffer, size, "%s", env);
        return true;
    }
    return settings_text(name, buffer, size);
}

int32_t stack_size_setting(const char* name) {
    char text[SETTING_VALUE_MAX + 1];
    int32_t v;
    bool valid;
    const char* env = getenv(name);
    if (env) {
        // The classic reading accepts trailing text, so 8192k in the environment gives 8192 words;
        // a value from the settings file is judged by parse_setting_int instead.
        v = read_classic_int(env, &valid);
        snprintf(text, sizeof text, "%s", env);
    } else if (settings_text(name, text, sizeof text)) {
        valid = parse_setting_int(text, &v);
    } else {
        return STACK_DEFAULT_WORDS;
    }
    // valid is tested first, because v need not hold a value when parsing failed. Both paths above
    // have filled text for the warnings.
    if (!valid || v <= 0) {
        term_message(0, "Warning: %s=%s is not a usable stack size; using %d words\n", name, text,
                     int(STACK_DEFAULT_WORDS));
        return STACK_DEFAULT_WORDS;
    }
    if (v < STACK_MIN_WORDS) {
        term_message(0, "Warning: %s=%s is too small a stack size; using %d words\n", name, text,
                     int(STACK_MIN_WORDS));
        return STACK_MIN_WORDS;
    }
    // The cap keeps byte counts well within 32 bits: 4 * 16777216 is 64 MiB, and the combined
    // trail/choicepoint block reaches at most 128 MiB before its reserve.
    if (v > STACK_MAX_WORDS) {
        term_message(0, "Warning: %s=%s is too large a stack size; using %d words\n", name, text,
                     int(STACK_MAX_WORDS));
        return STACK_MAX_WORDS;
    }
    return v;
}

// --- Areas -----------------------------------------------------------------

void init_memory_clocks() {
    // Later calls return at once, so a restart does not reset the reference points.
    static bool done = false;
    if (done) return;
    done = true;
    // The one-byte probe is given back at once and only its address is kept; dynamic_memory_start
    // stays 0 when the space refuses it.
    void* probe = space_alloc(1);
    if (probe) {
        dynamic_memory_start = space_addr(probe);
        space_free(probe, 1);
    }
    runtime_start = runtime_last = engine_cpu_ms();
    walltime_start = walltime_last = engine_wall_ms();
}

namespace {

void set_heap_bounds(worker* w, eaddr start, uint32_t bytes) {
    w->heap_start = start;
    w->heap_end = start + bytes;
    w->heap_limit_active = w->heap_limit_restore = 1;
    set_heap_limit(w);
}

// bytes is the usable area without the reserve, which lies past local_end.
void set_local_bounds(worker* w, eaddr start, uint32_t bytes) {
    w->local_start = start;
    w->local_end = start + bytes;
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
}

// Trail and choicepoints share one block: the trail starts at its low end, and the choicepoints
// are bounded by its high end. choice_end_tagged is derived from choice_end and must change with
// it.
void set_block_bounds(worker* w, eaddr start, uint32_t bytes) {
    w->block_start = w->trail_start = start;
    w->block_end = w->choice_end = start + bytes;
    w->choice_end_tagged = w->choice_end - CHOICE_TAG_OFFSET;
}

struct area_sizes {
    uint32_t heap, local, block;  // bytes
};

// Settings count 32-bit words, the result counts bytes. With the default of 4095 words, heap and
// local get 16380 bytes each and the shared block 4 * 8190 = 32760.
area_sizes sizes_from_settings() {
    area_sizes s;
    s.heap = 4 * uint32_t(stack_size_setting("GLOBALSTKSIZE"));
    s.local = 4 * uint32_t(stack_size_setting("LOCALSTKSIZE"));
    s.block = 4 * (uint32_t(stack_size_setting("CHOICESTKSIZE")) + uint32_t(stack_size_setting("TRAILSTKSIZE")));
    return s;
}

// A start of 0 means no area yet: old_bytes is ignored and a new block is taken. Otherwise
// old_bytes must be the whole block, reserve included.
eaddr resize_area(eaddr start, uint32_t old_bytes, uint32_t new_bytes) {
    if (!start) return space_addr(block_alloc(new_bytes));
    if (old_bytes == new_bytes) return start;
    return space_addr(block_realloc(space_ptr(start), old_bytes, new_bytes));
}

}  // namespace

void init_stacks() {
    worker* w = engine_worker;
    // A second call (tests, a restart) replaces the areas.
    read_torture_setting();
    torture_release_quarantine();
    // The old blocks are freed at the size they have now, reserves included, so this must come
    // before stack_reserves is set below. The heap has no reserve past its end.
    if (w->heap_start) block_free(space_ptr(w->heap_start), w->heap_end - w->heap_start);
    if (w->local_start) block_free(space_ptr(w->local_start), w->local_end - w->local_start + stack_reserves.local);
    if (w->block_start) block_free(space_ptr(w->block_start), w->block_end - w->block_start + stack_reserves.choice);
    area_sizes s = sizes_from_settings();
    set_heap_bounds(w, space_addr(block_alloc(s.heap)), s.heap);
    w->wake_count = 0;
    stack_reserves = {STACK_RESERVE_BYTES, STACK_RESERVE_BYTES};
    choice_block_full_error = 0;
    set_local_bounds(w, space_addr(block_alloc(s.local + STACK_RESERVE_BYTES)), s.local);
    set_block_bounds(w, space_addr(block_alloc(s.block + STACK_RESERVE_BYTES)), s.block);
    keep_ball_reserve();
}

void apply_stack_sizes() {
    worker* w = engine_worker;
    area_sizes s = sizes_from_settings();
    read_torture_setting();
    torture_release_quarantine();
    // Put back after the three resizes, so that no change they make to program_space is kept.
    int32_t before = program_space;
    set_heap_bounds(w, resize_area(w->heap_start, w->heap_end - w->heap_start, s.heap), s.heap);
    w->wake_count = 0;
    // Both old sizes are taken here because the next statement overwrites the reserves. A local
    // area of 16380 bytes with its full reserve of 262144 is a block of 278524.
    uint32_t local_bytes = w->local_end - w->local_start + stack_reserves.local;
    uint32_t block_bytes = w->block_end - w->block_start + stack_reserves.choice;
    stack_reserves = {STACK_RESERVE_BYTES, STACK_RESERVE_BYTES};
    set_local_bounds(w, resize_area(w->local_start, local_bytes, s.local + STACK_RESERVE_BYTES), s.local);
    set_block_bounds(w, resize_area(w->block_start, block_bytes, s.block + STACK_RESERVE_BYTES), s.block);
    program_space = before;
    scratch_free();
    if (bdd_free_hook) bdd_free_hook();
    scratch_area_free();
}
