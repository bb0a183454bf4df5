#!/usr/bin/env bash
# Races a backup meets in a clinic's shared folder, RUNS times each:
#  two computers  two program folders back up into one folder at once, the
#                 second in a process-id namespace of its own (as another
#                 computer's program is: its process id means nothing here);
#                 each backup must be whole (the sqlite3 program's integrity
#                 check, every examinee) or have failed, never an empty file
#                 reported as done;
#  folder swap    the backup's folder is swapped for a link to the program
#                 folder at a random moment of the copy (plain and sealed);
#                 the program's database and settings must stay as they were.
#
#   bench/backup_races.sh [BUILD=build] [RUNS=20] [MEGABYTES=40]
#
# Needs the build's program folder, the sqlite3 program and, for the second
# computer, unshare (util-linux; root). Prints a line per run and a summary;
# exits 1 when anything was lost.
set -uo pipefail

build="$(cd "${1:-build}" && pwd)"
runs="${2:-20}"
megabytes="${3:-40}"
work="$(mktemp -d /tmp/velora-races.XXXXXX)"
trap 'rm -rf "$work"' EXIT
bad=0
say() { printf '%s\n' "$*"; }
integrity() { sqlite3 "$1" 'PRAGMA integrity_check' 2>&1 | head -1; }
scalar() { sqlite3 "$1" "$2" 2>&1 | head -1; }
random_ms() { echo $(( (RANDOM * 32768 + RANDOM) % $1 )); }
sleep_ms() { sleep "$(printf '%d.%03d' $(( $1 / 1000 )) $(( $1 % 1000 )))"; }

folder() {   # folder NAME: a program folder with a clinic of MEGABYTES
  rm -rf "$work/$1"; mkdir -p "$work/$1"
  "$build/Velora72-prepare" "$work/$1" >/dev/null
  cp "$build/program/Velora-72" "$work/$1/"
  sqlite3 "$work/$1/Velstore.skn" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $(( megabytes * 250 )))
    INSERT INTO IDE (Code, FName, TafF) SELECT i, 'x', hex(randomblob(2000)) FROM n" || exit 1
}
folder a; folder b
examinees="$(scalar "$work/a/Velstore.skn" 'SELECT count(*) FROM IDE')"
other=(unshare -p -f --kill-child)
"${other[@]}" true 2>/dev/null || { say "no process-id namespace here: the second copy runs beside the first"; other=(); }

say "== two computers, one folder ($examinees examinees, $megabytes MB)"
empty=0; whole=0; failed=0
for i in $(seq "$runs"); do
  rm -rf "$work/share"; mkdir -p "$work/share"
  (cd "$work/a" && ./Velora-72 --backup "$work/share/nightly.mdbB" >"$work/a.out" 2>&1; echo $? >"$work/a.rc") &
  sleep_ms "$(random_ms 300)"
  (cd "$work/b" && "${other[@]}" ./Velora-72 --backup "$work/share/nightly.mdbB" >"$work/b.out" 2>&1; echo $? >"$work/b.rc") &
  wait
  ra="$(cat "$work/a.rc")"; rb="$(cat "$work/b.rc")"
  size="$(stat -c %s "$work/share/nightly.mdbB" 2>/dev/null || echo 0)"
  check="$(integrity "$work/share/nightly.mdbB")"
  count="$(scalar "$work/share/nightly.mdbB" 'SELECT count(*) FROM IDE')"
  left="$(cd "$work/share" && ls -A | grep -v '^nightly.mdbB$' | tr '\n' ' ')"
  if [ "$size" = 0 ] || [ "$check" != ok ] || [ "$count" != "$examinees" ]; then
    if [ "$ra" = 0 ] || [ "$rb" = 0 ]; then empty=$((empty + 1)); bad=1; fi
  else
    whole=$((whole + 1))
  fi
  [ "$ra" != 0 ] || [ "$rb" != 0 ] && failed=$((failed + 1))
  say "run $i: exit $ra/$rb, backup $size bytes, $check, $count examinees${left:+, left: $left}"
done
say "two computers: $whole whole, $failed with a copy that failed (and said so), $empty reported done but not whole"

say "== folder swapped for a link to the program folder"
printf 'sahar-va-shab 1403\n' >"$work/pf"; chmod 600 "$work/pf"
hurt=0
ini="$(sha256sum <"$work/a/Velora-72.ini")"
for kind in plain sealed; do
  for i in $(seq "$runs"); do
    rm -rf "$work/share" "$work/share.checked"; mkdir -p "$work/share"
    args=(--backup "$work/share/Velstore.skn")
    [ "$kind" = sealed ] && args+=(--passphrase-file "$work/pf")
    (cd "$work/a" && ./Velora-72 "${args[@]}" >"$work/a.out" 2>&1; echo $? >"$work/a.rc") &
    sleep_ms "$(random_ms 400)"
    mv "$work/share" "$work/share.checked" && ln -s "$work/a" "$work/share"
    wait
    rm -f "$work/share"
    db="$(integrity "$work/a/Velstore.skn")"; n="$(scalar "$work/a/Velstore.skn" 'SELECT count(*) FROM IDE')"
    now="$(sha256sum <"$work/a/Velora-72.ini")"
    landed="$(ls "$work/share.checked" 2>/dev/null | tr '\n' ' ')"
    if [ "$db" != ok ] || [ "$n" != "$examinees" ] || [ "$now" != "$ini" ]; then hurt=$((hurt + 1)); bad=1; fi
    say "$kind run $i: exit $(cat "$work/a.rc"), program database $db with $n examinees, ini $([ "$now" = "$ini" ] && echo unchanged || echo CHANGED), in the checked folder: ${landed:-nothing}"
  done
done
say "folder swap: the program's files hurt in $hurt of $(( 2 * runs )) runs"
exit "$bad"
