package android.hardware;

/** Stand-in for the platform class: it keeps the address of its native buffer. */
public final class HardwareBuffer {
  private final long mNativeObject;

  public HardwareBuffer(long nativeObject) {
    mNativeObject = nativeObject;
  }
}
