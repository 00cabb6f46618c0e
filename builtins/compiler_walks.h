// The clause compiler's term walks over the terms that stand for a
// clause's variables while it is compiled: '$cv'(I), and the marks
// '$v'(Id, First, Last, Tag) of the normaliser; and its lookups in short
// lists.
#ifndef TOLVANE_BUILTINS_COMPILER_WALKS_H
#define TOLVANE_BUILTINS_COMPILER_WALKS_H

#include "engine/records.h"

int bip_cv_ids(worker* w);         // $cv_ids/3
int bip_cv_functor_in(worker* w);  // $cv_functor_in/1
int bip_marks_in(worker* w);       // $marks_in/4
int bip_cv_member(worker* w);      // $cv_member/2
int bip_cv_key_value(worker* w);   // $cv_key_value/3
int bip_cv_key_put(worker* w);     // $cv_key_put/4
int bip_cv_table(worker* w);       // $cv_table/4
int bip_cv_classify(worker* w);    // $cv_classify/6
int bip_code_operands(worker* w);  // $code_operands/8
int bip_norm_share(worker* w);     // $norm_share/3 (compiler_shares.cpp)

#endif
