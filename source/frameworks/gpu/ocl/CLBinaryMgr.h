// Program creation for the engine's one OpenCL program, and the program cache file.
//
// The program is made from a program binary (the one kept in the cache file, else the built-in
// one) or from the sources that the module owning them registered (setProgramSources). Creating
// and building are left to the engine's two callbacks, so this class knows nothing of OpenCL
// objects.
//
// Cache file (little-endian): 36 identifier bytes, the body length L as an unsigned 64-bit
// value, then L bytes of program binary. It is valid when its size is exactly 44 + L and its
// identifier matches. The identifier carries two digests: one of the sources and the built-in
// binary, so a cache written by a build with other kernels is never used, and one of the body,
// so a body damaged in place never reaches the OpenCL runtime (which may not survive a malformed
// binary). The file is replaced atomically.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The built-in program binary and its length.
extern const unsigned char* const RESOURCE_KERNEL_BIN_CONTENTS;
extern const uint64_t RESOURCE_KERNEL_BIN_LENGTH;

namespace framework {
namespace ocl {

// Registers the program's sources: count NUL-terminated texts, compiled together in order. The
// module that owns them calls this as the library loads, before any program is built; the texts
// stay the caller's and must live as long as the library. Not exported.
__attribute__((visibility("hidden"))) void setProgramSources(const char* const* sources,
                                                             unsigned count);

class CLBinaryMgr {
 public:
  // Creates and builds a program from one binary; 0 and a program on success.
  typedef int (*BinaryCallback)(void* context, const unsigned char** binaries,
                                const size_t* lengths, void** program);
  // Creates and builds a program from the sources and returns its binary; 0 and a program on
  // success.
  typedef int (*SourceCallback)(void* context, unsigned count, const char** sources,
                                const size_t* lengths, void** program,
                                std::vector<unsigned char>& binary);

  // 0 with *program set, -1001 for a null path or a missing callback, or the source
  // callback's failure code. cachePath is a device path.
  int wrapCreateClProgram(const char* cachePath, void* context, BinaryCallback binaryCallback,
                          SourceCallback sourceCallback, void** program, bool binaryFirst);

  // 0 file missing or unreadable, 1 identifier mismatch (another build, or a body that does not
  // match its digest), 2 bad size or read failure, 3 valid (body filled).
  int loadCache(const char* path, std::vector<char>& body);
  // Writes the file (with the header when withHeader is set); true when all of it was written.
  bool storeCache(const bool& withHeader, const char* path, const unsigned char* data,
                  const long& size);

  // The 36-character identifier of this build's cache file holding the size bytes at body:
  // "bbbbbbbb-bbbb-bbbb-dddd-dddddddddddd", b the digest of the sources and the built-in binary
  // (the first kBuildIdSize characters), d the digest of the body.
  static std::string cacheIdentifier(const void* body, size_t size);
  static constexpr size_t kBuildIdSize = 18;
};

}  // namespace ocl
}  // namespace framework
