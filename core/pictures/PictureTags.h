#pragma once

#include <QString>

// The img elements that the editor's picture commands insert, and the rules
// for the addresses and file names that go into them. Attribute values are
// written with '"', '&', '<' and '>' as references, so no address or file name
// can end the attribute or the element; blanks and other characters stay as
// they are.
namespace PictureTags {

// The file name part of a chosen path: what follows its last "/" or "\".
QString fileNameOf(const QString &path);

// True when name is a plain file name: not empty, no "/" or "\", not "." or
// "..", no control characters.
bool isPlainFileName(const QString &name);

// <img src="FULLURL/NAME"/> for a file in the blog's FTP folder, whose web
// address is folderUrl. Throws Error when folderUrl is no web address.
QString ftpImageTag(const QString &folderUrl, const QString &fileName);

// <img src="ADDRESS" alt="" > for an address typed by the user, inserted as
// typed. Throws Error when it is no web address.
QString addressImageTag(const QString &address);

}
