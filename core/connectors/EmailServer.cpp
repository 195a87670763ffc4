/*
 * Copies the host, port, user name, password and SSL flag of a post-by-e-mail account into an
 * SmtpServer value.
 */
#include "EmailServer.h"

#include "Blogrecord.h"

SmtpServer smtpServerOf(const EmailAccount &account)
{
    SmtpServer server;
    server.host = account.EMHost;
    server.port = account.EMPort;
    server.username = account.EMUsername;
    server.password = account.EMPassword;
    server.useSsl = account.EMUseSSL;
    return server;
}
