#!/usr/bin/env python3
"""Reads a spreadsheet back for tests/report/xlsxsheet_test.cpp and prints what it holds as JSON.

Usage: xlsx_cells.py FILE cells   every non-empty cell with its number format and boldness, the
                                  sheet's settings
       xlsx_cells.py FILE rows N  checks a sheet of N rows as the test wrote it (read-only mode)
Either way also the order of the rows and cells in the sheet's XML.
Texts are decoded as Excel decodes them (_xHHHH_ is the character HHHH); openpyxl leaves that to us.
"""
import datetime
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def excel_text(s):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), s)


def value(v):
    if isinstance(v, str):
        return excel_text(v)
    if isinstance(v, datetime.datetime):
        return v.strftime("date %Y-%m-%d")
    return v


def cells(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    out = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                out.append([c.row - 1, c.column - 1, value(c.value), c.number_format, bool(c.font.b)])
    setup = ws.page_setup
    return {
        "cells": out,
        "sheet": ws.title,
        "title": wb.properties.title,
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "printTitles": ws.print_title_rows,
        "columns": {k: [d.width, bool(d.hidden)] for k, d in ws.column_dimensions.items() if d.width},
        "orientation": setup.orientation,
        "paper": setup.paperSize,
        "fitToPage": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
        "fitToHeight": setup.fitToHeight,
        "header": ws.oddHeader.center.text,
    }


def rows(path, n):
    ws = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    bad = []
    count = 0
    for r, row in enumerate(ws.iter_rows(values_only=True)):
        count += 1
        want = (r * 0.5, f"行{r:06d} {r * 7919 % 100003:x}", datetime.datetime(2024, 1 + r % 12, 1 + r % 28))
        if tuple(value(v) if isinstance(v, str) else v for v in row[:3]) != want and len(bad) < 5:
            bad.append([r, repr(row)])
    return {"rows": count, "bad": bad}


def out_of_order(path):
    """Rows and each row's cells in ascending order, none twice, as Excel requires (openpyxl does not)."""
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z, z.open("xl/worksheets/sheet1.xml") as f:
        faults = []
        last_row = 0
        for _, e in ET.iterparse(f):
            if e.tag != ns + "row":
                continue
            r = int(e.get("r"))
            if r <= last_row:
                faults.append(f"row {r} after row {last_row}")
            last_row = r
            cols = [openpyxl.utils.cell.coordinate_to_tuple(c.get("r")) for c in e.iter(ns + "c")]
            if any(row != r for row, _ in cols) or [c for _, c in cols] != sorted({c for _, c in cols}):
                faults.append(f"row {r}: cells {[c.get('r') for c in e.iter(ns + 'c')]}")
            e.clear()
        return faults


def main():
    path = sys.argv[1]
    with zipfile.ZipFile(path) as z:
        broken = z.testzip()
        workbook = z.read("xl/workbook.xml").decode("utf-8")
    out = cells(path) if sys.argv[2] == "cells" else rows(path, int(sys.argv[3]))
    out["testzip"] = broken
    # A workbook asking for a recalculation on opening makes Excel ask to save it unchanged.
    out["recalculates"] = "fullCalcOnLoad" in workbook
    out["outOfOrder"] = out_of_order(path)
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()
