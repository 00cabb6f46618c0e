// Child-process runner for end-to-end tests.
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

// Runs a program under test with its three standard streams on pipes, and serves them all from one
// poll loop so that output is drained while input is still being fed. The loop ends when both
// outputs close or the deadline passes; the child is then reaped and its status and peak memory
// recorded. If a pipe or the fork fails, the result keeps its initial status of -1000.
extern char** environ;

program_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& input, int timeout_seconds,
                           const std::string& interrupt_after) {
    program_result r;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return r;
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep the write end of its own input pipe, or it would never see end
        // of file there.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, reading the output would never report end of file.
    close(out[1]);
    close(err[1]);
    // A child may exit without reading its input; the write then fails with an error instead of
    // ending the test process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    time_t deadline = time(nullptr) + timeout_seconds;
    int open_fds = 2;
    bool interrupted = false;
    while (open_fds > 0 && time(nullptr) < deadline) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // The 200 ms limit brings the loop back to check the deadline even when the child is
        // silent. An output already closed is -1, which poll ignores.
        int n = poll(fds, in[1] >= 0 ? 3 : 2, 200);
        if (n <= 0) continue;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t k = read(fds[i].fd, buf, sizeof buf);
            if (k <= 0) {
                close(fds[i].fd);
                (i == 0 ? out[0] : err[0]) = -1;
                open_fds--;
            } else {
                (i == 0 ? r.out : r.err).append(buf, size_t(k));
                if (i == 0 && !interrupted && !interrupt_after.empty() &&
                    r.out.find(interrupt_after) != std::string::npos) {
                    kill(pid, SIGINT);
                    interrupted = true;
                }
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t k = write(in[1], input.data() + written, input.size() - written);
            if (k > 0) written += size_t(k);
            if (k < 0 || written == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0) close(in[1]);
    // An output still open here means the deadline passed.
    if (open_fds > 0) kill(pid, SIGKILL);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.max_rss_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.status = -WTERMSIG(status);
    if (out[0] >= 0) close(out[0]);
    if (err[0] >= 0) close(err[0]);
    return r;
}

std::string read_whole_file(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}
