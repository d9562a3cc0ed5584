#!/usr/bin/env python3
"""Export and import speed per kind, in one run, beside the sqlite3 shell and
the in-tree floors.

Runs the Release benchmark programs of a build (Google Benchmark, JSON
output) and prints Markdown tables:

- exports (every kind paged to the end, pages of 100): records/s, µs per
  record, MB/s of document, the peak memory of one page, at each scale; the
  CPU time of the sqlite3 shell running the same page statements on a demo
  database of the same scale and seed with `.mode json`, and the ratio of
  the library's CPU time to it;
  for the plan, the ratio to the hand-written floor of ovardx_plan_export_bench;
- imports (contracts, deletions; scale 100): records/s, µs per record, and
  the ratio to any benchmark of the same program whose name holds "Floor"
  (wall and CPU time), "n/a" where there is none.

It also draws a chart of µs per record by kind and scale beside the shell's
with gnuplot (Debian package gnuplot-nox; scripts/install-deps.sh --bench).
With --baseline, it runs the same benchmarks of this build and of another
alternately instead, and prints this build's speed-up per benchmark.

With --cold, it times a cold one-page export instead: `ovardx export plan`
of the first page (a new process each run) beside the sqlite3 shell (a new
process each run too) running that call's statements with the library's
SQLite functions loaded and `.mode json`, on a demo database of scale 30
(or --cold-db); the medians of the wall times of N runs taken in turns, and
each program's ratio to the shell. With --baseline, that build's tool runs
in the same turns.

Usage: bench/performance.py [--bin build/bin] [--scales 10,100,300] [--quick]
                            [--repetitions N] [--out DIR] [--chart FILE]
       bench/performance.py --baseline OTHER/bin [--bin build/bin] [--quick] ...
       bench/performance.py --cold N [--cold-db FILE] [--baseline OTHER/bin] [--bin build/bin]
       bench/performance.py --self-check
"""

import argparse
import bisect
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ZERO = "0000000000000000"

# Export kinds in the order and numbering of ovardx_export_scaling_bench.
EXPORT_KINDS = ["plan", "receive_bills", "advance_receipts", "contracts", "deletions"]
KIND_TITLES = {
    "plan": "plan entries",
    "receive_bills": "receive bills",
    "advance_receipts": "advance receipts",
    "contracts": "contracts",
    "deletions": "deletion keys",
}

# --- The page statements, as the shell runs them ---------------------------------
#
# The SQLite forms of the library's statements (beside their T-SQL in
# arap_plan/PlanStatements.cpp, receive_bill/BillStatements.cpp,
# contract/ContractStatements.cpp and data_key/DeletionStatements.cpp),
# without host conditions. {bound} is the page's bound as a blob literal,
# {limit} the page size. Keep them equal to the library's: the run checks
# that the shell's pages hold as many rows as the library's.

PLAN_FROM = (
    "FROM t_rp_contact c JOIN t_item i ON c.FCustomer=i.FItemID "
    "JOIN t_currency b ON c.FCurrencyID=b.FCurrencyID "
    "JOIN (SELECT FOrgID,FDate,FRemainAmountFor FROM t_rp_plan_union) d ON c.FID=d.FOrgID "
    "LEFT JOIN t_rpContract e ON c.FContractNo=e.FContractNo "
    "WHERE c.FRP=1 AND c.FType IN (3,13) AND d.FRemainAmountFor<>0 ")
PLAN_COLUMNS = (
    "SELECT c.FNumber,d.FDate FArDate, c.FExchangerate,d.FRemainAmountFor FAmountFor, c.FModifyTime,c.FCustomer,"
    "c.FCurrencyID,c.FContractNo,e.FContractID ")
PLAN_ORDER = " ORDER BY c.FModifyTime, d.FDate COLLATE DATETIME, d.FRemainAmountFor, e.FContractID"

BILL_PAGE = (
    "SELECT r.*,s.FName FSettleName,e.FName FBillTypeName,ck.FName FCheckerName,pr.FName FPreparerName "
    "FROM t_RP_NewReceiveBill r LEFT JOIN t_settle s ON r.FSettle=s.FItemID "
    "LEFT JOIN t_RP_SystemEnum e ON r.FBillType=e.FItemID LEFT JOIN t_user ck ON r.FChecker=ck.FUserID "
    "LEFT JOIN t_user pr ON r.FPreparer=pr.FUserID WHERE r.FPre={pre} AND r.FRP=1 "
    "AND (r.FModifyTime>{bound} AND EXISTS (SELECT 1 FROM t_RP_NewReceiveBill WHERE FBillID=r.FBillID AND "
    "(FModifyTime>{bound}))) ORDER BY r.FModifyTime LIMIT {limit}")

