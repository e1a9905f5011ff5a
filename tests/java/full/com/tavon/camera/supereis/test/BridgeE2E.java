package com.tavon.camera.supereis.test;

import static com.tavon.camera.supereis.test.EisTestNative.*;

import android.hardware.HardwareBuffer;
import com.tavon.camera.supereis.TavonSuperEISPreview;
import com.tavon.camera.supereis.TavonSuperEISPreview.ImageProcessParam;
import java.nio.FloatBuffer;
import java.util.Arrays;

/** The bridge driven through its Java class against the engine double. */
public final class BridgeE2E {
  private static final int FORMAT_YUV_420 = 35;
  private static final String[] PROCESS_KEYS = {
    "super_eis_crop_factor", "super_eis_out_frame_timestamp", "super_eis_threadId",
    "super_eis_threadTag"
  };

  private BridgeE2E() {}

  public static void main(String[] args) throws Exception {
    lifeCycle();
    returnCodes();
    hostileInput();
    Check.finish();
  }

  static ImageProcessParam param(long frameIdx, long staticMeta, long logicMeta, boolean finish) {
    ImageProcessParam p = new ImageProcessParam();
    p.frameIdx = frameIdx;
    p.timestamp = 1000L * frameIdx;
    p.logicCameraId = 0;
    p.role = 1;
    p.staticMeta = staticMeta;
    p.logicMeta = logicMeta;
    p.finish = finish;
    return p;
  }

  static long create(int expected) {
    String[] reply = new String[4];
    long[] handle = new long[1];
    int rc = TavonSuperEISPreview.create(1920, 1080, Fixture.tagPairs(), reply, handle);
    Check.eq("create result", expected, rc);
    Check.isTrue("create gives a handle", handle[0] != 0);
    return handle[0];
  }

  static void destroy(long handle) {
    Check.eq("destroy", 0, TavonSuperEISPreview.destroy(handle));
  }

