#include "system/bodies.h"

#include "system/system.h"

namespace tolva::commands {

Reply get_system_info(Request& r) { return nlohmann::ordered_json(system::system_info(r.services.system_root)); }

}  // namespace tolva::commands
