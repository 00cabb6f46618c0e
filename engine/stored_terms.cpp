// The term copier behind stored records and copy_term/2.
//
// A copy runs in two passes over the source term, both iterative over
// explicit work stacks. The sizing pass counts the cells the copy needs and
// marks each compound's first cell (bit 0 seen, bit 1 seen again: shared)
// and each attributed variable's first cell (bit 0). The copy pass writes
// every compound once: shared compounds are found again through a small
// table from source address to copy offset; a variable met for the first
// time is overwritten with a marker word (tag 0xb, never found in a cell a
// reference can name) that carries the offset of its copy, so that later
// occurrences refer to the same new variable. Afterwards the overwritten
// variables get their words back and the marks are cleared.
//
// findall/3's solutions, which only copy_cells reads back, are copied in
// one pass instead (copy_one_pass): the sharing is kept by forwarding words
// left in the first cells of the compounds copied.
//
// BDD nodes stay canonical. A record holds its nodes as leading groups of
// four cells in the order of their addresses, so that children come before
// their parents; a load enters the copied nodes in the node table in that
// order, and a copied node that equals one already there gives way to it:
// every word of the copy that points to it is redirected to the existing
// node. copy_term/2 shares nodes as it shares numbers, since they are
// ground.
#include "engine/stored_terms.h"

#include <algorithm>
#include <cstring>

#include "engine/atoms.h"
#include "engine/bdd.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/modules.h"
#include "engine/unify.h"
#include "engine/term_walks.h"

