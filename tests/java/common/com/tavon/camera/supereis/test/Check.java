package com.tavon.camera.supereis.test;

import java.util.Arrays;
import java.util.Objects;

/** Minimal checks: each failed one is printed; finish() reports and sets the exit code. */
public final class Check {
  private static int passed;
  private static int failed;
  private static String section = "";

  private Check() {}

  public static void section(String name) {
    section = name;
    System.out.println("== " + name);
  }

  public static void isTrue(String what, boolean ok) {
    if (ok) {
      passed++;
    } else {
      failed++;
      System.out.println("FAILED [" + section + "] " + what);
    }
  }

  public static void eq(String what, Object expected, Object actual) {
    boolean ok = Objects.deepEquals(expected, actual);
    if (!ok) {
      what += ": expected " + show(expected) + ", got " + show(actual);
    }
    isTrue(what, ok);
  }

  private static String show(Object o) {
    if (o instanceof Object[]) return Arrays.toString((Object[]) o);
    if (o instanceof float[]) return Arrays.toString((float[]) o);
    if (o instanceof long[]) return Arrays.toString((long[]) o);
    if (o instanceof int[]) return Arrays.toString((int[]) o);
    return String.valueOf(o);
  }

  public static void finish() {
    System.out.println(passed + " passed, " + failed + " failed");
    System.exit(failed == 0 ? 0 : 1);
  }
}
