/*
 * Defining the destructor here lets sleepers be deleted through the base.
 */
#include "ossleeper.h"

OsSleeper::~OsSleeper() = default;
