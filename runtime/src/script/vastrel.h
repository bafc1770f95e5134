#pragma once
// The Vastrel service client that the script hooks call (the SDK's).
#include "rex/system/xam/vastrel.h"
