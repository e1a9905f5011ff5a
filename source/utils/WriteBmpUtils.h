// Writes one-plane or three-channel images of float, 8-bit or 16-bit samples as 24-bit
// uncompressed BMP files (54-byte header, bottom-up rows padded to 4 bytes), scaling every sample
// to a byte against a maximum: byte = low 8 bits of trunc(v / m x 255), the conversion saturating
// at the int limits with NaN giving 0. Samples above m therefore wrap (2 m gives 254), and m = 0
// turns positive samples into 255 and the others into 0. With findMax the maximum is raised to
// the largest sample (the given maximum is a floor).
//
// Paths are device paths, opened through the device-path mapping. Each writer returns 0 when the
// whole file was written and closed, -1 otherwise:
//  - the path cannot be opened: a line on standard output, no file, nothing left allocated;
//  - the pixel buffer cannot be allocated (it is allocated before the file is created): no file;
//  - a short write or a failed close (the file then stays, incomplete).
// A width or height below 1 writes a header-only file: 54 bytes describing an image of
// max(width, 0) x max(height, 0) pixels with an image size of 0; no sample is read.
#pragma once

class WriteBmpUtils {
 public:
  WriteBmpUtils();
  virtual ~WriteBmpUtils();

  // width x height samples, one per pixel, row 0 first; each byte is written three times.
  // T = float, unsigned char, unsigned short.
  template <typename T>
  static int writeGray(const char* path, T* data, int width, int height, T max, bool findMax);
  // width x height pixels of three interleaved samples; input channel 0 becomes the first byte of
  // the pixel. T = float, unsigned char, unsigned short.
  template <typename T>
  static int writeRGB(const char* path, T* data, int width, int height, T max, bool findMax);
  // A mask: 255 where v / m is above 0, else 0.
  static int writeGray0_1(const char* path, unsigned char* data, int width, int height,
                          unsigned char max, bool findMax);
};
