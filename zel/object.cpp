// Conversions shared by every part of the language: raw equality, text and
// number conversions, and the printable name of a chunk.
#include "zel/object.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const ZelValue zel_nil_object = {ZEL_TYPE_NIL, {0.0}};

int zel_raw_equal(const ZelValue* a, const ZelValue* b) {
  if (a->type != b->type) return 0;
  switch (a->type) {
    case ZEL_TYPE_NIL: return 1;
    case ZEL_TYPE_NUMBER: return a->u.number == b->u.number;
    case ZEL_TYPE_USERDATA:
    case ZEL_TYPE_STRING: return a->u.string == b->u.string;
    case ZEL_TYPE_TABLE: return a->u.table == b->u.table;
    case ZEL_TYPE_FUNCTION: return a->u.closure == b->u.closure;
    case ZEL_TYPE_MARK: return a->u.call_info == b->u.call_info;
    default: return 0;
  }
}

int zel_text_to_number(const char* text, double* out) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  // Only the decimal form: sign, digits, point, exponent. strtod alone would
  // also take "inf", "nan" and hexadecimal numbers.
  for (const char* q = p; *q && !std::isspace(static_cast<unsigned char>(*q)); q++) {
    if (!std::isdigit(static_cast<unsigned char>(*q)) && !std::strchr("+-.eE", *q)) return 0;
  }
  char* end = nullptr;
  double value = std::strtod(p, &end);
  if (end == p) return 0;
  while (std::isspace(static_cast<unsigned char>(*end))) end++;
  if (*end != '\0') return 0;
  *out = value;
  return 1;
}

int32_t zel_number_to_int_wrapped(double n) {
  if (!(n == n) || std::isinf(n)) return 0;
  double t = std::trunc(n);
  if (t >= -2147483648.0 && t <= 2147483647.0) return static_cast<int32_t>(t);
  // Out of range: wrap modulo 2^32, the way a 32-bit conversion would keep the low bits.
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

int zel_string_to_number(ZelValue* value) {
  if (value->type != ZEL_TYPE_STRING) return 1;
  double n;
  if (!zel_text_to_number(zel_string_text(value->u.string), &n)) return 2;
  value->type = ZEL_TYPE_NUMBER;
  value->u.number = n;
  return 0;
}

size_t zel_format_number(double n, char* out) {
  // Integers below 10^15 print the same digits under "%.16g"; to_chars is
  // several times faster than the formatted print.
  if (n == std::trunc(n) && std::fabs(n) < 1e15 && !(n == 0 && std::signbit(n))) {
    auto result = std::to_chars(out, out + 31, static_cast<long long>(n));
    *result.ptr = '\0';
    return static_cast<size_t>(result.ptr - out);
  }
  return static_cast<size_t>(std::snprintf(out, 32, "%.16g", n));
}

int zel_number_to_string(ZelState* state, ZelValue* value) {
  if (value->type != ZEL_TYPE_NUMBER) return 1;
  char text[32];
  size_t length = zel_format_number(value->u.number, text);
  value->u.string = zel_string_new(state, text, length);
  value->type = ZEL_TYPE_STRING;
  return 0;
}

void zel_chunk_id(char* out, const char* source, int out_size) {
  if (*source == '=') {
    std::snprintf(out, static_cast<size_t>(out_size), "%s", source + 1);
    return;
  }
  if (*source == '@') {
    const char* name = source + 1;
    int room = out_size - 13;
    int length = static_cast<int>(std::strlen(name));
    if (length > room)
      std::snprintf(out, static_cast<size_t>(out_size), "file `...%.99s'", name + length - room);
    else
      std::snprintf(out, static_cast<size_t>(out_size), "file `%.99s'", name);
    return;
  }
  int room = out_size - 17;
  int length = static_cast<int>(std::strcspn(source, "\n"));
  bool cut = source[length] != '\0';
  if (length > room) {
    length = room;
    cut = true;
  }
  if (cut)
    std::snprintf(out, static_cast<size_t>(out_size), "string \"%.*s...\"", length, source);
  else
    std::snprintf(out, static_cast<size_t>(out_size), "string \"%.99s\"", source);
}
