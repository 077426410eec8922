/* A qemu TCG plug-in that counts the guest instructions executed between two
 * marker calls, for instruction counts of ARM builds that do not depend on
 * the machine's load:
 *
 *   qemu-aarch64 -plugin build/bench/bench/libqemu_insn_count.so ./program
 *
 * The guest program calls count_markers_begin() and count_markers_end()
 * (bench/count_markers.h) around the work to be counted; the plug-in finds
 * them by their symbols in the program and prints, when the guest exits,
 *   instructions N
 * with N the instructions executed from each begin to the following end,
 * summed, shared libraries the program calls included.
 *
 * Every translation block adds its instruction count to a running total
 * (inline, no call per block); the markers only take the total's value. A
 * block counts its instructions when it starts, so a marker's own few
 * instructions may be counted: a handful in a count of millions.
 *
 * The plug-in interface is qemu's published C API (version 1 as in qemu 7.2);
 * what this file uses of it is declared here.
 */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op,
                                              void* ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
void qemu_plugin_outs(const char* string);

#define EXPORT __attribute__((visibility("default")))

EXPORT int qemu_plugin_version = 1;

/* The plug-in's own state: one per qemu process, which runs one guest. */
static uint64_t total;     /* instructions of every block started so far */
static uint64_t begun;     /* total at the last begin marker */
static uint64_t counted;   /* sum over finished begin..end intervals */
static int inside;

/* Per function, for "functions": the symbol qemu returns (the same pointer for
 * the same symbol) and its instructions. */
enum { kMaxFunctions = 4096 };
static struct Function {
  const char* name;
  uint64_t instructions;
} functions[kMaxFunctions];
static int functionCount;
static int byFunction;

static uint64_t* counterOf(const char* name) {
  if (name == NULL) name = "?";
  for (int i = 0; i < functionCount; ++i) {
    if (functions[i].name == name || strcmp(functions[i].name, name) == 0) {
      return &functions[i].instructions;
    }
  }
  if (functionCount == kMaxFunctions) return &functions[kMaxFunctions - 1].instructions;
  functions[functionCount].name = name;
  return &functions[functionCount++].instructions;
}

static int moreFirst(const void* a, const void* b) {
  const uint64_t x = ((const struct Function*)a)->instructions;
  const uint64_t y = ((const struct Function*)b)->instructions;
  return x < y ? 1 : (x > y ? -1 : 0);
}

static void onBegin(unsigned int vcpu, void* userdata) {
  (void)vcpu;
  (void)userdata;
  begun = total;
  inside = 1;
}

static void onEnd(unsigned int vcpu, void* userdata) {
  (void)vcpu;
  (void)userdata;
  if (inside) counted += total - begun;
  inside = 0;
}

static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &total, n);
  if (n == 0) return;
  const char* symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
  if (byFunction) {
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, counterOf(symbol), n);
  }
  if (symbol == NULL) return;
  if (strcmp(symbol, "count_markers_begin") == 0) {
    qemu_plugin_register_vcpu_tb_exec_cb(tb, onBegin, QEMU_PLUGIN_CB_NO_REGS, NULL);
  } else if (strcmp(symbol, "count_markers_end") == 0) {
    qemu_plugin_register_vcpu_tb_exec_cb(tb, onEnd, QEMU_PLUGIN_CB_NO_REGS, NULL);
  }
}

static void onExit(qemu_plugin_id_t id, void* userdata) {
  (void)id;
  (void)userdata;
  char line[64];
  snprintf(line, sizeof line, "instructions %" PRIu64 "\n", counted);
  qemu_plugin_outs(line);
  if (!byFunction) return;
  qsort(functions, (size_t)functionCount, sizeof functions[0], moreFirst);
  for (int i = 0; i < functionCount && i < 40; ++i) {
    char entry[512];
    snprintf(entry, sizeof entry, "%12" PRIu64 " %s\n", functions[i].instructions, functions[i].name);
    qemu_plugin_outs(entry);
  }
}

EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                               char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "functions=on") == 0) byFunction = 1;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
  qemu_plugin_register_atexit_cb(id, onExit, NULL);
  return 0;
}
