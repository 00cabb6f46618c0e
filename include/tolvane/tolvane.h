/* The C interface of Tolvane: what a foreign resource compiles against.
 *
 * How a resource uses it:
 *  - Build the resource as a shared library B.so with only include/ as its
 *    include root, -fvisibility=hidden, and -DPtrQVFuncs -DQVDLL (the link
 *    tool qvlfr does all of this). With PtrQVFuncs every interface function
 *    below is a function variable that the loader fills when it loads the
 *    library; the names stay the same (QV_new_term_refs(2) is a call through
 *    the variable).
 *  - Exactly one C file of the resource includes <tolvane/qvaux.c>, which
 *    defines the function variables and the arrays qvfuncvars0 and
 *    qvfuncvars1 that the main function hands to the loader (generated glue
 *    does this itself).
 *  - The main function is qv_main_<C name>, declared with QVEXP1/QVEXP2 (the
 *    only symbol the library exports); its protocol is QV_MainFun below.
 *  - A foreign predicate is a QV_GlueFun: it is called with the worker,
 *    reads its arguments with GlueX(I), returns non-zero for success, and
 *    fails with excp_flag left 0 to throw (QV_throw_ref does both).
 *  - Term words and engine addresses are 32 bits. An engine address is an
 *    offset from the engine space's base, which the worker carries as
 *    space_base; the QV_space_* helpers take that base explicitly. A
 *    resource that reads records directly converts with them and never keeps
 *    a raw pointer into the stacks across a call into the engine (the
 *    collector and stack growth move them): term references survive.
 *  - C types of the interface: integers are long (64 bits; values that do
 *    not fit a conversion are refused, never wrapped), atoms unsigned long,
 *    texts char *, addresses void * (ANYPOINTER).
 */
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Linkage macros of resource code ---------------------------------- */

#define QVEXP1 __attribute__((visibility("default")))
#define QVEXP2
#define QVCDECL
#define PROTOTYPE(args) args
#ifndef NULL
#define NULL ((void *)0)
#endif

typedef void *ANYPOINTER;

/* The interface version word a resource stores (its low 32 bits count). */
#define QVFliVersion 0x01010102UL

/* ---- Term words -------------------------------------------------------- */

typedef uint32_t QV_term;
/* An engine address: the offset of a byte from the space base. */
typedef uint32_t QV_eaddr;
/* A term reference: an index into the engine's array of root words. */
typedef int QV_term_ref;
/* A query handle: the frame's distance from the tagged end of the
 * trail/choicepoint block; 0 is no query. */
typedef long QV_query;

/* The top four bits of a word are its tag:
 *   0x0-0x1 reference to a global-stack cell (the address itself)
 *   0x2-0x3 reference to an attributed variable (address + QV_TAG_ATTR)
 *   0x4-0x7 reference to a local-stack variable (address + QV_TAG_LOCAL)
 *   0x8     small integer (QV_TAG_SMALL + 4n, n in QV_SMALL_MIN..QV_SMALL_MAX)
 *   0x9     float box header
 *   0xa     atom (QV_TAG_ATOM | index << 2) or functor (atom | arity << 20)
 *   0xb     integer box header
 *   0xc     list pair (address + QV_TAG_LIST: head, then tail)
 *   0xe     structure (address + QV_TAG_STRUCT: functor word, then arguments)
 * Bits 0-1 of stored words are 0 between operations. */
#define QV_TAG_ATTR 0x20000000u
#define QV_TAG_LOCAL 0x40000000u
#define QV_TAG_SMALL 0x88000000u
#define QV_TAG_ATOM 0xa0000000u
#define QV_TAG_LIST 0xc0000000u
#define QV_TAG_STRUCT 0xe0000000u
#define QV_FLOAT_HEADER 0x9000000cu
#define QV_BOX_BIT 0x10000000u
#define QV_ADDR_MASK 0x0fffffffu
#define QV_FUNCTOR_NAME_MASK 0xa00ffffcu
#define QV_ATOM_NIL 0xa0000000u
#define QV_SMALL_MIN (-(1L << 25))
#define QV_SMALL_MAX ((1L << 25) - 1)
#define QV_MAX_ARITY 255

