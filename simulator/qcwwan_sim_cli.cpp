// qcwwan-sim: sets up and inspects the module that the stand-in QCWWAN.dll simulates.
// Exit status: 0 done, 1 the command failed (the line on standard error says
// why), 2 the command itself was wrong (a line saying how, then the usage).
#include <cstdio>
#include <cstring>
#include <string>

#include "sim_state.h"

static const char usage[] =
    "usage: qcwwan-sim COMMAND\n"
    "  init                      write a new state with every setting at its default\n"
    "  show                      print the state\n"
    "  set KEY VALUE             change one setting (see 'settings')\n"
    "  settings                  list the settings and what they mean\n"
    "  add-image FOLDER ID TECH CARR RGN GPS [--no-apps]\n"
    "                            write a firmware image into FOLDER (a Windows path);\n"
    "                            with --no-apps it lacks apps.mbn, as a broken image does\n"
    "  sample-store              fill the image store with sample images\n"
    "  reset                     reset the module: the pending image becomes the loaded "
    "firmware\n"
    "  -h, --help                print this text\n"
    "The state file is $QCWWAN_SIM_STATE, or qcwwan-sim.state in the current folder.\n";

static int Misuse(const std::string& what) {
  fprintf(stderr, "qcwwan-sim: %s\n", what.c_str());
  fputs(usage, stderr);
  return 2;
}

static int Fail(const std::string& what) {
  fprintf(stderr, "qcwwan-sim: %s\n", what.c_str());
  return 1;
}

static int Init(void) {
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem = lock.Problem();
  if (problem.empty() && WriteSimState(DefaultSimModule(), &problem)) return 0;
  return Fail(problem);
}

static int Show(void) {
  SimStateLock lock(SimStateLock::Shared);
  SimModule module;
  std::string problem;
  if (!ReadSimState(&module, &problem)) return Fail(problem);
  fputs(FormatSimState(module).c_str(), stdout);
  return 0;
}

static int Settings(void) {
  for (size_t i = 0; i < simSettingCount; ++i) {
    printf("%-18s %s (default: '%s')\n", simSettings[i].key, simSettings[i].meaning,
           simSettings[i].defaultValue);
  }
  return 0;
}

// Reads the state, lets change edit it and writes it back, all under the
// exclusive lock; change returns false to leave the file as it was.
template <typename Change>
static int ChangeState(Change change) {
  SimStateLock lock(SimStateLock::Exclusive);
  SimModule module;
  std::string problem = lock.Problem();
  if (!problem.empty() || !ReadSimState(&module, &problem)) return Fail(problem);
  if (!change(&module)) return 0;
  return WriteSimState(module, &problem) ? 0 : Fail(problem);
}

static int Set(const std::string& key, const std::string& value) {
  // A value is judged before the state is read, so that a wrong one is named first.
  SimModule judged = DefaultSimModule();
  std::string problem;
  if (!SetSimSetting(&judged, key, value, &problem)) return Fail(problem);
  return ChangeState(
      [&](SimModule* module) { return SetSimSetting(module, key, value, &problem); });
}

// An argument as a message quotes it; one that could garble a terminal is not echoed.
static std::string Shown(const std::string& argument) {
  for (char c : argument) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return "(not shown: unprintable)";
  }
  return "'" + argument + "'";
}

// Every number is one argument of its own: "1 2" is no ID, and no
// argument is split or joined to make up five.
static int AddImage(int argc, char** argv) {
  static const char* const names[] = {"ID", "TECH", "CARR", "RGN", "GPS"};
  bool withApps = argc == 8;
  if (!withApps && strcmp(argv[8], "--no-apps") != 0)
    return Misuse(std::string("add-image: unknown option '") + argv[8] + "'");
  std::string folder = argv[2];
  std::string unusable;
  if (!UsableImageFolder(folder, &unusable))
    return Misuse("add-image: FOLDER " + Shown(folder) + " " + unusable);
  SimDescriptor descriptor;
  for (size_t i = 0; i < 5; ++i) {
    if (!ParseSimNumber(argv[3 + i], &descriptor.values[i])) {
      return Misuse(std::string("add-image: ") + names[i] + " takes a number from 0 to " +
                    "4294967295, not " + Shown(argv[3 + i]));
    }
  }
  if (!WriteImage(folder, descriptor, withApps))
    return Fail("cannot write an image into " + folder);
  return 0;
}

