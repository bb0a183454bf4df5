#!/usr/bin/env bash
# Kill runs: kill -9 at a random moment of a backup (Velora-72 --backup), of a
# restore and of answer records being committed, RUNS times each, and after
# every kill the checks a clinic cares about: is the database whole (the
# sqlite3 program's integrity check) and is every committed record in it,
# is an earlier backup under the target's name untouched, what was left in
# the program folder and beside the target, and does the next run remove it.
#
#   bench/kill_runs.sh [BUILD=build] [RUNS=20] [MEGABYTES=200]
#
# Needs the build's Velora-72, Velora72-prepare, make_clinic and
# velora_kill_driver, and the sqlite3 program. Prints one line per run and a
# summary per kind; exits 1 when any run lost or damaged something.
set -uo pipefail

build="$(cd "${1:-build}" && pwd)"
runs="${2:-20}"
megabytes="${3:-200}"
driver="$build/velora_kill_driver"
work="$(mktemp -d /tmp/velora-kill.XXXXXX)"
trap 'rm -rf "$work"' EXIT
bad=0

say() { printf '%s\n' "$*"; }
integrity() { sqlite3 "$1" 'PRAGMA integrity_check' 2>&1 | head -1; }
scalar() { sqlite3 "$1" "$2" 2>&1 | head -1; }
# Hidden files and SQLite's companions: what a run may leave behind.
leftovers() { (cd "$1" && ls -A | grep -E '^\.|-(wal|shm|journal)$|\.lock$|before-restore' | tr '\n' ' '); }
now_ms() { date +%s%3N; }
random_ms() { echo $(( (RANDOM * 32768 + RANDOM) % $1 )); }
sleep_ms() { sleep "$(printf '%d.%03d' $(( $1 / 1000 )) $(( $1 % 1000 )))"; }

say "making a clinic of about $megabytes MB"
"$build/make_clinic" "$work/clinic.skn" 20000 "$megabytes" >/dev/null || exit 1
sqlite3 "$work/clinic.skn" 'PRAGMA journal_mode=DELETE' >/dev/null
examinees="$(scalar "$work/clinic.skn" 'SELECT count(*) FROM IDE')"

# A fresh program folder with the clinic as its main database.
fresh_folder() {
  rm -rf "$work/f" "$work/t"
  mkdir -p "$work/f" "$work/t"
  "$build/Velora72-prepare" "$work/f" >/dev/null
  cp "$work/clinic.skn" "$work/f/Velstore.skn"
  cp "$build/program/Velora-72" "$work/f/Velora-72"
}

# How long an uninterrupted run takes: the kills fall inside it.
timed() { local s; s="$(now_ms)"; "$@" >/dev/null 2>&1; echo $(( $(now_ms) - s )); }

# --- backup --------------------------------------------------------------
printf 'last week' >"$work/last-week"
fresh_folder
printf 'last week' >"$work/t/old.mdbB"
backup_ms="$(timed "$work/f/Velora-72" --backup "$work/t/old.mdbB")"
say "== backup (an uninterrupted --backup takes $backup_ms ms)"
lost=0; left_beside=0; left_folder=0; cleaned=0; finished=0
for i in $(seq "$runs"); do
  fresh_folder
  printf 'last week' >"$work/t/old.mdbB"
  "$work/f/Velora-72" --backup "$work/t/old.mdbB" >/dev/null 2>&1 &
  pid=$!
  at="$(random_ms "$backup_ms")"
  sleep_ms "$at"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  # What was left, before a check opens the database (and tidies its log).
  beside="$(leftovers "$work/t")"; folder="$(leftovers "$work/f")"
  db="$(integrity "$work/f/Velstore.skn")"
  count="$(scalar "$work/f/Velstore.skn" 'SELECT count(*) FROM IDE')"
  if cmp -s "$work/t/old.mdbB" "$work/last-week"; then target="old backup untouched"
  else target="new backup: $(integrity "$work/t/old.mdbB")"; finished=$((finished + 1)); fi
  [ -n "$beside" ] && left_beside=$((left_beside + 1))
  [ -n "$folder" ] && left_folder=$((left_folder + 1))
  # The next backup to the same folder removes what the killed one left.
  "$work/f/Velora-72" --backup "$work/t/next.mdbB" >/dev/null 2>&1
  after="$(leftovers "$work/t")"
  [ -z "$after" ] && [ -n "$beside" ] && cleaned=$((cleaned + 1))
  ok=yes
  [ "$db" != ok ] && ok=NO
  [ "$count" != "$examinees" ] && ok=NO
  case "$target" in "old backup untouched" | "new backup: ok") ;; *) ok=NO ;; esac
  [ -n "$after" ] && ok=NO
  [ "$ok" = NO ] && lost=$((lost + 1))
  say "  run $i: killed at $at ms; database $db, $count examinees; $target; beside target: ${beside:-nothing}; in folder: ${folder:-nothing}; after the next backup: ${after:-nothing} [$ok]"
