// The quick-load reader: records of every kind, code tokens and fixup
// chains, the symbol-table states, and malformed input (truncation at every
// offset, out-of-range indices and sizes) reported without a write outside;
// and $make_bytecode_object/4 with item lists.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/char_io.h"
#include "engine/inline_ops.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/boxes.h"
#include "engine/clause_index.h"
#include "engine/code_cells.h"
#include "engine/code_verifier.h"
#include "engine/errors.h"
#include "engine/instructions.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/space_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/bytecode.h"
#include "engine/startup.h"
#include "engine/engine_data.h"
#include "engine/events.h"
#include "engine/unify.h"
#include "engine/compare.h"
#include "engine/memory_error.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/space_ballast.h"

namespace {

// Writes quick-load files the way the format spells them.
struct ql {
    std::string b;
    // Numbers are decimal text ended by a NUL, whatever the record. rec('C', {3, -42}) therefore
    // spells C, "3", NUL, "-42", NUL. Returning *this lets a test chain the records of a whole
    // file in one expression.
    ql& num(int64_t v) {
        b += std::to_string(v);
        b += '\0';
        return *this;
    }
    ql& text(const std::string& s) {
        b += s;
        b += '\0';
        return *this;
    }
    ql& rec(char code, std::initializer_list<int64_t> nums) {
        b += code;
        for (int64_t v : nums) num(v);
        return *this;
    }
    // For records whose last field is text: rec('A', 2, "abc") gives A, "2", NUL, "abc", NUL. The
    // text must hold no NUL of its own, since that byte ends the field.
    ql& rec(char code, int64_t i, const std::string& s) {
        b += code;
        num(i);
        return text(s);
    }
    // A code record with its tokens, ended by the NUL token.
    ql& code(int64_t i, int64_t size, int64_t counters, const std::string& tokens, int64_t version = 3) {
        // The tokens follow the four numbers directly, and each token brings its own NUL. One more
        // NUL where a token letter is expected is what ends the code.
        rec('K', {i, size, counters, version});
        b += tokens;
        b += '\0';
        return *this;
    }
};

// Code tokens.
std::string tok(char t, int64_t v) {
    // One letter, the decimal value and a NUL, so tok('X', 3) is "X3" and a NUL. The letter
    // decides how the reader encodes the value and whether it fills a halfword or a full word.
    std::string s(1, t);
    s += std::to_string(v);
    s += '\0';
    return s;
}
std::string tok_text(char t, const std::string& text) { return std::string(1, t) + text + '\0'; }
// A token without a letter stands for a plain halfword and keeps the low 16 bits: the tests write
// 70000 and expect 70000 - 65536 = 4464.
std::string raw(int64_t v) { return std::to_string(v) + '\0'; }

// With QLOAD_SEED_DIR set, every file the tests read is also written there,
// as a seed corpus for the fuzz target.
void save_seed(const std::string& bytes) {
    const char* dir = getenv("QLOAD_SEED_DIR");
    if (!dir || bytes.empty()) return;
    // The name comes from the content, so the same bytes read again, in this run or by another
    // test, land on the same file instead of adding a duplicate seed.
    std::string name = std::string(dir) + "/" + std::to_string(std::hash<std::string>()(bytes)) + ".ql";
    if (FILE* f = fopen(name.c_str(), "wb")) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// Runs body under a recovery point of its own: its result, or -1 after a
// fatal error. The jump lands here, so no caller's local lives across it.
int guarded(const std::function<int()>& body) {
    // The buffer is static and shared by every call, so a body must not call guarded itself: the
    // inner sigsetjmp would overwrite the point the outer call still relies on.
    static sigjmp_buf jump;
    // These locals are volatile because they are read after a possible jump back into this frame,
    // when an ordinary local changed since sigsetjmp has no defined value. r starts at -1 and is
    // assigned when the body returns, so a jump leaves the -1 in place.
    const std::function<int()>* volatile run = &body;
    sigjmp_buf* volatile saved_point = recovery_point;
    volatile bool saved_aborts = aborts_enabled;
    volatile int r = -1;
    recovery_point = &jump;
    aborts_enabled = true;
    // The second argument saves the signal mask, so a jump out of a signal handler also brings
    // back the mask that held here. On the second return sigsetjmp gives a nonzero value, the body
    // is skipped, and control falls through to the restores below.
    if (sigsetjmp(jump, 1) == 0) r = (*run)();
    recovery_point = saved_point;
    aborts_enabled = saved_aborts;
    return r;
}

// Addresses of the finished code objects a test has to free. It is a global because the reader's
// hook is a plain function, note_object, which cannot capture the fixture.
std::vector<eaddr> made_objects;
void note_object(eaddr obj) { made_objects.push_back(obj); }

// The defaults matter after a fatal error: guarded jumps past the reader's normal return, and t
// then holds whatever was stored up to that point, so a test looks at rc before it trusts t.
struct outcome {
    int rc = 0;            // 1 a term, 0 none, -1 a fatal error
    std::string fatal;     // the fatal error's message
    std::string messages;  // what went to standard error
    term t = 0;
};

// Gives each test an empty reader state and collects the code objects it makes. Reader state
// (symbols, nesting) is global to the engine and outlives a single read call, so tests that feed
// several unrelated files call qload_reset between them.
class Quickload : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_modules();
        init_inline_ops();
        qload_reset();
        made_objects.clear();
        qload_object_hook = note_object;
        // These tests read tokens and chains, not programs; the verifier's
        // tests read programs.
        verify_loaded_code = false;
    }
    // Objects are freed while the engine the base fixture set up still stands, because
    // free_objects reads each size from the object itself. The verifier goes back on for whatever
    // test runs next in the process.
    void TearDown() override {
        verify_loaded_code = true;
        free_objects();
        qload_object_hook = nullptr;
        qload_reset();
        EngineFixture::TearDown();
    }

    // The size is taken from the object's header before the block is given back. Clearing the list
    // makes a second call harmless, which tests rely on when they free in a loop and TearDown
    // frees again.
    void free_objects() {
        for (eaddr obj : made_objects) block_free(space_ptr(obj), clause_size(clause_ptr(obj)));
        made_objects.clear();
    }

    // Reads records up to the next term, the end of the input or an error. Without a source the
    // bytes get a fresh memory source starting at offset 0; with one, the bytes are ignored and
    // reading goes on where that source stands. Symbols set by earlier reads stay visible either
    // way.
    outcome read(const std::string& bytes, qload_source* source = nullptr) {
        save_seed(bytes);
        qload_source memory = qload_memory_source(bytes.data(), bytes.size());
        qload_source* src = source ? source : &memory;
        outcome o;
        // Capturing is started and stopped outside guarded, so a fatal error that jumps out of the
        // reader cannot leave standard error redirected. error_state.text is copied for rc -1
        // alone, since it may otherwise still hold an earlier test's message.
        testing::internal::CaptureStderr();
        o.rc = guarded([&] { return qload_read_record(w, src, &o.t); });
        if (o.rc == -1) o.fatal = error_state.text;
        o.messages = testing::internal::GetCapturedStderr();
        return o;
    }

    // Here k counts halfwords, so half(obj, 3) is the one at byte 6, while word below takes a byte
    // offset.
    uint16_t half(eaddr obj, unsigned k) { return space_ptr<uint16_t>(clause_code(obj))[k]; }
    // A code word may start at any even byte, such as 10 or 14 in these tests, so it is put
    // together from two halfwords, the low one first, instead of being read as one aligned cell.
    uint32_t word(eaddr obj, unsigned byte_offset) {
        uint16_t* p = space_ptr<uint16_t>(clause_code(obj) + byte_offset);
        return uint32_t(p[0]) | uint32_t(p[1]) << 16;
    }
};

