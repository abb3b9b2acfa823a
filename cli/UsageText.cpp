// The usage text of quillon-cli, apart from the commands themselves: the
// program runs --help without loading what the commands need.
#include "CliCommands.h"
#include "BseUpdateCommand.h"
#include "ActionsCommands.h"
#include "GapsCommand.h"
#include "IdentityCommand.h"
#include "NseUpdateCommand.h"

namespace quillon::cli {

std::string UsageText()
{
    return R"(Usage: quillon-cli COMMAND ARGUMENTS

Commands:
  list FOLDER
      One line per security, tab-separated:
        symbol, name, file name, periodicity, first date, last date, records
      Periodicity is a letter: D daily, W weekly, M monthly, I intraday,
      Q quarterly, Y yearly, ? other. Dates are yyyy-mm-dd, taken from the
      data file; both are empty for a security without records.
  dump FOLDER SYMBOL
      The security's records as CSV with the header
        Date,Open,High,Low,Close,Volume,OpenInterest
      (Date,Time,... with Time hh:mm:ss for intraday securities). Dates are
      yyyy-mm-dd; numbers use a decimal point, in their shortest exact form.
      A field the security does not have is written as 0.
  dump FOLDER
      Every security of the folder, in listing order, as one CSV with the
      header
        Symbol,Date,Open,High,Low,Close,Volume,OpenInterest
      (Symbol,Date,Time,... when a security of the folder has times). A field
      a security does not have (open, open interest, time) is left empty, so
      an empty field and 0 stay apart. A security that cannot be read is left
      out with a message on stderr, and the exit status is 1. Uses up to 4 of
      the cores the process may run on.
  import FOLDER SYMBOL FILE [--name NAME]
      Adds the records of a CSV file to the security, replacing records of
      dates it already holds; creates the security (daily, named NAME or the
      symbol) when the folder has none of that symbol. FILE "-" reads stdin.
      With a header line, the columns are found by name: Date, Open, High,
      Low, Close, optional Volume and OpenInterest; others (Adj Close) are
      ignored. Without one, the columns are Date,Open,High,Low,Close,Volume.
      Dates are yyyy-mm-dd (1900 to 2099), in any order, each at most once.
      A bad line is reported with its line number, a file without records
      is refused, and then nothing is imported: the message ends with
      "Nothing was imported." and the folder is as it was.
  export FOLDER DEST [--merge] [SYMBOL...]
      Writes the securities named (all of the folder when none is) as CSV
      files into the folder DEST, as the convert window does: one file per
      security, named after its symbol ("SYMBOL.csv", with characters a
      file name cannot hold made "_"), with the header
        Date,Open,High,Low,Close,Volume
      or with --merge one file "data.csv" that repeats the header
        Symbol,Date,Open,High,Low,Close,Volume
      before each security's records. Dates and numbers follow the regional
      settings (the short date's order and separator, with four-digit years;
      the decimal separator); Windows-1252 text, CR LF line ends. Stops at
      the first failure; the files completed stay.
  chart FOLDER SYMBOL OUT.png [--style line|bar|candle] [--size 1600x900]
        [--from DATE] [--to DATE] [--all] [--volume] [--log] [--mono]
        [--averages 50,200] [--scale 2]
      Draws the security as the chart window does into the PNG file OUT.png,
      WIDTHxHEIGHT pixels (1600x900): the latest 250 records, the records
      from and to the dates given (yyyy-mm-dd) or --all of them, in the
      style given (line), with a title line (name, symbol, dates shown).
      --volume adds the volume pane, --log the log price scale, --mono black
      and white candles, --averages moving averages of the close, --scale
      draws for a screen of that many pixels a point.
  quotes-update FOLDER [SYMBOL...]
      Brings the securities (all of the folder when none is named) up to
      date from the daily quote service, as Tools, Download, World
      Exchanges does, one line per security: "Upto Date : SYMBOL",
      "Download Complete : SYMBOL", "No Data Available : SYMBOL" or
      "Import Failed : SYMBOL" with the reason. The service is the setting
      QuoteSource ("chart" or "table.csv"). A split the chart answer
      reports, not yet in the folder's adjustment journal, fetches the
      security's whole history again and replaces its stored days, one
      journal entry ("Split 2:1 of SYMBOL on DATE: history fetched again,
      N records replaced (entry E)."). Exit status 0 only when every
      security was brought up to date or was already.
)" + NseUsageText() + BseUsageText() + GapsUsageText() + IdentityUsageText() + ActionsUsageText() + R"(  help, --help
      This text.
  --version
      The program's name and version.
  create FOLDER --from DATE [--listed FILE [--series EQ,BE]] [--] SYMBOL[=NAME]...
      Creates an empty daily security for each symbol (named NAME or the
      symbol), replacing a security of that symbol the folder holds, and
      writes DATE (yyyy-mm-dd) into the folder's values.dat, in the order of
      the regional short date with a four-digit year. Symbols are up to 14
      characters, names up to 45; a bad one creates nothing. "--" ends the
      options: every argument after it is a symbol, also one that begins
      with "-" ("create F --from 2004-01-02 -- -X"). --listed adds every
      equity of the exchange's equity list FILE (EQUITY_L.csv) of the series
      given (EQ unless --series says otherwise), named from the list (cut to
      45 characters), but for the symbols the folder already holds, which
      stay as they are; the list's ISINs go into the instrument map.
  rename FOLDER SYMBOL NEWSYMBOL [--name NAME]
      Gives the security a new symbol, and with --name a new name.
  delete FOLDER SYMBOL
      Deletes the security with all its records.
  trim FOLDER SYMBOL --before DATE | --after DATE
      Deletes the security's records from its first date up to DATE, or
      from DATE to its last date; the record of DATE goes too.

Exit status: 0 done, 1 failed (the message is on stderr), 2 bad usage.
)";
}

std::string NseUsageText()
{
    return R"usage(  nse-update FOLDER [--from DATE] [--to DATE] [--wait] [--add-new] [--log FILE]
      Brings the folder up to date with the NSE daily files (bhavcopy): the
      days after the date in its values.dat up to today that the NSE
      calendar has a session on (and, within the last 60 days, Saturdays
      and Sundays too), one line per day stored, as "yyyy-mm-dd Updated:
      1,949 records, 3 rows passed over (not a number)", and per holiday
      ("yyyy-mm-dd holiday (Holi)", not asked for); values.dat holds the
      last day stored. The last line says what the run came to. The
      folder's securities must exist (Create New Symbols). The addresses are
      the settings NseClassicDayUrl, NseUdiffDayUrl, NseUdiffFrom;
      NseSpacingMs apart. A day that could not be fetched (time-out, a cut
      answer, a refused connection, 429, 5xx) or stored ends the run, naming
      the day, the address and the reason; it is kept in the folder's
      pendingDays.txt and asked for first by the next run.
      Each day stored, the day's corporate-action archive is read too
      (NseActionsArchiveUrl; empty: not), and at the end the splits,
      bonuses and consolidations of the folder's securities are applied
      and journaled as actions-update does, a line each ("Corporate action:
      BONUS 1:1 of TCS, ex 2024-03-14: applied (entry 4, 3,210 records).").
      An archive not fetched is a line, never a failure of the day; the
      next run asks for it again.
      --from/--to (yyyy-mm-dd): asks only for the folder gaps of that span
      (sessions no security holds, as "gaps" reports them) and the days
      after values.dat within it; values.dat never moves back.
      --wait: while today's file is not published, tries again every
      NseWaitMinutes until NseWaitUntil (Asia/Kolkata time).
      --log FILE: appends every line, with the time in India, to FILE.
      One history per instrument: before a day's rows are stored, the
      securities whose symbol the exchange changed by that day are renamed
      (or merged, when the folder holds both symbols), each a line
        2025-10-24 TATAMOTORS renamed TMPV (...): symbol change of 2025-10-24
      and a row goes to its security by ISIN (the folder's instrument map,
      instruments.txt), then symbol, EQ before BE, BZ, SM, ST; the day's
      line names a row taken under another symbol or series.
      --add-new (or the setting NseAddNewListings 1): a row of the series
      of NseNewListingSeries (EQ) that is no security of the folder makes
      a new one, named from the map's equity list ("NEWCO: new listing,
      security made (New Company Limited)").
      Exit status: 0 up to date; 3 today's file not published yet (nothing
      else failed); 4 today is no trading day; 1 a day failed (the reason
      on standard error), or the folder has no values.dat or no securities,
      is being updated by another run, or the archive refused a request
      (403); 2 usage.
  nse-index-update FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]
      Fills an index folder from the NSE daily index closing files
      (NseIndexDayUrl): from the day after its newest record, or from DATE
      (yyyy-mm-dd, 1900 to 2099, not after today) for a folder without
      records, to today, the days asked for as in nse-update; a security
      per index is made on first sight and found again by its name. With
      --to, a folder holding index data has the folder gaps of --from..--to
      filled. Days, --wait, --log and the exit status as in nse-update.
      With the setting DownloadSiteHost set, the folder is taken instead
      from the index archive of that site (SITE/downloads/index.zip), as the
      screen does; an archive with an entry that would land outside the
      folder is not complete (exit status 1).
)usage";
}

