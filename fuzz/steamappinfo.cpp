// Steam's binary app-info cache ("appinfo.vdf"), read and written out as the reader program
// does.
#include <steamappinforeader.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto apps =
        SteamAppInfo::read(std::string_view(reinterpret_cast<const char *>(data), size));
    SteamAppInfo::toJson(apps);
    return 0;
}
