// Terms from text for the arithmetic and inline-predicate tests: a small
// reader of Prolog-like text (numbers, atoms, variables, compound terms,
// lists and the arithmetic and comparison operators) that builds at the heap
// top, and a writer that shows a term back as text.
#ifndef TOLVANE_TESTS_BUILTINS_ARITH_TEST_TERMS_H
#define TOLVANE_TESTS_BUILTINS_ARITH_TEST_TERMS_H

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtins/arith.h"
#include "engine/inline_ops.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/errors.h"
#include "engine/scratch_area.h"
#include "engine/records.h"
#include "engine/terms.h"
#include "tests/support/engine_fixture.h"

namespace arith_test {

// Turns Prolog-like text into engine terms, evaluates them, and turns the results back into text
// that tests can compare. The builders write words at the heap top of engine_worker, four bytes
// each, so the arguments of a term are built before the term itself. ArithFixture reads an
// expression with its reader and evaluates it by two routes: nested() through eval_operand, and
// compiled() by calling the function behind the outermost functor. check() runs both on the same
// text, and one reader serves both, so named variables are shared between them.
inline term push_word(term word) {
    worker* w = engine_worker;
    eaddr a = w->h;
    cell_at(a) = word;
    w->h += 4;
    return a;
}

// An unbound variable is a cell that refers to itself. Its address is known only after the push,
// so the 0 is a placeholder that the next line overwrites.
inline term new_var() {
    eaddr a = push_word(0);
    cell_at(a) = global_ref(a);
    return global_ref(a);
}

inline term float_term(double d) {
    worker* w = engine_worker;
    (void)w;
    return push_boxed_float(d);
}

// An integer of any int64 value as the engine writes it.
inline term int_term(int64_t v) {
    // A value outside the small range becomes a box: header, data words with the low one first,
    // then the header again. For example, 2^40 gives header, 0, 256, header.
    if (small_fits(v)) return make_small(int32_t(v));
    uint32_t lo = uint32_t(uint64_t(v)), hi = uint32_t(uint64_t(v) >> 32);
    // One data word is enough only if the value survives as a signed 32-bit number. 3000000000
    // fits 32 bits unsigned but not signed, so it takes two words, the high one 0.
    bool one = v >= INT32_MIN && v <= INT32_MAX;
    term header = bignum_header(one ? 1 : 2);
    eaddr a = push_word(header);
    push_word(lo);
    if (!one) push_word(hi);
    push_word(header);
    return make_struct(a);
}

// The arguments must be finished terms, because the words pushed here have to lie next to each
// other.
inline term compound(const std::string& name, const std::vector<term>& args) {
    term f = functor_word(intern_atom(name.c_str()), unsigned(args.size()));
    // A list cell has no functor word: head and tail alone are pushed and the address is tagged as
    // a list.
    if (f == functor_word(atom_const(A_DOT), 2)) {
        eaddr a = push_word(args[0]);
        push_word(args[1]);
        return make_list(a);
    }
    eaddr a = push_word(f);
    for (term t : args) push_word(t);
    return make_struct(a);
}

struct op_info {
    const char* name;
    int priority;
    bool left_assoc;  // yfx; otherwise xfx
};

// Finds an operator by its whole name. A null result tells expr() that the expression ends before
// this token.
inline const op_info* infix_op(const std::string& name) {
    static const op_info ops[] = {
        {"=:=", 700, false}, {"=\\=", 700, false}, {"<", 700, false}, {"=<", 700, false},
        {">", 700, false}, {">=", 700, false}, {"==", 700, false}, {"\\==", 700, false},
        {"@<", 700, false}, {"@=<", 700, false}, {"@>", 700, false}, {"@>=", 700, false},
        {"=..", 700, false}, {"+", 500, true}, {"-", 500, true}, {"/\\", 500, true},
        {"\\/", 500, true}, {"#", 500, true}, {"*", 400, true}, {"/", 400, true},
        {"//", 400, true}, {"mod", 400, true}, {"<<", 400, true}, {">>", 400, true},
    };
    for (const op_info& o : ops)
        if (name == o.name) return &o;
    return nullptr;
}

// A recursive-descent reader: primary() reads one operand and expr() joins operands by priority.
// The terms in vars refer to heap cells, so a reader is of use only as long as the heap it built
// on.
class reader {
public:
    // Variables keep their names across calls of one reader.
    std::map<std::string, term> vars;

