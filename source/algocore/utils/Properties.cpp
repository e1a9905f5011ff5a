/*
 * Wraps the Android system-property calls behind default-taking, typed readers. property_get
 * fetches a raw value or copies the default in its place, and every other reader goes through it.
 * The integer readers share one parser that falls back to the default on any bad value.
 * property_list turns the platform's per-entry visit and read pair into a single name and value
 * callback.
 */
#include "algocore/utils/Properties.h"

#include <errno.h>
#include <inttypes.h>
#include <string.h>
#include <sys/system_properties.h>

#include "algocore/utils/Utils.h"

namespace {

intmax_t property_get_imax(const char* key, intmax_t lower, intmax_t upper, intmax_t defaultValue) {
  if (key == nullptr) return defaultValue;
  char value[PROPERTY_VALUE_MAX] = {0};
  // An unset or empty property reads as the default.
  if (property_get(key, value, "") < 1) return defaultValue;

  // errno is cleared so that ERANGE can only come from this conversion. It is put back afterwards,
  // so callers see it unchanged.
  const int savedErrno = errno;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes "0x" hex and leading-zero octal. Only a value with no leading digits counts as
  // failed, so "12ab" reads as 12.
  const intmax_t result = strtoimax(value, &end, 0);
  intmax_t out = result;
  // Overflow is tested first, because the range test alone cannot tell a clamped result from a
  // real one.
  if ((result == INTMAX_MIN || result == INTMAX_MAX) && errno == ERANGE) {
    HR_LOGI("%s(%s,%jd) - overflow", "property_get_imax", key, defaultValue);
    out = defaultValue;
  } else if (result < lower || result > upper) {
    HR_LOGI("%s(%s,%jd) - out of range", "property_get_imax", key, defaultValue);
    out = defaultValue;
  } else if (end == value) {
    HR_LOGI("%s(%s,%jd) - numeric conversion failed", "property_get_imax", key, defaultValue);
    out = defaultValue;
  }
  errno = savedErrno;
  return out;
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* defaultValue) {
  int len = __system_property_get(key, value);
  if (len < 1 && defaultValue != nullptr) {
    // The default is cut to 91 characters so that it and its NUL fit the 92-byte buffer.
    len = static_cast<int>(strnlen(defaultValue, PROPERTY_VALUE_MAX - 1));
    memcpy(value, defaultValue, static_cast<size_t>(len));
    value[len] = '\0';
  }
  return len;
}

extern "C" int8_t property_get_bool(const char* key, int8_t defaultValue) {
  if (key == nullptr) return defaultValue;
  char value[PROPERTY_VALUE_MAX] = {0};
  property_get(key, value, "");
  // One-character values: 0, n, 1 or y.
  if (value[0] != '\0' && value[1] == '\0') {
    if (value[0] == '0' || value[0] == 'n') return 0;
    if (value[0] == '1' || value[0] == 'y') return 1;
    return defaultValue;
  }
  // Longer values must match a whole word exactly, so "True" gives the default.
  if (strcmp(value, "no") == 0 || strcmp(value, "false") == 0 || strcmp(value, "off") == 0) {
    return 0;
  }
  if (strcmp(value, "yes") == 0 || strcmp(value, "true") == 0 || strcmp(value, "on") == 0) {
    return 1;
  }
  return defaultValue;
}

extern "C" int64_t property_get_int64(const char* key, int64_t defaultValue) {
  return static_cast<int64_t>(property_get_imax(key, INT64_MIN, INT64_MAX, defaultValue));
}

extern "C" int32_t property_get_int32(const char* key, int32_t defaultValue) {
  // The int32 bounds make "3000000000" give the default instead of wrapping.
  return static_cast<int32_t>(property_get_imax(key, INT32_MIN, INT32_MAX, defaultValue));
}

extern "C" int property_set(const char* key, const char* value) {
  return __system_property_set(key, value);
}

namespace {

// Carries the user's callback and cookie through the platform's single cookie pointer.
struct ListCookie {
  void (*callback)(const char*, const char*, void*);
  void* cookie;
};

void readOne(void* cookie, const char* name, const char* value, uint32_t /*serial*/) {
  auto* c = static_cast<ListCookie*>(cookie);
  c->callback(name, value, c->cookie);
}

void visitOne(const prop_info* pi, void* cookie) {
  __system_property_read_callback(pi, readOne, cookie);
}

}  // namespace

extern "C" int property_list(void (*callback)(const char*, const char*, void*), void* cookie) {
  if (callback == nullptr) return -1;
  ListCookie c{callback, cookie};
  return __system_property_foreach(visitOne, &c);
}
