#pragma once
// What the decision tests share: the period their quotations are for, and a master of three
// suppliers, two departments of warehouse 1 and four items.
#include "data/criteriavalue.h"

inline CriteriaFields period() {
    CriteriaFields c;
    c.poDateB = "2024/02/01";
    c.poDateE = "2024/02/29";
    return c;
}

inline const char* const kMaster =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('C01', '丙', '丙公司');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D01', '一課', '1');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D02', '二課', '1');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I01', '螺絲', 'M3', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I02', '螺帽', 'M4', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I03', '墊片', 'M5', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I04', '彈簧', 'S1', 'PCS', '五金')";
