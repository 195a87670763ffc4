#pragma once

#include <QString>

namespace NewBlog {

// The e-mail and FTP entries the wizard remembers between runs, in its own
// section of the program's settings file (keys named after the controls).
// The two passwords are stored only protected (Protect); a stored password
// that cannot be read back is forgotten rather than shown.
struct RememberedEntries {
    static constexpr const char *Section = "fNewBlog";

    bool cbEmailUseSSL = false;
    QString eEmailHost;
    QString eEmailPassword;
    QString eEmailPort;
    QString eEmailUsername;
    QString eFTPHost;
    QString eFTPPassword;
    QString eFTPPort;
    QString eFTPRemoteFolder;
    QString eFTPUsername;
    QString eFTPFullURL;
    QString eEmailAddress;

    // What the settings file holds; a key that is missing keeps the value
    // given in defaults.
    static RememberedEntries load(const RememberedEntries &defaults);
    void save() const;
};
}
