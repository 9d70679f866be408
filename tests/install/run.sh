#!/bin/sh
# Installs the project into a temporary prefix and builds a program against
# it twice: with find_package(cantorix) and with pkg-config.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$work/build" -DCANTORIX_TESTS=OFF -DCANTORIX_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$work/prefix" >/dev/null
cmake --build "$work/build" -j4 >/dev/null
cmake --install "$work/build" >/dev/null

for f in bin/cantorix include/midi/midireader.h include/midi/midiwriter.h share/man/man1/cantorix.1; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
man -l "$work/prefix/share/man/man1/cantorix.1" >/dev/null 2>&1 || [ ! -x "$(command -v man)" ] ||
  { echo "the man page does not render" >&2; exit 1; }

cmake -S "$root/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/countnotes" "$root/examples/odetojoy.mid"

libdir=$(ls -d "$work/prefix"/lib*/pkgconfig | head -n 1)
PKG_CONFIG_PATH="$libdir" pkg-config --exists cantorix
c++ -std=c++17 -o "$work/countnotes-pc" "$root/tests/install/consumer/main.cpp" \
  $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs cantorix)
"$work/countnotes-pc" "$root/examples/odetojoy.mid"
echo "install test passed"
