/*
 * Defines the virtual destructor through which an implementation can be deleted as OsMachine.
 */
#include "osmachine.h"

OsMachine::~OsMachine() = default;
