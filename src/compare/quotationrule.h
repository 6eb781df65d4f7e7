#pragma once

// Of several quotations of one supplier and item in one period (and department) one counts: the
// grid's cell shows it, the save marks it, the cues compare with it. A decided one over an undecided
// one, then the greater row number (the one entered last). quotationsql::quotationOrder sorts the
// same way in SQL, that one last.
namespace quotationrule {

// Whether the quotation (`decided`, `rno`) counts over the other one.
inline bool countsOver(bool decided, double rno, bool otherDecided, double otherRno) {
    return decided != otherDecided ? decided : rno > otherRno;
}

}  // namespace quotationrule
