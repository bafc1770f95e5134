#pragma once
// A test fixture for guest code: a fresh builder (and name table) per test,
// and no fake bodies or recorded calls left from an earlier test.
#include <gtest/gtest.h>

#include "testing/guest_bodies.h"
#include "testing/guest_builder.h"

namespace tolva::testing {

class GuestTest : public ::testing::Test {
 protected:
  GuestTest();
  ~GuestTest() override;

  GuestBuilder g;
  std::uint8_t* base = g.base();
  GuestBodies& bodies = GuestBodies::Get();
};

}  // namespace tolva::testing
