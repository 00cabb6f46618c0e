/*
 * Glue that lets predicates of the tolvane runtime call the hx_ C functions. qv_main_hx hands the
 * runtime three parallel tables (stubs, predicate names, arities) plus a version, start and stop
 * hooks and function-variable tables. When a predicate is called, its stub converts the input
 * terms to C values, calls one hx_ function, turns the outputs back into terms and returns 1 for
 * success or 0 for failure. The stubs keep no state of their own between calls; what they share is
 * the per-call data reached through the worker argument, above all its term array, reference stack
 * and exception flag. The flag must be set to 1 before conversion starts and tested before the
 * references are reset.
 */
#include <tolvane/tolvane.h>

#define GLUE_hx 1
/* Declared without sizes because qv_main_hx uses the tables before they are defined at the end.
   Readers cannot take a length from these declarations and depend on the end markers instead. */
extern QV_GlueFun *hx_funcs[];
extern char *hx_prednames[];
extern int hx_arities[];
#ifndef QVFUNCVARS
/* The guard keeps the two tables from being defined twice if other glue in the same translation
   unit has already supplied them. */
#define QVFUNCVARS 1
#if defined(PtrQVFuncs) && defined(QVDLL)
#include <tolvane/qvaux.c>
#else
  /* Without the indirect function-pointer build, both tables hold just a null entry, which makes
     them empty lists. qv_main_hx can then publish them by the same names in either build. */
  static void **qvfuncvars0[] = {0};
  static void **qvfuncvars1[] = {0};
#endif
#endif

/* Fills in the caller's output slots and runs no hx_ code itself. The table pointers refer to
   static storage in this module, so the caller must not free them, and they stay valid only while
   the module is loaded. Apart from qvfuncvarsp1, the outputs are written unconditionally, so those
   pointers must not be null. */
QVEXP1 void QVEXP2 QVCDECL qv_main_hx(QV_GlueFun ***funcsp,
     char ***prednamesp,
     int **aritiesp,
     void ****qvfuncvarsp0,
     unsigned long *versionp,
     QV_InitFun **init_fun, QV_InitFun **deinit_fun,
     void ****qvfuncvarsp1)
{
  *funcsp = hx_funcs;
  *prednamesp = hx_prednames;
  *aritiesp = hx_arities;
  *qvfuncvarsp0 = qvfuncvars0;
  *versionp = QVFliVersion;
  /* The second table is stored only when its slot lies directly after the first one in memory.
     With 8-byte pointers, slots at 0x1000 and 0x1008 match, while 0x1000 and 0x1010 do not. A
     caller with another layout keeps its qvfuncvarsp1 untouched. In the build with all three
     macros set, the else below also replaces the version just stored with 0, so the version
     assignment has to come before this test. */
  if (qvfuncvarsp0+1 == qvfuncvarsp1)
    *qvfuncvarsp1 = qvfuncvars1;
#if defined(PtrQVFuncs) && defined(QVDLL) && defined(QV_INSIDER)
  else
    *versionp = 0;
#endif
  {
    /* The hook is declared inside a block to keep its name local to this step. Only its address is
       stored; it is not called here. */
    extern void QVCDECL hx_init_check PROTOTYPE((int));
    *init_fun = hx_init_check;
  }
  {
    /* Stored in the same way as the start hook. Both must keep the signature of one int argument
       and no result to fit the QV_InitFun slots. */
    extern void QVCDECL hx_deinit PROTOTYPE((int));
    *deinit_fun = hx_deinit;
  }
}

#ifndef GLUEDEFS
/* Guarded separately from the tables above, so glue that shares a translation unit uses a single
   set of these structs and macros. */
#define GLUEDEFS 1
/* Per-call data the stubs work on. Arguments are read from term by position, counted from 0, while
   references are indexes counted from fli_stack_start. The layout is shared with the runtime that
   supplies the pointer, so fields must not be moved or inserted. */
struct glue_fli_info {
  QV_term *fli_stack_start;
  QV_term *term;
  /* Works the opposite way to an error flag: 1 means nothing is pending, and 0 makes the stub
     fail. Stubs set it to 1 on entry, and GlueTestExcp puts it back to 1 after seeing 0. */
  int excp_flag;
};
/* The view of the worker that the stubs receive. They read only fli_data, which therefore has to
   stay the first member. */
