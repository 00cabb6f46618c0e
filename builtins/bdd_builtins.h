// The BDD built-ins: building and taking apart nodes, negation, the
// comparisons and classification of BDDs, the memo table, and the single
// steps of the if-then-else and substitution algorithms, whose recursion
// the Prolog library does. The tables are engine/bdd.h's.
//
// Outputs are bound by the binding rule; a fresh unbound variable newer
// than the current choicepoint is simply given its value. Operands that must
// be BDDs (0, 1 or a '$bdd_pos'/3 or '$bdd_neg'/3 node) raise
// type_error(bdd, X) otherwise, and instantiation errors when unbound.
#ifndef TOLVANE_BUILTINS_BDD_BUILTINS_H
#define TOLVANE_BUILTINS_BDD_BUILTINS_H

#include "engine/records.h"

// $bdd_build(Var, Then, Else, Node): the canonical node; Var a small integer.
int bip_bdd_build(worker* w);
// $bdd_parts(Node, Var, Then, Else): fails unless Node is a node; the
// children complemented under a '$bdd_neg' node.
int bip_bdd_parts(worker* w);
// $bdd_store(A, B, C, R): the memo entry '$bdd_key'(A, B, C) -> R (none of
// the four unbound); an existing key keeps its value.
int bip_bdd_store(worker* w);
int bip_bdd_negate(worker* w);    // $bdd_negate(F, G): G = not F
int bip_bdd_equiv(worker* w);     // $bdd_equiv(F, G): the same BDD
int bip_bdd_antiv(worker* w);     // $bdd_antiv(F, G): G = not F
// $bdd_transv(F, G, R): 1 when G is F with their top variable
// complemented, -1 when G is the complement of that, else 0.
int bip_bdd_transv(worker* w);
// $bdd_type(F, G, R): the classification code of the pair (-1 .. 7).
int bip_bdd_type(worker* w);
// $bdd_univ_case(F, G, H, Case, R1, R2, R3): one step of ite(F, G, H).
// Case 1: R1 is the answer. Cases 11-17: (R1, R2, R3) is the normalized
// triple and the case names the positions holding the top variable:
// 11 R1, 12 R2, 13 R3, 14 R1 and R2, 15 R1 and R3, 16 R2 and R3, 17 all.
int bip_bdd_univ_case(worker* w);
// $bdd_subst_case(Subst, F, Case, Rest, R, V, Then, Else): one step of
// substituting BDDs for variables. Subst a list, in increasing variable
// order, of pairs N-B (any binary functor; N a small integer, B a BDD).
// Case 0 or 1: R is the answer (to be complemented for 1). Case 10 or 11
// (20 or 21 when Else is the complement of Then): the result is ite(V,
// Then', Else') with Then' and Else' Then and Else substituted by Rest, to
// be complemented for 11 and 21 and stored for R ($bdd_subst_store/2).
int bip_bdd_subst_case(worker* w);
int bip_bdd_subst_reset(worker* w);  // $bdd_subst_reset
// $bdd_subst_store(Node, R): the substitution table's entry Node -> R.
int bip_bdd_subst_store(worker* w);
// $bdd_vector_size(List, N): the number of distinct nodes of the BDDs of
// the proper list List.
int bip_bdd_vector_size(worker* w);

#endif
