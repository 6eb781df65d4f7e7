/*
 * Print handlers A to F of the window; every body is empty.
 */
#include "compare/fmspcq31.h"

void fmSPCQ31::cmdPrintA_Click() {}
void fmSPCQ31::cmdPrintB_Click() {}
void fmSPCQ31::cmdPrintC_Click() {}
void fmSPCQ31::cmdPrintD_Click() {}
void fmSPCQ31::cmdPrintE_Click() {}
void fmSPCQ31::cmdPrintF_Click() {}
