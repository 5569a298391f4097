#!/usr/bin/env bash
# The cross build's test emulator: runs a Windows program of the build tree
# under Wine, in the tree's own prefix, on the display of its Wine session
# when one is up (see wine-session.sh).
#   run-under-wine.sh WINE_LOADER SESSION_DIR PROGRAM [ARGUMENT...]
set -euo pipefail
loader=$1
session=$2
shift 2
# Wine starts lasting helper processes (services, the desktop) from whatever
# program needs them first; they must not keep the caller's other pipes
# open, or the caller waits for them forever.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if ((fd > 2)); then eval "exec $fd>&-" 2>/dev/null || true; fi
done
# No Mono or Gecko installs, no menu entries, and no debugger that would
# hold a crashed test open waiting for someone to look.
export WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
if [[ -s "$session/display" ]]; then
  DISPLAY=$(<"$session/display")
  export DISPLAY
fi
exec "$loader" "$@"
