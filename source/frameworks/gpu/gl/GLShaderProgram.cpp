/*
 * Builds and drives one GL program. init() compiles vertex and fragment sources, or loads a driver
 * binary, through createProgram() and stores the resulting name in m_Program, 0 on failure.
 * Compile and link logs go to the error log in zero-filled accounted buffers. A draw runs
 * beginDraw() to use the program, then the attribute, texture and uniform setters, then endDraw()
 * to issue glDrawArrays. saveToBinary() writes a four-byte format header followed by the driver's
 * binary.
 */
#include "frameworks/gpu/gl/GLShaderProgram.h"

#include <cstdio>
#include <cstring>

#include "algocore/memory/ALGONativeGalloc.h"
#include "algocore/utils/Log.h"
#include "frameworks/gpu/gl/GLUtils.h"
#include "frameworks/utils/ptr_helper.h"
#include "platform/device_path.h"

namespace {

// Buffer size read when the driver reports a log length of 0 for a failed compile.
constexpr int kGuessedLogLength = 4096;

// A zero-filled accounted buffer of n bytes.
native_buffer_ptr<char> textBuffer(size_t n) {
  return native_buffer_ptr<char>(hr_ixen::Native::calloc(n, 1, HR_FILE_LINE));
}

}  // namespace

GLShaderProgram::GLShaderProgram() : m_Program(0) {}

GLShaderProgram::~GLShaderProgram() { release(); }

void GLShaderProgram::release() {
  // Deletion is skipped for 0 and the name is reset afterwards, so repeated release() calls and
  // the destructor's call do nothing further.
  if (m_Program == 0) return;
  glDeleteProgram(m_Program);
  GLUtils::checkGLError("glDeleteProgram");
  m_Program = 0;
}

int GLShaderProgram::init(const char* vertexSource, const char* fragmentSource) {
  // Returns the new name cast to int, 0 when compiling or linking failed.
  m_Program = createProgram(vertexSource, fragmentSource);
  return static_cast<int>(m_Program);
}

int GLShaderProgram::init(const void* binary, unsigned binaryFormat, int length) {
  m_Program = createProgram(binary, binaryFormat, length);
  return static_cast<int>(m_Program);
}

GLuint GLShaderProgram::loadShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  // A nonzero status means success, and the caller then owns the shader.
  if (compiled != 0) return shader;

  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminating null, so the log fits the buffer exactly.
  if (length != 0) {
    native_buffer_ptr<char> log = textBuffer(static_cast<size_t>(length));
    if (log) {
      glGetShaderInfoLog(shader, length, nullptr, log.get());
      ZV_LOGE("[GLShaderProgram] loadShader error: Could not compile shader[%d]: %s",
              static_cast<int>(type), log.get());
      ZV_LOGE("shaderSource: %s", source);
    }
  } else {
    ZV_LOGE("Guessing at GL_INFO_LOG_LENGTH size\n");
    native_buffer_ptr<char> log = textBuffer(kGuessedLogLength);
    if (log) {
      glGetShaderInfoLog(shader, kGuessedLogLength, nullptr, log.get());
      ZV_LOGE("[GLShaderProgram] loadShader error: Could not compile shader[%d]: %s",
              static_cast<int>(type), log.get());
    }
  }
  // The failed shader is deleted here, so a 0 return leaves nothing for the caller to free.
  glDeleteShader(shader);
  return 0;
}

