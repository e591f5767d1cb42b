// The configuration file "vaskor.ini" in the working directory.
#pragma once

// 1 and the value (at most 255 bytes, NUL-terminated) in out[256] when the key
// is found in the Engine section; 0 otherwise, out unchanged.
int readConfigValue(const char* key, char* out);

// Like readConfigValue, converting the value with decimal strtol semantics.
int readConfigInt(const char* key, int* out);
