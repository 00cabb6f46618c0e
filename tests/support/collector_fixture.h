// The engine fixture with what the collector's tests share: term
// references as roots, environments and choicepoints built by hand, and
// collections bounded as heap_overflow bounds them.
#ifndef TOLVANE_TESTS_SUPPORT_COLLECTOR_FIXTURE_H
#define TOLVANE_TESTS_SUPPORT_COLLECTOR_FIXTURE_H

#include <cstring>
#include <initializer_list>

#include "engine/block_alloc.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/gc.h"
#include "engine/stacks.h"
#include "tests/support/engine_fixture.h"

class CollectorFixture : public EngineFixture {
protected:
    term* refs = nullptr;

    void SetUp() override {
        EngineFixture::SetUp();
        init_proceed_table();
        refs = static_cast<term*>(block_alloc(16 * 4));
        blocks.push_back({space_addr(refs), 16 * 4});
        w->ref_array = space_addr(refs);
        w->ref_capacity = 16;
        w->ref_count = 0;
        w->cp = return_point(0);
    }

    term keep(term t) {
        refs[w->ref_count] = t;
        return refs[w->ref_count++];
    }

    // A collection bounded as heap_overflow bounds it.
    void collect(bool full = false) {
        find_marked_choicepoint();
        if (full) w->gc_choicepoint = w->choice_end - BOTTOM_CHOICE_BYTES;
        gc_collect();
    }

    // An environment of the given slots, called from the current one, whose
    // continuation keeps `live` of them.
    eaddr push_environment(std::initializer_list<term> slots, unsigned live) {
        eaddr f = w->local_top;
        cell_at(f) = w->e;
        cell_at(f + 4) = w->cp;
        eaddr p = f + 8;
        for (term t : slots) cell_at(p) = t, p += 4;
        w->e = f;
        w->cp = return_point(live);
        w->local_top = p;
        return f;
    }

    // A choicepoint saving one argument register.
    eaddr push_choicepoint_saving(term x0) {
        auto* node = static_cast<try_node*>(block_alloc(sizeof(try_node)));
        memset(node, 0, sizeof *node);
        node->frame_size = int16_t(sizeof(choicepoint) + 4);
        blocks.push_back({space_addr(node), sizeof(try_node)});
        w->x[0] = x0;
        ::push_choicepoint(w, space_addr(node), w->h);
        return w->b;
    }
};

#endif
