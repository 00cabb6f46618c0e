// The clause index of static predicates: chain layouts built clause by
// clause, fall-through links, the othercase table, placeholder clauses for
// clause-local predicates, the clause built-ins and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins/clause_builtins.h"
#include "engine/atoms.h"
#include "engine/clause_index.h"
#include "engine/dynamic_database.h"
#include "engine/code_cells.h"
#include "engine/hash_table.h"
#include "engine/instructions.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/records.h"

namespace {

constexpr uint16_t W_PROCEED = instruction_word(OP_PROCEED);
constexpr uint16_t W_GET_CONSTANT_X0 = instruction_word(OP_GET_CONSTANT_X0);
constexpr uint16_t W_GET_CONSTANT_X0_PAD = instruction_word(OP_GET_CONSTANT_X0_PAD);
constexpr uint16_t W_GET_LIST_X0 = instruction_word(OP_GET_LIST_X0);

// A clause object as the quick-load reader makes it: the five-word header,
// then the code, no counters; noted as an object not linked yet.
eaddr make_clause(const std::vector<uint16_t>& code) {
    uint32_t size = (uint32_t(code.size()) * 2 + 25) & ~3u;
    auto* c = static_cast<clause_object*>(block_alloc(size));
    memset(c, 0, size);
    c->else_continuation = shared_backtrack_code;
    c->size_flags = size << 7;
    c->counters = space_addr(c) + size;
    memcpy(space_ptr<uint16_t>(clause_code(space_addr(c))), code.data(), 2 * code.size());
    EXPECT_TRUE(note_code_object(space_addr(c)));
    return space_addr(c);
}

// First instructions by letter: c get_constant_x0 (skipped: 3 halfwords),
// p its padded form (4), l get_list_x0 (1), v no first-argument
// instruction (0).
std::vector<uint16_t> code_for(char first) {
    switch (first) {
    case 'c': return {W_GET_CONSTANT_X0, 0, 0, W_PROCEED};
    case 'p': return {W_GET_CONSTANT_X0_PAD, 0, 0, 0, W_PROCEED};
    case 'l': return {W_GET_LIST_X0, W_PROCEED};
    default: return {W_PROCEED};
    }
}

// Terms for the built-ins' arguments, in one block of the engine space.
struct term_area {
    static constexpr uint32_t CELLS = 4096;
    eaddr base = 0;
    uint32_t used = 0;

    term_area() { base = space_addr(block_alloc(4 * CELLS)); }
    ~term_area() { block_free(space_ptr(base), 4 * CELLS); }

    eaddr take(uint32_t n) {
        eaddr a = base + 4 * used;
        used += n;
        EXPECT_LE(used, CELLS);
        return a;
    }
    term var() {
        eaddr a = take(1);
        cell_at(a) = global_ref(a);
        return global_ref(a);
    }
    term structure(const char* name, std::vector<term> args) {
        eaddr a = take(1 + uint32_t(args.size()));
        cell_at(a) = functor_word(intern_atom(name), unsigned(args.size()));
        for (size_t i = 0; i < args.size(); i++) cell_at(a + 4 * eaddr(i + 1)) = args[i];
        return make_struct(a);
    }
    term float_box(double v) {
        eaddr a = take(4);
        cell_at(a) = FLOAT_HEADER;
        memcpy(space_ptr(a + 4), &v, 8);
        cell_at(a + 12) = FLOAT_HEADER;
        return make_struct(a);
    }
    // Key texts of the case tables: "" unbound, "1.5" a float, "7" a small
    // integer, anything else an atom.
    term key(const std::string& text) {
        if (text.empty()) return var();
        if (text.find('.') != std::string::npos) return float_box(std::stod(text));
        if (isdigit(static_cast<unsigned char>(text[0]))) return make_small(std::stoi(text));
        return intern_atom(text.c_str());
    }
    term spec(term module, const char* name, unsigned arity) {
        term n = intern_atom(name);
        if (module) n = structure(":", {module, n});
        return structure("/", {n, make_small(int32_t(arity))});
    }
};

class ClauseIndex : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_atoms();
        init_modules();
        find_fail_node();
    }

    void SetUp() override {
        module = intern_atom("clause_index_test");
        saved_typein = typein_module;
        // The set of code objects not linked yet keeps its table once made:
        // made here, it is no part of what a test's program space counts.
        free_clause(make_clause({W_PROCEED}));
    }

    void TearDown() override {
        for (definition* d : defined) {
            if (d->kind <= KIND_FAST_INDEXED && d->clause_info) free_static_clause_info(d->kind, d->clause_info);
            d->clause_info = 0;
            set_pred_kind(d, KIND_UNDEFINED);
            set_pred_flags(d, 0, PRED_FROM_MASKS);
        }
        typein_module = saved_typein;
    }

    // Name/Arity in the test module, defined as a static predicate of kind.
    definition* define(const char* name, unsigned arity, unsigned kind = KIND_COMPACT) {
        definition* d = resolve_pred_spec(terms.spec(module, name, arity), typein_module);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(d->kind, KIND_UNDEFINED);
        set_pred_kind(d, kind);
        d->clause_info = new_incore_info();
        defined.push_back(d);
        return d;
    }

    // $compiled_clause(Spec, Ref, Mode, '$info'(Mask, Key))
    int compile(const char* name, unsigned arity, eaddr clause, int32_t mask, term key,
                term mode = atom_const(A_COMPACTCODE)) {
        worker* w = engine_worker;
        w->x[0] = terms.spec(module, name, arity);
        w->x[1] = address_word(clause);
        w->x[2] = mode;
        w->x[3] = terms.structure("$info", {make_small(mask), key});
        return bip_compiled_clause(w);
    }

    term module = 0;
    module_record* saved_typein = nullptr;
    term_area terms;
    std::vector<definition*> defined;
};

