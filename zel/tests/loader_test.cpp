// Chunk loader: fixtures written by make_chunks.py (an independent assembler
// of the chunk layout) in both byte orders, every loader message, cut
// chunks, and the verifier's refusals.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>

#include "zel/loader.h"
#include "zel/verify.h"
#include "test_host.h"

namespace {

// make_chunks.py writes the .zelc fixtures and add.zel here once per suite; see SetUpTestSuite.
const std::string kChunkDir = std::string(TELVANO_TEST_WORK_DIR) + "/chunks";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened yields an empty string, which fixture() then reports.
  text << in.rdbuf();
  return text.str();
}

// LoadRun carries the stream into the protected callback and carries the loaded prototype back
// out.
struct LoadRun {
  ZelStream* stream;
  ZelProto* proto;
};

// Loads bytes as a chunk named name; returns the status and the prototype.
int load(ZelState* L, const std::string& bytes, const char* name, ZelProto** proto) {
  ZelStream stream;
  zel_stream_memory(&stream, bytes.data(), bytes.size(), name);
  LoadRun run{&stream, nullptr};
  // Cleared so that only a message from this load can be seen afterwards.
  zelhost::last_error().clear();
  int status = zel_run_protected(
      L, [](ZelState* s, void* a) {
        auto* r = static_cast<LoadRun*>(a);
        r->proto = zel_load_binary_chunk(s, r->stream);
      },
      &run);
  *proto = status == ZEL_OK ? run.proto : nullptr;
  // The prototype is handed out only on ZEL_OK, so a failed load never exposes a partly filled
  // result.
  return status;
}

class LoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The generator runs through the shell once for the whole suite, and a non-zero exit stops
    // every test in it.
    std::string command = std::string(TELVANO_PYTHON) + " " + TELVANO_TEST_SOURCE_DIR + "/make_chunks.py " + kChunkDir;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  zelhost::Host host;

  std::string fixture(const std::string& name) {
    std::string bytes = read_file(kChunkDir + "/" + name + ".zelc");
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
  }
  // The message of a fixture that must fail.
  std::string error(const std::string& name) {
    ZelProto* f = nullptr;
    // The name is given with a leading '@', and messages show it as `add.zel' without that sign.
    EXPECT_EQ(load(host.L, fixture(name), "@add.zel", &f), ZEL_ERR_RUN) << name;
    return zelhost::last_error();
  }
};

TEST_F(LoaderTest, BothByteOrdersLoadToTheFunctionsTheCompilerBuilds) {
  ZelProto* little = nullptr;
  ZelProto* big = nullptr;
  ZelProto* compiled = nullptr;
  ASSERT_EQ(load(host.L, fixture("good_le"), "@add.zel", &little), ZEL_OK) << zelhost::last_error();
  ASSERT_EQ(load(host.L, fixture("good_be"), "@add.zel", &big), ZEL_OK) << zelhost::last_error();
  // The compiled add.zel is the reference that both byte orders must match when dumped.
  ASSERT_EQ(zelhost::compile(host.L, read_file(kChunkDir + "/add.zel"), "@add.zel", &compiled), ZEL_OK);
  std::string expected = zelhost::dump_proto(compiled);
  EXPECT_EQ(zelhost::dump_proto(little), expected);
  EXPECT_EQ(zelhost::dump_proto(big), expected);
  // This confirms that the compared dumps include a fractional constant, so number decoding is
  // exercised too.
  EXPECT_NE(expected.find("number 1.5"), std::string::npos);
}

TEST_F(LoaderTest, FileStreamsReadTheSameChunk) {
  std::string path = kChunkDir + "/good_be.zelc";
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ZelStream stream;
  zel_stream_file(&stream, file, "@good_be.zelc");
  LoadRun run{&stream, nullptr};
  int status = zel_run_protected(
      host.L, [](ZelState* s, void* a) {
        auto* r = static_cast<LoadRun*>(a);
        r->proto = zel_load_binary_chunk(s, r->stream);
      },
      &run);
  // The file is closed only after the load, because the stream reads from it during
  // zel_load_binary_chunk.
  std::fclose(file);
  ASSERT_EQ(status, ZEL_OK) << zelhost::last_error();
  ZelProto* little = nullptr;
  ASSERT_EQ(load(host.L, fixture("good_le"), "@add.zel", &little), ZEL_OK);
  EXPECT_EQ(zelhost::dump_proto(run.proto), zelhost::dump_proto(little));
}