static int SampleStore(void) {
  SimModule module;
  std::string problem;
  {
    SimStateLock lock(SimStateLock::Shared);
    if (!ReadSimState(&module, &problem)) return Fail(problem);
  }
  if (module.store.empty()) return Fail("the module has no image store");
  std::string packages = module.store + "\\Packages";
  static const SimDescriptor samples[] = {
      {{5, 1, 0, 0, 1}}, {{12, 1, 1, 1, 1}}, {{18, 2, 3, 2, 0}}};
  for (size_t i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
    std::string folder = packages + "\\" + std::to_string(i + 1);
    if (!WriteImage(folder, samples[i], true)) return Fail("cannot write " + folder);
  }
  // An image that lost a file, and a stray note: both are listed as holding no firmware.
  if (!WriteImage(packages + "\\4", SimDescriptor{{20, 2, 3, 2, 1}}, false)) {
    return Fail("cannot write " + packages + "\\4");
  }
  FILE* note = OpenInFolder(packages, "readme.txt", "wb");
  if (!note) return Fail("cannot write " + packages + "\\readme.txt");
  fputs("Firmware images for the simulated module, one per folder.\n", note);
  if (fclose(note) != 0) return Fail("cannot write " + packages + "\\readme.txt");
  printf("sample images written to %s\n", packages.c_str());
  return 0;
}

static int Reset(void) {
  std::string loaded;
  int status = ChangeState([&](SimModule* module) {
    if (module->pending.empty()) return false;
    loaded = module->pendingFirmware.spelled + " from " + module->pending;
    const SimModule defaults = DefaultSimModule();
    module->firmware = module->pendingFirmware;
    module->pending = defaults.pending;
    module->pendingFirmware = defaults.pendingFirmware;
    return true;
  });
  if (status != 0) return status;
  if (loaded.empty()) {
    printf("module reset; no firmware change was pending\n");
  } else {
    printf("module reset; loaded firmware %s\n", loaded.c_str());
  }
  return 0;
}

struct Command {
  const char* name;
  int fewest, most;       // arguments after the command's name
  const char* arguments;  // as the usage gives them
};

static const Command commands[] = {
    {"init", 0, 0, ""},
    {"show", 0, 0, ""},
    {"set", 2, 2, "KEY VALUE"},
    {"settings", 0, 0, ""},
    {"add-image", 6, 7, "FOLDER ID TECH CARR RGN GPS [--no-apps]"},
    {"sample-store", 0, 0, ""},
    {"reset", 0, 0, ""},
    {"-h", 0, 0, ""},
    {"--help", 0, 0, ""},
    {"help", 0, 0, ""},
};

int main(int argc, char** argv) {
  if (argc < 2) return Misuse("no command given");
  std::string name = argv[1];
  const Command* command = nullptr;
  for (const Command& known : commands) {
    if (name == known.name) command = &known;
  }
  if (!command) return Misuse("unknown command '" + name + "'");
  int given = argc - 2;
  if (given < command->fewest || given > command->most) {
    return Misuse(name + (command->most == 0 ? " takes no arguments"
                                             : std::string(" takes ") + command->arguments));
  }
  if (name == "init") return Init();
  if (name == "show") return Show();
  if (name == "set") return Set(argv[2], argv[3]);
  if (name == "settings") return Settings();
  if (name == "add-image") return AddImage(argc, argv);
  if (name == "sample-store") return SampleStore();
  if (name == "reset") return Reset();
  fputs(usage, stdout);
  return 0;
}
