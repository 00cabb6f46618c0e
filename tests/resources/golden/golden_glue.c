/*
 * Exposes six C functions through stubs that carry arguments between term words and C values, and
 * hands their tables to a caller through qv_main_golden. A stub reserves term refs, converts its
 * inputs, calls the C function, makes or unifies the outputs, and resets the refs before returning
 * 1 for success or 0 for failure. The flag in glue_fli_info is 1 when the call starts, and finding
 * it 0 afterwards turns the result into failure. The stub, name and arity tables are parallel, so
 * an entry must be added or moved in all three.
 */
#include <tolvane/tolvane.h>

#define GLUE_golden 1
extern QV_GlueFun *golden_funcs[];
extern char *golden_prednames[];
extern int golden_arities[];
#ifndef QVFUNCVARS
#define QVFUNCVARS 1
#if defined(PtrQVFuncs) && defined(QVDLL)
#include <tolvane/qvaux.c>
#else
  static void **qvfuncvars0[] = {0};
  static void **qvfuncvars1[] = {0};
#endif
#endif

QVEXP1 void QVEXP2 QVCDECL qv_main_golden(QV_GlueFun ***funcsp,
     char ***prednamesp,
     int **aritiesp,
     void ****qvfuncvarsp0,
     unsigned long *versionp,
     QV_InitFun **init_fun, QV_InitFun **deinit_fun,
     void ****qvfuncvarsp1)
{
  *funcsp = golden_funcs;
  *prednamesp = golden_prednames;
  *aritiesp = golden_arities;
  *qvfuncvarsp0 = qvfuncvars0;
  *versionp = QVFliVersion;
  /* The second table is stored only when the caller's two slots lie next to each other; otherwise
     qvfuncvarsp1 is never written through. */
  if (qvfuncvarsp0+1 == qvfuncvarsp1)
    *qvfuncvarsp1 = qvfuncvars1;
#if defined(PtrQVFuncs) && defined(QVDLL) && defined(QV_INSIDER)
  else
    *versionp = 0;
#endif
  {
    extern void QVCDECL g_init PROTOTYPE((int));
    *init_fun = g_init;
  }
  *deinit_fun = NULL;
}

#ifndef GLUEDEFS
#define GLUEDEFS 1
struct glue_fli_info {
  QV_term *fli_stack_start;
  QV_term *term;
  int excp_flag;
};
struct glue_worker {
  struct glue_fli_info *fli_data;
  QV_term rest[1];
};
/* Needs the three glue_ locals and a glue_err label in the stub. It expands to a braced block, so
   the semicolon after it rules out a following else. */
#define GlueErr(ArgNo,Exp,Culprit) {glue_argno=(ArgNo);glue_exp=(Exp);glue_culprit=(Culprit);goto glue_err;}
/* Also puts the flag back to 1, so it is nonzero on every way out of a stub. */
#define GlueTestExcp if (!glue_flidata->excp_flag) {glue_retval=0; glue_flidata->excp_flag=1;}
#define GlueArg w
#define GlueArgdecl struct glue_worker *w
/* Counts from 0, whereas the argument numbers given to GlueErr count from 1: a bad GlueX(3) is
   reported as argument 4. */
#define GlueX(I) glue_flidata->term[I]
#define GlueRefTerm(Ref) (glue_flidata->fli_stack_start[Ref])
#endif


  extern void f_zero PROTOTYPE((
    void));
/* With no arguments to convert, this fails only if the flag is 0 after f_zero. Reserving zero refs
   still gives the reset its mark. */
static int QVCDECL golden_stub_0(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  f_zero();
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
}


  extern long f_mid PROTOTYPE((
    long,
    double,
    unsigned long,
    char **,
    char **));
/* Arguments 1, 2 and 4 are inputs; 3, 5 and 6 are outputs, the third taking the return value.
   Inputs are converted first, so f_mid never runs on a bad one. */