static inline unsigned QV_tag_of(QV_term t) { return t >> 28; }
static inline int QV_is_ref(QV_term t) { return (int32_t)t >= 0; }
static inline int QV_is_global_ref(QV_term t) { return t < QV_TAG_ATTR; }
static inline int QV_is_attr_ref(QV_term t) { return t >= QV_TAG_ATTR && t < QV_TAG_LOCAL; }
static inline int QV_is_local_ref(QV_term t) { return t >= QV_TAG_LOCAL && t < 0x80000000u; }
static inline QV_eaddr QV_ref_addr(QV_term t) { return t & QV_ADDR_MASK; }

static inline int QV_is_small(QV_term t) { return QV_tag_of(t) == 0x8; }
static inline int QV_small_fits(long n) { return n >= QV_SMALL_MIN && n <= QV_SMALL_MAX; }
static inline QV_term QV_make_small(long n) { return QV_TAG_SMALL + ((uint32_t)n << 2); }
static inline long QV_small_value(QV_term t) { return (int32_t)(t - QV_TAG_SMALL) >> 2; }

static inline int QV_is_atomic_word(QV_term t) { return QV_tag_of(t) == 0xa; }
static inline int QV_is_atom(QV_term t) { return QV_tag_of(t) == 0xa && ((t >> 20) & 0xff) == 0; }
static inline int QV_is_functor(QV_term t) { return QV_tag_of(t) == 0xa && ((t >> 20) & 0xff) != 0; }
static inline QV_term QV_functor_word(QV_term atom, unsigned arity) { return atom | ((QV_term)arity << 20); }
static inline unsigned QV_functor_arity(QV_term f) { return (f >> 20) & 0xff; }
static inline QV_term QV_functor_name(QV_term f) { return f & QV_FUNCTOR_NAME_MASK; }

static inline int QV_is_list(QV_term t) { return QV_tag_of(t) == 0xc; }
static inline int QV_is_struct(QV_term t) { return QV_tag_of(t) == 0xe; }
static inline int QV_is_compound(QV_term t) { return QV_tag_of(t) >= 0xc; }
static inline QV_eaddr QV_compound_addr(QV_term t) { return t & QV_ADDR_MASK; }

static inline int QV_is_box_header(QV_term t) {
    return (t & QV_BOX_BIT) != 0 && (QV_tag_of(t) == 0x9 || QV_tag_of(t) == 0xb);
}
static inline uint32_t QV_box_bytes(QV_term header) { return header & 0x0ffffffcu; }
static inline int QV_is_float_header(QV_term t) { return t == QV_FLOAT_HEADER; }
static inline int QV_is_bignum_header(QV_term t) { return QV_tag_of(t) == 0xb; }

/* Address words: an engine address travelling in a term as a small integer. */
static inline QV_term QV_address_word(QV_eaddr a) { return a ^ 0x88000000u; }
static inline QV_eaddr QV_address_of_word(QV_term t) { return t ^ 0x88000000u; }

/* ---- The engine space, with its base given ------------------------------ */

static inline void *QV_space_ptr(unsigned char *base, QV_eaddr a) { return base + a; }
static inline QV_eaddr QV_space_addr(unsigned char *base, const void *p) {
    return (QV_eaddr)((const unsigned char *)p - base);
}
static inline QV_term *QV_cell(unsigned char *base, QV_eaddr a) { return (QV_term *)(base + a); }
/* Follow references while the word is one and differs from its cell. */
static inline QV_term QV_deref(unsigned char *base, QV_term t) {
    while (QV_is_ref(t)) {
        QV_term c = *QV_cell(base, QV_ref_addr(t));
        if (c == t) break;
        t = c;
    }
    return t;
}
static inline int QV_is_unbound(unsigned char *base, QV_term t) {
    return QV_is_ref(t) && *QV_cell(base, QV_ref_addr(t)) == t;
}

/* ---- Records a resource reads ------------------------------------------ */

/* The foreign-interface record the worker's first field points to. */
struct glue_fli_info {
    QV_term *fli_stack_start; /* base of the term-reference array */
    QV_term *term;            /* the argument registers: term[i] is X(i) */
    int excp_flag;            /* 1 normally, 0 once an exception was raised */
};

