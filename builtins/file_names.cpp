// File names: slashing, the absolute form of a name, the text buffer.
#include "builtins/file_names.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "engine/startup.h"

void path_clear(path_text* p) {
    p->length = 0;
    if (p->s) p->s[0] = 0;
}

void path_append(path_text* p, const char* text, size_t n) {
    if (p->length + n + 1 > p->capacity) {
        size_t cap = p->capacity ? p->capacity : 256;
        while (cap < p->length + n + 1) cap *= 2;
        char* grown = static_cast<char*>(realloc(p->s, cap));
        if (!grown) abort();
        p->s = grown;
        p->capacity = cap;
    }
    memcpy(p->s + p->length, text, n);
    p->length += n;
    p->s[p->length] = 0;
}

void path_free(path_text* p) {
    free(p->s);
    *p = {nullptr, 0, 0};
}

void slash_in_place(char* text) {
    for (; *text; text++)
        if (*text == '\\') *text = '/';
}

namespace {

inline bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void append_slashed(path_text* p, const char* text) {
    size_t from = p->length;
    path_append(p, text);
    slash_in_place(p->s + from);
}

// $VAR and ~ at the start of the name, then the current directory for a
// relative name: the text that the directory search works on.
void expand_prefix(const char* name, path_text* out) {
    const char* rest = name;
    path_text head = {nullptr, 0, 0};
    if (name[0] == '$' && is_name_char(name[1])) {
        size_t n = 1;
        while (is_name_char(name[n])) n++;
        path_append(&head, name + 1, n - 1);
        const char* value = getenv(head.s);
        path_clear(&head);
        if (value) {
            append_slashed(&head, value);
            rest = name + n;
        }
    } else if (name[0] == '~' && (name[1] == 0 || name[1] == '/')) {
        const char* home = getenv("HOME");
        if (home) {
            append_slashed(&head, home);
            rest = name + 1;
        }
    }
    path_clear(out);
    if (head.length) path_append(out, head.s, head.length);
    path_append(out, rest);
    path_free(&head);
    if (out->s[0] != '/') {
        path_text whole = {nullptr, 0, 0};
        path_append(&whole, current_directory);
        path_append(&whole, "/");
        path_append(&whole, out->s, out->length);
        path_clear(out);
        path_append(out, whole.s, whole.length);
        path_free(&whole);
    }
}

bool is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The real path of an existing file or directory into result; false when
// there is none (or the name is too long for the system to resolve).
bool real_path(const char* path, path_text* result) {
    char* real = realpath(path, nullptr);
    if (!real) return false;
    path_clear(result);
    path_append(result, real);
    free(real);
    return true;
}

// Append the components of rest to result, dropping empty ones and ".",
// and letting ".." remove the last component but never the root.
void append_components(path_text* result, const char* rest) {
    while (*rest) {
        const char* end = rest;
        while (*end && *end != '/') end++;
        size_t n = size_t(end - rest);
        if (n == 0 || (n == 1 && rest[0] == '.')) {
            // nothing
        } else if (n == 2 && rest[0] == '.' && rest[1] == '.') {
            char* last = strrchr(result->s, '/');
            result->length = last == result->s ? 1 : size_t(last - result->s);
            result->s[result->length] = 0;
        } else {
            if (result->s[result->length - 1] != '/') path_append(result, "/");
            path_append(result, rest, n);
        }
        rest = *end ? end + 1 : end;
    }
}

}  // namespace

void expand_file_name(const char* name, path_text* result) {
    path_text text = {nullptr, 0, 0};
    expand_prefix(name, &text);
    if (!real_path(text.s, result)) {
        // The longest leading part that is a directory, tried from the end.
        size_t cut = text.length;
        bool found = false;
        while (cut > 0) {
            while (cut > 0 && text.s[cut - 1] != '/') cut--;
            if (cut == 0) break;
            cut--;  // at the slash
            char saved = text.s[cut == 0 ? 1 : cut];
            size_t end = cut == 0 ? 1 : cut;
            text.s[end] = 0;
            found = is_directory(text.s) && real_path(text.s, result);
            text.s[end] = saved;
            if (found) break;
        }
        if (!found) {
            path_clear(result);
            path_append(result, "/");
        }
        append_components(result, text.s + cut);
    }
    path_free(&text);
}
