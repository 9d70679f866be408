#!/bin/sh
# The Debian packages as a Debian user gets them: made by `cpack -G DEB` from
# a build for Debian (-DCANTORIX_DEBIAN=ON); their names, fields and
# dependencies; their files the same as the build's installation, with
# copyright files, changelogs and compressed pages; lintian without an error
# or a warning (and no information but the tags named below); installed with
# `dpkg --root` into a scratch root that holds Debian's abcmidi, whose
# midicopy once had our tool's name; the programs and the example programs,
# built against the packaged CMake package and pkg-config files, run from
# there on the shared libraries; and all of it removed again.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "debian test: $*" >&2
  exit 1
}
. "$root/tests/install/examples.sh"
# The information lintian may still give, and why:
#   no-symbols-control-file  CPack writes a shlibs file (versions >= this one),
#                            not a symbols file, which dpkg-gensymbols keeps
#                            by hand for each symbol of a C++ interface.
allowed_info="no-symbols-control-file"
packages="cantorix libcantorix-midi1 libcantorix-ringtone1 libcantorix-dev"
sample="$root/examples/odetojoy.mid"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

cmake -S "$root" -B "$work/build" -DCANTORIX_DEBIAN=ON -DCANTORIX_TESTS=OFF -DCANTORIX_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j4 >/dev/null
makepackages() {
  rm -f "$work"/build/*.deb
  (cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
}
makepackages
version=$("$work/build/cantorix" -version | sed -n 's/^cantorix v\([^ ]*\) .*/\1/p')
deb() { echo "$work/build/$1_$version-1_$(dpkg --print-architecture).deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

# Names and fields.
for package in $packages; do
  [ -f "$(deb $package)" ] || fail "no package $package"
  [ "$(field $package Version)" = "$version-1" ] || fail "$package has version $(field $package Version)"
  [ "$(field $package Maintainer)" = "the cantorix developers <maintainers@cantorix.invalid>" ] ||
    fail "$package: maintainer $(field $package Maintainer)"
  [ "$(field $package Source)" = cantorix ] || fail "$package comes from source $(field $package Source)"
  [ -z "$(field $package Homepage)" ] || fail "$package: a homepage nobody gave"
  [ "$(dpkg -I "$(deb $package)" | sed -n '/^ Description:/,$p' | grep -c '^  ')" -gt 0 ] ||
    fail "$package has no long description"
done
[ "$(field cantorix Section)/$(field libcantorix-midi1 Section)/$(field libcantorix-dev Section)" = sound/libs/libdevel ] ||
  fail "sections $(field cantorix Section), $(field libcantorix-midi1 Section), $(field libcantorix-dev Section)"
requires() {
  case ", $(field "$1" Depends)," in
    *", $2 (= $version-1),"*) ;;
    *) fail "$1 does not depend on $2 (= $version-1): $(field "$1" Depends)" ;;
  esac
}
requires cantorix libcantorix-midi1
requires cantorix libcantorix-ringtone1
requires libcantorix-ringtone1 libcantorix-midi1
requires libcantorix-dev libcantorix-ringtone1
[ "$(dpkg-deb --ctrl-tarfile "$(deb libcantorix-midi1)" | tar xO ./shlibs)" = \
  "libcantorix-midi 1 libcantorix-midi1 (>= $version-1)" ] || fail "libcantorix-midi1 has another shlibs file"
for package in libcantorix-midi1 libcantorix-ringtone1; do
  control=$(dpkg-deb --ctrl-tarfile "$(deb $package)" | tar t)
  echo "$control" | grep -qx './triggers' || fail "$package has no triggers file"
  ! echo "$control" | grep -E '^\./(pre|post)(inst|rm)$' >&2 || fail "$package has maintainer scripts"
done

# The files: what the build installs, each in its package; the programs
# stripped, the pages compressed, a copyright file and changelog in each
# package's documents.
DESTDIR="$work/destdir" cmake --install "$work/build" --strip >/dev/null
(cd "$work/destdir" && find . ! -type d | sed 's|^\./||' | grep -v '^usr/share/lintian/' | sort) >"$work/installed"
for package in $packages; do
  dpkg-deb -c "$(deb $package)" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$work/$package.files"
  for doc in copyright changelog.Debian.gz; do
    grep -qx "usr/share/doc/$package/$doc" "$work/$package.files" || fail "$package has no $doc"
  done
done
cat "$work"/*.files | grep -v '^usr/share/lintian/' | sort >"$work/packaged"
diff -u "$work/installed" "$work/packaged" >&2 || fail "the packages hold other files than the installation"
grep -q "^usr/lib/$multiarch/libcantorix-midi.so.1$" "$work/libcantorix-midi1.files" ||
  fail "libcantorix-midi.so.1 is not in /usr/lib/$multiarch"
! grep '^usr/share/man/.*\.[0-9]$' "$work/packaged" >&2 || fail "uncompressed pages"
dpkg-deb -x "$(deb cantorix)" "$work/unpacked"
for program in "$work"/unpacked/usr/bin/*; do
  file -b "$program" | grep -q ', stripped' || fail "$(basename "$program") is not stripped"
done

# lintian: no error, no warning, and only the information above.
if command -v lintian >/dev/null 2>&1; then
  set --
  for package in $packages; do set -- "$@" "$(deb $package)"; done
  lintian --info --display-info --pedantic "$@" >"$work/lintian" 2>&1 || true
  grep -v 'running with root privileges' "$work/lintian" | grep '^[EWIP]:' >"$work/tags" || true
  cat "$work/tags"
  unexpected=$(sed 's/^[A-Z]: [^:]*: \([^ ]*\).*/\1/' "$work/tags" | grep -vx "$allowed_info" || true)
  [ -z "$unexpected" ] || fail "lintian says $(echo $unexpected)"
