// Installing indexicals and making their propagators.
#include "fd_indexicals.h"

#include <unordered_set>
#include <vector>

#include "fd_builtins.h"
#include "fd_code_check.h"
#include "fd_machine.h"

namespace {

// Every constraint the resource made kind 27, with the module it was
// installed in, and the lists set aside by installing a kind again.
struct installed {
    // The definition is the key that known_constraint searches by. Heads is the address of a block
    // of four list heads, one for each kind 0 to 3, so the list of kind k hangs at heads + 4 * k.
    QV_eaddr definition;
    QV_eaddr heads;
    fd_word module;
};
// Pointers into this vector, such as those known_constraint returns, do not survive a push_back.
std::vector<installed> constraints;
// First records of lists that fd_install replaced. Propagators may still carry their addresses, so
// they stay allocated until fd_free_all_indexicals.
std::vector<QV_eaddr> retired;
// Every record alive, for checking an address word a term carries.
std::unordered_set<QV_eaddr> records_made;
// Address of a small block that holds the pointer to free_indexicals. The first install makes it,
// and build_record puts it into the records.
QV_eaddr free_handle = 0;

// Used for both allocating and freeing a record, so the two sizes always agree.
constexpr size_t RECORD_BYTES = sizeof(indexical_record);
static_assert(RECORD_BYTES == 40);

QV_eaddr addr_of(const void* p) { return QV_space_addr(fd_space_base, p); }
template <class T> T* at(QV_eaddr a) { return static_cast<T*>(QV_space_ptr(fd_space_base, a)); }

bool is_atom_word(fd_word t) { return QV_is_atom(t); }
bool is_atomic_word(fd_word t) { return fd_is_small(t) || is_atom_word(t); }

// The n items of a proper list, or null when it is no list of n.
fd_word* list_items(fd_word list, unsigned n) {
    // The extra element gives an empty list a real array, so null is left to mean failure. A list
    // that is too short, too long or has an open tail fails the test at the end.
    fd_word* out = fd_scratch_array<fd_word>(n + 1);
    unsigned k = 0;
    fd_word l = fd_deref(list);
    for (; QV_is_list(l) && k < n; l = fd_deref(fd_cell(fd_addr(l) + 4))) out[k++] = fd_deref(fd_cell(fd_addr(l)));
    return k == n && l == FD_NIL ? out : nullptr;
}

bool small_in(fd_word t, int64_t lo, int64_t hi) {
    return fd_is_small(t) && fd_value(t) >= lo && fd_value(t) <= hi;
}

void free_literal(fd_word entry) {
    // Tells apart the forms convert_literal makes: a set low bit marks a hash table address, and a
    // structure word leads to a set block with its header. Atoms, plain integers and the empty set
    // own no memory.
    if (fd_is_small(entry) && (entry & 1)) {
        auto* t = at<hash_table>(QV_address_of_word(entry - 1));
        block_free(t, (t->mask & ~7u) + 16);
    } else if (QV_is_struct(entry) && QV_is_bignum_header(fd_cell(fd_addr(entry)))) {
        block_free(at<void>(fd_addr(entry)), QV_box_bytes(fd_cell(fd_addr(entry))));
    }
}

void free_list(QV_eaddr first) {
    while (first) {
        indexical_record* r = fd_record(first);
        // The link must be read before the record is freed at the end of the round.
        QV_eaddr next = r->next;
        if (r->dependencies) block_free(at<void>(r->dependencies), 4 * r->dependency_count);
        if (r->code) block_free(at<void>(r->code), 4 * r->code_length);
        if (r->literals) {
            for (uint32_t i = 0; i < r->literal_count; i++) free_literal(at<fd_word>(r->literals)[i]);
            block_free(at<void>(r->literals), 4 * r->literal_count);
        }
        records_made.erase(first);
        // Several addresses can share a cache slot, so the slot is cleared just when it holds this
        // record. Otherwise a stale hit could bring a freed record back.
        if (fd_known_cache[fd_known_slot(first)] == first) fd_known_cache[fd_known_slot(first)] = 0;
        block_free(r, RECORD_BYTES);
        first = next;
    }
}

// The engine's free function of a list, through the handle every record
// carries: the list is set aside, not freed, while propagators may
// still name its records.
void free_indexicals(QV_eaddr head) {
    QV_eaddr first = fd_cell(head);
    if (first) retired.push_back(first);
    // Emptying the head keeps the list from being retired or freed a second time through it.
    fd_cell(head) = 0;
}

// One indexical of the library's term, checked and read.
struct parsed {
    // These arrays lie in the scratch area, and deps and literals hold words of the caller's term.
    // They must be used up by build_record before anything can move that term.
    fd_word* deps;
    fd_word* literals;
    fd_code_item* items;
    fd_literal_info* infos;
    unsigned ndeps, nlits, nitems, target;
};

// Reads one ix/7 term into p and gives null on success, or the reason that fd_install throws. The
// counts are checked before the arrays are sized by them, and nothing permanent is allocated, so a
// failure needs no cleanup.
const char* parse(fd_word ix, unsigned arity, parsed& p) {
    if (fd_functor_of(ix) != fd_functors.ix7) return "an indexical that is no ix/7 term";
    fd_word ndeps = fd_arg(ix, 2), target = fd_arg(ix, 3), len = fd_arg(ix, 5), nlits = fd_arg(ix, 7);
    if (!small_in(ndeps, 0, 1 << 16) || !small_in(len, 1, 1 << 20) || !small_in(nlits, 0, 1 << 16))
        return "counts out of range";
    // Targets count from 0. With arity 0 the range is 0..-1, so no target is accepted.
    if (!small_in(target, 0, int64_t(arity) - 1)) return "a target beyond the arity";
    p.target = unsigned(fd_value(target));
    p.ndeps = unsigned(fd_value(ndeps));
    p.nitems = unsigned(fd_value(len));
    p.nlits = unsigned(fd_value(nlits));
    p.deps = list_items(fd_arg(ix, 1), p.ndeps);
    if (!p.deps) return "dependencies that are no list";
    for (unsigned i = 0; i < p.ndeps; i++) {
        fd_word d = p.deps[i];
        if (!QV_is_struct(d) || QV_functor_arity(fd_cell(fd_addr(d))) != 2) return "a malformed dependency";
        if (!small_in(fd_arg(d, 1), 0, int64_t(arity) - 1)) return "a dependency beyond the arity";
        if (!small_in(fd_arg(d, 2), 0, 0x1f)) return "dependency bits out of range";
    }
    fd_word* code = list_items(fd_arg(ix, 4), p.nitems);
    if (!code) return "code that is no list of its length";
    p.literals = list_items(fd_arg(ix, 6), p.nlits);
    if (!p.literals) return "literals that are no list";
    p.infos = fd_scratch_array<fd_literal_info>(p.nlits + 1);
    for (unsigned i = 0; i < p.nlits; i++) {
        fd_word lit = p.literals[i];
        fd_literal_info& info = p.infos[i];
        // A literal that fits no form below stays LIT_BAD without ending the parse; the verdict is
        // left to fd_check_code.
        info = {LIT_BAD, 0, nullptr, 0};
        if (is_atomic_word(lit)) {
            info = {LIT_CONSTANT, lit, nullptr, 0};
        } else if (fd_functor_of(lit) == fd_functors.d1) {
            if (fd_read_set(fd_arg(lit, 1)) != FD_NO_VALUE) info.kind = LIT_SET;
        } else if (QV_is_struct(lit) && QV_functor_arity(fd_cell(fd_addr(lit))) == 1) {
            unsigned pairs = 0;
            fd_word l = fd_arg(lit, 1);
            // The limit ends the walk on a huge or cyclic list. It then stops on a list cell
            // instead of FD_NIL, and the literal stays LIT_BAD.
            for (; QV_is_list(l) && pairs <= (1u << 20); l = fd_deref(fd_cell(fd_addr(l) + 4))) pairs++;
            if (l != FD_NIL) continue;
            int64_t* targets = fd_scratch_array<int64_t>(pairs + 1);
            bool ok = true;
            unsigned k = 0;
            for (l = fd_arg(lit, 1); ok && QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
                fd_word pair = fd_deref(fd_cell(fd_addr(l)));
                ok = QV_is_struct(pair) && QV_functor_arity(fd_cell(fd_addr(pair))) >= 2 &&
                     is_atomic_word(fd_arg(pair, 1)) && fd_is_small(fd_arg(pair, 2));
                // The second argument of a pair is a jump target in the code; the targets are
                // gathered so that fd_check_code can examine them along with the items.
                if (ok) targets[k++] = fd_value(fd_arg(pair, 2));
            }
            if (ok) info = {LIT_TABLE, 0, targets, k};
        }
    }
    p.items = fd_scratch_array<fd_code_item>(p.nitems + 1);
    for (unsigned i = 0; i < p.nitems; i++) {
        fd_word c = code[i];
        fd_code_item& item = p.items[i];
        item = {ITEM_BAD, 0, 0};
        if (fd_is_small(c)) {
            item = {ITEM_INTEGER, fd_value(c), 0};
        } else if (is_atom_word(c)) {
            item = {ITEM_ATOM, 0, c};
        } else if (QV_is_struct(c) && fd_is_small(fd_arg(c, 1)) && QV_functor_arity(fd_cell(fd_addr(c))) == 1) {
            fd_word f = fd_cell(fd_addr(c));
            // The functor names what the integer counts: a/1 an argument, t/1, d/1 and h/1 a
            // literal used as a term, a set or a table, and l/1 a place in the code.
            fd_item_kind k = f == fd_functors.a1 ? ITEM_ARGUMENT
                             : f == fd_functors.t1 ? ITEM_TERM_LITERAL
                             : f == fd_functors.d1 ? ITEM_SET_LITERAL
                             : f == fd_functors.h1 ? ITEM_TABLE_LITERAL
                             : f == fd_functors.l1 ? ITEM_LABEL
                                                   : ITEM_BAD;
            item = {k, fd_value(fd_arg(c, 1)), 0};
        }
    }
    fd_check_slot* slots = fd_scratch_array<fd_check_slot>(p.nitems + 1);
    // The work area holds FD_STACK_DEPTH bytes for each item; the product is formed in size_t
    // because there may be 2^20 items.
    uint8_t* shapes = fd_scratch_array<uint8_t>(size_t(p.nitems) * FD_STACK_DEPTH + 1);
    return fd_check_code(p.items, p.nitems, p.infos, p.nlits, arity, slots, shapes);
}

// Turns a checked literal into a form that outlives the call: a set or table is copied from the
// term into blocks of its own, while a constant is a single word and stays as it is.
fd_word convert_literal(fd_word lit, const fd_literal_info& info) {
    if (info.kind == LIT_CONSTANT) return lit;
    if (info.kind == LIT_SET) {
        fd_word set = fd_read_set(fd_arg(lit, 1));
        if (set == FD_NIL) return FD_NIL;
        uint32_t n = 0;
        for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) n++;
        // One header word and four words for each interval, so two intervals take 4 + 32 = 36
        // bytes. free_literal recognises the block by that header and takes the size to free from
        // it.
        QV_eaddr block = addr_of(block_alloc(4 + 16 * n));
        fd_cell(block) = 0xb0000000u | (4 + 16 * n);
        QV_eaddr p = block + 4;
        for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l), p += 16) {
            fd_word cell = fd_set_interval(l);
            fd_cell(p) = fd_list_word(p + 8);
            fd_cell(p + 4) = fd_set_rest(l) == FD_NIL ? FD_NIL : fd_list_word(p + 16);
            fd_cell(p + 8) = fd_interval_min(cell);
            fd_cell(p + 12) = fd_interval_max(cell);
        }
        // The address is tagged as a structure for the literal array; build_record turns it into a
        // list word at block + 4, where the first interval starts.
        return fd_struct_word(block);
    }
    hash_table* t = hash_new(2, 0);
    for (fd_word l = fd_arg(lit, 1); QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word pair = fd_deref(fd_cell(fd_addr(l)));
        // hash_insert receives the address of t and may replace the table, so the table's address
        // is taken after the last pair.
        hash_slot* s = hash_insert(&t, fd_arg(pair, 1));
        s->value = fd_arg(pair, 2);
    }
    return QV_address_word(addr_of(t)) + 1;
}

