# Environment for test and demo runs (sourced).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# intercept_tls_get_addr=0: the leak checker otherwise walks the dynamic-TLS blocks it recorded
# for the OpenCL driver's worker threads, and with this glibc those records can be stale, so the
# checker itself faults at exit ("Tracer caught signal 11") after a test has passed. Static TLS and
# every stack are still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$top/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$top/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
