/*
 * Clears the body registry before and after each test, because that singleton outlives the
 * fixture.
 */
#include "testing/guest_test.h"

namespace tolva::testing {

GuestTest::GuestTest() { bodies.Reset(); }
GuestTest::~GuestTest() { bodies.Reset(); }

}  // namespace tolva::testing
