/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "xqmllistpropertydelegate.h"

XQmlListPropertyDelegate::~XQmlListPropertyDelegate() = default;
