// System-trace library: named slices under a tag, opened and closed in nesting order.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Opens a slice named name under tag; it stays open until the matching trace_end.
void trace_begin(unsigned long tag, const char* name);
// Closes the innermost open slice under tag.
void trace_end(unsigned long tag);

#ifdef __cplusplus
}
#endif
