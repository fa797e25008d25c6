// One-pass compiler of Zel source chunks: reads tokens from the lexer and
// drives the code generator, producing one prototype per function.
#pragma once

#include "zel/codegen.h"

// Compiles the chunk read from stream (named by the stream's name) and returns
// its main prototype. Errors are raised through the lexer's error functions;
// run it under the protected parse (status 3 on error).
ZelProto* zel_parse_chunk(ZelState* state, ZelStream* stream);

void zel_open_function(ZelLexState* lex, ZelFuncState* fs);
void zel_close_function(ZelLexState* lex);
