#!/usr/bin/env python3
"""Reads back the spreadsheets the report tests wrote, each beside the CSV of the same report.

Checks, per file: the sheet's rows are the CSV's rows with the same values; numbers are numbers
(with a number format) and equal the CSV's text; code columns hold text (leading zeros kept); a
text that looks like a formula is plain text (the CSV has it with a leading apostrophe); the first
table's title row is frozen, filtered and repeated on printed pages; the page is fitted to its width.
Usage: xlsx_readback.py DIR
"""
import csv
import datetime
import glob
import os
import re
import sys

import openpyxl

CODE_TITLES = {"代號", "產品代號"}
NUMBER_TITLES = {"單價", "決標價", "最低價", "均價", "最高價", "上期決標價"}
NUMBER_RE = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")


def looks_like_formula(text):
    return text[:1] in ("=", "+", "-", "@") and not NUMBER_RE.match(text.strip())


def csv_rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def dates_of(text):
    for fmt in ("%Y/%m/%d", "%Y%m%d"):
        try:
            return datetime.datetime.strptime(text.strip(), fmt)
        except ValueError:
            pass
    return None


def check(xlsx, failures, counts):
    name = os.path.basename(xlsx)
    want = csv_rows(xlsx[:-5] + ".csv")
    ws = openpyxl.load_workbook(xlsx).worksheets[0]

    def fail(msg):
        failures.append(f"{name}: {msg}")

    if ws.max_row != len(want) and not (len(want) == 0 and ws.max_row == 1):
        fail(f"{ws.max_row} rows, the CSV has {len(want)}")
    head_titles = {}  # column -> title of the table the row is in
    for r, fields in enumerate(want, start=1):
        cells = [ws.cell(row=r, column=c + 1) for c in range(len(fields))]
        for c, cell in enumerate(ws[r]):
            if c >= len(fields) and cell.value is not None:
                fail(f"row {r} column {c + 1}: {cell.value!r} beyond the CSV's fields")
        filled = [cell for cell in cells if cell.value is not None]
        is_head = bool(filled) and all(cell.font is not None and cell.font.b for cell in filled)
        if is_head:
            head_titles = {c: f for c, f in enumerate(fields)}
        for c, (field, cell) in enumerate(zip(fields, cells)):
            v = cell.value
            where = f"row {r} column {c + 1}"
            title = head_titles.get(c, "") if not is_head else ""
            if v is None:
                if field != "":
                    fail(f"{where}: empty, the CSV has {field!r}")
            elif isinstance(v, bool):
                fail(f"{where}: a truth value {v!r}")
            elif isinstance(v, (int, float)):
                counts["numbers"] += 1
                if not NUMBER_RE.match(field.strip()) or abs(float(field) - v) > 1e-9 * max(1.0, abs(v)):
                    fail(f"{where}: number {v!r}, the CSV has {field!r}")
                if not cell.number_format:
                    fail(f"{where}: a number without a format")
                if title in CODE_TITLES:
                    fail(f"{where}: code {v!r} is a number")
            elif isinstance(v, datetime.datetime):
                counts["dates"] += 1
                if dates_of(field) != v:
                    fail(f"{where}: date {v!r}, the CSV has {field!r}")
                if "yy" not in cell.number_format:
                    fail(f"{where}: a date shown as {cell.number_format!r}")
            else:
                counts["texts"] += 1
                expected = "'" + v if looks_like_formula(v) else v
                if expected != field:
                    fail(f"{where}: text {v!r}, the CSV has {field!r}")
                if title in NUMBER_TITLES and NUMBER_RE.match(v.strip()):
                    fail(f"{where}: number {v!r} written as text")
                if cell.data_type == "f":
                    fail(f"{where}: a formula {v!r}")
    has_table = bool(ws.freeze_panes) or any(
        c.value is not None and c.font is not None and c.font.b for row in ws.iter_rows() for c in row)
    if has_table:
        counts["tables"] += 1
        if not ws.freeze_panes:
            fail("no frozen head")
        if not ws.auto_filter.ref:
            fail("no filter on the head")
        if not ws.print_title_rows:
            fail("the head is not repeated on printed pages")
        setup = ws.page_setup
        if (setup.fitToWidth not in (None, 1) or setup.fitToHeight not in (0, "0")
                or not ws.sheet_properties.pageSetUpPr.fitToPage):
            fail("not fitted to the page width")
        if ws.page_setup.orientation not in ("landscape", "portrait"):
            fail("no orientation")
        for c, width in enumerate(ws.column_dimensions.values()):
            if width.width is not None and width.width <= 0:
                fail(f"column {c + 1} without a width")


def rgb(color):
    return (color.rgb or "")[-6:].upper() if color is not None and isinstance(color.rgb, str) else ""


def check_grid_cues(xlsx, failures):
    """The comparison grid of tests/mainwindow/decision_window_test.cpp: row I01 has 甲 10 chosen and
    not the lowest, up on the previous period; 乙 8 and 丙 8 the lowest; 丙 down."""
    name = os.path.basename(xlsx)
    ws = openpyxl.load_workbook(xlsx).worksheets[0]
    row = next((r for r in ws.iter_rows() if r[0].value == "I01"), None)
    if row is None:
        failures.append(f"{name}: no row I01")
        return
    a, b, c = row[4], row[5], row[6]
    want = [
        (a.value == 10, "甲 10 as a number"),
        (rgb(a.fill.fgColor) == "FFC080" and a.fill.fill_type == "solid", "甲 shaded orange (chosen, not the lowest)"),
        (not a.font.b, "甲 not bold"),
        ("▲" in a.number_format, "甲 marked ▲"),
        (b.font.b and rgb(b.font.color) == "008000", "乙 bold green"),
        (c.font.b and rgb(c.font.color) == "008000", "丙 bold green"),
        ("▼" in c.number_format, "丙 marked ▼"),
        ("▲" not in b.number_format and "▼" not in b.number_format, "乙 unmarked"),
    ]
    for ok, what in want:
        if not ok:
            failures.append(f"{name}: {what}")


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, "*.xlsx")))
    if not files:
        print(f"no spreadsheets in {folder}")
        return 1
    failures = []
    counts = {"numbers": 0, "dates": 0, "texts": 0, "tables": 0}
    for f in files:
        if not os.path.exists(f[:-5] + ".csv"):
            failures.append(f"{os.path.basename(f)}: no CSV beside it")
            continue
        check(f, failures, counts)
        if os.path.basename(f).startswith("grid-"):
            check_grid_cues(f, failures)
    for line in failures[:50]:
        print(line)
    # A read-back that saw no number, date or table checked nothing of what matters.
    for kind in ("numbers", "dates", "tables"):
        if counts[kind] == 0:
            print(f"no {kind} read back")
            failures.append(kind)
    print(f"{len(files)} spreadsheets: {counts['numbers']} numbers, {counts['dates']} dates, "
          f"{counts['texts']} texts, {counts['tables']} tables")
    print(f"{len(files) - len({x.split(':')[0] for x in failures if ':' in x})} passed, "
          f"{len({x.split(':')[0] for x in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
