/*
 * Passes the command line to the windowed-app runner and returns its result.
 */
#include "entry.h"

int main(int argc, char** argv) { return rex::RunWindowedApp(argc, argv); }
