#!/usr/bin/env bash
# The layering check on a small tree: what it lets through, what it names, and its exit status.
#   layering_check_test.sh PYTHON CHECKER
set -euo pipefail
python=$1
checker=$2
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

put() {  # put FILE LINE...: writes the lines into the tree's FILE
  local file=$tree/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

check() {  # check NAME STATUS [EXPECTED-LINE...]: runs the checker, compares status and output
  local name=$1 status=$2
  shift 2
  git -C "$tree" add -A
  local out rc=0
  out=$("$python" "$checker" "$tree" 2>&1) || rc=$?
  if [ "$rc" != "$status" ]; then
    echo "FAIL $name: exit $rc, expected $status"$'\n'"$out"
    failures=$((failures + 1))
    return
  fi
  for expected in "$@"; do
    if ! grep -qF -- "$expected" <<<"$out"; then
      echo "FAIL $name: no line with: $expected"$'\n'"$out"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok $name"
}

git -C "$tree" init -q
put scripts/layering.rules \
  "# layers of the small tree" \
  "include-path src/ platform/include/" \
  "platform/      platform  -" \
  "src/base/      base      platform/" \
  "src/stages/*/  stages    platform/ src/base/" \
  "src/           top       platform/ src/"
put platform/include/plat/api.h "#pragma once"
put src/base/Half.h "#pragma once" "#include <plat/api.h>" "#include <vector>"
put src/stages/a/A.h "#pragma once" '#include "base/Half.h"' '#include "A2.h"'
put src/stages/a/A2.h "#pragma once"
put src/stages/b/B.cpp '#include "stages/b/B.h"' '#include "base/Half.h"'
put src/stages/b/B.h "#pragma once"
put src/Engine.cpp '#include "stages/a/A.h"' '#include "stages/b/B.h"' '#include "generated.inc"'
check "a tree that keeps the rules passes" 0 "layering: 7 files checked"

# Upward, sideways between stage folders, and by a path relative to the including file.
put src/base/Half.h "#pragma once" '#include "stages/a/A.h"'
put src/stages/b/B.cpp '#include "stages/b/B.h"' '  #  include "../a/A2.h"'
put src/stages/a/A.h "#pragma once" '#include <Engine.h>'
put src/Engine.h "#pragma once"
check "includes against the rules are each named with the rule" 1 \
  "src/base/Half.h:2: #include \"stages/a/A.h\": src/base/ (base) may not include src/stages/a/A.h (stages); rule 'src/base/' allows its own folder and platform/" \
  "src/stages/b/B.cpp:2: #  include \"../a/A2.h\": src/stages/b/ (stages) may not include src/stages/a/A2.h (stages); rule 'src/stages/*/'" \
  "src/stages/a/A.h:2: #include <Engine.h>: src/stages/a/ (stages) may not include src/Engine.h (top)" \
  "layering: 3 include(s) against scripts/layering.rules"

put scripts/layering.rules "src/base base"
check "a rules line it cannot read stops the check" 2 "layering.rules:1:"

[ "$failures" = 0 ]