CONTRACT_PAGE = (
    "SELECT c.*,e.FName FContractTypeName,u.FName FCheckerName FROM t_RPContract c "
    "LEFT JOIN t_rp_systemenum e ON c.FContractTypeID=e.FItemID LEFT JOIN t_user u ON c.FXItemID=u.FUserID "
    "WHERE c.FRP=1 AND c.FSystemType=1 "
    "AND (c.FModifyTime>{bound} AND EXISTS (SELECT 1 FROM t_RPContract WHERE FContractID=c.FContractID AND "
    "(FModifyTime>{bound}))) ORDER BY c.FModifyTime LIMIT {limit}")

# The change type of receive bill deletions, the kind the scaling program exports.
DELETION_CHANGE_TYPE = 5
DELETION_PAGE = (
    "SELECT * FROM COM_DataChange WHERE FSystemFlag=2 AND FType={change} AND FIfDelete=1 AND "
    "(FTimeStamp>{bound}) ORDER BY FTimeStamp LIMIT {limit}")


class ShellKind:
    """How the shell pages through one export kind: the statement that lists
    the rows' bounds in page order (with the contract's id where each row
    needs statements of its own), and the statements of one call."""

    def __init__(self, keys, max_statement, page, group=None, per_row=()):
        self.keys = keys
        self.max_statement = max_statement
        self.page = page
        self.group = group  # completes the page's last group (plan)
        self.per_row = per_row  # statements run for every row of a page, {id}


SHELL_KINDS = {
    "plan": ShellKind(
        keys="SELECT hex(c.FModifyTime), 0 " + PLAN_FROM + "ORDER BY c.FModifyTime",
        max_statement="SELECT MAX(FModifyTime) AS FMT FROM t_RP_Contact WHERE FRP=1 AND FType IN (3,13)",
        page=PLAN_COLUMNS + PLAN_FROM + "AND c.FModifyTime>{bound}" + PLAN_ORDER + " LIMIT {limit}",
        group=PLAN_COLUMNS + PLAN_FROM + "AND c.FModifyTime={bound}" + PLAN_ORDER),
    "receive_bills": ShellKind(
        keys="SELECT hex(FModifyTime), 0 FROM t_RP_NewReceiveBill WHERE FPre=0 AND FRP=1 ORDER BY FModifyTime",
        max_statement="SELECT MAX(FModifyTime) AS FMT FROM t_rp_newreceivebill WHERE FRP=1 AND FPre=0",
        page=BILL_PAGE.replace("{pre}", "0")),
    "advance_receipts": ShellKind(
        keys="SELECT hex(FModifyTime), 0 FROM t_RP_NewReceiveBill WHERE FPre=1 AND FRP=1 ORDER BY FModifyTime",
        max_statement="SELECT MAX(FModifyTime) AS FMT FROM t_rp_newreceivebill WHERE FRP=1 AND FPre=1",
        page=BILL_PAGE.replace("{pre}", "1")),
    "contracts": ShellKind(
        keys="SELECT hex(FModifyTime), FContractID FROM t_RPContract WHERE FRP=1 AND FSystemType=1 ORDER BY FModifyTime",
        max_statement="SELECT MAX(FModifyTime) AS FMT FROM t_rpcontract WHERE FRP=1",
        page=CONTRACT_PAGE,
        per_row=("SELECT * FROM t_rpcontractentry WHERE FContractID={id}",
                 "SELECT * FROM t_rpcontractscheme WHERE FContractID={id}")),
    "deletions": ShellKind(
        keys=("SELECT hex(FTimeStamp), 0 FROM COM_DataChange WHERE FSystemFlag=2 AND FType={change} "
              "AND FIfDelete=1 ORDER BY FTimeStamp").format(change=DELETION_CHANGE_TYPE),
        max_statement=("SELECT MAX(FTimeStamp) AS FMT FROM COM_DataChange WHERE FSystemFlag=2 AND FType={change} "
                       "AND FIfDelete=1").format(change=DELETION_CHANGE_TYPE),
        page=DELETION_PAGE.replace("{change}", str(DELETION_CHANGE_TYPE))),
}


def blob(hex_bound):
    return "x'" + hex_bound + "'"


def paged_calls(keys, page_size, complete_groups, max_pages=0):
    """The calls of a paged export over rows sorted by bound, as the library
    makes them: each call takes page_size rows after its bound (with
    complete_groups, a full page ends with every row of its last bound) and
    moves the bound to its last row; the call that finds no row ends the
    export. Answers (bound, full, [row indexes]) per call, the last call
    included; at most max_pages calls when max_pages > 0."""
    calls = []
    bound, start = ZERO, 0
    while max_pages <= 0 or len(calls) < max_pages:
        rows = list(range(start, min(start + page_size, len(keys))))
        full = page_size > 0 and len(rows) == page_size
        if not rows:
            calls.append((bound, False, []))
            break
        last = keys[rows[-1]]
        # The next call's bound is the last row's: rows equal to it are
        # either on this page (a completed group) or never exported.
        end = bisect.bisect_right(keys, last, lo=start)
        if full and complete_groups:
            rows = list(range(start, end))
        calls.append((bound, full, rows))
        bound, start = last, end
    return calls


