# Sourced: how this machine runs 32-bit x86 programs, which 32-bit Wine (and
# so the 32-bit Kivmod.exe) needs. Some kernels are built without that
# support and refuse them with "Exec format error"; there they can still run
# under qemu's user-mode emulation (scripts/lib/emulate_32bit.sh).

# write_32bit_probe FILE: writes a whole i386 ELF program, 93 bytes, that only
# calls exit(0): the ELF header, one loadable segment, then
# "mov eax, 1; xor ebx, ebx; int 0x80".
write_32bit_probe() {
  {
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' # 32-bit, little-endian
    printf '\x02\x00\x03\x00\x01\x00\x00\x00'                         # executable, i386
    printf '\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'             # entry, header offsets
    printf '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' # one program header
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' # load from offset 0
    printf '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' # 93 bytes, r-x
    printf '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80'                         # the code
  } >"$1"
  chmod +x "$1"
}

# run_32bit_probe [WRAPPER...]: runs the probe (through WRAPPER, if given);
# exit status 0 when it ran, otherwise 1 with what went wrong in $probe_said.
run_32bit_probe() {
  local probe status
  probe=$(mktemp "${TMPDIR:-/tmp}/kivmod-probe32.XXXXXX") || return 1
  write_32bit_probe "$probe"
  probe_said=$("$@" "$probe" 2>&1) && status=0 || status=$?
  rm -f "$probe"
  [ "$status" -eq 0 ] && return 0
  case $probe_said in
    *"Exec format error"*) probe_said="this kernel refuses 32-bit programs (Exec format error)" ;;
    *) probe_said="a 32-bit test program failed with status $status: $probe_said" ;;
  esac
  return 1
}

# can_run_32bit: exit status 0 when this machine runs 32-bit programs as they
# are (natively, or because the caller already runs under emulation);
# otherwise 1, with the reason in $why_not_32bit.
can_run_32bit() {
  why_not_32bit=
  run_32bit_probe || { why_not_32bit=$probe_said; return 1; }
}

# choose_32bit_way: how the 32-bit suites run here. Sets $way_32bit to
# "native", "emulated" or "none", and $why_32bit to the reason for an
# emulated way or for none. KIVMOD_EMULATE_32BIT=1 takes the emulated way even
# where 32-bit programs run as they are, so that the way itself is tested.
choose_32bit_way() {
  local because
  if [ -n "${KIVMOD_32BIT_EMULATOR:-}" ]; then
    way_32bit=emulated why_32bit="already inside the emulation"
    return 0
  fi
  if [ "${KIVMOD_EMULATE_32BIT:-}" = 1 ]; then
    because="KIVMOD_EMULATE_32BIT=1 asks for emulation"
  elif can_run_32bit; then
    way_32bit=native why_32bit=
    return 0
  else
    because=$why_not_32bit
  fi
  if run_32bit_probe "$(dirname "${BASH_SOURCE[0]}")/emulate_32bit.sh"; then
    way_32bit=emulated why_32bit=$because
  else
    way_32bit=none
    why_32bit="$because, and user-mode emulation does not work here: $probe_said"
  fi
}

# describe_32bit_way: one line for people, saying how the 32-bit suites run.
describe_32bit_way() {
  case $way_32bit in
    native) echo "The 32-bit suites run natively." ;;
    emulated) echo "The 32-bit suites run under qemu-i386 user-mode emulation ($why_32bit)." ;;
    *) echo "The 32-bit suites are skipped: $why_32bit." ;;
  esac
}
