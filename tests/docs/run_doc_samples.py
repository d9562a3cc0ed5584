#!/usr/bin/env python3
"""Runs the samples of the documentation, so that it cannot drift from the code.

Every fenced block of README.md and docs/*.md in one of the languages below
is a sample and must be marked by an HTML comment on the line before it:

    <!-- runnable -->            run by this test
    <!-- not run: REASON -->     shown only (a SQL Server, a real driver, ...);
                                 listed as skipped with its reason

Each page runs in a fresh temporary folder holding a fresh demo database,
demo.db, with the built tool first on PATH, and links named build (the build
folder), examples and python, so that commands written for the repository
root run as they are. Its `sh` blocks run in order as
one bash script (set -euo pipefail), so a block may use files and variables
of the blocks before it; processes they leave running are stopped at the end.
`cpp` and `c` blocks are whole programs, compiled against the build's library
and run in the folder; `python` blocks run with the module of the source tree.
An `ini` block is the library's configuration file: an export must run with
it (a wrong name or value fails the call). `cmake` blocks must be marked too,
and can only be shown.
An `xml` block marked `<!-- valid: SCHEMA.xsd -->` must pass the schema.

The service listens on 127.0.0.1:8080 in the pages; the test gives each run a
free port in its place, so that runs in parallel do not collide. The pages
name the SQLite extension by OVARDX_SQLITE_EXTENSION, falling back to where an
installation puts it; the test sets it to the build's.

Usage: run_doc_samples.py SOURCE_DIR BIN_DIR [PAGE...]
"""

import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

SAMPLE_LANGUAGES = {"sh", "cpp", "c", "python", "ini", "cmake"}
RUNNABLE_LANGUAGES = {"sh", "cpp", "c", "python", "ini"}
MARKER = re.compile(r"^<!--\s*(runnable|not run:\s*(?P<reason>.+?)|valid:\s*(?P<schema>\S+))\s*-->$")
FENCE = re.compile(r"^```(?P<language>[A-Za-z0-9_+-]*)\s*$")
DOCUMENTED_ADDRESS = "127.0.0.1:8080"
# Every sample of a page ends in seconds; one that pages without end fails
# at this bound rather than holding the test up to its ctest timeout.
SCRIPT_TIMEOUT_SECONDS = 120


@dataclass
class Block:
    page: Path
    line: int  # of the opening fence, counted from 1
    language: str
    text: str
    marker: str  # "runnable", "not run", "valid" or ""
    detail: str  # the reason or the schema

    def where(self, source):
        return "%s:%d" % (self.page.relative_to(source), self.line)


def read_blocks(page):
    lines = page.read_text(encoding="utf-8").splitlines()
    blocks, index = [], 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        end = index + 1
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        if end == len(lines):
            raise SystemExit("%s:%d: a fence that is never closed" % (page, index + 1))
        before = index - 1
        while before >= 0 and not lines[before].strip():
            before -= 1
        found = MARKER.match(lines[before].strip()) if before >= 0 else None
        marker, detail = "", ""
        if found:
            marker = found.group(1).split(":")[0]
            detail = found.group("reason") or found.group("schema") or ""
        blocks.append(Block(page, index + 1, opening.group("language"),
                            "\n".join(lines[index + 1:end]) + "\n", marker, detail))
        index = end + 1
    return blocks


LINK = re.compile(r"\]\((?P<target>[^)\s]+)\)")


