#pragma once
// The guest register context that generated code and the kit's hooks share.
#include <bit>
#include <cstdint>

namespace rex::ppc {

static_assert(std::endian::native == std::endian::little,
              "the narrow views of Register alias the low bytes");

// One 64-bit register; the narrow views read and write its low bits.
union Register {
  std::uint64_t u64;
  std::int64_t s64;
  std::uint32_t u32;
  std::int32_t s32;
  std::uint16_t u16;
  std::int16_t s16;
  std::uint8_t u8;
  std::int8_t s8;
  double f64;
  float f32;
};
static_assert(sizeof(Register) == 8);

// One 4-bit condition register field.
struct CRField {
  std::uint8_t lt;
  std::uint8_t gt;
  std::uint8_t eq;
  std::uint8_t so;
};

struct XERRegister {
  std::uint8_t so;
  std::uint8_t ov;
  std::uint8_t ca;
};

// One 128-bit vector register in host lane order.
union alignas(16) VRegister {
  std::uint8_t u8[16];
  std::uint16_t u16[8];
  std::uint32_t u32[4];
  std::int32_t s32[4];
  std::uint64_t u64[2];
  float f32[4];
};
static_assert(sizeof(VRegister) == 16);

struct PPCContext {
  Register r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;
  Register r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29, r30, r31;
  Register lr;
  Register ctr;
  Register msr;
  // Address reserved by the last load-and-reserve, for store-conditional.
  Register reserved;
  Register f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15;
  Register f16, f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31;
  CRField cr0, cr1, cr2, cr3, cr4, cr5, cr6, cr7;
  XERRegister xer;
  std::uint32_t fpscr;
  VRegister vscr;
  VRegister v[128];
};

}  // namespace rex::ppc

// Generated code and hooks name the context without a namespace.
using PPCContext = rex::ppc::PPCContext;

// A guest function at address X is `sub_X(PPCContext&, uint8_t* base)`; the
// generated body is `__imp__sub_X`. A kit object defining a strong `sub_X`
// replaces the weak default that forwards to the body.
#define REX_GUEST_FUNCTION(name) extern "C" void name(PPCContext& ctx, std::uint8_t* base)
#define REX_GUEST_IMPORT(name) extern "C" void __imp__##name(PPCContext& ctx, std::uint8_t* base)
#define REX_GUEST_WEAK_DEFAULT(name)                                       \
  REX_GUEST_IMPORT(name);                                                  \
  extern "C" __attribute__((weak)) void name(PPCContext& ctx, std::uint8_t* base) { \
    __imp__##name(ctx, base);                                              \
  }
