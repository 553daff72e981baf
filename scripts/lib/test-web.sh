#!/usr/bin/env bash
# The web step of scripts/test: builds the page and the transcript tool with Emscripten, then
# checks the WebAssembly transcripts against the native tool and plays the page in headless
# Chromium (tests/web), online rooms on a nats-server of the tests' own among them. Needs the
# native build of build/test for the native frames and the terminals of a room.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
. scripts/lib/web-build.sh
kel_install $KEL_WEB_PACKAGES chromium nats-server tmux
kel_install_npm

echo "== web build"
kel_build_web
echo "== web tests"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
export KEL_NATIVE_TRANSCRIPT=$PWD/build/test/tools/kelvaranthos-transcript
export KEL_NATIVE_PROGRAM=$PWD/build/test/app/kelvaranthos
export KEL_WASM_TRANSCRIPT=$PWD/build/wasm/tools/kelvaranthos-transcript.js
export KEL_WEB_ROOT=$PWD/build/web
export KEL_NATIVE_AUTOPLAY=$PWD/build/test/tools/kelvaranthos-autoplay
cd tests/web
# Every test file of the folder, so that a new one cannot be left out.
node --test --test-concurrency=1 ./*.test.mjs