    term read(const std::string& text) {
        src_ = text;
        pos_ = 0;
        // 1200 lies above every priority in the operator table, so the outermost level admits them
        // all. Whatever is left over is an error: "1 2" stops after 1 and throws.
        term t = expr(1200);
        skip();
        if (pos_ != src_.size()) fail("trailing text");
        return t;
    }

private:
    std::string src_;
    size_t pos_ = 0;

    [[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + " in: " + src_); }

    void skip() {
        while (pos_ < src_.size() && isspace(static_cast<unsigned char>(src_[pos_]))) pos_++;
    }
    char peek() {
        skip();
        return pos_ < src_.size() ? src_[pos_] : 0;
    }
    // The test for a zero character is needed because strchr also finds the terminating zero of
    // its string.
    static bool symbol_char(char c) { return c && strchr("+-*/\\^<>=~:.?@#&$", c); }

    // The next operator-like token without consuming it ("" when none).
    std::string peek_op(size_t* end) {
        // Skipping blanks does move pos_, so the token starts exactly there. The token is the
        // longest run of its kind: "3*-2" yields "*-", which is no operator, so such text needs a
        // space, as in "3 * -2".
        skip();
        size_t p = pos_;
        if (p < src_.size() && symbol_char(src_[p])) {
            while (p < src_.size() && symbol_char(src_[p])) p++;
        } else if (p < src_.size() && islower(static_cast<unsigned char>(src_[p]))) {
            while (p < src_.size() && (isalnum(static_cast<unsigned char>(src_[p])) || src_[p] == '_')) p++;
        }
        *end = p;
        return src_.substr(pos_, p - pos_);
    }

    term number() {
        size_t start = pos_;
        if (src_[pos_] == '-') pos_++;
        while (pos_ < src_.size() && isdigit(static_cast<unsigned char>(src_[pos_]))) pos_++;
        bool is_float = false;
        // The point belongs to the number only when a digit follows it.
        if (pos_ + 1 < src_.size() && src_[pos_] == '.' && isdigit(static_cast<unsigned char>(src_[pos_ + 1]))) {
            is_float = true;
            pos_++;
            while (pos_ < src_.size() && isdigit(static_cast<unsigned char>(src_[pos_]))) pos_++;
        }
        // An exponent alone makes a float, so "1e10" is not an integer.
        if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
            is_float = true;
            pos_++;
            // Indexing a std::string at its own size gives a zero character, so a text that ends
            // right after the "e" is still read within bounds.
            if (src_[pos_] == '+' || src_[pos_] == '-') pos_++;
            while (pos_ < src_.size() && isdigit(static_cast<unsigned char>(src_[pos_]))) pos_++;
        }
        std::string text = src_.substr(start, pos_ - start);
        if (is_float) return float_term(strtod(text.c_str(), nullptr));
        // strtoll clamps to the int64 range, so longer integers cannot be written as literals
        // here.
        return int_term(strtoll(text.c_str(), nullptr, 10));
    }

    std::vector<term> args_until(char close) {
        std::vector<term> out;
        for (;;) {
            // The caller has already consumed the opening bracket. At least one argument is
            // required: for "f()" primary() meets the bracket and throws.
            out.push_back(expr(999));
            char c = peek();
            if (c == ',') {
                pos_++;
                continue;
            }
            if (c != close) fail("expected a closing bracket");
            pos_++;
            return out;
        }
    }

    term list_rest() {
        if (peek() == ']') {
            pos_++;
            return ATOM_NIL;
        }
        std::vector<term> items;
        term tail = ATOM_NIL;
        for (;;) {
            items.push_back(expr(999));
            char c = peek();
            if (c == ',') {
                pos_++;
                continue;
            }
            // Only one term may follow the bar, so the closing bracket is demanded right after it.
            if (c == '|') {
                pos_++;
                tail = expr(999);
                c = peek();
            }
            if (c != ']') fail("expected ]");
            pos_++;
            break;
        }
        // Cells are made from the last item to the first, since each needs its finished tail:
        // [1,2] makes the cell for 2 and [] first, then the one for 1. Decrementing inside the
        // test lets the unsigned index stop after 0.
        for (size_t i = items.size(); i-- > 0;) tail = compound(".", {items[i], tail});
        return tail;
    }

    term named(const std::string& name) {
        // The bracket must follow the name directly. "f (1)" reads as the atom f, and the rest is
        // then trailing text.
        if (pos_ < src_.size() && src_[pos_] == '(') {
            pos_++;
            return compound(name, args_until(')'));
        }
        return intern_atom(name.c_str());
    }

