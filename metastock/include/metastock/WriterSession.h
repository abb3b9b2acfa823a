#pragma once
// One piece of work on a folder through a SecurityWriter, as a scope: the
// folder is opened when the session starts, and the work is kept only when
// commit() returns. A session left any other way (an exception, an early
// return) is discarded: the current security's changes not yet in the
// files are dropped without writing them, a security made through
// createSecurity() is deleted again, and the folder is closed.
//
// What "discarded" covers: the writer stores a security's changes when
// Flush, CloseSecurity or a call that moves to another security returns;
// those stay stored. An import that selects one security, adds its records
// and commits (or not) leaves the folder as it was unless it commits.
//
//   metastock::WriterSession session(folder);         // throws as OpenFolder
//   session.createSecurity(symbol, name, 1);          // or session->SelectSecurity(symbol)
//   session->AddRecord(...);                          // any writer call
//   session.commit();                                 // Flush, CloseFolder
//
// Every failing call throws metastock::Error, as the writer's do.
#include "metastock/SecurityWriter.h"

#include <cstdint>
#include <string>

namespace metastock {

class WriterSession {
public:
    explicit WriterSession(const std::string& folder);
    ~WriterSession();   // discard() unless committed, never throwing
    WriterSession(const WriterSession&) = delete;
    WriterSession& operator=(const WriterSession&) = delete;

    SecurityWriter& writer() { return writer_; }
    SecurityWriter* operator->() { return &writer_; }

    // CreateSecurity, remembered so that discarding deletes it again.
    void createSecurity(const std::string& symbol, const std::string& name, int32_t periodicity);

    // Writes what is pending and closes the folder. When writing the
    // current security fails, the session stays open and uncommitted (the
    // changes are kept: commit again, or let the session discard them).
    // When only the index dates cannot be written at the close, the
    // records are stored, the session is committed and the writer's
    // message says so.
    void commit();
    // Drops the pending changes, deletes the security createSecurity()
    // made, and closes the folder. Throws when that security cannot be
    // deleted (it is left without records; the folder is closed all the
    // same). Nothing happens once committed or discarded.
    void discard();

    bool committed() const { return committed_; }

private:
    SecurityWriter writer_;
    std::string created_;
    bool committed_ = false;
    bool done_ = false;
};

} // namespace metastock
