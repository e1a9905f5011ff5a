package com.tavon.camera.supereis.test;

import static com.tavon.camera.supereis.test.EisTestNative.*;

import com.tavon.camera.supereis.TavonSuperEISPreview;
import com.tavon.camera.supereis.TavonSuperEISPreview.ImageProcessParam;

/** An application class without coverFrameGyroTimeStamp: the cover timestamp is always 0. */
public final class NoCoverVariant {
  private NoCoverVariant() {}

  public static void main(String[] args) throws Exception {
    Check.section("class without coverFrameGyroTimeStamp");
    doubleReset();
    Fixture.writeConfig(0, 0);
    String[] reply = new String[4];
    long[] handle = new long[1];
    Check.eq("create", 0,
        TavonSuperEISPreview.create(1920, 1080, Fixture.tagPairs(), reply, handle));
    long logic = Fixture.frameMetadata(7_000_000_000L);
    ImageProcessParam p = new ImageProcessParam();
    p.frameIdx = 1;
    p.logicMeta = logic;
    Check.eq("frame", 0, TavonSuperEISPreview.processImage(
        p, null, new String[8], Fixture.grid(2, 0f), handle[0]));
    Check.eq("no third extension", 0L, doubleProcessCall(0)[6]);
    Check.eq("homographies", 0,
        TavonSuperEISPreview.getEisFrameHom(p, HomResult.full(), handle[0]));
    Check.eq("gyro timestamp asked for", 0L, doubleHomographyTimestamps()[0]);
    Check.eq("destroy", 0, TavonSuperEISPreview.destroy(handle[0]));
    freeMetadata(logic);
    Check.finish();
  }
}
