#!/usr/bin/env python3
"""Writes the sample SZV-6 folder of one employer, in Windows-1251: six
quarters (2010 q3 to 2011 q4) on form SZV-6-1 and the four quarters of 2013 on
form SZV-6-4 (the 2012 reports are not in the folder), initial packs and
corrective packs, one of them with a cancelling record.

Run from anywhere: python3 samples/szv6/make_samples.py [OUTPUT_DIR]
(default: the folder of this script).
"""
import os
import sys

REG_NUMBER = "087-101-000001"
EMPLOYER = 'ООО "Северная верфь"'
INN, KPP = "2901123456", "290101001"

QUARTERS = [(2010, 3), (2010, 4), (2011, 1), (2011, 2), (2011, 3), (2011, 4),
            (2013, 1), (2013, 2), (2013, 3), (2013, 4)]
# From 2013 the employer reports on form SZV-6-4: another record element and
# covering list, the contract type and the sums of payments per month.
RECORD_TAG = "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ"
RECORD_TAG_4 = "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ"
COVERING_LIST_4 = "ВХОДЯЩАЯ_ОПИСЬ_ПО_СУММАМ_ВЫПЛАТ_И_ПО_СТРАХОВЫМ_ВЗНОСАМ"


def form4(year):
    return year >= 2013

QUARTER_DATES = {
    1: ("01.01", "31.03"), 2: ("01.04", "30.06"), 3: ("01.07", "30.09"), 4: ("01.10", "31.12")}


def snils(body):
    """Body "112-233-445" with its check number appended: "112-233-445 95"."""
    digits = [int(c) for c in body if c.isdigit()]
    total = sum(d * (9 - i) for i, d in enumerate(digits))
    if total > 101:
        total %= 101
    check = 0 if total in (100, 101) else total
    return "%s %02d" % (body, check)


# Per person: SNILS, and per quarter the name, category and the four amounts
# (insurance accrued, insurance paid, funded accrued, funded paid).
def person(body, name, rows):
    return {"snils": snils(body), "name": name, "rows": rows}


def full(cat, str_nach, nak_nach, name=None):
    return (cat, str_nach, str_nach, nak_nach, nak_nach, name)


IVANOV = ("Иванов", "Сергей", "Петрович")
PETROVA = ("Петрова", "Анна", "Викторовна")
BELOVA = ("Белова", "Анна", "Викторовна")  # the same person after her marriage
SMIRNOV = ("Смирнов", "Алексей", "Николаевич")
KUZNETSOVA = ("Кузнецова", "Ольга", "Игоревна")
SOKOLOV = ("Соколов", "Дмитрий", "Андреевич")
POPOVA = ("Попова", "Елена", "Сергеевна")

