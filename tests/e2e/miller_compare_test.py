#!/usr/bin/env python3
"""A file per key value against Miller's split by field, on the same CSV.

Both tools split the file; Python's csv module reads every file each one
wrote, and for each key value the records must be the same, in the same
order, with the header row on top, and as the source grouped here by its
value. File names differ by design (Miller writes split_<value>.csv with
URL escapes), so files are paired by the value their records hold. Miller
cannot write a value of more than about 250 bytes (its file name is too
long) and turns a quoted CR LF into LF; those values are checked against
the source alone. Usage: miller_compare_test.py LORVANT_EXE
"""
import csv
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

LORVANT = sys.argv.pop(1) if len(sys.argv) > 1 else "Lorvant"

# Values meant to be hard: delimiters, quotes and line breaks inside quoted
# fields, UTF-8, and values no file may be named as it stands.
HARD_VALUES = [
    "ann", "Paris, FR", 'say "hi"', "two\nlines", "Grüße 日本", "a/b", "../up", ".", "..",
    ".hidden", "50%", "x_2", "tab\there", "  padded  ", "ends with space ", "é" * 30,
    "emoji 😀", "",
]
BEYOND_MILLER = ["crlf\r\nvalue", "é" * 200, "k" * 300, "k" * 300 + "2"]


def write_csv(path, rows, delimiter=","):
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, delimiter=delimiter, lineterminator="\n").writerows(rows)


def read_groups(folder, key_index, delimiter=","):
    """value -> (header, records) for every file in folder."""
    groups = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f, delimiter=delimiter))
        header, records = rows[0], rows[1:]
        values = {r[key_index] for r in records}
        assert len(values) == 1, f"{name} mixes values {values!r}"
        value = values.pop()
        assert value not in groups, f"value {value!r} is in two files"
        groups[value] = (header, records)
    return groups


class MillerCompareTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("mlr") is None:
            self.fail("Miller (mlr) is not installed: run scripts/setup")
        self.dir = tempfile.mkdtemp(prefix="lorvant-miller-")
        env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                    "XDG_CACHE_HOME"):
            env[var] = os.path.join(self.dir, "home", var.lower())
        self.env = env

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def split(self, source, column, delimiter):
        ours = os.path.join(self.dir, "ours")
        args = [LORVANT, "split", source, ours, "--by", column, "--header", "1"]
        if delimiter != ",":
            args += ["--delimiter", "\\t" if delimiter == "\t" else delimiter]
        run = subprocess.run(args, env=self.env, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        return ours

    def split_both(self, source, column, delimiter=","):
        ours = self.split(source, column, delimiter)
        theirs = os.path.join(self.dir, "theirs")
        os.makedirs(theirs)
        fmt = ["--icsv", "--ocsv"] if delimiter == "," else ["--icsv", "--ocsv", "--fs", "tab"]
        subprocess.run(["mlr", *fmt, "split", "-g", column, source], cwd=theirs, check=True,
                       env=self.env)
        return ours, theirs

    def compare(self, rows, column, delimiter=",", miller=True):
        source = os.path.join(self.dir, "source.csv")
        write_csv(source, rows, delimiter)
        if miller:
            ours, theirs = self.split_both(source, column, delimiter)
        else:
            ours = self.split(source, column, delimiter)
        key = rows[0].index(column)
        mine = read_groups(ours, key, delimiter)
        expected = {}
        for row in rows[1:]:
            expected.setdefault(row[key], (rows[0], []))[1].append(row)
        self.assertEqual(sorted(mine), sorted(expected))
        for value in expected:
            with self.subTest(value=value):
                self.assertEqual(mine[value], expected[value])
        if miller:
            theirs_groups = read_groups(theirs, key, delimiter)
            self.assertEqual(sorted(mine), sorted(theirs_groups))
            for value in theirs_groups:
                with self.subTest(value=value):
                    self.assertEqual(mine[value], theirs_groups[value])

    def test_hard_values_and_fields(self):
        rng = random.Random(25)
        rows = [["id", "seller", "note", "amount"]]
        for i in range(3000):
            note = rng.choice(["plain", "a, comma", 'a "quote"', "line\nbreak", "", "ü"])
            rows.append([str(i), rng.choice(HARD_VALUES), note, str(rng.randint(1, 999))])
        self.compare(rows, "seller")

    def test_key_in_the_last_column_with_tabs(self):
        rng = random.Random(26)
        rows = [["id", "text", "team"]]
        for i in range(2000):
            rows.append([str(i), rng.choice(["x\ty", "q\"q", "multi\nline"]),
                         rng.choice(HARD_VALUES[:8])])
        self.compare(rows, "team", "\t")

    def test_values_beyond_miller(self):
        rows = [["id", "key"]] + [[str(i), BEYOND_MILLER[i % 4]] for i in range(40)]
        self.compare(rows, "key", miller=False)

    def test_many_values(self):
        rows = [["id", "key"]] + [[str(i), f"customer {i % 5000}"] for i in range(20000)]
        self.compare(rows, "key")


if __name__ == "__main__":
    unittest.main()