std::string BseUsageText()
{
    return R"usage(  bse-update FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE] [--combined]
      Brings the folder up to date with BSE India's daily equity files: the
      days after the date in its values.dat up to today that the BSE
      calendar has a session on, one line per day stored ("yyyy-mm-dd
      Updated: 3 records") and per holiday ("yyyy-mm-dd holiday (Holi)",
      not asked for), then the run's last line ("Completed: 3 days stored,
      1 day without a file. The folder is up to date to 2025-07-18.");
      values.dat holds the last day stored. A row goes to the security its
      ISIN has in the folder's instrument map, else to the one named by its
      ticker (RELIANCE), its scrip code (500325) or its ISIN; a security
      named by the ISIN takes the ticker and the file's name on first sight.
      The securities must exist. Addresses: the settings BseDayUrl, then
      BseOldDayUrls where it has no file; BseSpacingMs apart. A day that
      could not be fetched or stored ends the run, naming the day and the
      reason; it is kept in the folder's bsePendingDays.txt and asked for
      first by the next run. --from/--to, --wait (the settings
      NseWaitMinutes and NseWaitUntil), --log and the exit status as in
      nse-update. --combined marks the folder as one of both exchanges
      (bse-combined.txt): a BSE row is then stored only for a security
      without a record of that day, and the NSE run's rows replace BSE's.
  bse-index-update FOLDER [--from DATE] [--to DATE] [--wait] [--log FILE]
      Fills an index folder from BSE India's daily archive of all indices
      (BseIndexUrl, JSON): from the day after its newest record, or from
      DATE for a folder without records, to today, the BSE sessions only; a
      security per index is made on first sight and found again by its
      name. A row without a closing value is passed over, with the reason
      in the day's line. With --to, a folder holding index data has the
      folder gaps of --from..--to filled. Days, --wait, --log and the exit
      status as in bse-update.
)usage";
}

