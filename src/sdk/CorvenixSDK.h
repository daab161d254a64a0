#ifndef CORVENIXSDK_H
#define CORVENIXSDK_H

/* The one function of the camera platform's SDK that the program calls. This
 * library is a stand-in with the same C interface, so the vendor's library can
 * be dropped in beside the program instead without rebuilding it. */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define CORVENIX_SDK_API __declspec(dllexport)
#else
#define CORVENIX_SDK_API __attribute__((visibility("default")))
#endif

/* Writes the anonymous access id into accessIdOut and the signing key into
 * keyOut, each a NUL-terminated text of at most 1023 characters (both buffers
 * must hold 1024 bytes). Returns 0, or -1 when an argument is null; then
 * nothing is written. */
CORVENIX_SDK_API int cx_gen_sdk_anonymous_secure_key(const char* appIdAndVersion, char* accessIdOut, char* keyOut);

#ifdef __cplusplus
}
#endif

#endif /* CORVENIXSDK_H */
