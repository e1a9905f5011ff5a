// Root of the reference-counted classes.
#pragma once

class Object {
 public:
  Object() = default;
  // A copy is a new object: it starts with no holders.
  Object(const Object&) : mCount(0) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  int mCount = 0;
};
