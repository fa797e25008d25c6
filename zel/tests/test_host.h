// Test host of the Zel tests: the few host functions the test programs call
// (printing into a captured buffer with "%.16g" numbers, assert, error, the
// tag functions, next, collecting, a dump of compiled code, a handful of
// string functions, sqrt and floor), registered through the host interface,
// plus C++ helpers to compile a chunk and dump prototypes.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zel/opcodes.h"
#include "zel/parser.h"
#include "zel/state.h"
#include "zel/stream.h"
#include "zel/zel.h"

namespace zelhost {

// --- Dumps of compiled code ------------------------------------------------------

// One instruction as "NAME", "NAME u", "NAME s" or "NAME a b".
inline std::string instruction_text(ZelInstruction i) {
  int op = zel_get_op(i);
  if (op >= ZEL_OP_COUNT) return "BAD " + std::to_string(op);
  std::string text = zel_op_properties[op].name;
  switch (zel_op_properties[op].mode) {
    case ZEL_MODE_U: text += " " + std::to_string(zel_get_u(i)); break;
    case ZEL_MODE_S: text += " " + std::to_string(zel_get_s(i)); break;
    case ZEL_MODE_AB: text += " " + std::to_string(zel_get_a(i)) + " " + std::to_string(zel_get_b(i)); break;
    default: break;
  }
  return text;
}

// The code of one function, one instruction per entry (without the final CODE_END).
inline std::vector<std::string> code_lines(const ZelProto* f) {
  std::vector<std::string> lines;
  for (int pc = 0; pc + 1 < f->code_size; pc++) lines.push_back(instruction_text(f->code[pc]));
  return lines;
}

inline std::string quoted(const ZelString* s) {
  if (!s) return "(none)";
  return "\"" + std::string(zel_string_text(s), s->length) + "\"";
}

// Everything the loader fills, nested functions included: two prototypes
// with equal dumps are equal functions.
inline void dump_proto(const ZelProto* f, std::string& out, const std::string& indent = "") {
  char number[64];
  out += indent + "function source=" + quoted(f->source) + " line=" + std::to_string(f->line_defined) +
         " params=" + std::to_string(f->param_count) + " vararg=" + std::to_string(f->is_vararg) +
         " maxstack=" + std::to_string(f->max_stack) + "\n";
  for (int i = 0; i < f->local_count; i++)
    out += indent + "  local " + quoted(f->locals[i].name) + " " + std::to_string(f->locals[i].start_pc) + "-" +
           std::to_string(f->locals[i].end_pc) + "\n";
  out += indent + "  lines";
  for (int i = 0; i < f->line_info_size; i++) out += " " + std::to_string(f->line_info[i]);
  out += "\n";
  for (int i = 0; i < f->string_count; i++) out += indent + "  string " + quoted(f->strings[i]) + "\n";
  for (int i = 0; i < f->number_count; i++) {
    std::snprintf(number, sizeof number, "%.17g", f->numbers[i]);
    out += indent + "  number " + number + "\n";
  }
  for (int pc = 0; pc < f->code_size; pc++) out += indent + "  " + instruction_text(f->code[pc]) + "\n";
  for (int i = 0; i < f->proto_count; i++) dump_proto(f->protos[i], out, indent + "  ");
}

inline std::string dump_proto(const ZelProto* f) {
  std::string out;
  if (f) dump_proto(f, out);
  return out;
}

// --- The host functions --------------------------------------------------------

// Output of "print", per state.
inline std::string& output() {
  static std::string text;
  return text;
}

// Messages that reached "_ERRORMESSAGE".
inline std::string& last_error() {
  static std::string message;
  return message;
}

inline ZelValue* arg_slot(ZelState* L, int i) { return L->frame_base + i - 1; }

inline int host_print(ZelState* L) {
  int n = zel_get_top(L);
  char number[64];
  for (int i = 1; i <= n; i++) {
    if (i > 1) output() += "\t";
    switch (zel_type_at(L, i)) {
      case ZEL_TYPE_NUMBER:
        std::snprintf(number, sizeof number, "%.16g", zel_to_number(L, i));
        output() += number;
        break;
      case ZEL_TYPE_STRING:
        output().append(zel_to_string(L, i), zel_string_length(L, i));
        break;
      default:
        output() += zel_type_name(L, zel_type_at(L, i));
        break;
    }
  }
  output() += "\n";
  return 0;
}

inline int host_error_message(ZelState* L) {
  const char* text = zel_to_string(L, 1);
  last_error() = text ? text : "(no message)";
  return 0;
}

inline int host_assert(ZelState* L) {
  if (zel_type_at(L, 1) == ZEL_TYPE_NIL || zel_type_at(L, 1) == ZEL_TYPE_NONE) {
    const char* message = zel_to_string(L, 2);
    zel_raise_formatted(L, "assertion failed! %.200s", message ? message : "");
  }
  return 0;
}

inline int host_error(ZelState* L) {
  zel_raise_error(L, zel_to_string(L, 1));
}

inline int host_newtag(ZelState* L) {
  zel_push_number(L, zel_new_tag(L));
  return 1;
}

inline int host_tag(ZelState* L) {
  zel_push_number(L, zel_tag_at(L, 1));
  return 1;
}

inline int host_settag(ZelState* L) {
  zel_push_value(L, 1);
  zel_set_tag(L, static_cast<int>(zel_to_number(L, 2)));
  return 1;
}

inline int host_settagmethod(ZelState* L) {
  int tag = static_cast<int>(zel_to_number(L, 1));
  const char* event = zel_to_string(L, 2);
  zel_get_tag_method(L, tag, event);  // the old method is the result
  zel_push_value(L, 3);
  zel_set_tag_method(L, tag, event);
  return 1;
}

inline int host_gettagmethod(ZelState* L) {
  zel_get_tag_method(L, static_cast<int>(zel_to_number(L, 1)), zel_to_string(L, 2));
  return 1;
}

inline int host_copytagmethods(ZelState* L) {
  zel_push_number(L, zel_copy_tag_methods(L, static_cast<int>(zel_to_number(L, 1)),
                                          static_cast<int>(zel_to_number(L, 2))));
  return 1;
}

inline int host_next(ZelState* L) {
  if (zel_type_at(L, 1) != ZEL_TYPE_TABLE) zel_raise_error(L, "next: table expected");
  zel_set_top(L, 2);  // a missing key reads as nil
  zel_push_value(L, 2);
  if (zel_table_next(L, 1)) return 2;
  zel_push_nil(L);
  return 1;
}

inline int host_collect(ZelState* L) {
  zel_set_gc_threshold(L, 0);
  return 0;
}

// Installed as the nil tag's "gc" method by the stress mode: every point that
// checks the threshold collects again.
inline long& collections() {
  static long count;
  return count;
}

inline int host_collect_always(ZelState* L) {
  collections()++;
  L->gc_threshold = 0;
  return 0;
}

inline int host_dump(ZelState* L) {
  ZelValue* f = arg_slot(L, 1);
  if (zel_type_at(L, 1) != ZEL_TYPE_FUNCTION || f->u.closure->is_host) zel_raise_error(L, "dump: Zel function expected");
  std::string text;
  for (const std::string& line : code_lines(f->u.closure->function.proto)) text += line + "\n";
  zel_push_lstring(L, text.data(), text.size());
  return 1;
}

inline int host_sqrt(ZelState* L) {
  zel_push_number(L, std::sqrt(zel_to_number(L, 1)));
  return 1;
}

inline int host_floor(ZelState* L) {
  zel_push_number(L, std::floor(zel_to_number(L, 1)));
  return 1;
}

inline int host_type(ZelState* L) {
  zel_push_string(L, zel_type_name(L, zel_type_at(L, 1)));
  return 1;
}

inline int host_tostring(ZelState* L) {
  char text[64];
  switch (zel_type_at(L, 1)) {
    case ZEL_TYPE_NUMBER:
    case ZEL_TYPE_STRING: zel_push_string(L, zel_to_string(L, 1)); break;
    case ZEL_TYPE_NIL: zel_push_string(L, "nil"); break;
    default:
      std::snprintf(text, sizeof text, "%s", zel_type_name(L, zel_type_at(L, 1)));
      zel_push_string(L, text);
  }
  return 1;
}

inline int host_tonumber(ZelState* L) {
  if (zel_is_number_at(L, 1))
    zel_push_number(L, zel_to_number(L, 1));
  else
    zel_push_nil(L);
  return 1;
}

inline int host_strlen(ZelState* L) {
  zel_push_number(L, static_cast<double>(zel_string_length(L, 1)));
  return 1;
}

// strsub(s, i [, j]) with 1-based inclusive positions; negative ones count from the end.
inline int host_strsub(ZelState* L) {
  const char* s = zel_to_string(L, 1);
  long length = static_cast<long>(zel_string_length(L, 1));
  long i = static_cast<long>(zel_to_number(L, 2));
  long j = zel_get_top(L) >= 3 ? static_cast<long>(zel_to_number(L, 3)) : -1;
  if (i < 0) i = length + i + 1;
  if (j < 0) j = length + j + 1;
  if (i < 1) i = 1;
  if (j > length) j = length;
  if (!s || i > j)
    zel_push_string(L, "");
  else
    zel_push_lstring(L, s + i - 1, static_cast<size_t>(j - i + 1));
  return 1;
}

inline int host_strbyte(ZelState* L) {
  const char* s = zel_to_string(L, 1);
  long i = zel_get_top(L) >= 2 ? static_cast<long>(zel_to_number(L, 2)) : 1;
  if (!s || i < 1 || i > static_cast<long>(zel_string_length(L, 1))) zel_raise_error(L, "strbyte: out of range");
  zel_push_number(L, static_cast<unsigned char>(s[i - 1]));
  return 1;
}

inline int host_strchar(ZelState* L) {
  std::string text;
  for (int i = 1; i <= zel_get_top(L); i++) text += static_cast<char>(static_cast<int>(zel_to_number(L, i)));
  zel_push_lstring(L, text.data(), text.size());
  return 1;
}

inline int host_strrep(ZelState* L) {
  std::string piece(zel_to_string(L, 1), zel_string_length(L, 1));
  std::string text;
  for (int n = static_cast<int>(zel_to_number(L, 2)); n > 0; n--) text += piece;
  zel_push_lstring(L, text.data(), text.size());
  return 1;
}

inline int host_getn(ZelState* L) {
  zel_push_number(L, zel_get_n(L, 1));
  return 1;
}

inline void register_function(ZelState* L, const char* name, ZelHostFunction f) {
  zel_push_host_closure(L, f, 0);
  zel_set_global(L, name);
}

inline void register_all(ZelState* L) {
  register_function(L, "_ERRORMESSAGE", host_error_message);
  register_function(L, "print", host_print);
  register_function(L, "assert", host_assert);
  register_function(L, "error", host_error);
  register_function(L, "newtag", host_newtag);
  register_function(L, "tag", host_tag);
  register_function(L, "settag", host_settag);
  register_function(L, "settagmethod", host_settagmethod);
  register_function(L, "gettagmethod", host_gettagmethod);
  register_function(L, "copytagmethods", host_copytagmethods);
  register_function(L, "next", host_next);
  register_function(L, "collectgarbage", host_collect);
  register_function(L, "dump", host_dump);
  register_function(L, "sqrt", host_sqrt);
  register_function(L, "floor", host_floor);
  register_function(L, "type", host_type);
  register_function(L, "tostring", host_tostring);
  register_function(L, "tonumber", host_tonumber);
  register_function(L, "strlen", host_strlen);
  register_function(L, "strsub", host_strsub);
  register_function(L, "strbyte", host_strbyte);
  register_function(L, "strchar", host_strchar);
  register_function(L, "strrep", host_strrep);
  register_function(L, "getn", host_getn);
}

// Collect at every point where a collection may run: the threshold is put
// back to 0 at the end of each collection.
inline void stress_collector(ZelState* L) {
  zel_push_host_closure(L, host_collect_always, 0);
  zel_set_tag_method(L, ZEL_TYPE_NIL, "gc");
  collections() = 0;
  L->gc_threshold = 0;
}

// --- Compiling without running ----------------------------------------------------

struct ParseRun {
  ZelStream* stream;
  ZelProto* proto;
};

// Compiles source under protection; returns the status (0 or 3) and the
// main prototype (not anchored: use it before anything can collect).
inline int compile(ZelState* L, const std::string& source, const char* name, ZelProto** proto) {
  ZelStream stream;
  zel_stream_memory(&stream, source.data(), source.size(), name);
  ParseRun run{&stream, nullptr};
  last_error().clear();
  int status = zel_run_protected(
      L, [](ZelState* s, void* a) {
        auto* r = static_cast<ParseRun*>(a);
        r->proto = zel_parse_chunk(s, r->stream);
      },
      &run);
  *proto = status == ZEL_OK ? run.proto : nullptr;
  return status == ZEL_ERR_RUN ? ZEL_ERR_SYNTAX : status;
}

// A state with the test host's functions.
struct Host {
  ZelState* L;
  explicit Host(int stack_size = 0) : L(zel_open_state(stack_size)) {
    if (L) register_all(L);
    output().clear();
    last_error().clear();
  }
  ~Host() {
    if (L) zel_close_state(L);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  int run(const std::string& source, const char* name = "=test") {
    output().clear();
    last_error().clear();
    return zel_run_buffer(L, source.data(), source.size(), name);
  }
  // Compiles the function code of main's nested function i (or main itself when i < 0).
  std::vector<std::string> code_of(const std::string& source, int nested = -1) {
    ZelProto* f = nullptr;
    if (compile(L, source, "=code", &f) != ZEL_OK) return {"ERROR: " + last_error()};
    return code_lines(nested < 0 ? f : f->protos[nested]);
  }
};

}  // namespace zelhost
