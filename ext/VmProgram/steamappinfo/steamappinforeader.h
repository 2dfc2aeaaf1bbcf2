#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Reads Steam's binary app-info cache ("appinfo.vdf" in the Steam folder's "appcache"
// folder), formats 27 to 29, and writes what the Steam scanner needs of it as JSON.
//
// The file is little-endian: a uint32 magic (0x07564427, 0x07564428 or 0x07564429 for the
// formats 27, 28 and 29) and a uint32 universe; from 29 on an int64 offset of the string
// table. Then app records until an app id of 0: uint32 app id, uint32 size (the bytes that
// follow it up to the record's end), uint32 info state, uint32 last updated, uint64 access
// token, the 20-byte SHA-1 of the text data, uint32 change number, from 28 on the 20-byte
// SHA-1 of the binary data, then the app's binary key-value data. A key-value node is a type
// byte (0x00 subsection, 0x01 string, 0x02 int32, 0x03 float, 0x07 uint64, 0x08 end of a
// subsection), a key (a NUL-terminated string; from 29 on a uint32 index into the string
// table) and its value. The string table is a uint32 count and that many NUL-terminated
// strings.
//
// Caches of accounts with large libraries hold hundreds of megabytes, almost all of it apps
// that are not installed: the reader takes the file a window at a time, and steps over the
// record of every app it is not asked for by its size, without decoding it.
namespace SteamAppInfo {

struct App
{
    unsigned appId = 0;
    std::string name;       // "common"/"name"; of a number, its text
    std::string clientIcon; // "common"/"clienticon"
    // Every "config"/"launch"/<n>/"executable", in file order.
    std::vector<std::string> executables;
};

// Where a cache's bytes come from.
class Source
{
public:
    virtual ~Source();
    virtual std::uint64_t size() const = 0;
    // Exactly n bytes from offset on into out; false when they cannot all be read.
    virtual bool readAt(std::uint64_t offset, char *out, std::size_t n) = 0;
};

// A cache in memory.
class MemorySource : public Source
{
public:
    explicit MemorySource(std::string_view data) : m_data(data) {}
    std::uint64_t size() const override { return m_data.size(); }
    bool readAt(std::uint64_t offset, char *out, std::size_t n) override;

private:
    std::string_view m_data;
};

// A cache in an open file, read with pread; the file stays the caller's.
class FileSource : public Source
{
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool readAt(std::uint64_t offset, char *out, std::size_t n) override;

private:
    int m_fd;
    std::uint64_t m_size;
};

// The apps of a cache, in file order; with only, just the apps whose ids it holds. A cache
// that cannot be read (unknown magic, cut short, a size, offset or index that points outside
// the file, a read that fails) gives no apps at all; a record with an unknown type byte is
// left out and reading goes on with the next record. Never reads outside data.
std::vector<App> read(Source &source, const std::unordered_set<std::uint32_t> *only = nullptr);
std::vector<App> read(std::string_view data,
                      const std::unordered_set<std::uint32_t> *only = nullptr);

// The JSON array of the scanner's reader contract: one object per app with "AppId" (a
// number), "Name", "ClientIcon" and "ExecutableArray". Text that is not valid UTF-8 is
// written with U+FFFD in place of the bad bytes, so the output is always valid JSON.
std::string toJson(const std::vector<App> &apps);

} // namespace SteamAppInfo