def shell_script(kind, calls, ids, page_size):
    """The shell's input for the calls of one export: each call reads in a
    transaction of its own, as the library's calls do."""
    paging = SHELL_KINDS[kind]
    lines = []
    for bound, full, rows in calls:
        lines.append("BEGIN;")
        lines.append(paging.max_statement + ";")
        lines.append(paging.page.replace("{bound}", blob(bound)).replace("{limit}", str(page_size)) + ";")
        if paging.group and full:
            lines.append(paging.group.replace("{bound}", blob(ids[rows[-1]][0])) + ";")
        for row in rows:
            for statement in paging.per_row:
                lines.append(statement.replace("{id}", str(ids[row][1])) + ";")
        lines.append("COMMIT;")
    return "\n".join(lines) + "\n"


# --- Running things -------------------------------------------------------------


def run(command, env=None, stdin=None):
    completed = subprocess.run(command, env=env, input=stdin, capture_output=True, text=True)
    if completed.returncode != 0:
        sys.exit(f"{command[0]} failed ({completed.returncode}):\n{completed.stderr.strip()}")
    return completed.stdout


def run_benchmarks(program, pattern, repetitions, env_extra=None):
    """The runs of a benchmark program as {name: entry}; with repetitions,
    the medians."""
    env = dict(os.environ)
    env.update(env_extra or {})
    command = [program, "--benchmark_format=json", "--benchmark_filter=" + pattern]
    if repetitions > 1:
        command += [f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true"]
    output = run(command, env=env)
    # A filter that matches nothing (a page size the program does not run)
    # prints no JSON at all.
    return select_runs(json.loads(output)["benchmarks"]) if output.strip() else {}


def select_runs(entries):
    """Single runs by name, or the median aggregate where there are repetitions."""
    medians = {e["run_name"]: e for e in entries
               if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median"}
    if medians:
        return medians
    return {e.get("run_name", e["name"]): e for e in entries if e.get("run_type", "iteration") == "iteration"
            and not e.get("error_occurred")}


def milliseconds(entry, key="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
    return entry[key] * scale


def floor_key(name):
    """A benchmark's name without "Floor" or "Library": a floor and its library counterpart share it."""
    return name.replace("Floor", "").replace("Library", "")


def floor_pairs(runs, main=None):
    """Each benchmark whose name holds "Floor" with its library counterpart:
    the benchmark with the same floor_key, else `main` (the program's library
    benchmark) when it ran. Answers [(floor name, library name or None)]."""
    floors = [name for name in runs if "Floor" in name]
    others = [name for name in runs if "Floor" not in name]
    pairs = []
    for floor in floors:
        match = [name for name in others if floor_key(name) == floor_key(floor)]
        if not match and main in runs:
            match = [main]
        pairs.append((floor, match[0] if match else None))
    return pairs


def with_floors(names, library_pattern):
    """The benchmarks to run of a program's names: those matching
    library_pattern, every floor, and each floor's counterpart."""
    floors = [name for name in names if "Floor" in name]
    keys = {floor_key(name) for name in floors}
    return [name for name in names
            if re.search(library_pattern, name) or name in floors or floor_key(name) in keys]


def list_benchmarks(program):
    return [line.strip() for line in run([program, "--benchmark_list_tests=true"]).splitlines() if line.strip()]


def ratio_text(value):
    return "n/a" if value is None else f"{value:.2f}×"


def number_text(value, digits=1):
    if value is None:
        return "n/a"
    return f"{value:,.{digits}f}"


# --- The shell ------------------------------------------------------------------


class Shell:
    """The sqlite3 shell on one demo database, with the library's SQLite functions loaded."""

    def __init__(self, sqlite3, extension, database):
        self.sqlite3, self.extension, self.database = sqlite3, extension, database

    def query(self, statement):
        out = run([self.sqlite3, "-batch", "-readonly", self.database],
                  stdin=f".load {self.extension}\n.mode list\n{statement};\n")
        return [tuple(line.split("|")) for line in out.splitlines() if line]

    def cpu_seconds(self, script):
        """The CPU time the shell spends in the script's statements (its
        per-statement timer's user and system time): the start of the
        process and the loading of the extension are left out."""
        out = run([self.sqlite3, "-batch", "-readonly", self.database],
                  stdin=f".load {self.extension}\n.mode json\n.output /dev/null\n.timer on\n" + script)
        return sum_timer_lines(out)


def sum_timer_lines(text):
    """User plus system seconds of the shell's "Run Time: real R user U sys S" lines."""
    total = 0.0
    for line in text.splitlines():
        words = line.split()
        if words[:2] == ["Run", "Time:"] and len(words) >= 8:
            total += float(words[5]) + float(words[7])
    return total


def shell_export(shell, kind, page_size, max_pages, repetitions):
    """(CPU seconds, rows) of the shell paging through one kind: the median of
    three runs, or of the repetitions when more."""
    paging = SHELL_KINDS[kind]
    rows = shell.query(paging.keys)
    keys = [row[0] for row in rows]
    ids = [(row[0], row[1]) for row in rows]
    calls = paged_calls(keys, page_size, paging.group is not None, max_pages)
    script = shell_script(kind, calls, ids, page_size)
    times = [shell.cpu_seconds(script) for _ in range(max(repetitions, 3))]
    return statistics.median(times), sum(len(rows) for _, _, rows in calls)


# --- The report -----------------------------------------------------------------


def export_figures(args, bins, work):
    scales = args.scales
    pattern = "BM_ExportToTheEnd/[0-9]+/(" + "|".join(str(s) for s in scales) + ")/"
    env = {"OVARDX_BENCH_PAGE_SIZE": str(args.page_size)}
    if args.max_pages:
        env["OVARDX_BENCH_MAX_PAGES"] = str(args.max_pages)
    print(f"Running ovardx_export_scaling_bench at scales {', '.join(map(str, scales))}...", file=sys.stderr)
    runs = run_benchmarks(os.path.join(bins, "ovardx_export_scaling_bench"), pattern, args.repetitions, env)
    figures = []
    for scale in scales:
        database = os.path.join(work, f"scale{scale}.db")
        print(f"Creating a demo database of scale {scale} for the sqlite3 shell...", file=sys.stderr)
        run([os.path.join(bins, "ovardx"), "demo-db", database, "--scale", str(scale), "--seed", "1", "--force"])
        shell = Shell(args.sqlite3, os.path.join(bins, "ovardx_sqlite_functions.so"), database)
        for number, kind in enumerate(EXPORT_KINDS):
            prefix = f"BM_ExportToTheEnd/{number}/{scale}/"
            entry = next((e for n, e in runs.items() if n.startswith(prefix)), None)
            if entry is None:
                print(f"warning: no result for {prefix}", file=sys.stderr)
                continue
            records = entry.get("records", 0)
            us = entry.get("us_per_record")
            seconds = us * records / 1e6 if us and records else None
            cpu_seconds = milliseconds(entry, "cpu_time") / 1e3
            shell_seconds, shell_rows = shell_export(shell, kind, args.page_size, args.max_pages, args.repetitions)
            if shell_rows != records:
                print(f"warning: {kind} at scale {scale}: the shell's pages hold {shell_rows} rows, the library's "
                      f"{records:.0f} records; the statements here may differ from the library's", file=sys.stderr)
            figures.append({
                "kind": kind, "scale": scale, "records": records,
                "records_per_s": records / seconds if seconds else None,
                "us_per_record": us,
                "mb_per_s": entry["bytes_per_second"] / 1e6 if "bytes_per_second" in entry else None,
                "page_peak_mb": entry["page_peak_KB"] / 1024 if entry.get("page_peak_KB", -1) > 0 else None,
                "cpu_us_per_record": cpu_seconds * 1e6 / records if records else None,
                "shell_us_per_record": shell_seconds * 1e6 / records if records else None,
                "shell_ratio": cpu_seconds / shell_seconds if records and shell_seconds else None,
                "floor_ratio": None,
            })
    return figures


def floor_figures(args, bins, scales):
    """Plan export floors (pages of args.page_size) and the import benchmarks with their floors."""
    plan_scales = [s for s in scales if s in (100, 300)]
    results = {}
    programs = []
    if plan_scales:
        programs.append(("plan", "ovardx_plan_export_bench",
                         f"PlanExport/{args.page_size}/(" + "|".join(map(str, plan_scales)) + ")/"))
    programs += [(key, program, "^" + benchmark) for _, key, program, benchmark, _ in IMPORTS]
    for key, name, pattern in programs:
        program = os.path.join(bins, name)
        # Floors of other scales or page sizes than those asked for stay out.
        chosen = [n for n in with_floors(list_benchmarks(program), pattern)
                  if key != "plan" or re.search(pattern, n)]
        print(f"Running {name}: {len(chosen)} benchmarks...", file=sys.stderr)
        filter_pattern = "^(" + "|".join(re.escape(n) for n in chosen) + ")$"
        results[key] = run_benchmarks(program, filter_pattern, args.repetitions)
    return results


def pair_ratios(runs, main=None):
    """[(library, floor, wall ratio, CPU ratio)] of a program's runs."""
    out = []
    for floor, library in floor_pairs(runs, main):
        if library is None:
            out.append((None, floor, None, None))
            continue
        wall = milliseconds(runs[library]) / milliseconds(runs[floor])
        cpu = milliseconds(runs[library], "cpu_time") / milliseconds(runs[floor], "cpu_time")
        out.append((library, floor, wall, cpu))
    return out


# The imports: title, key of the results, program, its library benchmark, its rate counter.
IMPORTS = [("contracts", "contract_import", "ovardx_contract_bench", "BM_ImportIntoEmptyCopy", "contracts/s"),
           ("deletions", "deletion_import", "ovardx_deletion_bench", "BM_DeleteEveryContract", "deletions/s")]


def main_benchmark(runs, key):
    """The run of an import program's library benchmark, or None."""
    prefix = next((benchmark for _, k, _, benchmark, _ in IMPORTS if k == key), None)
    return next((n for n in runs if prefix and n.startswith(prefix)), None)


def import_rows(results):
    rows = []
    for title, key, _, _, counter in IMPORTS:
        runs = results.get(key, {})
        name = main_benchmark(runs, key)
        if name is None:
            rows.append([title] + ["n/a"] * 6)
            continue
        entry = runs[name]
        rate = entry.get(counter)
        ratios = [r for r in pair_ratios(runs, name) if r[0] == name]
        wall, cpu = (ratios[0][2], ratios[0][3]) if ratios else (None, None)
        rows.append([title, number_text(rate, 0), number_text(1e6 / rate if rate else None, 1),
                     number_text(entry["bytes_per_second"] / 1e6, 1) if "bytes_per_second" in entry else "n/a",
                     ratio_text(wall), ratio_text(cpu), f"`{name}`"])
    return rows


def markdown_table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def print_report(args, figures, floors):
    if floors and "plan" in floors:
        for library, floor, wall, _ in pair_ratios(floors["plan"]):
            if library is None:
                continue
            scale = int(library.split("/")[2])
            for figure in figures:
                if figure["kind"] == "plan" and figure["scale"] == scale:
                    figure["floor_ratio"] = wall
    print(f"## Exports, pages of {args.page_size}" + (f", first {args.max_pages} pages" if args.max_pages else ""))
    print()
    print(markdown_table(
        ["kind", "scale", "records", "records/s", "µs/record", "MB/s", "page peak MB", "CPU µs/record",
         "shell CPU µs/record", "× shell", "× floor"],
        [[KIND_TITLES[f["kind"]], f["scale"], number_text(f["records"], 0), number_text(f["records_per_s"], 0),
          number_text(f["us_per_record"], 2), number_text(f["mb_per_s"], 1), number_text(f["page_peak_mb"], 1),
          number_text(f["cpu_us_per_record"], 2), number_text(f["shell_us_per_record"], 2),
          ratio_text(f["shell_ratio"]), ratio_text(f["floor_ratio"])]
         for f in figures]))
    print()
    if floors is None:
        print("Imports and floors: skipped (quick mode).")
        return
    print("## Imports, scale 100")
    print()
    print(markdown_table(["kind", "records/s", "µs/record", "MB/s", "× floor (wall)", "× floor (CPU)", "benchmark"],
                         import_rows(floors)))
    print()
    print("## Every floor beside its library counterpart")
    print()
    rows = []
    for key, program in floors.items():
        for library, floor, wall, cpu in pair_ratios(program, main_benchmark(program, key)):
            rows.append([f"`{library}`" if library else "n/a", f"`{floor}`", ratio_text(wall), ratio_text(cpu)])
    print(markdown_table(["library", "floor", "× wall", "× CPU"], rows) if rows else "No floor benchmarks found.")


def draw_chart(figures, chart, work):
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        print("No chart: gnuplot is missing (scripts/install-deps.sh --bench installs it).", file=sys.stderr)
        return
    data = os.path.join(work, "chart.dat")
    with open(data, "w", encoding="utf-8") as out:
        # Grouped by kind, the scales side by side.
        for f in sorted(figures, key=lambda f: (EXPORT_KINDS.index(f["kind"]), f["scale"])):
            out.write(f'"{KIND_TITLES[f["kind"]]} {f["scale"]}" {f["cpu_us_per_record"] or 0} '
                      f'{f["shell_us_per_record"] or 0}\n')
    terminal = "pngcairo size 960,540" if chart.endswith(".png") else "svg size 960,540 dynamic"
    script = f"""set encoding utf8
set terminal {terminal} font "sans,12"
set output '{chart}'
set title "CPU µs per exported record: the library, and the sqlite3 shell running its page statements (.mode json)"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set ylabel "CPU µs per record"
set yrange [0:*]
set grid ytics
set key top right
set bmargin 8
set rmargin 10
set xtics rotate by -35 scale 0
plot '{data}' using 2:xtic(1) title 'library', '' using 3 title 'sqlite3 shell'
"""
    run([gnuplot], stdin=script)
    print(f"Chart: {chart}", file=sys.stderr)


# --- Side by side with another build ----------------------------------------------


def comparison_programs(args):
    """(program, filter, environment) of each benchmark compared side by side."""
    scales = "|".join(str(s) for s in args.scales)
    env = {"OVARDX_BENCH_PAGE_SIZE": str(args.page_size)}
    if args.max_pages:
        env["OVARDX_BENCH_MAX_PAGES"] = str(args.max_pages)
    programs = [("ovardx_export_scaling_bench", f"BM_ExportToTheEnd/[0-9]+/({scales})/", env)]
    if not args.quick:
        programs += [("ovardx_plan_export_bench", f"BM_LibraryPlanExport/{args.page_size}/", {}),
                     ("ovardx_contract_bench", "^BM_ImportIntoEmptyCopy", {}),
                     ("ovardx_deletion_bench", "^BM_DeleteEveryContract", {})]
    return programs


def side_by_side(rounds_of):
    """The medians over rounds of two builds' runs and the speed-ups:
    rounds_of is {build: [runs of one round, ...]}, each round {name: entry}.
    Answers [(name, baseline ms, this build ms, wall speed-up, CPU speed-up)]
    for the names both builds ran, the speed-up being the baseline's time
    over this build's."""
    def medians(rounds, key):
        names = set.intersection(*(set(r) for r in rounds))
        return {n: statistics.median(milliseconds(r[n], key) for r in rounds) for n in names}
    base_wall, new_wall = medians(rounds_of["baseline"], "real_time"), medians(rounds_of["this"], "real_time")
    base_cpu, new_cpu = medians(rounds_of["baseline"], "cpu_time"), medians(rounds_of["this"], "cpu_time")
    return [(n, base_wall[n], new_wall[n], base_wall[n] / new_wall[n] if new_wall[n] else None,
             base_cpu[n] / new_cpu[n] if new_cpu[n] else None)
            for n in sorted(set(base_wall) & set(new_wall))]


def compare_builds(args, bins, baseline):
    """Runs the benchmarks of both builds alternately, round after round, and
    prints the speed-up of this build over the baseline per benchmark."""
    rounds_of = {"baseline": [], "this": []}
    rounds = max(args.repetitions, 3)
    for program, pattern, env in comparison_programs(args):
        for number in range(rounds):
            order = [("baseline", baseline), ("this", bins)]
            if number % 2:
                order.reverse()
            for build, folder in order:
                print(f"Round {number + 1} of {rounds}: {program} of the {build} build...", file=sys.stderr)
                runs = run_benchmarks(os.path.join(folder, program), pattern, 1, env)
                if len(rounds_of[build]) <= number:
                    rounds_of[build].append({})
                rounds_of[build][number].update(runs)
    labels = {n: e["label"] for r in rounds_of["this"] for n, e in r.items() if e.get("label")}
    print(f"## This build ({bins}) beside the baseline ({baseline}), medians of {rounds} alternate rounds")
    print()
    print(markdown_table(["benchmark", "baseline ms", "this build ms", "speed-up (wall)", "speed-up (CPU)"],
                         [[f"`{name}`" + (f" ({labels[name]})" if name in labels else ""), number_text(base, 1), number_text(new, 1), ratio_text(wall), ratio_text(cpu)]
                          for name, base, new, wall, cpu in side_by_side(rounds_of)]))


# --- A cold one-page export -------------------------------------------------------


def cold_script(extension, page_size):
    """The shell's input for the statements of one plan call from the start:
    the highest row version, then the first page."""
    plan = SHELL_KINDS["plan"]
    return (f".load {extension}\n.mode json\n{plan.max_statement};\n"
            + plan.page.replace("{bound}", blob(ZERO)).replace("{limit}", str(page_size)) + ";\n")


def wall_seconds(command, stdin=None):
    start = time.perf_counter()
    subprocess.run(command, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, text=True)
    return time.perf_counter() - start


def cold_start(args, bins, work):
    """Prints the median wall time of a cold one-page plan export per tool
    (this build's, and the baseline's if given) beside the shell's."""
    database = args.cold_db
    if not database:
        database = os.path.join(work, "scale30.db")
        print("Creating a demo database of scale 30...", file=sys.stderr)
        run([os.path.join(bins, "ovardx"), "demo-db", database, "--scale", "30", "--seed", "1", "--force"])
    script = cold_script(os.path.join(bins, "ovardx_sqlite_functions.so"), args.page_size)
    commands = {"sqlite3 shell": ([args.sqlite3, "-batch", "-readonly", database], script)}
    builds = [("this build", bins)] + ([("baseline", os.path.abspath(args.baseline))] if args.baseline else [])
    for label, folder in builds:
        commands[f"ovardx ({label})"] = ([os.path.join(folder, "ovardx"), "export", "plan", "--db", database,
                                          "--user", "16", "--per-count", str(args.page_size)], None)
    times = {name: [] for name in commands}
    for number in range(3 + args.cold):  # three rounds to warm the caches, left out
        for name, (command, stdin) in commands.items():
            seconds = wall_seconds(command, stdin)
            if number >= 3:
                times[name].append(seconds)
    shell = statistics.median(times["sqlite3 shell"])
    print(f"## A cold one-page export (pages of {args.page_size}), medians of {args.cold} runs in turns (wall)")
    print()
    print(markdown_table(["program", "ms", "to the shell"],
                         [[name, number_text(statistics.median(t) * 1e3, 2), ratio_text(statistics.median(t) / shell)]
                          for name, t in times.items()]))


# --- Self-check -----------------------------------------------------------------


def self_check():
    """Checks the paging, the statements and the pairing without running a benchmark."""
    # Paging: rows sorted by bound; the plan completes the last group of a full page.
    keys = ["01", "02", "02", "02", "03", "04", "04", "05"]
    cases = [
        # page size, groups, max pages, expected [(bound, full, rows)]
        (3, True, 0, [(ZERO, True, [0, 1, 2, 3]), ("02", True, [4, 5, 6]), ("04", False, [7]), ("05", False, [])]),
        (3, False, 0, [(ZERO, True, [0, 1, 2]), ("02", True, [4, 5, 6]), ("04", False, [7]), ("05", False, [])]),
        (4, True, 0, [(ZERO, True, [0, 1, 2, 3]), ("02", True, [4, 5, 6, 7]), ("05", False, [])]),
        (3, True, 2, [(ZERO, True, [0, 1, 2, 3]), ("02", True, [4, 5, 6])]),
        (100, True, 0, [(ZERO, False, list(range(8))), ("05", False, [])]),
    ]
    for size, groups, max_pages, expected in cases:
        got = paged_calls(keys, size, groups, max_pages)
        assert got == expected, (size, groups, max_pages, got)
    assert paged_calls([], 100, True) == [(ZERO, False, [])]

    # Statements: every placeholder is filled, the group runs after a full plan page only.
    ids = [(k, str(n)) for n, k in enumerate(keys)]
    for kind in SHELL_KINDS:
        script = shell_script(kind, paged_calls(keys, 3, kind == "plan"), ids, 3)
        assert "{" not in script and "?" not in script, (kind, script)
        assert script.count("BEGIN;") == script.count("COMMIT;")
    plan = shell_script("plan", paged_calls(keys, 3, True), ids, 3)
    assert [plan.count(f"c.FModifyTime=x'{k}'") for k in ("02", "04", "05")] == [1, 1, 0], plan
    assert "c.FModifyTime>x'0000000000000000'" in plan and "LIMIT 3" in plan
    cold = cold_script("/x/f.so", 100)
    assert cold.startswith(".load /x/f.so\n.mode json\nSELECT MAX(FModifyTime)") and cold.count(";\n") == 2, cold
    assert "c.FModifyTime>x'0000000000000000'" in cold and cold.endswith(" LIMIT 100;\n"), cold
    unique = [(f"0{n}", str(n)) for n in range(1, 6)]
    contracts = shell_script("contracts", paged_calls([k for k, _ in unique], 3, False), unique, 3)
    assert contracts.count("FROM t_rpcontractentry") == 5 and "FContractID=5;" in contracts, contracts

    # Floors: paired by name without "Floor"/"Library", else with the only other benchmark.
    def run_of(real, cpu):
        return {"real_time": real, "cpu_time": cpu, "time_unit": "ms"}
    plan_runs = {"BM_FloorPlanExport/100/100": run_of(10, 9), "BM_LibraryPlanExport/100/100": run_of(15, 18),
                 "BM_FloorPlanExport/100/300": run_of(30, 30), "BM_LibraryPlanExport/100/300": run_of(45, 45)}
    assert sorted(floor_pairs(plan_runs)) == [("BM_FloorPlanExport/100/100", "BM_LibraryPlanExport/100/100"),
                                              ("BM_FloorPlanExport/100/300", "BM_LibraryPlanExport/100/300")]
    ratios = {r[0]: r[2:] for r in pair_ratios(plan_runs)}
    assert ratios["BM_LibraryPlanExport/100/100"] == (1.5, 2.0)
    # An import program: its floors and their counterparts run beside the
    # import; a floor without a counterpart of its own goes with the import.
    names = ["BM_ImportIntoEmptyCopy/iterations:2/real_time", "BM_ExportAllContracts", "BM_FloorExportAllContracts",
             "BM_DurableWriteFloor", "BM_ImportPeakMemory", "BM_ReadContractDocument"]
    chosen = with_floors(names, "^BM_ImportIntoEmptyCopy")
    assert chosen == names[:4], chosen
    runs = {name: run_of(2, 1) for name in chosen}
    assert floor_pairs(runs, main_benchmark(runs, "contract_import")) == [
        ("BM_FloorExportAllContracts", "BM_ExportAllContracts"),
        ("BM_DurableWriteFloor", "BM_ImportIntoEmptyCopy/iterations:2/real_time")]
    assert floor_pairs({"BM_AFloor": run_of(1, 1), "BM_B": run_of(1, 1)}) == [("BM_AFloor", None)]
    assert import_rows({"contract_import": {}})[0][1:6] == ["n/a"] * 5
    imported = {"BM_ImportIntoEmptyCopy/iterations:2/real_time": dict(run_of(4, 3), **{"contracts/s": 250.0}),
                "BM_DurableWriteFloor": run_of(2, 2)}
    assert import_rows({"contract_import": imported})[0][:6] == ["contracts", "250", "4,000.0", "n/a", "2.00×", "1.50×"]

    # Repetitions: the medians are taken, the single runs otherwise; errors are left out.
    entries = [{"name": "a", "run_name": "a", "run_type": "iteration", "real_time": 1},
               {"name": "a_median", "run_name": "a", "run_type": "aggregate", "aggregate_name": "median",
                "real_time": 2}]
    assert select_runs(entries)["a"]["real_time"] == 2
    assert select_runs(entries[:1])["a"]["real_time"] == 1
    assert select_runs([{"name": "b", "run_type": "iteration", "error_occurred": True}]) == {}
    assert milliseconds({"real_time": 2000, "time_unit": "us"}) == 2.0
    timer = "Run Time: real 0.002 user 0.002482 sys 0.000100\n[{\"a\":1}]\nRun Time: real 0.000 user 0.000008 sys 0\n"
    assert abs(sum_timer_lines(timer) - 0.00259) < 1e-9

    # Side by side: medians over rounds, names only one build ran left out.
    rounds_of = {"baseline": [{"a": run_of(10, 8), "old": run_of(1, 1)}, {"a": run_of(30, 8)}, {"a": run_of(12, 9)}],
                 "this": [{"a": run_of(5, 4), "new": run_of(1, 1)}, {"a": run_of(6, 4)}, {"a": run_of(4, 3)}]}
    assert side_by_side(rounds_of) == [("a", 12.0, 5.0, 2.4, 2.0)], side_by_side(rounds_of)
    print("self-check passed")


# --- Main -----------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build/bin", help="the build's bin folder (default build/bin)")
    parser.add_argument("--scales", default="10,100,300", help="demo database scales (default 10,100,300)")
    parser.add_argument("--quick", action="store_true",
                        help="scale 10, the first 20 pages of each kind, no imports or floors (under a minute)")
    parser.add_argument("--page-size", type=int, default=100, help="records per page (default 100)")
    parser.add_argument("--max-pages", type=int, default=0, help="stop each export after this many pages")
    parser.add_argument("--repetitions", type=int, default=1, help="runs of each benchmark; medians are shown")
    parser.add_argument("--out", help="folder for the chart and the figures (default BIN/../performance)")
    parser.add_argument("--chart", help="the chart's file, SVG or (ending in .png) PNG (default OUT/performance.svg)")
    parser.add_argument("--sqlite3", default="sqlite3", help="the sqlite3 shell (default sqlite3 on the PATH)")
    parser.add_argument("--baseline", help="another build's bin folder: run both builds' benchmarks alternately "
                        "and print this build's speed-up over it, instead of the report")
    parser.add_argument("--cold", type=int, metavar="N", default=0,
                        help="time N cold one-page plan exports beside the shell instead of the report")
    parser.add_argument("--cold-db", help="the database of --cold (default: a demo database of scale 30)")
    parser.add_argument("--self-check", action="store_true", help="check the script itself and exit")
    args = parser.parse_args()
    if args.self_check:
        self_check()
        return
    args.scales = [10] if args.quick else [int(s) for s in args.scales.split(",") if s]
    if args.quick and not args.max_pages:
        args.max_pages = 20
    bins = os.path.abspath(args.bin)
    if args.cold:
        with tempfile.TemporaryDirectory(prefix="ovardx-cold-") as work:
            cold_start(args, bins, work)
        return
    for program in ("ovardx", "ovardx_export_scaling_bench", "ovardx_sqlite_functions.so"):
        if not os.path.exists(os.path.join(bins, program)):
            sys.exit(f"{os.path.join(bins, program)} is missing: configure with -DOVARDX_BUILD_BENCHMARKS=ON and "
                     "build the tool and the benchmark programs")
    if args.baseline:
        compare_builds(args, bins, os.path.abspath(args.baseline))
        return
    if shutil.which(args.sqlite3) is None:
        sys.exit(f"{args.sqlite3}: no such program (Debian package sqlite3)")
    out = os.path.abspath(args.out or os.path.join(bins, "..", "performance"))
    os.makedirs(out, exist_ok=True)
    chart = os.path.abspath(args.chart or os.path.join(out, "performance.svg"))

    with tempfile.TemporaryDirectory(prefix="ovardx-performance-") as work:
        figures = export_figures(args, bins, work)
        floors = None if args.quick else floor_figures(args, bins, args.scales)
        print_report(args, figures, floors)
        with open(os.path.join(out, "performance.json"), "w", encoding="utf-8") as saved:
            json.dump({"exports": figures, "floors": floors}, saved, indent=1)
        draw_chart(figures, chart, work)


if __name__ == "__main__":
    main()
