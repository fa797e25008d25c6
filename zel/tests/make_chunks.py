#!/usr/bin/env python3
"""Builds precompiled Zel chunks from the chunk layout, independently of the
C++ loader: a small assembler for functions, written in either byte order.

Usage: make_chunks.py OUTDIR
Writes good_le.zelc / good_be.zelc (the same functions as SOURCE compiled
under the name "@add.zel") and one fixture per loader error."""
import os
import struct
import sys
from pathlib import Path

SOURCE = """local t = {1, "two"; n = 2}
function add(a, b, ...)
  return a + b, -1.5
end
x = add(2, 3.5)"""

OPCODES = """CODE_END RETURN_FROM CALL_AT CALL_AND_RETURN PUSH_NILS DROP PUSH_SMALL_INT
PUSH_STRING_CONST PUSH_NUMBER_CONST PUSH_NEGATED_CONST PUSH_UPVALUE_AT PUSH_LOCAL PUSH_GLOBAL
INDEX INDEX_BY_NAME INDEX_BY_LOCAL METHOD_LOOKUP NEW_TABLE STORE_LOCAL STORE_GLOBAL
STORE_INDEXED STORE_LIST_ITEMS STORE_RECORD_ITEMS ARITH_ADD ARITH_ADD_CONST ARITH_SUB ARITH_MUL
ARITH_DIV ARITH_POW JOIN NEGATE LOGICAL_NOT JUMP_IF_NE JUMP_IF_EQ JUMP_IF_LT JUMP_IF_LE
JUMP_IF_GT JUMP_IF_GE POP_JUMP_IF_SET POP_JUMP_IF_NIL JUMP_KEEP_IF_SET JUMP_KEEP_IF_NIL JUMP
PUSH_NIL_SKIP NUMERIC_LOOP_ENTER NUMERIC_LOOP_STEP TABLE_LOOP_ENTER TABLE_LOOP_STEP
MAKE_CLOSURE""".split()
OP = {name: code for code, name in enumerate(OPCODES)}
assert len(OPCODES) == 49
S_BIAS = 0x1FFFFFF
TEST_BITS = 0x41B2B9B0A15BE612


def U(name, u=0):
    return OP[name] | (u << 6)


def S(name, s):
    return OP[name] | ((s + S_BIAS) << 6)


def AB(name, a, b):
    return OP[name] | (a << 15) | (b << 6)


def function(source, line, params, vararg, maxstack, locals_=(), lines=(), strings=(), numbers=(),
             protos=(), code=()):
    return dict(source=source, line=line, params=params, vararg=vararg, maxstack=maxstack,
                locals=list(locals_), lines=list(lines), strings=list(strings),
                numbers=list(numbers), protos=list(protos), code=list(code))


class Writer:
    def __init__(self, little=True):
        self.e = "<" if little else ">"
        self.out = bytearray()

    def byte(self, b):
        self.out.append(b & 0xFF)

    def int(self, v):
        self.out += struct.pack(self.e + "i", v)

    def uint(self, v):
        self.out += struct.pack(self.e + "I", v)

    def number(self, v):
        self.out += struct.pack(self.e + "d", v)

    def string(self, s):
        if s is None:
            self.uint(0)
            return
        data = s.encode("latin-1") + b"\0"
        self.uint(len(data))
        self.out += data

    def function(self, f):
        self.string(f["source"])
        self.int(f["line"])
        self.int(f["params"])
        self.byte(f["vararg"])
        self.int(f["maxstack"])
        self.int(len(f["locals"]))
        for name, start, end in f["locals"]:
            self.string(name)
            self.int(start)
            self.int(end)
        self.int(len(f["lines"]))
        for entry in f["lines"]:
            self.int(entry)
        self.int(len(f["strings"]))
        for s in f["strings"]:
            self.string(s)
        self.int(len(f["numbers"]))
        for n in f["numbers"]:
            self.number(n)
        self.int(len(f["protos"]))
        for p in f["protos"]:
            self.function(p)
        self.int(len(f["code"]))
        for i in f["code"]:
            self.uint(i)