QV_eaddr build_record(const parsed& p, QV_eaddr owner, unsigned kind) {
    auto* r = static_cast<indexical_record*>(block_alloc(RECORD_BYTES));
    *r = {};
    r->free_function = free_handle;
    r->owner = owner;
    // The target sits in the low bits and two flags encode the kind: 0 sets the first, 1 sets
    // both, 2 sets neither and 3 sets the second.
    r->flags = p.target | (kind < 2 ? FD_FLAG_KINDS_01 : 0) | (kind & 1 ? FD_FLAG_KIND_BIT : 0);
    r->dependency_count = p.ndeps;
    if (p.ndeps) {
        auto* d = static_cast<fd_word*>(block_alloc(4 * p.ndeps));
        // A dependency is packed into one word, the argument index in the low byte and its bits
        // above: index 2 with bits 5 becomes 0x0502. fd_mon_vars takes the index back with 0xff.
        for (size_t i = 0; i < p.ndeps; i++)
            d[i] = uint32_t(fd_value(fd_arg(p.deps[i], 1))) | uint32_t(fd_value(fd_arg(p.deps[i], 2))) << 8;
        r->dependencies = addr_of(d);
    }
    r->literal_count = p.nlits;
    fd_word* lits = nullptr;
    if (p.nlits) {
        lits = static_cast<fd_word*>(block_alloc(4 * p.nlits));
        for (size_t i = 0; i < p.nlits; i++) lits[i] = convert_literal(p.literals[i], p.infos[i]);
        r->literals = addr_of(lits);
    }
    r->code_length = p.nitems;
    auto* code = static_cast<fd_word*>(block_alloc(4 * p.nitems));
    r->code = addr_of(code);
    for (size_t i = 0; i < p.nitems; i++) {
        const fd_code_item& item = p.items[i];
        // Each item becomes one word that needs no further lookup when run. Label 6 turns into the
        // address r->code + 24, so the code block must stay where it is. Tables lose their mark
        // bit, and an empty set becomes FD_NIL.
        switch (item.kind) {
        case ITEM_INTEGER:
        case ITEM_ARGUMENT: code[i] = fd_word(item.n); break;
        case ITEM_TERM_LITERAL: code[i] = lits[item.n]; break;
        case ITEM_SET_LITERAL:
            code[i] = QV_is_struct(lits[item.n]) ? fd_list_word(fd_addr(lits[item.n]) + 4) : FD_NIL;
            break;
        case ITEM_TABLE_LITERAL: code[i] = QV_address_of_word(lits[item.n] - 1); break;
        case ITEM_LABEL: code[i] = r->code + 4 * fd_word(item.n); break;
        case ITEM_ATOM: code[i] = item.word; break;
        case ITEM_BAD: code[i] = 0; break;
        }
    }
    // The shape is computed from the converted words, so it has to follow the loop above.
    r->flags |= fd_code_shape(code, r->code_length) << FD_FLAG_SHAPE_SHIFT;
    // From here on fd_known_record_lookup accepts the address when a propagator term carries it.
    records_made.insert(addr_of(r));
    return addr_of(r);
}

