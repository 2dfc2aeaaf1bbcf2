// The Steam scanner's app-info reader: given the Steam folder and the ids of the apps that the
// libraries' manifests name, it prints the JSON array of those of them that
// "appcache/appinfo.vdf" there holds. It always ends with 0; a cache it cannot read (or none at
// all) gives an empty array, and why it was not read goes to the error output.
//
//     SteamAppInfoParser.exe <Steam folder> [<app id>...]
#include "steamappinforeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "not a regular file: a folder";
    if (S_ISFIFO(mode))
        return "not a regular file: a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file: a device";
    return "not a regular file";
}

// The apps of the cache at path, or false with why. Opened without blocking (a FIFO nobody
// writes to would block a plain open for good) and read only when the open file is a regular
// one; read a window at a time, so the file's size costs no memory.
bool readCache(const std::string &path, const std::unordered_set<std::uint32_t> &only,
               std::vector<SteamAppInfo::App> *apps, std::string &why)
{
    struct stat st
    {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        why = std::strerror(error);
        return error == ENOENT; // no cache at all is no failure
    }
    if (!S_ISREG(st.st_mode)) {
        why = kindOf(st.st_mode);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        why = kindOf(st.st_mode);
    } else {
        SteamAppInfo::FileSource source(fd, std::uint64_t(st.st_size));
        *apps = SteamAppInfo::read(source, &only);
    }
    ::close(fd);
    return ok;
}

// An app id as the scanner passes it: decimal digits, not 0.
bool appId(const char *text, std::uint32_t *id)
{
    if (!*text)
        return false;
    std::uint64_t v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + std::uint64_t(*p - '0');
        if (v > 0xFFFFFFFFu)
            return false;
    }
    *id = std::uint32_t(v);
    return v != 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string json = "[]";
    try {
        std::unordered_set<std::uint32_t> only;
        for (int i = 2; i < argc; ++i) {
            std::uint32_t id;
            if (appId(argv[i], &id))
                only.insert(id);
            else
                std::fprintf(stderr, "[FAIL] not an app id: %s\n", argv[i]);
        }
        std::vector<SteamAppInfo::App> apps;
        // Asked for no app, it has nothing to look for.
        if (argc > 1 && !only.empty()) {
            const std::string path = std::string(argv[1]) + "/appcache/appinfo.vdf";
            std::string why;
            if (!readCache(path, only, &apps, why))
                std::fprintf(stderr, "[FAIL] file not read: %s (%s)\n", path.c_str(), why.c_str());
        }
        json = SteamAppInfo::toJson(apps);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[FAIL] app info not read: %s\n", e.what());
        json = "[]";
    }
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
    return 0;
}
