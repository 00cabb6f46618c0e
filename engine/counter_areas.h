// The counter areas of code objects compiled for profiling: the words at
// the end of a code object that its counting instructions increment. Each
// area is registered while its object lives, so that the counter built-ins
// read and clear only real areas, never an arbitrary address.
#ifndef TOLVANE_ENGINE_COUNTER_AREAS_H
#define TOLVANE_ENGINE_COUNTER_AREAS_H

#include <cstdint>

#include "engine/space.h"

// Called by make_code_object for an object with counters, and by whoever
// frees such an object.
void register_counter_area(eaddr area, uint32_t words);
void forget_counter_area(eaddr area);
// The number of counter words of a registered area; false for any other
// address.
bool counter_area_words(eaddr area, uint32_t* words);

#endif
