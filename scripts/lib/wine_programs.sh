#!/usr/bin/env bash
# Where Wine's programs are, said in this one place: $KIVMOD_WINE64 (the
# 64-bit loader), $KIVMOD_WINE32 (the 32-bit one, from wine32:i386) and
# $KIVMOD_WINESERVER. Debian keeps them in /usr/lib/wine ($WINE_PROGRAMS), off
# PATH; any of them may be given in the environment instead.
# Sourced by the scripts; run by CMake, which reads the lines it prints.
#
# The scripts install Wine themselves (install_wine in common.sh), so a path
# looked up when this file is read may be missing only because Wine is not
# there yet: find_wine_programs looks them up again, and install_wine calls
# it once Wine is installed. What the environment gave is kept as it was.

WINE_PROGRAMS=${WINE_PROGRAMS:-/usr/lib/wine}
KIVMOD_WINE64_GIVEN=${KIVMOD_WINE64_GIVEN-${KIVMOD_WINE64:-}}
KIVMOD_WINE32_GIVEN=${KIVMOD_WINE32_GIVEN-${KIVMOD_WINE32:-}}
KIVMOD_WINESERVER_GIVEN=${KIVMOD_WINESERVER_GIVEN-${KIVMOD_WINESERVER:-}}

# first_program NAME...: the first of the paths or command names that runs here.
first_program() {
  for candidate in "$@"; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  return 1
}

# find_wine_programs: sets the three paths from what is installed now.
find_wine_programs() {
  KIVMOD_WINE64=${KIVMOD_WINE64_GIVEN:-$(first_program "$WINE_PROGRAMS/wine64" wine64 wine || true)}
  KIVMOD_WINE32=${KIVMOD_WINE32_GIVEN:-$(first_program "$WINE_PROGRAMS/wine" || true)}
  KIVMOD_WINESERVER=${KIVMOD_WINESERVER_GIVEN:-$(first_program "$WINE_PROGRAMS/wineserver" wineserver || true)}
}
find_wine_programs

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  printf 'KIVMOD_WINE64=%s\nKIVMOD_WINE32=%s\nKIVMOD_WINESERVER=%s\n' \
    "$KIVMOD_WINE64" "$KIVMOD_WINE32" "$KIVMOD_WINESERVER"
fi
