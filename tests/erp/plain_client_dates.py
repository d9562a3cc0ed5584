"""A demo database made by the tool, opened by Python's sqlite3 module, which
knows none of the library's collations or functions: every date column sorts
and compares, in the order the library gives, and a date written in another
form is stored in the one form.

Usage: plain_client_dates.py OVARDX_TOOL
"""
import datetime
import operator
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import unittest

TOOL = None

# Dates with a time of day, written by a plain client in the forms ERP
# clients and import tools use, and the form each is stored in.
WRITTEN = [
    ("2026-01-19T00:00:00.000", "2026-01-19"),
    ("2026-01-19 00:00", "2026-01-19"),
    ("2026-01-19T08:30", "2026-01-19 08:30:00"),
    ("2026-01-19 08:30:15.5", "2026-01-19 08:30:15.500"),
    ("2026-01-19 08:30:15.1239", "2026-01-19 08:30:15.123"),
    ("2026-01-19 23:59:59.997", "2026-01-19 23:59:59.997"),
    ("1999-12-31T23:59:59", "1999-12-31 23:59:59"),
]


OPERATORS = {"<": operator.lt, "<=": operator.le, "=": operator.eq, ">=": operator.ge, ">": operator.gt,
             "<>": operator.ne}


def parse(text):
    return datetime.datetime.fromisoformat(text)


def run_tool(*arguments):
    return subprocess.run([TOOL, *arguments], check=True, capture_output=True, text=True, timeout=120).stdout


class PlainClientDatesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.folder.name, "demo.db")
        run_tool("demo-db", cls.path)
        cls.db = sqlite3.connect(cls.path, isolation_level=None)
        cls.columns = cls.db.execute(
            "SELECT s.name, c.name, c.pk FROM sqlite_schema s JOIN pragma_table_info(s.name) c"
            " WHERE s.type = 'table' AND c.type = 'DATETIME' ORDER BY 1, 2").fetchall()
        cls.keys = {table: cls.key_of(table) for table, _, _ in cls.columns}
        # Give every date column some times of day, written as other clients
        # do; the plan union takes them from the plan tables.
        for table, column, _ in cls.columns:
            if table == "t_rp_plan_union":
                continue
            rows = [r[0] for r in cls.db.execute(
                f"SELECT rowid FROM {table} WHERE {column} IS NOT NULL ORDER BY rowid LIMIT {len(WRITTEN)}")]
            for rowid, (written, _) in zip(rows, WRITTEN):
                cls.db.execute(f"UPDATE {table} SET {column} = ? WHERE rowid = ?", (written, rowid))

    @classmethod
    def tearDownClass(cls):
        cls.db.close()
        cls.folder.cleanup()

    @classmethod
    def key_of(cls, table):
        keys = [r[0] for r in cls.db.execute(f"SELECT name FROM pragma_table_info('{table}') WHERE pk > 0")]
        return keys[0] if keys else None

    def library_rows(self, statement):
        """The rows the library answers for a T-SQL statement, without the heading."""
        lines = run_tool("sql", "--db", self.path, statement).splitlines()
        return [line.split("\t") for line in lines[1:]]

    def test_found_every_date_column(self):
        self.assertEqual(len(self.columns), 9)

    def test_no_schema_object_names_the_librarys_collation(self):
        found = [name for name, sql in self.db.execute("SELECT name, sql FROM sqlite_schema WHERE sql IS NOT NULL")
                 if re.search(r"COLLATE\s+[\"'`\[]?DATETIME", sql, re.IGNORECASE)]
        self.assertEqual(found, [])

    def test_every_date_column_sorts_as_the_library_sorts(self):
        for table, column, _ in self.columns:
            key = self.keys[table]
            with self.subTest(column=f"{table}.{column}"):
                if key is None:  # the plan union: compare the dates alone
                    plain = [r[0] for r in self.db.execute(
                        f"SELECT {column} FROM {table} WHERE {column} IS NOT NULL ORDER BY {column} DESC")]
                    library = [r[0] for r in self.library_rows(
                        f"SELECT {column} FROM {table} WHERE {column} IS NOT NULL ORDER BY {column} DESC")]
                    dates = [parse(d) for d in plain]
                    self.assertEqual(dates, [parse(d) for d in library])
                else:
                    plain = [(str(k), d) for k, d in self.db.execute(
                        f"SELECT {key}, {column} FROM {table} WHERE {column} IS NOT NULL"
                        f" ORDER BY {column} DESC, {key}")]
                    library = [tuple(r) for r in self.library_rows(
                        f"SELECT {key}, {column} FROM {table} WHERE {column} IS NOT NULL"
                        f" ORDER BY {column} DESC, {key}")]
                    self.assertEqual([k for k, _ in plain], [k for k, _ in library])
                    dates = [parse(d) for _, d in plain]
                    self.assertEqual(dates, [parse(d) for _, d in library])
                self.assertEqual(dates, sorted(dates, reverse=True))
                self.assertGreater(len(set(dates)), 3)

    def test_every_date_column_compares_as_the_library_compares(self):
        for table, column, _ in self.columns:
            texts = sorted((r[0] for r in self.db.execute(
                f"SELECT {column} FROM {table} WHERE {column} IS NOT NULL")), key=parse)
            rows = [parse(t) for t in texts]
            # The first and the last value, a day at midnight, a time of day.
            for bound in sorted({texts[0], texts[-1], "2026-01-19", "2026-01-19 08:30:15.500"}):
                conditions = [f"{column} {name} '{bound}'" for name in OPERATORS]
                counts = ", ".join(f"(SELECT COUNT(*) FROM {table} WHERE {c}) AS n{i}"
                                   for i, c in enumerate(conditions))
                library = self.library_rows(f"SELECT {counts}")[0]
                for condition, name, by_library in zip(conditions, OPERATORS, library):
                    with self.subTest(column=f"{table}.{column}", condition=condition):
                        plain = self.db.execute(f"SELECT COUNT(*) FROM {table} WHERE {condition}").fetchone()[0]
                        self.assertEqual(str(plain), by_library)
                        self.assertEqual(plain, sum(1 for v in rows if OPERATORS[name](v, parse(bound))))

    def test_other_forms_are_stored_in_the_one_form(self):
        for table, column, _ in self.columns:
            stored = {r[0] for r in self.db.execute(f"SELECT {column} FROM {table}")}
            for written, expected in WRITTEN:
                with self.subTest(column=f"{table}.{column}", written=written):
                    self.assertIn(expected, stored)
            for text in stored - {None}:
                with self.subTest(column=f"{table}.{column}", stored=text):
                    self.assertIn(len(text), (10, 19, 23))
                    self.assertNotIn("T", text)

    def test_the_plan_union_holds_the_plan_rows_in_the_stored_form(self):
        plan_rows = ("SELECT FOrgID, FDate, FRemainAmountFor FROM t_rp_plan_ar"
                     " UNION ALL SELECT FOrgID, FDate, FRemainAmountFor FROM t_Rp_plan_ap")
        expected = self.db.execute(f"SELECT FOrgID, FDate, FRemainAmountFor, COUNT(*) FROM ({plan_rows})"
                                   " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3").fetchall()
        union = self.db.execute("SELECT FOrgID, FDate, FRemainAmountFor, FRows FROM t_rp_plan_union"
                                " ORDER BY 1, 2, 3").fetchall()
        self.assertEqual(union, expected)

    def test_a_plain_client_inserts_in_any_accepted_form_and_is_refused_otherwise(self):
        self.db.execute("BEGIN")
        try:
            for written, expected in WRITTEN:
                with self.subTest(written=written):
                    rowid = self.db.execute("INSERT INTO t_rp_plan_ar (FOrgID, FDate, FRemainAmountFor)"
                                            " VALUES (1, ?, 1)", (written,)).lastrowid
                    self.assertEqual(self.db.execute("SELECT FDate FROM t_rp_plan_ar WHERE FID = ?",
                                                     (rowid,)).fetchone()[0], expected)
            for refused in ("2026-02-30", "2026-1-19", "19.01.2026", "2026-01-19 24:00"):
                with self.subTest(refused=refused):
                    with self.assertRaises(sqlite3.IntegrityError):
                        self.db.execute("INSERT INTO t_rp_plan_ar (FOrgID, FDate) VALUES (1, ?)", (refused,))
        finally:
            self.db.execute("ROLLBACK")


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main(verbosity=2)
