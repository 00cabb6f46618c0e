// The built-in predicate table, the functions of the inline-operation
// table and the system rows: every native the program hands to start-up.
//
// Which rows go where:
// - builtin_table holds the engine's own predicates: the rows the emulator
//   carries out by kind (call/N, !, the control and special kinds, with no
//   function), the rows the boot file defines later (kind UNDEFINED), and
//   the natives the boot file calls by these names. Its order matters in
//   one way: the rows marked SPECIAL fill the special-predicate array
//   (engine/records.h) by index, in table order, so a special row is never
//   moved or added without the array. The other rows may be in any order;
//   the boot file relies only on every name being present.
// - system_rows holds the natives this system's own boot library adds
//   beside the table (environment and files, the reader's, writer's and
//   formatter's steps, sorting and findall, memory streams, the text
//   natives, call/N's fast path). They are defined after the table, in
//   any order, and are never special.
//
// Where a native's C function lives: in builtins/, in the file of its
// concern, unless it is a thin face of one engine service whose state is
// private to that service's file (the dynamic database, the attribute
// store, the blackboard, the setof roots, the quick-load reader, the
// collector); then it lives beside the service, in engine/.
#include "builtins/builtin_table.h"

#include <iterator>

#include "builtins/arith.h"
#include "builtins/atom_chars.h"
#include "builtins/atom_mode.h"
#include "builtins/bdd_builtins.h"
#include "builtins/char_builtins.h"
#include "builtins/choice_builtins.h"
#include "engine/calls.h"
#include "builtins/clause_builtins.h"
#include "builtins/code_items.h"
#include "builtins/ql_records.h"
#include "builtins/compare_inline.h"
#include "builtins/compiler_walks.h"
#include "builtins/counter_builtins.h"
#include "builtins/debugger_builtins.h"
#include "builtins/flag_builtins.h"
#include "builtins/foreign/glue_writer.h"
#include "builtins/foreign/loader.h"
#include "builtins/format_helpers.h"
#include "builtins/format_step.h"
#include "builtins/list_builtins.h"
#include "builtins/memory_streams.h"
#include "builtins/module_builtins.h"
#include "builtins/operator_table.h"
#include "builtins/os_builtins.h"
#include "builtins/pred_builtins.h"
#include "builtins/statistics_builtins.h"
#include "builtins/sort_builtins.h"
#include "builtins/stream_builtins.h"
#include "builtins/term_builtins.h"
#include "builtins/term_writer.h"
#include "builtins/text_builtins.h"
#include "builtins/time_builtins.h"
#include "builtins/tokenizer.h"
#include "engine/attributes.h"
#include "engine/dynamic_database.h"
#include "engine/blackboard.h"
#include "engine/setof_roots.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/events.h"
#include "engine/heap_verifier.h"
#include "engine/stacks.h"
#include "engine/gc.h"
#include "engine/quickload.h"
#include "engine/bytecode.h"
#include "engine/startup.h"
#include "engine/stored_terms.h"

// Packs a row's arity into bits 0 to 7 of one word and its kind into the bits from 8 up, so
// "$bdd_build"/4 becomes 4 | KIND_NATIVE << 8. An arity of 256 or more would run into the kind;
// the largest used here is 10, for "$cv_clause_code". The macro's arguments follow reading order,
// name, arity, kind, function, while the initializer follows the order of the struct's fields,
// with the function second. The casts keep the shift and the ors in unsigned 32-bit arithmetic.
#define ROW(name, arity, kind, fn) {name, fn, uint32_t(arity) | uint32_t(kind) << 8}
// The same word as ROW's with BUILTIN_SPECIAL or-ed in. The flag is the sole difference between
// the two kinds of row, and no index is written down anywhere: a row's place in the special array
// follows from how many SPECIAL rows stand above it. The flag has to lie clear of the arity and
// kind bits, or an ordinary row could read as special.
#define SPECIAL(name, arity, kind, fn) \
    {name, fn, uint32_t(arity) | uint32_t(kind) << 8 | BUILTIN_SPECIAL}

