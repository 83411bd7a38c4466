// Runs a program on a small file system of its own, as on a full disk or on read-only media:
//   lumoradb_scratch_mount MOUNTPOINT SIZE_KB FREE_KB|- rw|ro SOURCE_FOLDER|- PROGRAM [ARGS...]
// A tmpfs of SIZE_KB is mounted at MOUNTPOINT, the files of SOURCE_FOLDER are copied into it
// (with their permissions and owners), a filler file leaves FREE_KB free, and with "ro" the
// file system is then made read-only. The program runs there; afterwards the names of the files
// left on the file system follow a line "--- files" on standard output, and the program's exit
// status is returned.
//
// The mount lives in a mount namespace of this process only: no other process sees it, and it
// ends with this one. Exit status 77 when that cannot be set up (neither root rights nor user
// namespaces), with the reason on standard error.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCannotSetUp = 77;

[[noreturn]] void cannot(const std::string &what)
{
    std::fprintf(stderr, "lumoradb_scratch_mount: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(kCannotSetUp);
}

bool writeText(const char *path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
    return bool(f.flush());
}

// A mount namespace of our own: directly with root rights, else inside a user namespace that
// maps this user to itself.
void ownMountNamespace()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        cannot("no mount namespace");
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        cannot("no user namespace mapping");
}

void copyFiles(const std::string &from, const std::string &to)
{
    for (const fs::directory_entry &entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path target = fs::path(to) / entry.path().filename();
        fs::copy_file(entry.path(), target);
        struct stat st = {};
        if (::stat(entry.path().c_str(), &st) != 0 || ::chmod(target.c_str(), st.st_mode) != 0)
            cannot("cannot copy " + entry.path().string());
        if (::geteuid() == 0 && ::chown(target.c_str(), st.st_uid, st.st_gid) != 0)
            cannot("cannot copy the owner of " + entry.path().string());
    }
}

void leaveFree(const std::string &folder, unsigned long long freeBytes)
{
    struct statvfs vfs = {};
    if (::statvfs(folder.c_str(), &vfs) != 0)
        cannot("statvfs");
    const unsigned long long available = vfs.f_bavail * vfs.f_frsize;
    if (available <= freeBytes)
        return;
    const unsigned long long size = (available - freeBytes) / vfs.f_frsize * vfs.f_frsize;
    std::FILE *f = std::fopen((folder + "/filler").c_str(), "wb");
    if (!f)
        cannot("cannot make the filler");
    const std::vector<char> zeros(65536, 0);
    for (unsigned long long left = size; left > 0;) {
        const size_t n = size_t(std::min<unsigned long long>(left, zeros.size()));
        if (std::fwrite(zeros.data(), 1, n, f) != n)
            cannot("cannot fill");
        left -= n;
    }
    if (std::fclose(f) != 0)
        cannot("cannot fill");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: lumoradb_scratch_mount MOUNTPOINT SIZE_KB FREE_KB|- rw|ro "
                             "SOURCE_FOLDER|- PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string mountPoint = argv[1];
    const std::string sizeKb = argv[2];
    const std::string freeKb = argv[3];
    const bool readOnly = std::strcmp(argv[4], "ro") == 0;
    const std::string source = argv[5];

    ownMountNamespace();
    // Nothing mounted here may reach the namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        cannot("cannot make the mounts private");
    const std::string options = "size=" + sizeKb + "k,mode=0777";
    if (::mount("lumora-scratch", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0)
        cannot("cannot mount a tmpfs on " + mountPoint);
    if (source != "-")
        copyFiles(source, mountPoint);
    if (freeKb != "-")
        leaveFree(mountPoint, std::stoull(freeKb) * 1024);
    if (readOnly && ::mount(nullptr, mountPoint.c_str(), nullptr,
                            MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
        cannot("cannot make " + mountPoint + " read-only");

    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        cannot("fork");
    if (child == 0) {
        ::execvp(argv[6], argv + 6);
        std::fprintf(stderr, "lumoradb_scratch_mount: cannot run %s: %s\n", argv[6],
                     std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::printf("--- files\n");
    for (const fs::directory_entry &entry : fs::directory_iterator(mountPoint)) {
        if (entry.path().filename() != "filler")
            std::printf("%s\n", entry.path().filename().c_str());
    }
    std::fflush(stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
