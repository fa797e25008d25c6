// Loading and running chunks: source text or precompiled, from files or
// memory, compiled under a protected run.
#include <cstdio>
#include <cstring>

#include "zel/loader.h"
#include "zel/parser.h"
#include "zel/vm.h"
#include "zel/zel.h"

namespace {

struct ParseArgs {
  ZelStream* stream;
  int precompiled;
};

void parse_body(ZelState* state, void* argument) {
  auto* args = static_cast<ParseArgs*>(argument);
  ZelProto* main = args->precompiled ? zel_load_binary_chunk(state, args->stream)
                                     : zel_parse_chunk(state, args->stream);
  if (!main) zel_unwind(state, ZEL_ERR_SYNTAX);
  zel_new_zel_closure(state, main, 0);
}

}  // namespace

int zel_protected_parse(ZelState* state, ZelStream* stream, int precompiled) {
  if (state->used_bytes / 8 >= state->gc_threshold / 10) zel_collect_garbage(state);
  unsigned long before = state->used_bytes;
  ParseArgs args{stream, precompiled};
  // Prototypes and names under construction are reachable from nowhere yet:
  // nothing may collect until the chunk's closure is on the stack (not even
  // the error handler's call).
  state->gc_running++;
  int status = zel_run_protected(state, parse_body, &args);
  state->gc_running--;
  if (status == ZEL_OK) {
    if (state->used_bytes > before) state->gc_threshold += state->used_bytes - before;
  } else if (status == ZEL_ERR_RUN) {
    status = ZEL_ERR_SYNTAX;
  }
  return status;
}

int zel_load_file(ZelState* state, const char* name) {
  std::FILE* file = name ? std::fopen(name, "r") : stdin;
  if (!file) return ZEL_ERR_FILE;
  int c = std::fgetc(file);
  std::ungetc(c, file);
  bool precompiled = c == ZEL_CHUNK_ESC;
  if (precompiled && name) {
    file = std::freopen(name, "rb", file);
    if (!file) return ZEL_ERR_FILE;
  }
  // The chunk name lives on the stack while the chunk loads.
  zel_push_string(state, "@");
  zel_push_string(state, name ? name : "(stdin)");
  zel_concat(state, 2);
  int name_index = zel_get_top(state);
  ZelStream stream;
  zel_stream_file(&stream, file, zel_to_string(state, -1));
  int status = zel_protected_parse(state, &stream, precompiled);
  if (name) std::fclose(file);
  zel_remove(state, name_index);
  return status;
}

int zel_load_buffer(ZelState* state, const char* buffer, size_t size, const char* name) {
  if (!buffer) {
    buffer = "";
    size = 0;
  }
  ZelStream stream;
  zel_stream_memory(&stream, buffer, size, name ? name : "?");
  bool precompiled = size > 0 && static_cast<unsigned char>(buffer[0]) == ZEL_CHUNK_ESC;
  return zel_protected_parse(state, &stream, precompiled);
}

int zel_run_file(ZelState* state, const char* name) {
  int status = zel_load_file(state, name);
  return status == ZEL_OK ? zel_protected_call(state, 0, ZEL_ALL_RESULTS) : status;
}

int zel_run_buffer(ZelState* state, const char* buffer, size_t size, const char* name) {
  int status = zel_load_buffer(state, buffer, size, name);
  return status == ZEL_OK ? zel_protected_call(state, 0, ZEL_ALL_RESULTS) : status;
}

int zel_run_string(ZelState* state, const char* text) {
  return zel_run_buffer(state, text, std::strlen(text), text);
}
