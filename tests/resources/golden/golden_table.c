/*
 * Pairs each resource's qv_main function with the resource name at the same index of a second
 * array; a null entry ends both arrays.
 */
#include <tolvane/tolvane.h>

#ifndef GLUE_golden
extern QVEXP1 void QVEXP2 QVCDECL qv_main_golden(QV_GlueFun ***, char ***, int **, void ****, unsigned long *, QV_InitFun **, QV_InitFun **, void ****);
#endif
#ifndef GLUE__0x6D792D726573
extern QVEXP1 void QVEXP2 QVCDECL qv_main__0x6D792D726573(QV_GlueFun ***, char ***, int **, void ****, unsigned long *, QV_InitFun **, QV_InitFun **, void ****);
#endif

QV_MainFun *qv_pre_linkage[] = {
	qv_main_golden,
	qv_main__0x6D792D726573,
0};

char *qv_pre_map[] = {
	"golden",
	"my-res",
0};
