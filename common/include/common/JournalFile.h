#pragma once
// What the folders' journals (adjustments.txt, merges.txt) share in their
// files: the line that holds one record, and the append that a kill cannot
// garble.
//
// A record line is "KEY DATE TIME O H L C V OI\n", the values written as the
// floats the data files store: the shortest decimal that reads back as the
// stored value, as the reader gives it. parseRecordFields reads the part
// after "KEY ".
//
// appendJournal adds the pieces, in order, to the end of the file (made when
// missing) and returns once they are on the disk (fsync). A last line that a
// kill cut short is closed off first, so the new text starts on a line of
// its own and the cut line reads as one. A failure names the journal and the
// reason: Cannot write the merge journal "/data/merges.txt": No space left on
// device.
#include "common/Outcome.h"

#include <metastock/Record.h>

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillon {

// Appends the line of r, under key, to out.
void appendRecordLine(std::string& out, std::string_view key, const metastock::Record& r);

// Reads "DATE TIME O H L C V OI" (all of [p, end)) into r; false when the
// text is not that.
bool parseRecordFields(const char* p, const char* end, metastock::Record& r);

// journalName names the file in a failure ("merge journal").
Outcome<void> appendJournal(const QString& path, const QString& journalName,
                            std::initializer_list<std::string_view> pieces);

} // namespace quillon
