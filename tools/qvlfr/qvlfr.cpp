// qvlfr: the link tool of foreign resources.
//
//   qvlfr Resource - +Name2 +c CFILES... +o OBJECTS... +l LIBRARIES...
//
// compiles the C files (the generated glue and the resource's own code) as
// C17 against the installed interface headers, with the function
// variables of a resource (PtrQVFuncs, QVDLL) and hidden visibility, and
// links them with the objects and libraries into Resource.so in the
// current directory. Name2 names the resource in messages. The compiler
// is the system's cc, started with an argument vector: no name given here
// is ever read by a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

int run(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "qvlfr: cannot start %s: %s\n", argv[0], strerror(errno));
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file operand never reads as an option of the compiler.
std::string as_file(const std::string& name) { return !name.empty() && name[0] == '-' ? "./" + name : name; }

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The interface headers: installed beside the tool's directory, or in
// the build tree's copy next to the tool.
std::string header_directory() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));
    for (const std::string& candidate : {dir + "/../include", dir + "/sdk/include"})
        if (is_directory(candidate + "/tolvane")) return candidate;
    return "";
}

int usage() {
    fputs("usage: qvlfr Resource - +Name +c CFILES... +o OBJECTS... +l LIBRARIES...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || strcmp(argv[2], "-") != 0 || argv[3][0] != '+') return usage();
    std::string resource = argv[1];
    if (resource.empty() || resource.find('/') != std::string::npos || resource[0] == '-') {
        fprintf(stderr, "qvlfr: the resource must be a plain name: %s\n", argv[1]);
        return 2;
    }
    std::vector<std::string> lists[3];
    int list = -1;
    for (int i = 4; i < argc; i++) {
        if (!strcmp(argv[i], "+c")) list = 0;
        else if (!strcmp(argv[i], "+o")) list = 1;
        else if (!strcmp(argv[i], "+l")) list = 2;
        else if (list < 0) return usage();
        else lists[list].push_back(argv[i]);
    }
    std::string include = header_directory();
    if (include.empty()) {
        fputs("qvlfr: the interface headers are not installed\n", stderr);
        return 1;
    }
    char scratch[] = "/tmp/qvlfr.XXXXXX";
    if (!mkdtemp(scratch)) {
        fprintf(stderr, "qvlfr: %s\n", strerror(errno));
        return 1;
    }
    std::vector<std::string> objects;
    int status = 0;
    for (size_t k = 0; k < lists[0].size() && status == 0; k++) {
        std::string object = std::string(scratch) + "/" + std::to_string(k) + ".o";
        status = run({"cc", "-std=c17", "-O2", "-fPIC", "-fvisibility=hidden", "-DPtrQVFuncs", "-DQVDLL",
                      "-I" + include, "-c", as_file(lists[0][k]), "-o", object});
        objects.push_back(object);
    }
    if (status == 0) {
        std::vector<std::string> link = {"cc", "-shared", "-o", resource + ".so"};
        for (const std::string& o : objects) link.push_back(o);
        for (const std::string& o : lists[1]) link.push_back(as_file(o));
        for (const std::string& l : lists[2])
            link.push_back(l.rfind("-l", 0) == 0 || l.rfind("-L", 0) == 0 ? l : as_file(l));
        status = run(link);
    }
    for (const std::string& o : objects) unlink(o.c_str());
    rmdir(scratch);
    if (status != 0) fprintf(stderr, "qvlfr: building %s failed\n", argv[3] + 1);
    return status == 0 ? 0 : 1;
}
