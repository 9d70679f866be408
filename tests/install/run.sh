#!/bin/sh
# The installed project, as its users get it: configured with the default
# prefix and installed into a temporary one with `cmake --install --prefix`;
# the programs, headers, man pages, CMake package and pkg-config files found
# there; the example programs (the library guide's quick start among them) built
# against it with find_package and with pkg-config; the shared libraries'
# names and exports; uninstall; the source tarball; and the Debian packages
# (tests/install/debian.sh).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "install test: $*" >&2
  exit 1
}
. "$root/tests/install/examples.sh"

cmake -S "$root" -B "$work/build" -DCANTORIX_TESTS=OFF -DCANTORIX_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j4 >/dev/null
cmake --install "$work/build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"

for f in bin/cantorix include/cantorix/midi/midireader.h include/cantorix/midi/midiwriter.h \
  include/cantorix/ringtone/convert.h lib/libcantorix-midi.a lib/libcantorix-ringtone.a \
  lib/libcantorix-midi.so.1 lib/libcantorix-ringtone.so.1 lib/cmake/cantorix/cantorixConfig.cmake \
  lib/pkgconfig/cantorix.pc lib/pkgconfig/cantorix-ringtone.pc share/doc/cantorix/CHANGELOG.md \
  share/doc/cantorix/copyright share/bash-completion/completions/cantorix \
  share/bash-completion/completions/cantorix-midiinfo; do
  grep -qx "$f" "$work/installed" || fail "not installed: $f"
done

# The licence: the copyright file in Debian's machine-readable format holds
# LICENSE's holder and text; the pkg-config files name it.
copyright="$prefix/share/doc/cantorix/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$root/LICENSE")" "$copyright" || fail "the copyright file names another holder"
sed -n '/^Permission/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/license"
sed -n '/^ Permission/,$p' "$copyright" | diff -u "$work/license" - >&2 || fail "the copyright file's text is not LICENSE's"
for pc in cantorix cantorix-ringtone; do
  grep -qx 'License: MIT' "$prefix/lib/pkgconfig/$pc.pc" || fail "$pc.pc names no licence"
done

# Only the public headers are installed, and each of them compiles on its own
# against the installed tree.
for f in midiassert.h midiformat.h midisysex.h miditiming.h; do
  ! grep -qx "include/cantorix/midi/$f" "$work/installed" ||
    fail "installed, but the library's own: include/cantorix/midi/$f"
done
for header in "$prefix"/include/cantorix/midi/*.h "$prefix"/include/cantorix/ringtone/*.h; do
  printf '#include "%s"\n' "${header#"$prefix"/include/cantorix/}" >"$work/header.cpp"
  c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include/cantorix" "$work/header.cpp" ||
    fail "does not compile on its own: ${header#"$prefix"/}"
done

# The shared libraries: each named by its soname, the ringtone one needing
# the MIDI one; they export what the public headers declare and keep the rest
# (the sysex scan of midisysex.h, the clock of miditiming.h) to themselves.
for library in midi ringtone; do
  objdump -p "$prefix/lib/libcantorix-$library.so.1" | grep -q "SONAME *libcantorix-$library.so.1$" ||
    fail "libcantorix-$library.so.1 has another soname"
done
objdump -p "$prefix/lib/libcantorix-ringtone.so.1" | grep -q 'NEEDED *libcantorix-midi.so.1$' ||
  fail "libcantorix-ringtone.so.1 does not name libcantorix-midi.so.1"
nm -D -C --defined-only "$prefix/lib/libcantorix-midi.so.1" >"$work/midi.symbols"
nm -D -C --defined-only "$prefix/lib/libcantorix-ringtone.so.1" >"$work/ringtone.symbols"
for symbol in 'MidiReader::run()' 'vtable for MidiReader' 'MidiWriter::writeheader(' 'programname('; do
  grep -qF " $symbol" "$work/midi.symbols" || fail "libcantorix-midi.so.1 does not export $symbol"
done
grep -qF " ringtone::convertmemory(" "$work/ringtone.symbols" ||
  fail "libcantorix-ringtone.so.1 does not export ringtone::convertmemory"
! grep -E ' (sysexsize|sysexmatches|ClockStepper)' "$work/midi.symbols" >&2 || fail "libcantorix-midi.so.1 exports its own"

# The installed programs run; the version they give is the package's.
sample="$root/examples/odetojoy.mid"
version=$("$prefix/bin/cantorix" -version | sed -n 's/^cantorix v\([^ ]*\) .*/\1/p')
[ -n "$version" ] || fail "cantorix -version gives no version"
"$prefix/bin/cantorix" "$sample" >"$work/tune.txt"
"$prefix/bin/cantorix-rtttl2mid" "$work/tune.txt" "$work/tune.mid"
[ "$("$prefix/bin/cantorix" "$work/tune.mid")" = "$(cat "$work/tune.txt")" ] ||
  fail "the installed cantorix and cantorix-rtttl2mid do not agree on the sample"

