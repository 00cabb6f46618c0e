// Marking: the roots of a collection, early reset of the variables that no
// computation can see, and pointer-reversal marking from each root.
//
// Marking from a root walks the graph without a stack: while the walk is
// inside an object, the cell it came from (the parent) holds, in its
// address field, the address of the parent's own parent, and keeps its
// tag. Moving back, the parent's tag says what the object is: a plain
// reference (one cell), a structure, or a list pair or attributed
// variable. A structure's arguments are visited from the first to the
// last, the order in which a term built top down lies on the heap, so that
// marking a large term reads the heap mostly upwards; its last argument
// carries GC_FIRST while it is scanned, and the functor cell is found again
// below the arguments at the end. The cells of a list pair or attributed
// variable are visited from the last to the first, back to the first,
// which carries GC_FIRST (a list built top down has each tail's pair
// above, so it is read upwards too).
//
// Most cells need no visit of their own: those that are atomic, marked
// already, or point to a box (marked at its header and counted, never
// entered) or to an object marked already or being scanned are marked in
// passing. And an object whose last field to visit is the only one left
// needs no way back: that field is entered without reversing the pointer
// to the object (see mark_from), so chains of such objects (a list whose
// heads need no visit, a reference to a variable, an attributed variable's
// vector, a structure whose other arguments are atomic) cost no walk back.
#include "engine/gc.h"
#include "engine/gc_region.h"

#include "engine/atoms.h"
#include "engine/errors.h"

gc_counters gc_stats;

