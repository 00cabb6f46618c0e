/*
 * Builds a small, complete engine state for each test: SetUp saves the worker, gives it new heap,
 * local and trail/choicepoint areas, and lays down a bottom environment and choicepoint. The term
 * helpers then write cells at w->h, or at w->local_top for local_var, and advance it without
 * checking the limits, so a test must stay within the area sizes. TearDown frees the areas through
 * the worker's fields and only then copies the saved worker back.
 */
#include "tests/support/engine_fixture.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_alloc.h"

void EngineFixture::SetUp() {
    w = engine_worker;
    memcpy(&saved_, w, sizeof saved_);
    // The fixture's areas hold no reserves past their ends.
    saved_reserves_ = stack_reserves;
    stack_reserves = {0, 0};
    init_atoms();

    heap_ = space_addr(block_alloc(heap_bytes()));
    w->heap_start = w->h = heap_;
    w->heap_end = heap_ + heap_bytes();
    w->heap_limit = w->heap_end - HEAP_MARGIN_BYTES;
    w->heap_limit_active = w->heap_limit_restore = w->heap_limit;

    local_ = space_addr(block_alloc(local_bytes()));
    w->local_start = local_;
    w->local_end = local_ + local_bytes();
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
    // The bottom environment is two zero cells, for the calling environment and the continuation,
    // so the local top starts 8 bytes in.
    cell_at(local_) = 0;
    cell_at(local_ + 4) = 0;
    w->e = local_;
    w->local_top = local_ + 8;

    eaddr block = space_addr(block_alloc(block_bytes()));
    // One block serves two stacks: the trail grows up from its start and choicepoints grow down
    // from its end.
    w->block_start = w->trail_start = block;
    w->block_end = w->choice_end = block + block_bytes();
    w->choice_end_tagged = w->choice_end - CHOICE_TAG_OFFSET;
    cell_at(block) = 0;
    w->tr = block + 4;

    auto* bottom = static_cast<try_node*>(block_alloc(sizeof(try_node)));
    memset(bottom, 0, sizeof *bottom);
    bottom->frame_size = BOTTOM_CHOICE_BYTES;
    bottom_node_ = space_addr(bottom);
    auto* node = static_cast<try_node*>(block_alloc(sizeof(try_node)));
    memset(node, 0, sizeof *node);
    // This node describes the records push_choicepoint makes: a bare choicepoint with no saved
    // registers after it.
    node->frame_size = sizeof(choicepoint);
    choice_node_ = space_addr(node);

    eaddr b = w->choice_end - BOTTOM_CHOICE_BYTES;
    choicepoint* c = choice_ptr(b);
    c->alternative = bottom_node_;
    c->local_top = w->local_top;
    c->h = w->h;
    // The low two bits are set on top of the saved address, so pop_choicepoint and trail_words
    // mask them off before using it.
    c->tr = w->tr | 3;
    c->e = w->e;
    c->cp = 0;
    for (int i = 0; i < 3; i++) choice_regs(c)[i] = ATOM_NIL;
    w->b = w->b0 = b;
    w->hb = w->h;
    w->hb_local = w->local_top;
    w->undo_index = -6;
    w->wake_count = 0;
    w->gc_choicepoint = 0;
    w->ref_count = 0;
}

eaddr EngineFixture::place(const std::vector<uint16_t>& code) {
    // Rounds up to whole 4-byte cells: three code units take 6 bytes, and (6 + 3) & ~3 gives 8.
    // The rounded size is the one recorded, because block_free is given the size again.
    size_t bytes = (2 * code.size() + 3) & ~size_t(3);
    void* p = block_alloc(bytes);
    memcpy(p, code.data(), 2 * code.size());
    blocks.push_back({space_addr(p), bytes});
    return space_addr(p);
}

void EngineFixture::TearDown() {
    for (auto& b : blocks) block_free(space_ptr(b.first), b.second);
    blocks.clear();
    // The bounds come from the worker, not from heap_ and local_, since an area may have been
    // grown during the test.
    block_free(space_ptr(w->heap_start), w->heap_end - w->heap_start);
    block_free(space_ptr(w->local_start), w->local_end - w->local_start + stack_reserves.local);
    block_free(space_ptr(w->block_start), w->block_end - w->block_start + stack_reserves.choice);
    block_free(space_ptr(bottom_node_), sizeof(try_node));
    block_free(space_ptr(choice_node_), sizeof(try_node));
    memcpy(w, &saved_, sizeof saved_);
    // Restored after the frees, whose sizes add the reserves: these must still be the zeros under
    // which the areas were allocated.
    stack_reserves = saved_reserves_;
}

term EngineFixture::var() {
    eaddr a = w->h;
    cell_at(a) = global_ref(a);
    w->h += 4;
    return global_ref(a);
}

