#!/bin/sh
# The interpreter emulate_32bit.sh has the kernel hand i386 programs to:
# qemu-i386 (Debian's qemu-user), set for Wine. Its options are given here
# rather than through qemu's environment variables, since Wine and the tests
# start programs with environments of their own.
#
# qemu 7.2 looks for free guest memory one page at a time, and Wine reserves
# the address space in many pieces: with qemu's defaults one start of Wine's
# 32-bit loader takes over a minute. With 64 KiB pages (-p; Windows' own
# allocation granularity) and the guest's address space cut to 16 MiB past
# 2 GiB (-R; a 32-bit program that is not large-address-aware gets 2 GiB
# under Wine, and Wine fails to start without a little room above), it takes
# about a second.
qemu=$(command -v qemu-i386 || echo /usr/bin/qemu-i386)
exec "$qemu" -p 65536 -R 0x81000000 "$@"
