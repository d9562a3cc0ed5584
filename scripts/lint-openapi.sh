#!/usr/bin/env bash
# Lints the service's OpenAPI document with Redocly's CLI from the npm
# registry (a pinned version, the last that runs on Debian 12's Node.js 18),
# under the rules in redocly.yaml. Fails on any problem.
# Usage: scripts/lint-openapi.sh
set -euo pipefail
cd "$(dirname "$0")/.."

command -v npx > /dev/null || { echo "lint-openapi: npx is missing (Debian's npm; scripts/install-deps.sh --lint)" >&2; exit 1; }
npx --yes @redocly/cli@1.34.20 lint --config redocly.yaml tools/ovardx/serve/openapi.json
