/*
 * Lets a test fail one calloc: after gPassBeforeFailure calls pass, the next returns null.
 */
#include "support/CallocFailure.h"

#include <stddef.h>

extern "C" void* __real_calloc(size_t count, size_t size);

namespace qvtest {

int gPassBeforeFailure = -1;

}  // namespace qvtest

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  using qvtest::gPassBeforeFailure;
  if (gPassBeforeFailure == 0) {
    // Reset first, so later callocs pass until a test sets the counter again.
    gPassBeforeFailure = -1;
    return nullptr;
  }
  if (gPassBeforeFailure > 0) --gPassBeforeFailure;
  return __real_calloc(count, size);
}