PERSONS = [
    person("112-233-445", IVANOV, {
        (2010, 3): full("НР", "9000.00", "3000.00"),
        (2010, 4): ("НР", "9000.00", "6000.00", "3000.00", "3000.00", None),
        (2011, 1): full("НР", "9000.00", "3000.00"),
        (2011, 2): full("НР", "9000.00", "3000.00"),
        (2011, 3): full("НР", "9000.00", "3000.00"),
        (2011, 4): ("НР", "9000.00", "4500.00", "3000.00", "1500.00", None),
        (2013, 1): full("НР", "9000.00", "3000.00"),
        (2013, 2): full("НР", "9000.00", "3000.00"),
        (2013, 3): full("НР", "9000.00", "3000.00"),
        (2013, 4): full("НР", "9000.00", "3000.00"),
    }),
    person("123-456-789", PETROVA, {
        (2011, 1): full("НР", "6400.00", "2400.00"),
        (2011, 2): ("НР", "6400.00", "3200.00", "2400.00", "1200.00", None),
        (2011, 3): full("НР", "6400.00", "2400.00", BELOVA),
        (2011, 4): full("НР", "6400.00", "2400.00", BELOVA),
        (2013, 1): full("НР", "6400.00", "2400.00", BELOVA),
        (2013, 2): ("НР", "6400.00", "3200.00", "2400.00", "1200.00", BELOVA),
        (2013, 3): full("НР", "6400.00", "2400.00", BELOVA),
        (2013, 4): full("НР", "6400.00", "2400.00", BELOVA),
    }),
    person("134-578-901", SMIRNOV, {
        (2010, 3): full("НР", "12000.00", "4500.00"),
        (2010, 4): full("НР", "12000.00", "4500.00"),
        (2011, 1): full("НР", "12000.00", "4500.00"),
        (2011, 2): full("ПНЭД", "10800.00", "4050.00"),
        (2011, 3): ("ПНЭД", "10800.00", "9000.00", "4050.00", "3000.00", None),
        (2011, 4): full("ПНЭД", "10800.00", "4050.00"),
        (2013, 1): full("ПНЭД", "10800.00", "4050.00"),
        (2013, 2): full("ПНЭД", "10800.00", "4050.00"),
        (2013, 3): full("ПНЭД", "10800.00", "4050.00"),
        (2013, 4): full("ПНЭД", "10800.00", "4050.00"),
    }),
    person("145-690-123", KUZNETSOVA, {
        (2010, 3): full("ПНЭД", "4800.00", "1800.00"),
        (2010, 4): full("ПНЭД", "4800.00", "1800.00"),
        (2011, 1): full("ПНЭД", "4800.00", "1800.00"),
        (2011, 2): ("ПНЭД", "4800.00", "6000.00", "1800.00", "2400.00", None),
        (2011, 3): full("ПНЭД", "4800.00", "1800.00"),
        (2011, 4): ("ПНЭД", "4800.00", "5400.00", "1800.00", "1800.00", None),
        (2013, 1): full("ПНЭД", "4800.00", "1800.00"),
        (2013, 2): full("ПНЭД", "4800.00", "1800.00"),
        (2013, 3): full("ПНЭД", "4800.00", "1800.00"),
        (2013, 4): ("ПНЭД", "4800.00", "3600.00", "1800.00", "1200.00", None),
    }),
    person("156-702-345", SOKOLOV, {
        (2010, 3): ("НР", "8000.00", "0.00", "3000.00", "0.00", None),
        (2010, 4): ("НР", "8000.00", "16000.00", "3000.00", "6000.00", None),
        (2011, 1): full("НР", "8000.00", "3000.00"),
        (2011, 2): full("НР", "8000.00", "3000.00"),
        # Reported by mistake, unpaid, long after he left: withdrawn by a
        # cancelling record in the corrective pack of 2013 q3.
        (2013, 2): ("НР", "8000.00", "0.00", "3000.00", "0.00", None),
    }),
    person("167-813-567", POPOVA, {
        (2010, 3): full("НР", "7000.00", "2600.00"),
        (2010, 4): full("НР", "7000.00", "2600.00"),
        (2011, 1): full("НР", "7000.00", "2600.00"),
        (2011, 2): full("НР", "7000.00", "2600.00"),
        (2011, 3): full("НР", "7000.00", "2600.00"),
        (2011, 4): ("НР", "7000.00", "3500.00", "2600.00", "1300.00", None),
        (2013, 1): ("НР", "7000.00", "10500.00", "2600.00", "3900.00", None),
        (2013, 2): full("НР", "7000.00", "2600.00"),
        (2013, 3): full("НР", "7000.00", "2600.00"),
        (2013, 4): full("НР", "7000.00", "2600.00"),
    }),
]

# Corrective packs: submitted with the report of `filed`, each record names
# the person, the corrected quarter and the amounts that replace the earlier ones.
CORRECTIONS = [
    {"filed": (2011, 1), "records": [
        (0, (2010, 4), ("НР", "9000.00", "9000.00", "3000.00", "3000.00", None))]},
    {"filed": (2011, 4), "records": [
        (2, (2011, 3), ("ПНЭД", "10800.00", "10800.00", "4050.00", "4050.00", None))]},
    # On form SZV-6-4: Белова's 2013 q2 paid in full after all, and Соколов's
    # 2013 q2 record withdrawn (None: a cancelling record, without amounts).
    {"filed": (2013, 3), "records": [
        (1, (2013, 2), ("НР", "6400.00", "6400.00", "2400.00", "2400.00", None)),
        (4, (2013, 2), ("НР", None, None, None, None, None))]},
]


def corrected_persons():
    """Per person the quarters as the fund books them: each corrective record
    replaces the amounts of the quarter it corrects (the name stays), each
    cancelling record removes the quarter."""
    persons = [dict(p, rows=dict(p["rows"])) for p in PERSONS]
    for pack in CORRECTIONS:
        for index, quarter, row in pack["records"]:
            rows = persons[index]["rows"]
            if row[1] is None:
                del rows[quarter]
            else:
                rows[quarter] = row[:5] + (rows[quarter][5],)
    return persons


