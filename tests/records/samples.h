#pragma once

#include <QDate>
#include <QString>

#include "records/covid19.h"

// A date-time value built from the calendar by Qt, independently of the
// record code: days since 1899-12-30 plus the time of day as the fraction.
inline double DateTimeValue(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    const double day = static_cast<double>(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    const double fraction = (((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0;
    return day >= 0 ? day + fraction : day - fraction;
}

// Every text different and full of what needs escaping (accents, quotes,
// slashes, backslashes, controls, a character outside the BMP, DEL); every
// flag true; the number and the date set.
inline TCovid19 FullyFilledRecord() {
    TCovid19 r;
    for (int i = 0; i < TCovid19::FieldCount; ++i) {
        const auto f = static_cast<Covid19Field>(i);
        switch (TCovid19::Info(f).type) {
            case FieldType::Text:
                r.setText(f, QStringLiteral("Convênio nº %1 \"São Paulo\" a/b c\\d\t\n\r\b\f\x01 ação 😀 \x7f fim")
                                 .arg(i));
                break;
            case FieldType::Flag:
                r.setFlag(f, true);
                break;
            default:
                break;
        }
    }
    r.SetId(2147483647);
    r.SetData_alteracao(DateTimeValue(2020, 5, 17, 10, 30, 15, 250));
    return r;
}
