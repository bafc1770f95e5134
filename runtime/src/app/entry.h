#pragma once
// The game program's entry: flags, the SDL app context, the application the
// game registered, its message loop and the exit code.
namespace rex {

int RunWindowedApp(int argc, char** argv);

}  // namespace rex
