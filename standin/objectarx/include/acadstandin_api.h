// Export/import of the stand-in AutoCAD host's functions and classes.
#pragma once

#ifdef ACADSTANDIN_BUILDING_HOST
#define ACADSTANDIN_API __declspec(dllexport)
#else
#define ACADSTANDIN_API __declspec(dllimport)
#endif