done
say "  backup: $lost of $runs runs lost or damaged something; $finished finished before the kill; leftovers beside the target in $left_beside (removed by the next backup in $cleaned), in the program folder in $left_folder"
[ "$lost" -gt 0 ] && bad=1

# --- restore -------------------------------------------------------------
# The backup: the clinic and one examinee more, so that the database tells
# which of the two it is.
cp "$work/clinic.skn" "$work/backup.mdbB"
sqlite3 "$work/backup.mdbB" "INSERT INTO IDE (Code, FName) VALUES ('restored', 'x')"
fresh_folder
restore_ms="$(timed "$driver" restore "$work/f" "$work/backup.mdbB")"
say "== restore (an uninterrupted restore takes $restore_ms ms)"
lost=0; old=0; new=0; left_folder=0; cleaned=0; kept=0
for i in $(seq "$runs"); do
  fresh_folder
  "$driver" restore "$work/f" "$work/backup.mdbB" >/dev/null 2>&1 &
  pid=$!
  at="$(random_ms "$restore_ms")"
  sleep_ms "$at"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  folder="$(leftovers "$work/f")"
  db="$(integrity "$work/f/Velstore.skn")"
  count="$(scalar "$work/f/Velstore.skn" 'SELECT count(*) FROM IDE')"
  marker="$(scalar "$work/f/Velstore.skn" "SELECT count(*) FROM IDE WHERE Code = 'restored'")"
  if [ "$count" = "$examinees" ] && [ "$marker" = 0 ]; then state="the old database"; old=$((old + 1))
  elif [ "$count" = "$((examinees + 1))" ] && [ "$marker" = 1 ]; then state="the backup's"; new=$((new + 1))
  else state="NEITHER ($count examinees)"; fi
  [ -n "$folder" ] && left_folder=$((left_folder + 1))
  case "$folder" in *before-restore*) kept=$((kept + 1)) ;; esac
  # What the program's start removes (Backup::removeLeftovers on its folder).
  "$driver" cleanup "$work/f"
  after="$(leftovers "$work/f")"
  case "$folder" in *.restoring*) case "$after" in *.restoring*) ;; *) cleaned=$((cleaned + 1)) ;; esac ;; esac
  ok=yes
  if [ "$db" != ok ] || [ "$state" = NEITHER* ]; then ok=NO; lost=$((lost + 1)); fi
  case "$after" in *.restoring*) ok=NO; lost=$((lost + 1)) ;; esac
  say "  run $i: killed at $at ms; database $db, $state; in folder: ${folder:-nothing}; after the start's clean-up: ${after:-nothing} [$ok]"
done
say "  restore: $lost of $runs runs lost or damaged something; the old database in $old, the backup's in $new; leftovers in the folder in $left_folder (temporary files removed by the start's clean-up in $cleaned), a kept earlier database in $kept"
[ "$lost" -gt 0 ] && bad=1

# --- answer records ------------------------------------------------------
say "== answer records committed every 20 ms (killed after 0.2 to 3 s)"
lost=0; left_folder=0
for i in $(seq "$runs"); do
  fresh_folder
  "$driver" answers "$work/f" >"$work/answers.out" 2>&1 &
  pid=$!
  at=$(( 200 + $(random_ms 2800) ))
  sleep_ms "$at"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  committed="$(grep -c '^committed' "$work/answers.out")"
  folder="$(leftovers "$work/f")"
  [ -n "$folder" ] && left_folder=$((left_folder + 1))
  db="$(integrity "$work/f/Velstore.skn")"
  stored="$(scalar "$work/f/Velstore.skn" "SELECT count(*) FROM Answer WHERE Code LIKE 'k%'")"
  missing="$(scalar "$work/f/Velstore.skn" "SELECT $committed - count(*) FROM Answer WHERE Code LIKE 'k%' AND CAST(substr(Code, 2) AS INTEGER) <= $committed")"
  ok=yes
  if [ "$db" != ok ] || [ "$missing" != 0 ]; then ok=NO; lost=$((lost + 1)); fi
  say "  run $i: killed at $at ms; $committed reported committed, $stored stored, $missing of them missing; database $db; in folder: ${folder:-nothing} [$ok]"
done
say "  answers: $lost of $runs runs lost or damaged something; SQLite's log files left in $left_folder (read back by the next connection)"
[ "$lost" -gt 0 ] && bad=1
exit "$bad"