def header(w, little=True, signature=b"Zel", version=0x40, sizes=(4, 4, 4, 32, 6, 9, 8), test_bits=TEST_BITS,
           test_number=None):
    w.byte(27)
    w.out += signature
    w.byte(version)
    w.byte(1 if little else 0)
    for s in sizes:
        w.byte(s)
    if test_number is None:
        w.out += struct.pack(w.e + "Q", test_bits)
    else:
        w.number(test_number)


def chunk(main, little=True, **header_args):
    w = Writer(little)
    header(w, little, **header_args)
    w.function(main)
    return bytes(w.out)


NAME = "@add.zel"


def add_function(**changes):
    f = function(NAME, 2, 2, 1, 5,
                 locals_=[("a", 0, 6), ("b", 0, 6), ("arg", 0, 6)],
                 lines=[-2, 0, 5, 0x7FFFFFFD],
                 numbers=[1.5],
                 code=[U("PUSH_LOCAL", 0), U("PUSH_LOCAL", 1), U("ARITH_ADD"), U("PUSH_NEGATED_CONST", 0),
                       U("RETURN_FROM", 3), U("CODE_END")])
    f.update(changes)
    return f


def main_function(add=None, **changes):
    f = function(NAME, 0, 0, 0, 4,
                 locals_=[("t", 7, 15)],
                 lines=[0, -2, 7, 9, 0x7FFFFFFD],
                 strings=["two", "n", "add", "x"],
                 numbers=[3.5],
                 protos=[add if add is not None else add_function()],
                 code=[U("NEW_TABLE", 3), S("PUSH_SMALL_INT", 1), U("PUSH_STRING_CONST", 0),
                       AB("STORE_LIST_ITEMS", 0, 2), U("PUSH_STRING_CONST", 1), S("PUSH_SMALL_INT", 2),
                       U("STORE_RECORD_ITEMS", 1), AB("MAKE_CLOSURE", 0, 0), U("STORE_GLOBAL", 2),
                       U("PUSH_GLOBAL", 2), S("PUSH_SMALL_INT", 2), U("PUSH_NUMBER_CONST", 0),
                       AB("CALL_AT", 1, 1), U("STORE_GLOBAL", 3), U("CODE_END")])
    f.update(changes)
    return f


def small(code, maxstack=2, strings=("x",), numbers=(), locals_=(), lines=None, params=0, vararg=0, protos=()):
    """A main function around the given code (CODE_END appended)."""
    code = list(code) + [U("CODE_END")]
    return function(NAME, 0, params, vararg, maxstack, locals_=locals_,
                    lines=lines if lines is not None else [0, 0x7FFFFFFD],
                    strings=strings, numbers=numbers, protos=protos, code=code)


def nested(depth):
    f = small([], maxstack=0, strings=())
    for _ in range(depth):
        f = small([AB("MAKE_CLOSURE", 0, 0), U("DROP", 1)], maxstack=1, strings=(), protos=[f])
    return f


