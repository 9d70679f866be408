# Sourced by run.sh and debian.sh, which set root, work, sample and fail():
# the example programs built against an installed tree and run.

# Every example program built without a warning against the tree under
# prefix $1, by its CMake package into $work/consumer and by the pkg-config
# files in folder $2 into $work/pc, each linking the library it includes.
buildexamples() {
  cmake -S "$root/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$1" \
    -DEXAMPLES_DIR="$root/examples" >/dev/null
  cmake --build "$work/consumer" -j4 >/dev/null
  mkdir -p "$work/pc"
  for source in "$root"/examples/*.cpp; do
    module=cantorix
    ! grep -q '#include "ringtone/' "$source" || module=cantorix-ringtone
    # shellcheck disable=SC2046 # the flags are words
    c++ -std=c++17 -Wall -Wextra -Werror -o "$work/pc/$(basename "$source" .cpp)" "$source" \
      $(PKG_CONFIG_PATH="$2" pkg-config --cflags --libs $module)
  done
}

# Both builds: the quick start counts $1 notes on the sample, the ringtone
# library's conversion writes what the file $2 holds (cantorix's ringtone).
checkexamples() {
  for build in consumer pc; do
    [ "$("$work/$build/countnotes" "$sample")" = "$1 notes" ] || fail "$build/countnotes counts otherwise"
    [ "$("$work/$build/convertfile" "$sample")" = "$(cat "$2")" ] || fail "$build/convertfile and cantorix differ"
  done
}