TEST_F(Quickload, NumbersAtomsFunctorsAndStructures) {
    // f(abc, -42, X, X, [1 | []], 3.5, 99999999, 0000000042, 12345678901234567890)
    ql f;
    f.rec('@', {64})
        .rec('A', 0, "f")
        .rec('B', {1, 0, 9})
        .rec('A', 2, "abc")
        .rec('C', {3, -42})
        .rec('D', 4, "99999999")
        .rec('D', 5, "0000000042")
        .rec('D', 6, "12345678901234567890")
        .rec('E', 7, "3.5")
        .rec('C', {8, 1})
        .b += '\0';  // padding
    f.rec('H', {12}).rec('J', {8}).rec('G', {13}).rec('J', {13});
    // F pushes the new variable's own cell, so it already is the third argument, and J 11 pushes a
    // reference to it as the fourth. With the functor from J 1 that makes ten cells, 40 bytes,
    // which is the heap top checked at the end.
    f.rec('I', {10}).rec('J', {1}).rec('J', {2}).rec('J', {3}).rec('F', {11}).rec('J', {11});
    f.rec('J', {12}).rec('J', {7}).rec('J', {4}).rec('J', {5}).rec('J', {6}).rec('L', {10});
    // The first read returns at L 10, so this record is left over. Its three bytes, L, 5 and NUL,
    // are cut from the end of the string and given to a second read later on.
    f.rec('L', {5});

    eaddr base = w->h;
    outcome o = read(f.b);
    ASSERT_EQ(o.rc, 1) << o.fatal;
    EXPECT_EQ(o.messages, "");
    term t = deref(o.t);
    ASSERT_TRUE(is_struct(t));
    EXPECT_EQ(struct_functor(t), functor_word(intern_atom("f"), 9));
    EXPECT_EQ(deref(struct_arg(t, 1)), intern_atom("abc"));
    EXPECT_EQ(deref(struct_arg(t, 2)), make_small(-42));
    term x = deref(struct_arg(t, 3));
    EXPECT_TRUE(is_unbound_ref(x));
    EXPECT_EQ(deref(struct_arg(t, 4)), x);
    term l = deref(struct_arg(t, 5));
    ASSERT_TRUE(is_list(l));
    EXPECT_EQ(deref(list_head(l)), make_small(1));
    EXPECT_EQ(deref(list_tail(l)), ATOM_NIL);
    term fl = deref(struct_arg(t, 6));
    ASSERT_TRUE(is_struct(fl));
    EXPECT_EQ(number_to_double(fl), 3.5);
    term b9 = deref(struct_arg(t, 7));
    ASSERT_TRUE(is_struct(b9)) << "a 9-digit value outside the small range is boxed";
    EXPECT_EQ(number_to_int(b9), 99999999);
    EXPECT_EQ(deref(struct_arg(t, 8)), make_small(42)) << "10 digits through the bignum path, still small";
    term big = deref(struct_arg(t, 9));
    ASSERT_TRUE(is_struct(big));
    // 12345678901234567890 is larger than 9223372036854775807, the largest signed 64-bit value, so
    // two words would read back as a negative number. The third word carries the sign, and the
    // comparison with 0 confirms that it is positive.
    EXPECT_EQ(struct_functor(big), bignum_header(3));
    EXPECT_EQ(compare_terms(big, make_small(0)), 1);
    EXPECT_GT(compound_addr(t), base);
    EXPECT_EQ(w->h, compound_addr(t) + 40) << "the heap top is just past the term";

    // The next call continues with the next record: S(5) is still 42.
    o = read(f.b.substr(f.b.size() - 3));
    ASSERT_EQ(o.rc, 1);
    EXPECT_EQ(o.t, make_small(42));
}

TEST_F(Quickload, EndOfInputAtARecordGivesNoTermAndKeepsTheHeapTop) {
    eaddr base = w->h;
    // Three ways to end between records: nothing at all, padding NULs only, and a record that
    // yields no term. The padding string needs its explicit length, since a string made from the
    // bare literal would stop at the first NUL and be empty.
    for (const std::string& bytes : {std::string(), std::string("\0\0", 2), ql().rec('F', {0}).b}) {
        outcome o = read(bytes);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.messages, "");
    }
    // The fresh variable of the last file stays below the heap top.
    EXPECT_EQ(w->h, base + 4);
}

TEST_F(Quickload, CodeTokensAndFixupChains) {
    // The predicate is created beforehand so that its address is known and can be compared with
    // the word the N record patches in.
    definition* target = module_predicate(typein_module, intern_atom("target"), 2, true);
    eaddr add = inline_op_handle(0);
    ASSERT_NE(add, 0u);
    // Bytes: 0 O5, 2 X3, 4 Y2, 6 Z1, 8 a raw 70000; placeholders of the M
    // chain at 10 -> 14, of the N chain at 18, of the O chain at 22 -> 26;
    // 30 an inline entry, 34 a float box, 46 an integer box, 58 a plain 0.
    std::string tokens = tok('O', 5) + tok('X', 3) + tok('Y', 2) + tok('Z', 1) + raw(70000) +
                         tok('+', 14) + tok('+', 0) + tok('+', 0) + tok('+', 26) + tok('+', 0) +
                         tok('C', 0) + tok_text('F', "-2.5") + tok_text('L', "-123456789012") +
                         tok('+', 0);
    ql f;
    // The operand 10 is where the chain starts. The placeholder there holds 14, the next link, and
    // the one at 14 holds 0, which ends the chain; both end up holding the atom "here".
    f.code(0, 64, 2, tokens).rec('A', 1, "here").rec('M', {1, 10});
    // N does not take a name and an arity but a symbol bound to a term target/2, so the functor
    // '/'/2 and its two arguments have to be built on the heap first.
    f.rec('A', 2, "target").rec('C', {3, 2}).rec('A', 4, "/").rec('B', {5, 4, 2});
    f.rec('I', {6}).rec('J', {5}).rec('J', {2}).rec('J', {3});
    f.rec('N', {6, 18}).rec('O', {22}).rec('L', {0});

    outcome o = read(f.b);
    ASSERT_EQ(o.rc, 1) << o.fatal;
    ASSERT_EQ(made_objects.size(), 1u);
    eaddr obj = made_objects[0];
    EXPECT_EQ(o.t, address_word(obj));

    clause_object* c = clause_ptr(obj);
    EXPECT_EQ(c->next_clause, 0u);
    EXPECT_EQ(c->else_continuation, shared_backtrack_code);
    EXPECT_EQ(c->local_preds, 0u);
    EXPECT_EQ(clause_size(c), code_object_bytes(64, 2));
    EXPECT_EQ(clause_flags(c), 0u);
    // The counter words are the last cells of the object: with two of them, they begin 8 bytes
    // before its end.
    EXPECT_EQ(c->counters, obj + clause_size(c) - 8);

    // How the lettered tokens become halfwords: O n gives 2n, X n gives 192 + 4n, Y n gives 8 + 4n
    // and Z n gives 7 + 4n. So O5 is 10, X3 is 204, Y2 is 16 and Z1 is 11.
    EXPECT_EQ(half(obj, 0), 10);
    EXPECT_EQ(half(obj, 1), 192 + 12);
    EXPECT_EQ(half(obj, 2), 8 + 8);
    EXPECT_EQ(half(obj, 3), 7 + 4);
    EXPECT_EQ(half(obj, 4), 70000 % 65536);
    EXPECT_EQ(word(obj, 10), intern_atom("here"));
    EXPECT_EQ(word(obj, 14), intern_atom("here"));
    EXPECT_EQ(word(obj, 18), space_addr(target));
    // Counters: the last counter word first.
    EXPECT_EQ(word(obj, 22), c->counters + 4);
    EXPECT_EQ(word(obj, 26), c->counters);
    EXPECT_EQ(word(obj, 30), add);
    EXPECT_EQ(word(obj, 34), FLOAT_HEADER);
    double d;
    // The two payload words are in the memory order of the double, so copying them back gives the
    // value without any conversion. The same holds for the integer box below, whose low word comes
    // first.
    uint32_t payload[2] = {word(obj, 38), word(obj, 42)};
    memcpy(&d, payload, 8);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(word(obj, 46), bignum_header(2));
    int64_t v = int64_t(uint64_t(word(obj, 50)) | uint64_t(word(obj, 54)) << 32);
    EXPECT_EQ(v, -123456789012);
    EXPECT_EQ(word(obj, 58), 0u);
    EXPECT_EQ(cell_at(c->counters), 0u);
    EXPECT_EQ(cell_at(c->counters + 4), 0u);
}

TEST_F(Quickload, ChainStartingAtOffsetZeroAndCountersWithOffsetZero) {
    ql f;
    // Offset 0 is a valid start for an M chain, since it is a link of 0, not a start of 0, that
    // means the end. The chain 0 -> 4 is patched in both places. For O with no counters declared,
    // the 0 means there is nothing to patch.
    f.code(0, 8, 0, tok('+', 4) + tok('+', 0)).rec('C', {1, 7}).rec('M', {1, 0}).rec('O', {0}).rec('L', {0});
    outcome o = read(f.b);
    ASSERT_EQ(o.rc, 1) << o.fatal;
    EXPECT_EQ(word(made_objects[0], 0), make_small(7));
    EXPECT_EQ(word(made_objects[0], 4), make_small(7));

    // With counters, an 'O' record of offset 0 does not use them up.
    ql g;
    g.code(0, 8, 1, "").rec('O', {0});
    o = read(g.b);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.fatal, "$qload: counter counts don't match");
}

TEST_F(Quickload, OtherVersionWarnsAndGivesNoTerm) {
    eaddr base = w->h;
    ql f;
    // The F record has already pushed a cell when the version 3005 is met. The read must take that
    // cell back, so the heap top is compared with its value from before the file.
    f.rec('F', {0}).code(1, 8, 0, tok('O', 20), 3005).rec('L', {0});
    outcome o = read(f.b);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.messages, "Warning: quick load aborted.  Wrong version number.\n");
    EXPECT_EQ(w->h, base);
    EXPECT_TRUE(made_objects.empty());
}

