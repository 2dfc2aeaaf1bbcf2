/*
 * Defines the interface's destructor, which by itself ends no watch still running.
 */
#include "osfolderwatch.h"

OsFolderWatch::~OsFolderWatch() = default;
