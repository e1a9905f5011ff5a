// The CPU side of the 3D LUT tone stage: reads the tuning INI of a LUT set, loads the LUT files
// its switches call for into accounted buffers, and blends LUTs by lux and colour temperature,
// saturation and contrast, or by composition.
//
// File layouts (little-endian, no headers), all under the device-path root:
//  - LUT cubes: three planes of N^3 float32 (red, green, blue); entry r + N*g + N*N*b of a plane
//    belongs to the cube node (r, g, b).
//  - Vignette and dither tables: height x width float32, row by row.
//  - "TriggerBIN": uint16 L (lux levels), L uint16 colour-temperature counts c[i], then
//    2L + 2*sum(c) uint16 trigger values.
//
// Sizes read from the INI or from a file are checked before anything is allocated or read:
// cube edges in kMinLutSize..kMaxLutSize, table sides in 1..kMaxTableSide, frame counts in
// 1..kMaxLutFrames and at most kMaxLuxLevels lux levels; a file shorter than its layout is
// refused. Refusals log a line under "odt" and give -1.
#pragma once

#include <stdint.h>

#include "frameworks/core/SmartPointer.h"
#include "modules/3dlut/BasicToneTypes.h"

struct Image;

class BasicTone : public Object {
 public:
  static constexpr int kMinLutSize = 2;
  // The ODT cube is uploaded through a 64^3 buffer (BasicTone_OGL).
  static constexpr int kMaxLutSize = 64;
  static constexpr int kMaxLuxLevels = 50;
  static constexpr int kMaxLutFrames = 1024;
  static constexpr int kMaxTableSide = 4096;
  static constexpr int kLevelCount = 3;
  static constexpr int kPathSize = 512;
  static constexpr int kLutNameSize = 30;

  // The four vignette tables of a set.
  struct VigTables {
    float* Main;
    float* Wide;
    float* Tele;
    float* UTele;
  };

  BasicTone();
  ~BasicTone() override;

  virtual int init(void* initParam);
  virtual int process(Image* in, Image* out, void* params);
  virtual int destroy();

  // Reads the INI keys of the set from "<setting folder>/<iniName>". 0; -1 only for a null name
  // or a path too long. A level list with more values than its 3-entry array is logged and
  // read as count 0, its levels untouched; the other keys are still read.
  int read3DlutSet(const char* iniName);
  // Loads the files of the switched-on kinds; 0, or -1 after "[BasicTone_OGL]::null pointer
  // error" when a loader failed (the buffers loaded so far stay until freeLutCPU).
  int mallocLutCPU(CamMode mode);
  int readLMTXML();
  int LMTLutMalloc();
  int LMTLutFrameMalloc();
  int SCLutMalloc();
  int SCLutFrameMalloc();
  int CWCMLutMalloc();
  int CWCMLutFrameMalloc();
  int ODTLutMalloc(CamMode mode);
  int VigTabFrameMalloc();
  int DitherMalloc();
  // Releases every loaded buffer; 0.
  int freeLutCPU();
  int readCamMode(CamMode mode);
  int readODTLut();
  int readVigMode(VigMode mode);

  // Saturation and contrast blend of the 3 x 3 SC frame grid into the SC base LUT.
  int fuseSCLut(int sat, int cont);
  // The same blend over caller-given levels and frames: count nodes (3 * count floats) of
  // luts[3 * ia + ib] into out.
  int fuseUtilLut(int a, int b, int* levelsA, int* levelsB, int count, float* out, float** luts);
  // Lux and colour-temperature blend of the LMT frames into the LMT base LUT.
  int readLMTLut(int lux, int cct);
  // lut := lut2 applied after lut, both n^3 planar cubes, by tetrahedral interpolation in lut2.
  int MergeLutTet(float* lut, float* lut2, int n);
  // out (m^3) := lut2 (n^3) applied after lut (m^3).
  int MergeLutTet_resize(float* lut, float* lut2, float* out, int m, int n);

 protected:
  // Allocates 3 * N^3 floats and reads a cube file into it; -1 (logged) on any failure.
  int loadCube(const char* folder, const char* name, int size, float** buffer,
               const char* allocError, const char* openError);
  // Allocates the array of count frames (held is set to its length) and loads
  // "<prefix><index>" from the LMT folder into each; stops at the first failure.
  int loadFrames(const char* prefix, int size, int count, float*** frames, int* held,
                 const char* openError);
  // Allocates height x width floats and reads a table file into it.
  int loadTable(const char* folder, const char* name, float** table, int height, int width,
                const char* openError);
  void freeFrames(float*** frames, int* held);

  char m_LMTPath[kPathSize];
  char m_ODTPath[kPathSize];
  char m_ODTName[kPathSize];
  char m_VigPath[kPathSize];
  char m_SetPath[kPathSize];
  char m_VigName[kPathSize];
  char m_CurrLutName[kLutNameSize];
  char m_NextLutName[kLutNameSize];
  int m_Sat[kLevelCount];
  int m_Cont[kLevelCount];
  int m_CoWa[kLevelCount];
  int m_CyMa[kLevelCount];
  int m_SatNum;
  int m_ContNum;
  int m_CoWaNum;
  int m_CyMaNum;
  int m_LMTLutSize;
  int m_LMTLutSizeAll;
  int m_ODTLutSize;
  int m_ODTLutSizeAll;
  int m_SCLutSize;
  int m_SCLutSizeAll;
  int m_CWCMLutSize;
  int m_CWCMLutSizeAll;
  int m_VigTableHeight;
  int m_VigTableWidth;
  int m_isPhoto;
  int m_transFrame;
  int m_LMTLutNum;
  int m_ODTLutNum;
  int m_SCLutNum;
  int m_CMCWLutNum;
  int m_LMTSwitch;
  int m_SCSwitch;
  int m_CWCMSwitch;
  int m_ODTSwitch;
  int m_VigSwitch;
  int m_LutIndex[4];
  int m_VigMode;
  int m_LuxNum;
  int m_Dvig10bit;
  int m_Dvig8bit;
  int m_Dcvt;
  int m_DitherHeight;
  int m_DitherWidth;
  float m_Str10bit;
  float m_Str8bit;
  float* m_DitherTable;
  float* m_LMTBaseLut;
  float* m_ODTLut;
  float* m_SCBaseLut;
  float* m_CWCMBaseLut;
  float** m_LMTLuts;
  float** m_SCLuts;
  float** m_CWCMLuts;
  VigTables* m_VigTables;
  // The trigger values of "TriggerBIN", kept for readLMTLut.
  uint16_t* m_Trigger;
  int m_TriggerNum;
  int m_CctNum[kMaxLuxLevels];
  // Frames held by each array (its allocated length).
  int m_LMTFrames;
  int m_SCFrames;
  int m_CWCMFrames;
  int m_iMalloced;
  int m_preCameMode;
};

class BasicToneFactory {
 public:
  // A new BasicTone_OGL, registered with the accounting, after its init(initParam).
  static BasicTone* getBasicTone(void* initParam);
};
