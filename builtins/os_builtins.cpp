// Operating-system built-ins.
#include "builtins/os_builtins.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/file_names.h"
#include "builtins/integer_result.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/stacks.h"
#include "engine/startup.h"
#include "engine/streams.h"
#include "engine/terminal.h"
#include "engine/terms.h"
#include "engine/unify.h"
#include "platform/settings.h"

namespace {

constexpr int32_t ERR_INSTANTIATION = 0;
constexpr int32_t ERR_TYPE_ATOM = 0x201;
constexpr int32_t ERR_TYPE_INTEGER = 0x301;

// Raises the type error of argument argno (an instantiation error when it
// is unbound); gives raise_error's 0.
int type_fault(const char* name, unsigned arity, unsigned argno, term t, int32_t code) {
    set_error_state(is_unbound_ref(t) ? ERR_INSTANTIATION : code, "", t);
    return raise_error(name, arity, argno);
}

// t unified with the atom of a text; fails for a text too long for an atom,
// and, with the heap's resource error noted, where the space has no room
// for it.
int unify_atom_of(term t, const char* text) {
    term a = try_intern_atom(text);
    return a && unify_terms(t, a);
}

// Old of a Name(Old, ...) built-in against a text: a bound Old must be an
// atom whose slashed text equals it; an unbound one is bound to its atom.
int unify_text_atom(term old, const char* text) {
    old = deref(old);
    if (is_unbound_ref(old)) return unify_atom_of(old, text);
    if (!is_atom(old)) return 0;
    const char* given = atom_text(old);
    size_t n = strlen(text);
    if (strlen(given) != n) return 0;
    for (size_t i = 0; i < n; i++)
        if ((given[i] == '\\' ? '/' : given[i]) != text[i]) return 0;
    return 1;
}

// The file-name buffer of the built-ins below, kept between calls.
path_text work = {nullptr, 0, 0};
path_text absolute = {nullptr, 0, 0};

// Name of $find_file/5 into work, slashed: an atom, or a proper list of
// atoms joined by "/". False for anything else.
bool file_name_text(term name) {
    path_clear(&work);
    name = deref(name);
    if (is_atom(name)) {
        path_append(&work, atom_text(name));
    } else {
        for (bool first = true; name != ATOM_NIL; first = false) {
            if (!is_list(name)) return false;
            term part = deref(list_head(name));
            if (!is_atom(part)) return false;
            if (!first) path_append(&work, "/");
            path_append(&work, atom_text(part));
            name = deref(list_tail(name));
        }
    }
    path_append(&work, "", 0);  // an empty name still has its text
    slash_in_place(work.s);
    return true;
}

bool stat_file(const char* path, bool* is_file) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *is_file = !S_ISDIR(st.st_mode);
    return true;
}

}  // namespace

int bip_unix_cd(worker* w) {
    if (!unify_text_atom(w->x[0], current_directory)) return 0;
    term dir = deref(w->x[1]);
    if (!is_atom(dir)) return type_fault("$unix_cd", 2, 2, dir, ERR_TYPE_ATOM);
    if (chdir(atom_text(dir)) != 0) return 0;
    if (!getcwd(current_directory, sizeof current_directory)) {
        // Deeper than the record can hold: stay where the record says.
        if (chdir(current_directory) != 0) current_directory[0] = 0;
        return 0;
    }
    return 1;
}

int bip_unix_argv(worker* w) {
    reserve_heap_words(2 * uint32_t(opt_argc) + 128, 1);
    term list = ATOM_NIL;
    for (int i = opt_argc - 1; i >= 0; i--) {
        term a = try_intern_atom(opt_argv[i]);
        if (!a) return 0;
        eaddr pair = w->h;
        cell_at(pair) = a;
        cell_at(pair + 4) = list;
        w->h = pair + 8;
        list = make_list(pair);
    }
    return unify_terms(w->x[0], list);
}

// The C library's exit flushes the FILEs behind the file streams; the
// standard streams are flushed first, so that lost output makes the status
// non-zero. Nothing else runs first (no line-editor history is saved).
int bip_unix_exit(worker* w) {
    term code = deref(w->x[0]);
    if (!is_small(code)) return type_fault("$unix_exit", 1, 1, code, ERR_TYPE_INTEGER);
    // Through the engine's exit, so that halt/1 keeps the session's
    // line-editor history as the end of the input does.
    exit_engine(small_value(code));
}