namespace {

constexpr uint32_t MARK_BITS = 3;
constexpr term MARKER_TAG = 0xb0000000u;
constexpr term MUTABLE_FUNCTOR = atom_const(A_MUTABLE) | (2u << 20);

work_stack todo;    // sizing: terms to visit; copy: destination cells to resolve
work_stack marked;  // cells whose mark bits the sizing pass set
work_stack saved;   // pairs {cell, word} of variables overwritten with a marker
work_stack nodes;   // the BDD nodes the sizing pass met, for the leading groups
uint32_t node_refs; // the words of a copy that point to nodes
// A work stack could not grow: the copy gives up (work_try_reserve has
// queued the error), and clear_marks still undoes everything it did.
bool out_of_room = false;

inline bool room(work_stack* s, uint32_t n) {
    if (out_of_room) return false;
    if (s->capacity - s->top >= n) return true;
    if (!work_try_reserve(s, n)) out_of_room = true;
    return !out_of_room;
}

// Shared compounds: source address -> byte offset of the copy. Open
// addressing, cleared after each copy.
struct share_entry {
    eaddr source;
    uint32_t offset;
};
share_entry* share_slots = nullptr;
uint32_t share_capacity = 0;  // a power of two, or 0

inline term masked(eaddr a) { return cell_at(a) & ~MARK_BITS; }
inline bool is_marker(term t) { return tag_of(t) == 0xb; }

// Follow references; stops at an unbound variable (its reference word) or a
// marker word left by the copy pass.
inline term follow(term t) {
    while (is_ref(t)) {
        term c = masked(ref_addr(t));
        if (c == t || is_marker(c)) return c == t ? t : c;
        t = c;
    }
    return t;
}

inline uint32_t box_words(term header) { return box_bytes(header) / 4 + 1; }

// A BDD node the copies keep canonical: a node functor, a small integer
// variable and children that are terminals or nodes. Other terms with
// those functors are copied as the structures they are.
inline bool is_node_at(eaddr a, term first) { return is_bdd_functor(first) && bdd_well_formed(a); }

// Make the table empty and large enough; nothing to do without shared
// compounds, since only those are looked up. False, with the heap's
// resource error queued, when the space has no room for the table.
bool share_reset(uint32_t shared) {
    if (!shared) return true;
    uint32_t need = 16;
    while (need < 2 * shared) need *= 2;
    if (need > share_capacity) {
        if (share_slots) block_free(share_slots, sizeof(share_entry) * size_t(share_capacity));
        share_slots = static_cast<share_entry*>(block_try_alloc(sizeof(share_entry) * size_t(need)));
        share_capacity = share_slots ? need : 0;
        if (!share_slots) {
            give_up_with_error(ERR_NO_MEMORY);
            return false;
        }
    }
    memset(share_slots, 0, sizeof(share_entry) * size_t(share_capacity));
    return true;
}

share_entry* share_find(eaddr source) {
    uint32_t mask = share_capacity - 1;
    for (uint32_t i = (source >> 2) * 2654435761u & mask;; i = (i + 1) & mask)
        if (share_slots[i].source == source || share_slots[i].source == 0) return &share_slots[i];
}

struct sizing {
    uint32_t cells = 0;
    uint32_t shared = 0;
    bool needs_copy = false;  // met a variable, an attributed variable or a $mutable
};

// A cell whose mark could not be listed is left unmarked.
inline bool mark_first(eaddr a, term bits) {
    if (!(cell_at(a) & MARK_BITS)) {
        if (!room(&marked, 1)) return false;
        marked.words[marked.top++] = a;
    }
    cell_at(a) |= bits;
    return true;
}

// Count the cells of a copy of t. inline_boxes: boxes are copied (stored
// records) rather than shared (copies on the heap).
sizing size_term(term t, bool inline_boxes) {
    sizing z;
    uint32_t base = todo.top;
    out_of_room = false;
    if (!room(&todo, 1)) return z;
    todo.words[todo.top++] = t;
    while (todo.top > base && !out_of_room) {
        term u = follow(todo.words[--todo.top]);
        if (is_ref(u)) {
            z.needs_copy = true;
            if (!is_attr_ref(u)) continue;
            eaddr a = ref_addr(u);
            if (cell_at(a) & 1) continue;
            if (!mark_first(a, 1) || !room(&todo, 2)) break;
            z.cells += 3;
            todo.words[todo.top++] = masked(a + 8);
            todo.words[todo.top++] = cell_at(a + 4);
            continue;
        }
        if (!is_compound(u)) continue;
        eaddr a = compound_addr(u);
        term first = masked(a);
        if (is_struct(u) && is_box_header(first)) {
            if (inline_boxes) z.cells += box_words(first);
            continue;
        }
        term m = cell_at(a) & MARK_BITS;
        if (m) {
            if (m == 1) {
                cell_at(a) |= MARK_BITS;
                z.shared++;
            }
            continue;
        }
        if (is_struct(u) && is_node_at(a, first)) {
            // Heap copies share the node; records give it a leading group,
            // found through the share table like a shared compound.
            if (!inline_boxes) continue;
            if (!mark_first(a, MARK_BITS) || !room(&nodes, 1) || !room(&todo, 2)) break;
            nodes.words[nodes.top++] = a;
            z.shared++;
            z.cells += 4;
            todo.words[todo.top++] = cell_at(a + 12);
            todo.words[todo.top++] = cell_at(a + 8);
            continue;
        }
        if (!mark_first(a, 1)) break;
        if (is_list(u)) {
            z.cells += 2;
            if (!room(&todo, 2)) break;
            todo.words[todo.top++] = cell_at(a + 4);
            todo.words[todo.top++] = first;
            continue;
        }
        unsigned n = functor_arity(first);
        z.cells += n + 1;
        if (first == MUTABLE_FUNCTOR) {
            z.needs_copy = true;
            if (!room(&todo, 1)) break;
            todo.words[todo.top++] = cell_at(a + 4);
            continue;
        }
        if (!room(&todo, n)) break;
        for (unsigned i = n; i >= 1; i--) todo.words[todo.top++] = cell_at(a + 4 * i);
    }
    todo.top = base;
    return z;
}

void clear_marks() {
    // Newest first: a list's first cell can be overwritten twice (a
    // variable in it, then the list itself in a one-pass copy).
    for (uint32_t i = saved.top; i > 0; i -= 2) cell_at(saved.words[i - 2]) = saved.words[i - 1];
    saved.top = 0;
    nodes.top = 0;
    for (uint32_t i = 0; i < marked.top; i++) cell_at(marked.words[i]) &= ~MARK_BITS;
    marked.top = 0;
    work_trim(&saved);
    work_trim(&marked);
    work_trim(&todo);
    work_trim(&nodes);
}

// The copy pass. dst: the destination cells; add: what a pointing word of
// the copy adds to its byte offset (0 in a record, the copy's address on
// the heap); *pos: the next free destination cell. The cells already in
// dst at the indices pushed on `todo` hold source words to resolve.
struct copier {
    uint32_t* dst;
    eaddr add;
    uint32_t pos;
    bool inline_boxes;

    uint32_t take(uint32_t n) {
        uint32_t p = pos;
        pos += n;
        return p;
    }