installed* known_constraint(QV_eaddr def) {
    // Posting mostly repeats one constraint: the last one found first.
    static size_t last = 0;
    // The index outlives the vector's contents, since fd_free_all_indexicals clears them, so it is
    // checked against the size before use.
    if (last < constraints.size() && constraints[last].definition == def) return &constraints[last];
    for (size_t i = 0; i < constraints.size(); i++)
        if (constraints[i].definition == def) return &constraints[last = i];
    return nullptr;
}

int throw_bad_code(const char* reason) {
    QV_term_ref r = QV_new_term_refs(4);
    // The thrown term is error(domain_error(indexical_code, Reason), '$fd_install'). Reference r +
    // 1 can be filled again once the inner term is built.
    QV_set_text_atom(r + 1, "indexical_code");
    QV_set_text_atom(r + 2, reason);
    QV_build_compound(r + 3, QV_intern_text("domain_error"), 2, r + 1, r + 2);
    QV_set_text_atom(r + 1, "$fd_install");
    QV_build_compound(r, QV_intern_text("error"), 2, r + 3, r + 1);
    QV_throw_ref(r);
    return 0;
}

}  // namespace

// Each slot holds 0 or the address of a record that was found in records_made; another address
// with the same slot number replaces it.
QV_eaddr fd_known_cache[FD_KNOWN_CACHE_SLOTS];