// Renders a chain as the clause numbers of its nodes, "+N" marking a read
// entry N halfwords past the full entry; checks the fields every node has.
std::string render_chain(eaddr chain, const std::vector<eaddr>& clauses, unsigned arity) {
    EXPECT_NE(chain, 0u);
    std::string out;
    if (chain == shared_end_node) return out;
    for (eaddr n = chain; n != 0 && n != shared_end_node;) {
        const try_node* t = space_ptr<try_node>(n);
        auto it = std::find(clauses.begin(), clauses.end(), t->full_entry - CLAUSE_HEADER_BYTES);
        EXPECT_NE(it, clauses.end());
        unsigned number = unsigned(it - clauses.begin()) + 1;
        EXPECT_EQ(t->ordinal, number);
        EXPECT_EQ(t->frame_size, int16_t(4 * (arity + 6)));
        if (!out.empty()) out += ' ';
        out += std::to_string(number);
        if (t->read_entry != t->full_entry) out += "+" + std::to_string((t->read_entry - t->full_entry) / 2);
        n = t->next;
    }
    return out;
}

// Renders the else continuations: "N>M" when clause N falls through into M.
std::string render_else(const std::vector<eaddr>& clauses) {
    std::string out;
    for (size_t i = 0; i < clauses.size(); i++) {
        if (!out.empty()) out += ' ';
        out += std::to_string(i + 1);
        eaddr e = clause_ptr(clauses[i])->else_continuation;
        if (e == shared_backtrack_code) continue;
        auto it = std::find(clauses.begin(), clauses.end(), e - CLAUSE_HEADER_BYTES);
        EXPECT_NE(it, clauses.end());
        out += ">" + std::to_string(it - clauses.begin() + 1);
    }
    return out;
}

std::string key_text(term key) {
    if (key == FLOAT_HEADER) return "float";
    if (is_small(key)) return std::to_string(small_value(key));
    return atom_text(key);
}

// Keyed chains by key text, plus "default"; every empty slot must share
// the one default chain.
std::map<std::string, std::string> render_othercase(eaddr table, const std::vector<eaddr>& clauses,
                                                    unsigned arity) {
    std::map<std::string, std::string> out;
    hash_table* t = hash_at(table);
    eaddr dflt = 0;
    for (uint32_t i = 0; i < hash_slot_count(t); i++) {
        const hash_slot& s = t->slots[i];
        if (s.key) {
            out[key_text(s.key)] = render_chain(s.value, clauses, arity);
        } else {
            if (!dflt) dflt = s.value;
            EXPECT_EQ(s.value, dflt) << "empty slot " << i << " has its own default chain";
        }
    }
    out["default"] = render_chain(dflt, clauses, arity);
    return out;
}

struct clause_step {
    int32_t mask;
    const char* key;
    char first;
};

struct layout_case {
    const char* name;
    unsigned kind;
    std::vector<clause_step> steps;
    unsigned final_kind;
    const char* varcase;
    const char* lstcase;  // nullptr: not indexed
    std::map<std::string, std::string> othercase;
    const char* else_links;
};

