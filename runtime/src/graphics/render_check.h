#pragma once
// The render thread calls a render command through its virtual table; the
// command may still be being written by another guest thread. The check waits
// briefly until the table looks like one of the game's.
#include <chrono>
#include <cstdint>
#include <functional>

#include "rex/ppc/context.h"

// Called by recompiled code with the command's guest address in the register.
void TolvaCheckRenderCommand(rex::ppc::Register& reg);

namespace tolva {

inline constexpr std::uint32_t kImageStart = 0x82000000;
inline constexpr std::uint32_t kImageEnd = 0x84000000;
inline constexpr int kRenderCheckTries = 2000;

bool InImage(std::uint32_t address);
bool HasValidVtable(const std::uint8_t* base, std::uint32_t command);
// The check on `base` with a sleep of its own (tests count the sleeps).
void CheckRenderCommand(const std::uint8_t* base, std::uint32_t command,
                        const std::function<void(std::chrono::microseconds)>& sleep);

}  // namespace tolva
