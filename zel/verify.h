// Verifier of compiled functions. A precompiled chunk is untrusted input:
// before the machine runs it, every function must look like something the
// code generator could have produced, so that no operand, count or jump can
// make the machine or the debug interface reach outside its arrays.
#pragma once

#include <cstddef>

#include "zel/object.h"

// Checks f and its nested functions. upvalues: the number of upvalues the
// closures of f carry (0 for a main chunk). On failure returns false and
// writes a short reason into why (why_size bytes, NUL-terminated).
bool zel_verify_function(const ZelProto* f, int upvalues, char* why, std::size_t why_size);