else
  echo "debian test: lintian not found, its check skipped (.ci/setup installs it)"
fi

# Dependencies: every library a program links comes from a package the
# program's package depends on, by dpkg-shlibdeps and, without it, by the
# names written in cmake/debian.cmake.
checkdepends() {
  depends=", $(field cantorix Depends),"
  for program in "$work"/unpacked/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
      case "$library" in
        libcantorix-*.so.1) owner="${library%.so.1}1" ;;
        *)
          path=$(ldd "$program" | awk -v l="$library" '$1 == l { print $3 }')
          owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")") || fail "no package has $path"
          owner=${owner%%:*}
          ;;
      esac
      case "$depends" in
        *", $owner "* | *", $owner,"*) ;;
        *) fail "$(basename "$program") links $library of $owner, not in Depends:$depends" ;;
      esac
    done
  done
}
export LD_LIBRARY_PATH="$work/build"
checkdepends

# Installed with dpkg into a scratch root beside abcmidi, which dpkg then
# holds to own its files. Its package comes from the machine's apt sources;
# offline, the test says so and checks the packages' files against the
# names of abcmidi's programs instead. dpkg takes --force-depends, as the
# scratch root has no C library package.
scratch="$work/root"
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates" "$scratch/var/log"
touch "$scratch/var/lib/dpkg/status"
dpkg="dpkg --root=$scratch --force-depends"
[ "$(id -u)" = 0 ] || dpkg="$dpkg --force-not-root"
if (cd "$work" && apt-get download abcmidi >/dev/null 2>&1); then
  $dpkg -i "$work"/abcmidi_*.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "abcmidi does not install"; }
  abcmidi=installed
else
  echo "debian test: abcmidi could not be downloaded (offline?); the packages' files checked against its program names"
  for name in abc2abc abc2midi abcmatch mftext midi2abc midicopy midistats yaps; do
    ! grep -qx "usr/bin/$name" "$work/packaged" || fail "the packages hold /usr/bin/$name, which abcmidi has"
  done
  abcmidi=""
fi
set --
for package in $packages; do set -- "$@" "$(deb $package)"; done
$dpkg -i "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "the packages do not install beside abcmidi"; }
for package in $packages; do
  dpkg-query --admindir="$scratch/var/lib/dpkg" -W -f='${Status}\n' $package | grep -qx 'install ok installed' ||
    fail "$package is not installed"
done
[ -z "$abcmidi" ] || [ -x "$scratch/usr/bin/midicopy" ] || fail "abcmidi's midicopy is gone"

# From there: the programs and the examples, against the shared libraries
# of the scratch root.
export LD_LIBRARY_PATH="$scratch/usr/lib/$multiarch"
ldd "$scratch/usr/bin/cantorix" | grep -q "libcantorix-ringtone.so.1 => $scratch/usr/lib/" ||
  fail "cantorix does not run on the scratch root's library"
"$scratch/usr/bin/cantorix" "$sample" >"$work/tune.txt"
"$scratch/usr/bin/cantorix-rtttl2mid" "$work/tune.txt" "$work/tune.mid"
[ "$("$scratch/usr/bin/cantorix" "$work/tune.mid")" = "$(cat "$work/tune.txt")" ] ||
  fail "the installed cantorix and cantorix-rtttl2mid do not agree on the sample"
notes=$("$scratch/usr/bin/cantorix-midiinfo" "$sample" | sed -n 's/.*channel 1: \([0-9]*\) notes.*/\1/p')
buildexamples "$scratch/usr" "$scratch/usr/lib/$multiarch/pkgconfig"
for build in consumer pc; do
  objdump -p "$work/$build/convertfile" | grep -q 'NEEDED *libcantorix-ringtone.so.1$' ||
    fail "$build/convertfile does not link the shared library"
done
checkexamples "$notes" "$work/tune.txt"

# Removed: nothing of ours is left, abcmidi stays.
$dpkg --purge $packages >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "the packages are not removed"; }
left=$(cd "$scratch" && find . -name '*cantorix*')
[ -z "$left" ] || fail "left after removal: $left"
[ -z "$abcmidi" ] || [ -x "$scratch/usr/bin/midicopy" ] || fail "abcmidi's midicopy went with our packages"

# Without dpkg-shlibdeps the dependencies written by hand hold too.
cmake -S "$root" -B "$work/build" -DCANTORIX_DPKG_SHLIBDEPS=OFF >/dev/null
makepackages
export LD_LIBRARY_PATH="$work/build"
rm -rf "$work/unpacked" && dpkg-deb -x "$(deb cantorix)" "$work/unpacked"
checkdepends
echo "debian test passed"
