// Host stand-in for the DSP stub library. A DSP implementation here hands the call to the
// host's own level-1 cell of its row, the way the real stub hands it to the DSP: the
// arguments arrive untouched (a tail jump through the exported tables, whatever the
// signature), so the answer is exactly level 1's and records made at any level stay valid.
// The library is linked against this one, not the other way round: the tables resolve when
// both are loaded.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/include/hobixrnx_stub.h"

#define HBX_CAT_(a, b, c) a##b##c
#define HBX_CAT(a, b, c) HBX_CAT_(a, b, c)
#define HBX_STR_(x) #x
#define HBX_STR(x) HBX_STR_(x)

// Each row is 4 pointer cells; level 1 is the second cell.
#if defined(__x86_64__)
#define HBX_FORWARD(sym, table, row)                                                   \
  asm(".text\n.p2align 4\n.globl " #sym "\n.type " #sym ",@function\n" #sym ":\n"   \
      "\tendbr64\n\tmovq " #table "@GOTPCREL(%rip), %r11\n"                          \
      "\tjmpq *((" HBX_STR(row) ")*32+8)(%r11)\n.size " #sym ", .-" #sym "\n");
#elif defined(__aarch64__)
#define HBX_FORWARD(sym, table, row)                                                   \
  asm(".text\n.p2align 4\n.globl " #sym "\n.type " #sym ",%function\n" #sym ":\n"   \
      "\tadrp x16, :got:" #table "\n\tldr x16, [x16, #:got_lo12:" #table "]\n"        \
      "\tldr x16, [x16, #((" HBX_STR(row) ")*32+8)]\n\tbr x16\n.size " #sym ", .-" #sym "\n");
#elif defined(__arm__)
// 32-bit ARM: 4-byte cells (row * 16 + 4), in ARM state (calls from Thumb code interwork
// through the PLT; bx interworks to the level-1 code). The offset is added in two parts, each
// an encodable immediate, so any row up to 4095 reaches its cell.
#define HBX_FORWARD(sym, table, row)                                                   \
  asm(".text\n.p2align 2\n.globl " #sym "\n.type " #sym ",%function\n.arm\n" #sym ":\n" \
      "\tldr ip, 2f\n1:\tldr ip, [pc, ip]\n"                                          \
      "\tadd ip, ip, #(((" HBX_STR(row) ")*16+4) & 0xff00)\n"                          \
      "\tldr ip, [ip, #(((" HBX_STR(row) ")*16+4) & 0xff)]\n\tbx ip\n"                \
      "2:\t.word " #table "(GOT_PREL)+(.-(1b+8))\n.size " #sym ", .-" #sym "\n");
#else
#error "DSP stand-in forwarders are written for x86-64, AArch64 and 32-bit ARM"
#endif
#if defined(__arm__)
static_assert(sizeof(void*) == 4, "forwarders assume 4-byte table cells");
#else
static_assert(sizeof(void*) == 8, "forwarders assume 8-byte table cells");
#endif

#define HBX_STUB_1Q(sym, table, row) HBX_FORWARD(sym, table, row)
#define HBX_STUB_1_(sym, table, row)
#define HBX_STUB_0Q(sym, table, row)
#define HBX_STUB_0_(sym, table, row)
#define HBX_STUB_HQ(sym, table, row)
#define HBX_STUB_H_(sym, table, row)
#define HBX_STUB(built, q, sym, table, row) HBX_CAT(HBX_STUB_, built, q)(sym, table, row)

#define HBX_SLOT_NAMED(s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_STUB(built, Q, dsp, hbxFuncTable, s)
#define HBX_SLOT(s, name, op, V, Q, G, L, R, X, P, built) HBX_STUB(built, Q, name##Q, hbxFuncTable, s)
#define HBX_ISLOT_NAMED(s, ref, dsp, name, op, V, Q, G, L, R, X, P, built) HBX_STUB(built, Q, dsp, hbxInternalFuncTable, s)
#define HBX_ISLOT(s, name, op, V, Q, G, L, R, X, P, built) HBX_STUB(built, Q, name##Q, hbxInternalFuncTable, s)
#define HBX_RESERVED(s)
#include "runtime/slots.def"

#define STUB_API extern "C" __attribute__((visibility("default")))

STUB_API uint64_t probeR7TimeQ(uint32_t calls, uint32_t bytes) {
  if (calls == 0) calls = 1;
  if (bytes > (1u << 20)) bytes = 1u << 20;
  std::vector<unsigned char> out(bytes ? bytes : 1, 0x5a), in(out.size());
  auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < calls; ++i) {
    // The payload travels to the DSP and back.
    std::memcpy(in.data(), out.data(), bytes);
    asm volatile("" : : "r"(in.data()) : "memory");
  }
  auto t1 = std::chrono::steady_clock::now();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
}

STUB_API uint64_t hbxR7GetClkQ(void) {
  // The DSP here is the host CPU: its maximum clock, when the kernel tells it.
  unsigned long long khz = 0;
  if (FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r")) {
    if (std::fscanf(f, "%llu", &khz) != 1) khz = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(khz) * 1000u;
}
