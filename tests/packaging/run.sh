#!/usr/bin/env bash
# Installs the dev build into PREFIX, then builds and runs the consumer project against
# it, once through the CMake package and once through pkg-config.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${1:?usage: run.sh PREFIX}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rm -rf "$prefix"
cmake --install "$root/build/dev" --prefix "$prefix" >/dev/null

cmake -S "$root/tests/packaging" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/cmake/consumer"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(uname -m)-linux-gnu/pkgconfig"
# shellcheck disable=SC2046
c++ -o "$work/consumer-pc" "$root/tests/packaging/main.cpp" $(pkg-config --cflags --libs calvaron-framework)
LD_LIBRARY_PATH="$prefix/lib:${LD_LIBRARY_PATH:-}" "$work/consumer-pc"
echo "packaging: ok"