    // Without room to save the word the variable is left as it is; the
    // copy is given up.
    void overwrite_variable(eaddr cell, uint32_t offset) {
        if (!room(&saved, 2)) return;
        saved.words[saved.top++] = cell;
        saved.words[saved.top++] = cell_at(cell);
        cell_at(cell) = MARKER_TAG | offset | (cell_at(cell) & MARK_BITS);
    }

    // The copy of a compound's cells at a fresh place; gives that place.
    uint32_t open_compound(eaddr a, term first, bool list) {
        term m = cell_at(a) & MARK_BITS;
        unsigned n = list ? 2 : functor_arity(first) + 1;
        uint32_t p = take(n);
        if (m == MARK_BITS) *share_find(a) = {a, 4 * p};
        if (!room(&todo, n)) return p;
        if (list) {
            dst[p] = first;
            dst[p + 1] = cell_at(a + 4);
            todo.words[todo.top++] = p + 1;
            todo.words[todo.top++] = p;
            return p;
        }
        dst[p] = first;
        for (unsigned i = 1; i < n; i++) dst[p + i] = cell_at(a + 4 * i);
        if (first == MUTABLE_FUNCTOR) {
            dst[p + 2] = make_small(0);
            todo.words[todo.top++] = p + 1;
            return p;
        }
        for (unsigned i = n - 1; i >= 1; i--) todo.words[todo.top++] = p + i;
        return p;
    }

    void resolve(uint32_t idx) {
        term u = follow(dst[idx]);
        if (is_marker(u)) {
            dst[idx] = dst[(u & 0x0ffffffc) / 4];
            return;
        }
        if (is_ref(u)) {
            eaddr a = ref_addr(u);
            if (is_attr_ref(u)) {
                uint32_t p = take(3);
                dst[p] = TAG_ATTR + add + 4 * p;
                dst[p + 1] = cell_at(a + 4);
                dst[p + 2] = cell_at(a + 8);
                if (!room(&todo, 2)) return;
                todo.words[todo.top++] = p + 2;
                todo.words[todo.top++] = p + 1;
                overwrite_variable(a, 4 * p);
                dst[idx] = dst[p];
            } else {
                dst[idx] = add + 4 * idx;
                overwrite_variable(a, 4 * idx);
            }
            return;
        }
        if (!is_compound(u)) {
            dst[idx] = u;
            return;
        }
        eaddr a = compound_addr(u);
        term first = masked(a);
        term tag = u & ~ADDR_MASK;
        if (!inline_boxes && is_struct(u) && is_node_at(a, first)) {
            dst[idx] = u;
            return;
        }
        if (is_struct(u) && is_box_header(first)) {
            if (!inline_boxes) {
                dst[idx] = u;
                return;
            }
            uint32_t n = box_words(first);
            uint32_t p = take(n);
            memcpy(dst + p, space_ptr(a), 4 * size_t(n));
            dst[p] = first;
            dst[idx] = TAG_STRUCT + add + 4 * p;
            return;
        }
        if ((cell_at(a) & MARK_BITS) == MARK_BITS) {
            share_entry* e = share_find(a);
            if (e->source == a) {
                node_refs += is_bdd_functor(first);
                dst[idx] = tag + add + e->offset;
                return;
            }
        }
        dst[idx] = tag + add + 4 * open_compound(a, first, is_list(u));
    }

    // The leading groups: the nodes the sizing pass met, by address, each
    // entered in the share table so that every reference finds its group.
    void lay_out_nodes() {
        std::sort(nodes.words, nodes.words + nodes.top);
        for (uint32_t i = 0; i < nodes.top && room(&todo, 2); i++) {
            eaddr a = nodes.words[i];
            uint32_t p = take(4);
            *share_find(a) = {a, 4 * p};
            dst[p] = masked(a);
            dst[p + 1] = cell_at(a + 4);
            dst[p + 2] = cell_at(a + 8);
            dst[p + 3] = cell_at(a + 12);
            todo.words[todo.top++] = p + 3;
            todo.words[todo.top++] = p + 2;
        }
    }

