#!/usr/bin/env python3
"""Reads back the workbooks that quarlex-cli writes, with openpyxl (an
independent reader), and checks them against the CSV of the same run.

usage: check_workbooks.py QUARLEX_CLI SAMPLES_DIR SCRATCH_DIR
"""
import csv
import io
import os
import shutil
import subprocess
import sys
from decimal import Decimal

import openpyxl

MARK = "FFFFC7CE"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(cli, *args, expect=0):
    p = subprocess.run([cli, *args], capture_output=True, text=True)
    if p.returncode != expect:
        sys.exit(f"{args}: exit {p.returncode}, stderr: {p.stderr}")
    return list(csv.reader(io.StringIO(p.stdout)))


def fill(cell):
    f = cell.fill
    return f.fgColor.rgb if f is not None and f.fill_type == "solid" else None


def amount(text):
    return None if text == "" else Decimal(text)


def as_decimal(value):
    return None if value is None else Decimal(str(value)).quantize(Decimal("0.0001"))


def check_report(cli, samples, out, categories):
    path = os.path.join(out, "report.xlsx")
    args = ["report", os.path.join(samples, "szv6"), "--format", "csv", "--xlsx", path]
    if categories:
        args.append("--categories")
    rows = run(cli, *args)
    names = rows[0]  # SNILS,FIO,Cat,God,Period,StrItog,NakItog
    shown = [n for n in names if categories or n != "Cat"]
    titles = {"SNILS": "Стр.номер", "FIO": "ФИО", "Cat": "Категория", "God": "Год",
              "Period": "Период", "StrItog": "Стр.итог", "NakItog": "Нак.итог"}
    ws = openpyxl.load_workbook(path).worksheets[0]
    tag = f"report (categories={categories})"
    got = [[c.value for c in r] for r in ws.iter_rows()]
    check(got[0] == [titles[n] for n in shown], f"{tag}: titles {got[0]}")
    check(len(got) == len(rows), f"{tag}: {len(got)} rows, CSV has {len(rows)}")
    check(ws.freeze_panes == "A2", f"{tag}: frozen pane {ws.freeze_panes}")
    last = openpyxl.utils.get_column_letter(len(shown))
    check(ws.auto_filter.ref == f"A1:{last}{len(rows)}", f"{tag}: autofilter {ws.auto_filter.ref}")
    for i, csv_row in enumerate(rows[1:], start=2):
        values = dict(zip(names, csv_row))
        for col, name in enumerate(shown, start=1):
            cell = ws.cell(row=i, column=col)
            if name in ("StrItog", "NakItog"):
                check(isinstance(cell.value, (int, float)), f"{tag}: {cell.coordinate} not numeric")
                check(as_decimal(cell.value) == amount(values[name]),
                      f"{tag}: {cell.coordinate} {cell.value} != {values[name]}")
                check(cell.number_format == "0.00", f"{tag}: {cell.coordinate} {cell.number_format}")
            elif name in ("God", "Period"):
                check(cell.value == int(values[name]), f"{tag}: {cell.coordinate} {cell.value}")
            else:
                check(cell.value == values[name] or (cell.value is None and values[name] == ""),
                      f"{tag}: {cell.coordinate} {cell.value!r} != {values[name]!r}")


def check_comparison(cli, samples, out):
    path = os.path.join(out, "sverka.xlsx")
    rows = run(cli, "compare", os.path.join(samples, "szv6"),
               os.path.join(samples, "recon", "sverka.txt"), "--all", "--format", "csv",
               "--xlsx", path, expect=3)
    names = rows[0]
    book = openpyxl.load_workbook(path)
    ws = book["Сверка"]
    got = list(ws.iter_rows())
    check(len(got) == len(rows), f"comparison: {len(got)} rows, CSV has {len(rows)}")
    check(len(got[0]) == 18, f"comparison: {len(got[0])} columns")
    check(ws.freeze_panes == "A2", f"comparison: frozen pane {ws.freeze_panes}")
    check(ws.auto_filter.ref == f"A1:R{len(rows)}", f"comparison: autofilter {ws.auto_filter.ref}")
    marked = 0
    for r, csv_row in enumerate(rows[1:], start=1):
        values = dict(zip(names, csv_row))
        differs = values["Status"] != "совпадает"
        for c, name in enumerate(names):
            cell = got[r][c]
            text = values[name]
            if name in ("God", "Kvartal"):
                check(cell.value == int(text), f"comparison: {cell.coordinate} {cell.value}")
            elif name not in ("SNILS", "FIO", "FIOPfr", "Status"):
                check(as_decimal(cell.value) == amount(text),
                      f"comparison: {cell.coordinate} {cell.value} != {text}")
                if text:
                    check(cell.number_format == "0.00", f"comparison: {cell.coordinate} format")
            else:
                check((cell.value or "") == text, f"comparison: {cell.coordinate} {cell.value!r}")
            # The names differ in the sample's differing rows; nothing else does.
            expect_mark = differs and name in ("FIO", "FIOPfr", "Status")
            check((fill(cell) == MARK) == expect_mark,
                  f"comparison: {cell.coordinate} ({name}) fill {fill(cell)}")
            marked += fill(cell) == MARK
    check(marked == 6, f"comparison: {marked} marked cells")
    summary = {r[0].value: r[1].value for r in book["Итоги"].iter_rows()}
    check(summary.get("расхождение") == 2 and summary.get("совпадает") == 50,
          f"comparison: summary {summary}")


def main():
    cli, samples, out = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    for categories in (False, True):
        check_report(cli, samples, out, categories)
    check_comparison(cli, samples, out)
    shutil.rmtree(out, ignore_errors=True)
    for f in failures[:30]:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
