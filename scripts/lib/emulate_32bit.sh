#!/usr/bin/env bash
# emulate_32bit.sh COMMAND...: runs COMMAND so that every 32-bit x86 program it
# starts, itself or through its children (Wine's 32-bit loader and all that
# Wine starts), runs under qemu-i386, Debian's qemu-user.
#
# The kernel hands a program to qemu through binfmt_misc. Since Linux 6.7 a
# user namespace can mount a binfmt_misc instance of its own, so the
# registration lives in a private user and mount namespace and changes nothing
# for the rest of the machine; it ends with the last process inside. COMMAND
# runs in a nested user namespace that maps the caller's own user and group
# back, so that files it makes, and the Wine server's socket folder (named
# after the user id), are the caller's as outside.
set -euo pipefail

lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${1:-}" != --inside ]; then
  [ $# -gt 0 ] || { echo "usage: emulate_32bit.sh COMMAND..." >&2; exit 2; }
  command -v qemu-i386 >/dev/null ||
    { echo "no qemu-i386 (Debian's qemu-user; scripts/test installs it)" >&2; exit 1; }
  exec unshare --user --map-root-user --mount -- "$lib/emulate_32bit.sh" --inside "$(id -u)" "$(id -g)" "$@"
fi
uid=$2 gid=$3
shift 3

binfmt=/proc/sys/fs/binfmt_misc
mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || {
  echo "cannot mount a binfmt_misc of a user namespace on $binfmt (needs Linux 6.7 or later; this is $(uname -r))" >&2
  exit 1
}
# i386 ELF executables and shared objects. "F" opens the interpreter now, so
# that it is found whatever the programs see as their file system.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":kivmod-i386:M::$magic:$mask:$lib/qemu_i386_for_wine.sh:F" >"$binfmt/register"

export KIVMOD_32BIT_EMULATOR=qemu-i386
# qemu-user delivers the faults a program takes (Wine lives on them: a stack
# that grows, memory it watches) badly once the program runs a second
# thread: with the one Kivmod.exe starts, the timer of its notices of long
# library calls, about one emulated run in three crashed or hung. The
# notices are left out under emulation (a setting meant for tests); natively
# they run as everywhere.
export KIVMOD_TEST_SECOND_MS=0
exec unshare --map-user="$uid" --map-group="$gid" -- "$@"
