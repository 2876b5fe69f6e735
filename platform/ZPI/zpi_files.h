/* Shared by the data library services' sources of ZPI. */
#ifndef ZPI_FILES_H
#define ZPI_FILES_H

#include <windows.h>

#include "errrec.h"
#include "zpi.h"

#endif