indexical_record* fd_known_record_lookup(fd_word address_word) {
    if (!fd_is_small(address_word)) return nullptr;
    QV_eaddr a = QV_address_of_word(address_word);
    // The integer comes from a term and could be anything, so it is looked up among the living
    // records before it is used as an address.
    if (!records_made.count(a)) return nullptr;
    fd_known_cache[fd_known_slot(a)] = a;
    return fd_record(a);
}

int fd_install(worker* w) {
    fd_enter(w);
    fd_word spec = fd_deref(w->x[0]), module_name = fd_deref(w->x[1]), kind = fd_deref(w->x[2]);
    fd_word count = fd_deref(w->x[3]);
    // Malformed arguments simply fail, while a malformed indexical throws its reason.
    if (!QV_is_struct(spec) || QV_functor_arity(fd_cell(fd_addr(spec))) != 2) return 0;
    fd_word name = fd_arg(spec, 1), arity_word = fd_arg(spec, 2);
    if (!is_atom_word(name) || !small_in(arity_word, 0, QV_MAX_ARITY) || !is_atom_word(module_name)) return 0;
    if (!small_in(kind, 0, 3) || !small_in(count, 0, 1 << 16)) return 0;
    unsigned arity = unsigned(fd_value(arity_word));
    unsigned n = unsigned(fd_value(count));
    fd_word* items = list_items(w->x[4], n);
    if (!items) return 0;
    // Check every indexical before anything changes.
    parsed* all = fd_scratch_array<parsed>(n + 1);
    for (unsigned i = 0; i < n; i++)
        if (const char* e = parse(items[i], arity, all[i])) return throw_bad_code(e);

    if (!free_handle) {
        auto* cell = static_cast<void (**)(QV_eaddr)>(block_alloc(sizeof(void (*)(QV_eaddr))));
        *cell = free_indexicals;
        free_handle = addr_of(cell);
    }
    fd_word goal = name;
    if (arity > 0) {
        // Builds Name(_, ...) above the heap top just for goal_predicate, each argument an unbound
        // cell that refers to itself. w->h is not advanced, so the next heap user overwrites the
        // term.
        fd_cell(w->h) = QV_functor_word(name, arity);
        for (unsigned i = 1; i <= arity; i++) fd_cell(w->h + 4 * i) = w->h + 4 * i;
        goal = fd_struct_word(w->h);
    }
    struct module_record* m = lookup_module(module_name, 1);
    QV_eaddr goal_args = 0;
    definition* def = goal_predicate(m, goal, &goal_args, 1);
    if (!def) return 0;
    QV_eaddr d = addr_of(def);
    installed* c = known_constraint(d);
    // This also runs for a constraint already listed whose definition has since become another
    // kind of predicate. Its entry then gets a new block of heads instead of a second entry.
    if (!c || def->kind != QV_KIND_FD_CONSTRAINT) {
        if (def->kind == QV_KIND_FOREIGN) define_foreign_predicate(QV_atom_text(name), int(arity), m, 0, nullptr);
        set_pred_kind(def, QV_KIND_FD_CONSTRAINT);
        auto* heads = static_cast<QV_eaddr*>(block_alloc(16));
        heads[0] = heads[1] = heads[2] = heads[3] = 0;
        def->clause_info = addr_of(heads);
        if (c) c->heads = def->clause_info, c->module = module_name;
        else constraints.push_back({d, def->clause_info, module_name});
        // The push_back above may have moved the vector's elements, so the pointer is looked up
        // again.
        c = known_constraint(d);
    }
    QV_eaddr head = c->heads + 4 * QV_eaddr(fd_value(kind));
    // Just the list of this kind is replaced; the other three stay. With a count of 0 the kind is
    // left empty.
    free_indexicals(head);
    QV_eaddr previous = 0;
    for (unsigned i = 0; i < n; i++) {
        QV_eaddr r = build_record(all[i], d, unsigned(fd_value(kind)));
        if (previous) fd_record(previous)->next = r;
        else fd_cell(head) = r;
        previous = r;
    }
    return 1;
}

