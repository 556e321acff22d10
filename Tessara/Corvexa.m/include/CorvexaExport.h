/// \file
/// Symbol visibility of the library's exported classes and functions.
#pragma once

#if defined(CORVEXA_BUILDING_LIBRARY)
#define CORVEXA_API __attribute__((visibility("default")))
#else
/// Marks a class or function exported by libCorvexa. The library is compiled with hidden visibility,
/// so only what carries this mark is part of its binary interface; in a program it expands to
/// nothing.
#define CORVEXA_API
#endif
