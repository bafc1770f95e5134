#pragma once
// The input area as the rest of the game program uses it: the player
// assignment, activity and overlay input, mouse look and the scripted pad.
#include <cstdint>

#include "input/activity.h"
#include "input/assignment_install.h"
#include "input/mouse_look.h"
#include "input/overlay_input.h"
#include "input/player_assignment.h"
#include "input/scripted_pad.h"
#include "rex/input/mnk.h"
