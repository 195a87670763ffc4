#pragma once

#include <QString>

namespace TestSupport {

// How many requests that hold mark a peer has noted so far: lines of its log
// file (the --log of the fixtures), or files of its store folder (the
// requests slow_xmlrpc_server.py keeps). Needs nothing but Qt.
int peerRequests(const QString &log, const QString &mark);
}
