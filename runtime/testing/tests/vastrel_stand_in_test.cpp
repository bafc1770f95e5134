// The game's stand-in service of test builds, from a hand-written file.
#include "testing/vastrel_stand_in.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rex/cvar.h"
#include "rex/system/xam/vastrel.h"

namespace vastrel = rex::system::xam::vastrel;

namespace {

// The stand-in is read once per process: each case runs in a child of its own.
TEST(VastrelStandInTest, AFileOfTheWrongShapesGivesWhatItCanAndNeverEndsTheGame) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vastrel_stand_in_" + std::to_string(::getpid()) + ".toml");
  std::ofstream(file) << "identity = 5\n"
                         "friends = [1, \"Orrin\", { id = -4, name = \"Quill\" }, { id = 7, name = 3 }]\n"
                         "invitations = [\"x\", [2], { id = \"inv-1\", from_id = 9, from_name = \"Brisk\" }]\n"
                         "notices = [2, { kind = \"invitation\", after = nan }, { kind = \"nope\" }]\n"
                         "rooms = 4\n"
                         "[search]\nseconds = 0.0\nplayers = [1, \"Nimbus#4827\"]\n";
  EXPECT_EXIT(
      {
        tolva::testing::UseVastrelStandIn();  // none named yet: the client's first call installs it
        rex::cvar::SetFlagByName("vastrel_stand_in", file.string());
        bool ok = !vastrel::GetIdentity().known;
        const auto friends = vastrel::Friends();
        ok = ok && friends.size() == 2 && friends[0].id == 0 && friends[0].name == "Quill" && friends[1].id == 7 &&
             friends[1].name.empty();
        const auto invitations = vastrel::Invitations();
        ok = ok && invitations.size() == 1 && invitations[0].id == "inv-1";
        (void)vastrel::TakeNotices();
        ok = ok && vastrel::JoinGame("K7M2P9QX") == "room_not_found";
        vastrel::StopMatchmaking();
        (void)vastrel::GetSearchStatus();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::filesystem::remove(file);
}

}  // namespace
