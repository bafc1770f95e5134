#include "rex/memory/endian.h"