namespace {

// A term as a word that may be stored in the heap: dereferenced, and an
// unbound variable of the local stack bound to a new heap cell.
fd_word global_word(worker* w, fd_word t) {
    // A heap term must not point into the local stack, whose frames can go away before it. The
    // fresh cell refers to itself, which makes it unbound, and the local variable is bound to it.
    t = fd_deref(t);
    if (!QV_is_local_ref(t)) return t;
    fd_word g = w->h;
    fd_cell(g) = g;
    w->h += 4;
    unify_terms(t, g);
    return g;
}

}  // namespace

int fd_get_indexicals(worker* w) {
    fd_enter(w);
    fd_word def_word = fd_deref(w->x[0]), kind = fd_deref(w->x[1]), args = fd_deref(w->x[2]);
    if (!fd_is_small(def_word) || !small_in(kind, 0, 3)) return 0;
    installed* c = known_constraint(QV_address_of_word(def_word));
    if (!c) return 0;
    if (fd_value(kind) == 1) fd_stats[FD_STAT_CONSTRAINTS]++;
    QV_eaddr head = c->heads + 4 * QV_eaddr(fd_value(kind));
    unsigned n = 0;
    for (QV_eaddr r = fd_cell(head); r; r = fd_record(r)->next) n++;
    // Each propagator takes 13 words, and the cells global_word may need come out of the 128 spare
    // ones. All eight registers are kept, and the terms used from here on are read from them
    // again.
    fd_reserve_heap(w, 13 * n + 128, 8);
    args = fd_deref(w->x[2]);
    // Every propagator keeps End and Bool: a variable of the local stack
    // is bound to a new heap cell first, which the terms then share.
    fd_word end = global_word(w, w->x[3]);
    fd_word bool_var = global_word(w, w->x[4]);
    fd_word mutables = fd_deref(w->x[5]);
    unsigned arity = QV_is_struct(args) ? QV_functor_arity(fd_cell(fd_addr(args))) : 0;
    auto target_bound = [&](const indexical_record* r) {
        unsigned t = r->flags & 0xff;
        // A target beyond the argument term counts as bound, which also covers args that are no
        // structure.
        return t >= arity || !fd_is_ref(fd_arg(args, t + 1));
    };
    fd_word attrs = fd_deref(w->x[6]);
    unsigned attrs_arity = QV_is_struct(attrs) ? QV_functor_arity(fd_cell(fd_addr(attrs))) : 0;
    fd_word list = FD_NIL;
    auto make = [&](QV_eaddr r) {
        unsigned t = fd_record(r)->flags & 0xff;
        fd_word p = w->h;
        w->h += 4 * 13;
        fd_word target_attr = t < attrs_arity ? fd_cell(fd_addr(attrs) + 4 * (t + 1)) : FD_NIL;
        // The 13 words are a mutable of 3 at p, the ix/7 term of 8 at p + 12 and its list cell of
        // 2 at p + 44, which is ix + 32. make puts the propagator in front of the list built so
        // far.
        fd_word* c = fd_cells(p);
        c[0] = fd_functors.mutable2;
        c[1] = fd_small(1);
        c[2] = fd_small(0);
        fd_word ix = p + 12;
        c[3] = fd_functors.ix7;
        c[4] = QV_address_word(r);
        c[5] = args;
        c[6] = fd_struct_word(p);
        c[7] = end;
        c[8] = bool_var;
        c[9] = mutables;
        c[10] = target_attr;
        c[11] = fd_struct_word(ix);
        c[12] = list;
        list = fd_list_word(ix + 32);
    };
    // Bound targets at the back in list order, unbound ones in front in
    // reverse list order: build from the back.
    // A constraint has a few indexicals of a kind: their records and
    // whether the target is bound, in a local array when they fit.
    struct entry {
        QV_eaddr record;
        bool bound;
    };
    entry few[8];
    entry* order = n <= 8 ? few : fd_scratch_array<entry>(n + 1);
    unsigned k = 0;
    for (QV_eaddr r = fd_cell(head); r; r = fd_record(r)->next) order[k++] = {r, target_bound(fd_record(r))};
    // For records A, B, C, D with A and C bound, this loop adds C and then A, giving [A, C]. The
    // next adds B and then D, giving [D, B, A, C].
    for (unsigned i = n; i-- > 0;)
        if (order[i].bound) make(order[i].record);
    for (unsigned i = 0; i < n; i++)
        if (!order[i].bound) make(order[i].record);
    return unify_terms(w->x[7], list);
}

