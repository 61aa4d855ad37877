# Shared by scripts/demo, scripts/test, scripts/package and scripts/fuzz:
# where the source and the builds are, which Debian packages each needs and
# how to install the missing ones, and how the builds are configured.
# Sourced, not run.

KIVMOD_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KIVMOD_BUILD=${KIVMOD_BUILD:-$KIVMOD_ROOT/build}
mkdir -p "$KIVMOD_BUILD"

# Installs the Debian packages among "$@" that are not installed yet.
install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Wine runs the Windows builds: wine64 for the 64-bit one, wine32 from Debian's
# i386 architecture for the 32-bit one, which most users need.
install_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" dpkg --add-architecture i386
    # The package lists must learn of i386 before wine32 can be found.
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" ||
      "${as_root[@]}" apt-get update -qq
  fi
  install_missing wine64 wine32:i386
  # Looked up when this file was read, perhaps before Wine was there.
  find_wine_programs
}
source "$KIVMOD_ROOT/scripts/lib/wine_programs.sh"

# Where the kernel refuses 32-bit programs (or KIVMOD_EMULATE_32BIT=1 asks
# for it), the 32-bit builds run under qemu-i386: installs it there.
install_32bit_way() {
  source "$KIVMOD_ROOT/scripts/lib/probe_32bit.sh"
  if [ "${KIVMOD_EMULATE_32BIT:-}" = 1 ] || ! can_run_32bit; then
    install_missing "${EMULATION_PACKAGES[@]}"
  fi
}

# PowerShell 7 (pwsh) runs the example PowerShell script's cases. It comes as a
# .NET global tool, into ~/.dotnet/tools, where the build looks for it; where
# it cannot be installed, those cases are skipped and say why.
POWERSHELL_VERSION=7.6.9
install_powershell() {
  if command -v pwsh >/dev/null || [ -x "$HOME/.dotnet/tools/pwsh" ]; then return 0; fi
  if ! command -v dotnet >/dev/null; then
    echo "Not installing PowerShell $POWERSHELL_VERSION: there is no dotnet to install it with;" \
      "the PowerShell script's cases will be skipped"
    return 0
  fi
  echo "Installing: PowerShell $POWERSHELL_VERSION (dotnet tool install --global PowerShell)"
  dotnet tool install --global PowerShell --version "$POWERSHELL_VERSION" >/dev/null ||
    echo "PowerShell $POWERSHELL_VERSION could not be installed; the PowerShell script's cases" \
      "will be skipped"
}

# locales: the sources of the locales the tests make, in which Wine takes
# the ANSI code pages of users outside the ASCII world; nlohmann-json3-dev:
# the JSON parser that reads Kivmod's --json document back in the tests;
# python3-jsonschema: the validator that holds every document the tests and
# the release checks read to its schema (scripts/lib/validate_json_documents.py),
# for the system's /usr/bin/python3.
BUILD_PACKAGES=(cmake make g++ libgtest-dev libgmock-dev g++-mingw-w64-x86-64 g++-mingw-w64-i686
  locales nlohmann-json3-dev python3-jsonschema)
# The checks beside the tests: sanitizers and libFuzzer (clang and its
# runtimes), memcheck, formatting and static analysis.
CHECK_PACKAGES=(clang libclang-rt-dev valgrind clang-format clang-tidy cppcheck)
# Where the kernel refuses 32-bit programs, the 32-bit suites run under
# qemu-i386 (scripts/lib/emulate_32bit.sh).
EMULATION_PACKAGES=(qemu-user)
# The checks of the release archives: unpacking, the Windows ones under Wine,
# the document's validator, and git for the check that the source tree
# stays clean.
PACKAGE_CHECK_PACKAGES=(unzip wine64 python3-jsonschema git)
# Making releases: zip archives, MSIs (wixl, and msitools' msibuild, run at
# the release's time by faketime), Authenticode signatures.
RELEASE_PACKAGES=(zip wixl msitools faketime osslsigncode openssl)

# configure_and_build NAME [cmake options...]: one build tree under build/.
# Our builds stop at any warning (a user's build does not, by default).
configure_and_build() {
  local name=$1
  shift
  cmake -S "$KIVMOD_ROOT" -B "$KIVMOD_BUILD/$name" -G "Unix Makefiles" -DKIVMOD_WERROR=ON "$@" \
    >/dev/null
  cmake --build "$KIVMOD_BUILD/$name" -j "$(nproc)"
}

build_fuzz_target() {
  configure_and_build fuzz -DCMAKE_CXX_COMPILER=clang++ -DKIVMOD_FUZZ=ON
}

# The two Windows builds (32-bit, for the 32-bit vendor libraries, and
# 64-bit), which the Linux build's tests run under Wine, and the Linux build.
build_all() {
  configure_and_build win-x86_64 -DCMAKE_TOOLCHAIN_FILE="$KIVMOD_ROOT/cmake/mingw-w64-x86_64.cmake"
  configure_and_build win-i686 -DCMAKE_TOOLCHAIN_FILE="$KIVMOD_ROOT/cmake/mingw-w64-i686.cmake"
  configure_and_build linux -DBUILD_TESTING=ON -DKIVMOD_WIN64_BUILD_DIR="$KIVMOD_BUILD/win-x86_64" \
    -DKIVMOD_WIN32_BUILD_DIR="$KIVMOD_BUILD/win-i686" "$@"
}

# The Linux build under the sanitizers and the fuzz target; the Linux build's
# tests then run their suites too.
build_checked() {
  configure_and_build linux-sanitize -DCMAKE_CXX_COMPILER=clang++ -DKIVMOD_SANITIZE=ON \
    -DBUILD_TESTING=ON
  build_fuzz_target
}
