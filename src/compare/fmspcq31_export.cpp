#include "compare/fmspcq31.h"

void fmSPCQ31::cmdExportByStock_Click() {}
