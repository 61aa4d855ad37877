# Sourced: can_run_32bit tells whether this machine runs 32-bit x86 programs,
# which 32-bit Wine (and so the 32-bit Kivmod.exe) needs. Some kernels are
# built without that support and refuse them with "Exec format error".

# can_run_32bit: exit status 0 when a tiny 32-bit Linux program runs here;
# otherwise 1, with the reason in $why_not_32bit.
can_run_32bit() {
  local probe status
  probe=$(mktemp "${TMPDIR:-/tmp}/kivmod-probe32.XXXXXX") || return 1
  # A whole i386 ELF program, 93 bytes, that only calls exit(0): the ELF
  # header, one loadable segment, then "mov eax, 1; xor ebx, ebx; int 0x80".
  {
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' # 32-bit, little-endian
    printf '\x02\x00\x03\x00\x01\x00\x00\x00'                         # executable, i386
    printf '\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'             # entry, header offsets
    printf '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' # one program header
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' # load from offset 0
    printf '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' # 93 bytes, r-x
    printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'                         # the code
  } >"$probe"
  chmod +x "$probe"
  why_not_32bit=$("$probe" 2>&1) && status=0 || status=$?
  rm -f "$probe"
  [ "$status" -eq 0 ] && return 0
  case $why_not_32bit in
    *"Exec format error"*) why_not_32bit="this kernel refuses 32-bit programs (Exec format error)" ;;
    *) why_not_32bit="a 32-bit test program failed with status $status: $why_not_32bit" ;;
  esac
  return 1
}