const layout_case layout_cases[] = {
    {"first node of a chain skips the first-argument instruction", KIND_COMPACT,
     {{0x1f, "", 'c'}, {0x1f, "", 'c'}, {0x1f, "", 'p'}},
     KIND_COMPACT, "1+3 2 3", nullptr, {}, "1 2 3"},
    {"a mask of no class leaves the clause out of every chain", KIND_COMPACT,
     {{0x00, "", 'v'}, {0x1f, "", 'l'}},
     KIND_COMPACT, "2+1", nullptr, {}, "1 2"},
    {"constants then a catch-all", KIND_COMPACT,
     {{0x03, "a", 'c'}, {0x03, "b", 'c'}, {0x1f, "", 'v'}},
     KIND_COMPACT_INDEXED, "1+3 2 3", "3", {{"a", "1+3 3"}, {"b", "2+3 3"}, {"default", "3"}}, "1 2 3"},
    {"indexing copies the clauses so far into lstcase and the default chain", KIND_COMPACT,
     {{0x1f, "", 'c'}, {0x1f, "", 'v'}, {0x03, "a", 'c'}},
     KIND_COMPACT_INDEXED, "1+3 2 3", "1+3 2", {{"a", "1+3 2 3"}, {"default", "1+3 2"}}, "1 2 3"},
    {"profiled code becomes profiled indexed", KIND_PROFILED,
     {{0x09, "", 'l'}},
     KIND_PROFILED_INDEXED, "1+1", "1+1", {{"default", ""}}, "1"},
    {"fastcode becomes fastcode indexed", KIND_FAST,
     {{0x05, "7", 'c'}},
     KIND_FAST_INDEXED, "1+3", "", {{"7", "1+3"}, {"default", ""}}, "1"},
    {"consecutive fall-through clauses merge into one node", KIND_COMPACT,
     {{0x11f, "", 'v'}, {0x11f, "", 'v'}, {0x1f, "", 'v'}},
     KIND_COMPACT, "1", nullptr, {}, "1>2 2>3 3"},
    {"no merge into a clause of wider classes", KIND_COMPACT,
     {{0x109, "", 'l'}, {0x101, "", 'v'}, {0x101, "", 'v'}},
     KIND_COMPACT_INDEXED, "1+1 2", "1+1", {{"default", ""}}, "1 2>3 3"},
    {"a keyed clause does not merge", KIND_COMPACT,
     {{0x103, "a", 'c'}, {0x103, "b", 'c'}},
     KIND_COMPACT_INDEXED, "1+3 2", "", {{"a", "1+3"}, {"b", "2+3"}, {"default", ""}}, "1 2"},
    {"a chain-ending clause without first-argument instruction ends varcase", KIND_COMPACT,
     {{0x3f, "", 'v'}, {0x1f, "", 'v'}},
     KIND_COMPACT, "1", nullptr, {}, "1 2"},
    {"a chain-ending clause with first-argument instruction ends only lstcase", KIND_COMPACT,
     {{0x29, "", 'l'}, {0x1f, "", 'v'}},
     KIND_COMPACT_INDEXED, "1+1 2", "1+1", {{"default", "2"}}, "1 2"},
    {"a chain-ending keyed clause ends its key's chain", KIND_COMPACT,
     {{0x23, "a", 'c'}, {0x1f, "", 'v'}, {0x03, "a", 'c'}},
     KIND_COMPACT_INDEXED, "1+3 2 3", "2", {{"a", "1+3"}, {"default", "2"}}, "1 2 3"},
    {"two floats share one key, integers keep their own", KIND_COMPACT,
     {{0x05, "1.5", 'v'}, {0x05, "2.5", 'v'}, {0x05, "7", 'v'}, {0x05, "8", 'v'}},
     KIND_COMPACT_INDEXED, "1 2 3 4", "", {{"float", "1 2"}, {"7", "3"}, {"8", "4"}, {"default", ""}},
     "1 2 3 4"},
    {"a catch-all after a rebuilt table reaches every key and the default", KIND_COMPACT,
     {{0x03, "a", 'c'}, {0x03, "b", 'c'}, {0x03, "c", 'c'}, {0x03, "d", 'c'}, {0x03, "e", 'c'},
      {0x1f, "", 'v'}, {0x03, "f", 'c'}},
     KIND_COMPACT_INDEXED, "1+3 2 3 4 5 6 7", "6",
     {{"a", "1+3 6"}, {"b", "2+3 6"}, {"c", "3+3 6"}, {"d", "4+3 6"}, {"e", "5+3 6"},
      {"f", "6 7"}, {"default", "6"}},
     "1 2 3 4 5 6 7"},
};

