// The launcher as a release built with other settings: a version and the
// update key of the release tests (a key pair made for this build tree). Its
// update server is the release test's loopback server, whose port is only
// known once that server runs: TOLVA_TEST_UPDATE_HOST names it.
#include <cstdio>
#include <cstdlib>

#include "app/launcher.h"

int main() {
  const char* host = std::getenv("TOLVA_TEST_UPDATE_HOST");
  if (host == nullptr || *host == '\0') {
    std::fputs("this test launcher needs TOLVA_TEST_UPDATE_HOST, the address of its update server\n", stderr);
    return 2;
  }
  return tolva::app::main_entry({TOLVA_VARIANT_VERSION, host, TOLVA_VARIANT_PUBKEY});
}
