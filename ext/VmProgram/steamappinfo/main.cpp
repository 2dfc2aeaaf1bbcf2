// The Steam scanner's app-info reader: given the Steam folder, it prints the JSON array of
// the apps in "appcache/appinfo.vdf" there. It always ends with 0; a cache it cannot read
// (or none at all) gives an empty array.
#include "steamappinforeader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    std::string data;
    if (argc > 1) {
        std::ifstream file(std::string(argv[1]) + "/appcache/appinfo.vdf", std::ios::binary);
        if (file)
            data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const std::string json = SteamAppInfo::toJson(SteamAppInfo::read(data));
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
    return 0;
}