namespace {

// Marks from each root that next_root gives, until it gives 0.
template <class Roots>
void mark_all(Roots next_root) {
    // The space's base, the collected heap's bounds and the count of marked
    // cells in locals, for the reason gc_cell gives.
    unsigned char* const base = space_base;
    const eaddr lo = gc_area.heap, size = gc_area.top - gc_area.heap;
    uint32_t marked = 0, bdd_nodes = 0;
    const term bdd_pos = functor_word(atom_const(A_BDD_POS), 3), bdd_neg = functor_word(atom_const(A_BDD_NEG), 3);
    auto cell = [base](eaddr a) -> term& { return gc_cell(base, a); };
    auto in_heap = [lo, size](eaddr a) { return a - lo < size; };

    // Whether an unmarked field at `field` holding the word t (its bits
    // cleared) needs no visit: the visit would only mark the field. A box
    // it points to is marked here. (A field is never a functor word.)
    auto passes = [&](term t, eaddr field) -> bool {
        const unsigned tag = tag_of(t);
        // Atomic words first, then the pointers by how often they pass.
        if (tag >= 0x8 && tag != 0xc && tag != 0xe) return true;
        if (tag >= 0x4) return false;
        eaddr a = t & GC_ADDRESS;
        if (!in_heap(a)) return true;
        term first = cell(a);
        if (tag == 0xe) {
            if (first & GC_MARK) return true;
            if (!(first & BOX_BIT)) return false;
            cell(a) = first | GC_MARK;
            marked += box_bytes(first) / 4 + 1;
            return true;
        }
        if (first & GC_FIRST) return true;
        if (tag == 0xc) return first & cell(a + 4) & GC_MARK;
        if (tag >= 0x2) return first & cell(a + 4) & cell(a + 8) & GC_MARK;
        return a == field || (first & GC_MARK);
    };

    eaddr current, previous = 0;
    // A run: the walk entered the last field left to visit of one object
    // after another without reversing the pointers to them, since nothing
    // is left to do in an object once that field is entered. run_origin is
    // the cell that entered the first of them, and `previous` is still that
    // cell's parent. A run that ends at a cell with nothing to enter goes
    // straight back to the origin's parent; one that must enter something
    // is reversed first, as if it had been walked the long way.
    eaddr run_origin = 0;
next_root:
    current = next_root();
    if (!current) {
        gc_stats.marked += marked;
        gc_stats.bdd_nodes += bdd_nodes;
        return;
    }
forward : {
    term word = cell(current);
    if (word & GC_MARK) goto done;
    cell(current) = word | GC_MARK;
    marked += in_heap(current);
    term t = word & ~GC_BITS;
    eaddr a = t & GC_ADDRESS;
    eaddr next;
    switch (tag_of(t)) {
    case TAG4_GLOBAL_REF:
    case TAG4_GLOBAL_REF_HIGH:
        // A cell with GC_FIRST is marked later by whoever set it: the object
        // being scanned that it begins or ends, or its turn on the
        // attributed list. The one cell a reference names is its last field.
        if (!in_heap(a) || a == current || (cell(a) & (GC_MARK | GC_FIRST))) goto done;
        if (!run_origin) run_origin = current;
        current = a;
        goto forward;
    case TAG4_ATTR_REF:
    case TAG4_ATTR_REF_HIGH: {
        if (!in_heap(a) || (cell(a) & GC_FIRST) || (cell(a) & cell(a + 4) & cell(a + 8) & GC_MARK)) goto done;
        // An unbound attributed variable (its own reference) whose goals
        // need no visit: its vector is the last field left.
        term goals = cell(a + 8), self = cell(a);
        bool self_done = (self & GC_MARK) || self == attr_ref(a);
        if (self_done && !(goals & GC_FIRST) && ((goals & GC_MARK) || passes(goals, a + 8))) {
            if (!(goals & GC_MARK)) cell(a + 8) = goals | GC_MARK, marked++;
            if (!(self & GC_MARK)) cell(a) = self | GC_MARK, marked++;
            term vector = cell(a + 4);
            if (!(vector & GC_FIRST) && ((vector & GC_MARK) || passes(vector, a + 4))) {
                if (!(vector & GC_MARK)) cell(a + 4) = vector | GC_MARK, marked++;
                goto done;
            }
            if (!run_origin) run_origin = current;
            current = a + 4;
            goto forward;
        }
        cell(a) |= GC_FIRST;
        next = a + 8;
        break;
    }
    case TAG4_LOCAL_REF:
    case TAG4_LOCAL_REF + 1:
    case TAG4_LOCAL_REF + 2:
    case TAG4_LOCAL_REF + 3:
        if (in_heap(current)) fatal_error("GC: stack variable in heap");
        goto done;
    case TAG4_LIST_PAIR: {
        if (!in_heap(a)) goto done;
        term head = cell(a);
        if ((head & GC_FIRST) || (head & cell(a + 4) & GC_MARK)) goto done;
        if ((head & GC_MARK) || passes(head, a)) {
            if (!(head & GC_MARK)) cell(a) = head | GC_MARK, marked++;
            // The end of a list ends the walk here; any other tail is left
            // to the step that enters it.
            if (cell(a + 4) == ATOM_NIL) {
                cell(a + 4) = ATOM_NIL | GC_MARK;
                marked++;
                goto done;
            }
            if (!run_origin) run_origin = current;
            current = a + 4;
            goto forward;
        }
        cell(a) = head | GC_FIRST;
        next = a + 4;
        break;
    }
    case TAG4_STRUCTURE: {
        if (!in_heap(a)) goto done;
        term f = cell(a);
        if (f & GC_MARK) goto done;
        cell(a) = f | GC_MARK;
        if (f & BOX_BIT) {
            marked += box_bytes(f) / 4 + 1;
            goto done;
        }
        marked++;
        bdd_nodes += term(f == bdd_pos) | term(f == bdd_neg);
        // The leading arguments that need no visit are marked now; a
        // structure of those alone is done, and one whose last argument is
        // the first left is entered there without reversal.
        const eaddr last = a + 4 * functor_arity(f);
        next = a + 4;
        for (; next <= last; next += 4) {
            term u = cell(next);
            if (u & GC_MARK) continue;
            if ((u & GC_FIRST) || !passes(u, next)) break;
            cell(next) = u | GC_MARK;
            marked++;
        }
        if (next > last) goto done;
        if (next == last) {
            if (!run_origin) run_origin = current;
            current = last;
            goto forward;
        }
        cell(last) |= GC_FIRST;
        break;
    }
    default:
        goto done;
    }
    if (run_origin) {
        // Reverse the run, giving each object the GC_FIRST the walk back
        // looks for: a list pair's head, an attributed variable's own cell,
        // a structure's last argument.
        for (eaddr c = run_origin; c != current;) {
            term u = cell(c);
            eaddr object = u & GC_ADDRESS, field;
            switch (tag_of(u)) {
            case TAG4_GLOBAL_REF:
            case TAG4_GLOBAL_REF_HIGH:
                field = object;
                break;
            case TAG4_STRUCTURE:
                field = object + 4 * functor_arity(cell(object));
                cell(field) |= GC_FIRST;
                break;
            default:
                cell(object) |= GC_FIRST;
                field = object + 4;
                break;
            }
            // The object's first cell may be c itself: its bits read again.
            cell(c) = (u & GC_TAG_MASK) | previous | (cell(c) & GC_BITS);
            previous = c;
            c = field;
        }
        run_origin = 0;
    }
    cell(current) = (t & GC_TAG_MASK) | previous | (cell(current) & GC_BITS);
    previous = current;
    current = next;
    goto forward;
}
done:
    if (run_origin) current = run_origin, run_origin = 0;
    while (previous) {
        term parent = cell(previous);
        eaddr start;
        switch (tag_of(parent)) {
        case TAG4_STRUCTURE: {
            // On to the next argument until the last, which carries
            // GC_FIRST; those that need no visit are marked in passing.
            term u = cell(current);
            for (;;) {
                if (!(u & GC_MARK)) {
                    if (!passes(u & ~GC_BITS, current)) goto forward;
                    u |= GC_MARK;
                    cell(current) = u;
                    marked++;
                }
                if (u & GC_FIRST) break;
                current += 4;
                u = cell(current);
            }
            cell(current) = u & ~GC_FIRST;
            start = current - 4;
            while (!is_functor(cell(start) & ~GC_BITS)) start -= 4;
            break;
        }
        case TAG4_ATTR_REF:
        case TAG4_ATTR_REF_HIGH:
        case TAG4_LIST_PAIR: {
            // Down to the first cell, which carries GC_FIRST.
            term u = cell(current);
            for (;;) {
                if (!(u & GC_MARK)) {
                    if (!passes(u & ~GC_BITS, current)) goto forward;
                    u |= GC_MARK;
                    cell(current) = u;
                    marked++;
                }
                if (u & GC_FIRST) break;
                current -= 4;
                u = cell(current);
            }
            cell(current) = u & ~GC_FIRST;
            start = current;
            break;
        }
        default:
            start = current;
            break;
        }
        // Read again: when the object's first cell is the parent itself (a
        // root that is an attributed variable), its GC_FIRST was just cleared.
        parent = cell(previous);
        eaddr grandparent = parent & GC_ADDRESS;
        cell(previous) = (parent & GC_TAG_MASK) | start | (parent & GC_BITS);
        current = previous;
        previous = grandparent;
    }
    goto next_root;
}

void mark_from(eaddr root) {
    mark_all([&root] {
        eaddr r = root;
        root = 0;
        return r;
    });
}

// A root visited once: marked from when it points into the collected heap,
// and left without its mark.
void mark_root_once(eaddr cell) {
    if (!gc_heap_target(cell_at(cell))) return;
    mark_from(cell);
    cell_at(cell) &= ~GC_MARK;
}

// A root that several walks may reach (an environment slot, an old cell
// named by several trail entries): its mark stays, so that it is visited
// once, and threading clears it.
void mark_root_kept(eaddr cell) {
    if (cell_at(cell) & GC_MARK) return;
    if (gc_heap_target(cell_at(cell))) mark_from(cell);
    else cell_at(cell) |= GC_MARK;
}

inline bool in_old_part(term ref) {
    eaddr a = ref_addr(ref);
    if (is_local_ref(ref)) return a < gc_area.local;
    return a < gc_area.heap;
}

inline bool in_collected_local(const worker* w, eaddr a) { return a >= gc_area.local && a < w->local_top; }

// A frame reached again, from an older view, is scanned again (that view
// may keep more slots live) but its callers are not.
void mark_environments(const worker* w, eaddr e, eaddr cp) {
    gc_walk_environments(w, e, cp, mark_root_kept, [](eaddr frame) {
        if (cell_at(frame) & GC_MARK) return false;
        cell_at(frame) |= GC_MARK;
        return true;
    });
}

// Early reset of the entries between floor and top, after the roots of
// every view that can run before backtracking to the choicepoint at floor
// were marked: a binding none of them reaches is undone now, as
// backtracking would undo it.
void early_reset(const worker* w, eaddr floor, eaddr top) {
    gc_for_each_entry(floor, top, [w](eaddr p, term t) {
        if (trail_is_value(t)) {
            eaddr m = compound_addr(cell_at(p));
            if (!gc_in_heap(m) || (cell_at(m) & GC_MARK)) {
                mark_root_once(p + 4);
            } else {
                cell_at(m + 4) = cell_at(p + 4);
                cell_at(p) = cell_at(p + 4) = cell_at(p + 8) = 0;
            }
            return;
        }
        if (trail_is_undo(t)) {
            mark_root_once(p);
            return;
        }
        eaddr a = ref_addr(t);
        if (is_local_ref(t) ? !in_collected_local(w, a) : !gc_in_heap(a)) return;
        if (cell_at(a) & GC_MARK) return;
        if (is_attr_ref(t)) {
            // Its attributes and goals must survive for backtracking.
            cell_at(a) = ATOM_NIL;
            mark_root_once(p);
        } else {
            cell_at(a) = t;
            cell_at(p) = 0;
        }
    });
}

}  // namespace

