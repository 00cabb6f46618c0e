// The compiler in boot/compiler writes instruction numbers and
// inline-operation codes of its own. These tests read them from the
// compiler itself (boot/tests/compiler_tables.pl on the host Prolog) and
// check them against the engine's tables, so that the two cannot drift.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "builtins/compiler_walks.h"
#include "engine/errors.h"
#include "engine/inline_ops.h"
#include "engine/instructions.h"
#include "tests/builtins/arith_test_terms.h"

namespace {

const char* const instruction_names[] = {
#define INSTRUCTION_NAME(name, ...) #name,
    TOLVANE_INSTRUCTIONS(INSTRUCTION_NAME)
#undef INSTRUCTION_NAME
};

const char* const instruction_operands[] = {
#define INSTRUCTION_OPERANDS(name, operands, ...) operands,
    TOLVANE_INSTRUCTIONS(INSTRUCTION_OPERANDS)
#undef INSTRUCTION_OPERANDS
};

// The compiler's operand kinds for the engine's operand letters (a pad is
// not written by the compiler, which picks the padded form itself).
std::string compiler_kinds(const char* letters) {
    std::string kinds;
    for (const char* p = letters; *p; p++) {
        const char* kind = nullptr;
        switch (*p) {
        case 'p': continue;
        case 'x': kind = "x"; break;
        case 'y': kind = "y"; break;
        case 'Y': kind = "ylist"; break;
        case 'L': kind = "loadlist"; break;
        case 's': case 'c': case 'v': kind = "raw"; break;
        case 'k': kind = "const"; break;
        case 'f': kind = "functor"; break;
        case 'd': kind = "pred"; break;
        case 'i': case 'w': kind = "int"; break;
        case 'C': kind = "ctx"; break;
        case 'b': kind = "box"; break;
        case 'l': kind = "label"; break;
        case 'o': kind = "offset"; break;
        case 'n': kind = "counter"; break;
        case 'F':
            kind = std::strncmp(p + 1, "__", 2) == 0 ? "fn_skip2" : "fn";
            if (p[1] == '_') p += 2;
            break;
        case 'N':
            kind = "counters2";
            if (p[1] == '_') p += 2;
            break;
        default: kind = "?"; break;
        }
        if (!kinds.empty()) kinds += ",";
        kinds += kind;
    }
    return kinds;
}

typedef std::vector<std::string> row;

// The compiler's rows by kind (the fields after the kind), read once.
const std::map<std::string, std::vector<row>>& compiler_rows() {
    static std::map<std::string, std::vector<row>> rows;
    static bool read = false;
    if (read) return rows;
    read = true;
    std::string command = std::string("'") + HOST_PROLOG + "' '" + COMPILER_TABLES_SCRIPT + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return rows;
    char line[512];
    while (fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        row fields;
        std::istringstream in(text);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        if (fields.empty()) continue;
        std::string kind = fields[0];
        fields.erase(fields.begin());
        rows[kind].push_back(fields);
    }
    EXPECT_EQ(pclose(out), 0) << command;
    return rows;
}

const std::vector<row>& rows_of(const char* kind) {
    static const std::vector<row> none;
    auto it = compiler_rows().find(kind);
    return it == compiler_rows().end() ? none : it->second;
}

unsigned number(const std::string& field) { return unsigned(std::stoul(field)); }

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

typedef std::set<std::tuple<std::string, unsigned, unsigned>> name_table;  // name, arity, code

name_table engine_table(const inline_name* names, unsigned count) {
    name_table t;
    for (unsigned i = 0; i < count; i++)
        t.insert({names[i].name, inline_name_arity(names[i]), inline_name_code(names[i])});
    return t;
}

TEST(CompilerTables, InstructionsHaveTheEngineNumbers) {
    const std::vector<row>& rows = rows_of("instruction");
    ASSERT_FALSE(rows.empty());
    for (const row& r : rows) {
        ASSERT_EQ(r.size(), 2u);
        unsigned n = number(r[1]);
        ASSERT_LT(n, unsigned(INSTRUCTION_COUNT)) << r[0];
        EXPECT_EQ(lower(instruction_names[n]), r[0]) << "instruction " << n;
    }
}

TEST(CompilerTables, InstructionsHaveTheEngineOperandKinds) {
    std::map<std::string, unsigned> numbers;
    for (const row& r : rows_of("instruction")) numbers[r[0]] = number(r[1]);
    const std::vector<row>& rows = rows_of("operands");
    ASSERT_EQ(rows.size(), numbers.size());
    for (const row& r : rows) {
        ASSERT_TRUE(numbers.count(r[0])) << r[0];
        unsigned n = numbers[r[0]];
        std::string kinds = r.size() > 1 ? r[1] : "";
        EXPECT_EQ(compiler_kinds(instruction_operands[n]), kinds) << r[0] << " (instruction " << n << ")";
    }
}

TEST(CompilerTables, InlinePredicatesHaveTheEngineCodes) {
    name_table compiler;
    for (const row& r : rows_of("compare")) compiler.insert({r[0], 2, number(r[1])});
    for (const row& r : rows_of("test")) compiler.insert({r[0], number(r[1]), number(r[2])});
    EXPECT_EQ(compiler, engine_table(inline_predicate_names, INLINE_PREDICATE_NAME_COUNT));
}

TEST(CompilerTables, EvaluablesHaveTheEngineCodes) {
    name_table compiler;
    for (const row& r : rows_of("evaluable")) compiler.insert({r[0], number(r[1]), number(r[2])});
    EXPECT_EQ(compiler, engine_table(evaluable_names, EVALUABLE_NAME_COUNT));
}

// The engine names its integer-operand forms only by code, so each form the
// compiler names is checked by what it computes: the same as the evaluable
// function of that name on small integers, or for the compiler's own
// '$floor_mod' the standard's mod. The first sample gives a different value
// for each of the forms.
class CompilerIntForms : public arith_test::ArithFixture {};

term floor_mod_function(term a, term b, const heap_request*) {
    int32_t x = small_value(a), y = small_value(b), r = x % y;
    return make_small(r != 0 && (r < 0) != (y < 0) ? r + y : r);
}

TEST_F(CompilerIntForms, ComputeTheFunctionTheyAreNamedAfter) {
    const std::vector<row>& rows = rows_of("int_form");
    std::set<unsigned> codes;
    const int32_t samples[][2] = {{37, 6}, {-21, 4}, {1000, 3}};
    for (const row& r : rows) {
        unsigned code = number(r[1]);
        ASSERT_GE(code, INLINE_INT_FORMS_FIRST) << r[0];
        ASSERT_LT(code, INLINE_COMPARE_FIRST) << r[0];
        eaddr form = inline_op_handle(code);
        ASSERT_NE(form, 0u) << r[0];
        term (*function)(term, term, const heap_request*) = floor_mod_function;
        if (r[0] != "$floor_mod") {
            eaddr handle = evaluable_handle(intern_atom(r[0].c_str()), 2);
            ASSERT_NE(handle, 0u) << r[0];
            function = fn_from_handle<term(term, term, const heap_request*)>(handle);
        }
        for (const auto& s : samples) {
            term by_form = fn_from_handle<term(term, int32_t, const heap_request*)>(form)(make_small(s[0]), s[1], &req);
            term by_function = function(make_small(s[0]), make_small(s[1]), &req);
            EXPECT_EQ(by_form, by_function) << r[0] << " on " << s[0] << ", " << s[1];
        }
        codes.insert(code);
    }
    // Every form of the engine is one the compiler uses, each under one name.
    EXPECT_EQ(codes.size(), rows.size());
    for (unsigned code = INLINE_INT_FORMS_FIRST; code < INLINE_STD_DIV; code++) {
        if (inline_op_handle(code)) {
            EXPECT_EQ(codes.count(code), 1u) << code;
        }
    }
}

// The compiler's own functions of general operands: '$std_div' is the
// standard's /, the engine's on a non-zero divisor and a division-by-zero
// error on an integer or float zero, where the engine's gives an infinity.
TEST_F(CompilerIntForms, OwnDivisionRefusesAZeroDivisor) {
    const std::vector<row>& rows = rows_of("own");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0][0], "$std_div");
    ASSERT_EQ(number(rows[0][1]), 2u);
    eaddr own = inline_op_handle(number(rows[0][2]));
    ASSERT_NE(own, 0u);
    auto divide = fn_from_handle<term(term, term, const heap_request*)>(own);
    auto engine_divide = fn_from_handle<term(term, term, const heap_request*)>(evaluable_handle(intern_atom("/"), 2));
    term seven = make_small(7), two = make_small(2);
    EXPECT_EQ(number_to_double(divide(seven, two, &req)), number_to_double(engine_divide(seven, two, &req)));
    for (term zero : {make_small(0), make_float(0.0, nullptr), make_float(-0.0, nullptr)}) {
        EXPECT_EQ(divide(seven, zero, nullptr), 0u);
        EXPECT_EQ(error_state.code, ERR_DIVISION_BY_ZERO);
        EXPECT_NE(engine_divide(seven, zero, nullptr), 0u);
    }
}

// The compiler refuses a clause whose environment would not fit the
// local stack's margin, which the verifier also requires of every frame.
// The native that finds arithmetic the normaliser keeps as it is knows
// the functions it rewrites.
TEST(CompilerTables, RewrittenFunctionsAreTheNativesToo) {
    std::set<std::pair<std::string, unsigned>> compiler, native;
    for (const row& r : rows_of("std")) compiler.insert({r[0], unsigned(number(r[1]))});
    for (unsigned i = 0; i < norm_std_function_count; i++)
        native.insert({norm_std_functions[i].name, norm_std_functions[i].arity});
    EXPECT_EQ(compiler, native);
}

TEST(CompilerTables, PermanentVariablesFitTheLocalMargin) {
    const std::vector<row>& rows = rows_of("limit");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "permanent_variables");
    EXPECT_EQ(8 + 4 * number(rows[0][1]), LOCAL_MARGIN_BYTES);
}

}  // namespace