TEST_F(ClauseIndex, ChainLayouts) {
    int n = 0;
    for (const layout_case& lc : layout_cases) {
        SCOPED_TRACE(lc.name);
        std::string name = "layout_" + std::to_string(n++);
        const unsigned arity = 2;
        definition* d = define(name.c_str(), arity, lc.kind);
        std::vector<eaddr> clauses;
        for (const clause_step& s : lc.steps) {
            clauses.push_back(make_clause(code_for(s.first)));
            ASSERT_EQ(compile(name.c_str(), arity, clauses.back(), s.mask, terms.key(s.key)), 1);
        }
        incore_info* in = incore_ptr(d->clause_info);
        EXPECT_EQ(d->kind, lc.final_kind);
        EXPECT_EQ(d->entry_code, lc.final_kind);
        EXPECT_EQ(clause_count(in), lc.steps.size());
        EXPECT_EQ(in->first_clause, clauses.front());
        EXPECT_EQ(in->last_clause, clauses.back());
        EXPECT_EQ(render_chain(in->varcase, clauses, arity), lc.varcase);
        if (lc.lstcase) {
            EXPECT_EQ(render_chain(in->lstcase, clauses, arity), lc.lstcase);
            ASSERT_NE(in->othercase, 0u);
            EXPECT_EQ(render_othercase(in->othercase, clauses, arity), lc.othercase);
        } else {
            EXPECT_EQ(in->lstcase, 0u);
            EXPECT_EQ(in->othercase, 0u);
        }
        EXPECT_EQ(render_else(clauses), lc.else_links);
    }
}

TEST_F(ClauseIndex, ClauseFlagsFollowTheMask) {
    const struct {
        int32_t mask;
        uint32_t flags;
    } cases[] = {
        {0x001, CLAUSE_IN_VARCASE},
        {0x008, CLAUSE_IN_LSTCASE},
        {0x002, CLAUSE_IN_OTHERCASE},
        {0x004, CLAUSE_IN_OTHERCASE},
        {0x010, CLAUSE_IN_OTHERCASE},
        {0x020, CLAUSE_ENDS_CHAIN},
        {0x100, CLAUSE_FALLS_THROUGH},
        {0x1ff, 0x1f},
        {0x0c0, 0},
    };
    definition* d = define("flags", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        eaddr clause = make_clause(code_for('v'));
        ASSERT_EQ(compile("flags", 1, clause, c.mask, terms.key("a")), 1);
        EXPECT_EQ(clause_flags(clause_ptr(clause)), c.flags);
        EXPECT_EQ(clause_size(clause_ptr(clause)), 24u);
    }
    EXPECT_TRUE(d->flags & PRED_FROM_MASKS);  // from mask bit 7 of 0x1ff
}

TEST_F(ClauseIndex, PredicateFlagOnlyFromMaskBit7) {
    definition* d = define("noflag", 0);
    ASSERT_EQ(compile("noflag", 0, make_clause(code_for('v')), 0x17f, terms.key("")), 1);
    EXPECT_FALSE(d->flags & PRED_FROM_MASKS);
    ASSERT_EQ(compile("noflag", 0, make_clause(code_for('v')), 0x09f, terms.key("")), 1);
    EXPECT_TRUE(d->flags & PRED_FROM_MASKS);
}

TEST_F(ClauseIndex, StructureKeyIsItsFunctor) {
    definition* d = define("structkey", 1);
    eaddr c1 = make_clause(code_for('v'));
    eaddr c2 = make_clause(code_for('v'));
    term t1 = terms.structure("f", {terms.var()});
    term t2 = terms.structure("f", {make_small(3)});
    ASSERT_EQ(compile("structkey", 1, c1, 0x11, t1), 1);
    ASSERT_EQ(compile("structkey", 1, c2, 0x11, t2), 1);
    auto oc = render_othercase(incore_ptr(d->clause_info)->othercase, {c1, c2}, 1);
    ASSERT_EQ(oc.size(), 2u);
    EXPECT_EQ(oc.at("f"), "1 2");
    EXPECT_EQ(oc.at("default"), "");
    EXPECT_EQ(first_arg_key(t1), functor_word(intern_atom("f"), 1));
}

TEST_F(ClauseIndex, CopyTryChain) {
    EXPECT_EQ(copy_try_chain(shared_end_node), shared_end_node);
    EXPECT_EQ(copy_try_chain(0), shared_end_node);
    definition* d = define("copy", 3);
    std::vector<eaddr> clauses;
    for (char f : {'c', 'v', 'l'}) {
        clauses.push_back(make_clause(code_for(f)));
        ASSERT_EQ(compile("copy", 3, clauses.back(), 0x1f, terms.key("")), 1);
    }
    eaddr chain = incore_ptr(d->clause_info)->varcase;
    eaddr copy = copy_try_chain(chain);
    EXPECT_EQ(render_chain(copy, clauses, 3), "1+3 2 3");
    for (eaddr a = chain, b = copy; a; a = space_ptr<try_node>(a)->next, b = space_ptr<try_node>(b)->next)
        EXPECT_NE(a, b);
    free_try_chain(copy);
}

