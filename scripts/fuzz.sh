#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for N seconds
# (default 60) on a scratch copy of its seed corpus, so that the inputs the
# fuzzer finds never land in fuzz/corpus/. Fails on the first crash, leak,
# sanitizer report or broken property; the input that did it is kept in the
# scratch folder, whose path is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;; esac

./scripts/install.sh
build=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -DVK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/vk-fuzz.XXXXXX")
echo "fuzz work folder: $work"
# The programs read dates under the Brazilian settings, as the tests do.
export LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  program="$build/fuzz/$target"
  [ -x "$program" ] || { echo "no fuzz program for $seeds" >&2; failed+=("$target"); continue; }
  mkdir -p "$work/$target/corpus" "$work/$target/found"
  cp -- "$seeds"* "$work/$target/corpus/"
  dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  echo "== $target: ${seconds}s"
  # -timeout: one input that takes that long is a hang; generous, as a busy
  # machine can stall a run for seconds.
  if "$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$work/$target/found/" -print_final_stats=1 "${dict[@]}" \
      "$work/$target/corpus" >"$work/$target/log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$target/log" || true
  else
    echo "!! $target failed; log: $work/$target/log" >&2
    tail -n 60 "$work/$target/log" >&2
    ls -l "$work/$target/found" >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs and logs in $work)" >&2
  exit 1
fi
rm -rf -- "$work"
echo "fuzzing passed"
