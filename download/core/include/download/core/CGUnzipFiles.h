#pragma once
// Extracts every entry of a ZIP archive into a folder (libzip underneath).
//
//   CGUnzipFiles unzip;                       // the defaults: overwrite without
//   int code = unzip.Unzip(archive, folder);  // asking, sub-folders recreated
//   if (code != CGUnzipFiles::UnzipOk) show(unzip.GetLastMessage());
//
// The options are properties with a getter and a setter each; Boolean ones
// are kept as 1 and 0. An argument given to Unzip stays in its property, an
// empty one leaves the property as it was (so a second call without a folder
// extracts into the folder of the first).
//
// What the options do here:
//   ExtractOnlyNewer   only files the folder has, and only when the entry is newer
//   ExtractNewer       files the folder lacks, and those the entry is newer than
//   SpaceToUnderScore  blanks in entry names become "_"
//   PromptOverwrite    an existing file is written only after "Overwrite ...?"
//                      is answered Yes (No skips it, Cancel ends the run)
//   OverWriteFiles     without the question: existing files are replaced (1)
//                      or kept (0)
//   MessageLevel       0 quiet; 1 and up: a line per entry in the message
//   WriteToStdOut      entries go into the message text instead of files
//   TestZip            every entry is read and checked; nothing is written
//   ExtractList        not 0: nothing is written; the listing is built
//   DisplayComment     the archive's comment goes into the message
//   HonorDirectories   the entries' folders are recreated (1) or dropped (0)
//   ConvertCRtoCRLF    a line feed not preceded by a carriage return gets one
//   Verbose            the listing goes into the message as well
//   CaseSensitive, Privilege  kept and passed on; nothing here depends on them
//                      (no name lists, no access lists)
//
// Never written (download/ArchivePaths.h has the rules): an entry whose path
// is absolute (or has a drive), climbs out with "..", or lies under a link
// leading out of the folder; a link entry that does not lead to a file
// already inside the folder (resolved with the links there, those made so
// far included); an entry that expands beyond 64 MB (kMaxZipEntryBytes, the
// message names the limit). Its name goes into the message, the other
// entries are still extracted, and the result is UnzipEntryRefused.
//
// The archive is read through ZipReader (download/ZipReader.h); this class
// adds the options, the questions and the message.
//
// The message text, the listing and PasswordSkipped are one set for the whole
// program, reset when an extraction starts (two extractions never overlap:
// everything runs on the user-interface thread). The overwrite and password
// questions go through the prompt seam (common/Prompts.h).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace quillon {

// An option outside its range (the three integer options take 16-bit values).
class UnzipError : public std::runtime_error {
public:
    UnzipError(const std::string& what, std::string source)
        : std::runtime_error(what), source_(std::move(source)) {}
    const std::string& source() const { return source_; }

private:
    std::string source_;
};

class CGUnzipFiles {
public:
    // The results of Unzip. Where several kinds of trouble meet in one run,
    // the first met is reported; the message names every entry concerned.
    enum Result : int32_t {
        UnzipOk = 0,
        UnzipArchiveMissing = 1,  // no archive name, or the archive cannot be opened or read
        UnzipArchiveDamaged = 2,  // not a ZIP archive, or an entry fails its check
        UnzipPasswordError = 3,   // an encrypted entry without the right password
        UnzipWriteError = 4,      // an entry, or its folder, could not be written
        UnzipEntryRefused = 5,    // an entry would land outside the folder
        UnzipCancelled = 6,       // Cancel answered to the overwrite question
    };

    CGUnzipFiles();

