// Helpers shared by the test suites.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/log_capture.h"

namespace qvtest {

// Runs fn with standard output redirected to a temporary file; returns what it printed.
std::string captureStdout(const std::function<void()>& fn);

// A fresh temporary folder, removed with its contents at scope exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Sets an environment variable for the scope, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  bool mHad = false;
  std::string mOld;
};

// Sets a system property for the scope (empty value: removes it), restoring it after.
class ScopedProperty {
 public:
  ScopedProperty(const char* name, const std::string& value);
  ~ScopedProperty();
  ScopedProperty(const ScopedProperty&) = delete;
  ScopedProperty& operator=(const ScopedProperty&) = delete;

 private:
  std::string mName;
  bool mHad = false;
  std::string mOld;
};

// Lines captured under one tag (all tags when tag is empty), oldest first.
std::vector<platform::LogEntry> logLines(const std::string& tag = "");
// Whether a captured line under tag contains text.
bool logContains(const std::string& tag, const std::string& text);
// Texts of the lines captured under tag, oldest first; a line at another priority than
// `priority` fails the test (naming the line).
std::vector<std::string> logTexts(const std::string& tag, int priority);

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace qvtest