TEST_F(Quickload, SymbolTableDoublesOnceAndChecksItsBounds) {
    ql ok;
    // The usable indices run from -1024 to 2047. This file touches both ends and 1024; the cases
    // further down use 2048 and -1025, the first index outside on each side.
    ok.rec('C', {1024, 5}).rec('C', {-1024, 6}).rec('C', {2047, 7}).rec('A', 1, "t").rec('B', {2, 1, 3});
    ok.rec('I', {0}).rec('J', {2}).rec('J', {1024}).rec('J', {-1024}).rec('J', {2047}).rec('L', {0});
    outcome o = read(ok.b);
    ASSERT_EQ(o.rc, 1) << o.fatal;
    term t = o.t;
    EXPECT_EQ(struct_arg(t, 1), make_small(5));
    EXPECT_EQ(struct_arg(t, 2), make_small(6));
    EXPECT_EQ(struct_arg(t, 3), make_small(7));

    qload_reset();
    struct bad {
        const char* what;
        std::string bytes;
    };
    const bad cases[] = {
        {"one doubling is not enough", ql().rec('C', {2048, 1}).b},
        {"below the negative slots", ql().rec('C', {-1025, 1}).b},
        {"far beyond", ql().rec('G', {4000000000LL}).b},
        {"second index of B", ql().rec('A', 0, "f").rec('B', {1, 5000, 1}).b},
    };
    for (const bad& c : cases) {
        // A fatal error leaves the reader's state behind, so each case starts from a reset.
        // Otherwise a table already doubled by one case could change what the next one tests.
        qload_reset();
        o = read(c.bytes);
        EXPECT_EQ(o.rc, -1) << c.what;
        EXPECT_EQ(o.fatal, "$qload: symbol index out of range") << c.what;
        EXPECT_NE(o.messages.find("{ERROR: $qload: symbol index out of range}"), std::string::npos);
    }
}

TEST_F(Quickload, MalformedRecordsAreFatalWithoutWritingOutside) {
    eaddr base = w->h;
    struct bad {
        std::string bytes;
        const char* message;
    };
    // Defines symbol 0 as an atom, so the cases that start with it fail at their patch record and
    // not at an undefined symbol.
    std::string atom = ql().rec('A', 0, "a").b;
    // Strings such as "C1x\0" are converted from a char pointer, which stops at the NUL, so that
    // input is just C1x. The errors expected there must come from the bad character or the extra
    // digit itself, before the end of the input is reached. Where the NUL is part of the case, the
    // length is given. The last two counter cases cover both sides: a chain of two placeholders
    // for one counter, and a single placeholder for three.
    const bad cases[] = {
        {ql().rec('C', {0, 1}).b + "Q", "Unknown quick load code"},
        {ql().code(0, 8, 0, "?").b, "$qload: invalid bytecode token"},
        {ql().code(0, 4, 0, tok('+', 1) + tok('+', 2) + tok('+', 3)).b, "$qload: code larger than its declared size"},
        {ql().code(0, 16, 0, tok_text('L', std::string(200, '9'))).b,
         "$qload: code larger than its declared size"},
        {ql().code(0, 8, 0, tok('X', 256)).b, "$qload: register out of range"},
        {ql().code(0, 8, 0, tok('Y', -1)).b, "$qload: register out of range"},
        {ql().code(0, 8, 0, tok('C', 104)).b, "$qload: invalid inline operation"},
        {ql().code(0, 8, 0, tok('C', 67)).b, "$qload: invalid inline operation"},
        {ql().code(0, -2, 0, "").b, "$qload: invalid code object size"},
        {ql().code(0, 8, 1 << 21, "").b, "$qload: code object too large"},
        {atom + ql().code(1, 8, 0, tok('+', 0)).rec('M', {0, 10}).b, "$qload: fixup outside the code object"},
        {atom + ql().code(1, 8, 0, tok('+', 0)).rec('M', {0, -4}).b, "$qload: fixup outside the code object"},
        {atom + ql().code(1, 8, 0, tok('+', 40)).rec('M', {0, 0}).b, "$qload: fixup outside the code object"},
        // A chain whose links meet: the second visit reads the patched value.
        {atom + ql().code(1, 12, 0, tok('+', 4) + tok('+', 8) + tok('+', 4)).rec('M', {0, 0}).b,
         "$qload: fixup outside the code object"},
        {ql().code(1, 8, 1, tok('+', 4) + tok('+', 0)).rec('O', {0}).b, "$qload: counter counts don't match"},
        {ql().code(1, 12, 1, tok('+', 0) + tok('+', 8) + tok('+', 0)).rec('O', {4}).b,
         "$qload: counter counts don't match"},
        {ql().code(1, 12, 3, tok('+', 0) + tok('+', 0)).rec('O', {4}).b, "$qload: counter counts don't match"},
        {atom + ql().rec('M', {0, 0}).b, "$qload: no code object to patch"},
        {atom + ql().code(1, 8, 0, tok('+', 0)).rec('N', {0, 0}).b, "$qload: not a predicate specification"},
        {ql().rec('J', {3}).b, "$qload: undefined symbol"},
        {ql().rec('L', {3}).b, "$qload: undefined symbol"},
        {ql().rec('C', {0, 1 << 25}).b, "$qload: small integer out of range"},
        {ql().rec('C', {0, 1}).rec('B', {1, 0, 2}).b, "$qload: functor name is not an atom"},
        {atom + ql().rec('B', {1, 0, 256}).b, "$qload: arity out of range"},
        {"C1x\0", "$qload: malformed number"},
        {std::string("C\0", 2), "$qload: malformed number"},
        {std::string("C-\0", 3), "$qload: malformed number"},
        {"C99999999999\0", "$qload: number out of range"},
        {ql().rec('D', 0, "12a").b, "$qload: invalid integer text"},
        {ql().rec('D', 0, "123456789x1").b, "$qload: invalid integer text"},
        {ql().rec('A', 0, std::string(70000, 'a')).b, "$qload: atom text too long"},
        {ql().rec('@', {int64_t(1) << 30}).b, "$qload: heap request too large"},
        // Structures whose arguments were never pushed.
        {ql().rec('A', 0, "f").rec('B', {1, 0, 2}).rec('I', {2}).rec('J', {1}).rec('L', {2}).b,
         "$qload: malformed term"},
        {ql().rec('A', 0, "/").rec('B', {1, 0, 2}).rec('I', {2}).rec('J', {1}).rec('J', {0})
             .code(3, 8, 0, tok('+', 0)).rec('N', {2, 0}).b,
         "$qload: malformed term"},
        {ql().rec('H', {0}).rec('J', {0}).rec('L', {0}).b, "$qload: malformed term"},
        // Compound terms whose cells are the insides of a number box: a
        // specification whose arguments are a float's header and bits, a
        // list over a float or a bignum.
        {ql().rec('A', 0, "/").rec('B', {1, 0, 2}).rec('I', {2}).rec('J', {1}).rec('E', 3, "0.0")
             .code(4, 8, 0, tok('+', 0)).rec('N', {2, 0}).b,
         "$qload: malformed term"},
        {ql().rec('A', 0, "/").rec('B', {1, 0, 2}).rec('I', {2}).rec('J', {1}).rec('E', 3, "1.5").rec('L', {2}).b,
         "$qload: malformed term"},
        {ql().rec('H', {0}).rec('E', 1, "2.5").rec('L', {0}).b, "$qload: malformed term"},
        {ql().rec('H', {0}).rec('D', 1, "123456789012345").rec('L', {0}).b, "$qload: malformed term"},
        // A structure whose last argument is a box's header.
        {ql().rec('A', 0, "f").rec('B', {1, 0, 2}).rec('I', {2}).rec('J', {1}).rec('C', {3, 7}).rec('J', {3})
             .rec('E', 4, "1.0").rec('L', {2}).b,
         "$qload: malformed term"},
    };
    // Makes the atom before the first measurement, so that creating it does not count as space a
    // malformed file failed to give back.
    intern_atom("a");
    for (const bad& c : cases) {
        qload_reset();
        size_t in_use = space_bytes_in_use();
        outcome o = read(c.bytes);
        EXPECT_EQ(o.rc, -1) << c.message;
        EXPECT_EQ(o.fatal, c.message);
        EXPECT_EQ(w->h, base) << c.message;
        // Both calls are needed before measuring: free_objects returns the objects the hook noted,
        // and qload_reset returns what the reader still holds, including an object it had not
        // finished.
        free_objects();
        qload_reset();
        EXPECT_LE(space_bytes_in_use(), in_use) << c.message << ": the object being read is freed";
    }
}