    // False when the copy was given up for want of room.
    bool run() {
        while (todo.top && !out_of_room) resolve(todo.words[--todo.top]);
        todo.top = 0;
        return !out_of_room;
    }
};

// Copy the list cell [Head | Tail] into dst, its two cells at dst[last]
// and dst[last + 1], the cells its arguments from dst[start] on; the marks the
// sizing pass set are cleared afterwards. False when the copy was given up
// for want of room.
bool copy_list_cell(uint32_t* dst, uint32_t last, term head, term tail, uint32_t start = 0) {
    copier c{dst, 0, start, true};
    node_refs = 0;
    c.lay_out_nodes();
    c.dst[last] = head;
    c.dst[last + 1] = tail;
    bool done = room(&todo, 2);
    if (done) {
        todo.words[todo.top++] = last + 1;
        todo.words[todo.top++] = last;
        done = c.run();
    }
    clear_marks();
    return done;
}

// The one-pass copy of a findall/3 solution, built in `out` without a
// sizing pass: the list cell [T] takes out's first two cells, and what it
// needs follows as it is met. The source keeps its sharing through words
// overwritten for the copy's duration (each listed in `saved`, undone
// newest first): a variable met becomes a marker word naming its copy, as
// in the two-pass copy, and a compound copied becomes, in its first cell,
// a forwarding word (a marker with bit 0 set) naming the copy's place. A
// reference that reaches a list's forwarded first cell names the head of
// that list's copy. A BDD node ends the copy: the two-pass copy, which
// keeps nodes canonical, takes over.
work_stack out;
constexpr term FORWARD_BIT = 1;
constexpr uint32_t ONE_PASS_MAX_CELLS = ADDR_MASK / 4;

// An atom or small integer: copied as it is, with nothing to resolve (a
// marker word is neither).
inline bool is_constant_word(term t) { return (tag_of(t) | 2) == 0xa; }
inline bool is_forward(term t) { return (t & (0xf0000000u | FORWARD_BIT)) == (MARKER_TAG | FORWARD_BIT); }

// Room for the largest step: a structure of 255 arguments.
constexpr uint32_t STEP_CELLS = 258;

// The copy of solution t into out; 1 when done, 0 when given up for want
// of room (the error queued), -1 at a BDD node. The overwritten words are
// in `saved` either way. The stacks' words and tops are kept in locals,
// which the cell stores cannot alias, and written back when one grows.
int copy_one_pass(term t) {
    out_of_room = false;
    out.top = 0;
    todo.top = 0;
    if (!room(&out, STEP_CELLS) || !room(&todo, STEP_CELLS) || !room(&saved, 2)) return 0;
    uint32_t* o = out.words;
    uint32_t on = 2, ocap = out.capacity;
    uint32_t* td = todo.words;
    uint32_t tn = 0, tcap = todo.capacity;
    uint32_t* sv = saved.words;
    uint32_t sn = saved.top, scap = saved.capacity;
    int result = 1;
    o[0] = t;
    o[1] = ATOM_NIL;
    td[tn++] = 0;
    while (tn) {
        if (ocap - on < STEP_CELLS || tcap - tn < STEP_CELLS || scap - sn < 2 || on > ONE_PASS_MAX_CELLS - STEP_CELLS) {
            out.top = on;
            todo.top = tn;
            saved.top = sn;
            if (on > ONE_PASS_MAX_CELLS - STEP_CELLS) {
                give_up_with_error(ERR_NO_MEMORY);
                out_of_room = true;
            }
            bool ok = room(&out, STEP_CELLS) && room(&todo, STEP_CELLS) && room(&saved, 2);
            o = out.words;
            ocap = out.capacity;
            td = todo.words;
            tcap = todo.capacity;
            sv = saved.words;
            scap = saved.capacity;
            if (!ok) {
                result = 0;
                break;
            }
        }
        uint32_t idx = td[--tn];
        term u = o[idx];
        while (is_ref(u)) {
            term c = cell_at(ref_addr(u));
            if (c == u) break;
            u = c;
        }
        if (tag_of(u) == 0xb) {
            // A marker: the copy of a variable met before, or the head of a
            // list copied before, reached through a reference to its first
            // cell (this head itself when it is an unbound variable).
            o[idx] = (u & FORWARD_BIT) ? (u & 0x0ffffffc) : o[(u & 0x0ffffffc) / 4];
            continue;
        }
        if (is_ref(u)) {
            eaddr a = ref_addr(u);
            sv[sn++] = a;
            sv[sn++] = u;
            if (!is_attr_ref(u)) {
                o[idx] = 4 * idx;
                cell_at(a) = MARKER_TAG | 4 * idx;
                continue;
            }
            uint32_t p = on;
            on += 3;
            o[p] = TAG_ATTR + 4 * p;
            o[p + 1] = cell_at(a + 4);
            o[p + 2] = cell_at(a + 8);
            td[tn++] = p + 2;
            td[tn++] = p + 1;
            cell_at(a) = MARKER_TAG | 4 * p;
            o[idx] = o[p];
            continue;
        }
        if (!is_compound(u)) {
            o[idx] = u;
            continue;
        }
        eaddr a = compound_addr(u);
        term first = cell_at(a);
        term tag = u & ~ADDR_MASK;
        if (is_forward(first)) {
            o[idx] = tag + (first & 0x0ffffffc);
            continue;
        }
        uint32_t p = on;
        if (is_list(u)) {
            term tail = cell_at(a + 4);
            on += 2;
            o[p] = first;
            o[p + 1] = tail;
            if (!is_constant_word(tail)) td[tn++] = p + 1;
            if (!is_constant_word(first)) td[tn++] = p;
        } else if (is_box_header(first)) {
            uint32_t n = box_words(first);
            if (ocap - on < n || n > ONE_PASS_MAX_CELLS - on) {
                out.top = on;
                todo.top = tn;
                saved.top = sn;
                if (n > ONE_PASS_MAX_CELLS - on) {
                    give_up_with_error(ERR_NO_MEMORY);
                    out_of_room = true;
                }
                bool ok = room(&out, n);
                o = out.words;
                ocap = out.capacity;
                if (!ok) {
                    result = 0;
                    break;
                }
            }
            on += n;
            memcpy(o + p, space_ptr(a), 4 * size_t(n));
            o[idx] = TAG_STRUCT + 4 * p;
            continue;
        } else if (is_bdd_functor(first)) {
            result = -1;
            break;
        } else {
            unsigned n = functor_arity(first) + 1;
            on += n;
            uint32_t* d = o + p;
            d[0] = first;
            for (unsigned i = 1; i < n; i++) d[i] = cell_at(a + 4 * i);
            if (first == MUTABLE_FUNCTOR) {
                d[2] = make_small(0);
                if (!is_constant_word(d[1])) td[tn++] = p + 1;
            } else {
                for (unsigned i = n - 1; i >= 1; i--)
                    if (!is_constant_word(d[i])) td[tn++] = p + i;
            }
        }
        sv[sn++] = a;
        sv[sn++] = first;
        cell_at(a) = MARKER_TAG | FORWARD_BIT | 4 * p;
        o[idx] = tag + 4 * p;
    }
    out.top = on;
    todo.top = 0;
    saved.top = sn;
    return result;
}

uint32_t head_key_of(term head) {
    head = deref(head);
    if (!is_struct(head)) return 0;
    term f = struct_functor(head);
    if (is_box_header(f)) return 0;
    term a = deref(struct_arg(head, 1));
    if (is_ref(a)) return 0;
    if (is_list(a)) return functor_word(atom_const(A_DOT), 2);
    if (is_struct(a)) return struct_functor(a);
    return a;
}

// A node of a copy that gives way to an equal one entered before: its
// first cell keeps its functor with mark bit 1, its variable cell holds the
// node it gave way to, until the copy is settled.
constexpr term GAVE_WAY = 2;

inline term given_way_to(term t, eaddr base, eaddr top) {
    if (!is_struct(t) || compound_addr(t) < base || compound_addr(t) >= top) return t;
    eaddr a = compound_addr(t);
    return (cell_at(a) & GAVE_WAY) && is_bdd_functor(cell_at(a) & ~GAVE_WAY) ? cell_at(a + 4) : t;
}

// Call visit(p, word) for each structure start p of the copy in [base,
// top) (boxes skipped with their payload, attributed variables with their
// cells); each structure's cells are then walked as words by word(p).
template <class F, class G>
void walk_copy(eaddr base, eaddr top, F structure, G word) {
    for (eaddr p = base; p < top;) {
        term c = cell_at(p);
        if (is_box_header(c)) {
            p += 4 * box_words(c);
        } else if (is_functor(c)) {
            structure(p, c);
            eaddr end = p + 4 * (functor_arity(c) + 1);
            for (p += 4; p < end; p += 4) word(p);
        } else {
            word(p);
            p += 4;
        }
    }
}

// The nodes of a copy at [base, top) made canonical: the node table's
// entries above base are gone with the cells the copy took; each node, its
// children before it, is entered in the node table or gives way to the
// equal node there; then every word of the copy that points to a node
// that gave way is redirected, and those nodes get their cells back.
void settle_copied_nodes(eaddr base, eaddr top) {
    bdd_prune_nodes(base);
    bool gave_way = false;
    auto enter = [&](eaddr p, term f) {
        if (!is_node_at(p, f)) return;
        cell_at(p + 8) = given_way_to(cell_at(p + 8), base, top);
        cell_at(p + 12) = given_way_to(cell_at(p + 12), base, top);
        term node = make_struct(p);
        term found = bdd_intern_node(node);
        if (found == node) return;
        cell_at(p) = f | GAVE_WAY;
        cell_at(p + 4) = found;
        gave_way = true;
    };
    walk_copy(base, top, enter, [](eaddr) {});
    if (!gave_way) return;
    walk_copy(base, top, [](eaddr, term) {}, [&](eaddr p) { cell_at(p) = given_way_to(cell_at(p), base, top); });
    walk_copy(base, top, [](eaddr p, term f) {
        if ((f & GAVE_WAY) && is_bdd_functor(f & ~GAVE_WAY)) {
            term found = cell_at(p + 4);
            cell_at(p) = f & ~GAVE_WAY;
            cell_at(p + 4) = struct_arg(found, 1);
        }
    }, [](eaddr) {});
}

}  // namespace

