// For a program linked with --wrap=calloc and support/CallocFailure.cpp: the accounted
// allocator's calloc goes through a wrapper that a test can make fail once.
#pragma once

namespace qvtest {

// Callocs still to let through before one fails; negative: none fails. Back to -1 after the
// failure.
extern int gPassBeforeFailure;

}  // namespace qvtest
