#!/usr/bin/env bash
# Checks the bridge library's dynamic interface: it defines no exported symbol besides the
# JNI entry points, gLogLevel and InitItfLogInfoFunc, and it needs no library besides the
# platform stand-ins and the C/C++ runtime (and the sanitizer runtimes in sanitizer builds).
set -euo pipefail
lib=$1
status=0

exported=$(nm -D --defined-only "$lib" | awk '{print $NF}')
for required in gLogLevel InitItfLogInfoFunc; do
  if ! grep -qx "$required" <<<"$exported"; then
    echo "missing export: $required"
    status=1
  fi
done
unexpected=$(grep -Ev '^(gLogLevel|InitItfLogInfoFunc|Java_com_tavon_camera_supereis_TavonSuperEISPreview_[A-Za-z0-9_]+|_init|_fini|_edata|_end|__bss_start|__odr_asan[._].*|__asan_.*|__ubsan_.*)$' <<<"$exported" || true)
if [ -n "$unexpected" ]; then
  echo "unexpected exports:"
  echo "$unexpected"
  status=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
unexpected=$(grep -Ev '^(libhostplatform\.so|libstdc\+\+\.so\.6|libm\.so\.6|libgcc_s\.so\.1|libc\.so\.6|libdl\.so\.2|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+|libtsan\.so\.[0-9]+)$' <<<"$needed" || true)
if [ -n "$unexpected" ]; then
  echo "unexpected libraries needed:"
  echo "$unexpected"
  status=1
fi
exit $status
