#pragma once
// The replaced guest function that sets a migration object's progress
// (0x826E83B8): with the game's host migration on, the migration tick's call
// that would set "migrating as host" on an object already ready to travel is
// dropped, so that the new host keeps its travel countdown.
#include <cstdint>

#include "rex/ppc/context.h"

namespace tolva::online {

inline constexpr std::uint32_t kHostMigrationProgress = 0x6C8;  // the progress byte in the object
inline constexpr std::uint8_t kHostReadyToTravel = 5;
inline constexpr std::uint8_t kMigratingAsHost = 2;
inline constexpr std::uint32_t kTickSetsMigratingAsHost = 0x8257D358;  // return address in the tick

// Whether the call with these registers is the one that is dropped; guest
// memory is read only while host migration is on.
bool DropsProgressCall(const std::uint8_t* base, std::uint32_t object, std::uint32_t progress,
                       std::uint32_t return_address);

}  // namespace tolva::online

REX_GUEST_FUNCTION(sub_826E83B8);
