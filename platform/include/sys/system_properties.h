// Host stand-in for the Android system property interface: an in-process store.
// Values hold at most PROP_VALUE_MAX - 1 characters. A run can seed the store from a file
// named by HOST_PROPERTIES_FILE (lines "name=value", '#' comments).
#pragma once

#include <stdint.h>

#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

typedef struct prop_info prop_info;

int __system_property_get(const char* name, char* value);
int __system_property_set(const char* name, const char* value);
const prop_info* __system_property_find(const char* name);
int __system_property_foreach(void (*propfn)(const prop_info* pi, void* cookie), void* cookie);
void __system_property_read_callback(const prop_info* pi,
                                     void (*callback)(void* cookie, const char* name,
                                                      const char* value, uint32_t serial),
                                     void* cookie);

#ifdef __cplusplus
}
#endif
