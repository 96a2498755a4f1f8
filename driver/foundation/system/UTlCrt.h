#pragma once

#include <cstdarg>
#include <cstdint>

// Wrappers of C run-time calls with explicit buffer sizes. Every text written
// into a caller's buffer stays within its size and is terminated; numbers
// scanned into 32-bit results are clipped to the 32-bit range, as the 32-bit
// C library clips them.
class UTlCrt
{
public:
    static int sscanf_s32(const char* text, int32_t* value);
    static int sscanf_s32(const char* text, const char* format, int32_t* value);
    static int sscanf_s32_x(const char* text, int32_t* value);
    static int sscanf_f32(const char* text, float* value);
    static int sscanf_f64(const char* text, double* value);
    static int sscanf_str(const char* text, char* word, unsigned size);
    static int sscanf_char_char(const char* text, char* first, char* second);
    static int sscanf_str2_s32(const char* text, char* word, unsigned size, int32_t* value);
    static int sscanf_str2_s32_srt20_str1(const char* text, char* word, unsigned wordSize, int32_t* value,
                                          char* name, unsigned nameSize, char* letter, unsigned letterSize);
    static int sscanf_s32_14times(const char* text, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                                  int32_t* v5, int32_t* v6, int32_t* v7, int32_t* v8, int32_t* v9,
                                  int32_t* v10, int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14);

    static int snprintf(char* buffer, unsigned size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int vsnprintf(char* buffer, unsigned size, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));

    static char* strncpy(char* destination, const char* source, unsigned size);
    static char* strtok(char* text, const char* separators, char** context);
    static int strerror(char* buffer, unsigned size, int error);
    static int getenv(char* buffer, unsigned size, const char* name);
    static int ctime(char* buffer, unsigned size, const int32_t* time);
    static char* strtime(char* buffer, unsigned size);
};