    term primary() {
        char c = peek();
        if (!c) fail("unexpected end");
        // A minus directly before a digit belongs to the number, so "-1" is an integer while "- 1"
        // is the compound -(1). In "3 -2" the minus comes where expr() looks for an operator, so
        // it subtracts.
        if (isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < src_.size() && isdigit(static_cast<unsigned char>(src_[pos_ + 1]))))
            return number();
        if (c == '(') {
            pos_++;
            term t = expr(1200);
            if (peek() != ')') fail("expected )");
            pos_++;
            return t;
        }
        if (c == '[') {
            pos_++;
            return list_rest();
        }
        if (c == '\'') {
            // The name runs to the next quote, with no escapes. Quotes are needed for names that
            // mix character kinds, such as '$eval'.
            size_t end = src_.find('\'', pos_ + 1);
            std::string name = src_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return named(name);
        }
        if (isupper(static_cast<unsigned char>(c)) || c == '_') {
            size_t p = pos_;
            while (p < src_.size() && (isalnum(static_cast<unsigned char>(src_[p])) || src_[p] == '_')) p++;
            std::string name = src_.substr(pos_, p - pos_);
            pos_ = p;
            // Each plain underscore is a new variable and is never entered in vars.
            if (name == "_") return new_var();
            auto it = vars.find(name);
            if (it != vars.end()) return it->second;
            return vars[name] = new_var();
        }
        size_t end;
        std::string name = peek_op(&end);
        if (name.empty()) fail("unexpected character");
        pos_ = end;
        // A sign or backslash is a prefix operator only if an operand follows; before a comma, a
        // closing bracket, a bar or the end it is a plain atom. With "(" directly after it,
        // named() reads an ordinary compound. No infix operator has priority 200 or less, so "- X
        // * 2" is (-X) * 2.
        if ((name == "-" || name == "\\" || name == "+") && pos_ < src_.size() && src_[pos_] != '(' &&
            peek() && !strchr(",)]|", peek()))
            return compound(name, {expr(200)});
        return named(name);
    }

    // Precedence climbing: the loop extends left while the next operator fits max_priority. In
    // "1+2*3" the right side of + is read with limit 499, which admits * at 400 and so takes 2*3
    // whole.
    term expr(int max_priority) {
        term left = primary();
        int left_priority = 0;
        for (;;) {
            size_t end;
            std::string name = peek_op(&end);
            const op_info* op = name.empty() ? nullptr : infix_op(name);
            if (!op || op->priority > max_priority) return left;
            // A left-associative operator accepts its own priority on the left, so "1-2-3" becomes
            // (1-2)-3. The others do not: "1<2<3" stops after 1<2 and ends as trailing text.
            int left_max = op->left_assoc ? op->priority : op->priority - 1;
            if (left_priority > left_max) return left;
            pos_ = end;
            term right = expr(op->priority - 1);
            left = compound(name, {left, right});
            left_priority = op->priority;
        }
    }
};

