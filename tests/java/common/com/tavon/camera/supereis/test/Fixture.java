package com.tavon.camera.supereis.test;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/** The test device: vendor tags, the configuration file and metadata blobs. */
public final class Fixture {
  private Fixture() {}

  public static final String[] VENDOR_TAGS = {
    "com.tavon.ispcrop.camera.id",
    "com.tavon.sensor.mode.list.result",
    "com.qti.cropregions.crop_regions",
    "com.tavon.camera.gyro.value.gyrotoeis",
    "com.tavon.camera.ois.value.oistoeis",
    "com.tavon.eis.workon",
  };

  public static int tagId(String name) {
    for (int i = 0; i < VENDOR_TAGS.length; i++) {
      if (VENDOR_TAGS[i].equals(name)) return 0x80000100 + i;
    }
    throw new IllegalArgumentException(name);
  }

  /** Names at even indexes, decimal ids at odd ones. */
  public static String[] tagPairs() {
    List<String> out = new ArrayList<>();
    for (String name : VENDOR_TAGS) {
      out.add(name);
      out.add(Long.toString(tagId(name) & 0xFFFFFFFFL));
    }
    return out.toArray(new String[0]);
  }

  public static final int TYPE_BYTE = 0;
  public static final int TYPE_INT32 = 1;
  public static final int TYPE_FLOAT = 2;
  public static final int TYPE_INT64 = 3;

  /** Writes the "LIVE_PHOTO" configuration under the device root. */
  public static void writeConfig(int frameDelay, int oisEnabled) throws IOException {
    String root = System.getenv("HOST_DEVICE_ROOT");
    Path dir = Paths.get(root, "odm", "etc", "camera");
    Files.createDirectories(dir);
    String camera =
        "{\"frameSize\": [1920, 1080], \"frameOutSize\": [1920, 1080], \"gridSize\": [5, 5],"
            + " \"gridSizePreToCur\": [5, 5], \"cropFactor\": [1.2, 1.2], \"strength\": 0.5,"
            + " \"FrameDelay\": " + frameDelay + ", \"frameInterval\": 33333,"
            + " \"Readout\": 12000, \"fullFrameSize\": [4000, 3000],"
            + " \"oisEnabled\": " + oisEnabled + "}";
    String json = "{\n  // test device\n  \"LIVE_PHOTO\": [" + camera + "]\n}\n";
    Files.write(dir.resolve("eis_camera.vcfg"), json.getBytes("UTF-8"));
  }

  public static ByteBuffer little(int size) {
    return ByteBuffer.allocate(size).order(ByteOrder.LITTLE_ENDIAN);
  }

  /** The gyro list: count, list timestamp, 120 sample slots of 24 bytes. */
  public static byte[] gyroList(int count, long listTimestamp) {
    ByteBuffer b = little(2896);
    b.putInt(0, count);
    b.putLong(8, listTimestamp);
    for (int i = 0; i < 120; i++) {
      int at = 16 + 24 * i;
      b.putFloat(at, 0.01f * i);
      b.putFloat(at + 4, -0.02f * i);
      b.putFloat(at + 8, 0.5f);
      b.putLong(at + 16, listTimestamp - 1000000L + 1000L * i);
    }
    return b.array();
  }

  /** The OIS record: count, then (X, Y, timestamp) samples. */
  public static byte[] oisRecord(int[] x, int[] y, long firstTimestamp) {
    ByteBuffer b = little(8 + 16 * x.length);
    b.putInt(0, x.length);
    for (int i = 0; i < x.length; i++) {
      b.putInt(8 + 16 * i, x[i]);
      b.putInt(12 + 16 * i, y[i]);
      b.putLong(16 + 16 * i, firstTimestamp + 100L * i);
    }
    return b.array();
  }

  public static byte[] ints(int... v) {
    ByteBuffer b = little(4 * v.length);
    for (int i : v) b.putInt(i);
    return b.array();
  }

  public static byte[] longs(long... v) {
    ByteBuffer b = little(8 * v.length);
    for (long l : v) b.putLong(l);
    return b.array();
  }

  /** A frame's logical metadata: pipeline, crop, exposure, gyro and OIS samples. */
  public static long frameMetadata(long listTimestamp) {
    long word = EisTestNative.newMetadata();
    EisTestNative.metaSet(word, tagId("com.tavon.ispcrop.camera.id"), TYPE_INT32, ints(1));
    EisTestNative.metaSet(word, tagId("com.tavon.sensor.mode.list.result"), TYPE_INT32, ints(0));
    EisTestNative.metaSet(word, tagId("com.qti.cropregions.crop_regions"), TYPE_INT32,
        ints(0, 0, 0, 0, 0, 0, 4000, 3000));
    EisTestNative.metaSet(word, 0xE0000, TYPE_INT64, longs(16000000L));
    EisTestNative.metaSet(word, tagId("com.tavon.camera.gyro.value.gyrotoeis"), TYPE_BYTE,
        gyroList(200, listTimestamp));
    EisTestNative.metaSet(word, tagId("com.tavon.camera.ois.value.oistoeis"), TYPE_BYTE,
        oisRecord(new int[] {0xFFFF, 0x7FFF}, new int[] {0x8000, 5}, listTimestamp));
    return word;
  }

  /** A direct float buffer of n floats in the platform's byte order, filled with fill. */
  public static java.nio.FloatBuffer grid(int n, float fill) {
    java.nio.FloatBuffer g =
        ByteBuffer.allocateDirect(4 * n).order(ByteOrder.nativeOrder()).asFloatBuffer();
    for (int i = 0; i < n; i++) g.put(i, fill);
    return g;
  }
}