uint32_t head_key(term head) { return head_key_of(head); }

eaddr store_term(worker* w, term list_cell) { return store_term_with(w, list_cell, nullptr, nullptr); }

eaddr store_term_with(worker* w, term list_cell, record_alloc_fn alloc, void* ctx) {
    term root = deref(list_cell);
    uint32_t key = head_key_of(list_head(root));
    sizing z = size_term(root, true);
    uint64_t bytes = STORED_HEADER_BYTES + 4 * uint64_t(z.cells);
    void* block = nullptr;
    if (!out_of_room) {
        if (bytes <= ADDR_MASK) block = alloc ? alloc(uint32_t(bytes), ctx) : block_try_alloc(bytes);
        if (!block) give_up_with_error(ERR_NO_MEMORY);
    }
    if (!block || !share_reset(z.shared)) {
        clear_marks();
        if (block && !alloc) block_free(block, bytes);
        return 0;
    }
    auto* h = static_cast<instance_header*>(block);
    memset(h, 0, STORED_HEADER_BYTES);
    h->size = bytes;
    h->key = key;
    h->file = ATOM_NIL;
    h->death = INSTANCE_ALIVE;
    h->ordinal = make_small(0);
    // The root list cell takes the last two cells.
    eaddr a = compound_addr(root);
    uint32_t last = z.cells - 2;
    if ((cell_at(a) & MARK_BITS) == MARK_BITS) *share_find(a) = {a, 4 * last};
    (void)w;
    if (copy_list_cell(reinterpret_cast<uint32_t*>(h + 1), last, masked(a), cell_at(a + 4))) {
        h->bdd_count = node_refs;
        return space_addr(h);
    }
    if (!alloc) block_free(h, bytes);
    return 0;
}

