"""Prints a table as python3-dbfread reads it, as JSON: its fields and, per
record, the deleted flag and the values (memo texts included)."""
import json
import sys

from dbfread import DBF


def main(path):
    table = DBF(path, encoding="cp1252", char_decode_errors="strict", load=True, lowernames=False)
    out = {
        "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
        "records": [],
    }
    for deleted, records in ((False, table.records), (True, table.deleted)):
        for record in records:
            out["records"].append({"deleted": deleted, "values": dict(record)})
    json.dump(out, sys.stdout, default=str, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1])
