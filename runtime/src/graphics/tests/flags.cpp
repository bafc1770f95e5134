// The options of the PC options menu that these objects read; the menu's own
// object defines them in the game program.
#include <string>

#include "rex/cvar.h"

REX_DEFINE_FLAG(bool, depth_of_field, true, "Tolva/Graphics", "depth of field");
REX_DEFINE_FLAG(bool, dynamic_shadows, true, "Tolva/Graphics", "dynamic shadows");
REX_DEFINE_FLAG(bool, ambient_occlusion, false, "Tolva/Graphics", "ambient occlusion");
REX_DEFINE_FLAG(bool, bloom, true, "Tolva/Graphics", "bloom");
REX_DEFINE_FLAG(bool, lens_flares, true, "Tolva/Graphics", "lens flares");
REX_DEFINE_FLAG(double, frame_rate_limit, 60.0, "Tolva/Graphics", "frame rate limit");