TEST_F(ClauseIndex, LocalPredicateBeforeItsClauseLivesInAPlaceholder) {
    definition* owner = define("owner", 2);
    incore_info* in = incore_ptr(owner->clause_info);
    definition* local1 = resolve_pred_spec(terms.structure("/", {terms.structure("-", {
        terms.structure("/", {terms.spec(module, "owner", 2), make_small(1)}), make_small(1)}),
        make_small(3)}), typein_module);
    // The clause-local indicator resolves through clause_local_list,
    // which made a placeholder for clause 1.
    ASSERT_NE(local1, nullptr);
    EXPECT_EQ(clause_count(in), 1u);
    eaddr placeholder = in->first_clause;
    ASSERT_NE(placeholder, 0u);
    EXPECT_TRUE(clause_is_placeholder(clause_ptr(placeholder)));
    EXPECT_EQ(clause_ptr(placeholder)->local_preds, space_addr(local1));
    EXPECT_EQ(local1->name, space_addr(owner) | 3);
    // Asking again for clause 1 (or a later one) gives the same placeholder's list.
    EXPECT_EQ(clause_local_list(owner, 1), &clause_ptr(placeholder)->local_preds);
    EXPECT_EQ(clause_local_list(owner, 5), &clause_ptr(placeholder)->local_preds);
    EXPECT_EQ(clause_count(in), 1u);

    local1->flags |= PRED_FROM_MASKS;
    eaddr c1 = make_clause(code_for('c'));
    ASSERT_EQ(compile("owner", 2, c1, 0x1f, terms.key("")), 1);
    EXPECT_EQ(in->first_clause, c1);
    EXPECT_EQ(in->last_clause, c1);
    EXPECT_EQ(clause_count(in), 1u);
    EXPECT_EQ(clause_ptr(c1)->local_preds, space_addr(local1));
    EXPECT_TRUE(owner->flags & PRED_FROM_MASKS);
    EXPECT_EQ(render_chain(in->varcase, {c1}, 2), "1+3");

    // A placeholder after a real clause: the compiled clause is relinked in
    // its place behind clause 1.
    eaddr* head2 = clause_local_list(owner, 2);
    EXPECT_EQ(clause_count(in), 2u);
    EXPECT_EQ(*head2, 0u);
    eaddr c2 = make_clause(code_for('v'));
    ASSERT_EQ(compile("owner", 2, c2, 0x1f, terms.key("")), 1);
    EXPECT_EQ(clause_count(in), 2u);
    EXPECT_EQ(clause_ptr(c1)->next_clause, c2);
    EXPECT_EQ(in->last_clause, c2);
    EXPECT_EQ(render_chain(in->varcase, {c1, c2}, 2), "1+3 2");
    EXPECT_EQ(clause_local_list(owner, 1), &clause_ptr(c1)->local_preds);
    EXPECT_EQ(clause_local_list(owner, 2), &clause_ptr(c2)->local_preds);
}

TEST_F(ClauseIndex, CompiledClauseSucceedsWithoutEffectOnOtherKinds) {
    // Resolving creates the predicate undefined (kind 6).
    eaddr c = make_clause(code_for('v'));
    ASSERT_EQ(compile("never_defined", 1, c, 0x1f, terms.key("")), 1);
    definition* d = resolve_pred_spec(terms.spec(module, "never_defined", 1), typein_module);
    EXPECT_EQ(d->kind, KIND_UNDEFINED);
    EXPECT_EQ(d->clause_info, 0u);
    EXPECT_EQ(clause_ptr(c)->next_clause, 0u);
    set_pred_kind(d, KIND_DYNAMIC);
    EXPECT_EQ(compile("never_defined", 1, c, 0x1f, terms.key("")), 1);
    EXPECT_EQ(clause_ptr(c)->next_clause, 0u);
    set_pred_kind(d, KIND_UNDEFINED);
    block_free(clause_ptr(c), clause_size(clause_ptr(c)));
}

