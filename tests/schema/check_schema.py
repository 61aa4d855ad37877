#!/usr/bin/python3
# The --json document's schema (schema/kivmod-document.schema.json): a valid
# draft 2020-12 schema that takes a document of every shape Kivmod writes and
# rejects the faults a document could have (a field misspelt, missing, of
# another kind, a word no cause has, fields that contradict each other);
# and its reason words are exactly those of Kivmod's table
# (console/unmade_requests.cpp), each with a row in README.md's table.
#
# check_schema.py SOURCE_DIR
import copy
import json
import os
import re
import subprocess
import sys
import tempfile

source = sys.argv[1]
schema_file = os.path.join(source, "schema", "kivmod-document.schema.json")
validator = os.path.join(source, "scripts", "lib", "validate_json_documents.py")
failures = []

RUN = {
    "format": 1,
    "version": "0.3",
    "library": {"status": 0, "path": "C:\\Tools\\QCWWAN.dll", "version": "1.0.7.12",
                "version_resource": "found", "bits": 32},
    "loaded": {"status": 0, "firmware": {"id": 5, "technology": 1, "carrier": 0, "region": 0,
                                         "gps": 1}},
    "device": {"status": 0, "id": "SIM-0123456789"},
    "store": {"status": 0, "path": "C:\\QCWWAN\\Store", "packages": "listed", "images": [
        {"name": "3", "status": 0, "firmware": {"id": 18, "technology": 2, "carrier": 3,
                                                "region": 2, "gps": 0}},
        {"name": "Łódź", "asked_as": "DD9F~1", "status": 4, "firmware": None},
        {"name": "NUL", "status": None, "firmware": None},
    ]},
    "request": {"argument": "3", "path": "C:\\QCWWAN\\Store\\Packages\\3", "status": 0,
                "outcome": "initiated"},
    "status": 0,
}


def changed(*edits):
    """RUN with each edit (a path of keys, and a value; DELETE takes it out) made."""
    document = copy.deepcopy(RUN)
    for path, value in edits:
        holder = document
        for key in path[:-1]:
            holder = holder[key]
        if value is DELETE:
            del holder[path[-1]]
        else:
            holder[path[-1]] = value
    return document


DELETE = object()
NOT_MADE = {"argument": "..", "path": "C:\\QCWWAN\\Store\\Packages\\..", "status": 160,
            "reason": "outside-the-store", "outcome": "not-made"}

# Documents Kivmod writes.
good = {
    "a request initiated": RUN,
    "the version alone": {"format": 1, "version": "0.3"},
    "no library": changed((["library"], {"status": 999, "path": None, "version": None,
                                         "version_resource": None, "bits": None}),
                          (["loaded"], {"status": 999, "firmware": None}),
                          (["device"], None), (["store"], None),
                          (["request"], {"argument": "3", "path": None, "status": 999,
                                         "outcome": "no-library"}), (["status"], 999)),
    "no store": changed((["store"], {"status": 1, "path": None, "packages": None,
                                     "images": []}), (["request"], None)),
    "a missing Packages folder": changed((["store", "packages"], "missing"),
                                         (["store", "images"], [])),
    "a request not made": changed((["request"], NOT_MADE), (["status"], 160)),
    "several arguments": changed((["request"], {"argument": None, "arguments": ["3", "4"],
                                                "path": None, "status": 160,
                                                "reason": "several-arguments",
                                                "outcome": "not-made"})),
    "a path too long": changed((["request"], dict(NOT_MADE, status=206, reason="too-long"))),
    "a refusal": changed((["request", "status"], 999), (["request", "outcome"], "refused")),
    "the device not answering": changed((["device"], {"status": 2, "id": None})),
    "a library without a version resource": changed((["library", "version"], None),
                                                    (["library", "version_resource"], "missing")),
    "a library on Linux": changed((["library", "version"], None), (["library", "bits"], 64),
                                  (["library", "version_resource"], "not-on-this-system")),
}
# Documents no run writes, each with what is wrong with it; `closed` marks a
# fault only the closed schema (the tests') catches: a field the schema does
# not name.
bad = {
    "a misspelt field": (changed((["store", "images", 0, "firmware", "tech"], 2),
                                 (["store", "images", 0, "firmware", "technology"], DELETE)),
                         False),
    "a field misspelt where it may be left out": (
        changed((["request", "askedAs"], "C:\\QCWWAN\\Store\\Packages\\3")), True),
    "an unknown field": (changed((["store", "healthy"], True)), True),
    "no device": (changed((["device"], DELETE)), False),
    "no format": (changed((["format"], DELETE)), False),
    "another format": (changed((["format"], 2)), False),
    "a status as text": (changed((["status"], "0")), False),
    "a negative status": (changed((["status"], -1)), False),
    "a status past 32 bits": (changed((["status"], 4294967296)), False),
    "no reason for a request not made": (
        changed((["request"], {k: v for k, v in NOT_MADE.items() if k != "reason"})), False),
    "a reason no cause has": (changed((["request"], dict(NOT_MADE, reason="bad-name"))), False),
    "a reason for a request made": (changed((["request", "reason"], "too-long")), False),
    "too-long with 160": (changed((["request"], dict(NOT_MADE, reason="too-long"))), False),
    "an outcome no run has": (changed((["request", "outcome"], "made")), False),
    "firmware after a failed query": (changed((["loaded", "status"], 9)), False),
    "zeros taken for firmware": (changed((["store", "images", 1, "firmware"],
                                          RUN["loaded"]["firmware"])), False),
    "a device identifier with a failure": (changed((["device", "status"], 2)), False),
    "a Packages word without a store": (changed((["store", "path"], None)), False),
    "images from a missing Packages folder": (changed((["store", "packages"], "missing")), False),
    "a Packages word no read has": (changed((["store", "packages"], "empty")), False),
    "a version without a resource found": (changed((["library", "version_resource"], "damaged")),
                                           False),
    "a version guessed from nothing": (changed((["library", "path"], None)), False),
    "no word for how the version was read": (changed((["library", "version_resource"], DELETE)),
                                             True),
    "a version that is no file version": (changed((["library", "version"], "1.0")), False),
    "a width no library has": (changed((["library", "bits"], 16)), False),
    "several arguments with one argument": (
        changed((["request", "arguments"], ["3", "4"])), False),
}


