#!/usr/bin/env python3
"""Prints what a request sheet holds for a reader: protection, unlocked cells, validations and
defined names, one fact a line."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print("protected", ws.protection.sheet, "password", ws.protection.password or "")
for row in ws.iter_rows():
    for c in row:
        if not c.protection.locked:
            print("unlocked", c.coordinate)
for dv in ws.data_validations.dataValidation:
    print("validation", dv.type, dv.operator, dv.formula1, str(dv.sqref))
names = wb.defined_names
try:
    items = [(n.name, n.attr_text) for n in names.definedName]
except AttributeError:
    items = [(k, v.attr_text) for k, v in names.items()]
for name, text in sorted(items):
    if name.startswith("SPC_"):
        print("name", name, text)
