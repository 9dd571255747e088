#!/usr/bin/env bash
# Benchmark of the xref check: builds xref_check_benchmark in BUILD_DIR, starts
# that tree's Windows environment, registers the stand-in vault client and
# runs the benchmark, which prints for N = 10, 100 and 1000 xrefs the vault
# connections, logins and SQL batches of each call and its time, split into
# the add-in's own work and the time inside the stand-in host and the stand-in
# vault client (and, of the add-in's part, its file calls and case-insensitive
# compares), and the ratios t(1000)/t(100) of each part.
#   scripts/benchmark-xref-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/run-benchmark.sh" xref_check_benchmark "${1:-$root/build}"