/* The register block, one per engine, handed to every foreign predicate.
 * X(N) lies at byte 192 + 4N. */
struct worker {
    struct glue_fli_info *fli_data;
    QV_eaddr b;              /* current choicepoint */
    QV_eaddr hb_local;       /* local_top saved in b */
    QV_eaddr hb;             /* h saved in b */
    QV_eaddr b0;             /* cut barrier */
    QV_eaddr gc_choicepoint; /* the collector's bound */
    uint32_t run_word;
    QV_eaddr goal_args;      /* first argument cell of the goal called by name */
    int32_t undo_index;      /* word index below b of the undo stack; -6 when empty */
    uint32_t wake_count;     /* attributed-variable bindings not yet woken */
    uint32_t unused;
    QV_eaddr bdd_tables[3];
    QV_eaddr bdd_lists[3];
    uint32_t ref_capacity;
    uint32_t ref_count;
    QV_eaddr ref_array;
    QV_eaddr heap_start;
    QV_eaddr heap_end;
    QV_eaddr heap_limit;         /* heap_end - 4608 */
    QV_eaddr heap_limit_active;  /* compared at every call; 0 forces the event check */
    QV_eaddr heap_limit_restore; /* copied to heap_limit_active on backtracking */
    QV_eaddr local_start;
    QV_eaddr local_end;
    QV_eaddr local_limit;        /* local_end - 2112 */
    QV_eaddr choice_end;
    QV_eaddr trail_start;
    QV_eaddr block_start;
    QV_eaddr block_end;
    uint32_t choice_end_tagged;  /* choice_end - 0x78000000 */
    QV_term debug_mode;
    QV_eaddr eval_context;       /* end of the number scratch area's chunk, 0 when empty */
    unsigned char *space_base;   /* the engine space: engine address 0 */
    uint32_t reserved[4];
    QV_eaddr next_alternative;
    QV_eaddr local_top;
    QV_eaddr h;
    QV_eaddr tr;
    QV_eaddr e;
    QV_eaddr cp;
    QV_term x[256];
};

/* Environment: a frame on the local stack; Y(N) lies 8 + 4N bytes in. */
struct environment {
    QV_eaddr ce; /* caller's environment */
    QV_eaddr cp; /* continuation code */
    QV_term y[1];
};

/* Choicepoint: a frame on the trail/choicepoint block, growing down,
 * followed by the saved argument registers X0..X(n-1). It has no link word;
 * positions in the block are kept as distances from choice_end_tagged. */
struct choicepoint {
    QV_eaddr alternative;
    QV_eaddr local_top;
    QV_eaddr h;
    QV_eaddr tr;
    QV_eaddr e;
    QV_eaddr cp;
};

/* Predicate kinds (the definition's kind and, unless spied or blocked, its
 * entry_code). */
enum {
    QV_KIND_COMPACT = 0,
    QV_KIND_COMPACT_INDEXED = 1,
    QV_KIND_PROFILED = 2,
    QV_KIND_PROFILED_INDEXED = 3,
    QV_KIND_FAST = 4,
    QV_KIND_FAST_INDEXED = 5,
    QV_KIND_UNDEFINED = 6,
    QV_KIND_NATIVE = 7,
    QV_KIND_DYNAMIC = 8,
    QV_KIND_INLINE = 9,
    QV_KIND_GET_ATTRIBUTES = 23,
    QV_KIND_PUT_ATTRIBUTES = 24,
    QV_KIND_DELETE_ATTRIBUTES = 25,
    QV_KIND_UNDEFINED2 = 26,
    QV_KIND_FD_CONSTRAINT = 27,
    QV_KIND_SPIED = 28,
    QV_KIND_BLOCKED = 29,
    QV_KIND_FOREIGN = 30
};

/* Flag bits of a definition. */
#define QV_PRED_SPY 0x01u
#define QV_PRED_DYNAMIC 0x04u
#define QV_PRED_BLOCK 0x08u
#define QV_PRED_MULTIFILE 0x10u

