// The new host of an online match keeps its travel countdown: the game's
// migration tick would set its migration progress back to "migrating as host"
// after it is already ready to travel; that one call is dropped.
#include "online/host_migration.h"

#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/script.h"

REX_GUEST_IMPORT(sub_826E83B8);

namespace tolva::online {

bool DropsProgressCall(const std::uint8_t* base, std::uint32_t object, std::uint32_t progress,
                       std::uint32_t return_address) {
  if (!FLAGS_kitobj059_storage_()) return false;
  if (rex::memory::Load<std::uint8_t>(base, object + kHostMigrationProgress) != kHostReadyToTravel) return false;
  if ((progress & 0xFF) != kMigratingAsHost) return false;
  return return_address == kTickSetsMigratingAsHost;
}

}  // namespace tolva::online

REX_GUEST_FUNCTION(sub_826E83B8) {
  if (!tolva::online::DropsProgressCall(base, ctx.r3.u32, ctx.r4.u32, ctx.lr.u32)) {
    __imp__sub_826E83B8(ctx, base);
    return;
  }
  rex::log::core()->info("[Tolva online] Host migration: the new host keeps its travel countdown");
}
