/*
 * Defines the program-wide configuration INI and its second instance, INICopy.
 */
#include "common/ini_structure.h"

INI_STRUCTURE INI;
INI_STRUCTURE INICopy;