# Every installed program has a page, which names every option the
# program's help lists; every page renders without a warning and refers only
# to installed pages.
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  grep -qx "share/man/man1/$name.1" "$work/installed" || fail "no man page for $name"
  for option in $("$program" --help | sed -n 's/^  \(-[-a-z0-9]*\).*/\1/p'); do
    grep -qF -- "$(echo "$option" | sed 's/-/\\-/g')" "$prefix/share/man/man1/$name.1" ||
      fail "$name.1 does not describe $option"
  done
done
for page in "$prefix"/share/man/man1/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "$page does not render"
  [ -z "$warnings" ] || fail "$page: $warnings"
  title=$(basename "$page" .1 | tr a-z A-Z)
  grep -q "^\.TH $title 1 \"[^\"]*\" \"cantorix $version\"" "$page" ||
    fail "$(basename "$page"): the title line does not name $title and cantorix $version"
  for ref in $(sed -n '/^\.SH "*SEE ALSO/,/^\.SH/p' "$page" | sed 's/\\f[BIRP]//g; s/\\-/-/g' |
    grep -o '[A-Za-z0-9_.-]* *([0-9])' | tr -d ' '); do
    name=${ref%%(*}
    section=${ref#*(}
    section=${section%)}
    [ -e "$prefix/share/man/man$section/$name.$section" ] || fail "$(basename "$page") refers to $ref, not installed"
  done
done

# The pkg-config files point into the prefix they were installed into, not
# into the one given at configure time.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
for module in cantorix cantorix-ringtone; do
  pkg-config --exists $module || fail "pkg-config does not find $module"
  [ "$(pkg-config --modversion $module)" = "$version" ] || fail "$module.pc has another version"
  [ "$(cd "$(pkg-config --variable=prefix $module)" && pwd -P)" = "$(cd "$prefix" && pwd -P)" ] ||
    fail "$module.pc points to $(pkg-config --variable=prefix $module)"
done

# Every example program, built against the installed libraries both ways
# without a warning, each linking the library it includes; the quick-start's
# count agrees with cantorix-midiinfo's, the ringtone library's result with cantorix's.
notes=$("$prefix/bin/cantorix-midiinfo" "$sample" | sed -n 's/.*channel 1: \([0-9]*\) notes.*/\1/p')
buildexamples "$prefix" "$prefix/lib/pkgconfig"
# The CMake package gives the static libraries of this default build; `-l`
# takes the shared ones, found here through LD_LIBRARY_PATH.
objdump -p "$work/consumer/convertfile" | grep -q 'NEEDED *libcantorix' && fail "consumer/convertfile links a shared library"
objdump -p "$work/pc/convertfile" | grep -q 'NEEDED *libcantorix-ringtone.so.1$' ||
  fail "pc/convertfile does not link libcantorix-ringtone.so.1"
(export LD_LIBRARY_PATH="$prefix/lib" && checkexamples "$notes" "$work/tune.txt")

# The library guide shows the quick-start program as it is in examples/.
first=$(head -n 1 "$root/examples/countnotes.cpp")
awk -v first="    $first" -v n="$(wc -l <"$root/examples/countnotes.cpp")" \
  '$0 == first { on = 1 } on && n-- > 0 { sub(/^    /, ""); print }' "$root/docs/library.md" >"$work/guide.cpp"
diff -u "$root/examples/countnotes.cpp" "$work/guide.cpp" >&2 || fail "docs/library.md and examples/countnotes.cpp differ"

# The README's set-up line: as root, without questions, with packages that exist.
setup=$(grep -E '^    apt-get update && apt-get install -y ' "$root/README.md") || fail "no set-up line in README.md"
for package in ${setup#*-y }; do
  dpkg-query -W "$package" >/dev/null 2>&1 || fail "README.md names $package, which is not installed here"
done

# `uninstall` removes every installed file and the project's own folders.
cmake --build "$work/build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . ! -type d)
[ -z "$left" ] || fail "uninstall leaves $left"
[ ! -e "$prefix/include/cantorix" ] && [ ! -e "$prefix/share/doc/cantorix" ] || fail "uninstall leaves the project's folders"
cmake --install "$work/build" --prefix "$prefix" >/dev/null

# The Debian packages come only from a build for Debian.
(cd "$work/build" && ! cpack -G DEB >"$work/cpack.log" 2>&1) || fail "cpack -G DEB made packages of the default build"
grep -q 'DCANTORIX_DEBIAN=ON' "$work/cpack.log" || fail "cpack -G DEB of the default build does not say what to do"

# The source package: every file of the repository, no build tree.
(cd "$work/build" && cpack --config CPackSourceConfig.cmake >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack of the sources failed"; }
tar tzf "$work/build/cantorix-$version-Source.tar.gz" | sed -n 's|^[^/]*/||p' | grep -v '/$' | sort >"$work/sources"
! grep -E '(^|/)(build[^/]*|node_modules|\.git)/' "$work/sources" >&2 || fail "the source package holds build files"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  missing=$(git -C "$root" ls-files | sort | comm -23 - "$work/sources")
  [ -z "$missing" ] || fail "the source package lacks $missing"
fi

# The Debian packages: tests/install/debian.sh.
"$root/tests/install/debian.sh"
echo "install test passed"
