#!/usr/bin/env bash
# The Wine runner's recoveries, with a stand-in for wine (a script first on PATH) that
# misbehaves as Wine now and then does: hangs before printing, hangs after the program said
# its tests were over, ends at once without a word, is killed. Each case names what the stand-in does
# at its first and at later starts, and what the runner must end with.
#   tools/windows/tests/wine-run.test.sh
set -uo pipefail

runner="$(cd "$(dirname "$0")/.." && pwd)/wine-run.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The stand-in: behaviour "first" at its first start, "later" at every other.
mkdir -p "$scratch/bin" "$scratch/prefix"
cat > "$scratch/bin/wine" <<'STANDIN'
#!/usr/bin/env bash
count_file="$STANDIN_FOLDER/starts"
starts=$(( $(cat "$count_file" 2> /dev/null || echo 0) + 1 ))
echo "$starts" > "$count_file"
behaviour="$STANDIN_LATER"
(( starts == 1 )) && behaviour="$STANDIN_FIRST"
case "$behaviour" in
    silent-hang) exec sleep 600 ;;
    silent-error) exit 3 ;;
    pass) echo "[  PASSED  ] 1 test."; echo "kalvor-test-program $KALVOR_WINE_RUN_TOKEN: ended with status 0" >&2; exit 0 ;;
    fail-then-hang) echo "[  FAILED  ] 1 test."; echo "kalvor-test-program $KALVOR_WINE_RUN_TOKEN: ended with status 1" >&2; exec sleep 600 ;;
    pass-then-hang) echo "[  PASSED  ] 1 test."; echo "kalvor-test-program $KALVOR_WINE_RUN_TOKEN: ended with status 0" >&2; exec sleep 600 ;;
    pass-then-killed) echo "[  PASSED  ] 1 test."; echo "kalvor-test-program $KALVOR_WINE_RUN_TOKEN: ended with status 0" >&2; kill -KILL $$ ;;
    killed) echo "[ RUN      ] A.b"; kill -KILL $$ ;;
    print-then-hang) echo "[ RUN      ] A.b"; exec sleep 600 ;;
    child-says-ended) echo "[ RUN      ] A.b"; echo "kalvor-test-program someone-else: ended with status 0" >&2; sleep 4; echo "[  FAILED  ] 1 test."; exit 1 ;;
esac
STANDIN
chmod +x "$scratch/bin/wine"

# first | later | expected status | expected starts | text the runner's error output holds
cases=(
    "silent-hang|pass|0|2|printed nothing within 5 s of its start; ended it and starting it once more"
    "silent-hang|silent-hang|124|2|printed nothing within 5 s of its start again"
    "silent-error|pass|0|2|wine ended with status 3 before the program printed anything"
    "fail-then-hang|pass|1|1|ended its tests with status 1, but its process had not ended 2 s later; ended it"
    "pass-then-hang|pass|0|1|ended its tests with status 0, but its process had not ended 2 s later; ended it"
    "child-says-ended|pass|1|1|someone-else: ended with status 0"
    "pass-then-killed|pass|0|1|ended its tests with status 0, then its process was killed by signal 9"
    "killed|pass|137|1|Killed"
    "print-then-hang|pass|124|1|had not ended 8 s after the first start; ended it"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r first later expectedStatus expectedStarts expectedText <<< "$entry"
    folder="$scratch/case-$first-$later"
    mkdir -p "$folder"
    errors="$folder/errors"
    PATH="$scratch/bin:$PATH" WINEPREFIX="$scratch/prefix" STANDIN_FOLDER="$folder" \
        STANDIN_FIRST="$first" STANDIN_LATER="$later" \
        KALVOR_WINE_START_SECONDS=5 KALVOR_WINE_EXIT_SECONDS=2 KALVOR_WINE_RUN_SECONDS=8 KALVOR_TEST_TIMEOUT_FACTOR=1 \
        "$runner" program.exe > "$folder/output" 2> "$errors"
    status=$?
    starts="$(cat "$folder/starts")"
    if [[ "$status" != "$expectedStatus" || "$starts" != "$expectedStarts" ]] || ! grep -qF "$expectedText" "$errors"; then
        echo "FAILED: $first then $later: status $status (expected $expectedStatus), $starts starts (expected $expectedStarts)"
        echo "  error output:"; sed 's/^/    /' "$errors"
        failures=$(( failures + 1 ))
    else
        echo "ok: $first then $later"
    fi
done
exit $(( failures > 0 ))