void* store_solution(term t, uint32_t lead, record_alloc_fn alloc, void* ctx, uint32_t* cells) {
    term u = deref(t);
    if (!is_ref(u) && !is_compound(u)) {
        // An atomic solution: nothing to walk or mark.
        auto* p = static_cast<uint32_t*>(alloc(lead + 8, ctx));
        if (!p) {
            give_up_with_error(ERR_NO_MEMORY);
            return nullptr;
        }
        uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(p) + lead);
        dst[0] = u;
        dst[1] = ATOM_NIL;
        *cells = 2;
        return p;
    }
    int done = copy_one_pass(u);
    clear_marks();
    if (done > 0) {
        *cells = out.top;
        void* p = alloc(lead + 4 * out.top, ctx);
        if (p) memcpy(static_cast<unsigned char*>(p) + lead, out.words, 4 * size_t(out.top));
        else give_up_with_error(ERR_NO_MEMORY);
        out.top = 0;
        work_trim(&out);
        return p;
    }
    out.top = 0;
    work_trim(&out);
    if (done == 0) return nullptr;
    // Terms with BDD nodes: sized first, the nodes laid out after the list
    // cell.
    sizing z = size_term(u, true);
    *cells = z.cells + 2;
    uint64_t bytes = lead + 4 * uint64_t(*cells);
    void* p = !out_of_room && bytes <= ADDR_MASK ? alloc(uint32_t(bytes), ctx) : nullptr;
    if (!p && !out_of_room) give_up_with_error(ERR_NO_MEMORY);
    if (!p || !share_reset(z.shared)) {
        clear_marks();
        return nullptr;
    }
    // The list cell is new, so shared by nothing.
    if (copy_list_cell(reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(p) + lead), 0, u, ATOM_NIL, 2))
        return p;
    return nullptr;
}

