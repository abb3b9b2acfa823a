#include "metastock/WriterSession.h"

#include "metastock/Error.h"

namespace metastock {

WriterSession::WriterSession(const std::string& folder)
{
    writer_.OpenFolder(folder);
}

WriterSession::~WriterSession()
{
    try {
        discard();
    } catch (...) {
        // A destructor must not throw; the folder is closed either way.
    }
}

void WriterSession::createSecurity(const std::string& symbol, const std::string& name, int32_t periodicity)
{
    writer_.CreateSecurity(symbol, name, periodicity);
    // The writer drops trailing blanks; the security goes by that symbol.
    size_t end = symbol.size();
    while (end > 0 && (symbol[end - 1] == ' ' || symbol[end - 1] == '\t'))
        --end;
    created_ = symbol.substr(0, end);
}

void WriterSession::commit()
{
    if (done_)
        return;
    writer_.Flush();   // fails keeping the changes: the session stays open
    done_ = committed_ = true;
    writer_.CloseFolder();
}

void WriterSession::discard()
{
    if (done_)
        return;
    done_ = true;
    try {
        writer_.DiscardChanges();   // writes nothing
    } catch (const Error&) {
        // It leaves no security current, which is as good for the discard.
    }
    std::string failure;
    if (!created_.empty()) {
        try {
            writer_.DeleteSecurity(created_);
        } catch (const Error& e) {
            failure = e.what();
        }
    }
    try {
        writer_.CloseFolder();
    } catch (const Error&) {
        // Nothing is pending: only index dates that lagged already.
    }
    if (!failure.empty())
        throw Error("The security " + created_ + ", made for changes that were then given up, could not be removed "
                    "again and is left in the folder: " + failure);
}

} // namespace metastock
