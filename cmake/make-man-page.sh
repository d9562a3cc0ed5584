#!/bin/sh
# Writes the man page of ovardx or of one of its subcommands from the tool's
# own --help and --version texts, through help2man, so the pages say what
# the tool says.
# Usage: make-man-page.sh TOOL OUTPUT.1 [SUBCOMMAND WORDS...]
#   make-man-page.sh build/bin/ovardx build/man/ovardx-export-plan.1 export plan
set -eu

tool=$1
output=$2
shift 2
command="ovardx${*:+ $*}"
page=$(printf '%s' "$command" | tr ' ' '-')
version=$("$tool" --version)

# The first line of a subcommand's help is what it does; the main page
# gets the tool's own description.
if [ $# -eq 0 ]; then
  summary="exchanges accounts-receivable data with the ERP database"
else
  summary=$("$tool" "$@" --help | head -n 1)
fi

see_also=$(mktemp)
trap 'rm -f "$see_also"' EXIT
{
  echo "[SEE ALSO]"
  if [ $# -eq 0 ]; then
    echo "One page per command:"
    for other in demo-db sql export export-plan export-bill export-contract export-deletions \
                 import import-contracts import-deletions; do
      echo ".BR ovardx-$other (1),"
    done
    echo ".BR ovardx-serve (1)"
    echo ".PP"
  else
    echo ".BR ovardx (1)"
    echo ".PP"
  fi
  echo "The guides to the library, the web service and the documents are in the"
  echo "docs/ folder of the source tree, beginning with README.md."
} > "$see_also"

help2man --no-info --no-discard-stderr \
  --name "$summary" \
  --version-string "$page ${version#ovardx }" \
  --help-option "$* --help" \
  --include "$see_also" \
  --output "$output" "$tool"
