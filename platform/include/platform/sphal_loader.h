// Test access to the vendor library loader stand-in (<vndksupport/linker.h>): a library name
// can be redirected to another file, so one process can try a missing library, a library
// without the expected entry symbol and the good one. Product code never calls these; no
// path is ever taken from the environment or a property.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Loads `file` whenever `name` is asked for. A null or empty file removes the redirect of
// name. Returns 0, or -1 for a null or empty name.
int platform_sphal_redirect(const char* name, const char* file);
// Removes every redirect.
void platform_sphal_redirect_clear(void);

#ifdef __cplusplus
}
#endif