TEST_F(Quickload, ATermMayNotPointAtCellsOfAnEarlierRead) {
    outcome o = read(ql().rec('F', {0}).rec('L', {0}).b);
    ASSERT_EQ(o.rc, 1);
    // Symbol 0 survives the first read, but its value is a reference to a heap cell that read
    // made. A constant kept in a symbol may be returned by a later read; a pointer into older
    // cells may not, as the reader accepts pointers into the cells of the current read alone.
    o = read(ql().rec('L', {0}).b);
    EXPECT_EQ(o.fatal, "$qload: malformed term");
}

TEST_F(Quickload, AFailedPredicateSpecDefinesNothing) {
    module_record* m = typein_module;
    ql f;
    // Symbol 2 becomes nowhere(1), a structure whose functor is not '/'/2. The spec has to be
    // rejected before anything is looked up, which the final lookup checks: its false argument
    // asks for the predicate without creating it.
    f.rec('A', 0, "nowhere").rec('B', {4, 0, 1}).rec('C', {1, 1}).rec('I', {2}).rec('J', {4}).rec('J', {1});
    f.code(3, 8, 0, tok('+', 0)).rec('N', {2, 0});
    outcome o = read(f.b);
    EXPECT_EQ(o.fatal, "$qload: not a predicate specification");
    EXPECT_EQ(module_predicate(m, intern_atom("nowhere"), 1, false), nullptr);
}

TEST_F(Quickload, PushesBeyondTheHeapEndAreRefused) {
    ql f;
    f.rec('C', {0, 1});
    uint32_t words = (w->heap_end - w->h) / 4;
    // The loop runs from 0 to words inclusive and so makes one push more than there are cells
    // left. The cell at heap_end is the first one outside, and its content must be the same
    // afterwards.
    for (uint32_t k = 0; k <= words; k++) f.rec('J', {0});
    eaddr end = w->heap_end;
    uint32_t after = cell_at(end);
    outcome o = read(f.b);
    EXPECT_EQ(o.rc, -1);
    EXPECT_EQ(o.fatal, "$qload: miscalculated heap usage");
    EXPECT_EQ(cell_at(end), after);
}

// Every prefix of a valid file either ends at a record boundary (no term,
// no message) or inside a record (a warning); nothing leaks and the heap
// top stays.
TEST_F(Quickload, TruncationAtEveryOffset) {
    ql f;
    f.rec('@', {32}).rec('A', 0, "p").rec('B', {1, 0, 2}).rec('D', 2, "123456789012345");
    // The code takes 38 of the declared 40 bytes: O1 at 0, the M chain at 2 -> 6, the counter
    // placeholder at 10, an integer box at 14 and a float box at 26, each box being a header and 8
    // bytes.
    f.rec('E', 3, "1.25").code(4, 40, 1, tok('O', 1) + tok('+', 6) + tok('+', 0) + tok('+', 0) +
                                             tok_text('L', "77777777777") + tok_text('F', "2.0"));
    f.rec('M', {0, 2}).rec('O', {10}).rec('I', {5}).rec('J', {1}).rec('J', {2}).rec('J', {4});
    f.rec('H', {6}).rec('J', {3}).rec('G', {7}).rec('J', {7}).rec('L', {5});
    outcome whole = read(f.b);
    ASSERT_EQ(whole.rc, 1) << whole.fatal;
    free_objects();

    std::vector<size_t> boundaries;
    for (size_t n = 0; n < f.b.size(); n++) {
        qload_reset();
        eaddr base = w->h;
        size_t in_use = space_bytes_in_use();
        outcome o = read(f.b.substr(0, n));
        ASSERT_NE(o.rc, -1) << "prefix " << n << ": " << o.fatal;
        EXPECT_EQ(o.rc, 0) << "prefix " << n;
        if (o.messages.empty()) {
            boundaries.push_back(n);
        } else {
            EXPECT_EQ(o.messages, "Warning: quick load aborted.  Unexpected end of file.\n") << "prefix " << n;
            EXPECT_EQ(w->h, base) << "prefix " << n;
        }
        // A clean end at a record boundary keeps the cells pushed so far, so the heap top is put
        // back by hand. Without this, the prefixes would use up more and more of the heap.
        w->h = base;
        free_objects();
        qload_reset();
        EXPECT_LE(space_bytes_in_use(), in_use) << "prefix " << n;
    }
    // The file has 17 records. A prefix ends cleanly when it is empty or stops after one of the
    // first 16, which makes 17 boundaries; the complete file is not among the prefixes.
    EXPECT_EQ(boundaries.size(), 17u) << "one clean end per record boundary before the last";
}

TEST_F(Quickload, StatesNestAndRestoreTheirSymbols) {
    // There is no L record, so this read returns no term and serves only to leave 9 in symbol 0 of
    // the outer state.
    outcome o = read(ql().rec('C', {0, 9}).b);
    EXPECT_EQ(o.rc, 0);
    unsigned depth = qload_depth();
    bip_push_qlinfo(w);
    EXPECT_EQ(qload_depth(), depth + 1);
    o = read(ql().rec('L', {0}).b);
    EXPECT_EQ(o.fatal, "$qload: undefined symbol") << "a fresh state has no symbols";
    read(ql().rec('C', {1500, 3}).rec('L', {1500}).b);  // the inner table doubles
    // Popping must bring back the outer table itself, not the doubled inner one: symbol 0 was
    // undefined inside and has to be 9 again outside.
    bip_pop_qlinfo(w);
    EXPECT_EQ(qload_depth(), depth);
    o = read(ql().rec('L', {0}).b);
    ASSERT_EQ(o.rc, 1);
    EXPECT_EQ(o.t, make_small(9));
}

TEST_F(Quickload, ReadsFromACStream) {
    ql f;
    f.rec('A', 0, "first").rec('L', {0}).rec('A', 0, "second").rec('L', {0});
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    fwrite(f.b.data(), 1, f.b.size(), file);
    rewind(file);
    qload_source src = qload_file_source(file);
    // The three initializers run from left to right, and the shared source keeps its position, so
    // each call picks up after the L record where the last one stopped. Symbol 0 is redefined in
    // between, which is why the second term differs.
    outcome a = read("", &src), b = read("", &src), c = read("", &src);
    fclose(file);
    EXPECT_EQ(a.t, intern_atom("first"));
    EXPECT_EQ(b.t, intern_atom("second"));
    EXPECT_EQ(c.rc, 0);
}

// --- $make_bytecode_object/4 ---------------------------------------------------

class BytecodeObject : public Quickload {
protected:
    // Runs the built-in; gives its result and the object it made.
    int make(int32_t size, int32_t counters, term items, eaddr* obj) {
        // The built-in takes its arguments from x[0] to x[3]: size in bytes, number of counters,
        // the item list and the variable to receive the object. It returns 0 when it fails, and
        // then out is left alone and *obj is 0.
        w->x[0] = num(size);
        w->x[1] = num(counters);
        w->x[2] = items;
        term out = var();
        w->x[3] = out;
        int r = bip_make_bytecode_object(w);
        *obj = r ? address_of_word(deref(out)) : 0;
        // The object is put on the list by hand so that the fixture frees it like the ones the
        // reader reports.
        if (r) made_objects.push_back(*obj);
        return r;
    }
    term slash(const char* name, int32_t arity) { return s("/", {atom(name), num(arity)}); }
};

TEST_F(BytecodeObject, ItemsWriteTheirHalfwords) {
    definition* def = module_predicate(typein_module, intern_atom("callee"), 1, true);
    term x = var();
    // Two of these items show what is tolerated: the unbound x takes no room, since the 0.5 box
    // starts at byte 46, right after the 8-byte box at 38, and functor with something that is no
    // Name/Arity does not make the call fail. An emul_entry with such an argument does.
    term items = list({num(70000), s("o", {num(32768 + 21)}), s("x", {num(2)}), s("y", {num(1)}),
                       s("y_unsafe", {num(0)}), s("functor", {slash("g", 3)}), s("tagged", {atom("t")}),
                       s("emul_entry", {slash("callee", 1)}), s("builtin", {num(1)}), s("long", {num(-5)}),
                       atom("counter"), atom("counter"), s("large", {num(5), var()}), x,
                       s("large", {flt(0.5), var()}), s("functor", {atom("notaspec")})});
    eaddr obj;
    ASSERT_EQ(make(64, 2, items, &obj), 1);
    clause_object* c = clause_ptr(obj);
    EXPECT_EQ(clause_size(c), code_object_bytes(64, 2));
    // Each item is cut to 16 bits: 70000 becomes 4464, and o(32789) is doubled to 65578, which
    // leaves 42. x(2) is 192 + 8, y(1) is 8 + 4, and y_unsafe(0) is 7, the encoding the reader
    // uses for its Z tokens.
    const uint16_t expect_halves[] = {70000 % 65536, 42, 200, 12, 7};
    for (unsigned k = 0; k < 5; k++) EXPECT_EQ(half(obj, k), expect_halves[k]) << k;
    EXPECT_EQ(word(obj, 10), functor_word(intern_atom("g"), 3));
    EXPECT_EQ(word(obj, 14), intern_atom("t"));
    EXPECT_EQ(word(obj, 18), space_addr(def));
    EXPECT_EQ(word(obj, 22), inline_op_handle(1));
    EXPECT_EQ(word(obj, 26), uint32_t(-5));
    // Here the counters are handed out from first to last in item order, the reverse of the
    // reader's O chain, where the first placeholder gets the last counter.
    EXPECT_EQ(word(obj, 30), c->counters);
    EXPECT_EQ(word(obj, 34), c->counters + 4);
    // large(5, _): the four halfwords of {0xb0000008, 5}.
    const uint16_t box[] = {0x0008, 0xb000, 5, 0};
    for (unsigned k = 0; k < 4; k++) EXPECT_EQ(half(obj, 19 + k), box[k]);
    EXPECT_EQ(word(obj, 46), FLOAT_HEADER);
    EXPECT_EQ(word(obj, 58), 0u) << "nothing after the float's payload, no trailer";
}