int fd_mon_vars(worker* w) {
    fd_enter(w);
    fd_word prop = fd_deref(w->x[0]);
    if (fd_functor_of(prop) != fd_functors.ix7) return 0;
    indexical_record* r = fd_known_record(fd_arg(prop, 1));
    if (!r) return 0;
    fd_reserve_heap(w, 2 * r->dependency_count + 128, 2);
    // The reservation may have collected, so the propagator is read again; the record r lies
    // outside the heap and stays valid.
    prop = fd_deref(w->x[0]);
    fd_word args = fd_arg(prop, 2);
    unsigned arity = QV_is_struct(args) ? QV_functor_arity(fd_cell(fd_addr(args))) : 0;
    uint32_t excluded = r->flags & FD_FLAG_KINDS_01 ? FD_DEP_NOT_KINDS_01 : FD_DEP_NOT_KINDS_23;
    fd_word list = FD_NIL;
    const fd_word* deps = r->dependencies ? at<fd_word>(r->dependencies) : nullptr;
    for (uint32_t i = 0; i < r->dependency_count; i++) {
        // The chosen bit selects: a dependency without it is skipped, and one with it is listed,
        // whatever the constant's name suggests.
        if (!(deps[i] & excluded) || (deps[i] & 0xff) >= arity) continue;
        fd_word v = fd_arg(args, (deps[i] & 0xff) + 1);
        if (!fd_is_ref(v)) continue;
        fd_word cell = w->h;
        w->h += 8;
        fd_cell(cell) = v;
        fd_cell(cell + 4) = list;
        // The list comes out in reverse order of the dependencies, and a variable reached through
        // two of them appears twice.
        list = fd_list_word(cell);
    }
    return unify_terms(w->x[1], list);
}

