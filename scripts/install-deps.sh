#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when missing.
# Needs Debian 12 or newer, or Ubuntu 24.04 or newer (CMake 3.25 and the
# library versions the build expects come from there), and root or sudo to
# install; with everything installed already it needs neither.
# Usage: scripts/install-deps.sh [--fuzz] [--lint] [--promtool] [--bench]
#   --fuzz adds clang and libFuzzer; --lint adds Node.js and npm for the
#   OpenAPI lint (scripts/lint-openapi.sh) when npx is missing; --promtool
#   Prometheus's promtool (package prometheus); --bench gnuplot for the
#   chart of bench/performance.py
set -euo pipefail

needs="scripts/install-deps.sh needs Debian 12 or newer, or Ubuntu 24.04 or newer, and root or sudo"

# Which system this is: Debian 12+ or Ubuntu 24.04+ (VERSION_ID 12, 13, ...; 24.04, ...).
supported_system() {
  [ -r /etc/os-release ] || return 1
  local id version_id id_like major
  id=$(. /etc/os-release && echo "${ID:-}")
  version_id=$(. /etc/os-release && echo "${VERSION_ID:-}")
  major=${version_id%%.*}
  case "$id" in
    debian) [ -z "$version_id" ] || { [[ $major =~ ^[0-9]+$ ]] && [ "$major" -ge 12 ]; } ;;  # testing has no VERSION_ID
    ubuntu) [[ $major =~ ^[0-9]+$ ]] && [ "$major" -ge 24 ] ;;
    *) return 1 ;;
  esac
}

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libxml2-dev libxml2-utils libinih-dev libgettextpo-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libcpp-httplib-dev libssl-dev nlohmann-json3-dev libsystemd-dev zlib1g-dev
  python3 python3-jsonschema sqlite3 help2man man-db curl nginx
  unixodbc unixodbc-dev odbcinst libsqliteodbc
)
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    # A Node.js from elsewhere (NodeSource) brings its own npm and conflicts
    # with Debian's: only a system without npx gets Debian's.
    --lint) command -v npx > /dev/null || packages+=(nodejs npm) ;;
    # promtool checks the service's /metrics in CI. Only on request: the
    # package also installs (and on a systemd machine starts) a Prometheus server.
    --promtool) packages+=(prometheus) ;;
    --bench) packages+=(gnuplot-nox) ;;
    *) echo "scripts/install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

command -v dpkg-query > /dev/null || { echo "$needs (no dpkg here)" >&2; exit 1; }
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! supported_system; then
  echo "$needs; this is $(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-an unknown system}")." >&2
  echo "Missing: ${missing[*]}" >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo > /dev/null || { echo "$needs; this user is not root and there is no sudo." >&2; exit 1; }
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
