#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR), so the library runs from
# another prefix than the one it was configured for, and uses it from there:
# the installed headers stand alone; the installed tool makes a demo
# database and exports from it, and its service checks a configuration;
# examples/consumer is configured and built
# once with find_package and once with pkg-config, and each of its programs
# (C++ classes, C interface) pages through the plan entries, and so does a
# program linked by hand with pkg-config's flags alone; the installed Python
# module does the same, imported by the configured python3 from where it
# looks for modules of that prefix. All must count the same entries. The man
# pages show through man, and the installed SQLite extension serves an ODBC
# connection over the demo database.
# Usage: tests/consumer/run-against-staged-install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$(realpath "${1:-build}")
work="$build/staged-install"
rm -rf "$work"
mkdir -p "$work"

DESTDIR="$work/stage" cmake --install "$build" > "$work/install.log"
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
prefix="$work/stage$configured_prefix"
libdir=$(dirname "$(find "$prefix" -name 'libovardx.so.*.*.*' -print -quit)")
echo "staged: $prefix (library in ${libdir#"$prefix/"})"

fail() { echo "FAILED: $*" >&2; exit 1; }

# The installed headers bring nothing of SQLite, libxml2 or ODBC with them.
for header in "$prefix"/include/ovardx/*.h; do
  deps=$(c++ -std=c++20 -M -I"$prefix/include" -x c++ "$header")
  if grep -Eq 'sqlite3|libxml|/sql\.h|sqlext|odbc' <<<"$deps"; then fail "$header includes a backend header"; fi
done
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" -x c "$prefix/include/ovardx/ovardx.h"
[ -L "$libdir/libovardx.so" ] && [ -L "$libdir/libovardx.so.0" ] || fail "soname links missing"
[ -d "$libdir/ovardx-data" ] || fail "no data folder beside the library"

# The installed tool, found on PATH, finds its data folder from wherever it lies.
(
  cd "$work"
  export PATH="$prefix/bin:$PATH"
  ovardx --version
  ovardx demo-db demo.db > /dev/null
  ovardx export plan --db demo.db --user 17 --language eng --per-count 5 > first-page.xml 2> first-page.err
  grep -q '<ArApPlan' first-page.xml || fail "the installed tool exported no page: $(cat first-page.err)"
  # ovardx serve runs the installed service program, which finds the data
  # folder too: a configuration over the demo database passes its check.
  ovardx serve --new-key > key.txt || fail "ovardx serve --new-key"
  printf '[serve]\nlisten = 127.0.0.1:0\nconnect-string = Provider=SQLite;Data Source=%s\nsetup-type = standard\n\n[key:staged]\nhash = %s\nuser = 17\n' \
    "$work/demo.db" "$(sed -n 2p key.txt)" > serve.ini
  ovardx serve --config serve.ini --check > serve-check.txt 2>&1 || fail "ovardx serve --check: $(cat serve-check.txt)"
)

results=()
consumer() {  # NAME CMAKE-ARGUMENTS...
  local name=$1
  shift
  cmake -S examples/consumer -B "$work/$name" -G Ninja "$@" > "$work/$name.log"
  cmake --build "$work/$name" >> "$work/$name.log"
  for program in plan_pages plan_pages_c; do
    local counted
    counted=$("$work/$name/$program" "$work/demo.db") || fail "$name/$program"
    echo "$name/$program: $counted"
    results+=("$counted")
  done
}
consumer find-package -DCMAKE_PREFIX_PATH="$prefix"
PKG_CONFIG_PATH="$libdir/pkgconfig" consumer pkg-config -DWITH_PKG_CONFIG=ON

# A program linked with pkg-config's flags only runs without LD_LIBRARY_PATH
# (the run path in Libs) and uses the staged library.
PKG_CONFIG_PATH="$libdir/pkgconfig" c++ -std=c++20 examples/consumer/plan_pages.cpp -o "$work/plain_pkg_config" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs ovardx)
# pkg-config may answer the run path through the .pc file's own folder
# (lib/pkgconfig/../../lib): compare the resolved files, not the spelling.
found=$(env -u LD_LIBRARY_PATH ldd "$work/plain_pkg_config" | sed -n 's/.*libovardx\.so\.0 => \([^ ]*\) .*/\1/p')
[ -n "$found" ] && [ "$(readlink -f "$found")" = "$(readlink -f "$libdir/libovardx.so.0")" ] \
  || fail "the pkg-config program does not find the staged library: $(ldd "$work/plain_pkg_config" | grep ovardx)"
