// The glue generator and the link step: $prepare_foreign_resource/7 writes
// the C source of a resource's main function and glue stubs,
// $prepare_resource_table/3 the pre-link table of a program, and
// $link_foreign_resource/6 runs the link tool qvlfr beside the executable.
//
// Every declaration is checked before a byte is written: argument type
// codes outside the table, more than one result, a fixed-length text of
// length 0 or beyond FIXED_TEXT_MAX, a function name that is not a C
// identifier, a resource name whose C name could stand for another
// resource. A refused declaration writes nothing.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/foreign/glue_writer.h"
#include "builtins/foreign/loader.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/startup.h"

// Turns declarations of foreign C functions into C source, writes the table of pre-linked
// resources, and starts the external link tool. The three entry points share no state; each reads
// its arguments from the worker's registers. For a resource, terms are first parsed into
// declaration records holding type codes and planned term reference numbers, and the output file
// is opened after that. The writers then print in a fixed order: main function, shared
// definitions, one stub per declaration, and three parallel arrays that the main function hands to
// the loader.
extern char** environ;

namespace {

// The length sizes a local array in the generated stub, so this also bounds the stack a single
// text argument takes there.
constexpr unsigned FIXED_TEXT_MAX = 65536;
constexpr int32_t ERR_DECLARATION = (19 << 8) | 2;  // domain_error(foreign_declaration, Culprit)

// Indexed by base type code 0 to 8. The same strings serve as C result types, input parameter
// types and the types of the stub's local variables.
const char* const result_types[9] = {"long", "double", "unsigned long", "char *", "char *",
                                     "ANYPOINTER", "ANYPOINTER", "QV_term_ref", "char *"};
// Same index, for output parameters. Entries 4 and 7 have no extra star: a fixed-length text
// passes its buffer and a term passes its reference number, so neither needs an address taken.
const char* const output_types[9] = {"long *", "double *", "unsigned long *", "char **", "char *",
                                     "ANYPOINTER *", "ANYPOINTER *", "QV_term_ref", "char **"};

struct argument {
    unsigned code;       // low 6 bits: base type, output and result bits
    unsigned length;     // N of a fixed-length text
    int first_ref = -1;  // the copy of the Prolog argument (outputs and results)
    int second_ref = -1; // what the C function sees (term references)
    unsigned base() const { return code & 15; }
    // Also true of a result, because valid_code accepts result codes only as 48 to 56, which
    // contain bit 16 as well as bit 32.
    bool output() const { return code & 16; }
    bool result() const { return code & 32; }
};

struct declaration {
    std::string function;  // the C function
    std::string name;      // the predicate's name
    std::vector<argument> args;
    // Index into args of the argument that receives the C function's return value; -1 makes the
    // function void.
    int result = -1;
    // How many term references the stub asks for; read_declaration hands out first_ref and
    // second_ref by counting this up from 0.
    int refs = 0;
};

int refuse(term culprit) {
    set_error_state(ERR_DECLARATION, "", culprit);
    return raise_error("prepare_foreign_resource", 7, 0);
}

// Null and empty strings are refused. The casts keep bytes above 0x7f from reaching the character
// tests as negative values, and the 0x80 test rejects them even where a locale calls them letters.
bool c_identifier(const char* s) {
    if (!s || !(isalpha(static_cast<unsigned char>(*s)) || *s == '_')) return false;
    for (; *s; s++)
        if (!(isalnum(static_cast<unsigned char>(*s)) || *s == '_') || static_cast<unsigned char>(*s) >= 0x80)
            return false;
    return true;
}

// The C name of a resource, or "" when it is refused: a base name that
// starts with a digit, or one that spells a hexadecimal C name itself.
std::string checked_c_name(term name) {
    if (!is_atom(name)) return "";
    std::string base = path_base_name(atom_text(name));
    // resource_c_name leaves "1a" unchanged, which cannot start a C identifier. It spells "a-b" as
    // "_0x612D62", so a resource literally named _0x612D62 would end up with the same C name.
    if (base.empty() || isdigit(static_cast<unsigned char>(base[0])) || base.rfind("_0x", 0) == 0) return "";
    return resource_c_name(base);
}

// A text as the body of a C string literal.
std::string c_string(const char* s) {
    std::string out;
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        // A question mark is escaped below too, since two of them can begin a trigraph in C.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            // Always three digits: C reads at most three, so a digit that follows stays text. A
            // newline followed by 1 becomes \0121, not a longer escape.
            char octal[5];
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Splits a code into its low 6 bits and a length above them. For example 660 is 10 * 64 + 20: low
// bits 20, so base 4 with the output bit, and length 10. A length on another base is refused, and
// the argument is filled in only on success.
bool valid_code(long code, argument* a) {
    if (code < 0) return false;
    unsigned low = unsigned(code) & 63, n = unsigned(code >> 6);
    bool ok = low <= 8 || (low >= 16 && low <= 24) || (low >= 48 && low <= 56);
    if (!ok) return false;
    if ((low & 15) == 4) {
        if (n == 0 || n > FIXED_TEXT_MAX) return false;
    } else if (n) {
        return false;
    }
    a->code = low;
    a->length = n;
    return true;
}

// Read one declaration: the function atom and its argument-type term. Gives the
// culprit of a refusal, or 0.
term read_declaration(term fn, term spec, declaration* d) {
    // The culprit returned is the smallest term at fault: the function atom, one argument code, or
    // the whole specification. The caller drops the declaration on refusal, so a half-filled one
    // does no harm.
    if (!is_atom(fn) || !c_identifier(atom_text(fn))) return fn;
    d->function = atom_text(fn);
    unsigned arity = 0;
    term name;
    if (is_atom(spec)) {
        name = spec;
    } else if (is_list(spec)) {
        // A list cell is a compound of arity 2 that carries no functor word, so its name and arity
        // are supplied here and its arguments are read from offset 0 below.
        name = atom_const(A_DOT);
        arity = 2;
    } else if (is_struct(spec) && !is_box_header(struct_functor(spec))) {
        name = functor_name(struct_functor(spec));
        arity = functor_arity(struct_functor(spec));
    } else {
        return spec;
    }
    d->name = atom_text(name);
    for (unsigned i = 0; i < arity; i++) {
        term c = deref(is_list(spec) ? cell_at(compound_addr(spec) + 4 * i) : struct_arg(spec, i + 1));
        argument a;
        if (!is_small(c) || !valid_code(small_value(c), &a)) return c;
        if (a.result()) {
            // With two results neither code is wrong by itself, so the whole specification is the
            // culprit.
            if (d->result >= 0) return spec;
            d->result = int(i);
        }
        d->args.push_back(a);
    }
    // Two passes put the copies first and the references for the C function after them. For codes
    // 7, 16, 55 the copies of the second and third arguments get 0 and 1, the terms of the first
    // and third get 2 and 3, and refs ends at 4.
    for (argument& a : d->args)
        if (a.output() || a.result()) a.first_ref = d->refs++;
    for (argument& a : d->args)
        if (a.base() == 7) a.second_ref = d->refs++;
    return 0;
}

// The atoms of a proper list, or false.
bool atom_list(term list, std::vector<term>* out) {
    list = deref(list);
    while (is_list(list)) {
        term a = deref(list_head(list));
        if (!is_atom(a)) return false;
        out->push_back(a);
        list = deref(list_tail(list));
    }
    // The empty list succeeds with nothing added. A partial list or another tail gives false, with
    // the atoms found so far left in the vector.
    return list == ATOM_NIL;
}

// Elements are not checked here; read_declaration judges each one it is given, so that it can name
// the culprit.
bool term_list(term list, std::vector<term>* out) {
    list = deref(list);
    while (is_list(list)) {
        out->push_back(deref(list_head(list)));
        list = deref(list_tail(list));
    }
    return list == ATOM_NIL;
}

// The field is a parameter name of the generated main function. The braces give the extern
// declaration its own block, as C89 wants declarations at the start of one. An unbound hook is
// stored as NULL.
void write_hook(FILE* f, const char* field, term fn) {
    if (is_atom(fn))
        fprintf(f, "  {\n    extern void QVCDECL %s PROTOTYPE((int));\n    *%s = %s;\n  }\n", atom_text(fn), field,
                atom_text(fn));
    else
        fprintf(f, "  *%s = NULL;\n", field);
}

void write_main(FILE* f, const std::string& c, term init, term deinit) {
    const char* n = c.c_str();
    // The pre-link table tests this macro before it declares the main function, so both can be
    // appended to one file.
    fprintf(f, "#define GLUE_%s 1\n", n);
    fprintf(f, "extern QV_GlueFun *%s_funcs[];\n", n);
    fprintf(f, "extern char *%s_prednames[];\n", n);
    fprintf(f, "extern int %s_arities[];\n", n);
    // Guarded because several resources may be appended to one file, while these static arrays can
    // be defined there only once.
    fputs("#ifndef QVFUNCVARS\n#define QVFUNCVARS 1\n", f);
    fputs("#if defined(PtrQVFuncs) && defined(QVDLL)\n#include <tolvane/qvaux.c>\n#else\n"
          "  static void **qvfuncvars0[] = {0};\n  static void **qvfuncvars1[] = {0};\n#endif\n",
          f);
    fputs("#endif\n", f);
    fprintf(f, "\nQVEXP1 void QVEXP2 QVCDECL qv_main_%s(QV_GlueFun ***funcsp,\n", n);
    fputs("     char ***prednamesp,\n     int **aritiesp,\n     void ****qvfuncvarsp0,\n"
          "     unsigned long *versionp,\n",
          f);
    fputs("     QV_InitFun **init_fun, QV_InitFun **deinit_fun,\n", f);
    fputs("     void ****qvfuncvarsp1)\n{\n", f);
    fprintf(f, "  *funcsp = %s_funcs;\n  *prednamesp = %s_prednames;\n  *aritiesp = %s_arities;\n", n, n, n);
    fputs("  *qvfuncvarsp0 = qvfuncvars0;\n  *versionp = QVFliVersion;\n", f);
    // The second array is stored only if the caller's two locations are adjacent. The loader
    // passes adjacent ones when loading, and the same location twice when unloading, where a store
    // would overwrite the first array.
    fputs("  if (qvfuncvarsp0+1 == qvfuncvarsp1)\n    *qvfuncvarsp1 = qvfuncvars1;\n", f);
    fputs("#if defined(PtrQVFuncs) && defined(QVDLL) && defined(QV_INSIDER)\n", f);
    fputs("  else\n    *versionp = 0;\n#endif\n", f);
    write_hook(f, "init_fun", init);
    write_hook(f, "deinit_fun", deinit);
    fputs("}\n\n", f);
}

void write_glue_definitions(FILE* f) {
    fputs("#ifndef GLUEDEFS\n#define GLUEDEFS 1\n", f);
    fputs("struct glue_fli_info {\n  QV_term *fli_stack_start;\n  QV_term *term;\n  int excp_flag;\n};\n", f);
    fputs("struct glue_worker {\n  struct glue_fli_info *fli_data;\n  QV_term rest[1];\n};\n", f);
    // Needs the glue_err label and three locals, which write_stub emits only for stubs with an
    // input to convert.
    fputs("#define GlueErr(ArgNo,Exp,Culprit) "
          "{glue_argno=(ArgNo);glue_exp=(Exp);glue_culprit=(Culprit);goto glue_err;}\n",
          f);
    // A zero flag means an exception was raised. The stub then fails, and the flag goes back to 1
    // for the next call.
    fputs("#define GlueTestExcp if (!glue_flidata->excp_flag) {glue_retval=0; glue_flidata->excp_flag=1;}\n", f);
    fputs("#define GlueArg w\n#define GlueArgdecl struct glue_worker *w\n", f);
    fputs("#define GlueX(I) glue_flidata->term[I]\n", f);
    fputs("#define GlueRefTerm(Ref) (glue_flidata->fli_stack_start[Ref])\n", f);
    fputs("#endif\n\n", f);
}

// Prints one stub: prototype, locals, input conversions, the call, output unifications, and the
// exits. The planned references are written as offsets from glue_ix, which the stub obtains at run
// time.
void write_stub(FILE* f, const std::string& c, unsigned j, const declaration& d) {
    const unsigned n = unsigned(d.args.size());
    const int r = d.result;
    // Number of arguments to walk for the parameter list. A result in last place is cut off, so
    // that the call gets no trailing comma: codes 0, 48 give n = 2 and p = 1. A result elsewhere
    // is skipped in the loops instead.
    const unsigned p = r >= 0 && unsigned(r) == n - 1 ? n - 1 : n;
    bool e = false, o = false;
    for (const argument& a : d.args) {
        // e and o decide which locals and labels are printed; o also covers results, as they carry
        // the output bit.
        if (!a.output() && !a.result() && a.base() != 7) e = true;
        if (a.output()) o = true;
    }
    const char* fn = d.function.c_str();
    fprintf(f, "\n  extern %s %s PROTOTYPE((\n", r >= 0 ? result_types[d.args[size_t(r)].base()] : "void", fn);
    std::vector<const char*> params;
    for (unsigned i = 0; i < p; i++) {
        unsigned code = d.args[i].code;
        if (code <= 8) params.push_back(result_types[code]);
        else if (code >= 16 && code <= 24) params.push_back(output_types[code - 16]);
    }
    if (params.empty()) fputs("    void));\n", f);
    for (size_t k = 0; k < params.size(); k++) fprintf(f, k + 1 < params.size() ? "    %s,\n" : "    %s));\n", params[k]);

    fprintf(f, "static int QVCDECL %s_stub_%u(GlueArgdecl)\n{\n", c.c_str(), j);
    fputs("  register struct glue_fli_info *glue_flidata = w->fli_data;\n", f);
    if (e) fputs("  QV_term glue_culprit;\n  int glue_argno, glue_exp;\n", f);
    for (unsigned i = 0; i < n; i++) {
        const argument& a = d.args[i];
        bool made = a.output() || a.result();
        // Term arguments live in references and need no C variable.
        if (a.base() == 7) continue;
        if (a.base() == 4 && !a.result()) {
            // An output buffer starts empty, so that a C function that
            // leaves it alone gives the empty text.
            fprintf(f, made ? "  char glue_arg%u[%u] = {0};\n" : "  char glue_arg%u[%u];\n", i, a.length);
        } else {
            // Outputs start at zero: a C function that leaves one unset on
            // an error path hands back 0 or a null text, never garbage.
            fprintf(f, made ? "  %s glue_arg%u = 0;\n" : "  %s glue_arg%u;\n", result_types[a.base()], i);
        }
    }
    // Asked for even when the count is 0, because glue_ix is also the mark to which the references
    // are reset at the end.
    fprintf(f, "  QV_term_ref glue_ix = QV_new_term_refs(%d);\n", d.refs);
    fputs("  int glue_retval = 1;\n  glue_flidata->excp_flag = 1;\n", f);
    static const char* const getters[9] = {"glue_get_integer", "glue_get_float", "glue_get_atom", "glue_get_string",
                                           "glue_get_strn", "glue_get_address", "glue_get_address", nullptr,
                                           "glue_get_chars"};
    static const int expected[9] = {768, 768, 512, 512, 512, 1024, 1024, 0, 1792};
    for (unsigned i = 0; i < n; i++) {
        const argument& a = d.args[i];
        // Dropping bit 32 makes a result look like an output: 48 to 56 become 16 to 24.
        unsigned code = a.code & 31;
        if (code > 8) {
            // The original argument is needed after the C function has run. It is kept in a term
            // reference, which is a collector root, while argument registers are not kept.
            fprintf(f, "  GlueRefTerm(glue_ix+%d) = GlueX(%u);\n", a.first_ref, i);
        } else if (code == 7) {
            fprintf(f, "  GlueRefTerm(glue_ix+%d) = GlueX(%u);\n", a.second_ref, i);
        } else if (code == 4) {
            // Error arguments count from 1, GlueX from 0. The buffer is passed without an
            // ampersand, together with its length.
            fprintf(f, "  if(!glue_get_strn(%u,GlueX(%u),glue_arg%u)) GlueErr(%u,%d,GlueX(%u));\n", a.length, i, i,
                    i + 1, 512, i);
        } else {
            fprintf(f, "  if(!%s(GlueX(%u),&glue_arg%u)) GlueErr(%u,%d,GlueX(%u));\n", getters[code], i, i, i + 1,
                    expected[code], i);
        }
    }
    // A term result comes back as a reference number, so the stub copies the term behind it into
    // second_ref; the extra closing parenthesis follows after the arguments.
    if (r < 0) fprintf(f, "  %s(", fn);
    else if (d.args[size_t(r)].base() == 7)
        fprintf(f, "  GlueRefTerm(glue_ix+%d) = GlueRefTerm(%s(", d.args[size_t(r)].second_ref, fn);
    else fprintf(f, "  glue_arg%d = %s(", r, fn);
    for (unsigned i = 0; i < p; i++) {
        if (int(i) == r) continue;
        const argument& a = d.args[i];
        unsigned code = a.code;
        // An output term is given its own fresh reference, not the caller's argument; the two are
        // unified after the call.
        if (code == 7 || code == 23) fprintf(f, "glue_ix+%d", a.second_ref);
        else if ((code >= 16 && code <= 19) || code == 21 || code == 22 || code == 24) fprintf(f, "&glue_arg%u", i);
        else fprintf(f, "glue_arg%u", i);
        if (i + 1 < p) fputs(", ", f);
    }
    fputs(r >= 0 && d.args[size_t(r)].base() == 7 ? "));\n" : ");\n", f);
    static const char* const makers[9] = {"glue_make_integer", "glue_make_float", "glue_make_atom", "glue_make_str",
                                          "glue_make_strn", "glue_make_addr", "glue_make_addr", nullptr,
                                          "glue_make_chars"};
    // Runs after the call and before the references are reset. A value that does not unify with
    // the caller's argument makes the stub fail.
    for (unsigned i = 0; i < n; i++) {
        const argument& a = d.args[i];
        unsigned code = a.code & 31;
        if (code < 16 || code > 24) continue;
        if (code == 20)
            fprintf(f, "  if(!glue_make_strn(%u,glue_ix+%d,glue_arg%u)) goto glue_fail;\n", a.length, a.first_ref, i);
        else if (code == 23)
            fprintf(f, "  if(!QV_unify(glue_ix+%d,glue_ix+%d)) goto glue_fail;\n", a.first_ref, a.second_ref);
        else
            fprintf(f, "  if(!%s(glue_ix+%d,glue_arg%u)) goto glue_fail;\n", makers[code - 16], a.first_ref, i);
    }
    // Printed only when something jumps here. The error exit reports, then falls into the failure
    // exit, which clears the return value and jumps back so that the references are still
    // released.
    if (e || o) fputs(" glue_way_out:\n", f);
    fputs("  GlueTestExcp;\n  QV_reset_term_refs(glue_ix);\n  return glue_retval;\n", f);
    if (e) fprintf(f, " glue_err:\n  glue_error(\"%s\",%u,glue_argno,glue_exp,glue_culprit);\n", c_string(d.name.c_str()).c_str(), n);
    if (o) fputs(" glue_fail:\n", f);
    fputs(e || o ? "  glue_retval=0;\n  goto glue_way_out;\n}\n\n" : "}\n\n", f);
}

// The stream of an output file: Append 0 creates it.
FILE* open_output(term file, term append) {
    // A bad file or append argument gives no stream, so the calling predicate fails instead of
    // raising an error.
    if (!is_atom(file) || !is_small(append)) return nullptr;
    return fopen(atom_text(file), small_value(append) == 0 ? "w" : "a");
}

}  // namespace

// $prepare_foreign_resource(Name, File, Append, CFuns, Specs, Init, Deinit)
int bip_prepare_foreign_resource(worker* w) {
    term name = deref(w->x[0]), file = deref(w->x[1]), append = deref(w->x[2]);
    term init = deref(w->x[5]), deinit = deref(w->x[6]);
    std::string c = checked_c_name(name);
    if (c.empty()) return refuse(name);
    for (term hook : {init, deinit})
        if (!is_ref(hook) && (!is_atom(hook) || !c_identifier(atom_text(hook)))) return refuse(hook);
    std::vector<term> fns, specs;
    if (!atom_list(w->x[3], &fns)) return refuse(deref(w->x[3]));
    // Surplus specifications are ignored; too few are refused, since the loop below indexes both
    // lists together.
    if (!term_list(w->x[4], &specs) || specs.size() < fns.size()) return refuse(deref(w->x[4]));
    std::vector<declaration> decls(fns.size());
    for (size_t j = 0; j < fns.size(); j++)
        if (term culprit = read_declaration(fns[j], specs[j], &decls[j])) return refuse(culprit);

    FILE* f = open_output(file, append);
    if (!f) return 0;
    fputs("#include <tolvane/tolvane.h>\n\n", f);
    write_main(f, c, init, deinit);
    write_glue_definitions(f);
    for (size_t j = 0; j < decls.size(); j++) write_stub(f, c, unsigned(j), decls[j]);
    // The three arrays share one index, so they must be written from decls in the same order. The
    // loader stops at the null stub and reads the name and arity at the same position.
    fprintf(f, "QV_GlueFun *%s_funcs[] = {\n", c.c_str());
    for (size_t j = 0; j < decls.size(); j++) fprintf(f, "\t%s_stub_%zu,\n", c.c_str(), j);
    fputs("0};\n", f);
    fprintf(f, "char *%s_prednames[] = {\n", c.c_str());
    for (const declaration& d : decls) fprintf(f, "\t\"%s\",\n", c_string(d.name.c_str()).c_str());
    fputs("0};\n", f);
    fprintf(f, "int %s_arities[] = {\n", c.c_str());
    for (const declaration& d : decls) fprintf(f, "\t%ld,\n", long(d.args.size()));
    fputs("-1};\n", f);
    // Buffered text may reach the disk only now, so a failed close makes the predicate fail.
    return fclose(f) == 0;
}

// $prepare_resource_table(Names, File, Append)
int bip_prepare_resource_table(worker* w) {
    std::vector<term> names;
    if (!atom_list(w->x[0], &names)) return refuse(deref(w->x[0]));
    std::vector<std::string> cs;
    for (term n : names) {
        // The whole list is checked before the file is opened, so a refused name leaves an
        // existing file untouched.
        cs.push_back(checked_c_name(n));
        if (cs.back().empty()) return refuse(n);
    }
    FILE* f = open_output(deref(w->x[1]), deref(w->x[2]));
    if (!f) return 0;
    fputs("#include <tolvane/tolvane.h>\n\n", f);
    for (const std::string& c : cs)
        fprintf(f, "#ifndef GLUE_%s\nextern QVEXP1 void QVEXP2 QVCDECL qv_main_%s(QV_GlueFun ***, char ***, int **, "
                   "void ****, unsigned long *, QV_InitFun **, QV_InitFun **, void ****);\n#endif\n",
                c.c_str(), c.c_str());
    fputs("\nQV_MainFun *qv_pre_linkage[] = {\n", f);
    for (const std::string& c : cs) fprintf(f, "\tqv_main_%s,\n", c.c_str());
    fputs("0};\n\n", f);
    // Runs parallel to qv_pre_linkage, and the loader walks both together. It holds the resource
    // name, not the C name, because the lookup compares base names.
    fputs("char *qv_pre_map[] = {\n", f);
    for (term n : names) fprintf(f, "\t\"%s\",\n", c_string(atom_text(n)).c_str());
    fputs("0};\n", f);
    return fclose(f) == 0;
}

// $link_foreign_resource(Check, Resource, Name2, List1, List2, List3)
int bip_link_foreign_resource(worker* w) {
    term check = deref(w->x[0]), resource = deref(w->x[1]), name2 = deref(w->x[2]);
    std::vector<term> lists[3];
    bool ok = is_small(check) && is_atom(resource) && is_atom(name2);
    for (int k = 0; k < 3; k++) ok = ok && atom_list(w->x[3 + k], &lists[k]);
    if (!ok) {
        set_error_state(ERR_DECLARATION, "", make_small(0));
        return raise_error("link_foreign_resource", 3, 0);
    }
    // With Check 0, a resource already built into the program counts as linked and the tool is not
    // run.
    if (small_value(check) == 0 && resource_prelinked(path_base_name(atom_text(resource)))) return 1;
    std::string tool = executable_path;
    size_t slash = tool.rfind('/');
    // "/opt/bin/prog" gives "/opt/bin/qvlfr", and a path without a slash gives "./qvlfr".
    tool = (slash == std::string::npos ? std::string(".") : tool.substr(0, slash)) + "/qvlfr";
    // No shell is involved, so a name containing spaces stays one argument. The markers +c, +o and
    // +l separate the three lists.
    std::vector<std::string> words = {tool, atom_text(resource), "-", std::string("+") + atom_text(name2), "+c"};
    for (term a : lists[0]) words.push_back(atom_text(a));
    words.push_back("+o");
    for (term a : lists[1]) words.push_back(atom_text(a));
    words.push_back("+l");
    for (term a : lists[2]) words.push_back(atom_text(a));
    std::vector<char*> argv;
    // Taken only once words is complete, as a later push_back could move the strings and leave
    // these pointers dangling.
    for (std::string& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Stays nonzero if the tool cannot be started or waited for, so those cases end in the same
    // error as a nonzero exit.
    int status = -1;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (status != 0) {
        set_error_state(5, "qvlfr failed", make_small(0));
        return raise_error("link_foreign_resource", 3, 0);
    }
    return 1;
}