// A KIND_NATIVE row carries a function and a row of another kind carries nullptr. Natives share
// one function type, so the compiler accepts a wrong arity or two exchanged functions; check both
// by hand. A name used with two arities has two rows, as "$get_module_data" has for 5 and 3. For
// the special order, count SPECIAL rows only: get/1 is the first, "$read_token" the seventh, true
// the ninth, debug_goal the sixteenth. The plain "$instance" row after it takes no place, so
// unify_cva is the seventeenth, and "$user_event" the twenty-eighth and last. constexpr lets the
// checks below read the rows while compiling.
constexpr builtin_row builtin_table[] = {
    ROW("$atom_mode", 2, KIND_NATIVE, bip_atom_mode),
    ROW("$version", 1, KIND_NATIVE, bip_version),
    ROW("$close", 1, KIND_NATIVE, bip_close),
    ROW("flush_output", 0, KIND_NATIVE, bip_flush_output_0),
    ROW("flush_output", 1, KIND_NATIVE, bip_flush_output_1),
    ROW("$input", 2, KIND_NATIVE, bip_input),
    ROW("$output", 2, KIND_NATIVE, bip_output),
    ROW("$stream_code", 2, KIND_NATIVE, bip_stream_code),
    ROW("$stream_count", 4, KIND_NATIVE, bip_stream_count),
    ROW("$stream_offset", 2, KIND_NATIVE, bip_stream_offset),
    ROW("$set_stream_position", 5, KIND_NATIVE, bip_set_stream_position),
    ROW("$seek", 4, KIND_NATIVE, bip_seek),
    ROW("$open", 4, KIND_NATIVE, bip_open),
    ROW("open_null_stream", 1, KIND_NATIVE, bip_open_null_stream),
    ROW("$persistent_null_stream", 1, KIND_NATIVE, bip_persistent_null_stream),
    ROW("$library_path", 1, KIND_NATIVE, bip_library_path),
    ROW("$flag_file", 1, KIND_NATIVE, bip_flag_file),
    ROW("$stdoutput", 2, KIND_NATIVE, bip_stdoutput),
    ROW("$stdinput", 2, KIND_NATIVE, bip_stdinput),
    ROW("$stderror", 2, KIND_NATIVE, bip_stderror),
    ROW("$purge", 1, KIND_NATIVE, bip_purge),
    ROW("$erase", 1, KIND_NATIVE, bip_erase),
    ROW("$ptr_ref", 2, KIND_NATIVE, bip_ptr_ref),
    ROW("$inserta", 3, KIND_NATIVE, bip_inserta),
    ROW("$insertz", 3, KIND_NATIVE, bip_insertz),
    ROW("$assertz_fact", 1, KIND_NATIVE, bip_assertz_fact),
    ROW("$instance_file", 3, KIND_NATIVE, bip_instance_file),
    ROW("$bb_put", 3, KIND_NATIVE, bip_bb_put),
    ROW("$bb_get", 3, KIND_NATIVE, bip_bb_get),
    ROW("$bb_delete", 3, KIND_NATIVE, bip_bb_delete),
    ROW("$bb_update", 5, KIND_NATIVE, bip_bb_update),
    ROW("$make_bytecode_object", 4, KIND_NATIVE, bip_make_bytecode_object),
    ROW("$instruction_table", 1, KIND_NATIVE, bip_instruction_table),
    ROW("$instruction_row", 3, KIND_NATIVE, bip_instruction_row),
    ROW("$code_items", 4, KIND_NATIVE, bip_code_items),
    ROW("$code_object", 2, KIND_NATIVE, bip_code_object),
    ROW("$put_ql_records", 2, KIND_NATIVE, bip_put_ql_records),
    ROW("$module", 2, KIND_NATIVE, bip_module),
    ROW("$import_preds", 3, KIND_NATIVE, bip_import_preds),
    ROW("$typein_module", 2, KIND_NATIVE, bip_typein_module),
    ROW("$imported", 3, KIND_NATIVE, bip_imported),
    ROW("$module_body_plain", 2, KIND_NATIVE, bip_module_body_plain),
    ROW("$make_lightweight_module", 3, KIND_NATIVE, bip_make_lightweight_module),
    ROW("$remove_module", 2, KIND_NATIVE, bip_remove_module),
    ROW("$init_module_data", 3, KIND_NATIVE, bip_init_module_data),
    ROW("$get_module_data", 5, KIND_NATIVE, bip_get_module_data_5),
    ROW("$set_module_data", 5, KIND_NATIVE, bip_set_module_data_5),
    ROW("$get_module_data", 3, KIND_NATIVE, bip_get_module_data_3),
    ROW("$set_module_data", 3, KIND_NATIVE, bip_set_module_data_3),
    ROW("$deallocate_instance", 1, KIND_NATIVE, bip_deallocate_instance),
    ROW("$add_setof_root", 1, KIND_NATIVE, bip_add_setof_root),
    ROW("$remove_setof_root", 1, KIND_NATIVE, bip_remove_setof_root),
    ROW("$setof_inserta", 3, KIND_NATIVE, bip_setof_inserta),
    ROW("$setof_first_instance", 2, KIND_NATIVE, bip_setof_first_instance),
    ROW("$setof_purge", 1, KIND_NATIVE, bip_setof_purge),
    ROW("$atom_chars", 2, KIND_NATIVE, bip_atom_chars),
    ROW("$number_chars", 2, KIND_NATIVE, bip_number_chars),
    ROW("copy_term", 2, KIND_NATIVE, bip_copy_term),
    ROW("$abolish", 2, KIND_NATIVE, bip_abolish),
    ROW("$purge_all", 2, KIND_NATIVE, bip_purge_all),
    ROW("$undefine_all", 1, KIND_NATIVE, bip_undefine_all),
    ROW("$erase_clause", 1, KIND_NATIVE, bip_erase_clause),
    ROW("$define_predicate", 2, KIND_NATIVE, bip_define_predicate),
    ROW("$clause_number", 3, KIND_NATIVE, bip_clause_number),
    ROW("$else_clause", 3, KIND_NATIVE, bip_else_clause),
    ROW("$compiled_clause", 4, KIND_NATIVE, bip_compiled_clause),
    ROW("$empty_gcdef_bin", 0, KIND_NATIVE, bip_empty_gcdef_bin),
    ROW("$set_property", 2, KIND_NATIVE, bip_set_property),
    ROW("$parload", 2, KIND_NATIVE, bip_parload),
    SPECIAL("get", 1, KIND_NATIVE, bip_get_1),
    SPECIAL("get", 2, KIND_NATIVE, bip_get_2),
    SPECIAL("get0", 1, KIND_NATIVE, bip_get0_1),
    SPECIAL("get0", 2, KIND_NATIVE, bip_get0_2),
    ROW("$unget", 1, KIND_NATIVE, bip_unget_1),
    ROW("$unget", 2, KIND_NATIVE, bip_unget_2),
    ROW("$eof", 0, KIND_NATIVE, bip_eof_0),
    ROW("$eof", 1, KIND_NATIVE, bip_eof_1),
    SPECIAL("$skip", 1, KIND_NATIVE, bip_skip_1),
    SPECIAL("$skip", 2, KIND_NATIVE, bip_skip_2),
    SPECIAL("$read_token", 5, KIND_NATIVE, bip_read_token),
    ROW("nl", 0, KIND_NATIVE, bip_nl_0),
    ROW("nl", 1, KIND_NATIVE, bip_nl_1),
    ROW("put", 1, KIND_NATIVE, bip_put_1),
    ROW("put", 2, KIND_NATIVE, bip_put_2),
    ROW("tab", 1, KIND_NATIVE, bip_tab_1),
    ROW("tab", 2, KIND_NATIVE, bip_tab_2),
    ROW("$display", 1, KIND_NATIVE, bip_display_1),
    ROW("$display", 2, KIND_NATIVE, bip_display_2),
    ROW("$write", 1, KIND_NATIVE, bip_write_1),
    ROW("$write", 2, KIND_NATIVE, bip_write_2),
    ROW("$qread", 2, KIND_NATIVE, bip_qread),
    ROW("$push_qlinfo", 0, KIND_NATIVE, bip_push_qlinfo),
    ROW("$pop_qlinfo", 0, KIND_NATIVE, bip_pop_qlinfo),
    ROW("$read_init", 0, KIND_NATIVE, bip_read_init),
    ROW("$prompt", 2, KIND_NATIVE, bip_prompt),
    ROW("$undo", 1, KIND_NATIVE, bip_undo),
    ROW("$metachoice", 1, KIND_NATIVE, bip_metachoice),
    ROW("$metacut", 1, KIND_NATIVE, bip_metacut),
    ROW("$retry_cut", 2, KIND_NATIVE, bip_retry_cut),
    ROW("$debugger_invocation", 1, KIND_NATIVE, bip_debugger_invocation),
    ROW("$debugger_ancestors", 1, KIND_NATIVE, bip_debugger_ancestors),
    ROW("$leash_mode", 2, KIND_NATIVE, bip_leash_mode),
    ROW("$spypoint_leash", 2, KIND_NATIVE, bip_spypoint_leash),
    ROW("$breaklevel", 2, KIND_NATIVE, bip_breaklevel),
    ROW("$spypoint", 4, KIND_NATIVE, bip_spypoint),
    ROW("$debugger_global", 2, KIND_NATIVE, bip_debugger_global),
    ROW("$debugger_local", 2, KIND_NATIVE, bip_debugger_local),
    ROW("$cond_debugger_local", 2, KIND_NATIVE, bip_cond_debugger_local),
    ROW("$debugger_local_cond", 2, KIND_NATIVE, bip_debugger_local_cond),
    ROW("$unknown", 2, KIND_NATIVE, bip_unknown),
    ROW("$syntax", 2, KIND_NATIVE, bip_syntax),
    ROW("$compiling", 2, KIND_NATIVE, bip_compiling),
    ROW("$escape_flag", 2, KIND_NATIVE, bip_escape_flag),
    ROW("$ferror_flag", 2, KIND_NATIVE, bip_ferror_flag),
    ROW("$single_var_flag", 2, KIND_NATIVE, bip_single_var_flag),
    ROW("$multiple_flag", 2, KIND_NATIVE, bip_multiple_flag),
    ROW("$system_type_flag", 1, KIND_NATIVE, bip_system_type_flag),
    ROW("$version_flag", 1, KIND_NATIVE, bip_version_flag),
    ROW("$constraint_list", 2, KIND_NATIVE, bip_constraint_list),
    ROW("$acyclic", 1, KIND_NATIVE, bip_acyclic),
    ROW("$unify_with_occurs_check", 2, KIND_NATIVE, bip_unify_with_occurs_check),
    ROW("$term_variables", 2, KIND_NATIVE, bip_term_variables),
    ROW("$subsumes", 2, KIND_NATIVE, bip_subsumes),
    ROW("$term_hash", 4, KIND_NATIVE, bip_term_hash),
    ROW("$eq", 2, KIND_NATIVE, bip_eq),
    ROW("$mgu_variables", 3, KIND_NATIVE, bip_mgu_variables),
    ROW("$fastcode", 1, KIND_NATIVE, bip_fastcode),
    ROW("$large_data", 3, KIND_NATIVE, bip_large_data),
    ROW("$block", 1, KIND_NATIVE, bip_block),
    ROW("$blocked_goal", 2, KIND_NATIVE, bip_blocked_goal),
    ROW("$block_declaration", 3, KIND_NATIVE, bip_block_declaration),
    ROW("$meta_declaration", 3, KIND_NATIVE, bip_meta_declaration),
    ROW("$meta_predicate", 1, KIND_NATIVE, bip_meta_predicate),
    ROW("$clean_up", 2, KIND_NATIVE, bip_clean_up),
    SPECIAL("$zap_chpt", 1, KIND_NATIVE, bip_zap_chpt),
    ROW("$smash", 2, KIND_NATIVE, bip_smash),
    ROW("$instance_to_root", 2, KIND_NATIVE, bip_instance_to_root),
    ROW("$vorn", 1, KIND_NATIVE, bip_fastcode),
    ROW("$window_title", 2, KIND_NATIVE, bip_window_title),
    ROW("$predinfo", 2, KIND_NATIVE, bip_predinfo),
    ROW("$reset_ctrlc_pending", 0, KIND_NATIVE, bip_reset_ctrlc_pending),
    ROW("$bdd_build", 4, KIND_NATIVE, bip_bdd_build),
    ROW("$bdd_parts", 4, KIND_NATIVE, bip_bdd_parts),
    ROW("$bdd_store", 4, KIND_NATIVE, bip_bdd_store),
    ROW("$bdd_negate", 2, KIND_NATIVE, bip_bdd_negate),
    ROW("$bdd_equiv", 2, KIND_NATIVE, bip_bdd_equiv),
    ROW("$bdd_antiv", 2, KIND_NATIVE, bip_bdd_antiv),
    ROW("$bdd_transv", 3, KIND_NATIVE, bip_bdd_transv),
    ROW("$bdd_type", 3, KIND_NATIVE, bip_bdd_type),
    ROW("$bdd_univ_case", 7, KIND_NATIVE, bip_bdd_univ_case),
    ROW("$bdd_subst_case", 8, KIND_NATIVE, bip_bdd_subst_case),
    ROW("$bdd_subst_reset", 0, KIND_NATIVE, bip_bdd_subst_reset),
    ROW("$bdd_subst_store", 2, KIND_NATIVE, bip_bdd_subst_store),
    ROW("$bdd_vector_size", 2, KIND_NATIVE, bip_bdd_vector_size),
    ROW("$disjunctive_geler", 2, KIND_NATIVE, bip_disjunctive_geler),
    ROW("$ptr_to_mod", 2, KIND_NATIVE, bip_ptr_to_mod),
    ROW("$save_attribute_info", 1, KIND_NATIVE, bip_save_attribute_info),
    ROW("$get_all_attribute_modules", 1, KIND_NATIVE, bip_get_all_attribute_modules),
    ROW("$get_attribute_modules", 2, KIND_NATIVE, bip_get_attribute_modules),
    ROW("$get_cva", 3, KIND_NATIVE, bip_get_cva),
    ROW("$put_cva", 3, KIND_NATIVE, bip_put_cva),
    ROW("$load_foreign_resource", 3, KIND_NATIVE, bip_load_foreign_resource),
    ROW("$unload_foreign_resource", 3, KIND_NATIVE, bip_unload_foreign_resource),
    ROW("$prepare_foreign_resource", 7, KIND_NATIVE, bip_prepare_foreign_resource),
    ROW("$link_foreign_resource", 6, KIND_NATIVE, bip_link_foreign_resource),
    ROW("$prepare_resource_table", 3, KIND_NATIVE, bip_prepare_resource_table),
    ROW("$unix_cd", 2, KIND_NATIVE, bip_unix_cd),
    ROW("$unix_argv", 1, KIND_NATIVE, bip_unix_argv),
    ROW("$unix_exit", 1, KIND_NATIVE, bip_unix_exit),
    ROW("$unix_access", 2, KIND_NATIVE, bip_unix_access),
    ROW("$unix_modified", 2, KIND_NATIVE, bip_unix_modified),
    ROW("$find_file", 5, KIND_NATIVE, bip_find_file),
    ROW("$format_print_float", 3, KIND_NATIVE, bip_format_print_float),
    ROW("$format_print_integer", 3, KIND_NATIVE, bip_format_print_integer),
    ROW("$walltime", 1, KIND_NATIVE, bip_walltime),
    ROW("$runtime", 1, KIND_NATIVE, bip_runtime),
    ROW("$time", 1, KIND_NATIVE, bip_time),
    ROW("$termheap_usage", 1, KIND_NATIVE, bip_termheap_usage),
    ROW("$envstack_usage", 1, KIND_NATIVE, bip_envstack_usage),
    ROW("$trail_usage", 1, KIND_NATIVE, bip_trail_usage),
    ROW("$choice_usage", 1, KIND_NATIVE, bip_choice_usage),
    ROW("$stack_shift_usage", 1, KIND_NATIVE, bip_stack_shift_usage),
    ROW("$statistics", 1, KIND_NATIVE, bip_statistics),
    ROW("$program_usage", 1, KIND_NATIVE, bip_program_usage),
    ROW("$total_usage", 1, KIND_NATIVE, bip_total_usage),
    ROW("$minfo", 0, KIND_NATIVE, bip_minfo),
    ROW("$gc_mode", 2, KIND_NATIVE, bip_gc_mode),
    ROW("$gc_trace", 2, KIND_NATIVE, bip_gc_trace),
    ROW("$gc_margin", 2, KIND_NATIVE, bip_gc_margin),
    ROW("$gc_usage", 1, KIND_NATIVE, bip_gc_usage),
    ROW("garbage_collect", 0, KIND_NATIVE, bip_garbage_collect),
    ROW("$verify_heap", 0, KIND_NATIVE, bip_verify_heap),
    ROW("current_atom", 1, KIND_NATIVE, bip_current_atom),
    ROW("current_stream", 3, KIND_NATIVE, bip_current_stream),
    ROW("$predicate_arities", 4, KIND_NATIVE, bip_predicate_arities),
    ROW("current_module", 1, KIND_NATIVE, bip_current_module),
    ROW("$current_module_data", 2, KIND_NATIVE, bip_current_module_data),
    ROW("$predicate_property", 5, KIND_NATIVE, bip_predicate_property),
    ROW("$current_clauses", 3, KIND_NATIVE, bip_current_clauses),
    ROW("$current_key", 4, KIND_NATIVE, bip_current_key),
    ROW("$first_instance", 2, KIND_NATIVE, bip_first_instance),
    ROW("$cerror_data", 2, KIND_NATIVE, bip_cerror_data),
    ROW("$enable_abort", 0, KIND_NATIVE, bip_enable_abort),
    ROW("$emulated_clause_counters", 5, KIND_NATIVE, bip_emulated_clause_counters),
    ROW("$counter_values", 3, KIND_NATIVE, bip_counter_values),
    ROW("$reset_counters", 2, KIND_NATIVE, bip_reset_counters),
    SPECIAL("true", 0, KIND_TRUE, nullptr),
    SPECIAL("fail", 0, KIND_FAIL, nullptr),
    SPECIAL("metacall", 4, KIND_UNDEFINED, nullptr),
    SPECIAL("undefined_goal", 2, KIND_FAIL, nullptr),
    SPECIAL("solve_fd_constraint", 2, KIND_UNDEFINED, nullptr),
    SPECIAL("interpret_compiled_goal", 3, KIND_UNDEFINED, nullptr),
    SPECIAL("reboot", 1, KIND_UNDEFINED, nullptr),
    SPECIAL("debug_goal", 2, KIND_UNDEFINED, nullptr),
    ROW("$instance", 3, KIND_INSTANCE, nullptr),
    SPECIAL("unify_cva", 2, KIND_UNDEFINED, nullptr),
    SPECIAL("call_goals", 1, KIND_UNDEFINED, nullptr),
    SPECIAL("slow_apply", 3, KIND_UNDEFINED, nullptr),
    SPECIAL("call_module", 2, KIND_CALL_MODULE, nullptr),
    SPECIAL("$nodebug_call", 2, KIND_NODEBUG_CALL, nullptr),
    ROW("$current_instance", 4, KIND_CURRENT_INSTANCE, nullptr),
    ROW("$apply", 3, KIND_APPLY, nullptr),
    SPECIAL("undefined_native", 2, KIND_UNDEFINED, nullptr),
    ROW("$unwind_stack", 1, KIND_UNWIND_STACK, nullptr),
    SPECIAL("$resume", 5, KIND_RESUME, nullptr),
    ROW("$save", 2, KIND_SAVE, nullptr),
    ROW("$restore", 1, KIND_RESTORE, nullptr),
    ROW("$reboot", 1, KIND_REBOOT, nullptr),
    ROW(":", 2, KIND_COLON, nullptr),
    SPECIAL("$cerror", 3, KIND_UNDEFINED, nullptr),
    SPECIAL("raise_exception", 1, KIND_UNDEFINED, nullptr),
    SPECIAL("$dummy", 0, KIND_UNDEFINED, nullptr),
    SPECIAL("control_c_handler", 0, KIND_UNDEFINED, nullptr),
    SPECIAL("$user_event", 0, KIND_NATIVE, bip_user_event),
};