void gc_mark_cell(eaddr root) { mark_from(root); }

void gc_mark_trail() {
    worker* w = engine_worker;
    // Every unbound attributed variable of the collected heap survives. One
    // still on the list is not entered by marking from another (its first
    // cell carries GC_FIRST) and is marked in its own turn.
    mark_all([a = gc_take_attributed_list()]() mutable {
        eaddr root = a;
        if (root) {
            a = cell_at(root) & GC_ADDRESS;
            cell_at(root) = attr_ref(root);
        }
        return root;
    });
    uint32_t wakes = w->wake_count;
    uint32_t before = gc_stats.marked;
    gc_for_each_entry(gc_area.trail, w->tr, [&wakes](eaddr p, term t) {
        if (trail_is_undo(t)) return;
        if (trail_is_value(t)) {
            eaddr m = compound_addr(cell_at(p));
            if (m < gc_area.heap) mark_root_kept(m + 4);
            return;
        }
        if (is_attr_ref(t) && wakes > 0) {
            wakes--;
            mark_root_once(p);
            return;
        }
        // A cell older than the bound bound to a newer term: the old cell
        // may itself be garbage that only a full collection can see.
        if (in_old_part(t) && gc_heap_target(cell_at(ref_addr(t)))) mark_root_kept(ref_addr(t));
    });
    gc_stats.garbage_left += gc_stats.marked - before;
}

void gc_mark_roots() {
    worker* w = engine_worker;
    term* refs = space_ptr_or_null<term>(w->ref_array);
    for (uint32_t i = 0; refs && i < w->ref_count; i++) mark_root_once(space_addr(&refs[i]));
    eaddr top = w->tr;
    for (eaddr c = gc_area.pseudo; c != gc_area.bound && c < w->choice_end; c = gc_older(c)) {
        choicepoint* cp = choice_ptr(c);
        mark_environments(w, cp->e, cp->cp);
        term* regs = choice_regs(cp);
        for (unsigned i = 0, n = gc_saved_registers(c); i < n; i++) mark_root_once(space_addr(&regs[i]));
        eaddr older = gc_older(c);
        eaddr floor = gc_trail_top(older);
        if (floor < gc_area.trail) floor = gc_area.trail;
        early_reset(w, floor, top);
        top = floor;
    }
}