// label(N) writes the address of byte N of the object's own code.
TEST_F(BytecodeObject, LabelItemsWriteCodeAddresses) {
    eaddr obj;
    // The items fill only 8 of the 16 bytes, yet label(12) is accepted, because a label is checked
    // against the declared size and not against what has been written so far.
    ASSERT_EQ(make(16, 0, list({s("label", {num(12)}), s("label", {num(0)})}), &obj), 1);
    EXPECT_EQ(word(obj, 0), clause_code(obj) + 12);
    EXPECT_EQ(word(obj, 4), clause_code(obj));
}

TEST_F(BytecodeObject, UnknownItemsAndOverflowFail) {
    struct bad {
        const char* what;
        int32_t size;
        term items;
    };
    term cyclic = list({num(1), num(2)});
    // Overwrites the tail of the first list cell, 4 bytes past its head, with the list itself.
    // Walking it now yields 1 forever, so the built-in has to stop by itself and fail.
    cell_at(compound_addr(cyclic) + 4) = cyclic;
    term partial = list({num(1)}, var());
    const bad cases[] = {
        {"an unknown atom", 8, list({atom("what")})},
        {"an unknown compound", 8, list({s("z", {num(1)})})},
        {"a spec naming no predicate", 8, list({s("emul_entry", {atom("x")})})},
        {"a register beyond the worker", 8, list({s("x", {num(256)})})},
        {"an empty inline entry", 8, list({s("builtin", {num(67)})})},
        {"an inline entry beyond the table", 8, list({s("builtin", {num(104)})})},
        {"an arity that does not fit", 8, list({s("functor", {slash("f", 300)})})},
        {"a partial list", 8, partial},
        {"a cyclic list", 8, cyclic},
        {"not a list", 8, atom("items")},
        {"more than Size bytes", 2, list({num(1), num(2), num(3), num(4)})},
        {"a box that does not fit", 2, list({num(1), s("large", {num(1), var()})})},
        {"a negative size", -4, ATOM_NIL},
        {"a label beyond the code", 8, list({s("label", {num(100)})})},
        {"a negative label", 8, list({s("label", {num(-2)})})},
    };
    for (const bad& c : cases) {
        eaddr obj;
        EXPECT_EQ(make(c.size, 0, c.items, &obj), 0) << c.what;
    }
    eaddr obj;
    // Size 0 with no items is the smallest valid request, and it must succeed, unlike the negative
    // size above.
    EXPECT_EQ(make(0, 0, ATOM_NIL, &obj), 1);
}

