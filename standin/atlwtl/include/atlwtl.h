// The class library subset in one include.
#pragma once
#include "atlbase.h"
#include "atlstr.h"
#include "atlwin.h"
