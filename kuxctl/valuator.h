// The valuator: a slider element class ("val") that draws itself with the
// drawing library, off screen into a server image and then onto its window.
#pragma once

#include "kux/kux.h"

void KuxValOpen();                      // registers the class, after KuxOpen
KuxElement* KuxVal(const char* type);   // "VERTICAL" or anything else: horizontal