std::string IdentityUsageText()
{
    return R"(  identity FOLDER [SYMBOL] [--read FILE]... [--least-changes N]
        [--apply [--on DATE]]
      The folder's instrument map (instruments.txt): which symbol each
      instrument (ISIN) had when, the exchange's symbol changes and the
      changes applied to the folder. --read adds a file to it, whichever of
      these it is (found by its header): the equity list EQUITY_L.csv, the
      symbol-change list symbolchange.csv (refused with fewer than N rows,
      500 unless --least-changes says otherwise), the name-change list
      namechange.csv, or a day file with its ISIN column. --apply renames
      each security whose symbol the exchange has changed since its last
      record (up to DATE, yyyy-mm-dd, or today), to the new symbol and the
      name the name-change list gives, one line each
        TATAMOTORS renamed TMPV (Tata Motors Passenger Vehicles Limited): symbol change of 2025-10-24
      and journals it in the map; a security whose new symbol the folder
      holds too is merged with it (as merge does, journaled in merges.txt)
        TMPV merged into TATAMOTORS (1 record, 0 on dates both held), now TMPV: merge 1
      Then, or
      without --read and --apply, the map: listings (symbol, ISIN, first
      day, last day, series, name), changes and the journal, tab-separated;
      with SYMBOL only its instrument's lines (its ISINs, earlier and later
      symbols).
  identity-update FOLDER [--on DATE] [--least-changes N]
      Fetches the exchange's symbol-change list, name-change list and
      equity list (the settings NseSymbolChangeUrl, NseNameChangeUrl,
      NseEquityListUrl) into the map and applies the renames, as
      identity --read ... --apply does. Without the symbol-change list
      (not fetched, or refused as too short) nothing is changed and the
      exit status is 1; a list of the other two that fails is named and
      the rest goes on (exit status 1).
  merge FOLDER OLD NEW [--keep-symbol]
      OLD and NEW are one instrument: NEW's records go into OLD (NEW's win
      on the dates both hold), NEW is deleted, and OLD takes NEW's symbol
      and name (keeps its own with --keep-symbol). Journaled in the
      folder's merges.txt before anything changes; prints
        TMPV merged into TATAMOTORS (3 records, 1 on dates both held), now TMPV: merge 1
      A merge cut short (a kill) is finished by asking for it again. Both
      must be daily securities.
  merge-undo FOLDER ENTRY
      Puts the two securities of merge ENTRY back as they were: the kept
      one's symbol, name and records on the other's dates, and the other
      with every record. Newer merges of the same securities first.
)";
}

