// Test access to the system property stand-in.
#pragma once

#include <string>

namespace platform {

// Removes every property (tests only: pointers from __system_property_find become invalid).
void propertiesClear();
// Removes one property; returns whether it existed.
bool propertyErase(const std::string& name);
// Loads "name=value" lines; returns the number of properties set, or -1 if unreadable.
int propertiesLoadFile(const std::string& path);

}  // namespace platform
