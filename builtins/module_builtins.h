// Built-ins of the module system: exports and imports, the type-in module,
// lightweight modules, removal, module data and the enumerations over
// modules, predicates, data entries and atoms.
#ifndef TOLVANE_BUILTINS_MODULE_BUILTINS_H
#define TOLVANE_BUILTINS_MODULE_BUILTINS_H

#include "engine/modules.h"
#include "engine/records.h"

int bip_module(worker* w);                  // $module/2
int bip_import_preds(worker* w);            // $import_preds/3
int bip_imported(worker* w);                // $imported/3
int bip_typein_module(worker* w);           // $typein_module/2
int bip_make_lightweight_module(worker* w); // $make_lightweight_module/3
int bip_remove_module(worker* w);           // $remove_module/2
int bip_init_module_data(worker* w);        // $init_module_data/3
int bip_get_module_data_5(worker* w);       // $get_module_data/5
int bip_get_module_data_3(worker* w);       // $get_module_data/3
int bip_set_module_data_5(worker* w);       // $set_module_data/5
int bip_set_module_data_3(worker* w);       // $set_module_data/3
int bip_predicate_arities(worker* w);       // $predicate_arities/4
int bip_module_body_plain(worker* w);       // $module_body_plain/2

// The word in slot index of the arity-long data entry of name in module m
// when it is an atom or a small integer; 0 when there is none.
term module_data_word(module_record* m, term name, unsigned arity, unsigned index);

// Enumerating built-ins: the first call does the test or takes the first
// item and, when more may follow, asks for a choicepoint through
// push_enum_choicepoint with the state in the saved registers; the retry
// function reads and updates that state in the current choicepoint.
int bip_current_module(worker* w);          // current_module/1 (saves 3 registers)
int retry_current_module(worker* w);
int bip_current_module_data(worker* w);     // $current_module_data/2 (saves 4)
int retry_current_module_data(worker* w);
int bip_predicate_property(worker* w);      // $predicate_property/5 (saves 7)
int retry_predicate_property(worker* w);
int bip_current_atom(worker* w);            // current_atom/1 (saves 3)
int retry_current_atom(worker* w);

#endif
