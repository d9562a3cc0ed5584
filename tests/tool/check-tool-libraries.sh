#!/bin/sh
# The tool's export and import commands load none of the service's
# libraries: the tool names none of them among its NEEDED entries, and the
# service program, which does, is what `ovardx serve` runs. Nor does the
# tool name the libraries it loads on first use.
# Usage: check-tool-libraries.sh TOOL SERVE_PROGRAM
set -eu
tool=$1
program=$2
service_libraries='libssl|libcrypto|libsystemd|libz\.'
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

if needed "$tool" | grep -E "^($service_libraries)"; then
  echo "FAILED: $tool links the service's libraries above" >&2
  exit 1
fi
# Nor those it loads on first use (ODBC, PO catalogs, configuration files),
# which an export in the default language never calls.
deferred_libraries='libodbc|libgettextpo|libinih'
if needed "$tool" | grep -E "^($deferred_libraries)"; then
  echo "FAILED: $tool links the libraries above, which it loads on first use" >&2
  exit 1
fi
# The checks above mean something only while the service program still
# names them.
needed "$program" | grep -Eq "^libssl" || { echo "FAILED: $program names no libssl" >&2; exit 1; }
needed "$program" | grep -Eq "^libodbc" || { echo "FAILED: $program names no libodbc" >&2; exit 1; }
echo "$tool: $(needed "$tool" | tr '\n' ' ')"
