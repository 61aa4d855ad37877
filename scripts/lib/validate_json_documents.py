#!/usr/bin/python3
# Validates Kivmod --json documents against the document's JSON Schema with
# Debian's python3-jsonschema (draft 2020-12), which belongs to the system's
# python3: hence /usr/bin/python3, never another python3 earlier on PATH.
#
# validate_json_documents.py [--closed] SCHEMA DOCUMENT...
#
# --closed: every object the schema describes may hold only the fields it
# names. The schema itself lets an object hold more, since a later release
# of the same format may add fields; a release's own documents must hold no
# field its schema does not describe, so the tests validate them closed,
# and a misspelt field fails as a missing one does. A field added within a
# format ("x-added" in its schema) is not required, so that the documents
# of the format's earlier releases stay valid; closed, it is, since this
# release always writes it.
#
# Says each mismatch, a line each, and ends with 1 when there was one; 2
# when the schema is no valid schema; 3 when python3-jsonschema is missing.
import json
import sys

try:
    import jsonschema
except ImportError:
    sys.stderr.write("validate_json_documents.py: python3-jsonschema is not installed "
                     "(apt-get install python3-jsonschema)\n")
    sys.exit(3)


def closed(schema):
    """The schema with every object it describes closed to other fields."""
    if isinstance(schema, dict):
        schema = {key: closed(value) for key, value in schema.items()}
        kinds = schema.get("type")
        kinds = kinds if isinstance(kinds, list) else [kinds]
        if "object" in kinds and "properties" in schema:
            schema.setdefault("additionalProperties", False)
            added = [name for name, field in schema["properties"].items()
                     if isinstance(field, dict) and "x-added" in field]
            if added:
                schema["required"] = list(schema.get("required", [])) + added
        return schema
    if isinstance(schema, list):
        return [closed(item) for item in schema]
    return schema


def main(arguments):
    close = arguments[:1] == ["--closed"]
    if close:
        arguments = arguments[1:]
    if len(arguments) < 2:
        sys.stderr.write("usage: validate_json_documents.py [--closed] SCHEMA DOCUMENT...\n")
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        schema = json.load(file)
    validator_class = jsonschema.Draft202012Validator
    try:
        validator_class.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        print(f"{arguments[0]}: not a valid draft 2020-12 schema: {error.message}")
        return 2
    validator = validator_class(closed(schema) if close else schema)
    mismatches = 0
    for name in arguments[1:]:
        try:
            with open(name, encoding="utf-8") as file:
                document = json.load(file)
        except (OSError, ValueError) as error:
            print(f"{name}: no JSON document: {error}")
            mismatches += 1
            continue
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
            where = "/".join(str(part) for part in error.absolute_path) or "(the document)"
            print(f"{name}: at {where}: {error.message}")
            mismatches += 1
    return 1 if mismatches else 0


sys.exit(main(sys.argv[1:]))
