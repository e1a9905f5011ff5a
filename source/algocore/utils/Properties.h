// System-property readers of the algorithm core, with defaults and typed conversions.
// Every value buffer handed to these functions must hold PROPERTY_VALUE_MAX (92) bytes.
#pragma once

#include <stdint.h>

#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

int property_get(const char* key, char* value, const char* defaultValue);
int8_t property_get_bool(const char* key, int8_t defaultValue);
int64_t property_get_int64(const char* key, int64_t defaultValue);
int32_t property_get_int32(const char* key, int32_t defaultValue);
int property_set(const char* key, const char* value);
int property_list(void (*callback)(const char* name, const char* value, void* cookie),
                  void* cookie);

#ifdef __cplusplus
}
#endif
