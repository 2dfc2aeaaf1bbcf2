/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "nativerandr.h"

NativeRandr::~NativeRandr() = default;