/* The predicate record, 56 bytes. */
struct definition {
    uint16_t entry_code;
    uint16_t arity;
    uint16_t frame_size;      /* 8 + 4 * arity */
    uint16_t resume_op;
    QV_eaddr module;          /* home module */
    QV_eaddr owner;
    QV_eaddr library_target;
    uint32_t reserved;
    QV_term name;             /* the name's atom word */
    QV_eaddr chain;           /* export/import chain */
    QV_eaddr imported_from;
    uint16_t flags;
    uint16_t pad_flags;
    uint16_t kind;
    uint16_t pad_kind;
    QV_eaddr block_list;
    QV_eaddr meta_spec;
    uint32_t clause_info;     /* a finite-domain constraint's indexical lists, ... */
};

/* Hash tables: a header {mask, count} and power-of-two slots; mask is
 * 8 * slots - 8. Lookup starts at (key * 2) & mask and steps by a step
 * that starts at 0x55555555 and grows by 8 before each move. */
struct hash_slot {
    uint32_t key;
    uint32_t value;
};
struct hash_table {
    uint32_t mask;
    uint32_t count;
    struct hash_slot slots[1];
};

struct module_record;
struct stream_record;
typedef struct stream_record QV_stream;

/* ---- Functions of resource code ---------------------------------------- */

/* A foreign predicate (glue stub). */
struct glue_worker;
typedef int QVCDECL QV_GlueFun(struct glue_worker *w);
typedef void QVCDECL QV_InitFun(int value);
/* The main function's protocol. The loader presets qvfuncvarsp0,
 * init_fun, deinit_fun and qvfuncvarsp1 to NULL; qvfuncvarsp0 and
 * qvfuncvarsp1 are adjacent slots of one array when the loader wants the
 * second function-variable array. */
typedef void QVCDECL QV_MainFun(QV_GlueFun ***funcsp, char ***prednamesp, int **aritiesp,
                                void ****qvfuncvarsp0, unsigned long *versionp, QV_InitFun **init_fun,
                                QV_InitFun **deinit_fun, void ****qvfuncvarsp1);

/* Queued events take a pointer-sized argument. */
typedef int (*QV_EventFun)(void *argument);
typedef void (*QV_SignalFun)(int signal);
typedef int (*QV_ReadHookFun)(int fd);
typedef int (*QV_ResetHookFun)(void);
typedef void (*QV_PollFun)(void);
typedef int (*QV_StreamGetFun)(void *handle);
typedef int (*QV_StreamPutFun)(int c, void *handle);
typedef int (*QV_StreamFlushFun)(void *handle);
typedef int (*QV_StreamAtEofFun)(void *handle);
typedef void (*QV_StreamClearErrorFun)(void *handle);
typedef int (*QV_StreamCloseFun)(void *handle);

/* QV_ask_info codes and QV_do_request codes. */
#define QV_INFO_ARGC 1
#define QV_INFO_ARGV 2
#define QV_INFO_EXECUTABLE 3
#define QV_REQUEST_TRACE 1
#define QV_REQUEST_DEBUG 2
#define QV_REQUEST_EXIT 5
#define QV_REQUEST_ABORT 6

/* Expected-type codes of glue_error. */
#define QV_EXPECT_ATOM 0x200
#define QV_EXPECT_NUMBER 0x300
#define QV_EXPECT_ADDRESS 0x400
#define QV_EXPECT_CODES 0x700

/* ---- The glue definitions (also written by the glue generator) ---------- */
#ifndef GLUEDEFS
#define GLUEDEFS 1
struct glue_worker {
  struct glue_fli_info *fli_data;
  QV_term rest[1];
};
#define GlueErr(ArgNo,Exp,Culprit) {glue_argno=(ArgNo);glue_exp=(Exp);glue_culprit=(Culprit);goto glue_err;}
#define GlueTestExcp if (!glue_flidata->excp_flag) {glue_retval=0; glue_flidata->excp_flag=1;}
#define GlueArg w
#define GlueArgdecl struct glue_worker *w
#define GlueX(I) glue_flidata->term[I]
#define GlueRefTerm(Ref) (glue_flidata->fli_stack_start[Ref])
#endif

#ifdef __cplusplus
}
#endif

/* The two tables of interface functions and how a resource reaches them. */
#include <tolvane/qvaux.h>

#endif
