/*
 * Looks up the runtime's core logger anew on each call.
 */
#include "log/log.h"

#include "rex/logging.h"

namespace tolva {

spdlog::logger* CoreLog() { return rex::log::core(); }

}  // namespace tolva
