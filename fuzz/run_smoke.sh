#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a bounded time on a copy
# of its seed corpus. A crash, a hang, a leak or a sanitizer report fails the run; the input
# that caused it is left in the artifacts directory, to be kept under fuzz/regressions/<target>/.
#
#   fuzz/run_smoke.sh [seconds-per-target]      (default 30)
#
# FUZZ_BUILD_DIR overrides the build directory (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=(listfile_reader dos_wildcard name_resolver minutes_parser sanitise_name log_format ini_config)

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d /tmp/fuzz-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

failed=0
passed=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target/"
  if [ -d fuzz/regressions/"$target" ]; then cp fuzz/regressions/"$target"/* "$work/$target/"; fi
  echo "== fuzz_$target: ${seconds}s"
  if "$build/fuzz/fuzz_$target" "$work/$target" -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$target-" >"$work/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$target.log" | tail -2 || true
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "!! fuzz_$target failed; last lines of its log:"
    tail -40 "$work/$target.log"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz smoke: FAILED (inputs in $artifacts)"
  echo "fuzz smoke: $passed passed, $failed failed"
  exit 1
fi
echo "fuzz smoke: all ${#targets[@]} targets ran ${seconds}s each without a finding"
echo "fuzz smoke: $passed passed, $failed failed"
