package com.tavon.camera.supereis.test;

/** The result object of getEisFrameHom. */
public final class HomResult {
  public int[] crtSampleIdx;
  public long[] timeStampList;
  public float[] transHomList;
  public int[] isSuccessList;

  public HomResult(int index, int stamps, int homs, int flags) {
    crtSampleIdx = index < 0 ? null : new int[index];
    timeStampList = stamps < 0 ? null : new long[stamps];
    transHomList = homs < 0 ? null : new float[homs];
    isSuccessList = flags < 0 ? null : new int[flags];
  }

  public static HomResult full() {
    return new HomResult(1, 40, 360, 40);
  }

  /** A result class without the flag array. */
  public static final class Incomplete {
    public int[] crtSampleIdx = new int[1];
    public long[] timeStampList = new long[40];
    public float[] transHomList = new float[360];
  }
}
