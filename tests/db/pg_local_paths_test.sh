#!/usr/bin/env bash
# scripts/pg-local works in a folder whose path holds blanks, quotes or a
# dollar: the cluster starts with its socket in that folder, the DSN it
# prints connects as libpq reads it, and stop stops it.
set -euo pipefail
pg_local="$1/scripts/pg-local"
parent=$(mktemp -d /tmp/zeq-pg-paths-XXXXXX)
chmod 0755 "$parent"
trap 'for d in "$parent"/*/; do "$pg_local" stop "$d"; done; rm -rf "$parent"' EXIT

failures=0
fail() { echo "FAIL pg-local in '$name': $*" >&2; failures=$((failures + 1)); }
for name in "my clone" "it's" 'say "hi"' '$HOME and `x`' 'back\slash'; do
  dir="$parent/$name"
  if ! dsn=$("$pg_local" start "$dir" 2>&1); then
    fail "start failed: $dsn"
    continue
  fi
  got=$(psql "$dsn" -XAtc "SELECT current_setting('unix_socket_directories')" 2>&1) || fail "psql: $got"
  [ -S "$dir/.s.PGSQL.5432" ] || fail "no socket in the folder"
  "$pg_local" stop "$dir"
  if out=$(psql "$dsn" -XAtc 'SELECT 1' 2>&1); then fail "still answers after stop: $out"; fi
done
exit $((failures > 0))