GLuint GLShaderProgram::createProgram(const char* vertexSource, const char* fragmentSource) {
  GLuint vertex = loadShader(GL_VERTEX_SHADER, vertexSource);
  if (vertex == 0) return 0;
  GLuint fragment = loadShader(GL_FRAGMENT_SHADER, fragmentSource);
  // The vertex shader is freed when the fragment one fails, so a 0 return leaves no shader behind.
  if (fragment == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  GLuint program = glCreateProgram();
  if (program != 0) {
    glAttachShader(program, vertex);
    GLUtils::checkGLError("glAttachShader");
    glAttachShader(program, fragment);
    GLUtils::checkGLError("glAttachShader");
    glLinkProgram(program);
  }
  // Flagged for deletion, the shaders live exactly as long as the program they are attached to.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (program == 0) return 0;

  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Only GL_TRUE counts as linked; otherwise the log is read and the program deleted, so the
  // caller gets 0 and owns nothing.
  if (linked == GL_TRUE) return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length != 0) {
    native_buffer_ptr<char> log = textBuffer(static_cast<size_t>(length));
    if (log) {
      glGetProgramInfoLog(program, length, nullptr, log.get());
      ZV_LOGE("[GLShaderProgram] createProgram error: Could not link program: %s", log.get());
    }
  }
  glDeleteProgram(program);
  return 0;
}

GLuint GLShaderProgram::createProgram(const void* binary, unsigned binaryFormat, int length) {
  GLuint program = glCreateProgram();
  if (program == 0) return 0;
  // A binary the driver rejects leaves GL_LINK_STATUS false, which is the only check made.
  glProgramBinary(program, binaryFormat, binary, length);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != 0) return program;

  static const char kPrefix[] = "Failed to load binary program: ";
  GLint logLength = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
  // Example: a 50-byte log gives sizeof(kPrefix) of 32 (31 characters plus null) + 50 = 82 bytes,
  // with the log and its own terminator starting right after the prefix.
  size_t size = sizeof(kPrefix) + static_cast<size_t>(logLength > 0 ? logLength : 0);
  native_buffer_ptr<char> text = textBuffer(size);
  if (text) {
    // The prefix goes in without its null, and the zeroed buffer still ends the text when no log
    // follows.
    std::memcpy(text.get(), kPrefix, sizeof(kPrefix) - 1);
    if (logLength > 0) {
      glGetProgramInfoLog(program, logLength, nullptr, text.get() + sizeof(kPrefix) - 1);
    }
    ZV_LOGE("[GLShaderProgram] createProgram error: %s", text.get());
  }
  glDeleteProgram(program);
  return 0;
}

void GLShaderProgram::beginDraw() {
  if (m_Program == 0) return;
  glUseProgram(m_Program);
  GLUtils::checkGLError("glUseProgram");
}

void GLShaderProgram::setViewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  GLUtils::checkGLError("glViewport");
}

void GLShaderProgram::enableVertexAttribArray(int index, int size, unsigned type,
                                              unsigned char normalized, int stride,
                                              const void* pointer) {
  glVertexAttribPointer(static_cast<GLuint>(index), size, type, normalized, stride, pointer);
  GLUtils::checkGLError("glVertexAttribPointer");
  glEnableVertexAttribArray(static_cast<GLuint>(index));
  GLUtils::checkGLError("glEnableVertexAttribArray");
}

void GLShaderProgram::disableVertexAttribArray(int index) {
  glDisableVertexAttribArray(static_cast<GLuint>(index));
  GLUtils::checkGLError("glDisableVertexAttribArray");
}

// Binds the texture on the given unit and points the sampler uniform at the unit number, not the
// texture id. glUniform1i writes into the program in use, so beginDraw() must come first.
void GLShaderProgram::setTarget(int location, int unit, unsigned textureId,
                                unsigned textureTarget) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  GLUtils::checkGLError("glActiveTexture");
  glBindTexture(textureTarget, textureId);
  GLUtils::checkGLError("glBindTexture");
  glUniform1i(location, unit);
}

// Draws count vertices starting at first, using the program and attributes set up earlier.
void GLShaderProgram::endDraw(unsigned mode, int first, int count) {
  glDrawArrays(mode, first, count);
  GLUtils::checkGLError("glDrawArrays");
}

int GLShaderProgram::getAttribLocation(const char* name) {
  // GL returns -1 for a name that is unknown or not an active attribute.
  return glGetAttribLocation(m_Program, name);
}

