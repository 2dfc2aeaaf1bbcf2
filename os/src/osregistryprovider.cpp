/*
 * Makes a provider read-only unless it says otherwise: the changing methods refuse with false, so
 * one that serves only reads overrides none.
 */
#include "osregistryprovider.h"

OsRegistryProvider::~OsRegistryProvider() = default;

bool OsRegistryProvider::createKey(const QStringList &)
{
    return false;
}

bool OsRegistryProvider::setValue(const QStringList &, const QString &, const QVariant &)
{
    return false;
}

bool OsRegistryProvider::removeValue(const QStringList &, const QString &)
{
    return false;
}

bool OsRegistryProvider::removeKey(const QStringList &)
{
    return false;
}