  static void lifeCycle() throws Exception {
    Check.section("life cycle");
    doubleReset();
    logClear();
    Fixture.writeConfig(2, 1);
    Check.eq("preCreate", 0,
        TavonSuperEISPreview.preCreate(new TavonSuperEISPreview.PreCreateParam(3)));
    String[] reply = new String[4];
    long[] handle = new long[1];
    Check.eq("create", 0,
        TavonSuperEISPreview.create(1920, 1080, Fixture.tagPairs(), reply, handle));
    Check.isTrue("handle", handle[0] != 0);
    Check.eq("init reply",
        new String[] {"super_eis_crop_factor", "1.200000,1.200000", "super_eis_grid_size", "5,5"},
        reply);
    Check.eq("projection type", 3, doubleConfigInt(84));
    Check.eq("flags", 0x540052, doubleConfigInt(0));
    Check.eq("frame size", Arrays.asList(1920, 1080, 1920, 1080),
        Arrays.asList(doubleConfigInt(32), doubleConfigInt(36), doubleConfigInt(40),
            doubleConfigInt(44)));

    long buffer = allocBuffer(1920, 1080, FORMAT_YUV_420);
    HardwareBuffer hardwareBuffer = new HardwareBuffer(buffer);
    int refs = bufferRefCount(buffer);
    long staticWord = newMetadata();
    long lastTimestamp = 0;
    for (int f = 0; f < 3; f++) {
      long ts = 5_000_000_000L + 33_000_000L * f;
      long logic = Fixture.frameMetadata(ts);
      String[] out = new String[8];
      FloatBuffer grid = Fixture.grid(7, -9f);
      int rc = TavonSuperEISPreview.processImage(
          param(f, staticWord, logic, false), hardwareBuffer, out, grid, handle[0]);
      Check.eq("frame " + f + " is held back", 101, rc);
      Check.eq("reply keys", PROCESS_KEYS, new String[] {out[0], out[2], out[4], out[6]});
      Check.eq("crop factor", "1.200000,1.200000", out[1]);
      Check.eq("output timestamp", Long.toString(ts + 1000), out[3]);
      Check.eq("thread id", "4242", out[5]);
      Check.eq("thread tag", "77", out[7]);
      for (int i = 0; i < 3; i++) {
        Check.eq("grid x " + i, gridX(f, i), grid.get(2 * i));
        Check.eq("grid y " + i, gridY(f, i), grid.get(2 * i + 1));
      }
      Check.eq("grid beyond three pairs", -9f, grid.get(6));
      Check.eq("buffer references after the call", refs, bufferRefCount(buffer));
      Check.eq("buffer locks after the call", 0, bufferLockCount(buffer));
      Check.eq("metadata unlocked", 0, metadataLockedObjects());
      freeMetadata(logic);
      lastTimestamp = ts;
    }
    Check.eq("gyro calls", 3, doubleGyroCalls());
    float[] gyro = doubleGyroSamples(2);
    Check.eq("gyro samples", 120f, gyro[0]);
    Check.eq("gyro sample 10 x", 0.01f * 10, gyro[1 + 30]);
    Check.eq("gyro sample 119 ts", lastTimestamp - 1000000L + 119000L,
        doubleGyroTimestamps(2)[119]);
    Check.eq("ois calls", 3, doubleOisCalls());
    Check.eq("ois shifts", new float[] {-1f, 32767f, 0f, 5f}, doubleOisShifts(0));
    long[] first = doubleProcessCall(0);
    Check.eq("input frame", 1L, first[0]);
    Check.eq("input gyro timestamp", 5_000_000_000L, first[1]);
    Check.eq("input handle", nativeHandle(buffer), first[2]);
    Check.eq("grid count", 25L, first[3]);
    Check.eq("row count of plane 1", 540L, first[10]);
    Check.eq("plane 1 follows plane 0", first[9] + first[8] * 1080, first[11]);

    // Flushes drain the deferred frames.
    int[] flushes = new int[3];
    for (int i = 0; i < 3; i++) {
      if (i == 2) doubleSetProcessResults(new int[] {151});
      long logic = newMetadata();
      flushes[i] = TavonSuperEISPreview.processImage(
          param(10 + i, 0, logic, true), null, new String[8], Fixture.grid(50, 0f), handle[0]);
      freeMetadata(logic);
      Check.eq("flush hands no input frame", 0L, doubleProcessCall(3 + i)[0]);
    }
    Check.eq("flush results", new int[] {101, 0, 102}, flushes);

    // A frame with a cover-frame timestamp carries it as the third extension.
    long logic = Fixture.frameMetadata(9_000_000_000L);
    ImageProcessParam cover = param(20, 0, logic, false);
    cover.coverFrameGyroTimeStamp = 8_999_000_000L;
    Check.eq("cover frame", 0, TavonSuperEISPreview.processImage(
        cover, hardwareBuffer, new String[8], Fixture.grid(2, 0f), handle[0]));
    long[] call = doubleProcessCall(doubleProcessCalls() - 1);
    Check.eq("third extension", 1L, call[6]);
    Check.eq("third extension value", 8_999_000_000L, call[7]);
    freeMetadata(logic);

    HomResult result = HomResult.full();
    Check.eq("frame homographies", 0,
        TavonSuperEISPreview.getEisFrameHom(cover, result, handle[0]));
    long[] asked = doubleHomographyTimestamps();
    Check.eq("homography timestamp", 8_999_000_000L, asked[asked.length - 1]);
    Check.eq("sample index", homIndex(8_999_000_000L), result.crtSampleIdx[0]);
    boolean same = true;
    for (int i = 0; i < 40; i++) {
      same &= result.timeStampList[i] == homTimestamp(8_999_000_000L, i);
      same &= result.isSuccessList[i] == homSuccess(i);
      for (int k = 0; k < 9; k++) same &= result.transHomList[9 * i + k] == homValue(i, k);
    }
    Check.isTrue("homographies equal the engine's", same);

    Check.eq("reset", 0, TavonSuperEISPreview.reset(handle[0]));
    Check.eq("engine reset", 1, doubleCallCount(RESET));
    destroy(handle[0]);
    Check.eq("engine released", 1, doubleCallCount(RELEASE));
    Check.eq("no engine left", 0, doubleLiveEngines());
    Check.eq("buffer references at the end", refs, bufferRefCount(buffer));
    releaseBuffer(buffer);
    freeMetadata(staticWord);
  }

