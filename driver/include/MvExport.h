/* The one export macro of the system's shared libraries: everything else is
 * hidden by the build, so only what carries this macro is exported. */
#pragma once

#if defined(__GNUC__)
#define MV_EXPORT __attribute__((visibility("default")))
#else
#define MV_EXPORT
#endif

#ifdef __cplusplus
#define MV_EXTERN_C extern "C"
#define MV_BEGIN_C_DECLS extern "C" {
#define MV_END_C_DECLS }
#else
#define MV_EXTERN_C
#define MV_BEGIN_C_DECLS
#define MV_END_C_DECLS
#endif
