/*
 * Implements the shared test helpers: standard output captured through a temporary file, a
 * temporary folder that removes itself, and scope guards that save and later restore an
 * environment variable or a system property. It also filters the captured log and reads files.
 * Each scope guard records in its constructor whether the entry existed, so its destructor either
 * puts back the old text or removes the entry. The log helpers all go through logLines, which
 * takes a fresh snapshot, so each call sees every line captured so far.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/system_properties.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/properties.h"

namespace qvtest {

std::string captureStdout(const std::function<void()>& fn) {
  // Flushes stdio before the redirect, so text buffered earlier is not written into the capture.
  fflush(stdout);
  FILE* tmp = tmpfile();
  if (!tmp) throw std::runtime_error("tmpfile failed");
  // Keeps a duplicate of the real standard output so it can be put back after fn returns.
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(tmp), STDOUT_FILENO);
  fn();
  // Flushes again so that whatever fn printed through stdio reaches the temporary file before it
  // is read back.
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0) out.append(buf, n);
  fclose(tmp);
  return out;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset and falls back to /tmp.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qvtest.XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp rewrites the six X characters in place, which is why the template is copied into a
  // writable, NUL-terminated buffer.
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  mPath = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(mPath, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : mName(name) {
  const char* old = getenv(name);
  if (old) {
    mHad = true;
    mOld = old;
  }
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (mHad)
    setenv(mName.c_str(), mOld.c_str(), 1);
  else
    unsetenv(mName.c_str());
}

ScopedProperty::ScopedProperty(const char* name, const std::string& value) : mName(name) {
  char old[PROP_VALUE_MAX] = {0};
  // mHad depends on whether the property exists, not on its value. An existing property with an
  // empty value is therefore restored to empty rather than erased.
  if (__system_property_find(name)) {
    mHad = true;
    __system_property_get(name, old);
    mOld = old;
  }
  if (value.empty())
    platform::propertyErase(name);
  else
    __system_property_set(name, value.c_str());
}

ScopedProperty::~ScopedProperty() {
  if (mHad)
    __system_property_set(mName.c_str(), mOld.c_str());
  else
    platform::propertyErase(mName);
}

std::vector<platform::LogEntry> logLines(const std::string& tag) {
  std::vector<platform::LogEntry> out;
  for (auto& e : platform::logSnapshot()) {
    if (tag.empty() || e.tag == tag) out.push_back(e);
  }
  return out;
}

bool logContains(const std::string& tag, const std::string& text) {
  for (auto& e : logLines(tag)) {
    if (e.text.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> logTexts(const std::string& tag, int priority) {
  std::vector<std::string> out;
  for (const auto& e : logLines(tag)) {
    // A line at another priority adds a nonfatal failure but is still returned.
    EXPECT_EQ(e.priority, priority) << e.text;
    out.push_back(e.text);
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace qvtest
