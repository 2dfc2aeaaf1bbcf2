#pragma once

#include <string>
#include <string_view>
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
namespace SteamAppInfo {

struct App
{
    unsigned appId = 0;
    std::string name;       // "common"/"name"
    std::string clientIcon; // "common"/"clienticon"
    // Every "config"/"launch"/<n>/"executable", in file order.
    std::vector<std::string> executables;
};

// The apps of a cache, in file order. A cache that cannot be read (unknown magic, cut short,
// a size, offset or index that points outside the file) gives no apps at all; a record with
// an unknown type byte is left out and reading goes on with the next record. Never reads
// outside data.
std::vector<App> read(std::string_view data);

// The JSON array of the scanner's reader contract: one object per app with "Name",
// "ClientIcon" and "ExecutableArray". Text that is not valid UTF-8 is written with U+FFFD
// in place of the bad bytes, so the output is always valid JSON.
std::string toJson(const std::vector<App> &apps);

} // namespace SteamAppInfo