# A document of an earlier release of format 1, before the library's version
# fields were added: the shipped schema takes it (a field added within a
# format is never required), the tests' closed copy does not.
EARLIER_RELEASE = changed((["library", "version"], DELETE), (["library", "version_resource"], DELETE),
                          (["library", "bits"], DELETE))
bad["a library line without the fields this release adds"] = (EARLIER_RELEASE, True)


def validate(documents, closed):
    """The names of the documents the validator rejects."""
    with tempfile.TemporaryDirectory() as folder:
        files = {}
        for name, document in documents.items():
            file = os.path.join(folder, f"{len(files)}.json")
            with open(file, "w", encoding="utf-8") as out:
                json.dump(document, out, ensure_ascii=False)
            files[file] = name
        run = subprocess.run([validator] + (["--closed"] if closed else []) + [schema_file] +
                             list(files), capture_output=True, text=True)
        if run.returncode not in (0, 1):
            failures.append(f"the validator ended with {run.returncode}: {run.stdout}{run.stderr}")
        return {files[line.split(":", 1)[0]] for line in run.stdout.splitlines()}


if validate({"earlier release": EARLIER_RELEASE}, False):
    failures.append("open schema: a document of an earlier release of format 1 is rejected")
for closed in (True, False):
    kind = "closed" if closed else "open"
    for name in validate(good, closed):
        failures.append(f"the {kind} schema rejects a document Kivmod writes: {name}")
    rejected = validate({name: document for name, (document, _) in bad.items()}, closed)
    for name, (_, only_closed) in bad.items():
        if name not in rejected and (closed or not only_closed):
            failures.append(f"the {kind} schema takes a document with {name}")

# The reason words: the schema's, the code's table, the README's rows.
with open(schema_file, encoding="utf-8") as file:
    schema_words = json.load(file)["$defs"]["reason"]["enum"]
with open(os.path.join(source, "console", "unmade_requests.cpp"), encoding="utf-8") as file:
    code_words = re.findall(r'\{UnmadeRequest::\w+, "([^"]+)"\}', file.read())
with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
    readme = file.read()
if not code_words:
    failures.append("no reason words read from console/unmade_requests.cpp")
if schema_words != code_words:
    failures.append(f"the schema's reason words {schema_words} are not the code's {code_words}")
for word in code_words:
    if not re.search(r"^\| `" + re.escape(word) + r"` \|", readme, re.MULTILINE):
        failures.append(f"README.md's table of reasons has no row for {word}")
    if not re.fullmatch(r"[a-z]+(-[a-z]+)*", word):
        failures.append(f"{word} is no lower-case word")

for failure in failures:
    print(f"FAIL: {failure}")
if failures:
    sys.exit(1)
print(f"the schema takes {len(good)} documents Kivmod writes, rejects {len(bad)} it does not, "
      f"and names the reasons {', '.join(code_words)}")
