#!/usr/bin/env bash
# Starts or stops the Wine session that the cross build's tests share: a
# private Xvfb display (windows, hooks and SendInput need one) and a
# persistent wineserver on the build tree's prefix with Wine's helper
# processes already up, so that each test program starts in a fraction of a
# second instead of booting Wine again.
#   wine-session.sh EMULATOR WINE_LOADER WINESERVER SESSION_DIR start|stop
set -euo pipefail
emulator=$1
loader=$2
wineserver=$3
session=$4
action=$5
export WINEPREFIX="$session/prefix" WINEDEBUG=-all

# What this starts outlives the script: it must hold none of the caller's
# pipes, or the caller waits for it.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if ((fd > 2)); then eval "exec $fd>&-" 2>/dev/null || true; fi
done

stop() {
  "$wineserver" -k 2>/dev/null || true
  if [[ -s "$session/xvfb.pid" ]]; then
    kill "$(<"$session/xvfb.pid")" 2>/dev/null || true
  fi
  rm -f "$session/xvfb.pid" "$session/display"
}

case "$action" in
  start)
    stop
    : >"$session/display.new"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$session/display.new" </dev/null >/dev/null 2>&1 &
    echo $! >"$session/xvfb.pid"
    tries=0
    until [[ -s "$session/display.new" ]]; do
      tries=$((tries + 1))
      if ((tries > 100)) || ! kill -0 "$(<"$session/xvfb.pid")" 2>/dev/null; then
        echo "Xvfb did not start" >&2
        exit 1
      fi
      sleep 0.1
    done
    echo ":$(tr -d '\n' <"$session/display.new")" >"$session/display"
    rm -f "$session/display.new"
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # The first program starts Wine's services and desktop.
    "$emulator" "$loader" "$session" cmd.exe /c exit </dev/null >/dev/null 2>&1
    echo "Wine session on display $(<"$session/display")"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: wine-session.sh EMULATOR WINE_LOADER WINESERVER SESSION_DIR start|stop" >&2
    exit 2
    ;;
esac
