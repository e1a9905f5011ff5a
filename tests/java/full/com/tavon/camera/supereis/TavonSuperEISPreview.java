package com.tavon.camera.supereis;

import android.hardware.HardwareBuffer;
import java.nio.FloatBuffer;

/** The application class whose native methods the bridge implements. */
public final class TavonSuperEISPreview {
  static {
    System.loadLibrary("VrxSuperEISPreviewJni");
  }

  private TavonSuperEISPreview() {}

  /** Per-frame parameters. */
  public static final class ImageProcessParam {
    public long frameIdx;
    public long timestamp;
    public int logicCameraId;
    public int role;
    public long staticMeta;
    public long logicMeta;
    public boolean finish;
    public long coverFrameGyroTimeStamp;
  }

  public static final class PreCreateParam {
    public int projectionType;

    public PreCreateParam(int projectionType) {
      this.projectionType = projectionType;
    }
  }

  public static native int preCreate(Object param);

  public static native int create(
      int width, int height, String[] vendorTagKV, String[] reply, long[] handle);

  public static native int processImage(
      ImageProcessParam param, HardwareBuffer buffer, String[] reply, FloatBuffer grid,
      long handle);

  public static native int reset(long handle);

  public static native int destroy(long handle);

  public static native int getEisFrameHom(ImageProcessParam param, Object result, long handle);
}
