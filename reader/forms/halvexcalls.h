#pragma once
// The functions of the device services library that the forms call. The forms call
// them through these pointers, which start out as the library's own, so that tests
// can put doubles in their place.

#include "halvex.h"

struct HalvexCalls {
    decltype(&::myOpenSaveDialog) myOpenSaveDialog = &::myOpenSaveDialog;
    decltype(&::cmdWinexec) cmdWinexec = &::cmdWinexec;
};

extern HalvexCalls Halvex;
