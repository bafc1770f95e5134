// The game's shaders: preparing them ahead of play and the room they take.
#pragma once

#include <memory>

#include "process/start.h"
#include "process/supervisor.h"
#include "runtime_status/operations.h"
#include "settings/folders.h"

namespace tolva::runtime::commands {

// "prepare_shaders": starts the game program in its shader preparation mode.
Answer prepare_shaders(std::shared_ptr<const App> app, GameProcess& process, const LaunchServices& services = {});

// "shader_storage_bytes": the bytes of the stored shareable shader files.
Answer shader_storage_bytes(const settings::Env& env);

}  // namespace tolva::runtime::commands