struct glue_worker {
  struct glue_fli_info *fli_data;
  QV_term rest[1];
};
/* Records which argument was wrong, what was expected and the offending term, then jumps. The
   enclosing function must have the three glue_ locals and a glue_err label, so stubs that convert
   no input leave them out. ArgNo counts from 1 although GlueX counts from 0: GlueX(3) is reported
   as argument 4. In this file the expectation code is 512 for strings, 768 for integers and 1024
   for addresses. */
#define GlueErr(ArgNo,Exp,Culprit) {glue_argno=(ArgNo);glue_exp=(Exp);glue_culprit=(Culprit);goto glue_err;}
/* Lets a cleared flag override a successful result: with glue_retval at 1 and the flag at 0, the
   stub returns 0. It is a bare if statement, so placing an else after it would bind to this if. */
#define GlueTestExcp if (!glue_flidata->excp_flag) {glue_retval=0; glue_flidata->excp_flag=1;}
#define GlueArg w
#define GlueArgdecl struct glue_worker *w
/* Depends on a local called glue_flidata, as does GlueRefTerm. Both reload their base pointer from
   the struct on each use instead of keeping a copy in the stub. */
#define GlueX(I) glue_flidata->term[I]
/* A reference is an offset, not a pointer, so it still names the same slot if fli_stack_start
   changes during a call. Code should keep the index and not the address of the slot. */
#define GlueRefTerm(Ref) (glue_flidata->fli_stack_start[Ref])
#endif


  extern ANYPOINTER hx_open PROTOTYPE((
    char *,
    char *,
    long *));
/* Model for the other stubs. Arguments 1 and 2 are strings going in; argument 3 receives the long
   written through the pointer, and argument 4 receives the address returned by hx_open. That
   address is what the handle-taking predicates expect as their first argument. */