int bip_unix_access(worker* w) {
    term file = deref(w->x[0]), mode = deref(w->x[1]);
    if (!is_atom(file)) return type_fault("$unix_access", 2, 1, file, ERR_TYPE_ATOM);
    if (!is_small(mode)) return type_fault("$unix_access", 2, 2, mode, ERR_TYPE_INTEGER);
    return access(atom_text(file), small_value(mode)) == 0;
}

int bip_unix_modified(worker* w) {
    term file = deref(w->x[0]);
    if (!is_atom(file)) return type_fault("$unix_modified", 2, 1, file, ERR_TYPE_ATOM);
    struct stat st;
    if (stat(atom_text(file), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return unify_terms(w->x[1], integer_result(int64_t(st.st_mtime), 2));
}

int bip_find_file(worker* w) {
    term ext = deref(w->x[1]);
    if (!is_atom(ext)) return type_fault("$find_file", 5, 2, ext, ERR_TYPE_ATOM);
    if (!file_name_text(w->x[0])) return 0;
    expand_file_name(work.s, &absolute);
    size_t plain = absolute.length;
    path_append(&absolute, atom_text(ext));
    bool is_file = false;
    if (!stat_file(absolute.s, &is_file)) {
        absolute.length = plain;
        absolute.s[plain] = 0;
        if (!stat_file(absolute.s, &is_file)) is_file = false;
    }
    if (!unify_terms(w->x[2], atom_const(is_file ? A_TRUE : A_FAIL))) return 0;
    if (!unify_text_atom(w->x[3], absolute.s)) return 0;
    char* last = strrchr(absolute.s, '/');
    size_t cut = last == absolute.s ? 1 : size_t(last - absolute.s);
    absolute.s[cut] = 0;
    return unify_text_atom(w->x[4], absolute.s);
}

int bip_window_title(worker* w) {
    const char* title = term_get_title();
    if (!unify_text_atom(w->x[0], title ? title : "")) return 0;
    term title_new = deref(w->x[1]);
    if (!is_atom(title_new)) return type_fault("$window_title", 2, 2, title_new, ERR_TYPE_ATOM);
    term_set_title(atom_text(title_new));
    return 1;
}

// Keys are read at the terminal only while the line editor reads
// user_input: elsewhere (a pipe, a file, -nocmd) input comes in lines.
int bip_terminal_key(worker* w) {
    if (line_editing_off) return 0;
    int k = term_getch();
    if (k == 0 || k == 224) k = 256 + term_getch();
    return unify_terms(w->x[0], make_small(k));
}

int bip_user_terminal(worker*) { return !line_editing_off || isatty(STDIN_FILENO); }

const char* library_directory() {
    path_clear(&work);
    char setting[SETTING_VALUE_MAX + 1];
    const char* env = getenv("QV_PATH");
    if (env) {
        path_append(&work, env);
        slash_in_place(work.s);
        if (work.length > 1 && work.s[work.length - 1] == '/') work.s[--work.length] = 0;
    } else if (settings_text("QV_PATH", setting, sizeof setting)) {
        path_append(&work, setting);
        slash_in_place(work.s);
    } else {
        // The installation directory above the executable's directory.
        path_append(&work, executable_path);
        for (int k = 0; k < 2; k++) {
            char* slash = strrchr(work.s, '/');
            if (!slash) break;
            *slash = 0;
            work.length = size_t(slash - work.s);
        }
    }
    path_append(&work, "/library");
    return work.s;
}

int bip_library_path(worker* w) { return unify_atom_of(w->x[0], library_directory()); }

int bip_flag_file(worker* w) {
    return opt_l_file && unify_atom_of(w->x[0], opt_l_file);
}

int bip_unix_getenv(worker* w) {
    term name = deref(w->x[0]);
    if (!is_atom(name)) return type_fault("$unix_getenv", 2, 1, name, ERR_TYPE_ATOM);
    const char* value = getenv(atom_text(name));
    return value && unify_atom_of(w->x[1], value);
}

int bip_unix_delete(worker* w) {
    term file = deref(w->x[0]);
    if (!is_atom(file)) return type_fault("$unix_delete", 1, 1, file, ERR_TYPE_ATOM);
    return unlink(atom_text(file)) == 0;
}
