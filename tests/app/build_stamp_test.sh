#!/usr/bin/env bash
# The build time comes from the tree alone: the same tree gives the same
# time however often it is configured, a changed or added file moves it to
# that file's time, and ignored files (the build folders, .data) never do.
set -euo pipefail
module="$1/cmake/build_stamp.cmake"
work=$(mktemp -d /tmp/zeq-stamp-XXXXXX)
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
mkdir -p "$repo/src"
cat >"$work/print.cmake" <<CMAKE
include([=[$module]=])
zeq_tree_time(stamp \${repo})
message("\${stamp}")
CMAKE
stamp() { cmake -Drepo="$repo" -P "$work/print.cmake" 2>&1; }

failures=0
expect() {  # WHAT WANT
  local got
  got=$(stamp)
  if [ "$got" != "$2" ]; then
    echo "FAIL $1: $got, want $2" >&2
    failures=$((failures + 1))
  fi
}

g() { git -C "$repo" -c user.name=t -c user.email=t@example "$@" >/dev/null; }
g init -q
printf '/build*/\n/.data/\n' >"$repo/.gitignore"
echo 'int main() {}' >"$repo/src/main.cc"
g add -A
GIT_COMMITTER_DATE="2024-05-06T07:08:09Z" g commit -q -m one
expect "a clean tree" 2024-05-06T07:08:09Z
sleep 1
expect "the same tree again" 2024-05-06T07:08:09Z

mkdir -p "$repo/build" "$repo/.data"
touch "$repo/build/zeq-movie" "$repo/.data/postgres.pid"
expect "ignored files" 2024-05-06T07:08:09Z

touch -d 2023-01-01T00:00:00Z "$repo/src/main.cc"
expect "a tracked file older than the commit" 2024-05-06T07:08:09Z
echo '// changed' >>"$repo/src/main.cc"
touch -d 2025-01-02T03:04:05Z "$repo/src/main.cc"
expect "a changed file" 2025-01-02T03:04:05Z
echo 'x' >"$repo/src/added.cc"
touch -d 2025-02-03T04:05:06Z "$repo/src/added.cc"
expect "an added file" 2025-02-03T04:05:06Z

# The stamp leaves SOURCE_DATE_EPOCH as it found it: an empty one would reach
# the compilers of the checks after it.
cat >"$work/epoch.cmake" <<CMAKE
include([=[$module]=])
zeq_tree_time(stamp \${repo})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  message("set to '\$ENV{SOURCE_DATE_EPOCH}'")
else()
  message("unset")
endif()
CMAKE
for want in unset "set to '1700000000'"; do
  if [ "$want" = unset ]; then
    got=$(env -u SOURCE_DATE_EPOCH cmake -Drepo="$repo" -P "$work/epoch.cmake" 2>&1)
  else
    got=$(SOURCE_DATE_EPOCH=1700000000 cmake -Drepo="$repo" -P "$work/epoch.cmake" 2>&1)
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL SOURCE_DATE_EPOCH after the stamp: $got, want $want" >&2
    failures=$((failures + 1))
  fi
done

rm -rf "$repo/.git"
expect "outside a checkout" 2025-02-03T04:05:06Z
exit $((failures > 0))
