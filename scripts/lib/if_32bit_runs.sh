#!/usr/bin/env bash
# if_32bit_runs.sh [--skips-itself] COMMAND...: runs COMMAND, a suite of the
# 32-bit builds, where 32-bit programs run: natively, or under qemu-i386
# user-mode emulation where the kernel refuses them (or KIVMOD_EMULATE_32BIT=1
# asks for it). Where neither works it says why and exits 77, which CTest
# reports as a skipped test, never as a passed one; with --skips-itself it
# runs COMMAND natively instead, which checks what it can without running
# 32-bit programs and then skips (through need_32bit_programs in wine.sh).
set -euo pipefail
lib=$(dirname "${BASH_SOURCE[0]}")
source "$lib/probe_32bit.sh"
skips_itself=no
if [ "${1:-}" = --skips-itself ]; then
  skips_itself=yes
  shift
fi
choose_32bit_way
describe_32bit_way
case $way_32bit in
  native) exec "$@" ;;
  emulated)
    [ -n "${KIVMOD_32BIT_EMULATOR:-}" ] && exec "$@"
    exec "$lib/emulate_32bit.sh" "$@"
    ;;
  *)
    if [ "$skips_itself" = yes ]; then
      export KIVMOD_32BIT_UNAVAILABLE=$why_32bit
      exec "$@"
    fi
    exit 77
    ;;
esac
