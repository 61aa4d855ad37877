#!/usr/bin/env bash
# check_needed_libraries.sh PROGRAM: the shared libraries PROGRAM's dynamic
# section names (DT_NEEDED) are glibc's C library and dynamic loader alone.
# Starting is most of what a run of Kivmod costs, and each further library
# (libstdc++ brings libm and libgcc_s) is loaded and relocated at every start.
# libdl counts as the C library: glibc keeps dlopen there until 2.34, in libc
# itself from 2.34. Prints what it found; exits 1 naming any other library,
# or when the C library is not among them (a format this check misreads).
set -euo pipefail
program=$1
name=$(basename "$program")
[ -f "$program" ] || { echo "missing: $program" >&2; exit 1; }
needed=$(LC_ALL=C readelf --dynamic --wide "$program" |
  sed -n 's/.*(NEEDED)[[:space:]]*Shared library: \[\(.*\)\]$/\1/p')
echo "$name needs:" $needed
libc=no status=0
for library in $needed; do
  case $library in
    libc.so.6) libc=yes ;;
    libdl.so.2 | ld-linux*.so.*) ;;
    *)
      echo "$name needs $library: it must need no library but the C library"
      status=1
      ;;
  esac
done
if [ "$libc" = no ]; then
  echo "$name needs no libc.so.6: not a program linked against glibc, or readelf misread"
  status=1
fi
exit "$status"