term load_stored_term(eaddr record, unsigned live) {
    worker* w = engine_worker;
    uint32_t n = stored_cell_count(record);
    if (heap_words_short(w, n + 128) && !try_ensure_heap_space(n + 128, live)) return 0;
    eaddr base = w->h;
    copy_stored_cells(record, base);
    w->h = base + 4 * n;
    return make_list(w->h - 8);
}

void copy_stored_cells(eaddr record, eaddr base) {
    copy_cells(reinterpret_cast<const uint32_t*>(stored_header(record) + 1), stored_cell_count(record), base);
}

void copy_cells(const uint32_t* src, uint32_t n, eaddr base) {
    uint32_t* dst = space_ptr<uint32_t>(base);
    bool nodes_met = false;
    for (uint32_t i = 0; i < n;) {
        term t = src[i];
        if (is_box_header(t)) {
            uint32_t k = box_words(t);
            memcpy(dst + i, src + i, 4 * size_t(k));
            i += k;
            continue;
        }
        nodes_met |= is_bdd_functor(t);
        dst[i] = (is_ref(t) || is_compound(t)) ? t + base : t;
        i++;
    }
    if (nodes_met) settle_copied_nodes(base, base + 4 * n);
}

void free_stored_term(eaddr record) {
    instance_header* h = stored_header(record);
    h->ordinal = 0;
    if (!keep_freed_ball_block(h, h->size)) block_free(h, h->size);
}

eaddr duplicate_stored_term(eaddr record) {
    instance_header* h = stored_header(record);
    void* copy = block_try_alloc(h->size);
    if (!copy) return 0;
    memcpy(copy, h, h->size);
    return space_addr(copy);
}

term copy_record_key(eaddr record) {
    worker* w = engine_worker;
    uint32_t n = stored_cell_count(record);
    const uint32_t* cells = reinterpret_cast<const uint32_t*>(stored_header(record) + 1);
    term head = cells[n - 2];
    if (!is_struct(head)) return 0;
    term arg = cells[compound_addr(head) / 4 + 1];
    if (!is_struct(arg)) return 0;
    const uint32_t* box = cells + compound_addr(arg) / 4;
    if (!is_box_header(box[0])) return 0;
    uint32_t k = box_words(box[0]);
    reserve_heap_words(k + 131, 0);
    eaddr at = w->h;
    memcpy(space_ptr(at), box, 4 * size_t(k));
    w->h = at + 4 * k;
    return make_struct(at);
}

int bip_copy_term(worker* w) {
    for (;;) {
        term t = deref(w->x[0]);
        if (is_ref(t) && !is_attr_ref(t)) return 1;
        if (!is_ref(t) && !is_compound(t)) return unify_terms(w->x[1], t);
        if (is_struct(t) && is_box_header(struct_functor(t))) return unify_terms(w->x[1], t);
        sizing z = size_term(t, false);
        if (out_of_room) {
            clear_marks();
            return 0;
        }
        if (!z.needs_copy) {
            clear_marks();
            return unify_terms(w->x[1], t);
        }
        // One cell more: the root word of the copy.
        uint32_t cells = z.cells + 1;
        if (heap_words_short(w, cells + 128)) {
            clear_marks();
            if (cells > ADDR_MASK / 4 - HEAP_MARGIN_WORDS) {
                give_up_with_error(ERR_NO_MEMORY);
                return 0;
            }
            if (!try_ensure_heap_space(cells + HEAP_MARGIN_WORDS, 2)) return 0;
            continue;
        }
        eaddr base = w->h;
        copier c{space_ptr<uint32_t>(base), base, 1, false};
        c.dst[0] = t;
        bool done = share_reset(z.shared) && room(&todo, 1);
        if (done) {
            todo.words[todo.top++] = 0;
            done = c.run();
        }
        clear_marks();
        if (!done) return 0;
        w->h = base + 4 * c.pos;
        return unify_terms(w->x[1], c.dst[0]);
    }
}
