#pragma once
// Values the data library hands out in bulk: one price record, and the
// summary of one security as the folder listing gives it.
#include <cstdint>
#include <string>

namespace metastock {

// Which fields a security's records hold, as the format's field bitset.
// Date, high, low, close and volume are always there; open, open interest
// and time depend on the security.
enum RecordField : uint8_t {
    kFieldDate = 0x01,
    kFieldHigh = 0x02,
    kFieldLow = 0x04,
    kFieldClose = 0x08,
    kFieldVolume = 0x10,
    kFieldOpen = 0x20,
    kFieldOpenInterest = 0x40,
    kFieldTime = 0x80,
};

// One price record, with the same values the record getters give: dates
// yyyymmdd, time hhmmss (0 for end-of-day records), and 0 for a field the
// security does not have (`fields` tells a missing field from a zero).
struct Record {
    int32_t date = 0;
    int32_t time = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
    double openInterest = 0;
    uint8_t fields = 0;   // RecordField bits of the security

    bool Has(RecordField field) const { return (fields & field) != 0; }
    friend bool operator==(const Record&, const Record&) = default;
};

// One price record as the data file stores it: the same dates and times,
// and each value the float the file holds (0 for a field the security does
// not have). ShortestDecimal (metastock/Decimal.h) of a value is the double
// a Record holds. For callers that write many records as text: half the
// size of a Record, and no conversion to double.
struct StoredRecord {
    int32_t date = 0;
    int32_t time = 0;
    float open = 0;
    float high = 0;
    float low = 0;
    float close = 0;
    float volume = 0;
    float openInterest = 0;
};

// One security of a folder, as the listing getters give it after
// MoveNextSecurity: dates and count come from the data file's header, first
// and last record (0, 0, 0 when the security has no records or its data file
// is missing or damaged).
struct SecuritySummary {
    std::string symbol;
    std::string name;
    std::string fileName;      // "F12.DAT", "F256.MWD"
    int32_t periodicity = 0;   // as GetPeriodicity
    int32_t firstDate = 0;
    int32_t lastDate = 0;
    int32_t recordCount = 0;
    uint8_t fields = 0;        // RecordField bits; 0 for an unknown record layout

    bool Has(RecordField field) const { return (fields & field) != 0; }
    friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

} // namespace metastock
