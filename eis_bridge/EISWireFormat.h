// Helpers for the wire-format records shared with the stabilisation engine.
#pragma once

#include <cstddef>

// Pins one field of a record to its documented byte offset.
#define EIS_CHECK_FIELD(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field " must sit at byte " #offset)