def fill_date(year, quarter):
    # The report is filled in the middle of the month after the quarter.
    month = quarter * 3 + 1
    if month > 12:
        return "14.01.%d" % (year + 1)
    return "14.%02d.%d" % (month, year)


def cents(value):
    return "%d.%02d" % divmod(value, 100)


def payments(str_nach, nak_nach):
    """The sums of payments of SZV-6-4 for one quarter: a line per month of
    the quarter and the total, the contributions being 22% of the payments."""
    total = round((float(str_nach) + float(nak_nach)) / 0.22 * 100)
    months = [total // 3, total // 3, total - 2 * (total // 3)]
    lines = []
    for line_type, month, value in [("МЕСЦ", m + 1, v) for m, v in enumerate(months)] + [
            ("ИТОГ", None, total)]:
        lines += ["<СуммаВыплатИвознагражденийВпользуЗЛ>",
                  "<ТипСтроки>%s</ТипСтроки>" % line_type]
        if month:
            lines.append("<Месяц>%d</Месяц>" % month)
        lines += [
            "<СуммаВыплатВсего>%s</СуммаВыплатВсего>" % cents(value),
            "<СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>%s"
            "</СуммаВыплатНачисленыСтраховыеВзносыНеПревышающиеПредельную>" % cents(value),
            "<СуммаВыплатНачисленыСтраховыеВзносыПревышающиеПредельную>0.00"
            "</СуммаВыплатНачисленыСтраховыеВзносыПревышающиеПредельную>",
            "</СуммаВыплатИвознагражденийВпользуЗЛ>",
        ]
    return lines


def record(number, kind, p, year, quarter, row, corrected=None):
    cat, str_nach, str_upl, nak_nach, nak_upl, name = row
    last, first, middle = name or p["name"]
    start, end = QUARTER_DATES[quarter]
    tag = RECORD_TAG_4 if form4(year) else RECORD_TAG
    lines = [
        "<%s>" % tag,
        "<НомерВпачке>%d</НомерВпачке>" % number,
        "<ТипСведений>%s</ТипСведений>" % kind,
        "<СтраховойНомер>%s</СтраховойНомер>" % p["snils"],
        "<ФИО>",
        "<Фамилия>%s</Фамилия>" % last,
        "<Имя>%s</Имя>" % first,
        "<Отчество>%s</Отчество>" % middle,
        "</ФИО>",
        "<КодКатегории>%s</КодКатегории>" % cat,
        "<ОтчетныйПериод>",
        "<Квартал>%d</Квартал>" % quarter,
        "<Год>%d</Год>" % year,
        "<НазваниеОтчетногоПериода>%s</НазваниеОтчетногоПериода>" % (
            ["", "I квартал", "полугодие", "9 месяцев", "год"][quarter]),
        "</ОтчетныйПериод>",
    ]
    if corrected:
        cy, cq = corrected
        lines += [
            "<КорректируемыйОтчетныйПериод>",
            "<Квартал>%d</Квартал>" % cq,
            "<Год>%d</Год>" % cy,
            "</КорректируемыйОтчетныйПериод>",
        ]
        start, end = QUARTER_DATES[cq]
        year_of_work = cy
    else:
        year_of_work = year
    if str_nach is not None:  # a cancelling record carries no amounts
        if form4(year):
            lines.append("<ТипДоговора>ТРУДОВОЙ</ТипДоговора>")
            lines += payments(str_nach, nak_nach)
        lines += [
            "<СуммаВзносовНаСтраховую>",
            "<Начислено>%s</Начислено>" % str_nach,
            "<Уплачено>%s</Уплачено>" % str_upl,
            "</СуммаВзносовНаСтраховую>",
            "<СуммаВзносовНаНакопительную>",
            "<Начислено>%s</Начислено>" % nak_nach,
            "<Уплачено>%s</Уплачено>" % nak_upl,
            "</СуммаВзносовНаНакопительную>",
            "<СтажевыйПериод>",
            "<НомерСтроки>1</НомерСтроки>",
            "<ДатаНачалаПериода>%s.%d</ДатаНачалаПериода>" % (start, year_of_work),
            "<ДатаКонцаПериода>%s.%d</ДатаКонцаПериода>" % (end, year_of_work),
            "</СтажевыйПериод>",
        ]
    lines += [
        "<ДатаЗаполнения>%s</ДатаЗаполнения>" % fill_date(year, quarter),
        "</%s>" % tag,
    ]
    return lines


def file_name(year, pack):
    return "PFR-700-Y-%d-ORG-%s-DCK-%05d-DPT-000000-DCK-00000.XML" % (year, REG_NUMBER, pack)


def pack_file(name, year, quarter, pack, kind, records):
    employer = EMPLOYER.replace('"', "&quot;")
    covering_list = COVERING_LIST_4 if form4(year) else "ВХОДЯЩАЯ_ОПИСЬ"
    lines = [
        '<?xml version="1.0" encoding="windows-1251"?>',
        "<ФайлПФР>",
        "<ИмяФайла>%s</ИмяФайла>" % name,
        "<ЗаголовокФайла>",
        "<ВерсияФормата>07.00</ВерсияФормата>",
        "<ТипФайла>ВНЕШНИЙ</ТипФайла>",
        "<ПрограммаПодготовкиДанных>",
        "<НазваниеПрограммы>БУХГАЛТЕРИЯ ПРЕДПРИЯТИЯ</НазваниеПрограммы>",
        "<Версия>1.6</Версия>",
        "</ПрограммаПодготовкиДанных>",
        "<ИсточникДанных>СТРАХОВАТЕЛЬ</ИсточникДанных>",
        "</ЗаголовокФайла>",
        "<ПачкаВходящихДокументов Окружение=\"В составе файла\" Стадия=\"До обработки\">",
        "<%s>" % covering_list,
        "<НомерВпачке>1</НомерВпачке>",
        "<ТипВходящейОписи>ОПИСЬ ПАЧКИ</ТипВходящейОписи>",
        "<СоставительПачки>",
        "<НалоговыйНомер>",
        "<ИНН>%s</ИНН>" % INN,
        "<КПП>%s</КПП>" % KPP,
        "</НалоговыйНомер>",
        "<Наименование>%s</Наименование>" % employer,
        "<РегистрационныйНомер>%s</РегистрационныйНомер>" % REG_NUMBER,
        "</СоставительПачки>",
        "<НомерПачки>",
        "<Основной>%05d</Основной>" % pack,
        "</НомерПачки>",
        "<СоставДокументов>",
        "<Количество>1</Количество>",
        "<НаличиеДокументов>",
        "<ТипДокумента>%s</ТипДокумента>" % (RECORD_TAG_4 if form4(year) else RECORD_TAG),
        "<Количество>%d</Количество>" % len(records),
        "</НаличиеДокументов>",
        "</СоставДокументов>",
        "<ДатаСоставления>%s</ДатаСоставления>" % fill_date(year, quarter),
        "</%s>" % covering_list,
    ]
    for rec in records:
        lines += rec
    lines += ["</ПачкаВходящихДокументов>", "</ФайлПФР>", ""]
    indented, depth = [], 0
    for line in lines:
        if line.startswith("</"):
            depth -= 1
        indented.append("  " * max(depth, 0) + line if line else line)
        if line.startswith("<") and not line.startswith(("</", "<?")) and "</" not in line:
            depth += 1
    return "\r\n".join(indented).encode("cp1251")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    pack = 0
    corrections = {c["filed"]: c for c in CORRECTIONS}
    for year, quarter in QUARTERS:
        pack += 1
        records = []
        for p in PERSONS:
            row = p["rows"].get((year, quarter))
            if row:
                records.append(record(len(records) + 2, "ИСХОДНАЯ", p, year, quarter, row))
        name = file_name(year, pack)
        with open(os.path.join(out, name), "wb") as f:
            f.write(pack_file(name, year, quarter, pack, "ИСХОДНАЯ", records))
        if (year, quarter) in corrections:
            pack += 1
            records = []
            for index, corrected, row in corrections[(year, quarter)]["records"]:
                kind = "ОТМЕНЯЮЩАЯ" if row[1] is None else "КОРРЕКТИРУЮЩАЯ"
                records.append(record(len(records) + 2, kind, PERSONS[index], year, quarter, row,
                                      corrected))
            name = file_name(year, pack)
            with open(os.path.join(out, name), "wb") as f:
                f.write(pack_file(name, year, quarter, pack, "КОРРЕКТИРУЮЩАЯ", records))


if __name__ == "__main__":
    main()
