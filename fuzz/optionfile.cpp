// An option file (".env" beside the program or in its home folder), read into the option
// store, then each option looked up as the program looks options up.
#include "fuzzing.h"

#include <os.h>
#include <sim/simworld.h>
#include <xenvironment.h>
#include <xenvironment_p.h>

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    // The device lookups read the firmware's names through the registry: a simulated one.
    Os::installWorld(SimWorld::builtIn());
    XEnvironment::initialize(QStringLiteral("fuzz"), QStringLiteral("Fuzz"),
                             QStringLiteral("1.0.0"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XEnvironmentPrivate *d = XEnvironmentPrivate::instance();
    {
        std::unique_lock lock(d->optionsLock);
        d->options.clear();
    }
    d->readOptionFile(
        Fuzzing::inputFile(QStringLiteral("options.env"), Fuzzing::bytes(data, size)));
    QStringList keys;
    {
        std::shared_lock lock(d->optionsLock);
        keys = d->options.keys();
    }
    for (const QString &key : std::as_const(keys)) {
        XEnvironment::env(key);
        XEnvironment::envChoice(key, key);
        XEnvironment::envDeviceChoice(key);
    }
    return 0;
}
