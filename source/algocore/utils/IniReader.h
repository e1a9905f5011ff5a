// Readers of one key of the 3D LUT tuning INI ("VedArir_Master.ini"). Each call opens the file
// (through the device-path mapping), scans it from the start and closes it; nothing is cached.
//
// The format as read here: lines end at a line feed (a carriage return stays in the line) and
// hold at most 1023 characters; a section starts at a line beginning with "[name]" and runs to
// the end of the file; a key matches as a substring of a line that holds "=" and does not begin
// with "#"; within the section a line without "=" ends the search. Values are the text after
// the first "=", untrimmed. Lists are tokens each ended by "/".
//
// Lines, values and lists that do not fit are refused with a log line, never cut or overrun:
// a line over 1023 characters, a value longer than the buffer it is read into, a list token
// over 127 characters, or more tokens than the list's capacity.
#pragma once

#include <stddef.h>

// Most characters of a line, and so of a value (1023 + NUL).
constexpr size_t kIniLineSize = 1024;
// Most tokens a list value can hold (a value of 1023 characters cannot end more).
constexpr int kIniMaxListTokens = static_cast<int>(kIniLineSize) - 1;

// Copies the value with its NUL into value, which must hold kIniLineSize bytes. 0 when found,
// -1 otherwise (null argument, file that cannot be opened, key not found, line too long).
int readIniKeyStr(char* section, char* key, char* path, char* value);
// atoi / atof of the value; a key that is not found (or a value that is refused) reads as 0.
// Return 0 (-1 only for a null argument).
int readIniKeyInt(char* section, char* key, char* path, int* out);
int readIniKeyFloat(char* section, char* key, char* path, float* out);
// The "/"-ended tokens of the value into values, *count = their number; characters after the
// last "/" are ignored. A key that is not found, or a refused list, gives *count = 0 and leaves
// values untouched. values must hold kIniMaxListTokens elements; callers that know a smaller
// array use the forms with a capacity below. Return 0 (-1 only for a null argument).
int readIniKeyIntArr(char* section, char* key, char* path, int* values, int* count);
int readIniKeyFloatArr(char* section, char* key, char* path, float* values, int* count);

// Bounded forms: valueSize bytes of value; at most capacity list elements. -1 when the key is
// not found or the value or list is refused (then value is "" and *count 0, values untouched).
int readIniKeyStrBounded(const char* section, const char* key, const char* path, char* value,
                         size_t valueSize);
int readIniKeyIntArrBounded(const char* section, const char* key, const char* path, int* values,
                            int capacity, int* count);
int readIniKeyFloatArrBounded(const char* section, const char* key, const char* path, float* values,
                              int capacity, int* count);
