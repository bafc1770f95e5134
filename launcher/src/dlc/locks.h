// Two content commands may run at once: each read-modify-write of the
// package registry, and each patch preparation, holds its own lock.
#pragma once

#include <mutex>

namespace tolva::dlc {

std::mutex& registry_mutex();
std::mutex& patch_mutex();

}  // namespace tolva::dlc

#include <optional>

#include "builder/strict_json.h"
#include "dlc/dlc.h"

namespace tolva::dlc {

// A patch kind text, or none for an absent or null value; throws on others.
std::optional<PatchKind> read_kind(const builder::strict_json::Value* v);

}  // namespace tolva::dlc
