#pragma once
// Numbers as text live in common/Numbers.h; this name stays for code that
// still includes it.
#include "common/Numbers.h"
