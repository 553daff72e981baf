#!/usr/bin/env bash
# The whole-game fuzz target for 30 seconds, from the corpus seeded with the golden games
# (tests/fuzz/corpus/GameFuzz, in the target's byte form); new inputs go to the build's own
# corpus. Run by scripts/test in its fuzz build (build/fuzz), with JOBS build jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-$(nproc)}
cmake --build build/fuzz -j "$jobs" --target GameFuzz
mkdir -p build/fuzz/corpus/GameFuzz
# A game that takes a minute is a hang, however slow the machine.
if ! timeout 300 build/fuzz/tests/fuzz/GameFuzz -max_total_time=30 -timeout=60 \
    build/fuzz/corpus/GameFuzz tests/fuzz/corpus/GameFuzz >build/fuzz/GameFuzz.log 2>&1; then
    cat build/fuzz/GameFuzz.log
    exit 1
fi
echo "GameFuzz: $(grep -E '^#[0-9]+' build/fuzz/GameFuzz.log | tail -n 1)"
