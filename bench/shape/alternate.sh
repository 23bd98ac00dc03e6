#!/bin/sh
# Runs the stage, selection, live motion and symbol benchmarks of two
# checkouts alternately (old, new; then new, old; …) so that both see the same
# load, each run's output in OUT/<bench>.<old|new>.<pair>.txt headed by the
# load (`uptime`) when it began. Each checkout runs its own benchmark files
# over its own built front end (frontend/dist); a benchmark missing from the
# old checkout is skipped there. The desktop halves are left out (no display).
# BENCHES (paths under bench/, space-separated) names a subset; FIRST numbers
# the first pair (to add pairs to an earlier run).
#   sh bench/shape/alternate.sh OLD NEW OUT [PAIRS] [FIRST]
old=$1 new=$2 out=$3 pairs=${4:-3} first=${5:-1}
mkdir -p "$out"
benches=${BENCHES:-"stage/run.mjs selection/run.mjs live-motion/liveStage.mjs live-motion/sampledStage.mjs live-motion/sampledDrag.mjs live-motion/promotion.mjs live-motion/curveDrag.mjs symbols/run.mjs"}
run() { # tree name bench pair
  file="$out/$(echo "$3" | tr / _).$2.$4.txt"
  if [ ! -f "$1/bench/$3" ]; then echo "no bench/$3 in $1" > "$file"; return; fi
  { echo "load: $(uptime)"; echo "start: $(date -u +%T)"; } > "$file"
  (cd "$1" && env -u DISPLAY -u WAYLAND_DISPLAY taskset -c 2-7 node "bench/$3") >> "$file" 2>&1
  rc=$?
  echo "end: $(date -u +%T) exit $rc" >> "$file"
}
pair=$first
while [ "$pair" -lt $((first + pairs)) ]; do
  for bench in $benches; do
    if [ $((pair % 2)) -eq 1 ]; then
      run "$old" old "$bench" "$pair"; run "$new" new "$bench" "$pair"
    else
      run "$new" new "$bench" "$pair"; run "$old" old "$bench" "$pair"
    fi
  done
  pair=$((pair + 1))
done
