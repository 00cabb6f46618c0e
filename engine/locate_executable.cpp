// Finding the running executable: a full path as given, else a search of
// "." or of PATH, as a shell would have found it.
#include "engine/locate_executable.h"

#include "engine/startup.h"
#include "engine/terminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A directory passes the access test for execution too: only a regular
// file counts as the program.
static bool is_executable(const char* path) {
    struct stat st;
    return access(path, X_OK) == 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static bool try_element(const char* element, size_t length, const char* name, char* buffer) {
    char dir[4096];
    if (length == 0 || length >= sizeof dir) return false;
    memcpy(dir, element, length);
    dir[length] = 0;
    for (char* p = dir; *p; p++)
        if (*p == '\\') *p = '/';
    const char* base = strcmp(dir, ".") == 0 ? current_directory : dir;
    char candidate[4096];
    int n = snprintf(candidate, sizeof candidate, "%s/%s", base, name);
    if (n < 0 || size_t(n) >= sizeof candidate || !is_executable(candidate)) return false;
    memcpy(buffer, candidate, size_t(n) + 1);
    return true;
}

static bool find_executable(const char* name, char* buffer) {
    const char* sep = strpbrk(name, "/:");
    bool full = sep && ((*sep == '/' && sep == name) || (*sep == ':' && sep[1] == '/'));
    if (full) {
        if (strlen(name) >= sizeof executable_path) return false;
        strcpy(buffer, name);
        return is_executable(buffer);
    }
    const char* list = sep ? "." : getenv("PATH");
    if (!list) list = "";
    for (const char* p = list;;) {
        size_t length = strcspn(p, ";:");
        if (try_element(p, length, name, buffer)) return true;
        if (!p[length]) return false;
        p += length + 1;
    }
}

void locate_executable(const char* name, char* buffer, const char* message) {
    if (find_executable(name, buffer)) return;
    term_message(1, "%s: %s", name, message);
    exit(1);
}
