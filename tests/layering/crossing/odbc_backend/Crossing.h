#pragma once

// Fixture for the layering check: a backend that includes the other one.
#include "sqlite_backend/SqliteHandle.h"
