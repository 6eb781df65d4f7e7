/*
 * Grid handlers of the window whose bodies are empty; tabPage_Switch always returns false.
 */
#include "compare/fmspcq31.h"

void fmSPCQ31::setupGrid() {}
void fmSPCQ31::initWorkingTables() {}
bool fmSPCQ31::tabPage_Switch(int, int) {
    return false;
}
void fmSPCQ31::chkDispSupp_Click() {}
void fmSPCQ31::cmdAutoSelect_Click() {}
void fmSPCQ31::cmdClear_Click() {}
void fmSPCQ31::cmdSave_Click() {}
