// The launcher as a release built with other settings: a version and the
// update server and key of the release tests (a loopback address and a key
// pair made for this build tree).
#include "app/launcher.h"

int main() {
  return tolva::app::main_entry({TOLVA_VARIANT_VERSION, TOLVA_VARIANT_HOST, TOLVA_VARIANT_PUBKEY});
}
