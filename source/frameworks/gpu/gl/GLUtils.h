// Static GL and EGL helpers: error checks that log at error priority under "zuveravoz" and never
// stop the caller, the framebuffer status check, the renderable type of a display and a finish.
#pragma once

class GLUtils {
 public:
  // Reads glGetError until it gives 0, logging each pending code with the label; 0 when nothing
  // was pending, otherwise the last code read.
  static int checkGLError(const char* label);
  // Reads eglGetError until EGL_SUCCESS, logging each error with its EGL name.
  static void checkEGLError(const char* label);
  // The EGL name of codes 0x3000 to 0x300E, otherwise "UNKNOWN".
  static const char* strError(int code);
  // Logs the status of the bound framebuffer when it is not complete.
  static void checkFramebufferStatus();
  // EGL_OPENGL_ES3_BIT_KHR when the display has "EGL_KHR_create_context", else
  // EGL_OPENGL_ES2_BIT.
  static int getContextRenderableType(void* display);
  // glFinish.
  static void flush();
};
