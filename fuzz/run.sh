#!/usr/bin/env bash
# Builds the fuzz targets, makes their seed corpora and runs every target at once for
# SECONDS seconds each (default 60) with the memory and per-input time limits the
# engine host needs. Exits non-zero when any target finds a crash, leak, timeout or
# out-of-memory, after printing what was found.
#
#   fuzz/run.sh [SECONDS]
#
# Environment:
#   TESSARK_FUZZ_WORK     folder for corpora, findings and logs (default: a fresh temporary
#                         folder, removed afterwards when nothing was found); an existing
#                         corpus there is fuzzed further
#   TESSARK_FUZZ_TARGETS  the targets to run (default: all that were built)
#   TESSARK_FUZZ_FORK     run each target as this many fork-mode workers that go on after a
#                         finding, for long runs (default: one process that stops at the first)
#   TESSARK_FUZZ_JOBS     build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
fixtures="$root/../shared/fixtures"
build="$root/build/fuzz"
jobs=${TESSARK_FUZZ_JOBS:-$(nproc)}

echo "== building the fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets >/dev/null

all_targets=()
for t in fuzz_bsp_reader fuzz_wad_reader fuzz_mdl_reader fuzz_spr_reader fuzz_bsp_node fuzz_bsp_build fuzz_mdl_build \
         fuzz_visibility; do
  [ -x "$build/fuzz/$t" ] && all_targets+=("$t")
done
read -r -a targets <<< "${TESSARK_FUZZ_TARGETS:-${all_targets[*]}}"

if [ -n "${TESSARK_FUZZ_WORK:-}" ]; then
  work=$TESSARK_FUZZ_WORK
  keep_work=1
else
  work=$(mktemp -d /tmp/tessark-fuzz.XXXXXX)
  keep_work=0
fi
mkdir -p "$work"

# Seeds: the tests' small written files, and the real sample files when they are here.
rm -rf "$work/seeds"
"$build/fuzz/fuzz_seed_generator" "$work/seeds"
seed_kind() {
  case $1 in
    fuzz_bsp_reader|fuzz_bsp_node|fuzz_bsp_build|fuzz_visibility) echo "map maps" ;;
    fuzz_wad_reader) echo "wad wads" ;;
    fuzz_mdl_reader|fuzz_mdl_build) echo "mdl models" ;;
    fuzz_spr_reader) echo "spr sprites" ;;
  esac
}
for t in "${targets[@]}"; do
  read -r written real <<< "$(seed_kind "$t")"
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  cp "$work/seeds/$written/"* "$work/$t/corpus/" 2>/dev/null || true
  if [ -d "$fixtures/$real" ]; then
    cp "$fixtures/$real/"* "$work/$t/corpus/"
    chmod u+w "$work/$t/corpus/"*
  fi
done

echo "== fuzzing ${targets[*]} for ${seconds} s each"
limits=(-rss_limit_mb=2048 -timeout=10 -max_total_time="$seconds" -print_final_stats=1)
if [ -n "${TESSARK_FUZZ_FORK:-}" ]; then
  limits+=(-fork="$TESSARK_FUZZ_FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
pids=()
for t in "${targets[@]}"; do
  (
    cd "$work/$t"
    "$build/fuzz/$t" "${limits[@]}" -artifact_prefix=findings/ corpus >log.txt 2>&1
  ) &
  pids+=($!)
done
failed=0
statuses=()
for i in "${!targets[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  statuses+=("$status")
done

echo "== results"
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$work/$t/log.txt"
  runs=$(grep -Eo '^(Done [0-9]+ runs|#[0-9]+)' "$log" | tail -1 | grep -Eo '[0-9]+' || echo "?")
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || echo "cov: ? ft: ?")
  findings=$(find "$work/$t/findings" -type f | sort)
  if [ "${statuses[$i]}" -ne 0 ] || [ -n "$findings" ]; then
    failed=1
    echo "$t: FAILED (exit ${statuses[$i]}), $runs runs, $cov"
    grep -E -A 40 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|check failed' "$log" | head -80 || true
    for f in $findings; do
      echo "  finding: $f ($(stat -c %s "$f") bytes)"
    done
  else
    echo "$t: ok, $runs runs, $cov"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "findings and logs are kept in $work" >&2
  exit 1
fi
if [ "$keep_work" -eq 0 ]; then
  rm -rf "$work"
fi
