#!/usr/bin/env bash
# Benchmark of the edit warning's common path: builds edit_warning_benchmark
# in BUILD_DIR, starts that tree's Windows environment, registers the stand-in
# vault client and runs the benchmark, which prints the cost per document
# event of CheckEditWarning for documents already seen, the cost of one bare
# RegQueryValueExW of a DWORD, their ratio, and how often the vault was asked.
#   scripts/benchmark-edit-warning.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/run-benchmark.sh" edit_warning_benchmark "${1:-$root/build}" QuarvelAcad
