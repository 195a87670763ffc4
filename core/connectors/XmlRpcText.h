#pragma once

#include "XmlDepth.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>
#include <xmlrpcpp/XmlRpc.h>

// What the program adds to the XML-RPC library: the text of a request
// without sending it, reading a reply body that arrived through our own HTTP
// client, and an error handler that turns the library's errors into
// exceptions.

// A client object used only for its request text and reply parsing; it never
// opens a connection, so its host, port and path do not matter.
class XmlRpcTextClient : public XmlRpc::XmlRpcClient {
public:
    XmlRpcTextClient();

    // The request document as one line (no line breaks of its own, no HTTP
    // header): declaration with UTF-8 encoding, method name, and a params
    // element holding one param per element of an array, or the one value
    // for any other valid value; an invalid value writes no params element.
    virtual std::string generateRequestText(const std::string &methodName, const XmlRpc::XmlRpcValue &params);

    // Reads a reply body the way the library reads one from its own
    // connection: result receives the value of the response or of the fault
    // (isFault() tells which). A body that is not a method response, or an
    // unreadable value, ends in the error handler's exception; one nested
    // deeper than MaxXmlDepth (its tags counted wherever they stand) is
    // refused (Error) before the library sees it.
    bool parseReplyText(const std::string &reply, XmlRpc::XmlRpcValue &result);
};

// The library's error handler as the program installs it: every error the
// library reports (connecting, writing, reading, a reply without a method
// response or with an unreadable value) throws Error with the library's
// message. Type and range errors of values stay XmlRpc::XmlRpcException.
// It lives in a namespace of its own: the library defines a global class of
// the same name for its own default, and one name for two classes would
// make the library skip ours.
namespace Quillora {
class DefaultErrorHandler : public XmlRpc::XmlRpcErrorHandler {
public:
    [[noreturn]] void error(const char *message) override;
    // Installs the handler once for the process.
    static void install();
};
}

// Conversions between Qt texts and the library's 8-bit strings (UTF-8).
inline std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}
inline QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A small element tree of an XML document, for reading fault replies.
// Freeing a tree takes no stack in proportion to its depth.
struct XmlNode {
    QString name;
    QString text;  // character data directly inside the element
    std::vector<XmlNode> children;

    XmlNode() = default;
    XmlNode(XmlNode &&) noexcept = default;
    XmlNode &operator=(XmlNode &&) noexcept = default;
    XmlNode(const XmlNode &) = delete;
    XmlNode &operator=(const XmlNode &) = delete;
    ~XmlNode();
};

// The root element of the document, or null when the text holds none.
// Throws Error for a document nested deeper than MaxXmlDepth.
std::unique_ptr<XmlNode> readXmlTree(const QByteArray &xml);