std::string ActionsUsageText()
{
    return R"(  adjust FOLDER SYMBOL --ex-date DATE (--ratio TEXT | --factor F)
      Adjusts the security's stored history for a split, bonus or
      consolidation: every record dated before the ex-date (yyyy-mm-dd) gets
      open, high, low and close divided by the factor and volume and open
      interest multiplied by it. --ratio takes the action as the exchange
      writes it ("1:1 bonus", "split 10 to 2", "consolidation 1 to 10",
      "FVSPLT FRM RS 10 TO RS 5", "BONUS 1:1"); --factor the factor (new
      shares per old share: 2 for a 1:1 bonus, 0.1 for 1 to 10). The
      records as they were go to the folder's journal (adjustments.txt)
      first; an action the journal holds as done is refused. Prints the
      entry; "check this adjustment" on stderr when the close before and
      on the ex-date still differ by more than 0.67..1.5.
  adjust-undo FOLDER ENTRY
      Writes back the records the journal entry changed, exactly as they
      were stored, and marks it undone. A later done entry of the same
      security must be undone first.
  actions FOLDER
      The folder's adjustment journal, one entry a line, tab-separated:
        entry, symbol, ex-date, factor, state, records, time, source
      State is done, undone, pending, undoing or taken-back (an adjustment
      a kill cut short, put back as it was).
  jumps FOLDER
      Day-to-day close changes outside 0.67..1.5 that no done journal entry
      explains (likely missed actions), one a line
        TCS	2024-03-13	2024-03-14	100	50	0.5
      (symbol, day before, day, their closes, ratio). Exit status 0 when
      there is none, else 1.
  actions-update FOLDER [--from DATE] [--to DATE]
      Fetches the NSE corporate-action archive (PRddmmyy.zip, the setting
      NseActionsArchiveUrl) of each weekday from --from to --to (today
      when not given; at most 366 days) and applies the splits, bonuses and
      consolidations of the folder's securities (by symbol) in ex-date
      order, each once, journaled as adjust does. One line per action:
        BONUS 1:1 of TCS, ex 2024-03-14: applied (entry 4, 3,210 records).
      Rights, dividends, capital reductions and bonuses of debentures or
      preference shares are listed as not applied, a demerger as one to
      decide by hand. A day without an archive (a holiday) is passed over.
      With the setting NseActionsApiUrl, the site's list for the span is
      read too (its home page first, for the session's cookies). An action
      whose security has no day on or after its ex-date yet is held for a
      later run. Exit status 0 when every archive and list was read and
      every action applied, held or passed over, else 1.
)";
}

std::string GapsUsageText()
{
    return R"(  gaps FOLDER [--from DATE] [--to DATE]
      The NSE cash market's sessions the folder's daily securities hold no
      record of: for each security the sessions between its first stored
      day and its last (or values.dat's date, when later) that other
      securities have, one range a line
        TATAMOTORS: 2023-03-06…2023-03-08 (3 sessions)
      then the folder gaps, sessions no security has ("Folder gap: ..."),
      records of days the calendar has no session for, and a summary.
      --from and --to (yyyy-mm-dd) limit the sessions looked at. The
      calendar is the program's table with the exchange's cached holiday
      lists. Exit status 0 when there is no folder gap, else 1.
)";
}

} // namespace quillon::cli
