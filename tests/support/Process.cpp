/*
 * Starts child programs with fork and exec and finds out how they ended. RunProcess and
 * BackgroundProcess::Start both go through Spawn; the first then drains two pipes until exit and
 * end of output, the second keeps only the pid and asks about it later. In BackgroundProcess a
 * pid_ above 0 means a child not yet reaped, and Running, Wait and Stop set it to -1 once it is
 * gone.
 */
#include "tests/support/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvadel::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Done in the parent because execve does not search PATH itself. A name with a slash comes back
// unchecked; an empty result means that nothing executable was found.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current folder.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Inherited entries named in changes are dropped first, then the changes with a '=' are appended.
// With A=1 and B=2 inherited, the changes "A=5" and "B" leave only A=5.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool changed = false;
        for (const auto& change : changes) changed = changed || nameOf(change) == nameOf(entry);
        if (!changed) environment.push_back(entry);
    }
    for (const auto& change : changes)
        if (change.find('=') != std::string::npos) environment.push_back(change);
    return environment;
}

// The pointers lead into the strings themselves, so the vector must outlive them unchanged. execve
// needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's side of a start: stdin from /dev/null, stdout and stderr to the given
// descriptors. Only async-signal-safe calls between fork and exec.
pid_t Spawn(const std::vector<std::string>& argvIn, const ProcessOptions& options, int outFd, int errFd) {
    if (argvIn.empty()) return -1;
    std::string program = FindProgram(argvIn[0]);
    if (program.empty()) return -1;
    // What allocates is built ahead of the fork: a heap lock held by another thread at that moment
    // would stay locked in the child.
    std::vector<std::string> args = argvIn;
    std::vector<std::string> environment = Environment(options.env);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    std::string workDir = options.workDir.string();
    // The child reports a failed exec through this pipe, which exec closes otherwise.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return -1;
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent pid reveals that.
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);   // its own group, so that a stop reaches what it started too
        // Serves as stdin and replaces an output descriptor below 0. dup2 leaves its copies
        // without close-on-exec, so 0, 1 and 2 survive the exec.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(outFd >= 0 ? outFd : null, 1);
        ::dup2(errFd >= 0 ? errFd : null, 2);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
            int error = errno;
            (void)!::write(status[1], &error, sizeof error);
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        int error = errno;
        (void)!::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(status[1]);
    if (pid < 0) {
        ::close(status[0]);
        return -1;
    }
    int error = 0;
    // Blocks until exec closes the child's end, which reads as 0 bytes, or until an errno arrives.
    // The parent's own write end had to be closed first, or end of file would never come. On
    // success setpgid has run by now, so the caller can signal the group straight away.
    ssize_t got = ::read(status[0], &error, sizeof error);
    ::close(status[0]);
    if (got > 0) {
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// Only one of the two applies: a killed program keeps status -1, one that exited keeps signal 0.
void Decode(int raw, ProcessResult& result) {
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
}

// The process and everything it started in its group.
void KillGroup(pid_t pid, int signal) {
    // A negative pid addresses the process group; when that fails, the process alone gets the
    // signal.
    if (::kill(-pid, signal) != 0) ::kill(pid, signal);
}

} // namespace

std::string ProcessResult::Describe() const {
    std::ostringstream text;
    // Has to be asked first: a timed-out run keeps status -1 and signal 0, which would otherwise
    // read as "did not start".
    if (timedOut) text << "timed out after " << elapsed.count() << " ms";
    else if (signal) text << "killed by signal " << signal;
    else if (status < 0) text << "did not start";
    else text << "exit status " << status;
    if (!err.empty()) text << "; stderr:\n" << err;
    return text.str();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ProcessResult result;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    const auto start = Clock::now();
    const auto deadline = start + options.timeout;
    // Once the child has its copies, the write ends are closed here; while this process held them,
    // the reads could not reach end of file.
    pid_t pid = Spawn(argv, options, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.err = "could not start " + (argv.empty() ? std::string("nothing") : argv[0]);
        return result;
    }
    // Both pipes are read until every writer has closed them (what the program started
    // may hold them on), or until the deadline.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    bool exited = false;
    int raw = 0;
    while (open > 0 || !exited) {
        if (Clock::now() >= deadline) {
            result.timedOut = true;
            KillGroup(pid, SIGKILL);
            break;
        }
        // After the child is reaped its pid must not be waited for again, hence the exited flag.
        if (!exited && ::waitpid(pid, &raw, WNOHANG) == pid) exited = true;
        if (open == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // The 5 ms limit brings the loop back to the deadline and the exit check even when the
        // program prints nothing.
        if (::poll(fds, 2, 5) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up leads to a read too, because the pipe may still hold data ahead of its end
            // of file.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (!exited) ::waitpid(pid, &raw, 0);
    // After a timeout raw would tell of the SIGKILL sent above; leaving it out keeps signal at 0
    // and lets timedOut speak.
    if (!result.timedOut) Decode(raw, result);
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return result;
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        KillGroup(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool BackgroundProcess::Start(const std::vector<std::string>& argv, const fs::path& outFile,
                              const fs::path& errFile, const ProcessOptions& options) {
    // One child at a time: a new start needs the old one reaped, or its pid would be lost.
    if (pid_ > 0) return false;
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // With one path for both streams they share a descriptor and so a file position; two separate
    // opens would write over each other.
    int err = errFile == outFile ? out : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = Spawn(argv, options, out, err);
    if (out >= 0) ::close(out);
    if (err >= 0 && err != out) ::close(err);
    return pid_ > 0;
}

bool BackgroundProcess::Running() {
    if (pid_ <= 0) return false;
    // waitpid gives 0 while the child runs. Otherwise it is reaped here and its status is lost, so
    // a later Wait or Stop returns -1.
    return ::waitpid(pid_, nullptr, WNOHANG) == 0 || (pid_ = -1, false);
}

void BackgroundProcess::Signal(int signal) const {
    // Reaches the process alone, not its group.
    if (pid_ > 0) ::kill(pid_, signal);
}

int BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + timeout;
    int raw = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) break;
        if (done < 0) {
            pid_ = -1;
            return -1;
        }
        // Checked after waitpid, so a timeout of 0 still asks once. pid_ stays set here, which is
        // how Stop tells a child that still runs from one that ended.
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int BackgroundProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    Signal(SIGTERM);
    int status = Wait(grace);
    // A -1 from Wait is ambiguous, but a pid_ still set means that the grace ran out.
    if (pid_ > 0) {
        KillGroup(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    return status;
}

} // namespace morvadel::testing
