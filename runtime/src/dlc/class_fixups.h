#pragma once
// Places for the properties the add-on adds to base-game classes, made as
// the guest engine preloads them, and the pawn-blocking volumes' allowed
// classes.
#include <cstdint>

namespace tolva::dlc {

// After the engine has preloaded `object` from a package.
void OnPreloaded(std::uint8_t* base, std::uint32_t object);
// True when the preload of `object` asked for from `return_address` is dropped.
bool DeferPreload(const std::uint8_t* base, std::uint32_t object, std::uint32_t return_address);
// Lays the game state's BEACONTargets over the satellite camera's storage.
void BindBeaconTargets(std::uint8_t* base, std::uint32_t camera);
// True when `volume` lets `actor` through by its AllowedClasses.
bool PawnBlockingLetsThrough(const std::uint8_t* base, std::uint32_t volume, std::uint32_t actor);

}  // namespace tolva::dlc
