// The one list of the inline operations: for every code 0..103, in code
// order, the kind of entry, the Prolog name (empty for the nameless forms
// the compiler alone emits), the arity and the built-in function behind it.
// The engine expands it for the name lists (engine/inline_ops.cpp) and
// ignores the function column; the program expands it for the functions
// (builtins/builtin_table.cpp). The codes are part of compiled code and of
// the quick-load format: never renumber an entry.
//
// Kinds: EVALUABLE (a named evaluable function), NAMELESS (an integer-operand
// form, a comparison with an integer or the compiler's own mod and /),
// EMPTY (a free code, a null cell), PREDICATE (a comparison of two
// expressions or an inline predicate, defined under its name).
#ifndef TOLVANE_ENGINE_INLINE_OP_LIST_H
#define TOLVANE_ENGINE_INLINE_OP_LIST_H

// One table of five-field rows, expanded with a different macro X each time, so kinds, codes,
// names and functions cannot drift apart. The rows have no separators, so X must supply its own
// comma or semicolon. The kind is pasted onto a prefix: NAMED_ selects a name-list macro, INLINE_
// an enumerator. For example, row 9 yields INLINE_EVALUABLE in inline_op_kinds and {"mod", 9 << 8
// | 2} in evaluable_names. Static assertions in engine/inline_ops.h stop the build unless there
// are 104 rows, each code equal to its position. Notes between rows must be block comments,
// because a line comment would swallow the continued lines.
#define TOLVANE_INLINE_OPS(X)                                    \
    /* 0..52: evaluable functions */                             \
    X(0, EVALUABLE, "-", 1, arith_neg)                           \
    X(1, EVALUABLE, "+", 1, arith_plus1)                         \
    X(2, EVALUABLE, "integer", 1, arith_integer)                 \
    X(3, EVALUABLE, "float", 1, arith_float)                     \
    X(4, EVALUABLE, "+", 2, arith_add)                           \
    X(5, EVALUABLE, "-", 2, arith_sub)                           \
    X(6, EVALUABLE, "*", 2, arith_mul)                           \
    X(7, EVALUABLE, "/", 2, arith_div)                           \
    X(8, EVALUABLE, "//", 2, arith_intdiv)                       \
    X(9, EVALUABLE, "mod", 2, arith_mod)                         \
    X(10, EVALUABLE, "\\", 1, arith_not)                         \
    X(11, EVALUABLE, "#", 2, arith_xor)                          \
    X(12, EVALUABLE, "/\\", 2, arith_and)                        \
    X(13, EVALUABLE, "\\/", 2, arith_or)                         \
    X(14, EVALUABLE, "<<", 2, arith_shl)                         \
    X(15, EVALUABLE, ">>", 2, arith_shr)                         \
    X(16, EVALUABLE, "IF FUNCTION", 0, arith_if_function)        \
    X(17, EVALUABLE, "inf", 0, arith_inf)                        \
    X(18, EVALUABLE, "nan", 0, arith_nan)                        \
    X(19, EVALUABLE, "sin", 1, arith_sin)                        \
    X(20, EVALUABLE, "cos", 1, arith_cos)                        \
    X(21, EVALUABLE, "tan", 1, arith_tan)                        \
    X(22, EVALUABLE, "cot", 1, arith_cot)                        \
    X(23, EVALUABLE, "sinh", 1, arith_sinh)                      \
    X(24, EVALUABLE, "cosh", 1, arith_cosh)                      \
    X(25, EVALUABLE, "tanh", 1, arith_tanh)                      \
    X(26, EVALUABLE, "coth", 1, arith_coth)                      \
    X(27, EVALUABLE, "asin", 1, arith_asin)                      \
    X(28, EVALUABLE, "acos", 1, arith_acos)                      \
    X(29, EVALUABLE, "atan", 1, arith_atan)                      \
    X(30, EVALUABLE, "atan2", 2, arith_atan2)                    \
    X(31, EVALUABLE, "acot", 1, arith_acot)                      \
    X(32, EVALUABLE, "acot2", 2, arith_acot2)                    \
    X(33, EVALUABLE, "asinh", 1, arith_asinh)                    \
    X(34, EVALUABLE, "acosh", 1, arith_acosh)                    \
    X(35, EVALUABLE, "atanh", 1, arith_atanh)                    \
    X(36, EVALUABLE, "acoth", 1, arith_acoth)                    \
    X(37, EVALUABLE, "sqrt", 1, arith_sqrt)                      \
    X(38, EVALUABLE, "log", 1, arith_log)                        \
    X(39, EVALUABLE, "exp", 1, arith_exp)                        \
    X(40, EVALUABLE, "abs", 1, arith_abs)                        \
    X(41, EVALUABLE, "msb", 1, arith_msb)                        \
    X(42, EVALUABLE, "round", 1, arith_round)                    \
    X(43, EVALUABLE, "truncate", 1, arith_truncate)              \
    X(44, EVALUABLE, "floor", 1, arith_floor)                    \
    X(45, EVALUABLE, "ceiling", 1, arith_ceiling)                \
    X(46, EVALUABLE, "min", 2, arith_min)                        \
    X(47, EVALUABLE, "max", 2, arith_max)                        \
    X(48, EVALUABLE, "log", 2, arith_log2)                       \
    X(49, EVALUABLE, "exp", 2, arith_exp2)                       \
    X(50, EVALUABLE, "ARG FUNCTION", 2, arith_arg_function)      \
    X(51, EVALUABLE, "COMPARE FUNCTION", 2, arith_compare_function) \
    X(52, EVALUABLE, "gcd", 2, arith_gcd)                        \
    /* 53..64: integer-operand forms (arith_int_fn) */           \
    X(53, NAMELESS, "", 2, arith_add_int)                        \
    X(54, NAMELESS, "", 2, arith_sub_int)                        \
    X(55, NAMELESS, "", 2, arith_mul_int)                        \
    X(56, NAMELESS, "", 2, arith_intdiv_int)                     \
    X(57, NAMELESS, "", 2, arith_mod_int)                        \
    X(58, NAMELESS, "", 2, arith_xor_int)                        \
    X(59, NAMELESS, "", 2, arith_and_int)                        \
    X(60, NAMELESS, "", 2, arith_or_int)                         \
    X(61, NAMELESS, "", 2, arith_shl_int)                        \
    X(62, NAMELESS, "", 2, arith_shr_int)                        \
    X(63, NAMELESS, "", 2, arith_min_int)                        \
    X(64, NAMELESS, "", 2, arith_max_int)                        \
    /* 65: the standard's mod on an integer; 66: the standard's / */ \
    X(65, NAMELESS, "", 2, arith_floor_mod_int)                  \
    X(66, NAMELESS, "", 2, arith_std_div)                        \
    X(67, EMPTY, "", 0, none)                                    \
    X(68, EMPTY, "", 0, none)                                    \
    X(69, EMPTY, "", 0, none)                                    \
    /* 70..75: comparisons of two expressions */                 \
    X(70, PREDICATE, "=:=", 2, inline_num_eq)                    \
    X(71, PREDICATE, "=\\=", 2, inline_num_ne)                   \
    X(72, PREDICATE, "<", 2, inline_num_lt)                      \
    X(73, PREDICATE, "=<", 2, inline_num_le)                     \
    X(74, PREDICATE, ">", 2, inline_num_gt)                      \
    X(75, PREDICATE, ">=", 2, inline_num_ge)                     \
    /* 76..81: comparisons with an integer (compare_int_fn) */   \
    X(76, NAMELESS, "", 2, inline_num_eq_int)                    \
    X(77, NAMELESS, "", 2, inline_num_ne_int)                    \
    X(78, NAMELESS, "", 2, inline_num_lt_int)                    \
    X(79, NAMELESS, "", 2, inline_num_le_int)                    \
    X(80, NAMELESS, "", 2, inline_num_gt_int)                    \
    X(81, NAMELESS, "", 2, inline_num_ge_int)                    \
    /* 82..103: inline predicates */                             \
    X(82, PREDICATE, "atom", 1, inline_atom)                     \
    X(83, PREDICATE, "atomic", 1, inline_atomic)                 \
    X(84, PREDICATE, "float", 1, inline_float)                   \
    X(85, PREDICATE, "integer", 1, inline_integer)               \
    X(86, PREDICATE, "number", 1, inline_number)                 \
    X(87, PREDICATE, "var", 1, inline_var)                       \
    X(88, PREDICATE, "nonvar", 1, inline_nonvar)                 \
    X(89, PREDICATE, "==", 2, inline_identical)                  \
    X(90, PREDICATE, "\\==", 2, inline_not_identical)            \
    X(91, PREDICATE, "@<", 2, inline_term_lt)                    \
    X(92, PREDICATE, "@=<", 2, inline_term_le)                   \
    X(93, PREDICATE, "@>", 2, inline_term_gt)                    \
    X(94, PREDICATE, "@>=", 2, inline_term_ge)                   \
    X(95, PREDICATE, "functor", 3, inline_functor)               \
    X(96, PREDICATE, "=..", 2, inline_univ)                      \
    X(97, PREDICATE, "simple", 1, inline_simple)                 \
    X(98, PREDICATE, "compound", 1, inline_compound)             \
    X(99, PREDICATE, "callable", 1, inline_callable)             \
    X(100, PREDICATE, "create_mutable", 2, inline_create_mutable) \
    X(101, PREDICATE, "get_mutable", 2, inline_get_mutable)      \
    X(102, PREDICATE, "update_mutable", 2, inline_update_mutable) \
    X(103, PREDICATE, "ground", 1, inline_ground)

#endif
