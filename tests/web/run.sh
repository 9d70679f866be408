#!/bin/sh
# Builds the web page into build-web/web and runs the browser test on it,
# against the program in build/ (built first when it is missing).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[ -x build/cantorix ] && [ -x build/tools/cantorix-midiinfo ] ||
  { cmake -S . -B build >/dev/null && cmake --build build -j4 --target cantorix cantorix-midiinfo; }
emcmake cmake -S . -B build-web >/dev/null
cmake --build build-web -j4
[ -d tests/web/node_modules/puppeteer-core ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/webtest.js build-web/web build/cantorix
