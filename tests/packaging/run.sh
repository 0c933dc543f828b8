#!/usr/bin/env bash
# Installs the build in BUILD_DIR into PREFIX, then builds and runs the consumer project
# against it, once through the CMake package and once through pkg-config, and starts an
# installed tool, which must find the installed library by itself.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:?usage: run.sh BUILD_DIR PREFIX}")"
prefix="$(realpath -m "${2:?usage: run.sh BUILD_DIR PREFIX}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$root/tests/packaging" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/cmake/consumer"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(uname -m)-linux-gnu/pkgconfig"
# shellcheck disable=SC2046
c++ -o "$work/consumer-pc" "$root/tests/packaging/main.cpp" \
  "-DCALVARON_EXPECTED_VERSION=\"$(pkg-config --modversion calvaron-framework)\"" \
  $(pkg-config --cflags --libs calvaron-framework)
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/consumer-pc"
# pkg-config gives only what the public headers need.
cflags="$(pkg-config --cflags calvaron-framework)"
case "$cflags" in
  *libxml2* | *uuid* | *unicode*)
    echo "packaging: pkg-config --cflags leaks private include paths: $cflags" >&2
    exit 1
    ;;
esac
# An installed program starts without LD_LIBRARY_PATH.
if [ -x "$prefix/bin/calvaron-ini" ]; then
  printf '[a]\nk=v\n' >"$work/started.ini"
  test "$(env -u LD_LIBRARY_PATH "$prefix/bin/calvaron-ini" get "$work/started.ini" a k)" = v
fi
echo "packaging: ok"
