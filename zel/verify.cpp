#include "zel/verify.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "zel/codegen.h"
#include "zel/opcodes.h"
#include "zel/state.h"

namespace {

// Nested functions deeper than this cannot come from source (the parser's
// own nesting limit is lower); the verifier recurses once per level.
constexpr int kMaxDepth = ZEL_MAX_NESTING;

struct Checker {
  const ZelProto* f;
  char* why;
  std::size_t why_size;

  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    int used = std::snprintf(why, why_size, "function at line %d: ", f->line_defined);
    if (used >= 0 && static_cast<std::size_t>(used) < why_size)
      std::vsnprintf(why + used, why_size - static_cast<std::size_t>(used), format, args);
    va_end(args);
    return false;
  }
};

bool check_header(Checker& c) {
  const ZelProto* f = c.f;
  if (f->source == nullptr) return c.fail("no source name");
  if (f->line_defined < 0) return c.fail("negative line");
  if (f->param_count < 0 || f->param_count > ZEL_MAX_PARAMS) return c.fail("bad parameter count");
  if (f->is_vararg != 0 && f->is_vararg != 1) return c.fail("bad vararg flag");
  if (f->max_stack < 0 || f->max_stack > ZEL_MAX_STACK) return c.fail("bad stack size");
  if (f->param_count + f->is_vararg > f->max_stack) return c.fail("parameters exceed the stack size");
  if (f->code_size < 1 || f->code[f->code_size - 1] != zel_create_0(ZEL_OP_CODE_END)) return c.fail("bad code end");
  for (int i = 0; i < f->string_count; i++)
    if (f->strings[i] == nullptr) return c.fail("missing string constant %d", i);
  return true;
}

// Line information: pcs that never decrease and lie inside the code, each
// negative skip followed by a pc, the end mark last, and a total line count
// that fits an int.
bool check_lines(Checker& c) {
  const ZelProto* f = c.f;
  int n = f->line_info_size;
  if (n < 1 || f->line_info[n - 1] != ZEL_MAX_INT) return c.fail("bad line information");
  long long lines = 1;
  int last_pc = 0;
  for (int i = 0; i < n - 1; i++) {
    int entry = f->line_info[i];
    if (entry < 0) {
      if (entry == INT_MIN || i + 1 >= n - 1 || f->line_info[i + 1] < 0)
        return c.fail("bad line information");
      lines -= entry;
    } else {
      if (entry < last_pc || entry >= f->code_size) return c.fail("bad line information");
      last_pc = entry;
      lines++;
    }
    if (lines > ZEL_MAX_INT) return c.fail("bad line information");
  }
  return true;
}

// Local records: names present, ranges inside the code, and never more locals
// active at once than the function's stack holds (the debug interface reads
// local n from frame slot n - 1).
bool check_locals(Checker& c) {
  const ZelProto* f = c.f;
  std::vector<int> change(static_cast<std::size_t>(f->code_size) + 1, 0);
  for (int i = 0; i < f->local_count; i++) {
    const ZelLocalVar& v = f->locals[i];
    if (v.name == nullptr) return c.fail("missing local name");
    if (v.start_pc < 0 || v.start_pc > v.end_pc || v.end_pc > f->code_size) return c.fail("bad local range");
    change[static_cast<std::size_t>(v.start_pc)]++;
    change[static_cast<std::size_t>(v.end_pc)]--;
  }
  int active = 0;
  for (int pc = 0; pc <= f->code_size; pc++) {
    active += change[static_cast<std::size_t>(pc)];
    if (active > f->max_stack) return c.fail("too many active locals");
  }
  return true;
}

struct CodeFacts {
  long long stored_fields = 0;          // upper bound of any constructor's size
  std::vector<int> closure_upvalues;    // per nested function, fewest upvalues given
};