// Built with ROW alone, so these rows never take a place in the special array and can be added,
// removed or reordered freely. The eight "$meta_call" rows have the same kind and no function;
// their words differ only in the low byte, 1 to 8, so a further arity would need its own row. By
// contrast "$cv_key_value" has a separate function for each of its arities, 3 and 4.
constexpr builtin_row system_rows[] = {
    ROW("$unix_getenv", 2, KIND_NATIVE, bip_unix_getenv),
    ROW("$unix_delete", 1, KIND_NATIVE, bip_unix_delete),
    ROW("$cpu_times", 1, KIND_NATIVE, bip_cpu_times),
    ROW("$space_usage", 1, KIND_NATIVE, bip_space_usage),
    ROW("$inference_count", 1, KIND_NATIVE, bip_inference_count),
    ROW("$read_clause_tokens", 6, KIND_NATIVE, bip_read_clause_tokens),
    ROW("$set_stream_alias", 2, KIND_NATIVE, bip_set_stream_alias),
    ROW("$setof_list", 3, KIND_NATIVE, bip_setof_list),
    ROW("$findall_add", 2, KIND_NATIVE, bip_findall_add),
    ROW("$sort_list", 3, KIND_NATIVE, bip_sort_list),
    ROW("$cv_ids", 3, KIND_NATIVE, bip_cv_ids),
    ROW("$cv_functor_in", 1, KIND_NATIVE, bip_cv_functor_in),
    ROW("$cv_member", 2, KIND_NATIVE, bip_cv_member),
    ROW("$cv_key_value", 3, KIND_NATIVE, bip_cv_key_value),
    ROW("$cv_key_value", 4, KIND_NATIVE, bip_cv_key_value_or),
    ROW("$cv_number_list", 3, KIND_NATIVE, bip_cv_number_list),
    ROW("$cv_ids_at", 3, KIND_NATIVE, bip_cv_ids_at),
    ROW("$cv_key_put", 4, KIND_NATIVE, bip_cv_key_put),
    ROW("$cv_table", 4, KIND_NATIVE, bip_cv_table),
    ROW("$cv_classify", 6, KIND_NATIVE, bip_cv_classify),
    ROW("$cv_clause_code", 10, KIND_NATIVE, bip_cv_clause_code),
    ROW("$cv_final_forms", 2, KIND_NATIVE, bip_cv_final_forms),
    ROW("$cv_goals", 3, KIND_NATIVE, bip_cv_goals),
    ROW("$cv_compile", 8, KIND_NATIVE, bip_cv_compile),
    ROW("$code_operands", 8, KIND_NATIVE, bip_code_operands),
    ROW("$norm_share", 3, KIND_NATIVE, bip_norm_share),
    ROW("$norm_arg_order", 3, KIND_NATIVE, bip_norm_arg_order),
    ROW("$norm_plain_arith", 2, KIND_NATIVE, bip_norm_plain_arith),
    ROW("$norm_annotate", 4, KIND_NATIVE, bip_norm_annotate),
    ROW("$format_step", 8, KIND_NATIVE, bip_format_step),
    ROW("$format_sink", 3, KIND_NATIVE, bip_format_sink),
    ROW("$write_plain", 3, KIND_NATIVE, bip_write_plain),
    ROW("$op_get", 4, KIND_NATIVE, bip_op_get),
    ROW("$op_put", 4, KIND_NATIVE, bip_op_put),
    ROW("$op_table_names", 1, KIND_NATIVE, bip_op_table_names),
    ROW("$read_clause_term", 7, KIND_NATIVE, bip_read_clause_term),
    ROW("$memory_output_open", 1, KIND_NATIVE, bip_memory_output_open),
    ROW("$memory_output_text", 3, KIND_NATIVE, bip_memory_output_text),
    ROW("$memory_input_open", 2, KIND_NATIVE, bip_memory_input_open),
    ROW("$meta_call", 1, KIND_META_CALL, nullptr),
    ROW("$meta_call", 2, KIND_META_CALL, nullptr),
    ROW("$meta_call", 3, KIND_META_CALL, nullptr),
    ROW("$meta_call", 4, KIND_META_CALL, nullptr),
    ROW("$meta_call", 5, KIND_META_CALL, nullptr),
    ROW("$meta_call", 6, KIND_META_CALL, nullptr),
    ROW("$meta_call", 7, KIND_META_CALL, nullptr),
    ROW("$meta_call", 8, KIND_META_CALL, nullptr),
    ROW("$metacall_leaf", 2, KIND_META_LEAF, nullptr),
    ROW("$plain_body", 1, KIND_NATIVE, bip_plain_body),
    ROW("$text_atom_length", 3, KIND_NATIVE, bip_text_atom_length),
    ROW("$text_atom_list", 3, KIND_NATIVE, bip_text_atom_list),
    ROW("$text_char_code", 2, KIND_NATIVE, bip_text_char_code),
    ROW("$text_number_list", 3, KIND_NATIVE, bip_text_number_list),
    ROW("$text_atom_number", 2, KIND_NATIVE, bip_text_atom_number),
    ROW("$text_concat", 3, KIND_NATIVE, bip_text_concat),
    ROW("$text_join", 3, KIND_NATIVE, bip_text_join),
    ROW("$text_split", 4, KIND_NATIVE, bip_text_split),
    ROW("$text_sub_atom", 6, KIND_NATIVE, bip_text_sub_atom),
    ROW("$text_sub_pairs", 5, KIND_NATIVE, bip_text_sub_pairs),
    ROW("$ball_copy", 2, KIND_NATIVE, bip_ball_copy),
    ROW("$text_find", 4, KIND_NATIVE, bip_text_find),
    ROW("$text_cased", 4, KIND_NATIVE, bip_text_cased),
    ROW("$text_char_type", 4, KIND_NATIVE, bip_text_char_type),
    ROW("$skip_list", 3, KIND_NATIVE, bip_skip_list),
    ROW("$terminal_key", 1, KIND_NATIVE, bip_terminal_key),
    ROW("$user_terminal", 0, KIND_NATIVE, bip_user_terminal),
};