inline std::string show_float(double d) {
    // These go first because "inf" has neither a point nor an "e" and would otherwise gain ".0".
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Fifteen digits hide differences in the last bits: 0.1+0.2 shows as 0.3. A whole value such
    // as 2 becomes "2.0", which keeps it apart from the integer.
    snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Operators are shown in prefix form, so 1+2 comes back as "+(1,2)", and every unbound variable as
// "_".
inline std::string show(term t) {
    t = deref(t);
    if (is_ref(t)) return "_";
    if (is_small(t)) return std::to_string(small_value(t));
    if (is_atom(t)) return atom_text(t);
    if (is_list(t)) {
        std::string s = "[" + show(list_head(t));
        term rest = deref(list_tail(t));
        while (is_list(rest)) {
            s += "," + show(list_head(rest));
            rest = deref(list_tail(rest));
        }
        // A tail other than [] is written after a bar, so a partial list shows as "[1|_]".
        if (rest != ATOM_NIL) s += "|" + show(rest);
        return s + "]";
    }
    if (is_struct(t)) {
        term f = struct_functor(t);
        // Boxed numbers are tagged as structures too, so their headers must be recognised before
        // the word is taken for a name and arity.
        if (is_float_header(f)) return show_float(number_to_double(t));
        if (is_bignum_header(f)) return bignum_to_text(compound_addr(t), 10);
        std::string s = std::string(atom_text(functor_name(f))) + "(";
        for (unsigned i = 1; i <= functor_arity(f); i++) s += (i > 1 ? "," : "") + show(struct_arg(t, i));
        return s + ")";
    }
    return "?";
}

inline std::string show_error() {
    return "error " + std::to_string(error_state.code) + " culprit " + show(error_state.culprit);
}

// The engine state of the arithmetic tests: own stacks, the inline table,
// no error choicepoint, and evaluation as compiled code and nested code
// would run it.
class ArithFixture : public EngineFixture {
protected:
    uint32_t heap_bytes() const override { return 4u << 20; }

    // The tables and atoms are made before the fixture's stacks, and the
    // scratch areas made during a test are freed after it, so that no block
    // is left above the stacks to split the engine space.
    void SetUp() override {
        init_atoms();
        init_inline_ops();
        define_inline_predicates();
        intern_atom("$eval");
        // Noted before the test runs, so that TearDown frees only what the test itself made.
        had_scratch_area_ = scratch_chunks() != 0;
        had_scratch_text_ = scratch_buffer != nullptr;
        EngineFixture::SetUp();
        saved_hook_ = push_error_choicepoint;
        push_error_choicepoint = nullptr;
        w->eval_context = 0;
    }
    void TearDown() override {
        // The hook is a global that outlives the fixture, so the saved value is put back for later
        // tests.
        push_error_choicepoint = saved_hook_;
        if (!had_scratch_area_) scratch_area_free();
        if (!had_scratch_text_) scratch_free();
        EngineFixture::TearDown();
    }

    reader rd;
    heap_request req{{0, 0, 0}};

    // X is E from a nested evaluation (no request).
    std::string nested(const std::string& text) {
        term e = rd.read(text);
        w->eval_context = 0;
        term v;
        if (!eval_operand(e, &v)) return show_error();
        return show(v);
    }

    // The outermost function of E called as compiled code calls it; "" when
    // E has no evaluable functor.
    std::string compiled(const std::string& text) {
        term e = deref(rd.read(text));
        eaddr h = 0;
        unsigned arity = 0;
        if (is_atom(e)) {
            h = evaluable_handle(e, 0);
        } else if (is_struct(e) && !is_number_box(e)) {
            // A boxed number is excluded because its first word is a header, not a functor.
            arity = functor_arity(struct_functor(e));
            h = evaluable_handle(functor_name(struct_functor(e)), arity);
        }
        if (!h) return "";
        w->eval_context = 0;
        // Taken after the expression is built, so a box at or above this address was made by the
        // call and is not part of the input.
        eaddr before = w->h;
        term r;
        // The type given must match the real signature: one term for each argument, then the
        // request pointer.
        if (arity == 0) r = fn_from_handle<term(const heap_request*)>(h)(&req);
        else if (arity == 1) r = fn_from_handle<term(term, const heap_request*)>(h)(struct_arg(e, 1), &req);
        else r = fn_from_handle<term(term, term, const heap_request*)>(h)(struct_arg(e, 1), struct_arg(e, 2), &req);
        // Zero stands for a raised error. The culprit is read from x[2] here, while nested() takes
        // it from error_state, so check() covers both places.
        if (r == 0) {
            // Raised on '$eval'(E) with argument 1.
            EXPECT_EQ(show(w->x[0]), "$eval(" + show(e) + ")") << text;
            EXPECT_EQ(w->x[1], make_small(1)) << text;
            return "error " + std::to_string(error_state.code) + " culprit " + show(w->x[2]);
        }
        if (is_number_box(r)) {
            EXPECT_GE(compound_addr(r), before) << text << ": a box result lies on the global stack";
            EXPECT_LT(compound_addr(r), w->h) << text;
        }
        return show(r);
    }

    // compiled_expected: where compiled code, which means the standard's
    // function, differs from the engine's own evaluation.
    void check(const std::string& text, const std::string& expected, const char* compiled_expected = nullptr) {
        EXPECT_EQ(nested(text), expected) << text << " (nested)";
        std::string c = compiled(text);
        // An empty string means there was no function to call, as for a plain number, and only the
        // nested result counts.
        if (!c.empty()) {
            EXPECT_EQ(c, compiled_expected ? compiled_expected : expected) << text << " (compiled)";
        }
    }

private:
    void (*saved_hook_)(worker*) = nullptr;
    bool had_scratch_area_ = false;
    bool had_scratch_text_ = false;
};

struct case_row {
    const char* expr;
    const char* expected;
    const char* compiled = nullptr;  // when compiled code gives another result
};

}  // namespace arith_test

#endif
