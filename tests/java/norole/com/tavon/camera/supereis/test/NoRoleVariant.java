package com.tavon.camera.supereis.test;

import static com.tavon.camera.supereis.test.EisTestNative.*;

import com.tavon.camera.supereis.TavonSuperEISPreview;

/** An application class missing a required field: no node is created. */
public final class NoRoleVariant {
  private NoRoleVariant() {}

  public static void main(String[] args) throws Exception {
    Check.section("class without role");
    doubleReset();
    logClear();
    Fixture.writeConfig(0, 0);
    String[] reply = new String[4];
    long[] handle = new long[1];
    Check.eq("create", -1024,
        TavonSuperEISPreview.create(1920, 1080, Fixture.tagPairs(), reply, handle));
    Check.isTrue("log", logContains(
        "]: loadImageProcessParamsClass, fail to load field of Params class"));
    Check.eq("handle untouched", 0L, handle[0]);
    Check.eq("reply untouched", null, reply[0]);
    Check.eq("no engine created", 0, doubleCallCount(CREATE));
    Check.finish();
  }
}
