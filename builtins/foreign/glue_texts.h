// The copies of code-list texts that glue_get_chars hands to C: each is
// tied to a term reference and freed when the references are released
// below it.
#ifndef TOLVANE_BUILTINS_FOREIGN_GLUE_TEXTS_H
#define TOLVANE_BUILTINS_FOREIGN_GLUE_TEXTS_H

#include <cstdint>

void release_glue_texts(uint32_t mark);

#endif