TEST_F(ClauseIndex, CompiledClauseFailures) {
    definition* d = define("refused", 1);
    incore_info* in = incore_ptr(d->clause_info);
    eaddr c = make_clause(code_for('v'));
    EXPECT_EQ(compile("refused", 1, c, 0x1f, terms.key(""), atom_const(A_FASTCODE)), 0);
    EXPECT_EQ(clause_count(in), 0u);

    // A block that looks like a clause object but was not made as one: a
    // made-up reference, which was read and linked.
    eaddr forged = make_clause(code_for('v'));
    drop_code_object(forged);

    worker* w = engine_worker;
    const struct {
        const char* what;
        term spec, ref, info;
    } cases[] = {
        {"reference to a block not made as a code object", terms.spec(module, "refused", 1),
         address_word(forged), terms.structure("$info", {make_small(0x1f), terms.var()})},
        {"spec not Name/Arity", intern_atom("refused"), address_word(c),
         terms.structure("$info", {make_small(0x1f), terms.var()})},
        {"clause reference not an address word", terms.spec(module, "refused", 1), intern_atom("x"),
         terms.structure("$info", {make_small(0x1f), terms.var()})},
        {"clause reference inside the fixed low area", terms.spec(module, "refused", 1),
         address_word(0x1000), terms.structure("$info", {make_small(0x1f), terms.var()})},
        {"info not a structure", terms.spec(module, "refused", 1), address_word(c), make_small(0x1f)},
        {"info of one argument", terms.spec(module, "refused", 1), address_word(c),
         terms.structure("$info", {make_small(0x1f)})},
        {"mask not an integer", terms.spec(module, "refused", 1), address_word(c),
         terms.structure("$info", {intern_atom("m"), terms.var()})},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        w->x[0] = k.spec;
        w->x[1] = k.ref;
        w->x[2] = atom_const(A_COMPACTCODE);
        w->x[3] = k.info;
        EXPECT_EQ(bip_compiled_clause(w), 0);
        EXPECT_EQ(clause_count(in), 0u);
    }

    for (term ref : {address_word(forged), intern_atom("x")}) {
        w->x[0] = ref;
        EXPECT_EQ(bip_erase_clause(w), 0);
    }
    // Erased once, a reference is stale: it names freed memory.
    ASSERT_TRUE(note_code_object(forged));
    w->x[0] = address_word(forged);
    EXPECT_EQ(bip_erase_clause(w), 1);
    EXPECT_EQ(bip_erase_clause(w), 0);
    EXPECT_EQ(compile("refused", 1, forged, 0x1f, terms.key("")), 0);

    // The same clause object twice would loop the clause list.
    ASSERT_EQ(compile("refused", 1, c, 0x1f, terms.key("")), 1);
    EXPECT_EQ(compile("refused", 1, c, 0x1f, terms.key("")), 0);
    EXPECT_EQ(clause_count(in), 1u);
    EXPECT_EQ(render_chain(in->varcase, {c}, 1), "1");
}

TEST_F(ClauseIndex, ClauseNumberAndElseClause) {
    define("numbered", 1);
    std::vector<eaddr> clauses;
    for (int32_t mask : {0x11f, 0x11f, 0x01f}) {
        clauses.push_back(make_clause(code_for('v')));
        ASSERT_EQ(compile("numbered", 1, clauses.back(), mask, terms.key("")), 1);
    }
    worker* w = engine_worker;
    term spec = terms.spec(0, "numbered", 1);
    const struct {
        term count;
        int result;
    } numbers[] = {{make_small(3), 1}, {make_small(2), 0}, {intern_atom("three"), 0}};
    for (const auto& k : numbers) {
        w->x[0] = spec;
        w->x[1] = module;
        w->x[2] = k.count;
        EXPECT_EQ(bip_clause_number(w), k.result);
    }
    term unbound = terms.var();
    w->x[2] = unbound;
    w->x[1] = intern_atom("no_such_module_here");
    EXPECT_EQ(bip_clause_number(w), 0);

    const struct {
        term n;
        int result;
    } elses[] = {{make_small(1), 1}, {make_small(2), 1}, {make_small(3), 0},
                 {make_small(0), 0}, {make_small(4), 0}, {make_small(-1), 0}, {intern_atom("one"), 0}};
    for (const auto& k : elses) {
        SCOPED_TRACE(k.n);
        w->x[0] = spec;
        w->x[1] = k.n;
        w->x[2] = module;
        EXPECT_EQ(bip_else_clause(w), k.result);
    }
}

TEST_F(ClauseIndex, PredinfoPrintsTheRecords) {
    definition* d = define("shown", 1);
    eaddr c1 = make_clause(code_for('c'));
    ASSERT_EQ(compile("shown", 1, c1, 0x03, terms.key("a")), 1);
    incore_info* in = incore_ptr(d->clause_info);
    worker* w = engine_worker;
    w->x[0] = terms.structure("shown", {terms.var()});
    w->x[1] = module;
    testing::internal::CaptureStderr();
    int r = bip_predinfo(w);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 1);
    char expected[512];
    snprintf(expected, sizeof expected,
             "& definition = 0x%x\n& incore_info = 0x%x\n& varcase = 0x%x\n& lstcase = 0x%x\n"
             "& othercase = 0x%x\n& clause = 0x%x size = 32\n",
             space_addr(d), d->clause_info, in->varcase, in->lstcase, in->othercase, c1);
    EXPECT_EQ(out, expected);

    w->x[0] = make_small(1);
    EXPECT_EQ(bip_predinfo(w), 0);
}