counted=$(env -u LD_LIBRARY_PATH "$work/plain_pkg_config" "$work/demo.db") || fail "plain pkg-config program"
echo "plain pkg-config: $counted"
results+=("$counted")

# The module where the configured interpreter looks for modules of the
# prefix: the folders of its search path under the prefix (Debian's
# python3: /usr/local/lib/python3.X/dist-packages for /usr/local), or for a
# prefix it does not search, the purelib folder of its prefix scheme. The
# staging folder stands in for the root.
python=$(sed -n 's/^_Python3_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
python=${python:-python3}
module_path=$("$python" - "$configured_prefix" "$work/stage" <<'PYTHON'
import os, sys, sysconfig
prefix, stage = os.path.normpath(sys.argv[1]), sys.argv[2]
searched = [os.path.normpath(p) for p in sys.path
            if os.path.basename(p) in ("dist-packages", "site-packages")
            and os.path.commonpath([os.path.normpath(p), prefix]) == prefix]
if not searched:
    searched = [sysconfig.get_path("purelib", "posix_prefix", vars={"base": prefix, "platbase": prefix})]
print(":".join(stage + p for p in searched))
PYTHON
)
counted=$(cd "$work" && env -u OVARDX_LIBRARY PYTHONPATH="$module_path" "$python" - "$work/demo.db" "$work/stage" <<'PYTHON'
import sys

import ovardx

if not ovardx.__file__.startswith(sys.argv[2]):
    sys.exit("imported %s, not the staged module" % ovardx.__file__)
props = ("ConnectString={Provider=SQLite;Data Source=%s};UserID=17;Setuptype=standard;Language=eng"
         % sys.argv[1])
with ovardx.clsArapPlan() as plan:
    pages = list(plan.pages(props, per_count=50))
print("%d plan entries in %d pages" % (sum(page.xml.count("<Record>") for page in pages), len(pages)))
PYTHON
) || fail "python ($python, PYTHONPATH=$module_path)"
echo "python: $counted"
results+=("$counted")

[ "$(printf '%s\n' "${results[@]}" | sort -u | wc -l)" -eq 1 ] || fail "the programs counted differently"

# The man pages: the tool's and one per command, found by man on MANPATH.
for page in ovardx ovardx-demo-db ovardx-sql ovardx-export ovardx-export-plan ovardx-export-bill \
            ovardx-export-contract ovardx-export-deletions ovardx-import ovardx-import-contracts \
            ovardx-import-deletions ovardx-serve; do
  MANPATH="$prefix/share/man" man -P cat "$page" > "$work/$page.txt" 2> /dev/null || fail "man $page"
done
grep -q -- "--per-count" "$work/ovardx-export-plan.txt" || fail "man ovardx-export-plan shows no options"
grep -q "ovardx-serve" "$work/ovardx.txt" || fail "man ovardx names no command pages"
echo "man pages: shown"

# The SQLite extension beside the library serves the SQLite ODBC driver
# (LoadExt=), so the installed tool exports through ODBC as it does directly.
extension="$libdir/ovardx_sqlite_functions.so"
[ -f "$extension" ] || fail "no SQLite extension beside the library"
driver=$(find /usr/lib -name 'libsqlite3odbc.so' -print -quit)
[ -n "$driver" ] || fail "no SQLite ODBC driver (libsqliteodbc) to load the extension into"
(
  cd "$work"
  printf '[SQLite3]\nDriver=%s\n' "$driver" > odbcinst.ini
  : > odbc.ini
  export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" PATH="$prefix/bin:$PATH"
  ovardx export plan --per-count 5 --props \
    "ConnectString={Driver=SQLite3;Database=$work/demo.db;NoCreat=1;LoadExt=$extension};UserID=17;Setuptype=standard;Language=eng" \
    > odbc-page.xml 2> odbc-page.err
  cmp -s odbc-page.xml first-page.xml || fail "the ODBC path with the extension differs: $(cat odbc-page.err)"
)
echo "SQLite extension: loaded by the ODBC driver"
echo "staged install: every consumer agrees"
