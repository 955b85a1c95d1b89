# Prints a DBF table (with its DBT memo texts) as JSON, as python3-dbfread
# reads it: the field list, the records that are not deleted, and the number
# of deleted ones.
import json
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], encoding="cp1252", load=True)
print(json.dumps({
    "fields": [[f.name, f.type, f.length, f.decimal_count] for f in table.fields],
    "records": [dict(r) for r in table.records],
    "deleted": len(table.deleted),
}, default=str))
