#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build tree, one after the other.
set -euo pipefail
tree=${1:-build-bench}
found=0
while IFS= read -r program; do
    found=1
    echo "== ${program#"$tree"/}"
    xvfb-run -a "$(dirname "$0")/with-xsettings.sh" "$program" --benchmark_counters_tabular=true
done < <(find "$tree" -type f -perm -u+x -name '*_bench' | sort)
[[ $found -eq 1 ]] || echo "no benchmark programs in $tree"
