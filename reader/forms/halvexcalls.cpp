/*
 * Holds the one table of library pointers that the forms share.
 */
#include "forms/halvexcalls.h"

HalvexCalls Halvex;
