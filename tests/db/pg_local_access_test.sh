#!/usr/bin/env bash
# Only the owner of a scripts/pg-local cluster (and root) reaches it: for each
# kind of cluster the owner's DSN works, and the account nobody is refused at
# the socket.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: connecting as another account needs root (runuser -u nobody)"
  exit 77
fi
pg_local="$1/scripts/pg-local"
dirs=()
cleanup() { for d in "${dirs[@]}"; do "$pg_local" stop "$d"; rm -rf "$d"; done; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL pg-local $kind: $*" >&2; failures=$((failures + 1)); }
for kind in start start-persistent; do
  dir=$(mktemp -d /tmp/zeq-pg-access-XXXXXX)
  dirs+=("$dir")
  dsn=$("$pg_local" "$kind" "$dir")
  [ "$(psql "$dsn" -XAtc 'SELECT 1')" = 1 ] || fail "the owner's DSN does not connect"
  for folder in "$dir" "$dir/data"; do
    mode=$(stat -c %a "$folder")
    [ "$mode" = 700 ] || fail "$folder has mode $mode"
  done
  if out=$(cd / && runuser -u nobody -- psql "$dsn" -XAtc 'SELECT current_user' 2>&1); then
    fail "nobody connected as $out"
  elif [[ "$out" != *"Permission denied"* ]]; then
    fail "nobody was refused for another reason: $out"
  fi
done
exit $((failures > 0))
