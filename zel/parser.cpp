/*
 * Recursive-descent parser that reads tokens from a ZelLexState and emits bytecode straight into
 * the ZelProto of the function being compiled. Each function under compilation has a ZelFuncState,
 * linked through prev to the enclosing one, which tracks its stack level, active locals, upvalues
 * and pending break jumps. Expressions are parsed by precedence climbing in subexpr and described
 * by a ZelExpDesc. zel_prefix, zel_infix, zel_postfix, zel_to_stack and zel_store_var turn that
 * description into code. A nested function is bracketed by zel_open_function and
 * zel_close_function, and push_closure then emits MAKE_CLOSURE in the outer function. Locals are
 * declared first and brought into scope only after their initial values are pushed.
 */
#include "zel/parser.h"

#include <cstdio>

namespace {

// Priorities of the binary operators (left, right); unary operators read their
// operand with kUnaryPriority as the limit.
struct Priority {
  int left;
  int right;
};
// Indexed by the ZEL_BINOP_* value that binary_op returns, so the rows must follow that enum's
// order. A right priority lower than the left one makes the operator right-associative: in a^b^c
// the inner call runs with limit 8, and the second ^ (left 9) is taken there. In a+b+c the second
// + (left 5) is not above limit 5, so it returns to the outer loop.
constexpr Priority kPriority[] = {
    {5, 5}, {5, 5}, {6, 6}, {6, 6}, {9, 8},          // + - * / ^ (right-associative)
    {4, 3},                                          // .. (right-associative)
    {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2},  // ~= == < <= > >=
    {1, 1}, {1, 1},                                  // and or
};
static_assert(std::size(kPriority) == ZEL_BINOP_NONE);
// With limit 7, -x^2 parses as -(x^2) because ^ has left priority 9, while -x*y parses as (-x)*y
// because * has only 6.
constexpr int kUnaryPriority = 7;

// Guards one recursive syntax level (native stack). Every recursion of the
// parser passes through an expression or a statement, which hold the guard.
struct NestingGuard {
  ZelLexState* lex;
  // The check runs after the increment, so the depth includes this level. The destructor undoes
  // the increment, and copying is deleted so it is undone exactly once.
  explicit NestingGuard(ZelLexState* l) : lex(l) {
    zel_check_limit(lex, ++lex->nesting, ZEL_MAX_NESTING, "nested syntax levels");
  }
  ~NestingGuard() { lex->nesting--; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

void next(ZelLexState* lex) { zel_next_token(lex); }

// The token's text is clipped to 20 characters so the message fits the 64-byte buffer.
[[noreturn]] void error_expected(ZelLexState* lex, int token) {
  char text[ZEL_TOKEN_TEXT_SIZE];
  zel_token_text(token, text);
  char message[64];
  std::snprintf(message, sizeof message, "`%.20s' expected", text);
  zel_syntax_error(lex, message);
}

void check(ZelLexState* lex, int token) {
  if (lex->token != token) error_expected(lex, token);
  next(lex);
}

void check_condition(ZelLexState* lex, bool condition, const char* message) {
  if (!condition) zel_syntax_error(lex, message);
}

bool optional(ZelLexState* lex, int token) {
  if (lex->token != token) return false;
  next(lex);
  return true;
}

// When the opening token is on the current line, the short message is enough. Otherwise the
// message also names the opening token and its line.
void check_match(ZelLexState* lex, int what, int who, int where) {
  if (lex->token == what) {
    next(lex);
    return;
  }
  if (where == lex->line_number) error_expected(lex, what);
  char what_text[ZEL_TOKEN_TEXT_SIZE];
  char who_text[ZEL_TOKEN_TEXT_SIZE];
  zel_token_text(what, what_text);
  zel_token_text(who, who_text);
  char message[100];
  std::snprintf(message, sizeof message, "`%.20s' expected (to close `%.20s' at line %d)", what_text, who_text,
                where);
  zel_syntax_error(lex, message);
}

// The string is read before next() so the following token does not overwrite it.
ZelString* check_name(ZelLexState* lex) {
  if (lex->token != ZEL_TK_NAME) zel_syntax_error(lex, "<name> expected");
  ZelString* s = lex->token_info.string;
  next(lex);
  return s;
}

void code_string(ZelLexState* lex, ZelString* s) {
  zel_code1(lex->fs, ZEL_OP_PUSH_STRING_CONST, zel_string_constant(lex->fs, s));
}

int check_name_constant(ZelLexState* lex) { return zel_string_constant(lex->fs, check_name(lex)); }

// The value is now on the stack with no pending true or false jumps.
void set_value(ZelExpDesc* e) {
  e->kind = ZEL_EXP_VALUE;
  e->u.lists.true_list = e->u.lists.false_list = ZEL_NO_JUMP;
}

// --- Variables -----------------------------------------------------------------

int register_local(ZelLexState* lex, ZelString* name) {
  ZelFuncState* fs = lex->fs;
  ZelProto* f = fs->proto;
  // Every local ever declared gets a record here for debug info. start_pc and end_pc stay 0 until
  // activate_locals and remove_locals set them.
  f->locals = zel_grow(lex->state, f->locals, f->local_count, 1, "", ZEL_MAX_INT);
  f->locals[f->local_count].name = name;
  f->locals[f->local_count].start_pc = 0;
  f->locals[f->local_count].end_pc = 0;
  return f->local_count++;
}

// Declares local n of the statement (not yet in scope).
void new_local(ZelLexState* lex, ZelString* name, int n) {
  ZelFuncState* fs = lex->fs;
  // n is the local's position among the ones this statement declares. It is stored past the active
  // ones in fs->active and is not visible to find_local until activated.
  zel_check_limit(lex, fs->active_locals + n + 1, ZEL_MAX_LOCALS, "local variables");
  fs->active[fs->active_locals + n] = register_local(lex, name);
}

void new_local_fixed(ZelLexState* lex, const char* name, int n) {
  new_local(lex, zel_string_new_fixed(lex->state, name), n);
}

// Brings the n locals declared last into scope.
void activate_locals(ZelLexState* lex, int n) {
  // start_pc is the current pc, so code already emitted for the initial values lies outside the
  // scope. In local x = x, the right-hand x still resolves to the outer or global x.
  ZelFuncState* fs = lex->fs;
  while (n--) fs->proto->locals[fs->active[fs->active_locals++]].start_pc = fs->pc;
}

// Locals leave scope in reverse order of activation, each getting the current pc as end_pc.
void remove_locals(ZelLexState* lex, int n) {
  ZelFuncState* fs = lex->fs;
  while (n--) fs->proto->locals[fs->active[--fs->active_locals]].end_pc = fs->pc;
}

// Searches from the newest active local down, so a later declaration shadows an earlier one of the
// same name. The result is the position in fs->active, and -1 means not found.
int find_local(ZelFuncState* fs, ZelString* name) {
  for (int i = fs->active_locals - 1; i >= 0; i--)
    if (fs->proto->locals[fs->active[i]].name == name) return i;
  return -1;
}

// Resolves name in fs: a local of fs or a global (a string constant of fs).
// names_outer_error: the message for a local of a function further out.
void single_var(ZelLexState* lex, ZelFuncState* fs, ZelString* name, ZelExpDesc* var,
                const char* names_outer_error) {
  int i = find_local(fs, name);
  if (i >= 0) {
    var->kind = ZEL_EXP_LOCAL;
    var->u.var_index = i;
    return;
  }
  // A local of any enclosing function is a compile error here. It can only be reached as an
  // upvalue through the % syntax.
  for (ZelFuncState* level = fs->prev; level != nullptr; level = level->prev)
    if (find_local(level, name) >= 0) zel_syntax_error(lex, names_outer_error);
  var->kind = ZEL_EXP_GLOBAL;
  var->u.var_index = zel_string_constant(fs, name);
}

// Identical upvalues (same kind and index in the outer function) share one entry. Each new entry
// is a copy of the descriptor, which push_closure evaluates later in the outer function.
int index_upvalue(ZelLexState* lex, const ZelExpDesc* v) {
  ZelFuncState* fs = lex->fs;
  for (int i = 0; i < fs->upvalue_count; i++)
    if (fs->upvalues[i].kind == v->kind && fs->upvalues[i].u.var_index == v->u.var_index) return i;
  zel_check_limit(lex, fs->upvalue_count + 1, ZEL_MAX_UPVALUES, "upvalues");
  fs->upvalues[fs->upvalue_count] = *v;
  return fs->upvalue_count++;
}

void push_upvalue(ZelLexState* lex, ZelString* name) {
  ZelFuncState* fs = lex->fs;
  if (fs->prev == nullptr) zel_syntax_error(lex, "cannot access upvalue in main");
  ZelExpDesc v;
  // The name is resolved in the outer function only. A local of a function two or more levels out
  // triggers the given error, and anything else becomes a global.
  single_var(lex, fs->prev, name, &v, "upvalue must be global or local to immediately outer scope");
  zel_code1(fs, ZEL_OP_PUSH_UPVALUE_AT, index_upvalue(lex, &v));
}

// --- Expressions ---------------------------------------------------------------

void expr(ZelLexState* lex, ZelExpDesc* v);
void body(ZelLexState* lex, bool needs_self, int line);
void constructor(ZelLexState* lex);
void chunk(ZelLexState* lex);

void exp1(ZelLexState* lex) {
  ZelExpDesc v;
  expr(lex, &v);
  zel_to_stack(lex, &v, true);
}

// Pushes the expressions; the last keeps all its values. Returns their count.
int explist1(ZelLexState* lex) {
  // Each expression except the last is forced to a single stack value. The last one may remain an
  // open call so the caller can fix its result count, for example through adjust_assign.
  int n = 1;
  ZelExpDesc v;
  expr(lex, &v);
  while (lex->token == ',') {
    zel_to_stack(lex, &v, true);
    next(lex);
    expr(lex, &v);
    n++;
  }
  zel_to_stack(lex, &v, false);
  return n;
}

void funcargs(ZelLexState* lex, int self) {
  ZelFuncState* fs = lex->fs;
  // The function sits one slot below the current top, or two when METHOD_LOOKUP has pushed self
  // above it. Example: an object in slot 3 at level 4 becomes function 3 and self 4 at level 5,
  // and 5-1-1 gives 3.
  int slot = fs->stack_level - self - 1;  // where the function is
  switch (lex->token) {
    case '(': {
      int line = lex->line_number;
      next(lex);
      if (lex->token != ')') explist1(lex);
      check_match(lex, ')', '(', line);
      break;
    }
    case '{':
      constructor(lex);
      break;
    case ZEL_TK_STRING:
      code_string(lex, lex->token_info.string);
      next(lex);
      break;
    default:
      zel_syntax_error(lex, "function arguments expected");
  }
  // The level is reset before emitting the call because the call's listed stack effect is 0.
  // CALL_AT is emitted with ZEL_MULT_RET, and the result count stays open until
  // zel_set_call_returns rewrites B.
  fs->stack_level = static_cast<short>(slot);  // the call removes function and arguments
  zel_code(fs, ZEL_OP_CALL_AT, slot, ZEL_MULT_RET);
}

void primary_tail(ZelLexState* lex, ZelExpDesc* v) {
  ZelFuncState* fs = lex->fs;
  for (;;) {
    switch (lex->token) {
      case '.':
        next(lex);
        // An indexed expression keeps its table and key on the stack unevaluated. Whether the
        // index is then loaded or stored is decided later by zel_to_stack or by assignment.
        zel_to_stack(lex, v, true);
        code_string(lex, check_name(lex));
        v->kind = ZEL_EXP_INDEXED;
        break;
      case '[': {
        next(lex);
        zel_to_stack(lex, v, true);
        v->kind = ZEL_EXP_INDEXED;
        exp1(lex);
        check(lex, ']');
        break;
      }
      case ':': {
        next(lex);
        // The method name's constant is taken before the object is pushed. METHOD_LOOKUP then
        // replaces the object with the method and the object, and funcargs is told that self is
        // present.
        int name = check_name_constant(lex);
        zel_to_stack(lex, v, true);
        zel_code1(fs, ZEL_OP_METHOD_LOOKUP, name);
        funcargs(lex, 1);
        set_value(v);
        break;
      }
      case '(':
      case ZEL_TK_STRING:
      case '{':
        zel_to_stack(lex, v, true);
        funcargs(lex, 0);
        set_value(v);
        break;
      default:
        return;
    }
  }
}

void primary(ZelLexState* lex, ZelExpDesc* v) {
  if (optional(lex, '%')) {
    push_upvalue(lex, check_name(lex));
    set_value(v);
  } else {
    single_var(lex, lex->fs, check_name(lex), v, "cannot access a variable in outer scope");
  }
  primary_tail(lex, v);
}

void simple_expr(ZelLexState* lex, ZelExpDesc* v) {
  ZelFuncState* fs = lex->fs;
  switch (lex->token) {
    case ZEL_TK_NUMBER:
      zel_code_number(fs, lex->token_info.number);
      next(lex);
      break;
    case ZEL_TK_STRING:
      code_string(lex, lex->token_info.string);
      next(lex);
      break;
    case ZEL_TK_NIL:
      // A negative adjustment pushes nils, here exactly one.
      zel_adjust_stack(fs, -1);
      next(lex);
      break;
    case '{':
      constructor(lex);
      break;
    case ZEL_TK_FUNCTION: {
      int line = lex->line_number;
      next(lex);
      body(lex, false, line);
      break;
    }
    case '(':
      next(lex);
      // The inner expression's descriptor is kept as is, and no call or index suffix is read after
      // the closing parenthesis.
      expr(lex, v);
      check(lex, ')');
      return;
    case ZEL_TK_NAME:
    case '%':
      primary(lex, v);
      return;
    default:
      zel_syntax_error(lex, "<expression> expected");
  }
  set_value(v);
}

int unary_op(int token) {
  switch (token) {
    case '-': return ZEL_UNOP_MINUS;
    case ZEL_TK_NOT: return ZEL_UNOP_NOT;
    default: return ZEL_UNOP_NONE;
  }
}

int binary_op(int token) {
  switch (token) {
    case '+': return ZEL_BINOP_ADD;
    case '-': return ZEL_BINOP_SUB;
    case '*': return ZEL_BINOP_MUL;
    case '/': return ZEL_BINOP_DIV;
    case '^': return ZEL_BINOP_POW;
    case ZEL_TK_CONCAT: return ZEL_BINOP_CONCAT;
    case ZEL_TK_NE: return ZEL_BINOP_NE;
    case ZEL_TK_EQ: return ZEL_BINOP_EQ;
    case '<': return ZEL_BINOP_LT;
    case ZEL_TK_LE: return ZEL_BINOP_LE;
    case '>': return ZEL_BINOP_GT;
    case ZEL_TK_GE: return ZEL_BINOP_GE;
    case ZEL_TK_AND: return ZEL_BINOP_AND;
    case ZEL_TK_OR: return ZEL_BINOP_OR;
    default: return ZEL_BINOP_NONE;
  }
}

// Reads an expression whose binary operators bind tighter than limit; returns
// the first operator left untreated.
int subexpr(ZelLexState* lex, ZelExpDesc* v, int limit) {
  // Every nested expression passes through here, so the guard bounds native recursion depth.
  NestingGuard guard(lex);
  int uop = unary_op(lex->token);
  if (uop != ZEL_UNOP_NONE) {
    next(lex);
    subexpr(lex, v, kUnaryPriority);
    zel_prefix(lex, uop, v);
  } else {
    simple_expr(lex, v);
  }
  int op = binary_op(lex->token);
  // Loops while the next operator binds tighter than the limit. zel_infix runs before the right
  // operand is parsed, so code for the left side (such as short-circuit jumps) comes first.
  while (op != ZEL_BINOP_NONE && kPriority[op].left > limit) {
    next(lex);
    zel_infix(lex, op, v);
    ZelExpDesc v2;
    // The inner call returns the first operator it did not take, and this loop tests it against
    // its own limit.
    int next_op = subexpr(lex, &v2, kPriority[op].right);
    zel_postfix(lex, op, v, &v2);
    op = next_op;
  }
  return op;
}

void expr(ZelLexState* lex, ZelExpDesc* v) { subexpr(lex, v, -1); }

// --- Table constructors --------------------------------------------------------

struct ConstructorPart {
  int count;
  // Two parts of a constructor must differ in kind. An empty part takes the token that ended it,
  // so { ; } is accepted while two lists or two records are not.
  int kind;  // 0 list, 1 record, or the token that ended an empty part
};

void record_field(ZelLexState* lex) {
  switch (lex->token) {
    case ZEL_TK_NAME:
      code_string(lex, check_name(lex));
      break;
    case '[':
      next(lex);
      exp1(lex);
      check(lex, ']');
      break;
    default:
      zel_syntax_error(lex, "<name> or `[' expected");
  }
  check(lex, '=');
  exp1(lex);
}

int record_fields(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int n = 1;
  record_field(lex);
  while (lex->token == ',') {
    next(lex);
    if (lex->token == ';' || lex->token == '}') break;
    record_field(lex);
    n++;
    zel_check_limit(lex, n, ZEL_MAX_U, "elements in a table constructor");
    // Each field pushed a key and a value, and a full group of 31 pairs is stored. A trailing
    // comma before ';' or '}' is allowed.
    if (n % ZEL_RECORD_GROUP == 0) zel_code1(fs, ZEL_OP_STORE_RECORD_ITEMS, ZEL_RECORD_GROUP);
  }
  // Stores the remaining pairs. When n is an exact multiple of 31, this emits a store of 0 pairs.
  zel_code1(fs, ZEL_OP_STORE_RECORD_ITEMS, n % ZEL_RECORD_GROUP);
  return n;
}

int list_fields(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int n = 1;
  exp1(lex);
  while (lex->token == ',') {
    next(lex);
    if (lex->token == ';' || lex->token == '}') break;
    exp1(lex);
    n++;
    zel_check_limit(lex, n / ZEL_LIST_GROUP, ZEL_MAX_A, "`item groups' in a list initializer");
    // A is the zero-based group number and B the item count. Example: with 70 items, the 62nd
    // triggers A=0 B=62, and the final store below is A=1 B=8.
    if (n % ZEL_LIST_GROUP == 0) zel_code(fs, ZEL_OP_STORE_LIST_ITEMS, n / ZEL_LIST_GROUP - 1, ZEL_LIST_GROUP);
  }
  // Stores what is left after the last full group, possibly 0 items.
  zel_code(fs, ZEL_OP_STORE_LIST_ITEMS, n / ZEL_LIST_GROUP, n % ZEL_LIST_GROUP);
  return n;
}

void constructor_part(ZelLexState* lex, ConstructorPart* part) {
  switch (lex->token) {
    case ';':
    case '}':
      part->count = 0;
      part->kind = lex->token;
      return;
    case ZEL_TK_NAME:
      // A name followed by '=' starts a record part. Any other name starts a list item expression.
      zel_lookahead(lex);
      if (lex->lookahead != '=') break;
      [[fallthrough]];
    case '[':
      part->count = record_fields(lex);
      part->kind = 1;
      return;
    default:
      break;
  }
  part->count = list_fields(lex);
  part->kind = 0;
}

void constructor(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int line = lex->line_number;
  // NEW_TABLE is emitted with U 0 and patched below with the total element count of both parts.
  int pc = zel_code1(fs, ZEL_OP_NEW_TABLE, 0);
  check(lex, '{');
  ConstructorPart part;
  constructor_part(lex, &part);
  long long count = part.count;
  if (optional(lex, ';')) {
    ConstructorPart other;
    constructor_part(lex, &other);
    check_condition(lex, part.kind != other.kind, "invalid constructor syntax");
    count += other.count;
  }
  check_match(lex, '}', '{', line);
  // A total above ZEL_MAX_U is passed as ZEL_MAX_U + 1 so the limit check reports it instead of
  // losing it in the cast.
  zel_check_limit(lex, count > ZEL_MAX_U ? ZEL_MAX_U + 1 : static_cast<int>(count), ZEL_MAX_U,
                  "elements in a table constructor");
  fs->proto->code[pc] = zel_set_u(fs->proto->code[pc], static_cast<int>(count));
}

// --- Functions -----------------------------------------------------------------

void push_closure(ZelLexState* lex, ZelFuncState* func) {
  // lex->fs is the outer function again at this point. Each upvalue descriptor, a local or a
  // global of this function, is pushed as a value here.
  ZelFuncState* fs = lex->fs;
  ZelProto* f = fs->proto;
  for (int i = 0; i < func->upvalue_count; i++) {
    ZelExpDesc v = func->upvalues[i];
    zel_to_stack(lex, &v, true);
  }
  zel_check_room(fs, f->proto_count, 1, ZEL_MAX_A, "constant table overflow");
  f->protos = zel_grow(lex->state, f->protos, f->proto_count, 1, "constant table overflow", ZEL_MAX_A);
  f->protos[f->proto_count++] = func->proto;
  // A selects the nested prototype. MAKE_CLOSURE pops B upvalue values and pushes one closure.
  zel_code(fs, ZEL_OP_MAKE_CLOSURE, f->proto_count - 1, func->upvalue_count);
}

void parameters(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int count = 0;
  bool dots = false;
  if (lex->token != ')') {
    do {
      switch (lex->token) {
        case ZEL_TK_DOTS:
          next(lex);
          dots = true;
          break;
        case ZEL_TK_NAME:
          new_local(lex, check_name(lex), count++);
          break;
        default:
          zel_syntax_error(lex, "<name> or `...' expected");
      }
    } while (!dots && optional(lex, ','));
  }
  activate_locals(lex, count);
  zel_check_limit(lex, fs->active_locals, ZEL_MAX_PARAMS, "parameters");
  // param_count counts the locals active at this point, which include self for methods, but not
  // the "arg" local added for varargs.
  fs->proto->param_count = fs->active_locals;  // "self" may be there already
  fs->proto->is_vararg = dots ? 1 : 0;
  // "..." must come last because the loop stops right after it. The extra arguments are reached
  // through the local named arg.
  if (dots) {
    new_local_fixed(lex, "arg", 0);
    activate_locals(lex, 1);
  }
  // Counts the parameter slots as already on the stack when the function starts.
  zel_stack_delta(fs, fs->active_locals);
}

void body(ZelLexState* lex, bool needs_self, int line) {
  ZelFuncState new_fs;
  // The new state is opened before the parameters are read, so self and the parameters become
  // locals of the new function.
  zel_open_function(lex, &new_fs);
  new_fs.proto->line_defined = line;
  check(lex, '(');
  if (needs_self) {
    new_local_fixed(lex, "self", 0);
    activate_locals(lex, 1);
  }
  parameters(lex);
  check(lex, ')');
  chunk(lex);
  check_match(lex, ZEL_TK_END, ZEL_TK_FUNCTION, line);
  zel_close_function(lex);
  // Runs after close, so the closure code goes into the outer function.
  push_closure(lex, &new_fs);
}

// --- Statements ----------------------------------------------------------------

bool block_follow(int token) {
  switch (token) {
    case ZEL_TK_ELSE:
    case ZEL_TK_ELSEIF:
    case ZEL_TK_END:
    case ZEL_TK_UNTIL:
    case ZEL_TK_EOS: return true;
    default: return false;
  }
}

void block(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int active = fs->active_locals;
  chunk(lex);
  // Pops the slots of locals declared inside the block and then ends their scope.
  zel_adjust_stack(fs, fs->active_locals - active);
  remove_locals(lex, fs->active_locals - active);
}

void enter_break(ZelFuncState* fs, ZelBreakLabel* label) {
  // The stack level at loop entry, which break pops back to. For a for loop, this is below the
  // control values, so a break also drops them.
  label->stack_level = fs->stack_level;
  label->break_list = ZEL_NO_JUMP;
  label->previous = fs->breaks;
  fs->breaks = label;
}

void leave_break(ZelFuncState* fs, ZelBreakLabel* label) {
  fs->breaks = label->previous;
  zel_patch_list(fs, label->break_list, zel_get_label(fs));
}

// Makes the values of an expression list match nvars targets.
void adjust_assign(ZelLexState* lex, int nvars, int nexps) {
  ZelFuncState* fs = lex->fs;
  int diff = nexps - nvars;
  // An open call at the end produces the missing values itself. local a,b,c = f() gives diff -2,
  // then -3, so f returns 3. a = 1, 2, f() gives diff 2, then 1, so f returns 0 and one surplus
  // value (2) is popped.
  if (nexps > 0 && zel_last_is_open_call(fs)) {
    diff--;  // the call itself is not a value yet
    if (diff <= 0) {
      zel_set_call_returns(fs, -diff);
      diff = 0;
    } else {
      zel_set_call_returns(fs, 0);
    }
  }
  zel_adjust_stack(fs, diff);
}

// Targets after the first, then "=" and the values; stores from the last
// target to the first. Returns how many tables and keys are left below.
int assignment(ZelLexState* lex, ZelExpDesc* v, int nvars) {
  // Recursion parses every target before any value is pushed. Stores then happen while unwinding,
  // from the last target back to the first.
  int left = 0;
  zel_check_limit(lex, nvars, ZEL_MAX_ASSIGN_TARGETS, "variables in a multiple assignment");
  if (lex->token == ',') {
    next(lex);
    ZelExpDesc nv;
    primary(lex, &nv);
    // A call result or an upvalue is not assignable.
    check_condition(lex, nv.kind != ZEL_EXP_VALUE, "syntax error");
    left = assignment(lex, &nv, nvars + 1);
  } else {
    check(lex, '=');
    int nexps = explist1(lex);
    adjust_assign(lex, nvars, nexps);
  }
  // STORE_INDEXED pops only the value. A is how far down the target's table lies. Example for a.x,
  // c.y = 1, 2 with stack ta,ka,tc,kc,1,2: c.y uses A=0+2+2=4 (tc), then a.x uses A=2+1+2=5 (ta),
  // and the 4 leftover slots are returned.
  if (v->kind != ZEL_EXP_INDEXED) {
    zel_store_var(lex, v);
  } else {
    // Tables and keys of the targets after this one still lie between it and the value.
    zel_code(lex->fs, ZEL_OP_STORE_INDEXED, left + nvars + 2, 1);
    left += 2;
  }
  return left;
}

void expression_statement(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  ZelExpDesc v;
  primary(lex, &v);
  // A plain value is acceptable as a statement only when it is a call, and its results are
  // discarded by setting their count to 0.
  if (v.kind == ZEL_EXP_VALUE) {
    check_condition(lex, zel_last_is_open_call(fs), "syntax error");  // an upvalue alone
    zel_set_call_returns(fs, 0);
  } else {
    int left = assignment(lex, &v, 1);
    zel_adjust_stack(fs, left);
  }
}

void condition(ZelLexState* lex, ZelExpDesc* v) {
  expr(lex, v);
  // Afterwards, false_list holds the jumps taken when the condition fails. The loop and if code
  // patch them to the exit or to the next branch.
  zel_go_if_true(lex->fs, v, false);
}

void while_statement(ZelLexState* lex, int line) {
  ZelFuncState* fs = lex->fs;
  // The test is placed at the top. The body ends with a jump back to it, and the failing test
  // exits past that jump.
  int while_init = zel_get_label(fs);
  ZelBreakLabel label;
  enter_break(fs, &label);
  next(lex);
  ZelExpDesc v;
  condition(lex, &v);
  check(lex, ZEL_TK_DO);
  block(lex);
  zel_patch_list(fs, zel_jump(fs), while_init);
  zel_patch_list(fs, v.u.lists.false_list, zel_get_label(fs));
  check_match(lex, ZEL_TK_END, ZEL_TK_WHILE, line);
  leave_break(fs, &label);
}

void repeat_statement(ZelLexState* lex, int line) {
  ZelFuncState* fs = lex->fs;
  int repeat_init = zel_get_label(fs);
  ZelBreakLabel label;
  enter_break(fs, &label);
  next(lex);
  block(lex);
  check_match(lex, ZEL_TK_UNTIL, ZEL_TK_REPEAT, line);
  ZelExpDesc v;
  // The body's locals were removed when block returned, so the until condition cannot see them. A
  // failing condition jumps back to the start.
  condition(lex, &v);
  zel_patch_list(fs, v.u.lists.false_list, repeat_init);
  leave_break(fs, &label);
}

void for_body(ZelLexState* lex, int nvars, int enter_op, int step_op) {
  ZelFuncState* fs = lex->fs;
  // The enter instruction starts with no target and is later patched to jump past the loop. On
  // that taken path, the numeric loop pops its three control values and the table loop pops its
  // table.
  int enter = zel_code1(fs, enter_op, ZEL_NO_JUMP);
  int body_start = zel_get_label(fs);
  check(lex, ZEL_TK_DO);
  activate_locals(lex, nvars);
  block(lex);
  // The step instruction jumps back to the body start while the loop continues. Otherwise it pops
  // the three control slots and falls through.
  zel_patch_list(fs, zel_code1(fs, step_op, ZEL_NO_JUMP), body_start);
  // The loop variables become active only after the enter instruction, so their scope starts at
  // the body.
  zel_patch_list(fs, enter, zel_get_label(fs));
  remove_locals(lex, nvars);
}

void numeric_for(ZelLexState* lex, ZelString* name) {
  check(lex, '=');
  exp1(lex);
  check(lex, ',');
  exp1(lex);
  // The start, limit and step are pushed in that order, with a step of 1 when none is given. These
  // three slots become the loop's locals.
  if (optional(lex, ','))
    exp1(lex);
  else
    zel_code1(lex->fs, ZEL_OP_PUSH_SMALL_INT, 1);
  new_local(lex, name, 0);
  new_local_fixed(lex, "(limit)", 1);
  new_local_fixed(lex, "(step)", 2);
  for_body(lex, 3, ZEL_OP_NUMERIC_LOOP_ENTER, ZEL_OP_NUMERIC_LOOP_STEP);
}

void table_for(ZelLexState* lex, ZelString* key_name) {
  check(lex, ',');
  ZelString* value_name = check_name(lex);
  // "in" is an ordinary name here.
  check_condition(lex, lex->token == ZEL_TK_NAME && lex->token_info.string == zel_string_new_text(lex->state, "in"),
                  "`in' expected");
  next(lex);
  exp1(lex);
  // The iterated table occupies slot 0, and TABLE_LOOP_ENTER pushes the key and the value into the
  // two slots above it.
  new_local_fixed(lex, "(table)", 0);
  new_local(lex, key_name, 1);
  new_local(lex, value_name, 2);
  for_body(lex, 3, ZEL_OP_TABLE_LOOP_ENTER, ZEL_OP_TABLE_LOOP_STEP);
}

void for_statement(ZelLexState* lex, int line) {
  ZelFuncState* fs = lex->fs;
  ZelBreakLabel label;
  // The label is entered before the loop's values are pushed (see enter_break).
  enter_break(fs, &label);
  next(lex);
  ZelString* name = check_name(lex);
  switch (lex->token) {
    case '=': numeric_for(lex, name); break;
    case ',': table_for(lex, name); break;
    default: zel_syntax_error(lex, "`=' or `,' expected");
  }
  check_match(lex, ZEL_TK_END, ZEL_TK_FOR, line);
  leave_break(fs, &label);
}

void test_then_block(ZelLexState* lex, ZelExpDesc* v) {
  next(lex);  // IF or ELSEIF
  condition(lex, v);
  check(lex, ZEL_TK_THEN);
  block(lex);
}

void if_statement(ZelLexState* lex, int line) {
  ZelFuncState* fs = lex->fs;
  ZelExpDesc v;
  // Collects the jumps from the end of each taken branch to the end of the whole statement.
  int escape_list = ZEL_NO_JUMP;
  test_then_block(lex, &v);
  while (lex->token == ZEL_TK_ELSEIF) {
    // Ends the previous branch with a jump over the rest, then sends its failing test to the next
    // condition.
    zel_concat_jumps(fs, &escape_list, zel_jump(fs));
    zel_patch_list(fs, v.u.lists.false_list, zel_get_label(fs));
    test_then_block(lex, &v);
  }
  if (lex->token == ZEL_TK_ELSE) {
    zel_concat_jumps(fs, &escape_list, zel_jump(fs));
    zel_patch_list(fs, v.u.lists.false_list, zel_get_label(fs));
    next(lex);
    block(lex);
  } else {
    // With no else, a failing last test goes straight to the end.
    zel_concat_jumps(fs, &escape_list, v.u.lists.false_list);
  }
  zel_patch_list(fs, escape_list, zel_get_label(fs));
  check_match(lex, ZEL_TK_END, ZEL_TK_IF, line);
}

void local_statement(ZelLexState* lex) {
  int nvars = 0;
  do {
    next(lex);  // LOCAL or ','
    new_local(lex, check_name(lex), nvars++);
  } while (lex->token == ',');
  // With no '=', nexps is 0, so adjust_assign pushes one nil per declared name.
  int nexps = optional(lex, '=') ? explist1(lex) : 0;
  adjust_assign(lex, nvars, nexps);
  // Activation happens after the values are pushed, so each local takes the slot its value landed
  // in.
  activate_locals(lex, nvars);
}

bool function_name(ZelLexState* lex, ZelExpDesc* v) {
  bool needs_self = false;
  single_var(lex, lex->fs, check_name(lex), v, "cannot access a variable in outer scope");
  if (lex->token == ':' || lex->token == '.') {
    // Only one '.' or ':' step is read. A ':' makes body declare self as the first parameter.
    needs_self = lex->token == ':';
    next(lex);
    zel_to_stack(lex, v, true);
    code_string(lex, check_name(lex));
    v->kind = ZEL_EXP_INDEXED;
  }
  return needs_self;
}

void function_statement(ZelLexState* lex, int line) {
  next(lex);
  ZelExpDesc v;
  bool needs_self = function_name(lex, &v);
  body(lex, needs_self, line);
  zel_store_var(lex, &v);
}

void return_statement(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  next(lex);
  if (!block_follow(lex->token) && lex->token != ';') explist1(lex);
  // The results were pushed above the active locals, so U names the first result slot.
  zel_code1(fs, ZEL_OP_RETURN_FROM, fs->active_locals);
  // Return ends the block (statement returns true), and the level is set back to the locals for
  // the code that follows.
  fs->stack_level = fs->active_locals;
}

void break_statement(ZelLexState* lex) {
  ZelFuncState* fs = lex->fs;
  int level = fs->stack_level;
  ZelBreakLabel* label = fs->breaks;
  if (label == nullptr) zel_syntax_error(lex, "no loop to break");
  next(lex);
  // Pops everything above the loop's entry level. For example, two locals declared inside the loop
  // body are dropped before jumping.
  zel_adjust_stack(fs, level - label->stack_level);
  zel_concat_jumps(fs, &label->break_list, zel_jump(fs));
  // Never run: puts the level back for the compiler and the debug replay.
  zel_adjust_stack(fs, label->stack_level - level);
}

// Returns true for the statements that must end their block.
bool statement(ZelLexState* lex) {
  NestingGuard guard(lex);
  int line = lex->line_number;
  switch (lex->token) {
    case ZEL_TK_IF: if_statement(lex, line); return false;
    case ZEL_TK_WHILE: while_statement(lex, line); return false;
    case ZEL_TK_DO:
      next(lex);
      block(lex);
      check_match(lex, ZEL_TK_END, ZEL_TK_DO, line);
      return false;
    case ZEL_TK_FOR: for_statement(lex, line); return false;
    case ZEL_TK_REPEAT: repeat_statement(lex, line); return false;
    case ZEL_TK_FUNCTION: function_statement(lex, line); return false;
    case ZEL_TK_LOCAL: local_statement(lex); return false;
    case ZEL_TK_NAME:
    case '%': expression_statement(lex); return false;
    // Return and break must be the last statement of their block. chunk stops after either of
    // them.
    case ZEL_TK_RETURN: return_statement(lex); return true;
    case ZEL_TK_BREAK: break_statement(lex); return true;
    default: zel_syntax_error(lex, "<statement> expected");
  }
}

void chunk(ZelLexState* lex) {
  bool is_last = false;
  while (!is_last && !block_follow(lex->token)) {
    is_last = statement(lex);
    // A ';' may follow any statement, including the last one.
    optional(lex, ';');
  }
}

}  // namespace

void zel_open_function(ZelLexState* lex, ZelFuncState* fs) {
  ZelProto* f = zel_proto_new(lex->state);
  // The new state becomes lex->fs. It must be paired with zel_close_function, which restores prev.
  fs->prev = lex->fs;
  fs->lex = lex;
  fs->state = lex->state;
  lex->fs = fs;
  fs->stack_level = 0;
  fs->active_locals = 0;
  fs->upvalue_count = 0;
  fs->breaks = nullptr;
  fs->proto = f;
  f->source = lex->source;
  fs->pc = 0;
  fs->last_target = 0;
  fs->last_line = 0;
  fs->jumps_to_last_target = ZEL_NO_JUMP;
  f->max_stack = 0;
  f->param_count = 0;
  f->is_vararg = 0;
}

void zel_close_function(ZelLexState* lex) {
  ZelState* state = lex->state;
  ZelFuncState* fs = lex->fs;
  ZelProto* f = fs->proto;
  // CODE_END ends every function's code. Jumps still waiting for the next label are resolved to
  // this point.
  zel_code0(fs, ZEL_OP_CODE_END);
  zel_get_label(fs);  // patches the jumps still waiting
  // The arrays are shrunk to the counts that were actually used.
  f->code = static_cast<ZelInstruction*>(zel_realloc(state, f->code, sizeof(ZelInstruction) * fs->pc));
  f->numbers = static_cast<double*>(zel_realloc(state, f->numbers, sizeof(double) * f->number_count));
  f->strings = static_cast<ZelString**>(zel_realloc(state, f->strings, sizeof(ZelString*) * f->string_count));
  f->protos = static_cast<ZelProto**>(zel_realloc(state, f->protos, sizeof(ZelProto*) * f->proto_count));
  // Locals still active, such as the parameters and self, get the final pc as their end_pc.
  remove_locals(lex, fs->active_locals);
  f->locals = static_cast<ZelLocalVar*>(zel_realloc(state, f->locals, sizeof(ZelLocalVar) * f->local_count));
  // One extra int holds the end mark appended below.
  f->line_info =
      static_cast<int*>(zel_realloc(state, f->line_info, sizeof(int) * (f->line_info_size + 1)));
  f->line_info[f->line_info_size++] = ZEL_MAX_INT;  // end mark
  zel_proto_set_code_size(state, f, fs->pc);
  lex->fs = fs->prev;
}

ZelProto* zel_parse_chunk(ZelState* state, ZelStream* stream) {
  ZelLexState lex;
  ZelFuncState fs;
  // A stream without a name uses "?" as its source. The main function has no prev, so it cannot
  // take upvalues.
  zel_lex_init(state, &lex, stream, zel_string_new_text(state, stream->name ? stream->name : "?"));
  zel_open_function(&lex, &fs);
  next(&lex);
  chunk(&lex);
  // The whole stream must be consumed, and a leftover token such as an unmatched 'end' is a syntax
  // error.
  check_condition(&lex, lex.token == ZEL_TK_EOS, "<eof> expected");
  zel_close_function(&lex);
  return fs.proto;
}
