/*
 * Sets environment variables and puts their earlier state back on destruction.
 */
#include "environmentoverride.h"

#include <QFile>

void EnvironmentOverride::set(const char *name, const QString &value)
{
    // Only the first set() of a name saves, as a second would record the test's own value as the
    // original. nullopt keeps unset apart from empty.
    if (!m_saved.contains(name))
        m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                 ? std::optional<QByteArray>(qgetenv(name))
                                 : std::nullopt);
    qputenv(name, QFile::encodeName(value));
}

EnvironmentOverride::~EnvironmentOverride()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}
