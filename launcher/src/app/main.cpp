/*
 * Starts the launcher with the build's own settings and returns main_entry's status.
 */
#include "app/launcher.h"

int main() { return tolva::app::main_entry(); }
