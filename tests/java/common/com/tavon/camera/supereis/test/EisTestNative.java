package com.tavon.camera.supereis.test;

/**
 * Test-only natives: camera metadata objects, hardware buffers, properties and the log
 * capture of the platform stand-ins, and control and observation of the engine double.
 */
public final class EisTestNative {
  static {
    System.loadLibrary("eistest_jni");
  }

  private EisTestNative() {}

  // Camera metadata: the returned address is that of a word pointing to the object.
  public static native long newMetadata();
  /** Sets tag to the little-endian elements in data, of element type type (0 byte .. 5). */
  public static native void metaSet(long word, int tag, int type, byte[] data);
  public static native void freeMetadata(long word);
  /** A word that points to no object. */
  public static native long newNullWord();
  public static native void freeWord(long word);
  public static native int metadataLockedObjects();

  // Hardware buffers.
  public static native long allocBuffer(int width, int height, int format);
  public static native void releaseBuffer(long buffer);
  public static native int bufferRefCount(long buffer);
  public static native int bufferLockCount(long buffer);
  public static native long nativeHandle(long buffer);

  // Properties, the vendor loader and the log capture.
  public static native void setProperty(String name, String value);
  public static native void sphalRedirect(String name, String file);
  public static native void logClear();
  public static native boolean logContains(String text);

  // The engine double.
  public static native void doubleReset();
  public static native void doubleSetLibVersion(int version);
  public static native void doubleSetCreateResult(int result);
  public static native void doubleSetProcessResults(int[] results);
  public static native int doubleCallCount(int call);
  public static native int doubleLiveEngines();
  /** The i32 at byte offset of the configuration the engine was created with. */
  public static native int doubleConfigInt(int offset);
  public static native int doubleProcessCalls();
  /**
   * Process call i: input present, input timestamp, input handle, grid count, output
   * timestamp, result, third extension name present, third extension value (i64), row stride,
   * plane 0, row count, plane 1.
   */
  public static native long[] doubleProcessCall(int i);
  public static native int doubleGyroCalls();
  /** Gyro call i: the count, then x, y, z per sample. */
  public static native float[] doubleGyroSamples(int i);
  public static native long[] doubleGyroTimestamps(int i);
  public static native int doubleOisCalls();
  /** OIS call i: X then Y shifts. */
  public static native float[] doubleOisShifts(int i);
  public static native long[] doubleHomographyTimestamps();
  public static native float gridX(int call, int node);
  public static native float gridY(int call, int node);
  public static native int homIndex(long gyroTimestamp);
  public static native long homTimestamp(long gyroTimestamp, int i);
  public static native float homValue(int matrix, int k);
  public static native int homSuccess(int i);

  // Call kinds of doubleCallCount.
  public static final int CREATE = 1;
  public static final int RELEASE = 2;
  public static final int SET_SOURCE_CAMERA = 3;
  public static final int ADD_GYRO = 4;
  public static final int RESET = 5;
  public static final int ADD_OIS = 6;
  public static final int PROCESS_FRAME = 7;
  public static final int GET_THREAD_INFO = 8;
  public static final int GET_FRAME_HOMOGRAPHY = 9;
}
