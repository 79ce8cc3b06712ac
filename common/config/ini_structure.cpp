/*
 * Defines the two records, which start zeroed as globals.
 */
#include "common/config/ini_structure.h"

INI_STRUCTURE INI;
INI_STRUCTURE INICopy;