TEST_F(LoaderTest, TestNumberIsPinnedByItsBitPattern) {
  // bit_cast compares the exact bits of the double rather than a rounded value.
  EXPECT_EQ(std::bit_cast<uint64_t>(ZEL_CHUNK_TEST_NUMBER), 0x41B2B9B0A15BE612ull);
  // The chunk stores the pattern as it stands (little-endian here).
  std::string bytes = fixture("good_le").substr(13, 8);
  uint64_t stored = 0;
  // Walking from index 7 down to 0 shifts each earlier byte higher, so byte 0 ends up least
  // significant; this is a little-endian decode.
  for (int i = 7; i >= 0; i--) stored = stored << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  EXPECT_EQ(stored, 0x41B2B9B0A15BE612ull);
  // Only the integer part is compared.
  ZelProto* f = nullptr;
  // test_number_high loads because its integer part still matches. The low variant reads
  // 314159264.5, whose integer part differs from 314159265.
  EXPECT_EQ(load(host.L, fixture("test_number_high"), "@add.zel", &f), ZEL_OK);
  EXPECT_EQ(error("test_number_low"),
            "unknown number format in `add.zel':\n  read 314159264.5; expected 314159265.3589793");
}

TEST_F(LoaderTest, EveryLoaderMessage) {
  struct Case {
    const char* fixture;
    const char* message;
  };
  const Case cases[] = {
      {"bad_signature", "bad signature in `add.zel'"},
      {"too_new", "`add.zel' too new:\n  read version 4.1; expected at most 4.0"},
      {"too_old", "`add.zel' too old:\n  read version 3.1; expected at least 4.0"},
      {"mismatch_int", "virtual machine mismatch in `add.zel':\n  sizeof(int) is 4 but read 5"},
      {"mismatch_size_t", "virtual machine mismatch in `add.zel':\n  sizeof(size_t) is 4 but read 5"},
      {"mismatch_instruction", "virtual machine mismatch in `add.zel':\n  sizeof(Instruction) is 4 but read 5"},
      {"mismatch_size_instruction", "virtual machine mismatch in `add.zel':\n  SIZE_INSTRUCTION is 32 but read 33"},
      {"mismatch_size_op", "virtual machine mismatch in `add.zel':\n  SIZE_OP is 6 but read 7"},
      {"mismatch_size_b", "virtual machine mismatch in `add.zel':\n  SIZE_B is 9 but read 10"},
      {"mismatch_number", "virtual machine mismatch in `add.zel':\n  sizeof(Number) is 8 but read 9"},
      {"two_chunks", "`add.zel' apparently contains more than one chunk"},
      {"bad_code_end", "bad code in `add.zel'"},
      {"empty_code", "bad code in `add.zel'"},
      {"huge_count", "unexpected end of file in `add.zel'"},
      {"huge_string", "unexpected end of file in `add.zel'"},
      {"negative_count", "bad code in `add.zel':\n  negative count"},
      {"nested_too_deep", "too many nested functions (limit=200) in `add.zel'"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.fixture), c.message) << c.fixture;
  ZelProto* f = nullptr;
  EXPECT_EQ(load(host.L, fixture("nested_ok"), "@add.zel", &f), ZEL_OK) << zelhost::last_error();
  // A source that is not a chunk gives no prototype.
  EXPECT_EQ(load(host.L, "x = 1", "@add.zel", &f), ZEL_OK);
  EXPECT_EQ(f, nullptr);
}

