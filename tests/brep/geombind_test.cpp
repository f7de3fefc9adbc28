#include "brep/geombind.h"
