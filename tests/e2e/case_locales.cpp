// The locales in which Wine takes the ANSI code pages the cases need. Wine
// takes its code page from the locale's language (en_US gives 1252, ru_RU
// 1251, el_GR 1253, ja_JP 932; hi_IN, whose Windows locale has no ANSI code
// page, UTF-8) and reads file names and arguments in the locale's encoding,
// so each is a UTF-8 locale, the encoding the cases write names in. They are
// made with localedef into the work folder, once for all test runs, and
// named in LOCPATH: the machine needs none of them installed.
#include <unistd.h>

#include <filesystem>

#include "case_parts.h"
#include "kivmod_case.h"

namespace fs = std::filesystem;

static std::string LocaleFolder(const std::string& language) {
  const std::string folder = std::string(KIVMOD_E2E_WORK_DIR) + "/locales";
  const std::string locale = language + ".UTF-8";
  if (fs::exists(folder + "/" + locale + "/LC_CTYPE")) return folder;
  // Made aside and moved in whole, as flavours run side by side.
  const std::string aside = folder + "/making-" + std::to_string(getpid());
  fs::create_directories(aside);
  RunResult made =
      RunInFolder(aside, {KIVMOD_LOCALEDEF, "-i", language, "-f", "UTF-8", aside + "/" + locale},
                  {"PATH=/usr/bin:/bin"});
  EXPECT_TRUE(fs::exists(aside + "/" + locale + "/LC_CTYPE"))
      << "localedef could not make " << locale
      << " (Debian's locales package holds its source): " << made.errors;
  std::error_code ignored;
  fs::rename(aside + "/" + locale, folder + "/" + locale, ignored);
  fs::remove_all(aside, ignored);
  return folder;
}

std::map<std::string, std::string> KivmodCase::InCodePage(unsigned codePage) {
  const char* language = codePage == 1252    ? "en_US"
                         : codePage == 1251  ? "ru_RU"
                         : codePage == 1253  ? "el_GR"
                         : codePage == 932   ? "ja_JP"
                         : codePage == 65001 ? "hi_IN"
                                             : nullptr;
  EXPECT_NE(nullptr, language) << "no locale known for code page " << codePage;
  if (!language) return {};
  return {{"LC_ALL", std::string(language) + ".UTF-8"}, {"LOCPATH", LocaleFolder(language)}};
}
