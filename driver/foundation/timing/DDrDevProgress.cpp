#include "DDrDevProgress.h"

DDrDevProgress::DDrDevProgress() : DDrProgress("deviceProgress") {}
