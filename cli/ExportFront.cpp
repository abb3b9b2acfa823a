// export FOLDER DEST [--merge] [SYMBOL...] as the front program runs it:
// the plain export (export/text/FolderExport.h) when the files it writes
// are the convert window's export's byte for byte, with the messages and
// exit statuses of the export command (ExportCommand.cpp). Every other
// export command line goes to the program of the whole table, before
// anything is written.
#include "CliCommands.h"
#include "ReadCommands.h"

#include "export/text/FolderExport.h"

#include <metastock/Record.h>
#include <metastock/SecurityReader.h>

#include <exception>
#include <ostream>

#include <sys/stat.h>

namespace quillon::cli {

namespace {

// The text as the export command reads it, a string of the command line,
// would come back the same: UTF-8 without a flaw.
bool ValidUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;
        int more;
        unsigned code;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
    }
    return true;
}

bool Ascii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without blanks at either end; false when what is left starts
// or ends with a character beyond ASCII (which may be a blank too).
bool Trimmed(const std::string& text, std::string& out)
{
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin]))
        ++begin;
    while (end > begin && Blank(text[end - 1]))
        --end;
    out = text.substr(begin, end - begin);
    return out.empty() || (static_cast<unsigned char>(out.front()) < 0x80 &&
                           static_cast<unsigned char>(out.back()) < 0x80);
}

} // namespace

bool ExportInFront(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& code)
{
    std::vector<std::string> positional;
    bool merge = false;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--merge")
            merge = true;
        else if (options && a == "--")
            options = false;
        else if (options && a.size() > 1 && a[0] == '-')
            return false;   // the usage, from the whole table
        else
            positional.push_back(a);
    }
    if (positional.size() < 2 || !exporter::CLocaleInForce())
        return false;
    exporter::FolderExportRequest request;
    request.merge = merge;
    if (!ValidUtf8(positional[0]) || !ValidUtf8(positional[1]) || !Trimmed(positional[0], request.folder) ||
        !Trimmed(positional[1], request.destination))
        return false;
    for (size_t i = 2; i < positional.size(); ++i) {
        if (!Ascii(positional[i]))
            return false;
        request.symbols.push_back(positional[i]);
    }
    struct stat destination;
    if (::stat(request.destination.c_str(), &destination) != 0 || !S_ISDIR(destination.st_mode)) {
        err << "quillon-cli: The destination folder \"" << positional[1] << "\" does not exist.\n";
        code = kExitFailed;
        return true;
    }
    metastock::SecurityReader reader;
    if (positional.size() == 2) {
        try {
            reader.OpenFolder(request.folder);
            for (const metastock::SecuritySummary& s : reader.ListIndex())
                request.symbols.push_back(s.symbol);
            request.folderOpen = true;
        } catch (const std::exception&) {
            // Nothing is written yet: the whole table's program says it.
            return false;
        }
        for (const std::string& symbol : request.symbols)
            if (!Ascii(symbol))
                return false;
    }
    const std::string failure = exporter::ExportFolder(reader, request);
    if (!failure.empty()) {
        err << "quillon-cli: " << failure << '\n';
        code = kExitFailed;
        return true;
    }
    out << "Conversion Completed.\n";
    code = kExitOk;
    return true;
}

} // namespace quillon::cli