TEST_F(ClauseIndex, EraseClauseFreesItsLocalPredicates) {
    definition* owner = define("eraser", 1);
    int32_t before = program_space;
    size_t cells_before = small_free_cells();
    eaddr c = make_clause(code_for('v'));
    eaddr* head = &clause_ptr(c)->local_preds;
    // Two clause-local predicates linked through their name words.
    definition* l1 = new_definition(0, 0);
    definition* l2 = new_definition(0, 2);
    *head = space_addr(l1);
    l1->name = space_addr(l2) | 1;
    l2->name = space_addr(owner) | 3;
    l2->clause_info = new_incore_info();
    set_pred_kind(l2, KIND_COMPACT);
    EXPECT_GT(program_space, before);
    engine_worker->x[0] = address_word(c);
    EXPECT_EQ(bip_erase_clause(engine_worker), 1);
    EXPECT_EQ(program_space, before);
    EXPECT_EQ(small_free_cells(), cells_before);
}

// An append starts where the last append to the same chain ended. That
// must hold while appends to several predicates take turns, and once the
// blocks of a freed predicate come back as the nodes and clauses of new
// ones.
TEST_F(ClauseIndex, AppendsInTurnsAndAfterFreeingKeepEachChain) {
    const unsigned arity = 1;
    definition* a = define("turns_a", arity);
    definition* b = define("turns_b", arity);
    std::vector<eaddr> ca, cb;
    std::string want_a, want_b, else_b;
    for (int i = 1; i <= 30; i++) {
        // Every clause of turns_a has a node of its own; in turns_b two
        // fall-through clauses are followed by one that is not, so each
        // third clause starts a node and the other two merge.
        ca.push_back(make_clause(code_for('c')));
        ASSERT_EQ(compile("turns_a", arity, ca.back(), 0x1f, terms.key("")), 1);
        cb.push_back(make_clause(code_for('v')));
        ASSERT_EQ(compile("turns_b", arity, cb.back(), i % 3 == 0 ? 0x1f : 0x11f, terms.key("")), 1);
        std::string n = std::to_string(i);
        want_a += (i > 1 ? " " : "") + n + (i == 1 ? "+3" : "");
        if (i % 3 == 1) want_b += (i > 1 ? " " : "") + n;
        else_b += (i > 1 ? " " : "") + n + (i % 3 ? ">" + std::to_string(i + 1) : "");
    }
    EXPECT_EQ(render_chain(incore_ptr(a->clause_info)->varcase, ca, arity), want_a);
    EXPECT_EQ(render_chain(incore_ptr(b->clause_info)->varcase, cb, arity), want_b);
    EXPECT_EQ(render_else(cb), else_b);

    // The new predicates index their clauses, so that chains are copied
    // into cells that turns_a's nodes had; each must come out as the same
    // clauses make for a predicate built before the freeing.
    const clause_step steps[] = {{0x1f, "", 'v'}, {0x03, "a", 'c'}, {0x03, "b", 'c'}, {0x1f, "", 'v'},
                                 {0x03, "a", 'c'}};
    auto layout = [&](definition* d, const std::vector<eaddr>& cs) {
        incore_info* in = incore_ptr(d->clause_info);
        std::string out = render_chain(in->varcase, cs, arity) + " | " + render_chain(in->lstcase, cs, arity);
        for (const auto& [key, chain] : render_othercase(in->othercase, cs, arity)) out += " | " + key + ": " + chain;
        return out + " | " + render_else(cs);
    };
    definition* reference = define("reference", arity);
    std::vector<eaddr> cr;
    for (const clause_step& s : steps) {
        cr.push_back(make_clause(code_for(s.first)));
        ASSERT_EQ(compile("reference", arity, cr.back(), s.mask, terms.key(s.key)), 1);
    }
    const int count = 24;
    std::vector<definition*> defs;
    std::vector<std::vector<eaddr>> clauses(count);
    for (int p = 0; p < count; p++) defs.push_back(define(("reused_" + std::to_string(p)).c_str(), arity));
    free_static_clause_info(a->kind, a->clause_info);
    a->clause_info = 0;
    set_pred_kind(a, KIND_UNDEFINED);
    // In turns, in both directions, so that the cells come back in many
    // places.
    for (size_t round = 0; round < std::size(steps); round++)
        for (int q = 0; q < count; q++) {
            int p = round % 2 ? count - 1 - q : q;
            clauses[p].push_back(make_clause(code_for(steps[round].first)));
            ASSERT_EQ(compile(("reused_" + std::to_string(p)).c_str(), arity, clauses[p].back(),
                              steps[round].mask, terms.key(steps[round].key)),
                      1);
        }
    for (int p = 0; p < count; p++) EXPECT_EQ(layout(defs[p], clauses[p]), layout(reference, cr)) << p;
}

