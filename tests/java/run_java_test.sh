#!/usr/bin/env bash
# Runs one Java test class of the stabilisation bridge under -Xcheck:jni with a fresh device
# root. Fails on a non-zero exit and on any message of the JNI checks.
#   run_java_test.sh <java> <classpath> <library path> <main class>
set -uo pipefail
java=$1
classpath=$2
libpath=$3
main=$4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
out=$(HOST_DEVICE_ROOT=$root "$java" -Xcheck:jni -Djava.library.path="$libpath" \
  -cp "$classpath" "$main" 2>&1)
rc=$?
printf '%s\n' "$out"
if grep -q -e "FATAL ERROR" -e "WARNING in native method" -e "JNI local refs" <<<"$out"; then
  echo "the JNI checks reported a problem"
  exit 1
fi
exit $rc
