// Built-ins that name, cut and remove choicepoints, $smash/2, and undo
// goals on the trail.
#ifndef TOLVANE_BUILTINS_CHOICE_BUILTINS_H
#define TOLVANE_BUILTINS_CHOICE_BUILTINS_H

#include "engine/records.h"

int bip_metachoice(worker* w);  // $metachoice/1
int bip_metacut(worker* w);     // $metacut/1
int bip_clean_up(worker* w);    // $clean_up/2
int bip_zap_chpt(worker* w);    // $zap_chpt/1
int bip_smash(worker* w);       // $smash/2
// $undo(Goal): Goal, an atom or a compound term, is called in module prolog
// when backtracking passes this point. Any other Goal fails: a number on
// the trail would be read as a value entry.
int bip_undo(worker* w);

#endif