    bool GetExtractNewer() const { return extractNewer_ == 1; }
    void SetExtractNewer(bool bExtractNewer) { extractNewer_ = bExtractNewer ? 1 : 0; }
    bool GetSpaceToUnderScore() const { return spaceToUnderScore_ == 1; }
    void SetSpaceToUnderScore(bool bConvert) { spaceToUnderScore_ = bConvert ? 1 : 0; }
    bool GetPromptOverwrite() const { return promptOverwrite_ == 1; }
    void SetPromptOverwrite(bool bPrompt) { promptOverwrite_ = bPrompt ? 1 : 0; }
    int32_t GetMessageLevel() const { return messageLevel_; }
    void SetMessageLevel(int32_t iLevel) { messageLevel_ = iLevel; }
    bool GetWriteToStdOut() const { return writeToStdOut_ == 1; }
    void SetWriteToStdOut(bool bWrite) { writeToStdOut_ = bWrite ? 1 : 0; }
    bool GetTestZip() const { return testZip_ == 1; }
    void SetTestZip(bool bTest) { testZip_ = bTest ? 1 : 0; }
    int32_t GetExtractList() const { return extractList_; }
    void SetExtractList(int32_t zExType) { extractList_ = zExType; }
    bool GetExtractOnlyNewer() const { return extractOnlyNewer_ == 1; }
    void SetExtractOnlyNewer(bool bOnlyNewer) { extractOnlyNewer_ = bOnlyNewer ? 1 : 0; }
    bool GetDisplayComment() const { return displayComment_ == 1; }
    void SetDisplayComment(bool bDisplay) { displayComment_ = bDisplay ? 1 : 0; }
    bool GetHonorDirectories() const { return honorDirectories_ == 1; }
    void SetHonorDirectories(bool bHonor) { honorDirectories_ = bHonor ? 1 : 0; }
    bool GetOverWriteFiles() const { return overWriteFiles_ == 1; }
    void SetOverWriteFiles(bool bOverWrite) { overWriteFiles_ = bOverWrite ? 1 : 0; }
    bool GetConvertCRtoCRLF() const { return convertCRtoCRLF_ == 1; }
    void SetConvertCRtoCRLF(bool bConvert) { convertCRtoCRLF_ = bConvert ? 1 : 0; }
    bool GetVerbose() const { return verbose_ == 1; }
    void SetVerbose(bool bVerbose) { verbose_ = bVerbose ? 1 : 0; }
    bool GetCaseSensitive() const { return caseSensitive_ == 1; }
    void SetCaseSensitive(bool bCaseSensitive) { caseSensitive_ = bCaseSensitive ? 1 : 0; }
    int32_t GetPrivilege() const { return privilege_; }
    void SetPrivilege(int32_t zPriv) { privilege_ = zPriv; }
    QString GetZipFileName() const { return zipFileName_; }
    void SetZipFileName(const QString& sZipFileName) { zipFileName_ = sZipFileName; }
    QString GetExtractDir() const { return extractDir_; }
    void SetExtractDir(const QString& sExtractDir) { extractDir_ = sExtractDir; }

    // Extracts ZipFileName into ExtractDir (after taking the non-empty
    // arguments into them) and returns a Result. Throws UnzipError (source
    // "CGUnZipFiles::Unzip") when MessageLevel, ExtractList or Privilege
    // lies outside -32768..32767.
    int32_t Unzip(const QString& sZipFileName = QString(), const QString& sExtractDir = QString());

    // Everything the last extraction reported, in order.
    static QString GetLastMessage();
    // The listing of the last extraction with ExtractList set: a header line,
    // then a line per entry (name, size, date, time), each ending in CR LF.
    static QString GetListing();
    static int GetListingCount();
    // Once 1, the password question is not asked again in this extraction
    // (set when it is answered with nothing); reset when one starts.
    static int16_t PasswordSkipped();
    static void SetPasswordSkipped(int16_t value);

private:
    int32_t extractNewer_ = 0;
    int32_t spaceToUnderScore_ = 0;
    int32_t promptOverwrite_ = 0;
    int32_t messageLevel_ = 2;
    int32_t writeToStdOut_ = 0;
    int32_t testZip_ = 0;
    int32_t extractList_ = 0;
    int32_t extractOnlyNewer_ = 0;
    int32_t displayComment_ = 0;
    int32_t honorDirectories_ = 1;
    int32_t overWriteFiles_ = 1;
    int32_t convertCRtoCRLF_ = 0;
    int32_t verbose_ = 0;
    int32_t caseSensitive_ = 1;
    int32_t privilege_ = 0;
    QString zipFileName_;
    QString extractDir_;
};

} // namespace quillon
