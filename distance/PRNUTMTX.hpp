// Appends one matrix block (title and lower triangle) to an open stream.
#pragma once

#include <cstdio>

#include "records/RECORDS.hpp"

int prnutmtx(const char* title, std::FILE* fileout, const Utmtx* matrix);