bool check_code(Checker& c, int upvalues, CodeFacts& facts) {
  const ZelProto* f = c.f;
  const ZelInstruction* code = f->code;
  int n = f->code_size;
  facts.closure_upvalues.assign(static_cast<std::size_t>(f->proto_count), -1);
  for (int pc = 0; pc < n; pc++) {
    ZelInstruction i = code[pc];
    if (zel_get_op(i) == ZEL_OP_STORE_LIST_ITEMS) facts.stored_fields += zel_get_b(i);
    if (zel_get_op(i) == ZEL_OP_STORE_RECORD_ITEMS) facts.stored_fields += zel_get_u(i);
  }

  // 1. Replay the levels the code generator kept, checking every operand.
  std::vector<int> level_at(static_cast<std::size_t>(n), 0);
  int level = f->param_count + f->is_vararg;
  int open_slot = 0;  // with an open level: the slot of the open call
  const int max = f->max_stack;
  for (int pc = 0; pc < n; pc++) {
    ZelInstruction i = code[pc];
    int op = zel_get_op(i);
    if (op >= ZEL_OP_COUNT) return c.fail("bad opcode %d at %d", op, pc);
    int u = zel_get_u(i), a = zel_get_a(i), b = zel_get_b(i);
    level_at[static_cast<std::size_t>(pc)] = level;
    if (level == ZEL_LEVEL_OPEN) {
      // The values from the call's slot upwards are of unknown number.
      // Only a call or a return may take the values of an open call.
      bool takes = (op == ZEL_OP_CALL_AT && a < open_slot) ||
                   (op == ZEL_OP_CALL_AND_RETURN && a < open_slot && b <= a) ||
                   (op == ZEL_OP_RETURN_FROM && u <= open_slot);
      if (!takes) return c.fail("open call not taken at %d", pc);
      level = zel_level_after(i, level);
      if (level == ZEL_LEVEL_OPEN)
        open_slot = a;
      else if ((op == ZEL_OP_CALL_AT && b > ZEL_MULT_RET) || level > max)
        return c.fail("bad call at %d", pc);
      continue;
    }
    // The operands; the stack effect itself is the opcode list's.
    bool ok = true;
    switch (op) {
      case ZEL_OP_CODE_END: ok = pc == n - 1; break;
      case ZEL_OP_RETURN_FROM: ok = u <= level; break;
      case ZEL_OP_CALL_AT: ok = a < level && b <= ZEL_MULT_RET; break;
      case ZEL_OP_CALL_AND_RETURN: ok = a < level && b <= a; break;
      case ZEL_OP_PUSH_NILS: ok = u >= 1 && u <= max; break;
      case ZEL_OP_DROP: ok = u >= 1; break;
      case ZEL_OP_PUSH_STRING_CONST:
      case ZEL_OP_PUSH_GLOBAL:
      case ZEL_OP_INDEX_BY_NAME:
      case ZEL_OP_METHOD_LOOKUP:
      case ZEL_OP_STORE_GLOBAL: ok = u < f->string_count; break;
      case ZEL_OP_PUSH_NUMBER_CONST:
      case ZEL_OP_PUSH_NEGATED_CONST: ok = u < f->number_count; break;
      case ZEL_OP_PUSH_UPVALUE_AT: ok = u < upvalues; break;
      case ZEL_OP_PUSH_LOCAL:
      case ZEL_OP_INDEX_BY_LOCAL: ok = u < level; break;
      case ZEL_OP_NEW_TABLE: ok = u <= facts.stored_fields; break;
      case ZEL_OP_STORE_LOCAL: ok = u < level - 1; break;
      case ZEL_OP_STORE_INDEXED: ok = a >= 3 && a <= level && b >= 1; break;
      // Constructors store below the table, which stays.
      case ZEL_OP_STORE_LIST_ITEMS: ok = b >= 1 && b <= ZEL_LIST_GROUP && b < level; break;
      case ZEL_OP_STORE_RECORD_ITEMS: ok = u >= 1 && u <= ZEL_RECORD_GROUP && 2 * u < level; break;
      case ZEL_OP_JOIN: ok = u >= 2; break;
      case ZEL_OP_PUSH_NIL_SKIP: ok = level + 1 <= max; break;
      // Loops enter over their control values.
      case ZEL_OP_NUMERIC_LOOP_ENTER: ok = level >= 3; break;
      case ZEL_OP_TABLE_LOOP_ENTER: ok = level >= 1; break;
      case ZEL_OP_MAKE_CLOSURE:
        ok = a < f->proto_count && b <= ZEL_MAX_UPVALUES;
        if (ok) {
          int& given = facts.closure_upvalues[static_cast<std::size_t>(a)];
          if (given < 0 || b < given) given = b;
        }
        break;
      default: break;
    }
    ok = ok && zel_stack_effect(i).popped <= level;
    if (ok) {
      level = zel_level_after(i, level);
      if (level == ZEL_LEVEL_OPEN) open_slot = a;
    }
    if (!ok) return c.fail("bad operand of %s at %d", zel_op_properties[op].name, pc);
    if (level != ZEL_LEVEL_OPEN && (level < 0 || level > max)) return c.fail("stack out of range at %d", pc);
  }

  // 2. Every taken path must arrive with the level the code generator had there.
  for (int pc = 0; pc < n; pc++) {
    int target = 0, taken = 0;
    int before = level_at[static_cast<std::size_t>(pc)];
    if (before == ZEL_LEVEL_OPEN || !zel_taken_path(code[pc], pc, before, &target, &taken)) continue;
    if (target < 0 || target >= n) return c.fail("jump out of the code at %d", pc);
    if (level_at[static_cast<std::size_t>(target)] != taken) return c.fail("jump with a different level at %d", pc);
  }
  return true;
}

bool verify(const ZelProto* f, int upvalues, char* why, std::size_t why_size, int depth) {
  Checker c{f, why, why_size};
  if (depth > kMaxDepth) return c.fail("functions nested too deeply");
  CodeFacts facts;
  if (!check_header(c) || !check_lines(c) || !check_locals(c) || !check_code(c, upvalues, facts)) return false;
  for (int i = 0; i < f->proto_count; i++) {
    if (f->protos[i] == nullptr) return c.fail("missing nested function");
    int given = facts.closure_upvalues[static_cast<std::size_t>(i)];
    if (!verify(f->protos[i], given < 0 ? 0 : given, why, why_size, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool zel_verify_function(const ZelProto* f, int upvalues, char* why, std::size_t why_size) {
  return verify(f, upvalues, why, why_size, 0);
}
