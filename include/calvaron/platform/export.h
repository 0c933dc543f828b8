/// @file
/// Symbol visibility for the Calvaron Framework library.
///
/// The library is built with hidden visibility; every public class and function carries
/// `CALVARON_API` so that the client program and plug-in modules link against one copy
/// of each symbol (and share one type catalogue).
#pragma once

#if defined(CALVARON_STATIC)
#define CALVARON_API
#elif defined(_WIN32)
#if defined(CALVARON_BUILDING_LIBRARY)
#define CALVARON_API __declspec(dllexport)
#else
#define CALVARON_API __declspec(dllimport)
#endif
#else
#define CALVARON_API __attribute__((visibility("default")))
#endif