#undef ROW
#undef SPECIAL

// Taken from the array's type, so a new row is counted without any number to update. This works
// only where the whole array is visible: std::size refuses a plain pointer, and code that receives
// the table through builtin_natives has to use this count, since no end marker closes the rows.
const unsigned builtin_count = std::size(builtin_table);
// Counted apart from builtin_count because the two tables are handed over separately and system
// rows are defined in a later pass.
const unsigned system_row_count = std::size(system_rows);

namespace {

// Counts the flagged rows at compile time, which is possible because the table is constexpr and
// the loop reads nothing but the words. It sees how many special rows there are, not which ones or
// in what order.
constexpr unsigned special_rows() {
    unsigned n = 0;
    // The comparison with zero turns the masked flag into 0 or 1 before it is added. Adding the
    // masked value itself would add the flag's numeric value for each special row instead of one.
    for (const builtin_row& r : builtin_table) n += (r.word & BUILTIN_SPECIAL) != 0;
    return n;
}
// Stops the build when a SPECIAL row is added or dropped, or when a ROW is changed to SPECIAL,
// without a matching change of the array's size. With the table as it stands both sides are 28.
// Exchanging two SPECIAL rows leaves the count at 28 and still compiles, although each would then
// fill the other's entry, so the order must be compared by hand with the array in
// engine/records.h.
static_assert(special_rows() == SPECIAL_PRED_COUNT, "one special row for each entry of the special array");

// The counterpart of special_rows for the second table. Here the answer is a plain yes or no,
// since the permitted number is zero.
constexpr bool no_special_system_rows() {
    // One flagged row settles the answer, so the loop returns at the first it meets; reaching the
    // end means that every row was plain.
    for (const builtin_row& r : system_rows)
        if (r.word & BUILTIN_SPECIAL) return false;
    return true;
}
// The first table already supplies a row for each entry of the special array, so a flagged system
// row would have no entry left to fill. The check fails if someone writes a SPECIAL row in
// system_rows, and also if a kind used there had a value that reached into the flag's bit.
static_assert(no_special_system_rows(), "system rows are never special");

}  // namespace

