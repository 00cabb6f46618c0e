// Standard order of terms and structural identity.
#ifndef TOLVANE_ENGINE_COMPARE_H
#define TOLVANE_ENGINE_COMPARE_H

#include "engine/terms.h"

// Standard order of any two terms: negative, 0 or positive (only the sign
// means anything).
int compare_terms(term a, term b);
// Identity (==) of any two terms; two distinct $mutable terms are never
// identical.
bool identical_terms(term a, term b);

#endif