TEST_F(LoaderTest, VerifierRefusesWhatTheCompilerCannotProduce) {
  struct Case {
    const char* fixture;
    const char* why;
  };
  const Case cases[] = {
      {"bad_opcode", "bad opcode 60 at 0"},
      {"string_index", "bad operand of PUSH_GLOBAL at 0"},
      {"number_index", "bad operand of PUSH_NUMBER_CONST at 0"},
      {"upvalue_in_main", "bad operand of PUSH_UPVALUE_AT at 0"},
      {"local_above_top", "bad operand of PUSH_LOCAL at 0"},
      {"stack_overflow", "stack out of range at 1"},
      {"stack_underflow", "bad operand of DROP at 0"},
      {"jump_out", "jump out of the code at 0"},
      {"jump_backwards_out", "jump out of the code at 0"},
      {"jump_level", "jump with a different level at 1"},
      {"open_call_used", "open call not taken at 2"},
      {"call_above_top", "bad operand of CALL_AT at 0"},
      {"store_indexed", "bad operand of STORE_INDEXED at 1"},
      {"list_items", "bad operand of STORE_LIST_ITEMS at 2"},
      {"table_size", "bad operand of NEW_TABLE at 0"},
      {"closure_index", "bad operand of MAKE_CLOSURE at 0"},
      {"upvalue_count", "bad operand of PUSH_UPVALUE_AT at 0"},
      {"end_in_middle", "bad operand of CODE_END at 0"},
      {"max_stack", ""},
      {"params", ""},
      {"vararg_flag", "bad vararg flag"},
      {"params_above_stack", "parameters exceed the stack size"},
      {"missing_string", "missing string constant 0"},
      {"missing_local_name", "missing local name"},
      {"local_range", "bad local range"},
      {"local_past_end", "bad local range"},
      {"active_locals", "too many active locals"},
      {"lines_no_end", "bad line information"},
      {"lines_pc_outside", "bad line information"},
      {"lines_decreasing", "bad line information"},
      {"lines_overflow", "bad line information"},
      {"skip_skip", "bad line information"},
      {"nil_skip_at_end", "jump out of the code at 0"},
  };
  for (const Case& c : cases) {
    std::string message = error(std::string("verify_") + c.fixture);
    if (std::string(c.fixture) == "max_stack") {
      EXPECT_EQ(message, "bad code in `add.zel':\n  bad stack size");
    } else if (std::string(c.fixture) == "params") {
      EXPECT_EQ(message, "bad code in `add.zel':\n  bad parameter count");
    } else {
      // Every other refusal is reported as bad code followed by the function's line and the
      // verifier's reason.
      EXPECT_EQ(message, std::string("bad code in `add.zel':\n  function at line 0: ") + c.why) << c.fixture;
    }
  }
}

// Cutting a chunk anywhere ends in "unexpected end of file", whatever field
// the cut falls into; nothing else is read.
TEST_F(LoaderTest, ChunkCutAtEveryOffset) {
  for (const char* name : {"good_le", "good_be"}) {
    std::string bytes = fixture(name);
    // Every non-empty proper prefix of both fixtures is tried, from 1 byte up to one short of the
    // full chunk.
    for (size_t cut = 1; cut < bytes.size(); cut++) {
      ZelProto* f = nullptr;
      std::string part = bytes.substr(0, cut);
      // ASSERT stops at the first cut that misbehaves, rather than reporting every later offset
      // too.
      ASSERT_EQ(load(host.L, part, "@add.zel", &f), ZEL_ERR_RUN) << name << " cut at " << cut;
      ASSERT_EQ(zelhost::last_error(), "unexpected end of file in `add.zel'") << name << " cut at " << cut;
    }
  }
}

// Everything the compiler produces passes the verifier.
TEST_F(LoaderTest, VerifierAcceptsCompiledCode) {
  const char* const sources[] = {
      "x = (a == b) and c or d; y = not (a < b or c >= d) and e",
      "for i = 1, 10 do if i == 5 then break end local z = i * 2 end",
      "for k, v in t do while v do v = nil break end end repeat local q until q",
      "local a, b = f() return a, g(b, h())",
      "function o:m(...) local x = {1, 2; n = 3, [4] = arg} return x, %print end",
      "x = f()() f(g())(h()) return o:m():n()",
      "local t = {} t.a, t.b, x = 1, 2 t[t] = t[t] .. 'x' .. 1",
      "x = nil == nil; y = 1 and nil or 2; z = not nil",
      "if a then elseif b then x = 1 else x = 2 end",
  };
  for (const char* source : sources) {
    ZelProto* f = nullptr;
    ASSERT_EQ(zelhost::compile(host.L, source, "=v", &f), ZEL_OK) << source << zelhost::last_error();
    // Starts empty, so the diagnostic stays defined even when the verifier writes nothing.
    char why[160] = "";
    EXPECT_TRUE(zel_verify_function(f, 0, why, sizeof why)) << source << ": " << why;
  }
}

}  // namespace
