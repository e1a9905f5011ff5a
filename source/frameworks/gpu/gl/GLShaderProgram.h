// One GLSL program of the current context, with its draw, attribute and uniform operations.
// Uniform setters look the location up by name on every call and make no error check.
#pragma once

#include <GLES3/gl32.h>

#include "frameworks/core/SmartPointer.h"

class GLShaderProgram : public Object {
 public:
  GLShaderProgram();
  ~GLShaderProgram() override;

  // Deletes the program.
  void release();
  // Compiles and links the two sources; the program name, or 0 on failure (logged).
  int init(const char* vertexSource, const char* fragmentSource);
  // Loads a program binary; the program name, or 0 on failure (logged).
  int init(const void* binary, unsigned binaryFormat, int length);

  void beginDraw();
  void setViewport(int x, int y, int width, int height);
  void enableVertexAttribArray(int index, int size, unsigned type, unsigned char normalized,
                               int stride, const void* pointer);
  void disableVertexAttribArray(int index);
  // Binds the texture to texture unit `unit` and points the sampler at `location` to it.
  void setTarget(int location, int unit, unsigned textureId, unsigned textureTarget);
  void endDraw(unsigned mode, int first, int count);
  int getAttribLocation(const char* name);
  int getUniformLocation(const char* name);
  // Writes the linked program's binary: its format (4 bytes, little-endian), then the binary.
  void saveToBinary(const char* path);

  void set(const char* name, int v);
  void set(const char* name, int count, int* values);
  void set(const char* name, float v);
  void set(const char* name, int count, float* values);
  void set(const char* name, int v0, int v1);
  void set(const char* name, float v0, float v1);
  void set(const char* name, int v0, int v1, int v2);
  void set(const char* name, float v0, float v1, float v2);
  void set(const char* name, int v0, int v1, int v2, int v3);
  void set(const char* name, float v0, float v1, float v2, float v3);
  void setMatrix2(const char* name, int count, unsigned char transpose, float* values);
  void setMatrix3(const char* name, int count, unsigned char transpose, float* values);
  void setMatrix4(const char* name, int count, unsigned char transpose, float* values);

  GLuint getProgram() const { return m_Program; }

 private:
  static GLuint createProgram(const char* vertexSource, const char* fragmentSource);
  static GLuint createProgram(const void* binary, unsigned binaryFormat, int length);
  static GLuint loadShader(GLenum type, const char* source);

  GLuint m_Program;
};
