#pragma once
// The Vastrel service client and the System Link sessions that the script hooks call (the SDK's).
#include "rex/system/xam/system_link.h"
#include "rex/system/xam/vastrel.h"
