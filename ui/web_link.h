#pragma once

#include <QString>

// The program's web site: one text of the context "appCommon", so a
// translation may point to a site in its own language.
QString appSiteAddress();

// Opens a full "http://" or "https://" address in the system's web browser.
// Any other address is refused (false): a link never starts a program or
// opens a local file.
bool openWebLink(const QString& sAddress);