def fixtures():
    good = main_function()
    yield "good_le", chunk(good, True)
    yield "good_be", chunk(good, False)
    yield "test_number_high", chunk(good, test_number=314159265.9)
    yield "test_number_low", chunk(good, test_number=314159264.5)
    yield "bad_signature", chunk(good, signature=b"Zal")
    yield "too_new", chunk(good, version=0x41)
    yield "too_old", chunk(good, version=0x31)
    names = ["int", "size_t", "instruction", "size_instruction", "size_op", "size_b", "number"]
    for i, name in enumerate(names):
        sizes = [4, 4, 4, 32, 6, 9, 8]
        sizes[i] += 1
        yield "mismatch_" + name, chunk(good, sizes=tuple(sizes))
    yield "two_chunks", chunk(good) + chunk(good)
    yield "bad_code_end", chunk(main_function(code=main_function()["code"][:-1] + [U("RETURN_FROM", 0)]))
    yield "empty_code", chunk(small([], strings=()) | {"code": []})
    # Counts that claim more than the chunk holds end at the end of the file.
    w = Writer()
    header(w)
    w.string(NAME)
    w.int(0)
    w.int(0)
    w.byte(0)
    w.int(1)
    w.int(0x7FFFFFFF)  # locals
    yield "huge_count", bytes(w.out)
    w = Writer()
    header(w)
    w.uint(0xFFFFFFFF)  # a 4 GiB source name
    yield "huge_string", bytes(w.out) + b"abc"
    w = Writer()
    header(w)
    w.string(NAME)
    w.int(0)
    w.int(0)
    w.byte(0)
    w.int(1)
    w.int(-5)
    yield "negative_count", bytes(w.out)
    # The main function and 199 levels below it are accepted; one more is not.
    yield "nested_ok", chunk(nested(199))
    yield "nested_too_deep", chunk(nested(200))

    # Functions the code generator could not have produced.
    verifier_cases = {
        "bad_opcode": small([60]),
        "string_index": small([U("PUSH_GLOBAL", 1), U("DROP", 1)]),
        "number_index": small([U("PUSH_NUMBER_CONST", 0), U("DROP", 1)]),
        "upvalue_in_main": small([U("PUSH_UPVALUE_AT", 0), U("DROP", 1)]),
        "local_above_top": small([U("PUSH_LOCAL", 0), U("DROP", 1)]),
        "stack_overflow": small([U("PUSH_NILS", 2), S("PUSH_SMALL_INT", 1), U("DROP", 3)]),
        "stack_underflow": small([U("DROP", 1)]),
        "jump_out": small([S("JUMP", 5)]),
        "jump_backwards_out": small([S("JUMP", -3)]),
        "jump_level": small([S("PUSH_SMALL_INT", 1), S("JUMP", -2)]),
        "open_call_used": small([U("PUSH_GLOBAL", 0), AB("CALL_AT", 0, 255), U("DROP", 1)]),
        "call_above_top": small([AB("CALL_AT", 0, 0)]),
        "store_indexed": small([U("PUSH_NILS", 2), AB("STORE_INDEXED", 5, 1), U("DROP", 1)]),
        "list_items": small([U("NEW_TABLE", 63), U("PUSH_NILS", 1), AB("STORE_LIST_ITEMS", 0, 63), U("DROP", 1)],
                            maxstack=250),
        "table_size": small([U("NEW_TABLE", 0x3FFFFFF), U("DROP", 1)]),
        "closure_index": small([AB("MAKE_CLOSURE", 0, 0), U("DROP", 1)]),
        "upvalue_count": small([AB("MAKE_CLOSURE", 0, 0), U("DROP", 1)],
                               protos=[small([U("PUSH_UPVALUE_AT", 0), U("DROP", 1)], maxstack=1, strings=())]),
        "end_in_middle": small([U("CODE_END"), S("PUSH_SMALL_INT", 1), U("DROP", 1)]),
        "max_stack": small([], maxstack=251),
        "params": small([], params=101, maxstack=200),
        "vararg_flag": small([], vararg=2),
        "params_above_stack": small([], params=3, maxstack=2),
        "missing_string": small([U("PUSH_GLOBAL", 0), U("DROP", 1)], strings=(None,)),
        "missing_local_name": small([], locals_=[(None, 0, 1)]),
        "local_range": small([], locals_=[("v", 2, 1)]),
        "local_past_end": small([], locals_=[("v", 0, 5)]),
        "active_locals": small([], maxstack=1, locals_=[("v", 0, 1), ("w", 0, 1)]),
        "lines_no_end": small([], lines=[0]),
        "lines_pc_outside": small([], lines=[3, 0x7FFFFFFD]),
        "lines_decreasing": small([S("PUSH_SMALL_INT", 1), U("DROP", 1)], lines=[1, 0, 0x7FFFFFFD]),
        "lines_overflow": small([], lines=[-0x7FFFFFFF, 0, 0x7FFFFFFD]),
        "skip_skip": small([], lines=[-1, -1, 0, 0x7FFFFFFD]),
        "nil_skip_at_end": small([U("PUSH_NIL_SKIP")]),
    }
    for name, main in verifier_cases.items():
        yield "verify_" + name, chunk(main)


def write(path, data):
    """Atomic, so that test processes running at once never read half a file."""
    tmp = path.with_name(path.name + ".%d.tmp" % os.getpid())
    tmp.write_bytes(data)
    os.replace(tmp, path)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write(out / "add.zel", SOURCE.encode())
    for name, data in fixtures():
        write(out / (name + ".zelc"), data)


if __name__ == "__main__":
    main()
