// Steam's binary app-info cache ("appinfo.vdf"), read and written out as the reader program
// does: every app, and only some of them as the scanner asks for the installed ones. Asking
// for some gives those of every app (when the cache reads at all), in the same order, and
// never an app that was not asked for.
#include <steamappinforeader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view cache(reinterpret_cast<const char *>(data), size);
    const auto apps = SteamAppInfo::read(cache);
    SteamAppInfo::toJson(apps);

    // Every other app read, or, when none was, the ids of the seeds' apps.
    std::unordered_set<std::uint32_t> only;
    for (std::size_t i = 0; i < apps.size(); i += 2)
        only.insert(apps[i].appId);
    if (apps.empty())
        only = {10, 20};
    const auto some = SteamAppInfo::read(cache, &only);
    std::size_t at = 0;
    for (const SteamAppInfo::App &app : some) {
        if (!only.count(app.appId))
            std::abort();
        if (apps.empty())
            continue;
        while (at < apps.size() && apps[at].appId != app.appId)
            ++at;
        if (at == apps.size() || apps[at].name != app.name ||
            apps[at].clientIcon != app.clientIcon || apps[at].executables != app.executables)
            std::abort();
        ++at;
    }
    if (!apps.empty()) {
        std::size_t asked = 0;
        for (const SteamAppInfo::App &app : apps)
            asked += only.count(app.appId);
        if (some.size() != asked)
            std::abort();
    }
    SteamAppInfo::toJson(some);
    return 0;
}
