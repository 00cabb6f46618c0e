// The debugger's native built-ins: the choicepoints its Prolog code makes
// ($debugger_invocation/1, $debugger_ancestors/1, $retry_cut/2) and the
// spy point of a predicate ($spypoint/4).
//
// A debugger choicepoint saves at least six argument registers and holds
// the atom '$$retry_hook' in X5; of its saved registers X0 is the box's
// invocation (a constant), X1 what a retry hands to its alternative, X3 a
// mark that is bound where X4 is an ancestor list, and X4 that list, whose
// first element is a frame term with the invocation number as its first
// argument.
#ifndef TOLVANE_BUILTINS_DEBUGGER_BUILTINS_H
#define TOLVANE_BUILTINS_DEBUGGER_BUILTINS_H

#include "engine/records.h"

int bip_debugger_invocation(worker* w);  // $debugger_invocation/1
int bip_debugger_ancestors(worker* w);   // $debugger_ancestors/1
int bip_retry_cut(worker* w);            // $retry_cut/2
int bip_spypoint(worker* w);             // $spypoint/4

#endif
