// Stored records and copy_term/2: sharing, variables, attributed variables,
// boxes, '$mutable' stamps, cyclic terms, the first-argument key, and the
// source term left as it was.
#include <gtest/gtest.h>

#include "engine/atoms.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"
#include "engine/compare.h"
#include "tests/support/engine_fixture.h"

namespace {

// Sends terms through the record store and copy_term/2 and checks what comes out. Each test builds
// terms on the fixture's heap, passes them through round_trip or copy, or calls store_term and
// load_stored_term itself, and then compares words. For variables and compounds an equal word
// means the same cell, so EXPECT_EQ tests sharing and EXPECT_NE against the source tests that the
// copy is new. A record made by store_term has to be released with free_stored_term.
class StoredTerms : public EngineFixture {
protected:
    // Store [head | rest], load it back; gives the loaded head.
    term round_trip(term head, term rest = 0xa0000000u, eaddr* record = nullptr) {
        eaddr r = store_term(w, list({head}, rest));
        term copy = load_stored_term(r, 0);
        // A caller that asks for the record must free it. Otherwise it is freed here, before the
        // copy is read, so the loaded term must not point into the record.
        if (record) *record = r;
        else free_stored_term(r);
        return deref(list_head(copy));
    }
    term arg(term s, unsigned i) { return deref(struct_arg(deref(s), i)); }
    int copy(term t, term* out) {
        // The fresh variable c receives the copy through x[1]; out is written whether or not the
        // call succeeds.
        term c = var();
        w->x[0] = t;
        w->x[1] = c;
        int r = bip_copy_term(w);
        *out = deref(c);
        return r;
    }
};

TEST_F(StoredTerms, VariablesBecomeNewAndKeepTheirSharing) {
    term x = var(), y = var();
    term loaded = round_trip(s("f", {x, x, y}));
    term a = arg(loaded, 1), b = arg(loaded, 2), c = arg(loaded, 3);
    EXPECT_TRUE(is_unbound_ref(a));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, deref(x));
    EXPECT_TRUE(is_unbound_ref(deref(x)));
    EXPECT_TRUE(is_unbound_ref(deref(y)));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(StoredTerms, SharedSubtermStoredOnce) {
    term g = s("g", {num(1)});
    eaddr r;
    term loaded = round_trip(s("f", {g, g}), 0xa0000000u, &r);
    // f/2 (3 cells), g/1 (2), the root list cell (2).
    EXPECT_EQ(stored_cell_count(r), 7u);
    // Both arguments went in as the same word and must come back as one word. Storing g/1 twice
    // would have made the count 9.
    EXPECT_EQ(arg(loaded, 1), arg(loaded, 2));
    EXPECT_EQ(arg(arg(loaded, 1), 1), num(1));
    free_stored_term(r);
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(StoredTerms, MutableStampAndBoxes) {
    term v = var();
    term loaded = round_trip(s("k", {mut(v, num(7)), flt(3.5), big({1, 2, 3})}));
    term m = arg(loaded, 1);
    EXPECT_TRUE(is_unbound_ref(arg(m, 1)));
    // The cell was made with 7 and comes back with 0, so the stamp is not carried through the
    // record.
    EXPECT_EQ(arg(m, 2), num(0));
    EXPECT_EQ(compare_terms(arg(loaded, 2), flt(3.5)), 0);
    EXPECT_EQ(compare_terms(arg(loaded, 3), big({1, 2, 3})), 0);
}

TEST_F(StoredTerms, AttributedVariableStaysAttributed) {
    term av = attr_var();
    // The attribute value sits 4 bytes after the variable's own cell; the loaded copy is checked
    // at the same offset.
    cell_at(ref_addr(av) + 4) = s("v", {num(1)});
    term loaded = round_trip(s("f", {av, av}));
    term a = arg(loaded, 1);
    EXPECT_TRUE(is_attr_ref(a));
    EXPECT_TRUE(is_unbound_ref(a));
    EXPECT_EQ(a, arg(loaded, 2));
    EXPECT_NE(a, av);
    EXPECT_EQ(compare_terms(cell_at(ref_addr(a) + 4), s("v", {num(1)})), 0);
    EXPECT_EQ(cell_at(ref_addr(av)), av);
}

TEST_F(StoredTerms, CyclicTermStoredWithoutLooping) {
    // X = f(X, a)
    term f = s("f", {var(), atom("a")});
    // Overwriting the first argument closes the cycle. The rest g(f) then reaches the same cyclic
    // term a second time within one store.
    cell_at(arg_addr(f, 1)) = f;
    term loaded = round_trip(f, s("g", {f}));
    EXPECT_NE(loaded, f);
    EXPECT_EQ(arg(loaded, 1), loaded);
    EXPECT_EQ(arg(loaded, 2), atom("a"));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(StoredTerms, LoadedRestIsTheSecondCell) {
    term x = var();
    eaddr r = store_term(w, list({s("h", {x})}, s("body", {x})));
    term copy = load_stored_term(r, 0);
    // The root pair is two 4-byte cells and must end at the heap top, so it starts 8 bytes below
    // it.
    EXPECT_EQ(compound_addr(copy), w->h - 8);
    term h = deref(list_head(copy)), b = deref(list_tail(copy));
    EXPECT_EQ(arg(h, 1), arg(b, 1));
    free_stored_term(r);
}

TEST_F(StoredTerms, FirstArgumentKey) {
    struct key_case {
        const char* what;
        term head;
        uint32_t key;
    };
    term foo1 = s("foo", {num(1)});
    // The key depends on the head's first argument: p(foo(1)) gives the functor word of foo/1,
    // p(5) the word num(5). A variable there and a head without arguments both give 0.
    const key_case cases[] = {
        {"compound", s("p", {foo1}), struct_functor(foo1)},
        {"variable", s("p", {var()}), 0},
        {"list", s("p", {list({atom("a")})}), functor_word(atom_const(A_DOT), 2)},
        {"atom", s("p", {atom("a")}), atom("a")},
        {"small integer", s("p", {num(5)}), num(5)},
        {"float", s("p", {flt(1.5)}), FLOAT_HEADER},
        {"atom head", atom("p"), 0},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        eaddr r = store_term(w, list({c.head}));
        EXPECT_EQ(stored_header(r)->key, c.key);
        free_stored_term(r);
    }
}

TEST_F(StoredTerms, LongListCopiedIteratively) {
    std::vector<term> items;
    for (int i = 0; i < 40000; i++) items.push_back(num(i % 1000));
    term l = list(std::initializer_list<term>{});
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        eaddr p = w->h;
        cell_at(p) = *it;
        cell_at(p + 4) = l;
        w->h += 8;
        l = make_list(p);
    }
    term loaded = round_trip(l);
    unsigned n = 0;
    for (term t = loaded; is_list(t); t = deref(list_tail(t))) n++;
    EXPECT_EQ(n, 40000u);
}

TEST_F(StoredTerms, CopyTermCases) {
    term out;
    term x = var();
    EXPECT_EQ(copy(x, &out), 1);
    EXPECT_TRUE(is_unbound_ref(out));
    EXPECT_NE(out, deref(x));

    term f = flt(3.5);
    EXPECT_EQ(copy(f, &out), 1);
    // The float comes back as the same word, and so does f(g(a)) below: these terms hold no
    // variables, so they are shared and not copied.
    EXPECT_EQ(out, f);

    term ground = s("f", {s("g", {atom("a")})});
    EXPECT_EQ(copy(ground, &out), 1);
    EXPECT_EQ(out, ground);

    term a = var();
    term t = s("f", {a, a, s("g", {atom("b")})});
    EXPECT_EQ(copy(t, &out), 1);
    EXPECT_NE(out, t);
    EXPECT_EQ(arg(out, 1), arg(out, 2));
    EXPECT_NE(arg(out, 1), deref(a));
    EXPECT_TRUE(is_unbound_ref(arg(out, 1)));
    EXPECT_EQ(compare_terms(arg(out, 3), s("g", {atom("b")})), 0);

    term m = mut(var(), num(7));
    EXPECT_EQ(copy(m, &out), 1);
    EXPECT_EQ(arg(out, 2), num(0));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(StoredTerms, CopyTermOfAttributedAndCyclicTerms) {
    term av = attr_var();
    // The attribute v(av) refers back to its own variable, a cycle that runs through the attribute
    // cell.
    cell_at(ref_addr(av) + 4) = s("v", {av});
    term out;
    EXPECT_EQ(copy(s("f", {av}), &out), 1);
    term c = arg(out, 1);
    EXPECT_TRUE(is_attr_ref(c));
    EXPECT_NE(c, av);
    // The attribute refers to the copy, not to the original.
    EXPECT_EQ(deref(struct_arg(deref(cell_at(ref_addr(c) + 4)), 1)), c);

    term cyc = s("f", {var(), var()});
    cell_at(arg_addr(cyc, 1)) = cyc;
    EXPECT_EQ(copy(cyc, &out), 1);
    EXPECT_NE(out, cyc);
    EXPECT_EQ(arg(out, 1), out);
    EXPECT_TRUE(is_unbound_ref(arg(out, 2)));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(StoredTerms, RecordKeyBox) {
    eaddr r = store_term(w, list({s("p", {flt(2.5)})}));
    // In the FirstArgumentKey table a float's key is just FLOAT_HEADER, which cannot tell 2.5 from
    // 1.5, so the value itself has to come back here.
    term k = copy_record_key(r);
    EXPECT_EQ(compare_terms(k, flt(2.5)), 0);
    free_stored_term(r);
}

}  // namespace
