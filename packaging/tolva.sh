#!/bin/sh
# Starts the Tolva launcher of this folder, wherever it was unpacked. The
# folder is the application's own (APPDIR); the search paths look into it
# first: its programs, its libraries (lib/, empty while the launcher runs on
# the system's GTK and WebKitGTK) and its data (share/: the icons). The
# launcher gives the programs it starts the system's paths again.
here=$(dirname "$(readlink -f "$0")")
APPDIR=$here
PATH="$here${PATH:+:$PATH}"
LD_LIBRARY_PATH="$here/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
XDG_DATA_DIRS="$here/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export APPDIR PATH LD_LIBRARY_PATH XDG_DATA_DIRS
exec "$here/tolva-launcher" "$@"
