// Host stand-in for the vendor library loader. On the device it opens a library in the
// vendor (sphal) linker namespace; here it is dlopen with immediate binding, so dlerror()
// reports the reason of a failed load exactly as after a plain dlopen.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Opens the library `name` with immediate symbol binding (flag's own binding mode is
// replaced by RTLD_NOW; its other bits are passed on). Returns the dlopen handle, or null
// with the reason available from dlerror().
void* android_load_sphal_library(const char* name, int flag);

#ifdef __cplusplus
}
#endif
