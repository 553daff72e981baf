#!/usr/bin/env bash
# The fuzzing of the journal's reader, in the fuzzing build of scripts/test, for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang++ >/dev/null 2>&1 || exit 0
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKELVARANTHOS_FUZZ=ON -DKELVARANTHOS_BENCHMARKS=OFF -DKELVARANTHOS_WERROR=$werror >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target JournalReaderFuzz
fuzzer=JournalReaderFuzz
mkdir -p "build/fuzz/corpus/$fuzzer"
# Seeds: the golden key files, which are journals of whole games.
cp tests/golden/*.keys "build/fuzz/corpus/$fuzzer/"
if ! timeout 120 "build/fuzz/tests/fuzz/$fuzzer" -max_total_time=5 \
    "build/fuzz/corpus/$fuzzer" >"build/fuzz/$fuzzer.log" 2>&1; then
    cat "build/fuzz/$fuzzer.log"
    exit 1
fi
echo "$fuzzer: $(tail -n 1 "build/fuzz/$fuzzer.log")"