  static void returnCodes() throws Exception {
    Check.section("return codes");
    doubleReset();
    logClear();
    Fixture.writeConfig(0, 0);
    ImageProcessParam p = param(1, 0, 0, false);
    Check.eq("processImage without handle", -1024,
        TavonSuperEISPreview.processImage(p, null, new String[8], Fixture.grid(2, 0f), 0));
    Check.eq("reset without handle", -1024, TavonSuperEISPreview.reset(0));
    Check.eq("destroy without handle", -1024, TavonSuperEISPreview.destroy(0));
    Check.eq("getEisFrameHom without handle", -1024,
        TavonSuperEISPreview.getEisFrameHom(p, HomResult.full(), 0));
    Check.isTrue("nativePtr log", logContains("]: nativePtr is NULL"));

    for (String[] tags : new String[][] {null, new String[0]}) {
      String[] reply = new String[4];
      long[] handle = new long[1];
      Check.eq("create without tags", -1024,
          TavonSuperEISPreview.create(1920, 1080, tags, reply, handle));
      Check.isTrue("node still handed out", handle[0] != 0);
      Check.eq("empty reply",
          new String[] {"super_eis_crop_factor", "0.000000,0.000000", "super_eis_grid_size",
            "0,0"},
          reply);
      destroy(handle[0]);
    }

    sphalRedirect("libEISLive.so", "/nonexistent/libEISLive.so");
    long missing = create(-1);
    Check.eq("frame without engine", -1, TavonSuperEISPreview.processImage(
        p, null, new String[8], Fixture.grid(2, 0f), missing));
    Check.isTrue("no engine log", logContains("]: EIS Engine is nullptr"));
    destroy(missing);
    sphalRedirect("libEISLive.so", null);

    doubleSetCreateResult(7);
    destroy(create(7));
    doubleSetCreateResult(0);

    long node = create(0);
    int calls = doubleProcessCalls();
    String[] reply = new String[8];
    Check.eq("heap grid buffer", -1,
        TavonSuperEISPreview.processImage(p, null, reply, FloatBuffer.allocate(8), node));
    Check.eq("reply still written", "super_eis_crop_factor", reply[0]);
    Check.eq("frame still processed", calls + 1, doubleProcessCalls());
    Check.isTrue("direct address log", logContains("]: GetDirectBufferAddress failed"));
    destroy(node);

    doubleSetLibVersion(200);
    node = create(0);
    HomResult r = HomResult.full();
    Arrays.fill(r.transHomList, -5f);
    Check.eq("homographies of an old engine", -1024, TavonSuperEISPreview.getEisFrameHom(
        p, r, node));
    Check.eq("arrays untouched", -5f, r.transHomList[0]);
    Check.eq("engine not asked", 0, doubleCallCount(GET_FRAME_HOMOGRAPHY));
    destroy(node);
    doubleSetLibVersion(201);
  }

  static void hostileInput() throws Exception {
    Check.section("hostile input");
    doubleReset();
    logClear();
    String[] tags = Fixture.tagPairs();
    long[] handle = new long[1];
    Check.eq("null reply", -1024, TavonSuperEISPreview.create(1920, 1080, tags, null, handle));
    Check.eq("short reply", -1024,
        TavonSuperEISPreview.create(1920, 1080, tags, new String[3], handle));
    Check.eq("null handle", -1024,
        TavonSuperEISPreview.create(1920, 1080, tags, new String[4], null));
    Check.eq("empty handle", -1024,
        TavonSuperEISPreview.create(1920, 1080, tags, new String[4], new long[0]));
    Check.eq("no node created", 0, doubleCallCount(CREATE));
    Check.eq("handle untouched", 0L, handle[0]);

    String[] odd = {null, "7", "com.tavon.eis.workon", null, "x", "abc", "y", "-1",
      "com.tavon.camera.gyro.value.gyrotoeis", "2147483907", "trailing"};
    String[] reply = new String[4];
    Check.eq("odd tag list", 0, TavonSuperEISPreview.create(1920, 1080, odd, reply, handle));
    Check.isTrue("bad id logged", logContains("vendor tag x has no valid id: abc"));
    long node = handle[0];

    long logic = Fixture.frameMetadata(1_000_000_000L);
    ImageProcessParam p = param(1, logic, logic, false);
    Check.eq("null param", -1024, TavonSuperEISPreview.processImage(
        null, null, new String[8], Fixture.grid(2, 0f), node));
    Check.eq("short process reply", -1024, TavonSuperEISPreview.processImage(
        p, null, new String[7], Fixture.grid(2, 0f), node));
    Check.eq("null grid", -1,
        TavonSuperEISPreview.processImage(p, null, new String[8], null, node));
    Check.isTrue("same metadata twice is locked once", logContains("is locked already"));
    Check.eq("metadata unlocked", 0, metadataLockedObjects());
    long nothing = newNullWord();
    Check.eq("metadata word without object", 0, TavonSuperEISPreview.processImage(
        param(2, nothing, nothing, false), null, new String[8], Fixture.grid(2, 0f), node));
    freeWord(nothing);
    freeMetadata(logic);

    Check.eq("null result", -1024, TavonSuperEISPreview.getEisFrameHom(p, null, node));
    Check.eq("null hom param", -1024,
        TavonSuperEISPreview.getEisFrameHom(null, HomResult.full(), node));
    Check.eq("result without flags", -1024,
        TavonSuperEISPreview.getEisFrameHom(p, new HomResult.Incomplete(), node));
    int[][] shapes = {{1, -1, 360, 40}, {1, 39, 360, 40}, {0, 40, 360, 40}, {1, 40, 0, 40},
      {1, 40, 359, 40}, {1, 40, 360, 39}};
    for (int[] s : shapes) {
      Check.eq("result arrays " + Arrays.toString(s), -1024,
          TavonSuperEISPreview.getEisFrameHom(p, new HomResult(s[0], s[1], s[2], s[3]), node));
    }
    Check.eq("engine not asked for unusable results", 0, doubleCallCount(GET_FRAME_HOMOGRAPHY));
    Check.eq("well-formed result", 0,
        TavonSuperEISPreview.getEisFrameHom(p, HomResult.full(), node));
    destroy(node);
    Check.eq("no engine left", 0, doubleLiveEngines());
  }
}
