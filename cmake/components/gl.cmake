# EGL and OpenGL ES 3.2 (Mesa), and the phone's EGL additions of the host platform.
find_library(QV_EGL_LIBRARY EGL REQUIRED)
find_library(QV_GLESV2_LIBRARY GLESv2 REQUIRED)

# The stand-ins in platform/src call Mesa directly.
target_link_libraries(hostplatform PRIVATE ${QV_EGL_LIBRARY} ${QV_GLESV2_LIBRARY})

# The product declares the EGL and GL extension entry points as on the phone.
target_compile_definitions(hdr_objects PUBLIC EGL_EGLEXT_PROTOTYPES GL_GLEXT_PROTOTYPES)

# Every link of the product (the deliverables and the tests) sends these calls to the host
# platform's additions (__wrap_<name>), which reach Mesa for the rest.
set(QV_EGL_WRAPPED
    eglGetDisplay eglInitialize eglTerminate eglChooseConfig eglCreatePbufferSurface
    eglCreateContext eglMakeCurrent eglGetNativeClientBufferANDROID eglCreateImageKHR
    eglDestroyImageKHR glEGLImageTargetTexture2DOES glDrawArrays glDrawElements glClear
    glBlitFramebuffer glFinish glFramebufferTexture2D glDeleteTextures glShaderSource
    glLinkProgram)
foreach(fn ${QV_EGL_WRAPPED})
  target_link_options(hdr_deps INTERFACE "LINKER:--wrap=${fn}")
endforeach()
target_link_libraries(hdr_deps INTERFACE ${QV_EGL_LIBRARY} ${QV_GLESV2_LIBRARY})
