// The registry of counter areas: a plain array of {area, words}, searched
// linearly (profiled clauses are few, and the lookups rare).
#include "engine/counter_areas.h"

#include <cstdlib>

namespace {

struct counter_area {
    eaddr area;
    uint32_t words;
};

counter_area* areas = nullptr;
uint32_t area_count = 0, area_capacity = 0;

}  // namespace

void register_counter_area(eaddr area, uint32_t words) {
    if (area_count == area_capacity) {
        uint32_t cap = area_capacity ? 2 * area_capacity : 64;
        auto* grown = static_cast<counter_area*>(realloc(areas, cap * sizeof(counter_area)));
        if (!grown) abort();
        areas = grown;
        area_capacity = cap;
    }
    areas[area_count++] = {area, words};
}

void forget_counter_area(eaddr area) {
    for (uint32_t i = 0; i < area_count; i++)
        if (areas[i].area == area) {
            areas[i] = areas[--area_count];
            return;
        }
}

bool counter_area_words(eaddr area, uint32_t* words) {
    for (uint32_t i = 0; i < area_count; i++)
        if (areas[i].area == area) {
            *words = areas[i].words;
            return true;
        }
    return false;
}
