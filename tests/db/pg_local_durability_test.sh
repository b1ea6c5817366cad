#!/usr/bin/env bash
# scripts/pg-local keeps the persistent cluster crash-safe and only the
# throwaway one fast: each step starts or stops a cluster in one folder and
# reads the three durability settings of what then runs.
set -euo pipefail
pg_local="$1/scripts/pg-local"
dir=$(mktemp -d /tmp/zeq-pg-durability-XXXXXX)
trap '"$pg_local" stop "$dir"; rm -rf "$dir"' EXIT

failures=0
# step: the pg-local commands to run, then the settings wanted afterwards.
check() {
  local want=$1
  shift
  local dsn=""
  for command in "$@"; do dsn=$("$pg_local" "$command" "$dir"); done
  local got
  got=$(psql "$dsn" -XAtc "SELECT string_agg(current_setting(name), ' ' ORDER BY ord)
                           FROM unnest(ARRAY['fsync', 'synchronous_commit', 'full_page_writes'])
                                WITH ORDINALITY AS s(name, ord)")
  if [ "$got" != "$want" ]; then
    echo "FAIL after pg-local $*: fsync, synchronous_commit, full_page_writes are '$got', want '$want'" >&2
    failures=$((failures + 1))
  fi
}

check "off off off" start
check "on on on" start-persistent          # the throwaway cluster still running is restarted
check "on on on" stop start-persistent     # a stopped cluster starts crash-safe
check "on on on" start-persistent          # a crash-safe cluster is left running as it is
check "on on on" start                     # a running cluster is never made unsafe by a start
check "off off off" stop start
exit $((failures > 0))
