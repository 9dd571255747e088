// Export/import of the stand-in AutoCAD host's functions and classes, and the
// host release whose interface these headers declare.
#pragma once

#ifdef ACADSTANDIN_BUILDING_HOST
#define ACADSTANDIN_API __declspec(dllexport)
#else
#define ACADSTANDIN_API __declspec(dllimport)
#endif

// The host release (the number in the host library's name, acdb17 .. acdb22).
// The build sets it for each host library and for everything linked against
// that library; without it the headers declare the newest release.
#ifndef ACADSTANDIN_RELEASE
#define ACADSTANDIN_RELEASE 22
#endif
#if ACADSTANDIN_RELEASE < 17 || ACADSTANDIN_RELEASE > 22
#error "ACADSTANDIN_RELEASE must be a host release from 17 to 22"
#endif
