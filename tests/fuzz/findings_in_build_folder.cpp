#include <cstring>
#include <vector>

// libFuzzer saves findings in the current folder unless told otherwise, and
// run by hand that may be the source tree: they go to the build folder then.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 ||
        strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
      return 0;
  }
  static std::vector<char*> withPrefix;
  static char prefix[] = "-artifact_prefix=" KIVMOD_FUZZ_FINDINGS_PREFIX;
  withPrefix.assign(*argv, *argv + *argc);
  withPrefix.insert(withPrefix.begin() + 1, prefix);
  withPrefix.push_back(nullptr);
  ++*argc;
  *argv = withPrefix.data();
  return 0;
}