int fd_find_definition(worker* w) {
    fd_enter(w);
    fd_word goal = fd_deref(w->x[0]), module_name = fd_deref(w->x[1]);
    fd_word result = fd_small(0);
    if (is_atom_word(module_name) && (is_atom_word(goal) || QV_is_struct(goal))) {
        // Unlike fd_install this passes 0 and accepts a null module. A constraint that is not
        // found yields the integer 0 instead of failure; a found one yields the address word that
        // fd_get_indexicals takes as its first argument.
        if (struct module_record* m = lookup_module(module_name, 0)) {
            QV_eaddr goal_args = 0;
            definition* def = goal_predicate(m, goal, &goal_args, 0);
            if (def && def->kind == QV_KIND_FD_CONSTRAINT && known_constraint(addr_of(def)))
                result = QV_address_word(addr_of(def));
        }
    }
    return unify_terms(w->x[2], result);
}

int fd_indexical_data(worker* w) {
    fd_enter(w);
    indexical_record* r = fd_known_record(fd_deref(w->x[0]));
    if (!r) return 0;
    // The owner stored in the record leads back to the entry that knows the module.
    installed* c = known_constraint(r->owner);
    if (!c) return 0;
    return unify_terms(w->x[1], fd_small(int32_t(fd_record_kind(r)))) && unify_terms(w->x[2], c->module);
}

void fd_free_all_indexicals() {
    for (installed& c : constraints)
        for (unsigned k = 0; k < 4; k++) {
            // A list hanging on a head is not among the retired ones, because free_indexicals
            // empties the head when it retires a list, so no list is freed twice. The head is then
            // zeroed, since the predicate's clause_info still points at this block.
            free_list(fd_cell(c.heads + 4 * k));
            fd_cell(c.heads + 4 * k) = 0;
        }
    for (QV_eaddr first : retired) free_list(first);
    constraints.clear();
    retired.clear();
    records_made.clear();
    for (QV_eaddr& a : fd_known_cache) a = 0;
}
