#include "IC_Signal.h"
