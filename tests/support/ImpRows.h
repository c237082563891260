#pragma once
// One ImpTable row for a test, stored through the table's own path: the
// columns a test leaves alone keep their defaults.
#include <string>

#include "tables/Period.h"
#include "tables/Table.h"

namespace quarlex::test {

struct ImpRowValues {
    std::string snils;
    std::string lname, fname, mname;
    int god = 2011, kvartal = 1;
    std::string category = "ОСН";
    Money strNach, strUpl, strDolg, nakNach, nakUpl, nakDolg;
};

inline void addImpRow(Table& imp, const ImpRowValues& r) {
    imp.Insert();
    imp.setField("SNILS", r.snils);
    imp.setField("FName", r.fname);
    imp.setField("MName", r.mname);
    imp.setField("LName", r.lname);
    imp.setField("God", r.god);
    imp.setField("Kvartal", r.kvartal);
    imp.setField("Period", periodKey(r.god, r.kvartal));
    imp.setField("Category", r.category);
    imp.setField("StrNach", r.strNach);
    imp.setField("StrUpl", r.strUpl);
    imp.setField("StrDolg", r.strDolg);
    imp.setField("NakNach", r.nakNach);
    imp.setField("NakUpl", r.nakUpl);
    imp.setField("NakDolg", r.nakDolg);
    imp.Post();
}

} // namespace quarlex::test
