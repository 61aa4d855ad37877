// qcwwan-sim: sets up and inspects the module that the stand-in QCWWAN.dll simulates.
// Exit status: 0 done, 1 the command failed (the line on standard error says
// why), 2 the command itself was wrong (a line saying how, then the usage).
#include <cstdio>
#include <cstring>
#include <string>

#include "sim_state.h"

static void PrintUsage(FILE* to);

static int Misuse(const std::string& what) {
  fprintf(stderr, "qcwwan-sim: %s\n", what.c_str());
  PrintUsage(stderr);
  return 2;
}

static int Fail(const std::string& what) {
  fprintf(stderr, "qcwwan-sim: %s\n", what.c_str());
  return 1;
}

static int Init(int, char**) {
  SimStateLock lock(SimStateLock::Exclusive);
  std::string problem = lock.Problem();
  if (problem.empty() && WriteSimState(DefaultSimModule(), &problem)) return 0;
  return Fail(problem);
}

static int Show(int, char**) {
  SimStateLock lock(SimStateLock::Shared);
  SimModule module;
  std::string problem;
  if (!ReadSimState(&module, &problem)) return Fail(problem);
  fputs(FormatSimState(module).c_str(), stdout);
  return 0;
}

static int Settings(int, char**) {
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

static int Set(int, char** arguments) {
  const std::string key = arguments[0], value = arguments[1];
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
static int AddImage(int count, char** arguments) {
  static const char* const names[] = {"ID", "TECH", "CARR", "RGN", "GPS"};
  bool withApps = count == 6;
  if (!withApps && strcmp(arguments[6], "--no-apps") != 0)
    return Misuse(std::string("add-image: unknown option '") + arguments[6] + "'");
  std::string folder = arguments[0];
  std::string unusable;
  if (!UsableImageFolder(folder, &unusable))
    return Misuse("add-image: FOLDER " + Shown(folder) + " " + unusable);
  SimDescriptor descriptor;
  for (size_t i = 0; i < 5; ++i) {
    if (!ParseSimNumber(arguments[1 + i], &descriptor.values[i])) {
      return Misuse(std::string("add-image: ") + names[i] + " takes a number from 0 to " +
                    "4294967295, not " + Shown(arguments[1 + i]));
    }
  }
  if (!WriteImage(folder, descriptor, withApps))
    return Fail("cannot write an image into " + folder);
  return 0;
}

static int SampleStore(int, char**) {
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

static int Reset(int, char**) {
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

static int Help(int, char**) {
  PrintUsage(stdout);
  return 0;
}

// A command: its name, how many arguments follow it, its synopsis and what
// it does as the usage shows them (nothing, for a name the usage leaves
// out), and the function that runs it, given its arguments.
struct Command {
  const char* name;
  int fewest, most;
  const char* synopsis;  // the name, then the arguments it takes
  const char* does;      // its lines in the usage
  int (*run)(int count, char** arguments);
};

static const Command commands[] = {
    {"init", 0, 0, "init", "write a new state with every setting at its default", Init},
    {"show", 0, 0, "show", "print the state", Show},
    {"set", 2, 2, "set KEY VALUE", "change one setting (see 'settings')", Set},
    {"settings", 0, 0, "settings", "list the settings and what they mean", Settings},
    {"add-image", 6, 7, "add-image FOLDER ID TECH CARR RGN GPS [--no-apps]",
     "write a firmware image into FOLDER (a Windows path);\n"
     "with --no-apps it lacks apps.mbn, as a broken image does",
     AddImage},
    {"sample-store", 0, 0, "sample-store", "fill the image store with sample images", SampleStore},
    {"reset", 0, 0, "reset", "reset the module: the pending image becomes the loaded firmware",
     Reset},
    {"-h", 0, 0, "-h, --help", "print this text", Help},
    {"--help", 0, 0, "--help", nullptr, Help},
    {"help", 0, 0, "help", nullptr, Help},
};

// What each command does, beside its synopsis, one line under the other.
static void PrintUsage(FILE* to) {
  fputs("usage: qcwwan-sim COMMAND\n", to);
  for (const Command& command : commands) {
    if (!command.does) continue;
    // A synopsis too wide for its column has a line to itself.
    bool ownLine = strlen(command.synopsis) >= 26;
    fprintf(to, ownLine ? "  %s\n" : "  %-26s", command.synopsis);
    for (const char* line = command.does; *line; ownLine = true) {
      size_t length = strcspn(line, "\n");
      fprintf(to, "%*s%.*s\n", ownLine ? 28 : 0, "", static_cast<int>(length), line);
      line += length + (line[length] == '\n');
    }
  }
  fputs("The state file is $QCWWAN_SIM_STATE, or qcwwan-sim.state in the current folder.\n", to);
}

int main(int argc, char** argv) {
  if (argc < 2) return Misuse("no command given");
  std::string name = argv[1];
  for (const Command& command : commands) {
    if (name != command.name) continue;
    int given = argc - 2;
    if (given < command.fewest || given > command.most) {
      // What follows the name in the synopsis is what the command takes.
      const char* takes = command.most == 0 ? " no arguments" : strchr(command.synopsis, ' ');
      return Misuse(name + " takes" + takes);
    }
    return command.run(given, argv + 2);
  }
  return Misuse("unknown command '" + name + "'");
}
