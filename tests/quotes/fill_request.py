#!/usr/bin/env python3
"""Fills a request sheet as a supplier would: opens it with openpyxl, types prices and remarks into the
open cells by item code, saves it under another name. With --move the price and remark columns are
moved to the far left of the table (as a supplier's own layout would have them).
    fill_request.py IN OUT CODE=PRICE[;REMARK] ... [--move]"""
import sys

import openpyxl


def main():
    args = [a for a in sys.argv[1:] if a != "--move"]
    move = "--move" in sys.argv
    src, dst, fills = args[0], args[1], args[2:]
    wb = openpyxl.load_workbook(src)
    ws = wb.worksheets[0]
    head = next(r for r in range(1, ws.max_row + 1) if ws.cell(r, 1).value == "代號")
    cols = {ws.cell(head, c).value: c for c in range(1, ws.max_column + 1)}
    want = {}
    for f in fills:
        code, _, rest = f.partition("=")
        price, _, remark = rest.partition(";")
        want[code] = (price, remark)
    for r in range(head + 1, ws.max_row + 1):
        code = ws.cell(r, cols["代號"]).value
        if code in want:
            price, remark = want[code]
            try:
                ws.cell(r, cols["單價"]).value = float(price)
            except ValueError:
                ws.cell(r, cols["單價"]).value = price
            if remark:
                ws.cell(r, cols["備註"]).value = remark
    if move:
        # Swap 代號 with 單價 and 物料名稱 with 備註, heads and cells alike.
        for a, b in (("代號", "單價"), ("物料名稱", "備註")):
            for r in range(head, ws.max_row + 1):
                x, y = ws.cell(r, cols[a]), ws.cell(r, cols[b])
                x.value, y.value = y.value, x.value
    wb.save(dst)


if __name__ == "__main__":
    main()
