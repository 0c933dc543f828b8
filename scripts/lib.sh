# Shared helpers of the set-up scripts. Sourced, not run.
set -euo pipefail

CALVARON_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages that building and testing the library needs.
CALVARON_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libicu-dev zlib1g-dev libxml2-dev libssl-dev libcurl4-openssl-dev libsqlite3-dev
  uuid-dev
)
CALVARON_TEST_PACKAGES=(libgtest-dev libgmock-dev libcpp-httplib-dev python3)
CALVARON_BENCH_PACKAGES=(libbenchmark-dev libboost-dev libinih-dev libsimpleini-dev libpoco-dev libarchive-dev
  libcereal-dev libomp-dev)

# calvaron_need_packages PKG...: installs the missing packages with apt-get when run as
# root; otherwise prints the exact command and stops.
calvaron_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# calvaron_jobs: a sensible number of parallel build jobs for this machine.
calvaron_jobs() {
  local cores
  cores="$(nproc 2>/dev/null || echo 2)"
  echo "$cores"
}

# calvaron_build PRESET [CMAKE_ARGS...]: configures and builds one preset.
calvaron_build() {
  local preset="$1"
  shift
  cmake --preset "$preset" -S "$CALVARON_ROOT" "$@" >/dev/null
  cmake --build --preset "$preset" --parallel "$(calvaron_jobs)"
}