term EngineFixture::attr_var() {
    eaddr a = w->h;
    cell_at(a) = attr_ref(a);
    cell_at(a + 4) = ATOM_NIL;
    cell_at(a + 8) = ATOM_NIL;
    w->h += 12;
    return attr_ref(a);
}

term EngineFixture::local_var() {
    eaddr a = w->local_top;
    cell_at(a) = local_ref(a);
    w->local_top += 4;
    return local_ref(a);
}

term EngineFixture::atom(const char* text) { return intern_atom(text); }

term EngineFixture::flt(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    eaddr a = w->h;
    cell_at(a) = FLOAT_HEADER;
    cell_at(a + 4) = uint32_t(bits);
    cell_at(a + 8) = uint32_t(bits >> 32);
    cell_at(a + 12) = FLOAT_HEADER;
    w->h += 16;
    return make_struct(a);
}

term EngineFixture::big(std::initializer_list<uint32_t> digits) {
    // The size in the header counts the header and the digits but not the closing copy: two digits
    // give 4 + 8 = 12, while the box takes 16 bytes of heap.
    term header = 0xb0000000u | uint32_t(4 + 4 * digits.size());
    eaddr a = w->h;
    cell_at(a) = header;
    eaddr p = a + 4;
    for (uint32_t d : digits) cell_at(p) = d, p += 4;
    cell_at(p) = header;
    w->h = p + 4;
    return make_struct(a);
}

term EngineFixture::s(const char* name, const std::vector<term>& args) {
    eaddr a = w->h;
    cell_at(a) = functor_word(atom(name), unsigned(args.size()));
    for (size_t i = 0; i < args.size(); i++) cell_at(a + 4 + 4 * eaddr(i)) = args[i];
    w->h += 4 + 4 * eaddr(args.size());
    return make_struct(a);
}

term EngineFixture::s(const char* name, std::initializer_list<term> args) {
    return s(name, std::vector<term>(args));
}

term EngineFixture::list(std::initializer_list<term> items, term tail) {
    if (items.size() == 0) return tail;
    eaddr a = w->h;
    w->h += 8 * eaddr(items.size());
    eaddr p = a;
    for (term t : items) {
        cell_at(p) = t;
        // w->h already lies past the last pair, so the test tells whether another pair follows.
        // With two items the first pair links to a + 8, and the second, where p + 8 equals w->h,
        // takes the tail.
        cell_at(p + 4) = p + 8 < w->h ? make_list(p + 8) : tail;
        p += 8;
    }
    return make_list(a);
}

term EngineFixture::mut(term value, term stamp) {
    eaddr a = w->h;
    cell_at(a) = functor_word(atom_const(A_MUTABLE), 2);
    cell_at(a + 4) = value;
    cell_at(a + 8) = stamp;
    w->h += 12;
    return make_struct(a);
}

void EngineFixture::push_choicepoint() {
    eaddr b = w->b - sizeof(choicepoint);
    choicepoint* c = choice_ptr(b);
    c->alternative = choice_node_;
    c->local_top = w->local_top;
    c->h = w->h;
    c->tr = w->tr;
    c->e = w->e;
    c->cp = w->cp;
    w->b = b;
    w->hb = w->h;
    w->hb_local = w->local_top;
}

void EngineFixture::pop_choicepoint() {
    choicepoint* c = choice_ptr(w->b);
    eaddr floor = c->tr & ~3u;
    while (w->tr > floor) {
        w->tr -= 4;
        term e = cell_at(w->tr);
        // An unbound variable is a reference to itself, and the trail entry is that same
        // reference, so storing it back undoes the binding.
        if (is_ref(e)) cell_at(ref_addr(e)) = e;
    }
    w->b = previous_choice(w->b);
    choicepoint* older = choice_ptr(w->b);
    // hb and hb_local must follow the choicepoint that is now current. w->h isn't lowered, so
    // terms built since the push stay on the heap.
    w->hb = older->h;
    w->hb_local = older->local_top;
}

bool EngineFixture::heap_marks_clean() const {
    for (eaddr p = w->heap_start; p < w->h;) {
        term c = cell_at(p);
        // Number boxes hold raw words, whose low bits are data and not marks, so the walk jumps
        // over the whole box, closing header included.
        if (is_box_header(c) && (tag_of(c) == 0x9 || tag_of(c) == 0xb) && box_bytes(c) >= 8) {
            p += box_bytes(c) + 4;
            continue;
        }
        if (c & 3) return false;
        p += 4;
    }
    return true;
}

uint32_t EngineFixture::trail_words() const {
    return (w->tr - (choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES)->tr & ~3u)) / 4;
}