TEST_F(BytecodeObject, CounterCountsMustMatch) {
    // Two counters are declared, and 2 is the one count left out because it would match. Three
    // counter items need 12 bytes, which fit into the 16, so the mismatch and not the size is what
    // gets reported.
    for (int32_t used : {0, 1, 3}) {
        std::vector<term> items(size_t(used), atom("counter"));
        term l = ATOM_NIL;
        for (term t : items) l = list({t}, l);
        // The message is emptied each round, because every round expects the same text and one
        // left from the round before would otherwise let the check pass.
        error_state.text[0] = 0;
        testing::internal::CaptureStderr();
        eaddr obj = 0;
        int r = guarded([&] { return make(16, 2, l, &obj); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, -1) << used;
        EXPECT_STREQ(error_state.text, "$make_bytecode_object: counter counts don't match");
        EXPECT_EQ(err, "{ERROR: $make_bytecode_object: counter counts don't match}\n");
    }
}

// --- $qread/2 over stream terms ------------------------------------------------

class QuickloadStream : public Quickload {
protected:
    void SetUp() override {
        Quickload::SetUp();
        init_atoms();
        // The stream table is kept from one test to the next, so it is set up the first time only;
        // doing it again would replace the list other streams are on.
        if (!stream_list_head) init_streams();
        snprintf(file_name, sizeof file_name, "/tmp/tolvane-qread-XXXXXX");
        int fd = mkstemp(file_name);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    void TearDown() override {
        // A stream the test has already closed no longer holds its own address in self, so it is
        // passed over and not closed a second time. The file is removed after the streams over it
        // are closed.
        for (stream_record* s : opened)
            if (s->self == space_addr(s)) QV_stream_close(s);
        opened.clear();
        unlink(file_name);
        Quickload::TearDown();
    }

    // An input file stream over a file holding bytes.
    stream_record* open_input(const std::string& bytes) {
        // Every call rewrites the same file, so an earlier stream over it must be finished with
        // before another is opened. The FILE passes to the stream and is not closed here.
        FILE* f = fopen(file_name, "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        f = fopen(file_name, "rb");
        stream_record* s = make_file_stream(file_name, STREAM_INPUT, f);
        opened.push_back(s);
        return s;
    }

    // $qread(Stream, Term) with Term given (a fresh variable when 0): the
    // built-in's result, Term dereferenced and what went to standard error.
    struct qread_outcome {
        int rc;
        term t;
        std::string messages;
    };
    // The value 0 means that no term was given, so a fresh variable is made. The result is
    // dereferenced after the call, so it shows what the built-in bound, or the variable itself if
    // it bound nothing.
    qread_outcome qread(term stream, term given = 0) {
        term t = given ? given : var();
        w->x[0] = stream;
        w->x[1] = t;
        testing::internal::CaptureStderr();
        int rc = guarded([&] { return bip_qread(w); });
        std::string messages = testing::internal::GetCapturedStderr();
        return {rc, deref(t), messages};
    }

    char file_name[64];
    std::vector<stream_record*> opened;
};

TEST_F(QuickloadStream, ReadsEachTermThenMinusOneAtEveryLaterCall) {
    // f(a, X), then a code object, then '@' room and trailing padding.
    ql f;
    f.rec('A', 0, "f").rec('B', {1, 0, 2}).rec('A', 2, "a").rec('I', {3}).rec('J', {1}).rec('J', {2});
    f.rec('F', {4}).rec('J', {4}).rec('L', {3});
    f.code(5, 4, 0, tok('O', 7)).rec('L', {5});
    // These last bytes form no term: a room request and padding. The third call must run through
    // them and report the end, not a truncated file.
    f.rec('@', {16}).b += std::string(3, '\0');
    stream_record* s = open_input(f.b);
    term st = stream_term(s);

    qread_outcome a = qread(st);
    ASSERT_EQ(a.rc, 1);
    ASSERT_TRUE(is_struct(a.t));
    EXPECT_EQ(struct_functor(a.t), functor_word(intern_atom("f"), 2));
    EXPECT_EQ(deref(struct_arg(a.t, 1)), intern_atom("a"));
    EXPECT_TRUE(is_unbound_ref(deref(struct_arg(a.t, 2))));
    // The structure is 12 bytes, the functor and two arguments. If the heap top were below its
    // end, the next thing put on the heap would overwrite it.
    EXPECT_LE(compound_addr(a.t) + 12, w->h) << "the term stays below the heap top";

    qread_outcome b = qread(st);
    ASSERT_EQ(b.rc, 1);
    ASSERT_EQ(made_objects.size(), 1u);
    EXPECT_EQ(b.t, address_word(made_objects[0]));
    EXPECT_EQ(half(made_objects[0], 0), 14);

    for (int k = 0; k < 3; k++) {
        qread_outcome end = qread(st);
        EXPECT_EQ(end.rc, 1) << k;
        EXPECT_EQ(end.t, make_small(-1)) << k;
        EXPECT_EQ(end.messages, "") << k;
    }
    // Term is unified, not overwritten: a bound one that differs fails.
    EXPECT_EQ(qread(st, atom("other")).rc, 0);
    EXPECT_EQ(qread(st, num(-1)).rc, 1);
}

TEST_F(QuickloadStream, AByteReadAndPushedBackStillBelongsToTheRecords) {
    ql f;
    f.rec('A', 0, "first").rec('L', {0}).rec('A', 0, "second").rec('L', {0});
    stream_record* s = open_input(f.b);
    int c = stream_getc(s, 0, nullptr);
    ASSERT_EQ(c, 'A');
    // Takes the record's code letter away and gives it back. The pushed-back byte sits in the
    // stream record and not in the FILE, so a reader going straight to the FILE would miss the A
    // and start in the middle of the record.
    unget_char(c, s);
    EXPECT_EQ(qread(stream_term(s)).t, intern_atom("first"));
    EXPECT_EQ(qread(stream_term(s)).t, intern_atom("second"));
    // A pushed-back end of file is the end.
    EXPECT_EQ(stream_getc(s, 0, nullptr), READ_EOF);
    unget_char(READ_EOF, s);
    EXPECT_EQ(qread(stream_term(s)).t, make_small(-1));
}

TEST_F(QuickloadStream, TruncatedFileWarnsOnceAndKeepsTheHeapTop) {
    ql f;
    f.rec('A', 0, "whole").rec('L', {0});
    std::string bytes = f.b + ql().rec('A', 1, "cut").rec('I', {2}).b;
    bytes += "J1";  // no NUL: the file ends inside the number
    stream_record* s = open_input(bytes);
    term st = stream_term(s);
    EXPECT_EQ(qread(st).t, intern_atom("whole"));
    term t = var();
    // The heap top is noted after t is made, and t is handed to qread so that no further variable
    // is created inside it. Any difference afterwards is then due to the read.
    eaddr h = w->h;
    qread_outcome cut = qread(st, t);
    EXPECT_EQ(cut.rc, 1);
    EXPECT_EQ(cut.t, make_small(-1));
    EXPECT_EQ(cut.messages, "Warning: quick load aborted.  Unexpected end of file.\n");
    EXPECT_EQ(w->h, h);
    // The stream is at its end now, so a further call gives -1 quietly. The warning belongs to the
    // call that found the cut record.
    qread_outcome after = qread(st);
    EXPECT_EQ(after.t, make_small(-1));
    EXPECT_EQ(after.messages, "");
}

TEST_F(QuickloadStream, OtherVersionGivesMinusOne) {
    ql f;
    f.code(0, 4, 0, tok('O', 1), 2).rec('L', {0});
    stream_record* s = open_input(f.b);
    qread_outcome o = qread(stream_term(s));
    EXPECT_EQ(o.t, make_small(-1));
    EXPECT_EQ(o.messages, "Warning: quick load aborted.  Wrong version number.\n");
    EXPECT_TRUE(made_objects.empty());
}

// Never signals an end of file. If $qread took bytes from it, it would see an L without a number
// after it and not come back with a quiet -1, so the test would notice.
int refusing_get(void*) { return 'L'; }

TEST_F(QuickloadStream, AnythingButAnOpenInputFileStreamGivesMinusOne) {
    ql f;
    f.rec('A', 0, "never").rec('L', {0});
    stream_record* closed = open_input(f.b);
    // The stream term is made while the stream is open and used after the close, which is what a
    // program holding on to an old stream term would pass.
    term stale = stream_term(closed);
    ASSERT_EQ(QV_stream_close(closed), 0);
    FILE* out_file = fopen(file_name, "ab");
    stream_record* out = make_file_stream(file_name, STREAM_OUTPUT, out_file);
    opened.push_back(out);
    stream_record* user_made = nullptr;
    QV_create_stream(nullptr, refusing_get, nullptr, nullptr, nullptr, nullptr, nullptr, &user_made);
    // With the input flag set by hand, the lack of a C file is what is left to make $qread turn
    // this stream down.
    user_made->flags |= STREAM_INPUT;
    struct bad {
        const char* what;
        term stream;
    };
    const bad cases[] = {
        {"a closed stream", stale},
        {"an output file stream", stream_term(out)},
        {"an input stream that is no file stream", stream_term(user_made)},
        {"an unbound variable", var()},
        {"an atom", atom("nonsense")},
        {"a forged record", s("$stream", {num(12345)})},
    };
    for (const bad& c : cases) {
        term t = var();
        eaddr h = w->h;
        qread_outcome o = qread(c.stream, t);
        EXPECT_EQ(o.rc, 1) << c.what;
        EXPECT_EQ(o.t, make_small(-1)) << c.what;
        EXPECT_EQ(o.messages, "") << c.what;
        EXPECT_EQ(w->h, h) << c.what;
    }
    QV_stream_close(user_made);
}

// A read that needs room the space has not got (a new atom, the symbol
// table's doubling, a longer text buffer, a code object, a first state)
// fails with the heap's resource error noted, leaving the heap top, the
// space and the symbols as they were; once there is room the same file
// reads whole. A push of a state fails the same way.
TEST_F(QuickloadStream, AFullSpaceEndsTheReadWithTheMemoryError) {
    // Known beforehand, so the cases that use this atom do not run out of room on it but at the
    // step each is named after.
    intern_atom("known");
    struct needs {
        const char* what;
        std::string bytes;
        bool state_first;  // a state made before the space is filled
    };
    // Takes the file by value and adds the L record that returns the given symbol, so the listed
    // cases stay free of it.
    auto with = [](ql f, int64_t term_symbol) { return f.rec('L', {term_symbol}).b; };
    const needs cases[] = {
        {"a new atom", with(ql().rec('A', 0, "known").rec('A', 1, "never_seen_before").rec('I', {2})
                                 .rec('B', {3, 0, 1}).rec('J', {3}).rec('J', {1}), 2), true},
        {"the symbol table doubling", with(ql().rec('C', {1500, 7}), 1500), true},
        {"a longer text", with(ql().rec('A', 0, "known").rec('A', 1, std::string(50000, 'x')), 0), true},
        {"a code object", with(ql().code(0, 4, 0, tok('O', 7)), 0), true},
        {"a first state", with(ql().rec('A', 0, "known"), 0), false},
    };
    space_ballast ballast;
    reset_event_ring();
    // Counts on through all the cases, so each filler is a name not seen before. A repeated one
    // would be found in the table and use up no room.
    unsigned fillers = 0;
    for (const needs& c : cases) {
        qload_reset();
        // A read with room first, so that the text buffer is there.
        bip_push_qlinfo(w);
        stream_record* s = open_input(with(ql().rec('A', 0, "known"), 0));
        ASSERT_EQ(qread(stream_term(s)).t, intern_atom("known"));
        QV_stream_close(s);
        // For the last case the state is removed again after the warm-up read, so the read in the
        // full space has to make one first and fails at that point.
        if (!c.state_first) bip_pop_qlinfo(w);
        s = open_input(c.bytes);
        term st = stream_term(s), t = var();
        // The stream, the variable and both measurements come before the space is filled: opening
        // a stream needs room itself, and the figures must not include the ballast.
        eaddr h = w->h;
        size_t in_use = space_bytes_in_use();
        ballast.fill();
        // The atoms' own chunk too.
        while (intern_atom_if_room(("filler" + std::to_string(fillers)).c_str(), 6 + std::to_string(fillers).size()))
            fillers++;
        qread_outcome full = qread(st, t);
        EXPECT_EQ(full.rc, 0) << c.what;
        EXPECT_EQ(given_up_error, ERR_NO_MEMORY) << c.what;
        EXPECT_EQ(full.messages, "") << c.what;
        // The noted error is taken back before going on, because it stays set until dropped and
        // the second read is checked to have noted none.
        drop_given_up_error();
        ballast.release();
        EXPECT_EQ(w->h, h) << c.what;
        EXPECT_EQ(space_bytes_in_use(), in_use) << c.what;
        EXPECT_TRUE(made_objects.empty()) << c.what;

        QV_stream_close(s);
        // The same bytes from the start, now with room. Getting a term other than -1 shows that
        // the failed read left nothing behind that spoils the next one.
        s = open_input(c.bytes);
        qread_outcome room = qread(stream_term(s));
        EXPECT_EQ(room.rc, 1) << c.what;
        EXPECT_NE(room.t, make_small(-1)) << c.what;
        EXPECT_EQ(given_up_error, 0) << c.what;
        free_objects();
    }
    // A push that fails must not count as a nesting level, or the matching pop would remove a
    // state that belongs to someone else.
    unsigned depth = qload_depth();
    ballast.fill();
    EXPECT_EQ(bip_push_qlinfo(w), 0);
    EXPECT_EQ(given_up_error, ERR_NO_MEMORY);
    drop_given_up_error();
    ballast.release();
    EXPECT_EQ(qload_depth(), depth);
}

// A fatal error in the middle of a load jumps out with states pushed and a
// text buffer held; the engine reset that follows frees them all. reset_engine
// replaces the stacks and the signal handlers, so this runs in a child that
// reports through its exit status.
TEST(QuickloadReset, AFatalErrorDuringALoadLeavesNoReaderState) {
    // Runs in the death test's child process. Each check has its own exit status, so a failure
    // tells which step broke; 0 means that all of them held.
    auto child = [] {
        init_engine_data();
        init_stacks();
        reset_engine();
        worker* w = engine_worker;
        char name[] = "/tmp/tolvane-qreset-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) _exit(1);
        ql f;
        // The 5000-byte text makes the reader hold a long text buffer, and the unknown code Q
        // comes right after it, so the fatal error strikes with symbol table and buffer in use.
        f.rec('C', {0, 5}).rec('A', 1, std::string(5000, 'x')).b += 'Q';
        if (write(fd, f.b.data(), f.b.size()) != ssize_t(f.b.size())) _exit(2);
        ::close(fd);
        stream_record* s = make_file_stream(name, STREAM_INPUT, fopen(name, "rb"));
        // The open FILE keeps the content readable after the name is gone, so no temporary file is
        // left behind whichever exit is taken.
        unlink(name);
        // Made before in_use is measured: the atom outlives the reset, and its 5000 bytes would
        // otherwise look like reader state that was not freed.
        intern_atom(std::string(5000, 'x').c_str());
        w->x[0] = stream_term(s);
        w->x[1] = make_small(0);
        size_t in_use = space_bytes_in_use();
        bip_push_qlinfo(w);
        bip_push_qlinfo(w);
        if (guarded([&] { return bip_qread(w); }) != -1) _exit(3);
        if (strcmp(error_state.text, "Unknown quick load code") != 0) _exit(4);
        // The jump skipped the pops, so both pushed states are still counted here. It is the reset
        // below that has to bring the depth to 0 and the space back to at most in_use.
        if (qload_depth() != 2) _exit(5);
        reset_engine();
        if (qload_depth() != 0) _exit(6);
        if (space_bytes_in_use() > in_use) _exit(7);
        QV_stream_close(s);
        // The reader starts again from a fresh state: the symbol set before
        // the error is gone.
        ql g;
        g.rec('L', {0});
        qload_source src = qload_memory_source(g.b.data(), g.b.size());
        term t;
        if (guarded([&] { return qload_read_record(w, &src, &t); }) != -1) _exit(8);
        if (strcmp(error_state.text, "$qload: undefined symbol") != 0) _exit(9);
        // _exit leaves without running the exit handlers and static destructors that the child
        // shares with the test program.
        _exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// --- The code verifier --------------------------------------------------------
// Each object is read as a one-clause program whose term is the object; the
// symbols 1..6 name the functor f/2 and the predicate target/2, whose
// placeholders code tokens '+0' leave for the 'M' and 'N' records.
namespace {

class CodeVerifier : public Quickload {
protected:
    void SetUp() override {
        Quickload::SetUp();
        // Must come after the base SetUp, which turns the verifier off. The predicate made next is
        // what the symbol 7 specification refers to.
        verify_loaded_code = true;
        module_predicate(typein_module, intern_atom("target"), 2, true);
    }

    // The file of one code object: tokens, then the chains of the functor
    // and of the predicate when their first offsets are not negative.
    std::string program(const std::string& tokens, int64_t functor_at = -1, int64_t pred_at = -1,
                        int64_t counters = 0, int64_t counter_at = -1) {
        // Symbol 2 becomes the functor f/2 and symbol 7 the term target/2. The declared size of
        // 16384 bytes is far more than the tokens need, so a faulty program is stopped by the
        // verifier and not by the reader's size check.
        ql f;
        f.rec('A', 1, "f").rec('B', {2, 1, 2});
        f.rec('A', 3, "target").rec('C', {4, 2}).rec('A', 5, "/").rec('B', {6, 5, 2});
        f.rec('I', {7}).rec('J', {6}).rec('J', {3}).rec('J', {4});
        f.code(0, 16384, counters, tokens);
        if (functor_at >= 0) f.rec('M', {2, functor_at});
        if (pred_at >= 0) f.rec('N', {7, pred_at});
        // Written only when counters are declared; counter_at is then the byte offset of the first
        // placeholder, for example 2 for the word right after a leading instruction halfword.
        if (counters) f.rec('O', {counter_at});
        f.rec('L', {0});
        return f.b;
    }
};

std::string op(unsigned n) { return tok('O', n); }
std::string xr(unsigned n) { return tok('X', n); }
std::string word32(int64_t v) { return tok('+', v); }
std::string times(const std::string& s, unsigned n) {
    std::string r;
    for (unsigned i = 0; i < n; i++) r += s;
    return r;
}

// 700 heap words from the start, a call (its predicate at byte 2804),
// after heap words, and a jump back to the start.
std::string loop_through_call(unsigned after) {
    std::string body = times(op(OP_PUT_X_VOID) + xr(1), 700) + op(OP_CALL) + raw(0) + word32(0) + raw(8) +
                       times(op(OP_PUT_X_VOID) + xr(1), after);
    // A branch offset counts halfwords from the halfword that holds it. The first part is 1400
    // halfwords, the call 5, and each later instruction 2, so for after = 300 the operand is at
    // 1400 + 5 + 600 + 1 = 2006, and an offset of -2006, stored as 63530, leads back to halfword
    // 0.
    int operand = 1400 + 5 + 2 * int(after) + 1;  // the halfword of the jump's offset
    return body + op(OP_JUMP) + raw(uint16_t(-operand));
}

}  // namespace

TEST_F(CodeVerifier, SoundCodeIsInstalled) {
    struct good {
        const char* what;
        std::string bytes;
    };
    // Offsets are in bytes. In the structure case the execute is at 16, so its predicate word is
    // at 18. In the first label case the test's R operand is 16, where a cell after the last
    // instruction holds 14, the offset of the backtrack. A label cell lies on a multiple of 4: in
    // the last case the code ends at 18, so a second backtrack fills the gap up to 20.
    const good cases[] = {
        {"proceed", program(op(OP_PROCEED))},
        // get_structure X0 f/2 (functor at 4), two argument cells, execute target/2 (at 14).
        {"a structure and a last call",
         program(op(OP_GET_STRUCTURE) + xr(0) + word32(0) + op(OP_UNIFY_X_VARIABLE) + xr(1) +
                     op(OP_UNIFY_X_VARIABLE) + xr(2) + op(OP_EXECUTE) + word32(0),
                 4, 18)},
        {"a first-argument instruction first", program(op(OP_GET_NIL_X0) + op(OP_PROCEED))},
        {"a heap check makes room for more than the margin",
         program(op(OP_HEAP_CHECK) + word32(1500) + raw(1) + times(op(OP_PUT_X_VOID) + xr(1), 1000) +
                 op(OP_PROCEED))},
        {"a forward jump", program(op(OP_JUMP) + raw(2) + op(OP_BACKTRACK) + op(OP_PROCEED))},
        // 700 heap words, a call, 300 more, back to the start: the loop
        // brings 852 of the 1152 free words of the margin.
        {"a loop through a call that leaves room",
         program(loop_through_call(300), -1, 2804)},
        {"a counter of its own", program(op(OP_BUMP_COUNTER) + word32(0) + op(OP_PROCEED), -1, -1, 1, 2)},
        {"an inline predicate", program(op(OP_INLINE_CALL) + xr(0) + xr(1) + xr(2) + tok('C', 82) + raw(0) +
                                        raw(0) + op(OP_PROCEED))},
        // A test branching through the label cell after the last
        // instruction, which holds the offset of the backtrack.
        {"a test that branches through a label cell",
         program(op(OP_TEST_ONE_ARG) + xr(0) + tok('C', 82) + tok('R', 16) + op(OP_PROCEED) +
                 op(OP_BACKTRACK) + tok('R', 14))},
        {"a comparison with an integer",
         program(op(OP_COMPARE_X_INT) + xr(0) + word32(3) + tok('C', 78) + tok('R', 20) + op(OP_PROCEED) +
                 op(OP_BACKTRACK) + tok('R', 18))},
        {"a label cell after a filler",
         program(op(OP_TEST_TWO_ARGS) + xr(0) + xr(1) + tok('C', 89) + tok('R', 20) + op(OP_PROCEED) +
                 op(OP_BACKTRACK) + op(OP_BACKTRACK) + tok('R', 16))},
    };
    // Free and reset after each program, because every one of them reuses the same symbols and its
    // object would otherwise stay until TearDown.
    for (const good& c : cases) {
        outcome o = read(c.bytes);
        EXPECT_EQ(o.rc, 1) << c.what << ": " << o.fatal;
        free_objects();
        qload_reset();
    }
}

// Each case is a fault a bit flip in a compiled program gave: the object is
// refused before anything runs it.
TEST_F(CodeVerifier, FaultyCodeIsRefused) {
    struct bad {
        std::string bytes;
        const char* message;
    };
    // Ends a program properly, so that the fault in front of it is the one reported. The cases
    // without it end in a jump or an execute, or are about the end itself.
    const std::string tail = op(OP_PROCEED);
    // Register numbers are tested through their encoding 192 + 4n: 193 falls between two
    // registers, and 192 + 4 * 256 is one past X255. An odd instruction halfword is refused
    // because instruction numbers are stored doubled. The jump of 2 lands on halfword 3, the
    // operand of the put, and the one of -3 goes back to halfword 0. Label 1000 is inside the
    // 16384-byte object but after the code; 20000 is outside the object altogether.
    const bad cases[] = {
        {program(raw(999) + tail), "$qload: invalid instruction word"},
        {program(raw(2 * OP_PROCEED + 1)), "$qload: invalid instruction word"},
        {program(op(OP_RETRY_INSTANCE) + tail), "$qload: instruction not allowed in loaded code"},
        {program(op(OP_PUT_X_VOID) + raw(193) + tail), "$qload: X register out of range"},
        {program(op(OP_PUT_X_VOID) + raw(192 + 4 * 256) + tail), "$qload: X register out of range"},
        {program(op(OP_PUT_Y_VALUE) + xr(0) + tok('Y', 600) + tail), "$qload: Y register out of range"},
        {program(op(OP_PUT_Y_VALUE) + xr(0) + raw(10) + tail), "$qload: Y register out of range"},
        {program(op(OP_EXECUTE) + word32(12345)), "$qload: invalid predicate reference"},
        {program(op(OP_EXECUTE) + word32(0x20000)), "$qload: invalid predicate reference"},
        {program(op(OP_PUT_STRUCTURE) + xr(0) + word32(5) + tail), "$qload: invalid functor"},
        {program(op(OP_PUT_CONSTANT) + xr(0) + word32(0xe0001000) + tail), "$qload: invalid constant"},
        {program(op(OP_PUT_CONSTANT) + xr(0) + word32(0xa3fffffc) + tail), "$qload: invalid constant"},
        {program(op(OP_INLINE_CALL) + xr(0) + xr(1) + xr(2) + tok('C', 0) + raw(0) + raw(0) + tail),
         "$qload: invalid inline operation"},
        {program(op(OP_ARITH_TWO_ARGS) + xr(0) + xr(1) + xr(2) + tok('C', 82) + word32(0) + raw(3) + tail),
         "$qload: invalid inline operation"},
        {program(op(OP_ARITH_TWO_ARGS) + xr(0) + xr(1) + xr(2) + tok('C', 4) + word32(0) + raw(300) + tail),
         "$qload: heap request out of range"},
        {program(op(OP_PUT_X_VOID) + xr(0)), "$qload: code runs past its end"},
        {program(op(OP_CALL) + raw(0) + word32(0) + raw(8), -1, 4), "$qload: code runs past its end"},
        {program(op(OP_PUT_CONSTANT) + xr(0)), "$qload: instruction runs past the end of the code"},
        {program(op(OP_CALL) + raw(0) + word32(0) + raw(4000) + tail, -1, 4), "$qload: environment size out of range"},
        {program(op(OP_DEALLOC_EXECUTE) + raw(300) + word32(0)), "$qload: load count out of range"},
        {program(op(OP_GET_STRUCTURE) + xr(0) + word32(0) + op(OP_UNIFY_X_VARIABLE) + xr(1) + tail, 4),
         "$qload: structure argument count mismatch"},
        {program(op(OP_GET_LIST) + xr(0) + op(OP_UNIFY_X_VARIABLE2) + xr(1) + xr(2) + op(OP_UNIFY_NIL) + tail),
         "$qload: unify instruction outside its structure"},
        {program(op(OP_UNIFY_X_VARIABLE) + xr(1) + tail), "$qload: unify instruction outside its structure"},
        {program(op(OP_PUT_NIL) + xr(0) + op(OP_GET_NIL_X0) + tail),
         "$qload: first-argument instruction inside a clause"},
        {program(op(OP_JUMP) + raw(100) + tail), "$qload: branch target outside the code"},
        {program(op(OP_JUMP) + raw(2) + op(OP_PUT_NIL) + xr(0) + tail), "$qload: branch target not on an instruction"},
        {program(op(OP_PUT_NIL) + xr(0) + op(OP_JUMP) + raw(uint16_t(-3))), "$qload: loop without a call"},
        {program(op(OP_BUMP_COUNTER) + word32(0) + tail), "$qload: counter outside the object"},
        {program(times(op(OP_PUT_X_VOID) + xr(1), 1200) + tail), "$qload: heap use between checks too large"},
        // The branch back brings 452 words, which the start's 700 exceed:
        // seen only by a second pass.
        {program(loop_through_call(700), -1, 2804), "$qload: heap use between checks too large"},
        {program(op(OP_PUT_LARGE) + xr(0) + word32(0xb0000002) + tail), "$qload: invalid number box"},
        {program(op(OP_TEST_ONE_ARG) + xr(0) + tok('C', 82) + tok('R', 16) + op(OP_PUT_NIL) + xr(0) +
                 tok('R', 12)),
         "$qload: code runs into a label cell"},
        {program(op(OP_TEST_ONE_ARG) + xr(0) + tok('C', 82) + tok('R', 16) + op(OP_PROCEED) +
                 op(OP_BACKTRACK) + tok('R', 16)),
         "$qload: branch target not on an instruction"},
        {program(op(OP_TEST_ONE_ARG) + xr(0) + tok('C', 82) + tok('R', 1000) + tail),
         "$qload: label outside the code"},
        {program(op(OP_TEST_ONE_ARG) + xr(0) + tok('C', 82) + tok('R', 20000) + tail),
         "$qload: code offset outside the code object"},
    };
    intern_atom("a");
    for (const bad& c : cases) {
        outcome o = read(c.bytes);
        EXPECT_EQ(o.rc, -1) << c.message;
        EXPECT_EQ(o.fatal, c.message);
        free_objects();
        qload_reset();
    }
}

TEST_F(CodeVerifier, MakeBytecodeObjectFailsOnFaultyCode) {
    // One sound program and two faulty ones: 193 encodes no X register, and the last list stops
    // after a put with nothing that leaves the code. The built-in answers a refused program by
    // failing with 0, where the reader raises a fatal error.
    term proceed = list({s("o", {num(OP_PROCEED)})});
    term x_beyond = list({s("o", {num(OP_PUT_X_VOID)}), num(193), s("o", {num(OP_PROCEED)})});
    term no_end = list({s("o", {num(OP_PUT_NIL)}), s("x", {num(0)})});
    term items[] = {proceed, x_beyond, no_end};
    int want[] = {1, 0, 0};
    for (unsigned k = 0; k < 3; k++) {
        w->x[0] = num(16);
        w->x[1] = num(0);
        w->x[2] = items[k];
        term out = var();
        w->x[3] = out;
        EXPECT_EQ(bip_make_bytecode_object(w), want[k]) << k;
        if (want[k]) made_objects.push_back(address_of_word(deref(out)));
    }
}

// Redefining a predicate frees its clause-local predicates, so code naming
// them may become a clause of that predicate only, and only while they live.
TEST_F(CodeVerifier, ClauseLocalReferencesStayWithTheirOwner) {
    // Both predicates get clause information and the same kind, so that being the owner of the
    // local predicate is what sets them apart.
    definition* preds[2];
    const char* names[2] = {"owner", "other"};
    for (unsigned k = 0; k < 2; k++) {
        preds[k] = module_predicate(typein_module, intern_atom(names[k]), 1, true);
        preds[k]->clause_info = new_incore_info();
        set_pred_kind(preds[k], KIND_COMPACT);
    }
    // (owner/1/1 - 1)/0: the first clause-local predicate of owner's first clause.
    term local = s("/", {s("-", {s("/", {s("/", {atom("owner"), num(1)}), num(1)}), num(1)}), num(0)});
    // Builds a new object on each call, whose single instruction executes the clause-local
    // predicate. Each one is noted for freeing and belongs to no clause yet.
    auto object = [&] {
        w->x[0] = num(16);
        w->x[1] = num(0);
        w->x[2] = list({s("o", {num(OP_EXECUTE)}), s("emul_entry", {local})});
        term out = var();
        w->x[3] = out;
        EXPECT_EQ(bip_make_bytecode_object(w), 1);
        eaddr obj = address_of_word(deref(out));
        made_objects.push_back(obj);
        return obj;
    };
    EXPECT_FALSE(local_references_fit(object(), preds[1]));
    EXPECT_TRUE(local_references_fit(object(), preds[0]));
    // Made while the local predicate still exists. After undefine_predicate has freed it, the
    // reference in this object must be refused even for the owner, which was accepted just before.
    eaddr stale = object();
    undefine_predicate(preds[0], typein_module, false);
    EXPECT_FALSE(local_references_fit(stale, preds[0]));
}