int GLShaderProgram::getUniformLocation(const char* name) {
  return glGetUniformLocation(m_Program, name);
}

void GLShaderProgram::saveToBinary(const char* path) {
  GLint linked = 0;
  // Only a linked program has a binary, whose size comes from GL_PROGRAM_BINARY_LENGTH.
  glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
  if (linked == 0) return;
  GLint length = 0;
  glGetProgramiv(m_Program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return;
  native_buffer_ptr<char> binary = textBuffer(static_cast<size_t>(length));
  if (!binary) return;
  GLsizei written = 0;
  GLenum format = 0;
  // written receives the bytes actually stored, and only those are written to the file.
  glGetProgramBinary(m_Program, length, &written, &format, binary.get());
  if (written == 0) return;
  FILE* file = std::fopen(platform::devicePath(path).c_str(), "wb");
  if (file == nullptr) return;
  // The format is stored least significant byte first whatever the host order. Example: 0x12345678
  // becomes the bytes 0x78, 0x56, 0x34, 0x12.
  const unsigned char header[4] = {static_cast<unsigned char>(format & 0xFF),
                                   static_cast<unsigned char>((format >> 8) & 0xFF),
                                   static_cast<unsigned char>((format >> 16) & 0xFF),
                                   static_cast<unsigned char>((format >> 24) & 0xFF)};
  std::fwrite(header, 1, sizeof(header), file);
  std::fwrite(binary.get(), 1, static_cast<size_t>(written), file);
  std::fflush(file);
  std::fclose(file);
}

// Each setter looks the location up by name on every call and writes into whichever program is
// current. An unknown name gives location -1, which GL ignores without error.
void GLShaderProgram::set(const char* name, int v) {
  glUniform1i(glGetUniformLocation(m_Program, name), v);
}

void GLShaderProgram::set(const char* name, int count, int* values) {
  glUniform1iv(glGetUniformLocation(m_Program, name), count, values);
}

void GLShaderProgram::set(const char* name, float v) {
  glUniform1f(glGetUniformLocation(m_Program, name), v);
}

void GLShaderProgram::set(const char* name, int count, float* values) {
  glUniform1fv(glGetUniformLocation(m_Program, name), count, values);
}

void GLShaderProgram::set(const char* name, int v0, int v1) {
  glUniform2i(glGetUniformLocation(m_Program, name), v0, v1);
}

void GLShaderProgram::set(const char* name, float v0, float v1) {
  glUniform2f(glGetUniformLocation(m_Program, name), v0, v1);
}

void GLShaderProgram::set(const char* name, int v0, int v1, int v2) {
  glUniform3i(glGetUniformLocation(m_Program, name), v0, v1, v2);
}

void GLShaderProgram::set(const char* name, float v0, float v1, float v2) {
  glUniform3f(glGetUniformLocation(m_Program, name), v0, v1, v2);
}

void GLShaderProgram::set(const char* name, int v0, int v1, int v2, int v3) {
  glUniform4i(glGetUniformLocation(m_Program, name), v0, v1, v2, v3);
}

void GLShaderProgram::set(const char* name, float v0, float v1, float v2, float v3) {
  glUniform4f(glGetUniformLocation(m_Program, name), v0, v1, v2, v3);
}

// count counts matrices, so values holds count × 4, 9 or 16 floats for the 2, 3 and 4 sizes.
void GLShaderProgram::setMatrix2(const char* name, int count, unsigned char transpose,
                                 float* values) {
  glUniformMatrix2fv(glGetUniformLocation(m_Program, name), count, transpose, values);
}

void GLShaderProgram::setMatrix3(const char* name, int count, unsigned char transpose,
                                 float* values) {
  glUniformMatrix3fv(glGetUniformLocation(m_Program, name), count, transpose, values);
}

void GLShaderProgram::setMatrix4(const char* name, int count, unsigned char transpose,
                                 float* values) {
  glUniformMatrix4fv(glGetUniformLocation(m_Program, name), count, transpose, values);
}
