#!/bin/sh
# The tool's export and import commands load none of the service's
# libraries: the tool names none of them among its NEEDED entries, and the
# service program, which does, is what `ovardx serve` runs.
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
# The check above means something only while the service program still
# names them.
needed "$program" | grep -Eq "^libssl" || { echo "FAILED: $program names no libssl" >&2; exit 1; }
echo "$tool: $(needed "$tool" | tr '\n' ' ')"
