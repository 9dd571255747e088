// Everything the add-in uses of the stand-in AutoCAD host.
#pragma once
#include "acrx.h"
#include "aced.h"
#include "acdb.h"
#include "acapdoc.h"
#include "acappinfo.h"
#include "acxref.h"
#include "adappframe.h"
