// The Steam scanner's app-info reader: given the Steam folder, it prints the JSON array of
// the apps in "appcache/appinfo.vdf" there. It always ends with 0; a cache it cannot read
// (or none at all) gives an empty array, and why it was not read goes to the error output.
#include "steamappinforeader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Real caches hold tens of megabytes; a file far past that is not one, and reading a device
// that never ends (/dev/zero) must stop somewhere.
constexpr std::size_t kMaxCacheSize = std::size_t(512) * 1024 * 1024;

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

// The whole cache, or false with why. Opened without blocking (a FIFO nobody writes to would
// block a plain open for good) and read only when the open file is a regular one.
bool readCache(const std::string &path, std::string &data, std::string &why)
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
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        why = kindOf(st.st_mode);
    else if (std::size_t(st.st_size) > kMaxCacheSize)
        ok = false, why = "larger than " + std::to_string(kMaxCacheSize) + " bytes";
    if (ok) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        data.reserve(std::size_t(st.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false, why = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            if (data.size() + std::size_t(got) > kMaxCacheSize) {
                ok = false, why = "larger than " + std::to_string(kMaxCacheSize) + " bytes";
                break;
            }
            data.append(buffer, std::size_t(got));
        }
    }
    ::close(fd);
    if (!ok)
        data.clear();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string json = "[]";
    try {
        std::string data;
        if (argc > 1) {
            const std::string path = std::string(argv[1]) + "/appcache/appinfo.vdf";
            std::string why;
            if (!readCache(path, data, why))
                std::fprintf(stderr, "[FAIL] file not read: %s (%s)\n", path.c_str(), why.c_str());
        }
        json = SteamAppInfo::toJson(SteamAppInfo::read(data));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[FAIL] app info not read: %s\n", e.what());
        json = "[]";
    }
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
    return 0;
}