namespace {

// Gives functions of differing signatures the one pointer type that the table stores. F is deduced
// from the argument, so the name passed must stand for a single function: an overloaded name does
// not compile, nor does a bare nullptr. The cast changes the pointer's type and nothing about the
// function, and C++ leaves a call through the wrong type undefined, so a cell has to be converted
// back to its function's own signature before it is called.
template <class F>
inline_op_fn entry(F* f) { return reinterpret_cast<inline_op_fn>(f); }

}  // namespace

// The functions of the inline-operation table, in code order, expanded
// from the one list (engine/inline_op_list.h); a free code is a null cell.
#define FUNCTION_EVALUABLE(fn) entry(fn),
// Expands like the evaluable kind: this table needs the function alone, so whether an operation
// has a name makes no difference to its cell. The trailing comma separates the cells and is also
// allowed after the last one.
#define FUNCTION_NAMELESS(fn) entry(fn),
// Kept as a macro of its own, though its expansion is the same, because the selection below builds
// the macro's name from the kind's spelling.
#define FUNCTION_PREDICATE(fn) entry(fn),
// Drops its argument and still yields a cell. If a free code expanded to nothing, each later
// function would move down one cell and be found under the wrong code. The null is written
// directly because entry cannot deduce a function type from nullptr.
#define FUNCTION_EMPTY(fn) nullptr,
// Pastes the kind onto FUNCTION_ to choose one of the four macros above: an entry of kind
// PREDICATE with function f becomes FUNCTION_PREDICATE(f) and then entry(f) with its comma. A kind
// added to the list without a FUNCTION_ macro here fails to compile. The code, name and arity are
// ignored, so nothing at this point compares an entry's code with the cell it lands in.
#define INLINE_FUNCTION(code, kind, name, arity, fn) FUNCTION_##kind(fn)
// Cells are filled by position: the first entry of the list goes to cell 0, the next to cell 1,
// and so on, which is why the list has to stay in code order with its free codes written out. More
// entries than INLINE_OP_COUNT is a compile error, but fewer is not: the remaining cells at the
// end would silently be null. The array is const and not constexpr because entry's
// reinterpret_cast is not allowed in a constant expression.
const inline_op_fn inline_op_functions[INLINE_OP_COUNT] = {TOLVANE_INLINE_OPS(INLINE_FUNCTION)};
#undef INLINE_FUNCTION
#undef FUNCTION_EVALUABLE
#undef FUNCTION_NAMELESS
#undef FUNCTION_PREDICATE
#undef FUNCTION_EMPTY

// Gathers the three tables for start-up. The initializers are matched to fields by position, and
// the two row tables have the same element type and the same type of count, so exchanging the
// pairs would compile and make the system rows pass for the main table. The inline-operation
// functions go without a count, their length being the constant INLINE_OP_COUNT. The tables have
// static storage, so references to them stay valid for the whole run.
const engine_natives builtin_natives = {builtin_table, builtin_count, inline_op_functions, system_rows,
                                       system_row_count};
