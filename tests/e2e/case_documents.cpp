// Every whole document a --json run writes is validated against the
// document's JSON Schema (schema/kivmod-document.schema.json) by a real
// validator, Debian's python3-jsonschema, closed to fields the schema does
// not name (scripts/lib/validate_json_documents.py says why). Starting
// Python costs half a second, so a case's documents are kept as files and
// validated together as it ends.
#include <filesystem>
#include <fstream>

#include "case_parts.h"
#include "kivmod_case.h"

namespace fs = std::filesystem;

// A run whose first argument asks for the document, written whole: a run
// the library ended leaves it cut short, which is no document, and a case
// that expects one says so itself. A terminal's output is drawn by the
// terminal, not written as the document's bytes.
void KivmodCase::KeepJsonDocument(const std::vector<std::string>& arguments, const RunResult& run) {
  bool direct = launch_ == Launch::Directly || launch_ == Launch::WithoutPrivileges;
  if (arguments.empty() || !direct || !how_.outputFile.empty()) return;
  if (ReservedArgumentOf(arguments[0].c_str(), nullptr) != ReservedArgument::Json) return;
  const std::string& output = run.output;
  bool whole = output.size() >= 3 && output.front() == '{' &&
               output.compare(output.size() - 2, 2, "}\n") == 0;
  if (!whole) return;
  std::string file = caseDir_ + "/document-" + std::to_string(documents_.size() + 1) + ".json";
  std::ofstream(file, std::ios::binary) << output;
  documents_.push_back(file);
}

void KivmodCase::ValidateJsonDocuments(void) {
  if (documents_.empty()) return;
  std::vector<std::string> argv = {
      std::string(KIVMOD_SOURCE_DIR) + "/scripts/lib/validate_json_documents.py", "--closed",
      std::string(KIVMOD_SOURCE_DIR) + "/schema/kivmod-document.schema.json"};
  argv.insert(argv.end(), documents_.begin(), documents_.end());
  RunResult validation = RunInFolder(caseDir_, argv, CurrentEnvironment());
  EXPECT_EQ(0, validation.exitCode) << "documents that do not match the schema:\n"
                                    << validation.output << validation.errors;
  documents_.clear();
}
