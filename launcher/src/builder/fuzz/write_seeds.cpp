// Writes the kit fuzz target's starting inputs: a kit as the kit build writes
// it, the same fields as arrays, and kits the reader turns away.
#include <string_view>

#include "seed_folder.h"

// Takes the output folder from the command line, then hands five JSON texts to WriteSeeds with the
// stem "kit" and the ending ".json". The first two fill the same eight fields, by name and then by
// position in the order of kKitFields. The third gives "format" twice, 2 and then 1. The fourth
// has the stage paths "../x" and "/y", both of which relative_path refuses. The fifth has a format
// one above the largest 32-bit value, a null platform and too few fields.
int main(int argc, char** argv) {
  const std::filesystem::path dir = tolva::fuzz::SeedFolder(argc, argv);
  const std::string_view seeds[] = {
      R"({
  "format": 1,
  "platform": "linux-amd64",
  "revision": "tolva 0.1.0 1f2e",
  "keys": {"build": "1f2e", "link": "3d4c"},
  "codegen": {"generator": "bin/tolva-codegen", "manifests": "manifests"},
  "compile": {
    "precompile": ["{cxx}", "-x", "c++-header", "{header}", "-o", "{pch}"],
    "command": ["{cxx}", "-include-pch", "{pch}", "-I{generated}", "-c", "{source}", "-o", "{object}"]
  },
  "link": {"command": ["{cxx}", "{objects}", "-o", "{output}"], "host_objects": ["lib/host_main.o"]},
  "stage": [
    {"kind": "file", "from": "files/README.txt", "to": "README.txt"},
    {"kind": "directory", "from": "files/assets", "to": "data/assets"}
  ]
}
)",
      R"([1, "linux-amd64", "r\u00e9v", ["b", "l"], ["bin/g", "m"], [[], ["{cxx}"]], [["{cxx}"], []],
 [["file", "a", "b"]]])",
      R"({"format": 2, "platform": "linux-amd64", "revision": "r", "keys": ["b", "l"], "codegen": ["g", "m"],
 "compile": [[], []], "link": [[], []], "stage": [], "format": 1})",
      R"({"format": 1, "platform": "linux-amd64", "revision": "r", "keys": ["b", "l"], "codegen": ["g", "m"],
 "compile": [[], []], "link": [[], []], "stage": [{"kind": "file", "from": "../x", "to": "/y"}]})",
      R"({"format": 4294967296, "platform": null, "revision": 1.5e3, "keys": {}})",
  };
  tolva::fuzz::WriteSeeds(dir, "kit", seeds, ".json");
  return 0;
}