static int QVCDECL hx_stub_0(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  char * glue_arg0;
  char * glue_arg1;
  /* Output locals start at 0, so a callee that leaves one unwritten produces 0 instead of an
     indeterminate value. Inputs need no such start, because a failed conversion jumps away before
     they are used. */
  long glue_arg2 = 0;
  ANYPOINTER glue_arg3 = 0;
  /* One reference per output argument. The index is also the mark handed to QV_reset_term_refs on
     the way out, so it has to be taken before any jump to the exit code. */
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  /* Must precede the conversions and the call. A 0 left from before would otherwise turn this call
     into a failure at GlueTestExcp. */
  glue_flidata->excp_flag = 1;
  /* Inputs are converted before the C function runs, so an argument of the wrong type is reported
     without hx_open having been entered. */
  if(!glue_get_string(GlueX(0),&glue_arg0)) GlueErr(1,512,GlueX(0));
  if(!glue_get_string(GlueX(1),&glue_arg1)) GlueErr(2,512,GlueX(1));
  /* The output terms are moved to reference slots before the call, and after it the stub reaches
     them only through glue_ix. It does not rely on the term array still holding the arguments once
     C code has run. */
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  glue_arg3 = hx_open(glue_arg0, glue_arg1, &glue_arg2);
  /* A result that cannot be delivered makes the predicate fail without an error report. The C call
     has already happened by then and is not undone. */
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_addr(glue_ix+1,glue_arg3)) goto glue_fail;
 /* The single exit for success, failure and error. The flag is tested before the references are
    released, and returning from anywhere else would skip both steps. */
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 /* Reached only by a jump from GlueErr. It reports and then falls through to glue_fail, which sets
    the result to 0 and goes back to the shared exit. The name and the arity 4 given here must
    agree with the entries in the tables at the end. */
 glue_err:
  glue_error("open_hx",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_close PROTOTYPE((
    ANYPOINTER,
    long *));
/* The handle goes in as an address and a long comes back through the pointer. That long is
   delivered as a term even if it signals a problem: the stub does not interpret it, so the
   predicate succeeds and the caller has to look at argument 2. */
static int QVCDECL hx_stub_1(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  hx_close(glue_arg0, &glue_arg1);
  if(!glue_make_integer(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("close_hx",2,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern char * hx_last_message PROTOTYPE((
    long));
/* Takes a plain integer and no handle. The stub does not free the returned text, so
   hx_last_message has to keep responsibility for its storage. */
static int QVCDECL hx_stub_2(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  char * glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  glue_arg1 = hx_last_message(glue_arg0);
  if(!glue_make_str(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("last_message_hx",2,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_fetch_first PROTOTYPE((
    ANYPOINTER,
    long,
    long *,
    long *,
    long *));
/* Two inputs and four outputs. The C return value belongs in the middle of the outputs: it becomes
   argument 5, while the last pointer parameter becomes argument 6. Local numbers follow the
   predicate's argument positions from 0, which is why glue_arg4 takes the result and &glue_arg5 is
   passed last. */
static int QVCDECL hx_stub_3(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2 = 0;
  long glue_arg3 = 0;
  long glue_arg4 = 0;
  long glue_arg5 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(4);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  GlueRefTerm(glue_ix+2) = GlueX(4);
  GlueRefTerm(glue_ix+3) = GlueX(5);
  glue_arg4 = hx_fetch_first(glue_arg0, glue_arg1, &glue_arg2, &glue_arg3, &glue_arg5);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg3)) goto glue_fail;
  if(!glue_make_integer(glue_ix+2,glue_arg4)) goto glue_fail;
  if(!glue_make_integer(glue_ix+3,glue_arg5)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("fetch_first_hx",6,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_fetch_next PROTOTYPE((
    ANYPOINTER,
    long,
    long *,
    long,
    long *,
    long *));
/* Differs from hx_stub_3 by an extra input that sits between outputs: argument 3 is delivered
   back, argument 4 is read. Slot numbers therefore stop tracking argument numbers, with slots 0,
   1, 2 and 3 standing for arguments 3, 5, 6 and 7. */
static int QVCDECL hx_stub_4(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2 = 0;
  long glue_arg3;
  long glue_arg4 = 0;
  long glue_arg5 = 0;
  long glue_arg6 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(4);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  /* The second output is not yet stored when this conversion can fail. That is harmless to the
     exit path, since the error route never reads the slots and resets them from glue_ix. */
  if(!glue_get_integer(GlueX(3),&glue_arg3)) GlueErr(4,768,GlueX(3));
  GlueRefTerm(glue_ix+1) = GlueX(4);
  GlueRefTerm(glue_ix+2) = GlueX(5);
  GlueRefTerm(glue_ix+3) = GlueX(6);
  /* The return value goes to glue_arg5, delivered as argument 6, and the last pointer fills
     argument 7. */
  glue_arg5 = hx_fetch_next(glue_arg0, glue_arg1, &glue_arg2, glue_arg3, &glue_arg4, &glue_arg6);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg4)) goto glue_fail;
  if(!glue_make_integer(glue_ix+2,glue_arg5)) goto glue_fail;
  if(!glue_make_integer(glue_ix+3,glue_arg6)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("fetch_next_hx",7,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_fetch_this PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    long *));
/* Here the return value comes first among the outputs: it becomes argument 4, and the long written
   through the pointer becomes argument 5. In hx_stub_11 the order is the other way round, although
   the two C functions have the same parameter types. */
static int QVCDECL hx_stub_5(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg3 = 0;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  GlueRefTerm(glue_ix+0) = GlueX(3);
  GlueRefTerm(glue_ix+1) = GlueX(4);
  glue_arg3 = hx_fetch_this(glue_arg0, glue_arg1, glue_arg2, &glue_arg4);
  if(!glue_make_integer(glue_ix+0,glue_arg3)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("fetch_this_hx",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_ref_to_pointer PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    long *));
/* The pointer value produced here is carried as a long and delivered as an integer term, not as an
   address. That matches hx_stub_7, which reads its second argument as an integer. */
static int QVCDECL hx_stub_6(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  GlueRefTerm(glue_ix+0) = GlueX(3);
  hx_ref_to_pointer(glue_arg0, glue_arg1, glue_arg2, &glue_arg3);
  if(!glue_make_integer(glue_ix+0,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("ref_to_pointer",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern ANYPOINTER hx_pointer_to_buffer PROTOTYPE((
    ANYPOINTER,
    long));
/* The inverse choice of type to hx_stub_6: an integer comes in and the returned address is
   delivered with glue_make_addr, so the result can be read back by predicates that expect an
   address. */
static int QVCDECL hx_stub_7(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  ANYPOINTER glue_arg2 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  glue_arg2 = hx_pointer_to_buffer(glue_arg0, glue_arg1);
  if(!glue_make_addr(glue_ix+0,glue_arg2)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("pointer_to_buffer",3,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_start_store PROTOTYPE((
    ANYPOINTER,
    long,
    ANYPOINTER,
    long,
    long *));
/* Takes two separate addresses, arguments 1 and 3, each followed by an integer. Both use the same
   conversion, so swapping them would not be noticed by the stub; only the argument number in an
   error report tells them apart. */
static int QVCDECL hx_stub_8(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  ANYPOINTER glue_arg2;
  long glue_arg3;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_address(GlueX(2),&glue_arg2)) GlueErr(3,1024,GlueX(2));
  if(!glue_get_integer(GlueX(3),&glue_arg3)) GlueErr(4,768,GlueX(3));
  GlueRefTerm(glue_ix+0) = GlueX(4);
  hx_start_store(glue_arg0, glue_arg1, glue_arg2, glue_arg3, &glue_arg4);
  if(!glue_make_integer(glue_ix+0,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("start_store",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_store_key PROTOTYPE((
    ANYPOINTER,
    long,
    long *));
/* The stub does not check that a store was started first. The progress of a store is not recorded
   in this glue, so ordering between the store predicates rests on the hx_ functions and on the
   caller. */
static int QVCDECL hx_stub_9(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  hx_store_key(glue_arg0, glue_arg1, &glue_arg2);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("store_key",3,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_end_store PROTOTYPE((
    ANYPOINTER,
    long *,
    long *,
    long *));
/* Only the handle goes in; three longs come back through pointers, in the same order as arguments
   2 to 4. They are delivered one after another, and the first that cannot be delivered ends the
   sequence with failure. */
static int QVCDECL hx_stub_10(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1 = 0;
  long glue_arg2 = 0;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  GlueRefTerm(glue_ix+1) = GlueX(2);
  GlueRefTerm(glue_ix+2) = GlueX(3);
  hx_end_store(glue_arg0, &glue_arg1, &glue_arg2, &glue_arg3);
  if(!glue_make_integer(glue_ix+0,glue_arg1)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+2,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("end_store",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_delete PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    long *));
/* The long written through the pointer becomes argument 4 and the return value becomes argument 5.
   Keep this order when comparing with hx_stub_5, where the return value comes first. */
static int QVCDECL hx_stub_11(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg3 = 0;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  GlueRefTerm(glue_ix+0) = GlueX(3);
  GlueRefTerm(glue_ix+1) = GlueX(4);
  glue_arg4 = hx_delete(glue_arg0, glue_arg1, glue_arg2, &glue_arg3);
  if(!glue_make_integer(glue_ix+0,glue_arg3)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("delete_hx",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_no_op PROTOTYPE((
    void));
/* With no arguments there is nothing to convert or deliver, so the error and fail labels are
   absent. The predicate table lists this entry as hx_clear_statistics, while the function it runs
   is hx_no_op. */
static int QVCDECL hx_stub_12(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  /* Asking for no references still yields the index that QV_reset_term_refs needs at the end. */
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  hx_no_op();
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
}


  extern double hx_get_statistic PROTOTYPE((
    ANYPOINTER,
    long,
    char **));
/* The one stub here that returns a floating-point value. The text written through the pointer
   becomes argument 3 and the returned double becomes argument 4. The integer in argument 2 is
   passed on without a range check. */
static int QVCDECL hx_stub_13(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  char * glue_arg2 = 0;
  double glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  glue_arg3 = hx_get_statistic(glue_arg0, glue_arg1, &glue_arg2);
  if(!glue_make_str(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_float(glue_ix+1,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_get_statistics",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_count_c_buckets PROTOTYPE((
    ANYPOINTER,
    long,
    long *));
/* Called as hx_num_c_buckets. The value written through the pointer is delivered first, as
   argument 3, and the function's return value follows as argument 4. */
static int QVCDECL hx_stub_14(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2 = 0;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  glue_arg3 = hx_count_c_buckets(glue_arg0, glue_arg1, &glue_arg2);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_num_c_buckets",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_count_free_areas PROTOTYPE((
    ANYPOINTER,
    long,
    long *));
/* Has the same shape as hx_stub_14: the pointer output goes to argument 3 and the return value to
   argument 4. A change to the convention of one should be weighed against the other. */
static int QVCDECL hx_stub_15(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2 = 0;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  glue_arg3 = hx_count_free_areas(glue_arg0, glue_arg1, &glue_arg2);
  if(!glue_make_integer(glue_ix+0,glue_arg2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_num_free_areas",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_sleep_no_op PROTOTYPE((
    long));
/* Input only, so success means just that the argument was an integer and that no exception was
   flagged. The predicate is registered as sleep_hx but leads to hx_sleep_no_op. */
static int QVCDECL hx_stub_16(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  hx_sleep_no_op(glue_arg0);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 /* With no outputs there is no glue_fail label to fall into, so the error branch sets the result
    to 0 itself. The other stubs that take inputs but deliver nothing do the same. */
 glue_err:
  glue_error("sleep_hx",1,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_print1 PROTOTYPE((
    ANYPOINTER));
/* The first of three related stubs that take the handle plus zero, one or two strings. They are
   separate predicates with separate names, not one name with several arities. */
static int QVCDECL hx_stub_17(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  hx_print1(glue_arg0);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("print_hx1",1,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_print2 PROTOTYPE((
    ANYPOINTER,
    char *));
/* The handle is converted before the string, so when both are wrong the report names argument 1. */
static int QVCDECL hx_stub_18(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  char * glue_arg1;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_string(GlueX(1),&glue_arg1)) GlueErr(2,512,GlueX(1));
  hx_print2(glue_arg0, glue_arg1);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("print_hx2",2,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_print3 PROTOTYPE((
    ANYPOINTER,
    char *,
    char *));
/* The two strings are held at the same time during the call. Both conversions have to succeed
   before hx_print3 runs, so a bad third argument means nothing is printed. */
static int QVCDECL hx_stub_19(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  char * glue_arg1;
  char * glue_arg2;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_string(GlueX(1),&glue_arg1)) GlueErr(2,512,GlueX(1));
  if(!glue_get_string(GlueX(2),&glue_arg2)) GlueErr(3,512,GlueX(2));
  hx_print3(glue_arg0, glue_arg1, glue_arg2);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("print_hx3",3,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_names PROTOTYPE((
    ANYPOINTER,
    char **,
    char **));
/* Registered as hx_data. The two strings are written through pointers and start as null, so a
   callee that sets neither passes null on to glue_make_str. The stub frees neither of them. */
static int QVCDECL hx_stub_20(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  char * glue_arg1 = 0;
  char * glue_arg2 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  GlueRefTerm(glue_ix+1) = GlueX(2);
  hx_names(glue_arg0, &glue_arg1, &glue_arg2);
  if(!glue_make_str(glue_ix+0,glue_arg1)) goto glue_fail;
  if(!glue_make_str(glue_ix+1,glue_arg2)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_data",3,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_key_list_hash PROTOTYPE((
    QV_term_ref));
/* Argument 1 is passed as a term reference without conversion, so the stub itself raises no type
   error and needs neither the culprit locals nor a glue_err label. Deciding what kind of term is
   acceptable is left to hx_key_list_hash. The predicate table calls this entry hx_term_hash. */
static int QVCDECL hx_stub_21(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  long glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(2);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  /* Output slots are numbered from 0 and term inputs follow them. Slot 1 therefore holds the first
     argument and slot 0 the second, which is easy to reverse by mistake. */
  GlueRefTerm(glue_ix+1) = GlueX(0);
  GlueRefTerm(glue_ix+0) = GlueX(1);
  glue_arg1 = hx_key_list_hash(glue_ix+1);
  if(!glue_make_integer(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_set_flag PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    long));
/* Four inputs and one output. The return value of hx_set_flag becomes argument 5; the stub makes
   no distinction between reading and changing a flag, since both integers after the second
   argument are always required. */
static int QVCDECL hx_stub_22(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg3;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  if(!glue_get_integer(GlueX(3),&glue_arg3)) GlueErr(4,768,GlueX(3));
  GlueRefTerm(glue_ix+0) = GlueX(4);
  glue_arg4 = hx_set_flag(glue_arg0, glue_arg1, glue_arg2, glue_arg3);
  if(!glue_make_integer(glue_ix+0,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_flag",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_term_record PROTOTYPE((
    QV_term_ref,
    ANYPOINTER *,
    long *));
/* Turns a term into a record address and a long. The term takes slot 2, after the two output
   slots, and is passed by reference. The stub does not keep the address, so the caller holds the
   only copy this glue hands out; hx_stub_24 passes such an address to hx_free_record and
   hx_stub_25 passes one to hx_record_term. */
static int QVCDECL hx_stub_23(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  ANYPOINTER glue_arg1 = 0;
  long glue_arg2 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  GlueRefTerm(glue_ix+2) = GlueX(0);
  GlueRefTerm(glue_ix+0) = GlueX(1);
  GlueRefTerm(glue_ix+1) = GlueX(2);
  hx_term_record(glue_ix+2, &glue_arg1, &glue_arg2);
  if(!glue_make_addr(glue_ix+0,glue_arg1)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg2)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_free_record PROTOTYPE((
    ANYPOINTER));
/* The address is passed by value, so the caller's term still contains the same number after the
   call. Nothing in the stub marks it as released. */
static int QVCDECL hx_stub_24(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  hx_free_record(glue_arg0);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_free_record",1,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_record_term PROTOTYPE((
    ANYPOINTER,
    long,
    QV_term_ref));
/* Goes the opposite way to hx_stub_23: from an address and an integer to a term. Three references
   are needed for two outputs, because the C function builds its term in a slot of its own. */
static int QVCDECL hx_stub_25(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  GlueRefTerm(glue_ix+0) = GlueX(2);
  GlueRefTerm(glue_ix+1) = GlueX(3);
  /* Slot 2 is not filled from an argument; it is where hx_record_term places the term. Passing
     glue_ix+0 instead would let the function overwrite the reference to the caller's third
     argument before it could be compared. */
  glue_arg3 = hx_record_term(glue_arg0, glue_arg1, glue_ix+2);
  /* Unification lets argument 3 be either unbound, when it receives the term, or already bound,
     when it acts as a test. If it does not match, the predicate fails and the long in argument 4
     is not delivered. */
  if(!QV_unify(glue_ix+0,glue_ix+2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_record_term",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_abort_store PROTOTYPE((
    ANYPOINTER,
    long *));
/* Takes the handle and delivers one long, the same shape as hx_stub_1. No other argument
   identifies the store being given up, so that has to follow from the handle. */
static int QVCDECL hx_stub_26(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  hx_abort_store(glue_arg0, &glue_arg1);
  if(!glue_make_integer(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_abort_store",2,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_set_cache_pages PROTOTYPE((
    long));
/* Takes no handle, so the setting is not tied to a particular opened object by its arguments. The
   number is handed on without a range check, zero and negative values included. */
static int QVCDECL hx_stub_27(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg0;
  QV_term_ref glue_ix = QV_new_term_refs(0);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_integer(GlueX(0),&glue_arg0)) GlueErr(1,768,GlueX(0));
  hx_set_cache_pages(glue_arg0);
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_cache_pages",1,glue_argno,glue_exp,glue_culprit);
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_next_key PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    long,
    long *,
    long *,
    long *,
    long *));
/* The widest stub, with four inputs and five outputs. Slot n stands for argument n+5: slot 0 for
   argument 5 up to slot 4 for argument 9. The first four outputs are written through pointers, and
   the return value is delivered last, as argument 9. */
static int QVCDECL hx_stub_28(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg3;
  long glue_arg4 = 0;
  long glue_arg5 = 0;
  long glue_arg6 = 0;
  long glue_arg7 = 0;
  long glue_arg8 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(5);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  if(!glue_get_integer(GlueX(3),&glue_arg3)) GlueErr(4,768,GlueX(3));
  GlueRefTerm(glue_ix+0) = GlueX(4);
  GlueRefTerm(glue_ix+1) = GlueX(5);
  GlueRefTerm(glue_ix+2) = GlueX(6);
  GlueRefTerm(glue_ix+3) = GlueX(7);
  GlueRefTerm(glue_ix+4) = GlueX(8);
  /* The four pointers are all of type long *, so the compiler would not notice two of them being
     exchanged. Their order must follow the prototype above. */
  glue_arg8 = hx_next_key(glue_arg0, glue_arg1, glue_arg2, glue_arg3, &glue_arg4, &glue_arg5, &glue_arg6, &glue_arg7);
  if(!glue_make_integer(glue_ix+0,glue_arg4)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg5)) goto glue_fail;
  if(!glue_make_integer(glue_ix+2,glue_arg6)) goto glue_fail;
  if(!glue_make_integer(glue_ix+3,glue_arg7)) goto glue_fail;
  if(!glue_make_integer(glue_ix+4,glue_arg8)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_next_key",9,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern char * hx_dump_text PROTOTYPE((
    ANYPOINTER));
/* Delivers its text with glue_make_chars, whereas the other string-returning stubs use
   glue_make_str. The two conversions should not be exchanged without checking what callers expect
   in argument 2. The stub does not free the text. */
static int QVCDECL hx_stub_29(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  char * glue_arg1 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(1);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+0) = GlueX(1);
  glue_arg1 = hx_dump_text(glue_arg0);
  if(!glue_make_chars(glue_ix+0,glue_arg1)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_dump_text",2,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern void hx_store_term PROTOTYPE((
    ANYPOINTER,
    QV_term_ref,
    QV_term_ref,
    long *));
/* Arguments 2 and 3 are passed as term references and only the handle is converted, so type errors
   raised here can concern argument 1 alone. Slot 0 is kept for the output, which is the last
   argument. */
static int QVCDECL hx_stub_30(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg3 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  GlueRefTerm(glue_ix+1) = GlueX(1);
  GlueRefTerm(glue_ix+2) = GlueX(2);
  GlueRefTerm(glue_ix+0) = GlueX(3);
  hx_store_term(glue_arg0, glue_ix+1, glue_ix+2, &glue_arg3);
  if(!glue_make_integer(glue_ix+0,glue_arg3)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_store_term",4,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_place_term PROTOTYPE((
    ANYPOINTER,
    long,
    long,
    QV_term_ref));
/* Like hx_stub_25 but with one more integer input. hx_place_term puts its term in slot 2, which is
   then unified with argument 4, and the return value becomes argument 5. */
static int QVCDECL hx_stub_31(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  ANYPOINTER glue_arg0;
  long glue_arg1;
  long glue_arg2;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(3);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  if(!glue_get_address(GlueX(0),&glue_arg0)) GlueErr(1,1024,GlueX(0));
  if(!glue_get_integer(GlueX(1),&glue_arg1)) GlueErr(2,768,GlueX(1));
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  GlueRefTerm(glue_ix+0) = GlueX(3);
  GlueRefTerm(glue_ix+1) = GlueX(4);
  glue_arg4 = hx_place_term(glue_arg0, glue_arg1, glue_arg2, glue_ix+2);
  /* The term is matched before the long is delivered, so a mismatch in argument 4 makes the
     predicate fail whatever hx_place_term returned. */
  if(!QV_unify(glue_ix+0,glue_ix+2)) goto glue_fail;
  if(!glue_make_integer(glue_ix+1,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_place_term",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}


  extern long hx_fetch_term PROTOTYPE((
    QV_term_ref,
    QV_term_ref,
    long,
    QV_term_ref));
/* The first argument is a term reference and not an address, unlike in the other fetch stubs.
   Arguments 1, 2 and 4 use slots 1, 2 and 3, argument 3 is converted to a long, and slot 0 is the
   output. Since argument 4 goes in as a reference and no QV_unify follows, binding it is up to
   hx_fetch_term. */
static int QVCDECL hx_stub_32(GlueArgdecl)
{
  register struct glue_fli_info *glue_flidata = w->fli_data;
  QV_term glue_culprit;
  int glue_argno, glue_exp;
  long glue_arg2;
  long glue_arg4 = 0;
  QV_term_ref glue_ix = QV_new_term_refs(4);
  int glue_retval = 1;
  glue_flidata->excp_flag = 1;
  GlueRefTerm(glue_ix+1) = GlueX(0);
  GlueRefTerm(glue_ix+2) = GlueX(1);
  /* The only conversion in this stub, done between two slot assignments. An error here is reported
     as argument 3, which is its position in the predicate and not its place among the converted
     inputs. */
  if(!glue_get_integer(GlueX(2),&glue_arg2)) GlueErr(3,768,GlueX(2));
  GlueRefTerm(glue_ix+3) = GlueX(3);
  GlueRefTerm(glue_ix+0) = GlueX(4);
  glue_arg4 = hx_fetch_term(glue_ix+1, glue_ix+2, glue_arg2, glue_ix+3);
  if(!glue_make_integer(glue_ix+0,glue_arg4)) goto glue_fail;
 glue_way_out:
  GlueTestExcp;
  QV_reset_term_refs(glue_ix);
  return glue_retval;
 glue_err:
  glue_error("hx_fetch_term",5,glue_argno,glue_exp,glue_culprit);
 glue_fail:
  glue_retval=0;
  goto glue_way_out;
}

/* Entry i here, in hx_prednames and in hx_arities describes the same predicate; entry 4, for
   instance, is hx_stub_4, fetch_next_hx and 7. Adding or removing a predicate means changing the
   three tables at the same position, or later names will lead to the wrong stubs. A null pointer
   ends the list. */
QV_GlueFun *hx_funcs[] = {
	hx_stub_0,
	hx_stub_1,
	hx_stub_2,
	hx_stub_3,
	hx_stub_4,
	hx_stub_5,
	hx_stub_6,
	hx_stub_7,
	hx_stub_8,
	hx_stub_9,
	hx_stub_10,
	hx_stub_11,
	hx_stub_12,
	hx_stub_13,
	hx_stub_14,
	hx_stub_15,
	hx_stub_16,
	hx_stub_17,
	hx_stub_18,
	hx_stub_19,
	hx_stub_20,
	hx_stub_21,
	hx_stub_22,
	hx_stub_23,
	hx_stub_24,
	hx_stub_25,
	hx_stub_26,
	hx_stub_27,
	hx_stub_28,
	hx_stub_29,
	hx_stub_30,
	hx_stub_31,
	hx_stub_32,
0};
/* These are the names callers use, and several differ from the C function behind them. Apart from
   hx_stub_12 and hx_stub_21, which make no error report, the stubs repeat their name in the
   glue_error call, so a rename has to be made there too. */
char *hx_prednames[] = {
	"open_hx",
	"close_hx",
	"last_message_hx",
	"fetch_first_hx",
	"fetch_next_hx",
	"fetch_this_hx",
	"ref_to_pointer",
	"pointer_to_buffer",
	"start_store",
	"store_key",
	"end_store",
	"delete_hx",
	"hx_clear_statistics",
	"hx_get_statistics",
	"hx_num_c_buckets",
	"hx_num_free_areas",
	"sleep_hx",
	"print_hx1",
	"print_hx2",
	"print_hx3",
	"hx_data",
	"hx_term_hash",
	"hx_flag",
	"hx_term_record",
	"hx_free_record",
	"hx_record_term",
	"hx_abort_store",
	"hx_cache_pages",
	"hx_next_key",
	"hx_dump_text",
	"hx_store_term",
	"hx_place_term",
	"hx_fetch_term",
0};
/* The arity counts inputs and outputs together, so it must equal the highest GlueX index in the
   stub plus one: hx_stub_28 reads up to GlueX(8) and has 9. A value that is too small would let
   the stub read past the supplied arguments. The list ends with -1 because 0 is a real arity, used
   by hx_clear_statistics. */
int hx_arities[] = {
	4,
	2,
	2,
	6,
	7,
	5,
	4,
	3,
	5,
	3,
	4,
	5,
	0,
	4,
	4,
	4,
	1,
	1,
	2,
	3,
	3,
	2,
	5,
	3,
	1,
	4,
	2,
	1,
	9,
	2,
	4,
	5,
	5,
-1};