// Keyed clauses take turns with clauses of an unbound first argument,
// which go to every key's chain: with more keys than the chains whose ends
// fit the small table of chain ends, each chain must still get every
// clause once, in order.
TEST_F(ClauseIndex, ManyKeysTakingTurnsWithCatchAllsKeepEveryChain) {
    const unsigned arity = 1;
    const int keys = 200;
    define("many_keys", arity);
    std::vector<eaddr> clauses;
    for (int i = 0; i < keys; i++) {
        for (bool keyed : {true, false}) {
            terms.used = 0;
            clauses.push_back(make_clause(code_for(keyed ? 'c' : 'v')));
            ASSERT_EQ(compile("many_keys", arity, clauses.back(), keyed ? 0x05 : 0x1f,
                              terms.key(keyed ? std::to_string(i) : "")),
                      1);
        }
    }
    // Clause 2i+1 has key i, clause 2i+2 accepts any. The chain of key i:
    // the catch-alls before it (copied from the default chain), its own
    // clause, then every later catch-all.
    auto catch_alls = [](int from, int to) {
        std::string out;
        for (int n = from; n <= to; n++) out += " " + std::to_string(2 * n);
        return out;
    };
    std::map<std::string, std::string> want{{"default", catch_alls(1, keys).substr(1)}};
    for (int i = 0; i < keys; i++)
        want[std::to_string(i)] =
            (catch_alls(1, i) + " " + std::to_string(2 * i + 1) + (i == 0 ? "+3" : "") + catch_alls(i + 1, keys))
                .substr(1);
    EXPECT_EQ(render_othercase(incore_ptr(defined.back()->clause_info)->othercase, clauses, arity), want);
}

TEST_F(ClauseIndex, FreeingReturnsProgramSpaceToBaseline) {
    // Warm the small-cell free list so that no new chunk is carved below.
    std::vector<void*> warm;
    for (int i = 0; i < 3000; i++) warm.push_back(block_alloc(16));
    for (void* p : warm) block_free(p, 16);
    // The set of code objects not linked yet, grown to the size the clauses
    // below leave it at.
    for (int i = 0; i < 3000; i++) free_clause(make_clause(code_for('v')));

    // Atoms stay: the keys below exist before the baseline, so that the
    // table's growth, wherever the atoms made before put it, is not counted.
    std::vector<definition*> defs;
    for (int p = 0; p < 20; p++) {
        std::string name = "freed_" + std::to_string(p);
        defs.push_back(resolve_pred_spec(terms.spec(module, name.c_str(), 1), typein_module));
    }
    for (int c = 0; c < 7; c++) terms.key("k" + std::to_string(c));
    int32_t space_before = program_space;
    size_t cells_before = small_free_cells();

    for (int p = 0; p < 20; p++) {
        std::string name = "freed_" + std::to_string(p);
        definition* d = define(name.c_str(), 1, p % 2 ? KIND_PROFILED : KIND_COMPACT);
        // A clause-local predicate of clause 2, made before the clause.
        *clause_local_list(d, 2) = space_addr(new_definition(0, 1));
        def_ptr(*clause_local_list(d, 2))->name = space_addr(d) | 3;
        for (int c = 0; c < 12; c++) {
            const char* key = p < 10 ? "" : nullptr;
            std::string k = key ? key : "k" + std::to_string(c % 7);
            int32_t mask = p < 10 ? 0x1f | (c % 3 ? 0x100 : 0) : (c % 4 ? 0x03 : 0x1f);
            if (p >= 10 && mask == 0x1f) k.clear();
            ASSERT_EQ(compile(name.c_str(), 1, make_clause(code_for(c % 2 ? 'c' : 'v')), mask,
                              terms.key(k)),
                      1);
        }
    }
    EXPECT_GT(program_space, space_before);
    for (definition* d : defs) {
        free_static_clause_info(d->kind, d->clause_info);
        d->clause_info = 0;
        set_pred_kind(d, KIND_UNDEFINED);
    }
    EXPECT_EQ(program_space, space_before);
    EXPECT_EQ(small_free_cells(), cells_before);
}

}  // namespace