static int QVCDECL golden_stub_1(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  double glue_arg1;
  long glue_arg2 = 0;
  unsigned long glue_arg3;
  char * glue_arg4 = 0;
  char * glue_arg5 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  if(!glue_get_float(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  /* The make calls take a ref rather than a word, so output arguments are copied into refs first. */
  GlueRefTerm(glue_ix+0) = GlueX(2);
  if(!glue_get_atom(GlueX(3),&glue_arg3)) GlueErr(4,512,GlueX(3));
  GlueRefTerm(glue_ix+1) = GlueX(4);
  GlueRefTerm(glue_ix+2) = GlueX(5);
  glue_arg2 = f_mid(glue_arg0, glue_arg1, glue_arg3, &glue_arg4, &glue_arg5);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_str(glue_ix+1,glue_arg4)) goto glue_fail;
  if(!glue_make_chars(glue_ix+2,glue_arg5)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 /* A conversion error is reported and then falls through to glue_fail, while a failed make call
    enters at glue_fail and reports nothing here. */
 glue_err:
  glue_error("mid",6,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void f_in PROTOTYPE((
    long,
    double,
    unsigned long,
    char *,
    char *,
    ANYPOINTER,
    ANYPOINTER,
    QV_term_ref,
    char *));
/* All nine arguments go in and nothing is made afterwards, so conversion errors and the flag are
   the only causes of failure. */
static int QVCDECL golden_stub_2(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  double glue_arg1;
  unsigned long glue_arg2;
  char * glue_arg3;
  /* Lives in this stub's frame, so the pointer f_in receives is good only during the call. */
  char glue_arg4[4];
  ANYPOINTER glue_arg5;
  ANYPOINTER glue_arg6;
  char * glue_arg8;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  if(!glue_get_float(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_atom(GlueX(2),&glue_arg2)) GlueErr(3,512,GlueX(2));
  if(!glue_get_string(GlueX(3),&glue_arg3)) GlueErr(4,512,GlueX(3));
  if(!glue_get_strn(4,GlueX(4),glue_arg4)) GlueErr(5,512,GlueX(4));
  if(!glue_get_address(GlueX(5),&glue_arg5)) GlueErr(6,1024,GlueX(5));
  if(!glue_get_address(GlueX(6),&glue_arg6)) GlueErr(7,1024,GlueX(6));
  GlueRefTerm(glue_ix+0) = GlueX(7);
  if(!glue_get_chars(GlueX(8),&glue_arg8)) GlueErr(9,1792,GlueX(8));
  f_in(glue_arg0, glue_arg1, glue_arg2, glue_arg3, glue_arg4, glue_arg5, glue_arg6, glue_ix+0, glue_arg8);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("in",9,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern void f_out PROTOTYPE((
    long *,
    double *,
    unsigned long *,
    char **,
    char *,
    ANYPOINTER *,
    ANYPOINTER *,
    QV_term_ref,
    char **));
static int QVCDECL golden_stub_3(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  long glue_arg0 = 0;
  double glue_arg1 = 0;
  unsigned long glue_arg2 = 0;
  char * glue_arg3 = 0;
  char glue_arg4[6] = {0};
  ANYPOINTER glue_arg5 = 0;
  ANYPOINTER glue_arg6 = 0;
  char * glue_arg8 = 0;
  /* Nine refs hold the output arguments; the tenth, glue_ix+9, is for the term f_out delivers. */
  QV_term_ref glue_ix = QV_new_term_refs(10);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  GlueRefTerm(glue_ix+0) = GlueX(0);
  GlueRefTerm(glue_ix+1) = GlueX(1);
  GlueRefTerm(glue_ix+2) = GlueX(2);
  GlueRefTerm(glue_ix+3) = GlueX(3);
  GlueRefTerm(glue_ix+4) = GlueX(4);
  GlueRefTerm(glue_ix+5) = GlueX(5);
  GlueRefTerm(glue_ix+6) = GlueX(6);
  GlueRefTerm(glue_ix+7) = GlueX(7);
  GlueRefTerm(glue_ix+8) = GlueX(8);
  f_out(&glue_arg0, &glue_arg1, &glue_arg2, &glue_arg3, glue_arg4, &glue_arg5, &glue_arg6, glue_ix+9, &glue_arg8);
  if(!glue_make_integer(glue_ix+0,glue_arg0)) goto glue_fail;
  if(!glue_make_float(glue_ix+1,glue_arg1)) goto glue_fail;
  if(!glue_make_atom(glue_ix+2,glue_arg2)) goto glue_fail;
  if(!glue_make_str(glue_ix+3,glue_arg3)) goto glue_fail;
  if(!glue_make_strn(6,glue_ix+4,glue_arg4)) goto glue_fail;
  if(!glue_make_addr(glue_ix+5,glue_arg5)) goto glue_fail;
  if(!glue_make_addr(glue_ix+6,glue_arg6)) goto glue_fail;
  /* The term is delivered in its own ref and then unified, so an argument that is already bound is
     compared rather than overwritten. */
  if(!QV_unify(glue_ix+7,glue_ix+9)) goto glue_fail;
  if(!glue_make_chars(glue_ix+8,glue_arg8)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern QV_term_ref f_rterm PROTOTYPE((
    QV_term_ref));
static int QVCDECL golden_stub_4(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  GlueRefTerm(glue_ix+1) = GlueX(0);
  GlueRefTerm(glue_ix+0) = GlueX(1);
  /* f_rterm returns a ref, so the word behind it is fetched and copied into this stub's own ref. */
  GlueRefTerm(glue_ix+2) = GlueRefTerm(f_rterm(glue_ix+1));
  if(!QV_unify(glue_ix+0,glue_ix+2)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern double f_rlast PROTOTYPE((
    long));
static int QVCDECL golden_stub_5(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  double glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  glue_arg1 = f_rlast(glue_arg0);
  if(!glue_make_float(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("q\"uote\\d",2,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}

QV_GlueFun *golden_funcs[] = {
	golden_stub_0,
	golden_stub_1,
	golden_stub_2,
	golden_stub_3,
	golden_stub_4,
	golden_stub_5,
0};
char *golden_prednames[] = {
	"zero",
	"mid",
	"in",
	"out",
	"rterm",
	"q\"uote\\d",
0};
/* Ends with -1 because 0 is a real arity, that of the first entry. */
int golden_arities[] = {
	0,
	6,
	9,
	9,
	2,
	2,
-1};