def anchor(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    return {anchor(line.lstrip("#")) for line in page.read_text(encoding="utf-8").splitlines()
            if line.startswith("#")}


def link_problems(source, pages):
    """Links between the pages must lead somewhere, and the README must lead
    to every page of docs/."""
    problems, reached = [], set()
    for page in pages:
        for found in LINK.finditer(page.read_text(encoding="utf-8")):
            target = found.group("target")
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, fragment = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            if not linked.exists():
                problems.append("%s: a link to %s, which does not exist" % (page.relative_to(source), target))
            elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                problems.append("%s: a link to %s, which has no such heading" % (page.relative_to(source), target))
            if page.name == "README.md":
                reached.add(linked)
    for page in sorted((source / "docs").glob("*.md")):
        if page.resolve() not in reached:
            problems.append("README.md: no link to %s" % page.relative_to(source))
    return problems


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PageRun:
    def __init__(self, source, bin_dir, folder):
        self.source, self.bin_dir, self.folder = source, bin_dir, folder
        self.env = dict(os.environ)
        self.env["PATH"] = "%s:%s" % (bin_dir, self.env.get("PATH", ""))
        self.env.pop("OVARDX_REGISTRY_FILE", None)
        # Where an installed tree has the SQLite extension; the build has it beside the tool.
        self.env["OVARDX_SQLITE_EXTENSION"] = str(bin_dir / "ovardx_sqlite_functions.so")
        self.port = str(free_port())
        # Commands written for the repository root find the build and the
        # example project where they would be there.
        (folder / "build").symlink_to(bin_dir.parent)
        (folder / "examples").symlink_to(source / "examples")
        (folder / "python").symlink_to(source / "python")

    def run(self, command, what, stdin=None, timeout=SCRIPT_TIMEOUT_SECONDS, env=None):
        # Its own process group, so that a server a sample starts in the
        # background is stopped with it.
        process = subprocess.Popen(command, cwd=self.folder, env={**self.env, **(env or {})},
                                   stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True)
        try:
            output, _ = process.communicate(stdin, timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            raise SampleFailure("%s: no end after %d s\n%s" % (what, timeout, output))
        finally:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if process.returncode != 0:
            raise SampleFailure("%s: exit status %d\n%s" % (what, process.returncode, output))
        return output

    def shell(self, blocks):
        script = ["set -euo pipefail",
                  'trap \'status=$?; [ $status -eq 0 ] || echo "FAILED in the block at $block" >&2\' EXIT']
        for block in blocks:
            script.append("block=%s" % block.where(self.source))
            script.append(block.text.replace(DOCUMENTED_ADDRESS, "127.0.0.1:" + self.port))
        return self.run(["bash", "-s"], "the sh blocks", stdin="\n".join(script))

    def program(self, block, number):
        name = "sample%d" % number
        if block.language == "ini":
            (self.folder / (name + ".ini")).write_text(block.text, encoding="utf-8")
            self.run(["ovardx", "export", "plan", "--db", "demo.db", "--user", "17", "--per-count", "1"],
                     block.where(self.source) + " as the configuration file",
                     env={"OVARDX_REGISTRY_FILE": str(self.folder / (name + ".ini"))})
            return ""
        if block.language == "python":
            (self.folder / (name + ".py")).write_text(block.text, encoding="utf-8")
            return self.run([sys.executable, name + ".py"], block.where(self.source),
                            env={"PYTHONPATH": str(self.source / "python"),
                                 "OVARDX_LIBRARY": str(self.bin_dir / "libovardx.so")})
        source_file = self.folder / (name + (".cpp" if block.language == "cpp" else ".c"))
        source_file.write_text(block.text, encoding="utf-8")
        compiler = ["c++", "-std=c++20"] if block.language == "cpp" else ["cc", "-std=c11"]
        self.run(compiler + ["-Wall", "-Wextra", "-Werror", "-I", str(self.source / "include"),
                             source_file.name, "-o", name, "-L", str(self.bin_dir), "-lovardx",
                             "-Wl,-rpath," + str(self.bin_dir)],
                 "compiling " + block.where(self.source))
        return self.run(["./" + name], block.where(self.source))

    def validate(self, block, number):
        document = self.folder / ("document%d.xml" % number)
        document.write_text(block.text, encoding="utf-8")
        return self.run(["xmllint", "--noout", "--schema", str(self.source / "schema" / block.detail),
                         document.name], block.where(self.source))


class SampleFailure(Exception):
    pass


def run_page(source, bin_dir, page, blocks):
    """Runs the page's samples; answers what failed, each sample on its own."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="ovardx-docs-") as folder:
        run = PageRun(source, bin_dir, Path(folder))
        run.run(["ovardx", "demo-db", "demo.db"], "making the demo database")
        shell = [block for block in blocks if block.marker == "runnable" and block.language == "sh"]
        steps = [(lambda: run.shell(shell), shell)] if shell else []
        for number, block in enumerate(blocks):
            if block.marker == "runnable" and block.language != "sh":
                steps.append((lambda block=block, number=number: run.program(block, number), [block]))
            elif block.marker == "valid":
                steps.append((lambda block=block, number=number: run.validate(block, number), [block]))
        for step, covered in steps:
            try:
                print(step(), end="")
                for block in covered:
                    print("ran      %s (%s)" % (block.where(source), block.language))
            except SampleFailure as failure:
                failures.append("%s: %s" % (page.relative_to(source), failure))
    return failures


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    source, bin_dir = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    pages = [Path(page).resolve() for page in sys.argv[3:]] or \
        [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    problems = link_problems(source, [source / "README.md"] + sorted((source / "docs").glob("*.md")))
    for page in pages:
        blocks = read_blocks(page)
        for block in blocks:
            if block.language in SAMPLE_LANGUAGES and block.marker not in ("runnable", "not run"):
                problems.append("%s: a %s sample without <!-- runnable --> or <!-- not run: ... -->"
                                % (block.where(source), block.language))
            if block.marker == "valid" and block.language != "xml":
                problems.append("%s: only an xml block can be checked against a schema" % block.where(source))
            if block.marker == "runnable" and block.language not in RUNNABLE_LANGUAGES:
                problems.append("%s: no way to run a %r block" % (block.where(source), block.language))
        for block in blocks:
            if block.marker == "not run":
                print("skipped  %s (%s): %s" % (block.where(source), block.language, block.detail))
        try:
            problems += run_page(source, bin_dir, page, blocks)
        except SampleFailure as failure:
            problems.append("%s: %s" % (page.relative_to(source), failure))
    for problem in problems:
        print("FAILED   " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
