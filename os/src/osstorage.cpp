/*
 * Defining the destructor here lets storages be deleted through the base.
 */
#include "osstorage.h"

OsStorage::~OsStorage() = default;
