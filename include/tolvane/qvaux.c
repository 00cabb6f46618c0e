/* The function variables of a resource and the two arrays of their
 * addresses that its main function gives the loader. Include this file in
 * exactly one C file of a resource built with PtrQVFuncs (generated glue
 * includes it when PtrQVFuncs and QVDLL are defined). */
#include <tolvane/tolvane.h>

#ifndef PtrQVFuncs
#error "qvaux.c belongs to a resource built with PtrQVFuncs"
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QVAUX_DEFINE(slot, result, name, params) result (*qvfv_##name) params;
QV_API_TABLE0(QVAUX_DEFINE, QVAUX_NOTHING)
QV_API_TABLE1(QVAUX_DEFINE, QVAUX_NOTHING)
#undef QVAUX_DEFINE

#ifdef __cplusplus
}
#endif

#define QVAUX_ENTRY(slot, result, name, params) (void **)&qvfv_##name,
static void **qvfuncvars0[] = {QV_API_TABLE0(QVAUX_ENTRY, QVAUX_ENTRY) 0};
static void **qvfuncvars1[] = {QV_API_TABLE1(QVAUX_ENTRY, QVAUX_ENTRY) 0};
#undef QVAUX_ENTRY
