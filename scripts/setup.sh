#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, where it
# is missing. Sourced by run.sh and test.sh.
set -euo pipefail

APT_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libgl-dev
  nlohmann-json3-dev libssl-dev libbrotli-dev libicu-dev libcurl4-openssl-dev
  libgtest-dev googletest
  xvfb xauth xdotool x11-utils fonts-dejavu-core fonts-noto-color-emoji
  qt6-gtk-platformtheme
  openssl
)
# The Windows build (the windows-mingw preset): the MinGW-w64 cross compiler
# with posix threads, its tools, and Wine to run the tests. Wine's
# recommendations (fonts, Mono, Gecko, ...) are not needed for that.
WINDOWS_APT_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64)
# A node from elsewhere (newer than Debian's) serves as well as the packaged one.
command -v node >/dev/null && command -v npm >/dev/null || APT_PACKAGES+=(nodejs npm)

missing_of() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}
mapfile -t missing < <(missing_of "${APT_PACKAGES[@]}")
mapfile -t missing_windows < <(missing_of "${WINDOWS_APT_PACKAGES[@]}")
if ((${#missing[@]} + ${#missing_windows[@]})); then
  echo "Installing: ${missing[*]} ${missing_windows[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ((${#missing_windows[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing_windows[@]}" >/dev/null
  fi
fi

# Front-end and end-to-end packages, from their lock files.
for dir in frontend tests/e2e tools/platform-server; do
  [ -f "$dir/package-lock.json" ] || continue
  if [ ! -d "$dir/node_modules" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done

# PowerShell 7, a local .NET tool that only the tests use: it parses every
# script the client can send (the client itself starts the system's
# Windows PowerShell 5.1). Kept in tools/powershell/, which git ignores.
POWERSHELL_VERSION=7.6.9
POWERSHELL_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/powershell"
if [ ! -x "$POWERSHELL_DIR/pwsh" ] || [ ! -d "$POWERSHELL_DIR/.store/powershell/$POWERSHELL_VERSION" ]; then
  command -v dotnet >/dev/null || { echo "setup: the .NET SDK (dotnet) is needed to install PowerShell $POWERSHELL_VERSION for the tests" >&2; exit 1; }
  echo "Installing PowerShell $POWERSHELL_VERSION into $POWERSHELL_DIR"
  rm -rf "$POWERSHELL_DIR"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet tool install --tool-path "$POWERSHELL_DIR" PowerShell --version "$POWERSHELL_VERSION" >/dev/null
fi
