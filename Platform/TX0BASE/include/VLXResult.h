/// \file
/// Result codes and the one-byte boolean shared by every Corvexa library.
///
/// A result code is a 32-bit signed value carried in a `long`. On LP64 systems a `long` is 64 bits
/// wide, so a failure code written as a bare hexadecimal literal (0x80004005) would be a positive
/// number there. Every failure code below is therefore the 32-bit value sign-extended into `long`:
/// test results with VLX_SUCCEEDED / VLX_FAILED, never against a bare literal.
#ifndef VLXResult_h
#define VLXResult_h

/// A boolean in one byte: 0 is false, any other value true (the libraries answer 0 or 1).
typedef unsigned char VLXBoolean;

/// Success.
#define VLX_S_OK 0L
/// A failure; the thread's last error says what it was.
#define VLX_E_FAIL ((long)(int)0x80004005)
/// An argument was refused (a wrong Java class, a negative count, malformed UTF-8, ...).
#define VLX_E_INVALIDARG ((long)(int)0x80070057)
/// No memory could be obtained.
#define VLX_E_OUTOFMEMORY ((long)(int)0x8007000E)
/// The operation is not implemented.
#define VLX_E_NOTIMPL ((long)(int)0x80004001)
/// The object does not answer the interface asked for.
#define VLX_E_NOINTERFACE ((long)(int)0x80004002)

/// True when result code `rc` is a success (0 or more).
#define VLX_SUCCEEDED(rc) ((long)(rc) >= 0)
/// True when result code `rc` is a failure (negative).
#define VLX_FAILED(rc) ((long)(rc) < 0)

#endif
